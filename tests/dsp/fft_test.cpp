/*
 * Checks the Fourier transforms against independent calculations, against known spectra and
 * against each other. Random input goes through a reference, either the direct sum or a plain
 * radix-2 transform, and through the tables' own transform; the largest difference is then held to
 * a bound that grows with the size or the output. The real-input and half-spectrum entries are
 * compared bit by bit with the more general entry they stand in for. Most tests use the one shared
 * set of built tables; those on building, copying and refusing make their own objects. A return of
 * 0 means transformed, 1 means refused.
 */
#include "dsp/fft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "built_fft_tables.h"
#include "dsp/frame_windows.h"

namespace kelvora {
namespace {

using testing::BuiltFftTables;

// Values from -1 up to 1. The seed fixes the sequence, so a failing size fails again with the same
// numbers.
std::vector<double> RandomVector(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(n);
    for (double& x : v) x = dist(gen);
    return v;
}

// Direct evaluation of X[f] = sum x[m] e^(-2 pi i f m / n), with the angles
// taken from one cosine/sine table indexed by f*m mod n.
void NaiveDft(const std::vector<double>& re, const std::vector<double>& im,
              std::vector<double>& outRe, std::vector<double>& outIm) {
    size_t n = re.size();
    std::vector<double> c(n), s(n);
    // One full turn in n steps. Looking angles up by remainder keeps them below 2 pi, where cosine
    // and sine lose no accuracy to a large product f*m.
    for (size_t k = 0; k < n; ++k) {
        c[k] = std::cos(2.0 * M_PI * k / n);
        s[k] = std::sin(2.0 * M_PI * k / n);
    }
    outRe.assign(n, 0.0);
    outIm.assign(n, 0.0);
    for (size_t f = 0; f < n; ++f) {
        double sr = 0.0, si = 0.0;
        size_t idx = 0;
        for (size_t m = 0; m < n; ++m) {
            // This is (re + i im)(c - i s) multiplied out; the minus sign of the forward exponent
            // sits in these two lines.
            sr += re[m] * c[idx] + im[m] * s[idx];
            si += im[m] * c[idx] - re[m] * s[idx];
            // idx follows f*m mod n without a division. Both idx and f are below n, so one
            // subtraction is enough: for n = 16 and f = 5 it runs 0, 5, 10, 15, 4.
            idx += f;
            if (idx >= n) idx -= n;
        }
        outRe[f] = sr;
        outIm[f] = si;
    }
}

// The plain radix-2 decimation-in-time transform on the same tables (the
// first form of ComputeFft): bit reversal, the 1/n scaling first for the
// inverse, then log2 n stages of butterflies with twiddles read from the
// quarter-wave table of size n.
void Radix2Reference(const FftTables& t, std::vector<double>& re, std::vector<double>& im,
                     int inverse) {
    int n = static_cast<int>(re.size());
    // For a power of two the count of trailing zero bits is its log2, which is the index of the
    // table: 512 gives 9.
    const double* table = t.Table(std::countr_zero(static_cast<unsigned>(n)));
    BitReversePermute(re.data(), im.data(), n);
    if (inverse) ScaleByInverseSize(re.data(), im.data(), n);
    for (int h = 1; h < n; h *= 2) {
        // Stage h joins blocks of h values into blocks of 2h. Its twiddles lie d steps apart in
        // the table of size n, so a single table serves all stages.
        int d = n / (2 * h);
        for (int k = 0; k < h; ++k) {
            // The table holds the sine only from 0 to n/4, while a runs up to just below n/2, so
            // the second quarter is mirrored. For n = 16 and a = 6 (135 degrees), c = -table[2] =
            // -0.7071 and s = table[2] = 0.7071.
            int a = k * d, q4 = n / 4;
            double c = a <= q4 ? table[q4 - a] : -table[a - q4];
            double s = a <= q4 ? table[a] : table[n / 2 - a];
            // The two directions differ only in the sign of the sine, apart from the scaling
            // above.
            double v = inverse ? s : -s;
            for (int p = k; p < n; p += 2 * h) {
                int q = p + h;
                // Both products are taken before re[q] is overwritten, and q is written before p
                // because it needs the old value at p.
                double wr = re[q] * c - im[q] * v, wi = re[q] * v + im[q] * c;
                re[q] = re[p] - wr;
                im[q] = im[p] - wi;
                re[p] += wr;
                im[p] += wi;
            }
        }
    }
}

// Gives the relative bounds their scale: the modulus of the largest complex bin, not the larger of
// its two parts.
double LargestMagnitude(const std::vector<double>& re, const std::vector<double>& im) {
    double m = 0.0;
    for (size_t i = 0; i < re.size(); ++i) m = std::max(m, std::hypot(re[i], im[i]));
    return m;
}

// Every size, both directions, complex input and real input (imaginary parts
// 0, which takes the real transform): the largest difference from the radix-2
// form stays within 1e-9 of the largest output magnitude.
TEST(Fft, MatchesTheRadix2FormWithin1e9RelativeForEverySizeAndInput) {
    // 16 to 8192 covers every size that has a table.
    for (int n = 16; n <= 8192; n *= 2) {
        for (int inverse : {0, 1}) {
            for (bool realInput : {false, true}) {
                std::vector<double> re = RandomVector(n, 300 + n + inverse);
                std::vector<double> im =
                    realInput ? std::vector<double>(n, 0.0) : RandomVector(n, 400 + n);
                // The reference works in place, so it gets copies and the transform under test
                // still sees the untouched input.
                std::vector<double> expRe = re, expIm = im;
                Radix2Reference(BuiltFftTables(), expRe, expIm, inverse);
                std::vector<double> outRe(n), outIm(n);
                ASSERT_EQ(BuiltFftTables().ComputeFft(re.data(), im.data(), n, inverse,
                                                      outRe.data(), outIm.data()),
                          0);
                double worst = 0.0;
                for (int i = 0; i < n; ++i) {
                    // The distance in the complex plane, so an error in either part counts.
                    worst = std::max(worst, std::hypot(outRe[i] - expRe[i], outIm[i] - expIm[i]));
                }
                EXPECT_LE(worst, 1e-9 * LargestMagnitude(expRe, expIm))
                    << "n " << n << " inverse " << inverse << " real " << realInput;
            }
        }
    }
}

// A real input gives an exactly conjugate-symmetric spectrum matching the DFT.
TEST(Fft, RealInputMatchesNaiveDftWithSymmetricBins) {
    for (int n : {16, 32, 512, 2048}) {
        std::vector<double> re = RandomVector(n, 50 + n), im(n, 0.0);
        std::vector<double> expRe, expIm;
        NaiveDft(re, im, expRe, expIm);
        // Input and output are the same buffers here; the expected values had to be computed
        // first.
        BuiltFftTables().ComputeFft(re.data(), im.data(), n, 0, re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(re[k], expRe[k], 1e-11 * n) << n << " bin " << k;
            ASSERT_NEAR(im[k], expIm[k], 1e-11 * n) << n << " bin " << k;
        }
        // With real input every sine term vanishes at bins 0 and n/2, so their imaginary parts are
        // 0 and not just small.
        EXPECT_EQ(im[0], 0.0);
        EXPECT_EQ(im[n / 2], 0.0);
        for (int k = 1; k < n / 2; ++k) {
            // Compared exactly on purpose: the upper half has to mirror the lower one to the last
            // digit, which a tolerance would not show.
            ASSERT_EQ(re[n - k], re[k]);
            ASSERT_EQ(im[n - k], -im[k]);
        }
    }
}

// Both parts are random, so no symmetry of the spectrum can hide an error. The direct sum takes n
// * n steps, about 67 million at 8192, and the bound grows with n, from 1.6e-8 to about 8.2e-6.
TEST(Fft, MatchesNaiveDftForEverySize) {
    for (int n = 16; n <= 8192; n *= 2) {
        std::vector<double> re = RandomVector(n, 1000 + n), im = RandomVector(n, 2000 + n);
        std::vector<double> expRe, expIm;
        NaiveDft(re, im, expRe, expIm);
        std::vector<double> outRe(n), outIm(n);
        ASSERT_EQ(
            BuiltFftTables().ComputeFft(re.data(), im.data(), n, 0, outRe.data(), outIm.data()), 0);
        double worst = 0.0;
        for (int i = 0; i < n; ++i) {
            worst = std::max(worst, std::fabs(outRe[i] - expRe[i]));
            worst = std::max(worst, std::fabs(outIm[i] - expIm[i]));
        }
        EXPECT_LT(worst, 1e-9 * n) << "n = " << n;
    }
}

TEST(Fft, InverseOfForwardReturnsTheInput) {
    for (int n : {16, 512, 8192}) {
        std::vector<double> re = RandomVector(n, 7), im = RandomVector(n, 8);
        std::vector<double> r = re, i = im;
        BuiltFftTables().ComputeFft(r.data(), i.data(), n, 0, r.data(), i.data());
        // The inverse applies the factor 1/n itself. Nothing is rescaled here, and without that
        // factor the values would come back n times too large.
        BuiltFftTables().ComputeFft(r.data(), i.data(), n, 1, r.data(), i.data());
        for (int k = 0; k < n; ++k) {
            ASSERT_NEAR(r[k], re[k], 1e-12) << n;
            ASSERT_NEAR(i[k], im[k], 1e-12) << n;
        }
    }
}

TEST(Fft, ImpulseGivesFlatSpectrum) {
    int n = 64;
    std::vector<double> re(n, 0.0), im(n, 0.0);
    // Only m = 0 contributes to the sum, with e^0 = 1, so every bin is 1 + 0i.
    re[0] = 1.0;
    BuiltFftTables().ComputeFft(re.data(), im.data(), n, 0, re.data(), im.data());
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(re[k], 1.0, 1e-15);
        EXPECT_NEAR(im[k], 0.0, 1e-15);
    }
}

TEST(Fft, CosineGivesHalfSizeAtItsTwoBins) {
    int n = 256;
    // A real cosine splits into two halves of n/2 = 128, at f and n - f; f = 5 fills bins 5 and
    // 251. The frequencies stop at 127 because at 128 both bins would coincide and hold the full
    // 256.
    for (int f : {1, 5, 64, 127}) {
        std::vector<double> re(n), im(n, 0.0);
        for (int m = 0; m < n; ++m) re[m] = std::cos(2.0 * M_PI * f * m / n);
        BuiltFftTables().ComputeFft(re.data(), im.data(), n, 0, re.data(), im.data());
        for (int k = 0; k < n; ++k) {
            double expected = (k == f || k == n - f) ? n / 2.0 : 0.0;
            EXPECT_NEAR(re[k], expected, 1e-9) << "f " << f << " bin " << k;
            EXPECT_NEAR(im[k], 0.0, 1e-9) << "f " << f << " bin " << k;
        }
    }
}

TEST(Fft, InPlaceEqualsOutOfPlaceAndLeavesInputs) {
    int n = 1024;
    for (int inverse : {0, 1}) {
        std::vector<double> re = RandomVector(n, 3), im = RandomVector(n, 4);
        const std::vector<double> re0 = re, im0 = im;
        std::vector<double> outRe(n), outIm(n);
        // This call has to come before the in-place one, which overwrites the input that is
        // compared next.
        BuiltFftTables().ComputeFft(re.data(), im.data(), n, inverse, outRe.data(), outIm.data());
        EXPECT_EQ(re, re0);
        EXPECT_EQ(im, im0);
        BuiltFftTables().ComputeFft(re.data(), im.data(), n, inverse, re.data(), im.data());
        EXPECT_EQ(re, outRe);
        EXPECT_EQ(im, outIm);
    }
}

TEST(Fft, TablesHoldAQuarterSineWave) {
    for (int k = 4; k <= 13; ++k) {
        int n = 1 << k;
        const double* t = BuiltFftTables().Table(k);
        ASSERT_NE(t, nullptr);
        // The 45 degree entry is pinned exactly. A different way of building the tables could
        // shift its last digit and still stay within the 1e-14 below, but it would fail here.
        EXPECT_EQ(t[n / 8], 0.7071067811865477);
        EXPECT_EQ(t[n / 4], 1.0);
        EXPECT_EQ(t[0], 0.0);
        for (int m = 0; m <= n / 4; ++m) EXPECT_NEAR(t[m], std::sin(2.0 * M_PI * m / n), 1e-14);
    }
    // Indices just outside 4 to 13 give a null pointer, so callers can test for a missing table.
    for (int k : {0, 1, 2, 3, 14, 15}) EXPECT_EQ(BuiltFftTables().Table(k), nullptr);
}

TEST(Fft, RebuildingTablesReplacesThemWithoutLeaking) {
    FftTables t;
    ASSERT_EQ(t.FFTof1Dim(), 0);
    const double* first = t.Table(9);
    ASSERT_EQ(t.FFTof1Dim(), 0);  // LeakSanitizer reports the first tables if they leak
    ASSERT_NE(t.Table(9), nullptr);
    std::vector<double> re(512, 0.0), im(512, 0.0);
    // Bin 0 is the plain sum of the input, so an impulse at any index gives 1 there; this shows
    // that the tables still work after the second build.
    re[3] = 1.0;
    EXPECT_EQ(t.ComputeFft(re.data(), im.data(), 512, 0, re.data(), im.data()), 0);
    EXPECT_NEAR(re[0], 1.0, 1e-15);
    (void)first;
}

// Every FftTables shares the process's one set of sine tables: building
// another, or copying one, allocates no second set.
TEST(Fft, TablesAreSharedByEveryCopyAndTransformAlike) {
    FftTables original;
    ASSERT_EQ(original.FFTof1Dim(), 0);
    FftTables other;
    ASSERT_EQ(other.FFTof1Dim(), 0);
    FftTables copy(original);
    for (int k = FftTables::kMinLog2; k <= FftTables::kMaxLog2; ++k) {
        ASSERT_NE(copy.Table(k), nullptr);
        // These compare addresses, not contents: equal pointers mean the same memory.
        EXPECT_EQ(copy.Table(k), original.Table(k)) << k;
        EXPECT_EQ(other.Table(k), original.Table(k)) << k;
    }
    EXPECT_EQ(copy.Table(0), nullptr);
    FftTables assigned;
    // Assignment is checked as well as copy construction, by transforming the same input through
    // the source of the chain and through its end and asking for identical results.
    assigned = copy;
    std::vector<double> re = RandomVector(512, 9), im = RandomVector(512, 10);
    std::vector<double> r1 = re, i1 = im, r2 = re, i2 = im;
    original.ComputeFft(r1.data(), i1.data(), 512, 0, r1.data(), i1.data());
    assigned.ComputeFft(r2.data(), i2.data(), 512, 0, r2.data(), i2.data());
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(i1, i2);
    FftTables empty;
    // Assigning from an object that was never built takes the tables away again; the target does
    // not keep its old ones.
    assigned = empty;
    EXPECT_EQ(assigned.Table(9), nullptr);
}

// A refused call returns 1 and leaves the data alone: a transform of 512 ones would have put 512
// into re[0]. Size 8 is a power of two below the smallest table, and 500 is not a power of two.
TEST(Fft, RefusesSizesWithoutATable) {
    FftTables empty;
    std::vector<double> re(512, 1.0), im(512, 0.0);
    EXPECT_EQ(empty.ComputeFft(re.data(), im.data(), 512, 0, re.data(), im.data()), 1);
    EXPECT_EQ(re[0], 1.0);
    EXPECT_EQ(BuiltFftTables().ComputeFft(re.data(), im.data(), 8, 0, re.data(), im.data()), 1);
    EXPECT_EQ(BuiltFftTables().ComputeFft(re.data(), im.data(), 500, 0, re.data(), im.data()), 1);
}

// The real-input entry gives the bits of the general transform with zero
// imaginary parts, forward and inverse, in place (x as the real output) and
// out of place, for every size; it refuses what the general one refuses.
TEST(Fft, RealInputEntryGivesTheBitsOfTheGeneralTransform) {
    for (int bits = FftTables::kMinLog2; bits <= FftTables::kMaxLog2; ++bits) {
        int n = 1 << bits;
        std::vector<double> x = RandomVector(n, 90 + bits), zeros(n, 0.0);
        for (int inverse : {0, 1}) {
            std::vector<double> re(n), im(n);
            ASSERT_EQ(BuiltFftTables().ComputeFft(x.data(), zeros.data(), n, inverse, re.data(),
                                                  im.data()),
                      0);
            // The 7.0 marks bins that were never written; a plain zero could pass for a true
            // imaginary part of 0.
            std::vector<double> outRe(n), outIm(n, 7.0);
            ASSERT_EQ(BuiltFftTables().RealFft(x.data(), n, inverse, outRe.data(), outIm.data()),
                      0);
            // The input doubles as the real output, so the entry must not read a sample after
            // overwriting it.
            std::vector<double> inPlace = x, inPlaceIm(n, 7.0);
            ASSERT_EQ(BuiltFftTables().RealFft(inPlace.data(), n, inverse, inPlace.data(),
                                               inPlaceIm.data()),
                      0);
            for (int k = 0; k < n; ++k) {
                // Comparing the bit patterns is stricter than comparing doubles, where 0.0 and
                // -0.0 count as equal.
                ASSERT_EQ(std::bit_cast<uint64_t>(outRe[k]), std::bit_cast<uint64_t>(re[k]))
                    << n << " " << inverse << " " << k;
                ASSERT_EQ(std::bit_cast<uint64_t>(outIm[k]), std::bit_cast<uint64_t>(im[k]))
                    << n << " " << inverse << " " << k;
                ASSERT_EQ(std::bit_cast<uint64_t>(inPlace[k]), std::bit_cast<uint64_t>(re[k]));
                ASSERT_EQ(std::bit_cast<uint64_t>(inPlaceIm[k]), std::bit_cast<uint64_t>(im[k]));
            }
        }
    }
    FftTables empty;
    std::vector<double> re(512, 1.0), im(512, 0.0);
    EXPECT_EQ(empty.RealFft(re.data(), 512, 0, re.data(), im.data()), 1);
    EXPECT_EQ(re[0], 1.0);
    EXPECT_EQ(BuiltFftTables().RealFft(re.data(), 8, 0, re.data(), im.data()), 1);
    EXPECT_EQ(BuiltFftTables().RealFft(re.data(), 500, 1, re.data(), im.data()), 1);
}

// The half-spectrum entry gives the bits of bins 0 .. n/2 of the full real
// transform, in place and out of place, for every size, and writes nothing
// beyond bin n/2.
TEST(Fft, HalfSpectrumGivesTheLowerBinsOfTheRealTransform) {
    for (int bits = FftTables::kMinLog2; bits <= FftTables::kMaxLog2; ++bits) {
        int n = 1 << bits;
        std::vector<double> x = RandomVector(n, 190 + bits);
        std::vector<double> re(n), im(n);
        ASSERT_EQ(BuiltFftTables().RealFft(x.data(), n, 0, re.data(), im.data()), 0);
        // Filled with 7.0 so that the loop further down can see any write above bin n/2.
        std::vector<double> outRe(n, 7.0), outIm(n, 7.0);
        ASSERT_EQ(BuiltFftTables().RealFftHalf(x.data(), n, outRe.data(), outIm.data()), 0);
        // The imaginary buffer has exactly the n/2 + 1 places the entry may fill, the least a
        // caller has to supply.
        std::vector<double> inPlace = x, inPlaceIm(n / 2 + 1);
        ASSERT_EQ(BuiltFftTables().RealFftHalf(inPlace.data(), n, inPlace.data(), inPlaceIm.data()),
                  0);
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_EQ(std::bit_cast<uint64_t>(outRe[k]), std::bit_cast<uint64_t>(re[k]))
                << n << " " << k;
            ASSERT_EQ(std::bit_cast<uint64_t>(outIm[k]), std::bit_cast<uint64_t>(im[k]))
                << n << " " << k;
            ASSERT_EQ(std::bit_cast<uint64_t>(inPlace[k]), std::bit_cast<uint64_t>(re[k]));
            ASSERT_EQ(std::bit_cast<uint64_t>(inPlaceIm[k]), std::bit_cast<uint64_t>(im[k]));
        }
        for (int k = n / 2 + 1; k < n; ++k) {
            ASSERT_EQ(outRe[k], 7.0) << n << " " << k;
            ASSERT_EQ(outIm[k], 7.0) << n << " " << k;
        }
    }
    std::vector<double> re(512, 1.0), im(512, 0.0);
    // A new object without tables refuses, as does size 500 with the tables built.
    EXPECT_EQ(FftTables().RealFftHalf(re.data(), 512, re.data(), im.data()), 1);
    EXPECT_EQ(BuiltFftTables().RealFftHalf(re.data(), 500, re.data(), im.data()), 1);
}

TEST(Fft, SeparatePiecesMatchTheTransformSteps) {
    int n = 32;
    std::vector<double> table(n / 4 + 1);
    MakeSineTable(table.data(), n);
    // Table 5 belongs to size 32. Exact equality shows that the free function and the class
    // produce the same entries.
    for (int m = 0; m <= n / 4; ++m) EXPECT_EQ(table[m], BuiltFftTables().Table(5)[m]);
    std::vector<double> re(n), im(n);
    // Each value is its own index, so after the permutation re[j] names the place it came from,
    // and the negative sign tells the imaginary array from the real one.
    for (int i = 0; i < n; ++i) re[i] = i, im[i] = -i;
    BitReversePermute(re.data(), im.data(), n);
    // Index 1 (00001) and 16 (10000) swap; 6 (00110) and 12 (01100) swap.
    EXPECT_EQ(re[1], 16);
    EXPECT_EQ(re[16], 1);
    EXPECT_EQ(im[6], -12);
    // 31 is 11111 in binary and reads the same reversed, so it stays where it is.
    EXPECT_EQ(re[31], 31);
    ScaleByInverseSize(re.data(), im.data(), n);
    // Place 1 held 16 after the swap, and 16/32 = 0.5.
    EXPECT_DOUBLE_EQ(re[1], 0.5);
}

}  // namespace
}  // namespace kelvora
