#include "linalg/hermitian_batch.h"

#include <algorithm>
#include <cmath>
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
        double s[L] = {};
        for (int k = 0; k < j; ++k) {
            double tr[L], ti[L];
            for (int l = 0; l < L; ++l) {
                tr[l] = At(re, n, k, j)[l];
                ti[l] = At(im, n, k, j)[l];
            }
            for (int i = 0; i < k; ++i) {
                const double *akr = At(ur, n, i, k), *aki = At(ui, n, i, k);
                const double *ajr = At(ur, n, i, j), *aji = At(ui, n, i, j);
                for (int l = 0; l < L; ++l) {
                    // conj(u(i, k)) u(i, j)
                    tr[l] -= akr[l] * ajr[l] + aki[l] * aji[l];
                    ti[l] -= akr[l] * aji[l] - aki[l] * ajr[l];
                }
            }
            const double* pivot = At(ur, n, k, k);
            double *outR = At(ur, n, k, j), *outI = At(ui, n, k, j);
            for (int l = 0; l < L; ++l) {
                outR[l] = tr[l] / pivot[l];
                outI[l] = ti[l] / pivot[l];
                s[l] += outR[l] * outR[l] + outI[l] * outI[l];
            }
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
    for (int j = 0; j < n; ++j) {
        double *djr = At(vr, n, j, j), *dji = At(vi, n, j, j);
        const double* ujj = At(ur, n, j, j);
        for (int l = 0; l < L; ++l) {
            djr[l] = 1.0 / ujj[l];
            dji[l] = 0.0;
        }
        for (int i = j - 1; i >= 0; --i) {
            double sr[L] = {}, si[L] = {};
            for (int k = i + 1; k <= j; ++k) {
                const double *uikr = At(ur, n, i, k), *uiki = At(ui, n, i, k);
                const double *vkjr = At(vr, n, k, j), *vkji = At(vi, n, k, j);
                for (int l = 0; l < L; ++l) {
                    sr[l] += uikr[l] * vkjr[l] - uiki[l] * vkji[l];
                    si[l] += uikr[l] * vkji[l] + uiki[l] * vkjr[l];
                }
            }
            const double* uii = At(ur, n, i, i);
            double *outR = At(vr, n, i, j), *outI = At(vi, n, i, j);
            for (int l = 0; l < L; ++l) {
                outR[l] = -sr[l] / uii[l];
                outI[l] = -si[l] / uii[l];
            }
        }
    }
}

// R^-1 = V V^H into the full matrices (re, im): (i, j) = sum over k >= max(i, j)
// of v(i, k) conj(v(j, k)); the lower triangle the conjugate of the upper one.
[[gnu::always_inline]] inline void MultiplyByAdjoint(const double* vr, const double* vi, int n,
                                                     double* re, double* im) {
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double sr[L] = {}, si[L] = {};
            for (int k = j; k < n; ++k) {
                const double *aR = At(vr, n, i, k), *aI = At(vi, n, i, k);
                const double *bR = At(vr, n, j, k), *bI = At(vi, n, j, k);
                for (int l = 0; l < L; ++l) {
                    sr[l] += aR[l] * bR[l] + aI[l] * bI[l];
                    si[l] += aI[l] * bR[l] - aR[l] * bI[l];
                }
            }
            double *uR = At(re, n, i, j), *uI = At(im, n, i, j);
            double *lR = At(re, n, j, i), *lI = At(im, n, j, i);
            for (int l = 0; l < L; ++l) {
                uR[l] = lR[l] = sr[l];
                uI[l] = si[l];
                lI[l] = -si[l];
            }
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
