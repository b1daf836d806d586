/*
 * Checks the analysis half of the beamformer against slow reference results: framing, the spectra
 * kept in a ring of 250 slots, noise suppression, and correlation matrices with their inverses.
 * Samples pass through CutArrayFrames and then AnalyzeArrayBlock, which stores each spectrum in
 * the slot of its position. The correlation tests skip that path and fill the spectral ring with
 * random numbers. The tests at the end call InvertHermitian directly on matrices of chosen rank or
 * eigenvalues. Beamformer::frameCounter is static and arrayNoiseSuppressor stands outside the
 * beamformers, so the tests that depend on them set them up first.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"
#include "dsp/noise_suppressor.h"

namespace kelvora {
namespace {

using kelvora::testing::AttachInputs;
using kelvora::testing::MakeBeamformer;
using kelvora::testing::RingPositions;
using kelvora::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;
using cplx = std::complex<double>;

// Naive DFT bin k of a real frame.
cplx Dft(const std::vector<double>& x, int k) {
    // A direct sum with a negative exponent and no division by n; the stored spectra must follow
    // the same convention.
    cplx sum = 0.0;
    const int n = static_cast<int>(x.size());
    for (int m = 0; m < n; ++m) sum += x[m] * std::polar(1.0, -2.0 * std::numbers::pi * k * m / n);
    return sum;
}

// The caller has to keep the result alive while a beamformer uses it, because AttachInputs hands
// over only pointers to the samples.
std::vector<std::vector<int16_t>> RandomRings(int channels, int length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(-8000, 8000);
    std::vector<std::vector<int16_t>> rings(channels, std::vector<int16_t>(length));
    for (auto& r : rings)
        for (int16_t& v : r) v = static_cast<int16_t>(value(rng));
    return rings;
}

cplx RingValue(const Beamformer& b, int sensor, int bin, int slot) {
    return {b.ringRe[b.RingIndex(sensor, bin, slot)], b.ringIm[b.RingIndex(sensor, bin, slot)]};
}

// Input 0 holds its own index and input 1 minus three times it, so a wrong sample or a swapped
// channel gives a wrong number. The position is the middle of the frame: at 10 the frame begins at
// 10 - 32 = -22, ring index 978, and at 990 it runs from 958 over the end to 21.
TEST(BeamformerFrames, FramesWrapOnceAroundTheRingAndAreTaperedOnTheOuterQuartersOnly) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(2, 0.05), {{"[NFFT]", "64"}}, 1000);
    std::vector<std::vector<int16_t>> rings(2, std::vector<int16_t>(1000));
    for (int t = 0; t < 1000; ++t) {
        rings[0][t] = static_cast<int16_t>(t);
        rings[1][t] = static_cast<int16_t>(-3 * t);
    }
    AttachInputs(*b, rings);
    for (int position : {10, 500, 990}) {
        SCOPED_TRACE(position);
        b->CutArrayFrames(position, 2);
        for (int i = 0; i < 64; ++i) {
            const int c = (position - 32 + i + 1000) % 1000;
            double weight = 1.0;
            // The taper rises over samples 0 .. 15 and is mirrored over 48 .. 63, so sample 63
            // takes taper[0]; the 32 samples between keep weight 1.
            if (i < 16) weight = b->taper[i];
            if (i >= 48) weight = b->taper[63 - i];
            EXPECT_DOUBLE_EQ(b->frames[0][i], rings[0][c] * weight) << i;
            EXPECT_DOUBLE_EQ(b->frames[1][i], rings[1][c] * weight) << i;
        }
    }
    // A channel count beyond the frames fills only the frames there are.
    b->CutArrayFrames(500, 40);
    EXPECT_EQ(b->frames.size(), 4u);
}

// The slot is position / frameShift modulo 250: 4165 / 16 is 260, slot 10, and the 5 odd samples
// are lost in the integer division. The position also lies beyond the 4000 samples of the input
// rings, so the frame is read from around index 165.
TEST(BeamformerAnalysis, SpectraOfEnabledSensorsGoToTheSlotOfThePosition) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(3, 0.05), {{"[NFFT]", "64"}}, 4000);
    auto rings = RandomRings(3, 4000, 5);
    AttachInputs(*b, rings);
    b->inputEnabled[2] = 0;
    const int position = 16 * 260 + 5;  // frame 260: slot 10
    b->CutArrayFrames(position, 3);
    b->AnalyzeArrayBlock(position, 0, 0);
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k <= 32; ++k) {
            // The reference is computed from b->frames after the analysis, which therefore has to
            // leave the tapered samples in place.
            const cplx expected = Dft(b->frames[h], k);
            EXPECT_NEAR(std::abs(RingValue(*b, h, k, 10) - expected), 0.0,
                        1e-7 * (1.0 + std::abs(expected)));
        }
    }
    for (int k = 0; k <= 32; ++k) EXPECT_EQ(RingValue(*b, 2, k, 10), cplx(0.0, 0.0));
    EXPECT_EQ(RingValue(*b, 0, 5, 11), cplx(0.0, 0.0));
}

// One static counter serves both beamformers, so the order of calls matters: delay-and-sum returns
// 123 unchanged, then the online type moves it to 124. At the default shift of 128 samples a
// second has 125 frames, so the next step returns to 0.
TEST(BeamformerAnalysis, FrameCounterAdvancesOnlyForTheOnlineMvdrType) {
    TempFolder tmp;
    auto ds = MakeBeamformer(tmp, RingPositions(2, 0.05), {}, 2000);
    TempFolder tmp2;
    auto online = MakeBeamformer(tmp2, RingPositions(2, 0.05), {{"[beamformer type]", "2"}}, 2000);
    auto rings = RandomRings(2, 2000, 1);
    AttachInputs(*ds, rings);
    AttachInputs(*online, rings);
    Beamformer::frameCounter = 123;
    EXPECT_EQ(ds->AnalyzeArrayBlock(500, 0, 0), 123);
    EXPECT_EQ(online->AnalyzeArrayBlock(500, 0, 0), 124);
    EXPECT_EQ(online->AnalyzeArrayBlock(628, 0, 0), 0);  // 16000 / 128 frames, then 0 again
    EXPECT_EQ(Beamformer::frameCounter, 0);
}

// The background-noise suppression reads arrayNoiseSuppressor's settings and table.
class BeamformerNoise : public ::testing::Test {
  protected:
    // The suppressor must be constructed before a suppressing analysis reads it. Three rings are
    // attached although there are two sensors; the third input serves as the reference channel.
    void SetUp() override {
        arrayNoiseSuppressor.Construct();
        b_ = MakeBeamformer(tmp_, RingPositions(2, 0.05), {{"[NFFT]", "64"}}, 4000);
        rings_ = RandomRings(3, 4000, 9);
        AttachInputs(*b_, rings_);
    }
    void TearDown() override { arrayNoiseSuppressor.Destroy(); }

    // Raw spectrum of sensor h at `position` (analysed without suppression).
    std::vector<cplx> Raw(int position, int h) {
        // A later analysis of the same position overwrites this slot, hence the copy of its 33
        // bins (0 .. NFFT / 2).
        b_->CutArrayFrames(position, 2);
        b_->AnalyzeArrayBlock(position, 0, 0);
        std::vector<cplx> x(33);
        for (int k = 0; k <= 32; ++k) x[k] = RingValue(*b_, h, k, b_->SlotOf(position));
        return x;
    }

    TempFolder tmp_;
    std::unique_ptr<Beamformer> b_;
    // The beamformer holds pointers into these vectors, so they must not be resized during a test.
    std::vector<std::vector<int16_t>> rings_;
};

// The frame cut by Raw is analysed a second time, so both spectra come from the same samples. With
// the noise table as Construct leaves it the gain is 1, and only bin 0 changes.
TEST_F(BeamformerNoise, WithoutNoiseEveryBinKeepsItsValueAndBinZeroIsEmptied) {
    for (int mode : {kSuppressNoiseMode, kSuppressNoiseModeAlt}) {
        const std::vector<cplx> raw = Raw(1000, 1);
        b_->AnalyzeArrayBlock(1000, mode, 0);
        const int slot = b_->SlotOf(1000);
        EXPECT_EQ(RingValue(*b_, 1, 0, slot), cplx(0.0, 0.0));
        for (int k = 1; k <= 32; ++k)
            EXPECT_NEAR(std::abs(RingValue(*b_, 1, k, slot) - raw[k]), 0.0, 1e-9 * std::abs(raw[k]))
                << k;
    }
}

// With alpha 1 and noise 0.1 P the gain is 1 minus noise over smoothed power: 1 - 0.1 / (1/3) =
// 0.7, then 1 - 0.1 / (2/3) = 0.85, then 0.9. The mean divides by three from the first frame on.
// The unsuppressed pass in Raw must not enter it, or the first gain would be higher.
TEST_F(BeamformerNoise, GainUsesTheMeanPowerOfTheLastThreeFramesAndStopsAtTheFloor) {
    const std::vector<cplx> raw = Raw(1000, 0);
    NoiseSuppressor& ns = *arrayNoiseSuppressor;
    ns.bnsAlpha = 1.0;
    ns.bnsBeta = 0.01;
    for (int k = 0; k <= 32; ++k) ns.noiseTable[0][k] = 0.1 * std::norm(raw[k]);
    ns.noiseTable[0][7] = 1e12;  // far above the signal: the floor
    // The same frame four times: the smoothed power is P/3, 2P/3, P, P.
    const double gains[] = {0.7, 0.85, 0.9, 0.9};
    for (double g : gains) {
        b_->CutArrayFrames(1000, 2);
        b_->AnalyzeArrayBlock(1000, kSuppressNoiseMode, 0);
        const int slot = b_->SlotOf(1000);
        for (int k = 1; k <= 32; ++k) {
            // Beta limits the gain in terms of power, so the amplitude floor is its square root,
            // 0.1. Bin 7 stays on it in all four rounds.
            const double expected = (k == 7 ? std::sqrt(0.01) : g) * std::abs(raw[k]);
            EXPECT_NEAR(std::abs(RingValue(*b_, 0, k, slot)), expected, 1e-9 * std::abs(raw[k]))
                << k;
            if (raw[k].real() != 0.0) {
                EXPECT_NEAR(std::arg(RingValue(*b_, 0, k, slot)), std::arg(raw[k]), 1e-9) << k;
            }
        }
        EXPECT_EQ(RingValue(*b_, 0, 0, slot), cplx(0.0, 0.0));
    }
}

// The reference carries the samples of sensor 0, so the noise estimate rises to the signal's own
// power. Nothing is left after subtraction and the gain falls to its floor, sqrt(0.04) = 0.2.
TEST_F(BeamformerNoise, ReferenceChannelsRaiseTheNoiseToTheirLargestPower) {
    // Reference channel = input 2, which carries sensor 0's ring.
    b_->inputs[2] = rings_[0].data();
    const std::vector<cplx> raw = Raw(1500, 0);
    arrayNoiseSuppressor->bnsBeta = 0.04;
    // Three channels are cut here, since the analysis reads the third frame as its one reference
    // channel; Raw cuts only two.
    b_->CutArrayFrames(1500, 3);
    b_->AnalyzeArrayBlock(1500, kSuppressNoiseMode, 1);
    const int slot = b_->SlotOf(1500);
    for (int k = 1; k <= 32; ++k)
        EXPECT_NEAR(std::abs(RingValue(*b_, 0, k, slot)), 0.2 * std::abs(raw[k]),
                    1e-9 * std::abs(raw[k]));
}

// A beamformer whose ring holds random spectra for the correlation tests.
std::unique_ptr<Beamformer> RandomRingBeamformer(const TempFolder& tmp, int sensors,
                                                 unsigned seed) {
    // No samples are attached, so the enabled flags are set by hand. The random values also give
    // bins 0 and 32 an imaginary part, which the spectrum of a real frame does not have.
    auto b = MakeBeamformer(tmp, RingPositions(sensors, 0.05), {{"[NFFT]", "64"}}, 64000);
    for (int c = 0; c < sensors; ++c) b->inputEnabled[c] = 1;
    std::mt19937 rng(seed);
    std::normal_distribution<double> value(0.0, 100.0);
    for (double& v : b->ringRe) v = value(rng);
    for (double& v : b->ringIm) v = value(rng);
    return b;
}

// The average of x x^H over the given slots of bin k.
std::vector<cplx> NaiveCorrelation(const Beamformer& b, int k, const std::vector<int>& slots) {
    // Element (i, j) lies at i * n + j. The conjugate belongs to the second factor; on the first
    // it would give the transposed matrix. `slots` must not be empty, as its size is the divisor.
    const int n = b.N_sensors;
    std::vector<cplx> r(n * n, 0.0);
    for (int s : slots)
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                r[i * n + j] += RingValue(b, i, k, s) * std::conj(RingValue(b, j, k, s));
    for (cplx& v : r) v /= static_cast<double>(slots.size());
    return r;
}

// The tolerance grows with the largest expected element but does not fall below 1e-12, so an
// expectation of zeros is still given some room.
void ExpectCorrelation(const Beamformer& b, int k, const std::vector<cplx>& expected) {
    const int n = b.N_sensors;
    double scale = 1.0;
    for (const cplx& v : expected) scale = std::max(scale, std::abs(v));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            EXPECT_NEAR(std::abs(testing::MatrixElement(b.corr[k], i, j) - expected[i * n + j]),
                        0.0, 1e-12 * scale)
                << k << " " << i << " " << j;
}

// corrInv[k] corr[k] is the identity.
void ExpectInverse(const Beamformer& b, int k) {
    const int n = b.N_sensors;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            cplx sum = 0.0;
            for (int m = 0; m < n; ++m)
                sum += testing::MatrixElement(b.corrInv[k], i, m) *
                       testing::MatrixElement(b.corr[k], m, j);
            EXPECT_NEAR(std::abs(sum - (i == j ? 1.0 : 0.0)), 0.0, 1e-8)
                << k << " " << i << " " << j;
        }
    }
}

// The range counts modulo the ring: it starts in slot 240 and its exclusive end, frame 540, is
// slot 40, which leaves 300 - 250 = 50 slots. The inverse needs at least as many independent
// snapshots as sensors, here 50 for 4.
TEST(BeamformerCorrelation, RangeOf300FramesWrapsAndAveragesAndInvertsItsFiftySlots) {
    TempFolder tmp;
    auto b = RandomRingBeamformer(tmp, 4, 3);
    // Frames 240 .. 539: slots 240 .. 249, 0 .. 39 as the ring was overwritten.
    ASSERT_EQ(b->AverageCorrMatrices(16 * 240, 16 * 540), 0);
    std::vector<int> slots;
    for (int f = 240; f < 290; ++f) slots.push_back(f % 250);
    for (int k : {0, 1, 17, 32}) {
        ExpectCorrelation(*b, k, NaiveCorrelation(*b, k, slots));
        EXPECT_NE(b->corr[k].im[1][2], 0.0);
        ExpectInverse(*b, k);
    }
}

// The average over frames 0 .. 99 comes first so that there is something to clear. Positions 1600
// and 1615 both fall in slot 100, which makes the range empty; the call still returns 0.
TEST(BeamformerCorrelation, InvertedRangeIsRefusedAndOneSlotLeavesTheMatricesCleared) {
    TempFolder tmp;
    auto b = RandomRingBeamformer(tmp, 3, 4);
    EXPECT_EQ(b->AverageCorrMatrices(1000, 999), -2);
    ASSERT_EQ(b->AverageCorrMatrices(0, 1600), 0);
    ASSERT_NE(b->corr[3].re[1][1], 0.0);
    EXPECT_EQ(b->AverageCorrMatrices(1600, 1615), 0);  // same slot
    for (int k = 0; k <= 32; ++k)
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                EXPECT_EQ(testing::MatrixElement(b->corr[k], i - 1, j - 1), cplx(0.0, 0.0));
}

// The snapshot vector outlives the call, and a disabled sensor's element is not refreshed. The
// first average ends with frame 19, its end being exclusive, so sensor 1 enters all three
// snapshots of the second one with its value from slot 19.
TEST(BeamformerCorrelation, DisabledSensorKeepsTheSnapshotRowOfTheLastSlotUsed) {
    TempFolder tmp;
    auto b = RandomRingBeamformer(tmp, 3, 5);
    ASSERT_EQ(b->AverageCorrMatrices(16 * 10, 16 * 20), 0);  // last slot used: 19
    b->inputEnabled[1] = 0;
    ASSERT_EQ(b->AverageCorrMatrices(16 * 100, 16 * 103), 0);
    for (int k : {2, 9}) {
        std::vector<cplx> expected(9, 0.0);
        for (int s = 100; s < 103; ++s) {
            const cplx x[3] = {RingValue(*b, 0, k, s), RingValue(*b, 1, k, 19),
                               RingValue(*b, 2, k, s)};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) expected[i * 3 + j] += x[i] * std::conj(x[j]) / 3.0;
        }
        ExpectCorrelation(*b, k, expected);
    }
}

// Only bin 0 of sensor 0 is emptied, yet it decides for the other bins too: bin 5 holds data and
// still keeps the plain sum. NaiveCorrelation divides by the four slots, so its result is
// multiplied by 4 for the comparison.
TEST(BeamformerCorrelation, SumsAreNeitherAveragedNorInvertedWhenBinZeroOfTheFirstSensorIsEmpty) {
    TempFolder tmp;
    auto b = RandomRingBeamformer(tmp, 2, 6);
    for (int s = 0; s < kSpectralRingFrames; ++s) {
        b->ringRe[b->RingIndex(0, 0, s)] = 0.0;
        b->ringIm[b->RingIndex(0, 0, s)] = 0.0;
    }
    ASSERT_EQ(b->AverageCorrMatrices(0, 16 * 4), 0);
    std::vector<cplx> sums = NaiveCorrelation(*b, 5, {0, 1, 2, 3});
    for (cplx& v : sums) v *= 4.0;
    ExpectCorrelation(*b, 5, sums);
    EXPECT_EQ(testing::MatrixElement(b->corrInv[5], 0, 0), cplx(0.0, 0.0));
}

// The argument counts frames, not samples as in AverageCorrMatrices. Frame 220 stands for frames
// 220 .. 279, which are slots 220 .. 249 and then 0 .. 29.
TEST(BeamformerCorrelation, OnlineAverageTakesSixtyFramesWrappingAtTheRingAndInvertsEachBin) {
    TempFolder tmp;
    auto b = RandomRingBeamformer(tmp, 3, 7);
    // GoogleTest allows one stderr capture at a time, so this one is fetched before the next
    // begins. The refused calls must print nothing.
    CaptureStderr();
    EXPECT_EQ(b->AverageCorrMatricesOnline(-1), -1);
    EXPECT_EQ(b->AverageCorrMatricesOnline(1000), -1);  // 16000 / 16 frames: 0 .. 999
    EXPECT_EQ(GetCapturedStderr(), "");
    // Bin 0 of the first sensor empty: the other bins are still inverted.
    for (int s = 0; s < kSpectralRingFrames; ++s)
        b->ringRe[b->RingIndex(0, 0, s)] = b->ringIm[b->RingIndex(0, 0, s)] = 0.0;
    CaptureStderr();
    ASSERT_EQ(b->AverageCorrMatricesOnline(220), 0);
    const std::string log = GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("online avg corr mat1: 0 60\n(0 60 64),(1 60 64),"));
    EXPECT_THAT(log, HasSubstr("(59 60 64),online avg corr mat2: 60 60\n"));
    std::vector<int> slots;
    for (int f = 220; f < 280; ++f) slots.push_back(f % 250);
    for (int k : {1, 20, 32}) {
        ExpectCorrelation(*b, k, NaiveCorrelation(*b, k, slots));
        ExpectInverse(*b, k);
    }
}

TEST(BeamformerCorrelation, HermitianInverseOfASingularMatrixIsItsPseudoInverse) {
    // R = v v^H + w w^H has rank 2 in order 4.
    const cplx v[4] = {{1, 2}, {0.5, -1}, {3, 0}, {-2, 1}};
    const cplx w[4] = {{0, 1}, {2, 2}, {-1, 0.5}, {1, -3}};
    linalg::Matrix R = linalg::NewComplexMatrix(4, 4), P = linalg::NewComplexMatrix(4, 4);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            const cplx r = v[i] * std::conj(v[j]) + w[i] * std::conj(w[j]);
            R.re[i + 1][j + 1] = r.real();
            R.im[i + 1][j + 1] = r.imag();
        }
    }
    HermitianInverseWork work;
    // The return value 1 reports a matrix without full rank; a true inverse gives 0.
    EXPECT_EQ(InvertHermitian(R, P, work), 1);
    // R P R = R.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            cplx sum = 0.0;
            for (int a = 0; a < 4; ++a)
                for (int c = 0; c < 4; ++c)
                    sum += testing::MatrixElement(R, i, a) * testing::MatrixElement(P, a, c) *
                           testing::MatrixElement(R, c, j);
            EXPECT_NEAR(std::abs(sum - testing::MatrixElement(R, i, j)), 0.0, 1e-9);
        }
    }
    linalg::FreeComplexMatrix(R, 4);
    linalg::FreeComplexMatrix(P, 4);
}

// R = Q diag(eigenvalues) Q^H with the unitary Q(m, j) = e^(0.7 i m^2) e^(2 pi i m j / n) /
// sqrt(n); the rows and columns listed in `silent` are then set to zero, as for a sensor that
// carried nothing.
linalg::Matrix HermitianOfSpectrum(const std::vector<double>& eigenvalues,
                                   const std::vector<int>& silent = {}) {
    // Q is a discrete Fourier matrix whose rows are each turned by a phase, which keeps it
    // unitary. Without silent sensors R therefore has the given eigenvalues, and each diagonal
    // element is their mean, 4.5 for 8 .. 1. The caller frees the result.
    const int n = static_cast<int>(eigenvalues.size());
    auto q = [n](int m, int j) {
        return std::polar(1.0 / std::sqrt(n), 0.7 * m * m + 2.0 * std::numbers::pi * m * j / n);
    };
    linalg::Matrix R = linalg::NewComplexMatrix(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            cplx r = 0.0;
            for (int k = 0; k < n; ++k) r += q(i, k) * eigenvalues[k] * std::conj(q(j, k));
            // Clearing both the row and the column keeps R Hermitian but lowers its rank: {5, 4,
            // 3, 2, 1} has rank 4 with one silent sensor and 3 with two.
            const bool zero = std::ranges::count(silent, i) + std::ranges::count(silent, j) > 0;
            R.re[i + 1][j + 1] = zero ? 0.0 : r.real();
            R.im[i + 1][j + 1] = zero ? 0.0 : r.imag();
        }
    }
    return R;
}

// Largest |(A B)(i, j) - C(i, j)| over the order n.
double ProductError(const linalg::Matrix& A, const linalg::Matrix& B, const linalg::Matrix& C) {
    // All three matrices must be square and of the same order, since A.rows is used for each.
    const int n = A.rows;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            cplx sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += testing::MatrixElement(A, i, k) * testing::MatrixElement(B, k, j);
            largest = std::max(largest, std::abs(sum - testing::MatrixElement(C, i, j)));
        }
    }
    return largest;
}

// Full rank has to be reported as 0 even at a condition number of 1e9, the last case. Eigenvalues
// are listed from largest to smallest because front() / back() serves as the condition number. For
// 8 .. 1 the tolerance is 4 * 8 * 2.2e-16 * 8, about 5.7e-14; for the last case it is about
// 3.6e-6.
TEST(BeamformerCorrelation, HermitianInverseHoldsUpToTheConditionOfTheMatrix) {
    const std::vector<double> cases[] = {
        {8, 7, 6, 5, 4, 3, 2, 1},
        {2e7, 1e7, 3e6, 1e6, 5e5, 2e5, 1e5, 3e4, 1e4, 3e3, 1e3, 500, 200, 100, 50, 25},
        {1.0, 0.5, 1e-5, 1e-9},
    };
    for (const std::vector<double>& eigenvalues : cases) {
        const int n = static_cast<int>(eigenvalues.size());
        // Residuals of a backward-stable inverse grow with the condition number.
        const double tolerance = 4.0 * n * std::numeric_limits<double>::epsilon() *
                                 eigenvalues.front() / eigenvalues.back();
        linalg::Matrix R = HermitianOfSpectrum(eigenvalues);
        linalg::Matrix P = linalg::NewComplexMatrix(n, n);
        linalg::Matrix I = linalg::NewComplexMatrix(n, n);
        for (int i = 1; i <= n; ++i) I.re[i][i] = 1.0;
        HermitianInverseWork work;
        EXPECT_EQ(InvertHermitian(R, P, work), 0) << n;
        EXPECT_LE(ProductError(R, P, I), tolerance) << n;
        EXPECT_LE(ProductError(P, R, I), tolerance) << n;
        for (linalg::Matrix* m : {&R, &P, &I}) linalg::FreeComplexMatrix(*m, n);
    }
}

// Each case is singular or as good as singular: the result is the finite
// pseudo-inverse, R P R = R and P R P = P, and the call reports it.
TEST(BeamformerCorrelation, HermitianInverseOfAnEmptyRowOrANegligibleEigenvalueIsThePseudoInverse) {
    // `silent` lists the sensors, from 0, whose row and column are cleared. Beside an eigenvalue
    // of 4, rounding is about 4 * 2.2e-16 = 9e-16, so 1e-19 has to count as zero and must not be
    // inverted.
    struct Case {
        std::vector<double> eigenvalues;
        std::vector<int> silent;
    };
    const Case cases[] = {
        {{4, 3, 2, 1, 0, 0}, {}},          // rank 4
        {{4, 3, 2, 1, 1e-19, 1e-20}, {}},  // below rounding
        {{5, 4, 3, 2, 1}, {0}},            // first sensor empty
        {{5, 4, 3, 2, 1}, {4}},            // last sensor empty
        {{5, 4, 3, 2, 1}, {1, 3}},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.eigenvalues.size());
        linalg::Matrix R = HermitianOfSpectrum(c.eigenvalues, c.silent);
        linalg::Matrix P = linalg::NewComplexMatrix(n, n);
        linalg::Matrix RP = linalg::NewComplexMatrix(n, n);
        linalg::Matrix PR = linalg::NewComplexMatrix(n, n);
        HermitianInverseWork work;
        EXPECT_EQ(InvertHermitian(R, P, work), 1);
        double largest = 0.0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // This check has to come before the products: ProductError uses std::max, which
                // keeps its old value when the new one is NaN, so a NaN in P would not raise the
                // error.
                ASSERT_TRUE(std::isfinite(std::abs(testing::MatrixElement(P, i, j))));
                largest = std::max(largest, std::abs(testing::MatrixElement(P, i, j)));
            }
        }
        linalg::MultiplyMatrices(R, P, 0, n, n, n, 0, n, false, false, RP);
        linalg::MultiplyMatrices(P, R, 0, n, n, n, 0, n, false, false, PR);
        EXPECT_LE(ProductError(RP, R, R), 1e-12) << c.silent.size();
        // The elements of R are at most 5 in size, so a fixed bound serves above; those of P
        // depend on the smallest eigenvalue kept, so this bound is scaled by the largest of them.
        EXPECT_LE(ProductError(PR, P, P), 1e-12 * largest) << c.silent.size();
        for (linalg::Matrix* m : {&R, &P, &RP, &PR}) linalg::FreeComplexMatrix(*m, n);
    }
}

}  // namespace
}  // namespace kelvora
