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

#include "dsp/vector4.h"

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

constexpr int kSplitPad = FftTables::kSplitPad;

// Per-thread scratch of twice the largest transform size; the second half
// starts at Scratch() + HalfOffset(n) for halves of n points.
double* Scratch() {
    thread_local std::unique_ptr<double[]> scratch(
        new double[(2 << FftTables::kMaxLog2) + kSplitPad]);
    return scratch.get();
}
size_t HalfOffset(int n) {
    return static_cast<size_t>(n) + kSplitPad;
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

// Twiddle factors of the self-sorting stages: for every stage length
// m = 4, 8, .., 8192, w^p, w^2p and w^3p for p < m/4, w = e^(2 pi i / m)
// (cos and sin; the forward transform negates the sines), the length's block
// starting at m/4 - 1. Taken from the span tables, so built once per process
// with no sin per entry.
struct StageTwiddles {
    static constexpr int kLargest = 1 << FftTables::kMaxLog2;
    // The blocks of m/4 entries for m = 4 .. kLargest fill kLargest/2 - 1.
    double cos1[kLargest / 2], sin1[kLargest / 2];
    double cos2[kLargest / 2], sin2[kLargest / 2];
    double cos3[kLargest / 2], sin3[kLargest / 2];

    explicit StageTwiddles(const SpanTwiddles& span) {
        for (int m = 4; m <= kLargest; m *= 2) {
            const double* c = span.Cos(m);
            const double* s = span.Sin(m);
            // Angle index k of length m; beyond m/2 by w^(k - m/2) = -w^k.
            auto entry = [&](int k, double& cv, double& sv) {
                double sign = k < m / 2 ? 1.0 : -1.0;
                int j = k < m / 2 ? k : k - m / 2;
                cv = sign * c[j];
                sv = sign * s[j];
            };
            int base = m / 4 - 1;
            for (int p = 0; p < m / 4; ++p) {
                entry(p, cos1[base + p], sin1[base + p]);
                entry(2 * p, cos2[base + p], sin2[base + p]);
                entry(3 * p, cos3[base + p], sin3[base + p]);
            }
        }
    }
};

const StageTwiddles& StageTable() {
    static const std::unique_ptr<const StageTwiddles> table(new StageTwiddles(Twiddles()));
    return *table;
}

// Split complex arrays: real parts and imaginary parts.
struct Split {
    double* re;
    double* im;
};

// Four complex values (real parts, imaginary parts) and their products.
struct C4 {
    V4 re, im;
};
[[gnu::always_inline]] inline C4 operator+(C4 a, C4 b) {
    return {a.re + b.re, a.im + b.im};
}
[[gnu::always_inline]] inline C4 operator-(C4 a, C4 b) {
    return {a.re - b.re, a.im - b.im};
}
[[gnu::always_inline]] inline C4 operator*(C4 w, C4 z) {
    return {w.re * z.re - w.im * z.im, w.re * z.im + w.im * z.re};
}

// The four-point transform of a, b, c, d with outputs 1..3 multiplied by w1,
// w2, w3 (not multiplied without kTwiddle): y0 = a+b+c+d,
// y1 = w1 (a - c - i(b - d)), y2 = w2 (a - b + c - d),
// y3 = w3 (a - c + i(b - d)) (the signs of i swapped for the inverse).
template <bool kInverse, bool kTwiddle = true>
[[gnu::always_inline]] inline void Butterfly4(C4 a, C4 b, C4 c, C4 d, C4 w1, C4 w2, C4 w3,
                                              C4 (&y)[4]) {
    C4 apc = a + c, amc = a - c, bpd = b + d, bmd = b - d;
    // (b - d) times -i (forward) or +i (inverse).
    C4 j = kInverse ? C4{-bmd.im, bmd.re} : C4{bmd.im, -bmd.re};
    y[0] = apc + bpd;
    y[1] = amc + j;
    y[2] = apc - bpd;
    y[3] = amc - j;
    if constexpr (kTwiddle) {
        y[1] = w1 * y[1];
        y[2] = w2 * y[2];
        y[3] = w3 * y[3];
    }
}

// Four twiddle factors w^(kp) of stage length m from p on (or the one of p
// in every lane when broadcast), conjugated for the forward transform.
template <bool kInverse>
[[gnu::always_inline]] inline C4 StageTwiddle(const double* c, const double* s, int m, int p,
                                              bool broadcast) {
    int at = m / 4 - 1 + p;
    V4 re = broadcast ? Broadcast(c[at]) : Load(c + at);
    V4 im = broadcast ? Broadcast(s[at]) : Load(s + at);
    return {re, kInverse ? im : -im};
}

// One radix-4 stage of the self-sorting (Stockham) transform: length m,
// stride s (m s = n, s a multiple of 4). Point q + s (p + k m/4) of x,
// k = 0..3, goes into the four-point transform whose outputs, multiplied by
// w^(kp), are point q + s (4p + k) of y; four adjacent q per vector. With
// kScaled (the inverse's last stage) every output is multiplied by `scale`.
template <bool kInverse, bool kScaled = false>
[[gnu::always_inline]] inline void StockhamStage(Split x, Split y, int m, int s,
                                                 const StageTwiddles& tw, double scale = 1.0) {
    const V4 factor = Broadcast(scale);
    const int quarter = m / 4;
    const size_t step = static_cast<size_t>(s) * quarter;
    for (int p = 0; p < quarter; ++p) {
        C4 w1 = StageTwiddle<kInverse>(tw.cos1, tw.sin1, m, p, true);
        C4 w2 = StageTwiddle<kInverse>(tw.cos2, tw.sin2, m, p, true);
        C4 w3 = StageTwiddle<kInverse>(tw.cos3, tw.sin3, m, p, true);
        size_t from = static_cast<size_t>(s) * p, to = 4 * from;
        for (int q = 0; q < s; q += 4) {
            auto at = [&](size_t i) { return C4{Load(x.re + i), Load(x.im + i)}; };
            C4 out[4];
            Butterfly4<kInverse>(at(from + q), at(from + q + step), at(from + q + 2 * step),
                                 at(from + q + 3 * step), w1, w2, w3, out);
            for (int k = 0; k < 4; ++k) {
                if constexpr (kScaled) out[k] = {out[k].re * factor, out[k].im * factor};
                Store(y.re + to + k * s + q, out[k].re);
                Store(y.im + to + k * s + q, out[k].im);
            }
        }
    }
}

// The rows of a 4 x 4 block given as its columns.
[[gnu::always_inline]] inline void Transpose(V4 (&v)[4]) {
    V4 t0 = __builtin_shufflevector(v[0], v[1], 0, 4, 2, 6);
    V4 t1 = __builtin_shufflevector(v[0], v[1], 1, 5, 3, 7);
    V4 t2 = __builtin_shufflevector(v[2], v[3], 0, 4, 2, 6);
    V4 t3 = __builtin_shufflevector(v[2], v[3], 1, 5, 3, 7);
    v[0] = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    v[1] = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    v[2] = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    v[3] = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// Where the first stage reads its points: split arrays, or the sample pairs
// of a real transform (point i at x[2i], x[2i+1]).
struct Source {
    const double* re;
    const double* im;
    bool pairs;  // when true, im is unused and re holds the pairs
};

// Points i .. i+3 of the source.
[[gnu::always_inline]] inline C4 LoadPoints(const Source& src, size_t i) {
    if (!src.pairs) return {Load(src.re + i), Load(src.im + i)};
    V4 lo = Load(src.re + 2 * i), hi = Load(src.re + 2 * i + 4);
    return {__builtin_shufflevector(lo, hi, 0, 2, 4, 6),
            __builtin_shufflevector(lo, hi, 1, 3, 5, 7)};
}

// The first stage (length n, stride 1) runs four adjacent p per vector; its
// outputs 4p + k are put in order by a transposition. n/4 is at least 4.
template <bool kInverse>
[[gnu::always_inline]] inline void FirstStockhamStage(const Source& src, Split y, int n,
                                                      const StageTwiddles& tw) {
    const size_t quarter = n / 4;
    for (size_t p = 0; p < quarter; p += 4) {
        C4 w1 = StageTwiddle<kInverse>(tw.cos1, tw.sin1, n, static_cast<int>(p), false);
        C4 w2 = StageTwiddle<kInverse>(tw.cos2, tw.sin2, n, static_cast<int>(p), false);
        C4 w3 = StageTwiddle<kInverse>(tw.cos3, tw.sin3, n, static_cast<int>(p), false);
        C4 out[4];
        Butterfly4<kInverse>(LoadPoints(src, p), LoadPoints(src, p + quarter),
                             LoadPoints(src, p + 2 * quarter), LoadPoints(src, p + 3 * quarter), w1,
                             w2, w3, out);
        V4 re[4] = {out[0].re, out[1].re, out[2].re, out[3].re};
        V4 im[4] = {out[0].im, out[1].im, out[2].im, out[3].im};
        Transpose(re);
        Transpose(im);
        for (size_t k = 0; k < 4; ++k) {
            Store(y.re + 4 * (p + k), re[k]);
            Store(y.im + 4 * (p + k), im[k]);
        }
    }
}

// The closing stage of an odd power of two: the radix-4 stage of length 8
// (stride s = n/8) and the radix-2 stage of length 2 in one pass. Points
// q + s i, i = 0..7, go into the four-point transforms of p = 0 (the even i,
// no twiddle) and p = 1 (the odd i, twiddles w^k of length 8), whose outputs
// k are added and subtracted into points q + s k and q + s (k + 4). Each
// group of eight points is read before it is written, so x may be y. Every
// output is multiplied by `scale` (1, or the inverse's 1/n).
template <bool kInverse>
[[gnu::always_inline]] inline void LastRadix8Stage(Split x, Split y, int s, const StageTwiddles& tw,
                                                   double scale) {
    const V4 factor = Broadcast(scale);
    const C4 w1 = StageTwiddle<kInverse>(tw.cos1, tw.sin1, 8, 1, true);
    const C4 w2 = StageTwiddle<kInverse>(tw.cos2, tw.sin2, 8, 1, true);
    const C4 w3 = StageTwiddle<kInverse>(tw.cos3, tw.sin3, 8, 1, true);
    for (int q = 0; q < s; q += 4) {
        auto at = [&](int i) { return C4{Load(x.re + q + s * i), Load(x.im + q + s * i)}; };
        C4 even[4], odd[4];
        Butterfly4<kInverse, false>(at(0), at(2), at(4), at(6), w1, w2, w3, even);
        Butterfly4<kInverse, true>(at(1), at(3), at(5), at(7), w1, w2, w3, odd);
        for (int k = 0; k < 4; ++k) {
            C4 sum = even[k] + odd[k], difference = even[k] - odd[k];
            sum = {sum.re * factor, sum.im * factor};
            difference = {difference.re * factor, difference.im * factor};
            Store(y.re + q + s * k, sum.re);
            Store(y.im + q + s * k, sum.im);
            Store(y.re + q + s * (k + 4), difference.re);
            Store(y.im + q + s * (k + 4), difference.im);
        }
    }
}

// The 8-point transform (the real transform of 16 points): the direct sums,
// multiplied by `scale`.
template <bool kInverse>
void SmallTransform(const Source& src, Split y, int n, double scale) {
    const double sign = kInverse ? 1.0 : -1.0;
    for (int f = 0; f < n; ++f) {
        double sr = 0.0, si = 0.0;
        for (int m = 0; m < n; ++m) {
            double xr = src.pairs ? src.re[2 * m] : src.re[m];
            double xi = src.pairs ? src.re[2 * m + 1] : src.im[m];
            double angle = 2.0 * M_PI * ((f * m) % n) / n;
            double c = std::cos(angle), s = sign * std::sin(angle);
            sr += xr * c - xi * s;
            si += xr * s + xi * c;
        }
        y.re[f] = sr * scale;
        y.im[f] = si * scale;
    }
}

// Per-thread work array of the self-sorting stages (one complex transform of
// the largest size).
Split StageWork() {
    constexpr int kLargest = 1 << FftTables::kMaxLog2;
    thread_local std::unique_ptr<double[]> work(new double[2 * kLargest + kSplitPad]);
    return {work.get(), work.get() + kLargest + kSplitPad};
}

// A complex transform of n points (a power of two, at least 8) by
// the self-sorting form of decimation in frequency: radix-4 stages of lengths
// n, n/4, .., for odd powers of two the last one (length 8) joined with the
// radix-2 stage of length 2, each reading one array and writing another, so
// no bit reversal is needed. The first stage writes the work array, the
// middle ones alternate, and the last writes the output: the last stage
// (length 4, or 8 and 2) combines only points at the same positions, so it
// may also run in place on the output. The source may be
// the output (it is read only by the first stage). The last stage multiplies
// its outputs by `scale`: for a power of two such as the inverse's 1/n the
// product is exact, the same bits as scaling afterwards without another pass.
template <bool kInverse>
[[gnu::always_inline]] inline void TransformBody(const Source& src, double* re, double* im, int n,
                                                 double scale) {
    Split out{re, im};
    if (n < 16) {
        SmallTransform<kInverse>(src, out, n, scale);
        return;
    }
    const int bits = std::countr_zero(static_cast<unsigned>(n));
    const bool odd = (bits & 1) != 0;
    const int stages = bits / 2;
    const StageTwiddles& tw = StageTable();
    Split work = StageWork();
    // Stage k: 0 writes the work array, 1 .. stages-2 alternate, the last
    // writes the output.
    auto target = [&](int k) { return k == stages - 1 || (k & 1) != 0 ? out : work; };
    Split y = target(0);
    FirstStockhamStage<kInverse>(src, y, n, tw);
    int s = 4, k = 1;
    for (int m = n / 4; m >= (odd ? 16 : 8); m /= 4, s *= 4, ++k) {
        Split x = y;
        y = target(k);
        StockhamStage<kInverse>(x, y, m, s, tw);
    }
    // The last stage (n of at least 16 has one after the first).
    Split x = y;
    y = target(k);
    if (odd) {
        LastRadix8Stage<kInverse>(x, y, n / 8, tw, scale);
    } else if (scale != 1.0) {
        StockhamStage<kInverse, true>(x, y, 4, n / 4, tw, scale);
    } else {
        StockhamStage<kInverse>(x, y, 4, n / 4, tw);
    }
}

// The transform is compiled twice, for AVX2 with fused multiply-add (four
// doubles per vector in the butterflies) and for the base instruction set;
// the first transform asks the processor which it runs. The fused products
// round once instead of twice, so the two builds differ only by rounding.
struct TransformArgs {
    Source src;
    double *re, *im;
    int n;
    double scale = 1.0;  // multiplies every output
};

[[gnu::target("avx2,fma")]] void ForwardAvx2(const TransformArgs& t) {
    TransformBody<false>(t.src, t.re, t.im, t.n, t.scale);
}
[[gnu::target("avx2,fma")]] void InverseAvx2(const TransformArgs& t) {
    TransformBody<true>(t.src, t.re, t.im, t.n, t.scale);
}
void ForwardBase(const TransformArgs& t) {
    TransformBody<false>(t.src, t.re, t.im, t.n, t.scale);
}
void InverseBase(const TransformArgs& t) {
    TransformBody<true>(t.src, t.re, t.im, t.n, t.scale);
}

bool HasAvx2Fma() {
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has;
}

// The transform of the n points of the source (which must not share storage
// with re and im) into re and im, each output multiplied by t.scale.
void Transform(const TransformArgs& t, bool inverse) {
    if (inverse) {
        HasAvx2Fma() ? InverseAvx2(t) : InverseBase(t);
    } else {
        HasAvx2Fma() ? ForwardAvx2(t) : ForwardBase(t);
    }
}

// The pair loop: every array is read or written straight or backwards from
// its own base (bases of one array stay apart in the indices they touch), so
// the compiler runs it in vector code.
struct SeparationBases {
    const double *zr, *zi, *zrj, *zij, *c, *s;
    double *re, *im, *rj, *ij, *rm, *imm, *rn, *in;
};

// With kFull, each pair also goes to its mirror bins X[n - k] and X[n/2 + k];
// without, only bins 0 .. n/2 are written.
template <bool kFull>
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
        rj[-k] = yr;
        ij[-k] = yi;
        if constexpr (kFull) {
            rn[-k] = xr;
            in[-k] = -xi;
            rm[k] = yr;
            imm[k] = -yi;
        }
    }
}

template <bool kFull>
[[gnu::always_inline]] inline void SeparatePairs(const SeparationBases& b, int q) {
    SeparatePairs<kFull>(b.zr, b.zi, b.zrj, b.zij, b.c, b.s, b.re, b.im, b.rj, b.ij, b.rm, b.imm,
                         b.rn, b.in, q);
}

[[gnu::target("avx2,fma")]] void SeparatePairsAvx2(const SeparationBases& b, int q, bool full) {
    full ? SeparatePairs<true>(b, q) : SeparatePairs<false>(b, q);
}
void SeparatePairsBase(const SeparationBases& b, int q, bool full) {
    full ? SeparatePairs<true>(b, q) : SeparatePairs<false>(b, q);
}

// The spectrum X of a real sequence of n points from the transform Z of its
// n/2 sample pairs (zr, zi: a copy of Z), into bins 0 .. n/2 of re and im, or
// into all n bins when `full`:
// X[k] = E + w^k O and X[n/2 - k] = conj(E - w^k O) for k <= n/4, with
// E = (Z[k] + conj Z[n/2-k]) / 2, O = (Z[k] - conj Z[n/2-k]) / 2i and
// w = e^(-2 pi i / n), each bin also mirrored to X[n - k] = conj X[k].
void SeparateRealSpectrum(const double* zr, const double* zi, double* re, double* im, int n,
                          bool full) {
    const int half = n / 2, q = n / 4;
    const SpanTwiddles& tw = Twiddles();
    const double* c = tw.Cos(n);
    const double* s = tw.Sin(n);
    // Bases: Z[n/2 - k], X[n/2 - k] and X[n - k] at index -k, X[n/2 + k] at +k.
    SeparationBases b{zr, zi,        zr + half, zi + half, c,         s,      re,
                      im, re + half, im + half, re + half, im + half, re + n, im + n};
    HasAvx2Fma() ? SeparatePairsAvx2(b, q, full) : SeparatePairsBase(b, q, full);
    // k = n/4 is its own partner: X[n/4] = conj(E - w^(n/4) O).
    double a = zr[q], cc = zi[q];
    double er = 0.5 * (a + a), ei = 0.5 * (cc - cc);
    double or_ = 0.5 * (cc + cc), oi = -0.5 * (a - a);
    double wr = c[q], wi = -s[q];
    double tr = or_ * wr - oi * wi, ti = or_ * wi + oi * wr;
    double yr = er - tr, yi = -(ei - ti);
    re[q] = yr;
    im[q] = yi;
    if (full) {
        re[n - q] = yr;
        im[n - q] = -yi;
    }
    re[0] = zr[0] + zi[0];
    im[0] = 0.0;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0;
}

// Forward transform of the real sequence x[0 .. n-1] into re and im (x may be
// re), through a complex transform of n/2 points: the even samples as real parts,
// the odd ones as imaginary parts, separated afterwards by the symmetry of
// the spectra of real sequences. Writes all n bins, or bins 0 .. n/2 when
// not `full`.
void RealForwardTransform(const double* x, double* re, double* im, int n, bool full = true) {
    int half = n / 2;
    // The half-size spectrum Z goes into the scratch (x is read only before
    // it is complete, so x may be re); the bins are written from there.
    double* zr = Scratch();
    double* zi = zr + HalfOffset(half);
    Transform({{x, nullptr, true}, zr, zi, half}, false);
    SeparateRealSpectrum(zr, zi, re, im, n, full);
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

namespace {

// The process's sine tables, made once (null entries after a failed allocation).
using SineTables = std::array<std::shared_ptr<const double[]>, 16>;

SineTables MakeSineTables() {
    SineTables tables;
    for (int k = FftTables::kMinLog2; k <= FftTables::kMaxLog2; ++k) {
        int n = 1 << k;
        std::shared_ptr<double[]> table(new (std::nothrow) double[n / 4 + 1]);
        if (table == nullptr) return SineTables{};
        MakeSineTable(table.get(), n);
        tables[k] = std::move(table);
    }
    return tables;
}

}  // namespace

int FftTables::FFTof1Dim() {
    static const SineTables kTables = MakeSineTables();
    sineTables = kTables;
    if (kTables[kMaxLog2] == nullptr) {
        std::fputs("Memory Allocation Error in FFTof1Dim().\n", stderr);
        return 1;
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

int FftTables::RealFftHalf(const double* x, int n, double* reOut, double* imOut) const {
    if (!Built(n)) return 1;
    RealForwardTransform(x, reOut, imOut, n, false);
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
    // the same bits in the last stage as before the butterflies.
    // In place needs no copy (the transform reads its source only in its first
    // stage); inputs crossed with the outputs are copied first.
    const double* re = reIn;
    const double* im = imIn;
    if (reIn == imOut || imIn == reOut) {
        double* copy = Scratch();
        std::memcpy(copy, reIn, sizeof(double) * n);
        std::memcpy(copy + HalfOffset(n), imIn, sizeof(double) * n);
        re = copy;
        im = copy + HalfOffset(n);
    }
    Transform({{re, im, false}, reOut, imOut, n, inverse != 0 ? 1.0 / n : 1.0}, inverse != 0);
    return 0;
}

}  // namespace kelvora
