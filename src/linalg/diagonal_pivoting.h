// Internal to the library: the diagonal pivoting (Bunch-Kaufman) factorisation
// A = U D U^* of Hermitian and complex symmetric matrices, with the solve, condition
// estimate, determinant and inverse built on it. The public routines of
// hermitian_indefinite.h, hermitian_packed.h, symmetric_indefinite.h and
// symmetric_inverse.h are thin wrappers over these templates.
//
// Two axes vary, and each is a template argument:
// - the storage: full column-major with a leading dimension, or the packed upper
//   triangle; both keep every column's run a(1..j, j) contiguous, so the same vector
//   calls serve both;
// - the kind of matrix: Hermitian (the mirror of an element is its conjugate, dot
//   products conjugate their first vector, diagonal elements stay real) or complex
//   symmetric (the mirror is the element itself, plain dot products).
//
// Only the upper triangle is ever read or written. U is a product of interchanges and
// unit upper block transformations; the multipliers are stored negated, as the solves
// add them back. kpvt(k) is k or the interchanged row for a 1x1 block, and 1 - k or
// minus the interchanged row in both entries of a 2x2 block (1-based).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "linalg/blas_level1.h"
#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg::pivoting {

// --- Storage forms ---

// Column-major with leading dimension lda: a(i, j) at (i - 1) + (j - 1) lda.
template <class T>
struct FullStorage {
    T* a;
    int32_t lda;
    T* Column(int32_t j) const { return a + static_cast<ptrdiff_t>(j - 1) * lda; }
    T& operator()(int32_t i, int32_t j) const { return Column(j)[i - 1]; }
};

// Upper triangle packed column after column: column j begins after j (j - 1) / 2
// elements, so a(i, j), i <= j, lies at (i - 1) + j (j - 1) / 2.
template <class T>
struct PackedStorage {
    T* ap;
    T* Column(int32_t j) const { return ap + static_cast<ptrdiff_t>(j) * (j - 1) / 2; }
    T& operator()(int32_t i, int32_t j) const { return Column(j)[i - 1]; }
};

// --- Kinds of matrix ---

struct HermitianKind {
    // a(j, i) as seen through the stored a(i, j).
    static Complex Mirror(Complex z) { return arith::Conj(z); }
    static Complex Dot(int32_t n, const Complex* x, const Complex* y) { return zdotc(n, x, y); }
    // What the diagonal keeps of a sum added to it: a Hermitian diagonal is real.
    static Complex DiagonalPart(Complex z) { return {z.re, 0.0}; }
    // An eliminated diagonal element is real; rounding must not leave it otherwise.
    static void SettleDiagonal(Complex& d) { d.im = 0.0; }
    static Complex InvertPivot(Complex d) { return {1.0 / d.re, 0.0}; }
    // Inverts the 2x2 block (d1, e; conj(e), d2) in place, scaled by the modulus of e.
    static void InvertBlock(Complex& d1, Complex& e, Complex& d2) {
        const double t = arith::Modulus(e);
        const double ak = d1.re / t;
        const double akp1 = d2.re / t;
        const Complex akkp1{e.re / t, e.im / t};
        const double d = t * (ak * akp1 - 1.0);
        d1 = {akp1 / d, 0.0};
        d2 = {ak / d, 0.0};
        e = {-akkp1.re / d, -akkp1.im / d};
    }
};

struct SymmetricKind {
    static Complex Mirror(Complex z) { return z; }
    static Complex Dot(int32_t n, const Complex* x, const Complex* y) { return zdotu(n, x, y); }
    static Complex DiagonalPart(Complex z) { return z; }
    static void SettleDiagonal(Complex&) {}
    static Complex InvertPivot(Complex d) { return arith::Div({1.0, 0.0}, d); }
    // Inverts the 2x2 block (d1, e; e, d2) in place, scaled by e.
    static void InvertBlock(Complex& d1, Complex& e, Complex& d2) {
        using namespace arith;
        const Complex t = e;
        const Complex ak = Div(d1, t);
        const Complex akp1 = Div(d2, t);
        const Complex akkp1 = Div(e, t);
        const Complex d = Mul(t, Sub(Mul(ak, akp1), {1.0, 0.0}));
        d1 = Div(akp1, d);
        d2 = Div(ak, d);
        e = Div(Neg(akkp1), d);
    }
};

// --- Shared steps ---

// Symmetric interchange of rows and columns p < q as far as column q: exchanges
// a(1..p, p) with a(1..p, q), then a(j, q) with the mirror of a(p, j) for j = q down to p.
// Columns beyond q are left alone (the pivot vector records the interchange for them).
template <class Kind, class Storage>
void ExchangeRowsAndColumns(Storage a, int32_t p, int32_t q) {
    zswap(p, a.Column(p), a.Column(q));
    for (int32_t j = q; j >= p; --j) {
        const Complex t = Kind::Mirror(a(j, q));
        a(j, q) = Kind::Mirror(a(p, j));
        a(p, j) = t;
    }
}

// The pivot block chosen at step k: its size, and the row exchanged with k (size 1) or
// with k - 1 (size 2); pivotRow = k, or k - 1 for a 2x2 block, means no exchange.
struct PivotChoice {
    bool zeroColumn = false;
    int32_t size = 1;
    int32_t pivotRow = 0;
};

// Whether the first test (diagonal large enough against its column) is strict. The
// full complex symmetric factorisation takes it strictly, every other one with >=.
enum class FirstTest { kAtLeast, kGreater };

// Bunch-Kaufman choice at step k > 1 with threshold alpha. cabs1 is the magnitude of
// every test; every later test takes equality as passing.
template <class Storage>
PivotChoice ChoosePivot(Storage a, int32_t k, double alpha, FirstTest firstTest) {
    const double absakk = cabs1(a(k, k));
    const int32_t imax = izamax(k - 1, a.Column(k));
    const double colmax = cabs1(a(imax, k));
    if (std::max(absakk, colmax) == 0.0) return {true, 1, k};
    const bool diagonalLarge =
        firstTest == FirstTest::kGreater ? absakk > alpha * colmax : absakk >= alpha * colmax;
    if (diagonalLarge) return {false, 1, k};

    // Largest off-diagonal magnitude in row and column imax.
    double rowmax = 0.0;
    for (int32_t j = imax + 1; j <= k; ++j) rowmax = std::max(rowmax, cabs1(a(imax, j)));
    if (imax > 1) {
        const int32_t jmax = izamax(imax - 1, a.Column(imax));
        rowmax = std::max(rowmax, cabs1(a(jmax, imax)));
    }
    if (cabs1(a(imax, imax)) >= alpha * rowmax) return {false, 1, imax};
    if (absakk >= alpha * colmax * (colmax / rowmax)) return {false, 1, k};
    return {false, 2, imax};
}

// 1x1 pivot at k, after exchanging k with pivotRow when they differ: subtracts the
// pivot's column from every column j < k and stores the negated multipliers.
template <class Kind, class Storage>
void EliminateOne(Storage a, int32_t k, int32_t pivotRow) {
    using namespace arith;
    if (pivotRow != k) ExchangeRowsAndColumns<Kind>(a, pivotRow, k);
    for (int32_t j = k - 1; j >= 1; --j) {
        const Complex mulk = Div(Neg(a(j, k)), a(k, k));
        zaxpy(j, Kind::Mirror(mulk), a.Column(k), a.Column(j));
        Kind::SettleDiagonal(a(j, j));
        a(j, k) = mulk;
    }
}

// 2x2 pivot on k - 1, k, after exchanging k - 1 with pivotRow when they differ.
template <class Kind, class Storage>
void EliminateTwo(Storage a, int32_t k, int32_t pivotRow) {
    using namespace arith;
    if (pivotRow != k - 1) {
        ExchangeRowsAndColumns<Kind>(a, pivotRow, k - 1);
        std::swap(a(k - 1, k), a(pivotRow, k));
    }
    if (k <= 2) return;
    const Complex offDiagonal = a(k - 1, k);
    const Complex mirrored = Kind::Mirror(offDiagonal);
    const Complex ak = Div(a(k, k), offDiagonal);
    const Complex akm1 = Div(a(k - 1, k - 1), mirrored);
    const Complex denom = Sub({1.0, 0.0}, Mul(ak, akm1));
    for (int32_t j = k - 2; j >= 1; --j) {
        const Complex bk = Div(a(j, k), offDiagonal);
        const Complex bkm1 = Div(a(j, k - 1), mirrored);
        const Complex mulk = Div(Sub(Mul(akm1, bk), bkm1), denom);
        const Complex mulkm1 = Div(Sub(Mul(ak, bkm1), bk), denom);
        zaxpy(j, Kind::Mirror(mulk), a.Column(k), a.Column(j));
        zaxpy(j, Kind::Mirror(mulkm1), a.Column(k - 1), a.Column(j));
        a(j, k) = mulk;
        a(j, k - 1) = mulkm1;
        Kind::SettleDiagonal(a(j, j));
    }
}

// Factors the upper triangle in place. Returns 0, or the smallest k whose column was
// exactly zero at its step (kpvt(k) = k then, and the factorisation goes on).
template <class Kind, class Storage>
int32_t Factor(Storage a, int32_t n, int32_t* kpvt, FirstTest firstTest) {
    // The Bunch-Kaufman threshold (1 + sqrt(17)) / 8 balances the growth of 1x1 and
    // 2x2 steps.
    const double alpha = (std::sqrt(17.0) + 1.0) * 0.125;
    int32_t info = 0;
    if (n == 0) return 0;
    int32_t k = n;
    while (k > 1) {
        const PivotChoice choice = ChoosePivot(a, k, alpha, firstTest);
        if (choice.zeroColumn) {
            kpvt[k - 1] = k;
            info = k;
            k -= 1;
        } else if (choice.size == 1) {
            EliminateOne<Kind>(a, k, choice.pivotRow);
            kpvt[k - 1] = choice.pivotRow;
            k -= 1;
        } else {
            EliminateTwo<Kind>(a, k, choice.pivotRow);
            kpvt[k - 1] = -choice.pivotRow;  // 1 - k when nothing was exchanged
            kpvt[k - 2] = -choice.pivotRow;
            k -= 2;
        }
    }
    if (k == 1) {
        kpvt[0] = 1;
        if (cabs1(a(1, 1)) == 0.0) info = 1;
    }
    return info;
}

// Size of the pivot block ending at row k in a backward sweep.
inline int32_t BlockSize(const int32_t* kpvt, int32_t k) {
    return kpvt[k - 1] < 0 ? 2 : 1;
}

// Backward sweep, undoing the interchange of the block ending at k (size ks) on x.
inline void ExchangeForBlock(const int32_t* kpvt, int32_t k, int32_t ks, Complex* x) {
    const int32_t kp = std::abs(kpvt[k - 1]);
    const int32_t kps = k + 1 - ks;
    if (kp != kps) std::swap(x[kps - 1], x[kp - 1]);
}

// Backward sweep, applying the multipliers of the block ending at k to x(1..k - ks).
template <class Storage>
void EliminateBlock(Storage a, int32_t k, int32_t ks, Complex* x) {
    zaxpy(k - ks, x[k - 1], a.Column(k), x);
    if (ks == 2) zaxpy(k - 2, x[k - 2], a.Column(k - 1), x);
}

// Solves the 2x2 block on k - 1, k for x(k - 1), x(k), scaling by its off-diagonal.
template <class Kind, class Storage>
void SolveBlock(Storage a, int32_t k, Complex* x) {
    using namespace arith;
    const Complex offDiagonal = a(k - 1, k);
    const Complex mirrored = Kind::Mirror(offDiagonal);
    const Complex ak = Div(a(k, k), mirrored);
    const Complex akm1 = Div(a(k - 1, k - 1), offDiagonal);
    const Complex bk = Div(x[k - 1], mirrored);
    const Complex bkm1 = Div(x[k - 2], offDiagonal);
    const Complex denom = Sub(Mul(ak, akm1), {1.0, 0.0});
    x[k - 1] = Div(Sub(Mul(akm1, bk), bkm1), denom);
    x[k - 2] = Div(Sub(Mul(ak, bkm1), bk), denom);
}

// Forward sweep: x = U^* x (transpose for symmetric, conjugate transpose for
// Hermitian), block by block from the top, each block followed by its interchange.
template <class Kind, class Storage>
void ForwardSweep(Storage a, int32_t n, const int32_t* kpvt, Complex* x) {
    using namespace arith;
    int32_t k = 1;
    while (k <= n) {
        const int32_t ks = BlockSize(kpvt, k);
        if (k > 1) {
            x[k - 1] = Add(x[k - 1], Kind::Dot(k - 1, a.Column(k), x));
            if (ks == 2) x[k] = Add(x[k], Kind::Dot(k - 1, a.Column(k + 1), x));
            const int32_t kp = std::abs(kpvt[k - 1]);
            if (kp != k) std::swap(x[k - 1], x[kp - 1]);
        }
        k += ks;
    }
}

// Solves A x = b with the factors; b is overwritten by x. Zero pivots give NaN.
template <class Kind, class Storage>
void Solve(Storage a, int32_t n, const int32_t* kpvt, Complex* b) {
    int32_t k = n;
    while (k > 0) {
        const int32_t ks = BlockSize(kpvt, k);
        ExchangeForBlock(kpvt, k, ks, b);
        EliminateBlock(a, k, ks, b);
        if (ks == 1) {
            b[k - 1] = arith::Div(b[k - 1], a(k, k));
        } else {
            SolveBlock<Kind>(a, k, b);
        }
        k -= ks;
    }
    ForwardSweep<Kind>(a, n, kpvt, b);
}

// --- Condition estimate ---

// Divides z(k) by the 1x1 pivot at k, first scaling all of z down when z(k) would grow
// past it; a zero pivot counts as 1. Returns the scale applied (1 when none).
template <class Storage>
double DivideByPivot(Storage a, int32_t n, int32_t k, Complex* z) {
    double s = 1.0;
    const double pivot = cabs1(a(k, k));
    if (cabs1(z[k - 1]) > pivot) {
        s = pivot / cabs1(z[k - 1]);
        zdscal(n, s, z);
    }
    z[k - 1] = pivot != 0.0 ? arith::Div(z[k - 1], a(k, k)) : Complex{1.0, 0.0};
    return s;
}

// Largest column sum of cabs1 over the whole matrix, from its upper triangle; z
// receives the column sums.
template <class Storage>
double UpperTriangleNorm(Storage a, int32_t n, Complex* z) {
    for (int32_t j = 1; j <= n; ++j) {
        z[j - 1] = {dzasum(j, a.Column(j)), 0.0};
        for (int32_t i = 1; i < j; ++i) z[i - 1].re += cabs1(a(i, j));
    }
    double anorm = 0.0;
    for (int32_t j = 1; j <= n; ++j) anorm = std::max(anorm, z[j - 1].re);
    return anorm;
}

// Factors with factor() and estimates 1 / (||A|| ||A^-1||) in the 1-norm, ||A^-1||
// from ||z|| / ||y|| with A y = e, A z = y, where e is chosen for the largest growth in
// the triangular solve. Vectors are rescaled throughout to avoid overflow.
template <class Kind, class Storage, class FactorRoutine>
double EstimateCondition(Storage a, int32_t n, int32_t* kpvt, FactorRoutine factor) {
    using namespace arith;
    std::vector<Complex> work(static_cast<size_t>(std::max(n, 0)));  // made before anything is read
    Complex* z = work.data();
    const double anorm = UpperTriangleNorm(a, n, z);
    factor();

    // U D w = e, the signs of e chosen to make w grow.
    Complex ek{1.0, 0.0};
    for (int32_t i = 0; i < n; ++i) z[i] = {0.0, 0.0};
    for (int32_t k = n; k > 0;) {
        const int32_t ks = BlockSize(kpvt, k);
        ExchangeForBlock(kpvt, k, ks, z);
        for (int32_t row = k; row > k - ks; --row) {
            if (cabs1(z[row - 1]) != 0.0) ek = csign1(ek, z[row - 1]);
            z[row - 1] = Add(z[row - 1], ek);
        }
        EliminateBlock(a, k, ks, z);
        if (ks == 1) {
            ek = Scale(DivideByPivot(a, n, k, z), ek);
        } else {
            SolveBlock<Kind>(a, k, z);
        }
        k -= ks;
    }
    NormaliseEstimate(n, z);

    ForwardSweep<Kind>(a, n, kpvt, z);  // U^* y = w
    NormaliseEstimate(n, z);
    double ynorm = 1.0;

    // U D v = y.
    for (int32_t k = n; k > 0;) {
        const int32_t ks = BlockSize(kpvt, k);
        ExchangeForBlock(kpvt, k, ks, z);
        EliminateBlock(a, k, ks, z);
        if (ks == 1) {
            ynorm *= DivideByPivot(a, n, k, z);
        } else {
            SolveBlock<Kind>(a, k, z);
        }
        k -= ks;
    }
    ynorm *= NormaliseEstimate(n, z);

    ForwardSweep<Kind>(a, n, kpvt, z);  // U^* z = v
    ynorm *= NormaliseEstimate(n, z);

    return anorm != 0.0 ? ynorm / anorm : 0.0;
}

// --- Inverse ---

// Applies the inverse's updates to column c from the columns before it: with work =
// a(1..m, c), a(j, c) = dot(a(1..j, j), work(1..j)) plus work(j) a(1..j - 1, j) for
// j = 1..m. Returns dot(work, a(1..m, c)), the contribution to the diagonal.
template <class Kind, class Storage>
Complex UpdateColumn(Storage a, int32_t c, int32_t m, Complex* work) {
    zcopy(m, a.Column(c), 1, work, 1);
    Complex* column = a.Column(c);
    for (int32_t j = 1; j <= m; ++j) {
        column[j - 1] = Kind::Dot(j, a.Column(j), work);
        zaxpy(j - 1, work[j - 1], a.Column(j), column);
    }
    return Kind::Dot(m, work, column);
}

// Overwrites the factors with the upper triangle of A^-1.
template <class Kind, class Storage>
void Invert(Storage a, int32_t n, const int32_t* kpvt) {
    using namespace arith;
    std::vector<Complex> work(static_cast<size_t>(std::max(n, 0)));
    int32_t k = 1;
    while (k <= n) {
        const int32_t kstep = kpvt[k - 1] < 0 ? 2 : 1;
        if (kstep == 1) {
            a(k, k) = Kind::InvertPivot(a(k, k));
            if (k > 1) {
                const Complex diagonal = UpdateColumn<Kind>(a, k, k - 1, work.data());
                a(k, k) = Add(a(k, k), Kind::DiagonalPart(diagonal));
            }
        } else {
            Kind::InvertBlock(a(k, k), a(k, k + 1), a(k + 1, k + 1));
            if (k > 1) {
                const Complex lower = UpdateColumn<Kind>(a, k + 1, k - 1, work.data());
                a(k + 1, k + 1) = Add(a(k + 1, k + 1), Kind::DiagonalPart(lower));
                a(k, k + 1) = Add(a(k, k + 1), Kind::Dot(k - 1, a.Column(k), a.Column(k + 1)));
                const Complex upper = UpdateColumn<Kind>(a, k, k - 1, work.data());
                a(k, k) = Add(a(k, k), Kind::DiagonalPart(upper));
            }
        }
        const int32_t ks = std::abs(kpvt[k - 1]);
        if (ks != k) {
            ExchangeRowsAndColumns<Kind>(a, ks, k);
            if (kstep == 2) std::swap(a(ks, k + 1), a(k, k + 1));
        }
        k += kstep;
    }
}

// --- Determinants ---

// Keeps det(1) in [1, 10) in magnitude (cabs1 for a complex det), moving powers of ten
// into det(2). A zero det(1) is left as it is, and so is an infinite or NaN one (from
// overflowing elements), which no power of ten would bring into range.
inline void RescaleDeterminant(double& mantissa, double& exponent) {
    if (mantissa == 0.0 || !std::isfinite(mantissa)) return;
    while (std::fabs(mantissa) < 1.0) {
        mantissa = 10.0 * mantissa;
        exponent -= 1.0;
    }
    while (std::fabs(mantissa) >= 10.0) {
        mantissa = mantissa / 10.0;
        exponent += 1.0;
    }
}

inline void RescaleDeterminant(Complex& mantissa, Complex& exponent) {
    if (cabs1(mantissa) == 0.0 || !std::isfinite(cabs1(mantissa))) return;
    while (cabs1(mantissa) < 1.0) {
        mantissa = arith::Scale(10.0, mantissa);
        exponent.re -= 1.0;
    }
    while (cabs1(mantissa) >= 10.0) {
        mantissa = {mantissa.re / 10.0, mantissa.im / 10.0};
        exponent.re += 1.0;
    }
}

// Determinant (det(1) 10^det(2)) and inertia (positive, negative, zero counts) of a
// factored Hermitian matrix; each is written only when asked for. A 2x2 block gives
// two real factors whose product is its determinant, one per row.
template <class Storage>
void HermitianDeterminant(Storage a, int32_t n, const int32_t* kpvt, double* det, int32_t* inert) {
    if (inert != nullptr) inert[0] = inert[1] = inert[2] = 0;
    if (det != nullptr) {
        det[0] = 1.0;
        det[1] = 0.0;
    }
    double t = 0.0;
    for (int32_t k = 1; k <= n; ++k) {
        double d = a(k, k).re;
        if (kpvt[k - 1] <= 0) {
            if (t == 0.0) {  // first row of the block
                t = arith::Modulus(a(k, k + 1));
                d = (d / t) * a(k + 1, k + 1).re - t;
            } else {
                d = t;
                t = 0.0;
            }
        }
        if (inert != nullptr) {
            if (d > 0.0) ++inert[0];
            if (d < 0.0) ++inert[1];
            if (d == 0.0) ++inert[2];
        }
        if (det != nullptr) {
            det[0] = d * det[0];
            RescaleDeterminant(det[0], det[1]);
        }
    }
}

// job's units digit asks for the inverse, its tens digit for the determinant and its
// hundreds digit for the inertia; det and inert are stored before the inverse's work
// vector is made.
template <class Storage>
void HermitianResults(Storage a, int32_t n, const int32_t* kpvt, double* det, int32_t* inert,
                      int32_t job) {
    const bool wantInverse = job % 10 != 0;
    const bool wantDeterminant = (job % 100) / 10 != 0;
    const bool wantInertia = (job % 1000) / 100 != 0;
    if (wantDeterminant || wantInertia) {
        HermitianDeterminant(a, n, kpvt, wantDeterminant ? det : nullptr,
                             wantInertia ? inert : nullptr);
    }
    if (wantInverse) Invert<HermitianKind>(a, n, kpvt);
}

// Complex determinant pair of a factored complex symmetric matrix.
template <class Storage>
void SymmetricDeterminant(Storage a, int32_t n, const int32_t* kpvt, Complex* det) {
    using namespace arith;
    det[0] = {1.0, 0.0};
    det[1] = {0.0, 0.0};
    Complex t{0.0, 0.0};
    for (int32_t k = 1; k <= n; ++k) {
        Complex d = a(k, k);
        if (kpvt[k - 1] <= 0) {
            if (cabs1(t) == 0.0) {  // first row of the block
                t = a(k, k + 1);
                d = Sub(Mul(Div(d, t), a(k + 1, k + 1)), t);
            } else {
                d = t;
                t = {0.0, 0.0};
            }
        }
        det[0] = Mul(d, det[0]);
        RescaleDeterminant(det[0], det[1]);
    }
}

// job's units digit asks for the inverse and its tens digit for the determinant; higher
// digits are ignored. det is stored before the inverse's work vector is made.
template <class Storage>
void SymmetricResults(Storage a, int32_t n, const int32_t* kpvt, Complex* det, int32_t job) {
    if ((job % 100) / 10 != 0) SymmetricDeterminant(a, n, kpvt, det);
    if (job % 10 != 0) Invert<SymmetricKind>(a, n, kpvt);
}

}  // namespace kelvora::linalg::pivoting
