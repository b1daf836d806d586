#include "dsp/fft.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace kelvora {

void MakeSineTable(double* table, int n) {
    // Rotation by 2 pi / n per step; the recurrence runs on the differences of
    // the cosine and sine so that rounding errors stay small over n/8 steps.
    double t = std::sin(M_PI / n);
    double dc = 2.0 * t * t;
    double ds = std::sqrt(dc * (2.0 - dc));
    double step = 2.0 * dc;
    double c = 1.0;
    double s = 0.0;
    int quarter = n / 4;
    int eighth = n / 8;
    table[quarter] = 1.0;
    table[0] = 0.0;
    for (int m = 1; m < eighth; ++m) {
        c -= dc;
        s += ds;
        table[m] = s;
        table[quarter - m] = c;
        dc += step * c;
        ds -= step * s;
    }
    table[eighth] = 0.7071067811865477;  // sqrt(1/2)
}

namespace {

// Bytes in reverse bit order, made at compile time.
constexpr std::array<uint8_t, 256> kReversedBytes = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
        t[i] = static_cast<uint8_t>(r);
    }
    return t;
}();

// The lowest `bits` (at most 16) bits of i in reverse order.
inline int ReverseBits(unsigned i, int bits) {
    unsigned v =
        (static_cast<unsigned>(kReversedBytes[i & 0xff]) << 8) | kReversedBytes[(i >> 8) & 0xff];
    return static_cast<int>(v >> (16 - bits));
}

// Per-thread scratch of twice the largest transform size.
double* Scratch() {
    thread_local std::unique_ptr<double[]> scratch(new double[2 << FftTables::kMaxLog2]);
    return scratch.get();
}

// A per-thread copy of an input that is transformed in place (at most the
// largest transform size).
double* ScratchCopy(const double* v, int n) {
    double* copy = Scratch();
    std::memcpy(copy, v, sizeof(double) * n);
    return copy;
}

}  // namespace

void BitReversePermute(double* re, double* im, int n) {
    if (n < 4) return;
    int bits = std::countr_zero(static_cast<unsigned>(n));
    for (int i = 1; i < n - 1; ++i) {
        // Both elements are always rewritten (swapped or not), so that the
        // loop has no branch to mispredict.
        int j = ReverseBits(static_cast<unsigned>(i), bits);
        bool swap = i < j;
        double ri = re[i], rj = re[j], ii = im[i], ij = im[j];
        re[i] = swap ? rj : ri;
        re[j] = swap ? ri : rj;
        im[i] = swap ? ij : ii;
        im[j] = swap ? ii : ij;
    }
}

void ScaleByInverseSize(double* re, double* im, int n) {
    // For a power of two 1/n is exact, so the product equals the quotient.
    double scale = 1.0 / n;
    for (int i = 0; i < n; ++i) {
        re[i] *= scale;
        im[i] *= scale;
    }
}

namespace {

// Twiddle factors of every butterfly span m = 2, 4, .., 8192: cos and sin of
// 2 pi k / m for k < m/2, the span's block starting at m/2 - 1. Built once per
// process from the quarter-wave tables (no sin per entry) and only read after
// that, so every thread may use it.
struct SpanTwiddles {
    static constexpr int kLargest = 1 << FftTables::kMaxLog2;
    double cosv[kLargest];
    double sinv[kLargest];

    SpanTwiddles() {
        std::unique_ptr<double[]> table(new double[kLargest / 4 + 1]);
        MakeSineTable(table.get(), 16);
        for (int m = 2; m < 16; m *= 2) {  // short spans read the 16-point table
            for (int k = 0; k < m / 2; ++k) Fill(m, k, table.get(), 16, k * (16 / m));
        }
        for (int m = 16; m <= kLargest; m *= 2) {
            MakeSineTable(table.get(), m);
            for (int k = 0; k < m / 2; ++k) Fill(m, k, table.get(), m, k);
        }
    }

    // Entry k of span m from the quarter table of size n at angle index a.
    void Fill(int m, int k, const double* table, int n, int a) {
        int quarter = n / 4;
        double* c = Cos(m);
        double* s = Sin(m);
        if (a <= quarter) {
            c[k] = table[quarter - a];
            s[k] = table[a];
        } else {
            c[k] = -table[a - quarter];
            s[k] = table[n / 2 - a];
        }
    }

    double* Cos(int m) { return cosv + m / 2 - 1; }
    double* Sin(int m) { return sinv + m / 2 - 1; }
    const double* Cos(int m) const { return cosv + m / 2 - 1; }
    const double* Sin(int m) const { return sinv + m / 2 - 1; }
};

const SpanTwiddles& Twiddles() {
    static const std::unique_ptr<const SpanTwiddles> twiddles(new SpanTwiddles);
    return *twiddles;
}

// One block of 4h points of the stage pair below; the eight quarter arrays
// never overlap, which lets the compiler run the loop over k in vector code.
template <bool kInverse>
[[gnu::always_inline]] inline void Radix4Block(
    double* __restrict r0, double* __restrict i0, double* __restrict r1, double* __restrict i1,
    double* __restrict r2, double* __restrict i2, double* __restrict r3, double* __restrict i3,
    int h, const double* __restrict c2, const double* __restrict s2, const double* __restrict c4,
    const double* __restrict s4) {
    constexpr double sign = kInverse ? 1.0 : -1.0;
    for (int k = 0; k < h; ++k) {
        double wr = c2[k], wi = sign * s2[k];
        double a1r = r1[k] * wr - i1[k] * wi, a1i = r1[k] * wi + i1[k] * wr;
        double a3r = r3[k] * wr - i3[k] * wi, a3i = r3[k] * wi + i3[k] * wr;
        double b0r = r0[k] + a1r, b0i = i0[k] + a1i;
        double b1r = r0[k] - a1r, b1i = i0[k] - a1i;
        double b2r = r2[k] + a3r, b2i = i2[k] + a3i;
        double b3r = r2[k] - a3r, b3i = i2[k] - a3i;
        double vr = c4[k], vi = sign * s4[k];
        double c2r = b2r * vr - b2i * vi, c2i = b2r * vi + b2i * vr;
        double c3r = b3r * vr - b3i * vi, c3i = b3r * vi + b3i * vr;
        double d3r = kInverse ? -c3i : c3i, d3i = kInverse ? c3r : -c3r;
        r0[k] = b0r + c2r;
        i0[k] = b0i + c2i;
        r2[k] = b0r - c2r;
        i2[k] = b0i - c2i;
        r1[k] = b1r + d3r;
        i1[k] = b1i + d3i;
        r3[k] = b1r - d3r;
        i3[k] = b1i - d3i;
    }
}

// The butterfly stages of spans 2h and 4h at once on every block of 4h
// points: the stage of span 2h multiplies the odd halves by w_2h^k, the stage
// of span 4h the upper half by w_4h^k and w_4h^(k+h) = w_4h^k times -i (+i
// for the inverse).
template <bool kInverse>
[[gnu::always_inline]] inline void Radix4Stage(double* re, double* im, int n, int h,
                                               const SpanTwiddles& tw) {
    for (int base = 0; base < n; base += 4 * h) {
        double* r = re + base;
        double* i = im + base;
        Radix4Block<kInverse>(r, i, r + h, i + h, r + 2 * h, i + 2 * h, r + 3 * h, i + 3 * h, h,
                              tw.Cos(2 * h), tw.Sin(2 * h), tw.Cos(4 * h), tw.Sin(4 * h));
    }
}

// The stages of an unscaled complex transform of n points (a power of two, at
// least 2) in place, on input already in bit-reversed order: decimation in
// time, a radix-2 stage first when log2 n is odd, then radix-4 stages.
template <bool kInverse>
[[gnu::always_inline]] inline void TransformBody(const double* srcRe, const double* srcIm,
                                                 int stride, double* re, double* im, int n) {
    // The first stage reads its points straight from the input in natural
    // order (point i at srcRe[stride i], srcIm[stride i]) and writes them in
    // the bit-reversed order that decimation in time works on: the points of
    // positions 4m .. 4m+3 (2m, 2m+1 for a radix-2 stage) are r, r + n/2,
    // r + n/4 and r + 3n/4 with r the reversed m.
    const int bits = std::countr_zero(static_cast<unsigned>(n));
    int h = 1;
    if ((bits & 1) != 0) {
        for (int m = 0; m < n / 2; ++m) {
            size_t r = static_cast<size_t>(ReverseBits(static_cast<unsigned>(m), bits - 1));
            size_t r1 = r + n / 2;
            double ar = srcRe[stride * r], ai = srcIm[stride * r];
            double br = srcRe[stride * r1], bi = srcIm[stride * r1];
            re[2 * m] = ar + br;
            im[2 * m] = ai + bi;
            re[2 * m + 1] = ar - br;
            im[2 * m + 1] = ai - bi;
        }
        h = 2;
    } else {
        for (int m = 0; m < n / 4; ++m) {
            size_t r = static_cast<size_t>(ReverseBits(static_cast<unsigned>(m), bits - 2));
            size_t r1 = r + n / 2, r2 = r + n / 4, r3 = r + 3 * (n / 4);
            double x0r = srcRe[stride * r], x0i = srcIm[stride * r];
            double x1r = srcRe[stride * r1], x1i = srcIm[stride * r1];
            double x2r = srcRe[stride * r2], x2i = srcIm[stride * r2];
            double x3r = srcRe[stride * r3], x3i = srcIm[stride * r3];
            double b0r = x0r + x1r, b0i = x0i + x1i;
            double b1r = x0r - x1r, b1i = x0i - x1i;
            double b2r = x2r + x3r, b2i = x2i + x3i;
            double b3r = x2r - x3r, b3i = x2i - x3i;
            // b3 times -i (forward) or +i (inverse).
            double d3r = kInverse ? -b3i : b3i, d3i = kInverse ? b3r : -b3r;
            int p = 4 * m;
            re[p] = b0r + b2r;
            im[p] = b0i + b2i;
            re[p + 2] = b0r - b2r;
            im[p + 2] = b0i - b2i;
            re[p + 1] = b1r + d3r;
            im[p + 1] = b1i + d3i;
            re[p + 3] = b1r - d3r;
            im[p + 3] = b1i - d3i;
        }
        h = 4;
    }
    const SpanTwiddles& tw = Twiddles();
    if (h == 2 && h < n) {
        // Spans 2 and 4 with the block length a constant: the compiler then
        // runs the two butterflies of a block side by side in one vector,
        // where a loop of run-time length 2 would stay scalar.
        Radix4Stage<kInverse>(re, im, n, 2, tw);
        h = 8;
    }
    for (; h < n; h *= 4) Radix4Stage<kInverse>(re, im, n, h, tw);
}

// The transform is compiled twice, for AVX2 (four doubles per vector in the
// butterflies) and for the base instruction set; the first transform asks the
// processor which it runs. Neither uses fused multiply-add, so both give the
// same bits.
struct TransformArgs {
    const double *srcRe, *srcIm;
    int stride;
    double *re, *im;
    int n;
};

[[gnu::target("avx2")]] void ForwardAvx2(const TransformArgs& t) {
    TransformBody<false>(t.srcRe, t.srcIm, t.stride, t.re, t.im, t.n);
}
[[gnu::target("avx2")]] void InverseAvx2(const TransformArgs& t) {
    TransformBody<true>(t.srcRe, t.srcIm, t.stride, t.re, t.im, t.n);
}
void ForwardBase(const TransformArgs& t) {
    TransformBody<false>(t.srcRe, t.srcIm, t.stride, t.re, t.im, t.n);
}
void InverseBase(const TransformArgs& t) {
    TransformBody<true>(t.srcRe, t.srcIm, t.stride, t.re, t.im, t.n);
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The unscaled transform of the n points of the source (which must not share
// storage with re and im) into re and im.
void Transform(const TransformArgs& t, bool inverse) {
    if (inverse) {
        HasAvx2() ? InverseAvx2(t) : InverseBase(t);
    } else {
        HasAvx2() ? ForwardAvx2(t) : ForwardBase(t);
    }
}

// The pair loop: every array is read or written straight or backwards from
// its own base (bases of one array stay apart in the indices they touch), so
// the compiler runs it in vector code.
struct SeparationBases {
    const double *zr, *zi, *zrj, *zij, *c, *s;
    double *re, *im, *rj, *ij, *rm, *imm, *rn, *in;
};

[[gnu::always_inline]] inline void SeparatePairs(
    const double* __restrict zr, const double* __restrict zi, const double* __restrict zrj,
    const double* __restrict zij, const double* __restrict c, const double* __restrict s,
    double* __restrict re, double* __restrict im, double* __restrict rj, double* __restrict ij,
    double* __restrict rm, double* __restrict imm, double* __restrict rn, double* __restrict in,
    int q) {
    for (int k = 1; k < q; ++k) {
        double a = zr[k], b = zrj[-k], cc = zi[k], d = zij[-k];
        double er = 0.5 * (a + b), ei = 0.5 * (cc - d);
        double or_ = 0.5 * (cc + d), oi = -0.5 * (a - b);
        double wr = c[k], wi = -s[k];
        double tr = or_ * wr - oi * wi, ti = or_ * wi + oi * wr;
        double xr = er + tr, xi = ei + ti, yr = er - tr, yi = -(ei - ti);
        re[k] = xr;
        im[k] = xi;
        rn[-k] = xr;
        in[-k] = -xi;
        rj[-k] = yr;
        ij[-k] = yi;
        rm[k] = yr;
        imm[k] = -yi;
    }
}

[[gnu::target("avx2")]] void SeparatePairsAvx2(const SeparationBases& b, int q) {
    SeparatePairs(b.zr, b.zi, b.zrj, b.zij, b.c, b.s, b.re, b.im, b.rj, b.ij, b.rm, b.imm, b.rn,
                  b.in, q);
}
void SeparatePairsBase(const SeparationBases& b, int q) {
    SeparatePairs(b.zr, b.zi, b.zrj, b.zij, b.c, b.s, b.re, b.im, b.rj, b.ij, b.rm, b.imm, b.rn,
                  b.in, q);
}

// The spectrum X of a real sequence of n points from the transform Z of its
// n/2 sample pairs (zr, zi: a copy of Z), into all n bins of re and im:
// X[k] = E + w^k O and X[n/2 - k] = conj(E - w^k O) for k <= n/4, with
// E = (Z[k] + conj Z[n/2-k]) / 2, O = (Z[k] - conj Z[n/2-k]) / 2i and
// w = e^(-2 pi i / n), each bin also mirrored to X[n - k] = conj X[k].
void SeparateRealSpectrum(const double* zr, const double* zi, double* re, double* im, int n) {
    const int half = n / 2, q = n / 4;
    const SpanTwiddles& tw = Twiddles();
    const double* c = tw.Cos(n);
    const double* s = tw.Sin(n);
    // Bases: Z[n/2 - k], X[n/2 - k] and X[n - k] at index -k, X[n/2 + k] at +k.
    SeparationBases b{zr, zi,        zr + half, zi + half, c,         s,      re,
                      im, re + half, im + half, re + half, im + half, re + n, im + n};
    HasAvx2() ? SeparatePairsAvx2(b, q) : SeparatePairsBase(b, q);
    // k = n/4 is its own partner: X[n/4] = conj(E - w^(n/4) O).
    double a = zr[q], cc = zi[q];
    double er = 0.5 * (a + a), ei = 0.5 * (cc - cc);
    double or_ = 0.5 * (cc + cc), oi = -0.5 * (a - a);
    double wr = c[q], wi = -s[q];
    double tr = or_ * wr - oi * wi, ti = or_ * wi + oi * wr;
    double yr = er - tr, yi = -(ei - ti);
    re[q] = yr;
    im[q] = yi;
    re[n - q] = yr;
    im[n - q] = -yi;
    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0;
}

// Forward transform of the real sequence x[0 .. n-1] into re and im (x may be
// re), through a complex transform of n/2 points: the even samples as real parts,
// the odd ones as imaginary parts, separated afterwards by the symmetry of
// the spectra of real sequences. Writes all n bins.
void RealForwardTransform(const double* x, double* re, double* im, int n) {
    int half = n / 2;
    if (x == re) x = ScratchCopy(x, n);
    // The half-size spectrum Z goes into the scratch after the copy of x
    // (the scratch holds two of the largest transforms); the bins are
    // written from there.
    double* zr = Scratch() + n;
    double* zi = zr + half;
    Transform({x, x + 1, 2, zr, zi, half}, false);
    SeparateRealSpectrum(zr, zi, re, im, n);
}

// Whether v[0 .. n-1] are all 0 (either sign), checked on the bit patterns
// in blocks of 64, each one OR reduction that the compiler vectorises.
bool AllZero(const double* v, int n) {
    constexpr uint64_t kNoSign = 0x7fffffffffffffffULL;
    constexpr int kBlock = 64;
    for (int i = 0; i < n; i += kBlock) {
        int end = std::min(i + kBlock, n);
        uint64_t any = 0;
        for (int k = i; k < end; ++k) {
            uint64_t bits;
            std::memcpy(&bits, v + k, sizeof bits);
            any |= bits;
        }
        if ((any & kNoSign) != 0) return false;
    }
    return true;
}

// The forward transform of a real sequence (x may be re), turned into the
// inverse when asked: the inverse of a real sequence is the conjugate of its
// forward transform divided by n.
void RealTransform(const double* x, int n, bool inverse, double* re, double* im) {
    RealForwardTransform(x, re, im, n);
    if (!inverse) return;
    double scale = 1.0 / n;  // exact: n is a power of two
    for (int i = 0; i < n; ++i) {
        re[i] *= scale;
        im[i] *= -scale;
    }
}

}  // namespace

FftTables::FftTables(const FftTables& other) {
    *this = other;
}

FftTables& FftTables::operator=(const FftTables& other) {
    if (this == &other) return *this;
    for (int k = 0; k < static_cast<int>(sineTables.size()); ++k) {
        const double* table = other.sineTables[k].get();
        if (table == nullptr) {
            sineTables[k].reset();
            continue;
        }
        int size = (1 << k) / 4 + 1;
        sineTables[k].reset(new double[size]);
        std::copy(table, table + size, sineTables[k].get());
    }
    return *this;
}

int FftTables::FFTof1Dim() {
    for (int k = kMinLog2; k <= kMaxLog2; ++k) {
        int n = 1 << k;
        sineTables[k].reset();
        double* table = new (std::nothrow) double[n / 4 + 1];
        if (table == nullptr) {
            std::fputs("Memory Allocation Error in FFTof1Dim().\n", stderr);
            return 1;
        }
        MakeSineTable(table, n);
        sineTables[k].reset(table);
    }
    return 0;
}

bool FftTables::Built(int n) const {
    if (n < (1 << kMinLog2) || n > (1 << kMaxLog2) || (n & (n - 1)) != 0) return false;
    return sineTables[std::countr_zero(static_cast<unsigned>(n))] != nullptr;
}

int FftTables::RealFft(const double* x, int n, int inverse, double* reOut, double* imOut) const {
    if (!Built(n)) return 1;
    RealTransform(x, n, inverse != 0, reOut, imOut);
    return 0;
}

int FftTables::ComputeFft(const double* reIn, const double* imIn, int n, int inverse, double* reOut,
                          double* imOut) const {
    if (!Built(n)) return 1;

    // A real input (all imaginary parts 0, as for every analysis frame) takes
    // the real transform of half the work.
    if (AllZero(imIn, n)) {
        RealTransform(reIn, n, inverse != 0, reOut, imOut);
        return 0;
    }
    // Complex input. The inverse's scaling by 1/n (a power of two) comes out
    // the same bits after the butterflies as before them.
    const double* re = reIn;
    const double* im = imIn;
    if (reIn == reOut || reIn == imOut || imIn == reOut || imIn == imOut) {
        double* copy = Scratch();
        std::memcpy(copy, reIn, sizeof(double) * n);
        std::memcpy(copy + n, imIn, sizeof(double) * n);
        re = copy;
        im = copy + n;
    }
    Transform({re, im, 1, reOut, imOut, n}, inverse != 0);
    if (inverse) ScaleByInverseSize(reOut, imOut, n);
    return 0;
}

}  // namespace kelvora
