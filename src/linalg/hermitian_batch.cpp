#include "linalg/hermitian_batch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvora::linalg {

namespace {

constexpr int L = kBatchLanes;

// Lane values of element (i, j), 0-based, of an order-n batch.
[[gnu::always_inline]] inline double* At(double* a, int n, int i, int j) {
    return a + (static_cast<size_t>(i) * n + j) * L;
}
[[gnu::always_inline]] inline const double* At(const double* a, int n, int i, int j) {
    return a + (static_cast<size_t>(i) * n + j) * L;
}

// The lane values below are passed between functions that are always inlined,
// so the calling convention of vector values, on which the compiler remarks,
// never comes into play.
#pragma GCC diagnostic ignored "-Wpsabi"

// All lanes of one element as one value: each operation on it is the
// operation on every lane, in one or a few vector instructions.
using Lanes = double __attribute__((vector_size(L * sizeof(double))));

[[gnu::always_inline]] inline Lanes Get(const double* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void Put(double* p, const Lanes& v) {
    std::memcpy(p, &v, sizeof v);
}

// The largest column sum of |re| + |im| of the full matrices (i, j over 0..n-1).
[[gnu::always_inline]] inline void OneNorms(const double* re, const double* im, int n,
                                            double (&out)[L]) {
    std::fill(std::begin(out), std::end(out), 0.0);
    for (int j = 0; j < n; ++j) {
        double sum[L] = {};
        for (int i = 0; i < n; ++i) {
            const double* r = At(re, n, i, j);
            const double* m = At(im, n, i, j);
            for (int l = 0; l < L; ++l) sum[l] += std::fabs(r[l]) + std::fabs(m[l]);
        }
        for (int l = 0; l < L; ++l) out[l] = std::max(out[l], sum[l]);
    }
}

// U of R = U^H U into the upper triangle of (ur, ui), from the upper triangle
// of (re, im); ok[l] false where a pivot is not positive (it is then taken as 1).
[[gnu::always_inline]] inline void Cholesky(const double* re, const double* im, int n, double* ur,
                                            double* ui, bool (&ok)[L]) {
    for (int j = 0; j < n; ++j) {
        Lanes s = {};
        for (int k = 0; k < j; ++k) {
            Lanes tr = Get(At(re, n, k, j)), ti = Get(At(im, n, k, j));
            for (int i = 0; i < k; ++i) {
                const Lanes akr = Get(At(ur, n, i, k)), aki = Get(At(ui, n, i, k));
                const Lanes ajr = Get(At(ur, n, i, j)), aji = Get(At(ui, n, i, j));
                // conj(u(i, k)) u(i, j)
                tr -= akr * ajr + aki * aji;
                ti -= akr * aji - aki * ajr;
            }
            const Lanes pivot = Get(At(ur, n, k, k));
            const Lanes outR = tr / pivot, outI = ti / pivot;
            Put(At(ur, n, k, j), outR);
            Put(At(ui, n, k, j), outI);
            s += outR * outR + outI * outI;
        }
        const double* diagonal = At(re, n, j, j);
        double *outR = At(ur, n, j, j), *outI = At(ui, n, j, j);
        for (int l = 0; l < L; ++l) {
            const double d = diagonal[l] - s[l];
            ok[l] = ok[l] && d > 0.0;
            outR[l] = std::sqrt(d > 0.0 ? d : 1.0);
            outI[l] = 0.0;
        }
    }
}

// V = U^-1 (upper triangular) into the upper triangle of (vr, vi).
[[gnu::always_inline]] inline void InvertUpper(const double* ur, const double* ui, int n,
                                               double* vr, double* vi) {
    const Lanes one = Lanes{} + 1.0;
    for (int j = 0; j < n; ++j) {
        Put(At(vr, n, j, j), one / Get(At(ur, n, j, j)));
        Put(At(vi, n, j, j), Lanes{});
        for (int i = j - 1; i >= 0; --i) {
            Lanes sr = {}, si = {};
            for (int k = i + 1; k <= j; ++k) {
                const Lanes uikr = Get(At(ur, n, i, k)), uiki = Get(At(ui, n, i, k));
                const Lanes vkjr = Get(At(vr, n, k, j)), vkji = Get(At(vi, n, k, j));
                sr += uikr * vkjr - uiki * vkji;
                si += uikr * vkji + uiki * vkjr;
            }
            const Lanes uii = Get(At(ur, n, i, i));
            Put(At(vr, n, i, j), -sr / uii);
            Put(At(vi, n, i, j), -si / uii);
        }
    }
}

// R^-1 = V V^H into the full matrices (re, im): (i, j) = sum over k >= max(i, j)
// of v(i, k) conj(v(j, k)); the lower triangle the conjugate of the upper one.
[[gnu::always_inline]] inline void MultiplyByAdjoint(const double* vr, const double* vi, int n,
                                                     double* re, double* im) {
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            Lanes sr = {}, si = {};
            for (int k = j; k < n; ++k) {
                const Lanes aR = Get(At(vr, n, i, k)), aI = Get(At(vi, n, i, k));
                const Lanes bR = Get(At(vr, n, j, k)), bI = Get(At(vi, n, j, k));
                sr += aR * bR + aI * bI;
                si += aI * bR - aR * bI;
            }
            Put(At(re, n, i, j), sr);
            Put(At(re, n, j, i), sr);
            Put(At(im, n, i, j), si);
            Put(At(im, n, j, i), -si);
        }
    }
}

[[gnu::always_inline]] inline void InvertBody(HermitianBatch& b, int n) {
    double *re = b.re, *im = b.im, *ur = b.work[0], *ui = b.work[1], *vr = b.work[2],
           *vi = b.work[3];
    bool(&ok)[L] = b.ok;
    Cholesky(re, im, n, ur, ui, ok);
    InvertUpper(ur, ui, n, vr, vi);
    MultiplyByAdjoint(vr, vi, n, re, im);
    double inverseNorm[L];
    OneNorms(re, im, n, inverseNorm);
    // The exact 1-norm condition number, against the bound beyond which a rank
    // tolerance of n eps could call the matrix singular.
    const double limit = 1.0 / (n * n * std::numeric_limits<double>::epsilon());
    for (int l = 0; l < L; ++l) ok[l] = ok[l] && b.norm[l] * inverseNorm[l] <= limit;
}

// Compiled for AVX2 and for the base instruction set, without fused
// multiply-adds in either, so that both give the same bits.
[[gnu::target("avx2")]] void InvertAvx2(HermitianBatch& b, int n) {
    InvertBody(b, n);
}
void InvertBase(HermitianBatch& b, int n) {
    InvertBody(b, n);
}

}  // namespace

void HermitianBatch::Load(int lane, const Matrix& m) {
    const int n = std::min(m.rows, kBatchMaxOrder);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            At(re, n, i, j)[lane] = m.re[i + 1][j + 1];
            At(im, n, i, j)[lane] = m.im[i + 1][j + 1];
        }
    }
}

void HermitianBatch::Store(int lane, Matrix& m) const {
    const int n = order_;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            m.re[i + 1][j + 1] = At(re, n, i, j)[lane];
            m.im[i + 1][j + 1] = At(im, n, i, j)[lane];
        }
    }
}

void HermitianBatch::Invert(int n, int lanes) {
    order_ = std::clamp(n, 0, kBatchMaxOrder);
    n = order_;
    // Unused lanes hold the identity, so that they stay finite.
    for (int l = lanes; l < L; ++l) {
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                At(re, n, i, j)[l] = i == j ? 1.0 : 0.0;
                At(im, n, i, j)[l] = 0.0;
            }
        }
    }
    OneNorms(re, im, n, norm);
    for (int l = 0; l < L; ++l) ok[l] = l < lanes && n > 0;
    if (n == 0) return;
    static const bool avx2 = __builtin_cpu_supports("avx2");
    avx2 ? InvertAvx2(*this, n) : InvertBase(*this, n);
}

}  // namespace kelvora::linalg
