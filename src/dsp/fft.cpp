#include "dsp/fft.h"

#include <cmath>
#include <cstdio>
#include <cstring>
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

void BitReversePermute(double* re, double* im, int n) {
    int half = n / 2;
    int j = half;
    for (int i = 1; i < n - 2; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        int h = half;
        while (h <= j) {
            j -= h;
            h /= 2;
        }
        j += h;
    }
}

void ScaleByInverseSize(double* re, double* im, int n) {
    for (int i = 0; i < n; ++i) {
        re[i] /= n;
        im[i] /= n;
    }
}

namespace {

// The twiddle of angle index a (0 <= a < n/2) from the quarter-wave table: its
// cosine and its imaginary part v (-sin forward, +sin inverse).
inline void Twiddle(const double* table, int n, int a, int inverse, double& cosv, double& v) {
    int quarter = n / 4;
    double sinv;
    if (a <= quarter) {
        cosv = table[quarter - a];
        sinv = table[a];
    } else {
        cosv = -table[a - quarter];
        sinv = table[n / 2 - a];
    }
    v = inverse ? sinv : -sinv;
}

inline void Butterfly(double* re, double* im, int p, int h, double cosv, double v) {
    int q = p + h;
    double wRe = re[q] * cosv - im[q] * v;
    double wIm = re[q] * v + im[q] * cosv;
    re[q] = re[p] - wRe;
    im[q] = im[p] - wIm;
    re[p] += wRe;
    im[p] += wIm;
}

}  // namespace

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

int FftTables::ComputeFft(const double* reIn, const double* imIn, int n, int inverse, double* reOut,
                          double* imOut) const {
    if (n < (1 << kMinLog2) || n > (1 << kMaxLog2) || (n & (n - 1)) != 0) return 1;
    int k = static_cast<int>(std::log(static_cast<double>(n)) / std::log(2.0) + 1e-9);
    const double* table = sineTables[k].get();
    if (table == nullptr) return 1;

    if (reIn != reOut || imIn != imOut) {
        std::memmove(reOut, reIn, sizeof(double) * n);
        std::memmove(imOut, imIn, sizeof(double) * n);
    }
    BitReversePermute(reOut, imOut, n);
    if (inverse) ScaleByInverseSize(reOut, imOut, n);

    double* re = reOut;
    double* im = imOut;
    // The butterflies of a stage are independent, so their order is free. While
    // the arrays fit the data cache (n <= 2048) and in the last stages (few
    // blocks) they run twiddle by twiddle; otherwise block by block with the
    // stage's twiddles looked up once, so that a large transform sweeps its
    // arrays once per stage rather than once per twiddle factor.
    constexpr int kCacheFriendlySize = 2048;
    constexpr int kStageTwiddles = 1024;
    double twCos[kStageTwiddles];
    double twV[kStageTwiddles];
    for (int h = 1; h < n; h *= 2) {
        int d = n / (2 * h);
        if (n <= kCacheFriendlySize || h > kStageTwiddles) {
            for (int kk = 0; kk < h; ++kk) {
                double c, v;
                Twiddle(table, n, kk * d, inverse, c, v);
                for (int p = kk; p < n; p += 2 * h) Butterfly(re, im, p, h, c, v);
            }
        } else {
            for (int kk = 0; kk < h; ++kk) Twiddle(table, n, kk * d, inverse, twCos[kk], twV[kk]);
            for (int base = 0; base < n; base += 2 * h) {
                for (int kk = 0; kk < h; ++kk) Butterfly(re, im, base + kk, h, twCos[kk], twV[kk]);
            }
        }
    }
    return 0;
}

}  // namespace kelvora
