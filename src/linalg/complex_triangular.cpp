/*
 * Sweeps the stored triangle in the order its dependencies demand, so lower and upper forms differ
 * mainly in direction and in which part of a row or column is used. The condition estimate passes
 * one work vector through two solves, first with T^H and then with T, while ynorm collects the
 * scalings that enter the result. ztrsl checks the diagonal before changing b, whereas the
 * estimate puts 1 in place of a quotient with a zero pivot and carries on. ztrdi takes the
 * determinant first, because inversion overwrites the diagonal.
 */
#include "linalg/complex_triangular.h"

#include <cstddef>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

constexpr Complex kOne = {1.0, 0.0};
constexpr Complex kTen = {10.0, 0.0};

// 1-based element access to a column-major matrix.
template <class Element>
Element& At(Element* a, int32_t lda, int32_t i, int32_t j) {
    // Widening before the multiplication matters: with lda = 50000 and j = 50001 the offset is
    // 2.5e9, beyond int32_t.
    return a[(i - 1) + static_cast<ptrdiff_t>(j - 1) * lda];
}

// Largest column sum of cabs1 over the triangle.
double TriangleNorm(const Complex* t, int32_t ldt, int32_t n, bool lower) {
    double norm = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
        const double sum =
            lower ? dzasum(n - j + 1, &At(t, ldt, j, j)) : dzasum(j, &At(t, ldt, 1, j));
        norm = dmax(norm, sum);
    }
    return norm;
}

// Solves T^H y = e into z, choosing each element of e as +-1 (in the direction that makes
// the partial solution grow most) and rescaling against overflow. The elements of a row
// of T beyond the diagonal, in the order of solution, are j1..j2.
void SolveConjugateForGrowth(const Complex* t, int32_t ldt, int32_t n, bool lower,
                             std::vector<Complex>& z) {
    // Z(j) holds the running sum of products with solved elements until step j, then the solution
    // itself, so z must be all zero on entry.
    auto Z = [&z](int32_t i) -> Complex& { return z[i - 1]; };
    Complex ek = kOne;
    for (int32_t kk = 1; kk <= n; ++kk) {
        const int32_t k = lower ? n + 1 - kk : kk;
        const Complex tkk = At(t, ldt, k, k);
        if (cabs1(Z(k)) != 0.0) ek = csign1(ek, Neg(Z(k)));
        // Shrinks z and ek together so the coming quotient stays of order one: a numerator of 4
        // over a pivot of 2 gives s = 0.5. A zero pivot gives s = 0, which clears both, and the
        // solution restarts from the 1 set below.
        if (cabs1(Sub(ek, Z(k))) > cabs1(tkk)) {
            const double s = cabs1(tkk) / cabs1(Sub(ek, Z(k)));
            zdscal(n, s, z.data());
            ek = Scale(s, ek);
        }
        Complex wk = Sub(ek, Z(k));
        Complex wkm = Sub(Neg(ek), Z(k));
        double s = cabs1(wk);
        double sm = cabs1(wkm);
        if (cabs1(tkk) != 0.0) {
            wk = Div(wk, Conj(tkk));
            wkm = Div(wkm, Conj(tkk));
        } else {
            wk = kOne;
            wkm = kOne;
        }
        if (kk != n) {
            const int32_t j1 = lower ? 1 : k + 1;
            const int32_t j2 = lower ? k - 1 : n;
            for (int32_t j = j1; j <= j2; ++j) {
                const Complex tkj = Conj(At(t, ldt, k, j));
                // Must come before Z(j) is updated, as it tries the other sign on the old sum.
                sm += cabs1(Add(Z(j), Mul(wkm, tkj)));
                Z(j) = Add(Z(j), Mul(wk, tkj));
                s += cabs1(Z(j));
            }
            if (s < sm) {
                // The sums already contain wk's products, so adding the difference wkm - wk turns
                // them into those of the other choice.
                const Complex w = Sub(wkm, wk);
                wk = wkm;
                for (int32_t j = j1; j <= j2; ++j) Z(j) = Add(Z(j), Mul(w, Conj(At(t, ldt, k, j))));
            }
        }
        Z(k) = wk;
    }
}

// Solves T z = y in place, rescaling against overflow; ynorm follows the scalings.
void SolveWithScaling(const Complex* t, int32_t ldt, int32_t n, bool lower, std::vector<Complex>& z,
                      double& ynorm) {
    auto Z = [&z](int32_t i) -> Complex& { return z[i - 1]; };
    for (int32_t kk = 1; kk <= n; ++kk) {
        const int32_t k = lower ? kk : n + 1 - kk;
        const Complex tkk = At(t, ldt, k, k);
        // Scaling all of z also scales the right-hand side it solves for, so ynorm must take the
        // same factor.
        if (cabs1(Z(k)) > cabs1(tkk)) {
            const double s = cabs1(tkk) / cabs1(Z(k));
            zdscal(n, s, z.data());
            ynorm *= s;
        }
        Z(k) = cabs1(tkk) != 0.0 ? Div(Z(k), tkk) : kOne;
        const int32_t i1 = lower ? k + 1 : 1;
        // At the last step of a lower solve i1 is n + 1, so the guard keeps Z from indexing past
        // the end.
        if (kk < n) zaxpy(n - kk, Neg(Z(k)), &At(t, ldt, i1, k), &Z(i1));
    }
}

void Determinant(const Complex* t, int32_t ldt, int32_t n, Complex det[2]) {
    det[0] = kOne;
    det[1] = {};
    for (int32_t i = 1; i <= n; ++i) {
        det[0] = Mul(At(t, ldt, i, i), det[0]);
        // A zero product can never be scaled up to 1, so the loop below would not end without this
        // exit.
        if (cabs1(det[0]) == 0.0) break;
        // For diagonal 20, 0.5 the first product becomes 2 with exponent 1, the second 2 * 0.5 =
        // 1, giving 1 * 10^1 = 10.
        while (cabs1(det[0]) < 1.0) {
            det[0] = Mul(kTen, det[0]);
            det[1].re -= 1.0;
        }
        while (cabs1(det[0]) >= 10.0) {
            det[0] = Div(det[0], kTen);
            det[1].re += 1.0;
        }
    }
}

int InvertUpper(Complex* t, int32_t ldt, int32_t n) {
    for (int32_t k = 1; k <= n; ++k) {
        Complex& tkk = At(t, ldt, k, k);
        if (cabs1(tkk) == 0.0) return k;
        tkk = Div(kOne, tkk);
        zscal(k - 1, Neg(tkk), &At(t, ldt, 1, k));
        for (int32_t j = k + 1; j <= n; ++j) {
            // The element is saved and cleared first because zaxpy also covers row k, where the
            // product with the new diagonal must land on zero.
            const Complex temp = At(t, ldt, k, j);
            At(t, ldt, k, j) = {};
            zaxpy(k, temp, &At(t, ldt, 1, k), &At(t, ldt, 1, j));
        }
    }
    return 0;
}

// Mirror image of InvertUpper: the finished block is the trailing one and grows upward from the
// last row.
int InvertLower(Complex* t, int32_t ldt, int32_t n) {
    for (int32_t k = n; k >= 1; --k) {
        Complex& tkk = At(t, ldt, k, k);
        if (cabs1(tkk) == 0.0) return k;
        tkk = Div(kOne, tkk);
        if (k != n) zscal(n - k, Neg(tkk), &At(t, ldt, k + 1, k));
        for (int32_t j = 1; j <= k - 1; ++j) {
            const Complex temp = At(t, ldt, k, j);
            At(t, ldt, k, j) = {};
            zaxpy(n - k + 1, temp, &At(t, ldt, k, k), &At(t, ldt, k, j));
        }
    }
    return 0;
}

}  // namespace

double ztrco(const Complex* t, int32_t ldt, int32_t n, int32_t job) {
    const bool lower = job == 0;
    const double tnorm = TriangleNorm(t, ldt, n, lower);
    // rcond = 1 / (|T| |T^-1|) with |T^-1| estimated by |z| / |y|, where T^H y = e is
    // solved for an e that makes y large and then T z = y.
    std::vector<Complex> z(n > 0 ? n : 0);
    SolveConjugateForGrowth(t, ldt, n, lower, z);
    // The returned factor is dropped because ynorm starts at 1 for this already normalised y.
    NormaliseEstimate(static_cast<int32_t>(z.size()), z.data());
    double ynorm = 1.0;
    SolveWithScaling(t, ldt, n, lower, z, ynorm);
    ynorm *= NormaliseEstimate(static_cast<int32_t>(z.size()), z.data());
    return tnorm != 0.0 ? ynorm / tnorm : 0.0;
}

int ztrsl(const Complex* t, int32_t ldt, int32_t n, Complex* b, int32_t job) {
    if (n < 1) return 0;
    // The whole diagonal is tested up front, so a failure leaves b as it was.
    for (int32_t i = 1; i <= n; ++i)
        if (cabs1(At(t, ldt, i, i)) == 0.0) return i;
    const bool upper = job % 10 != 0;
    const bool conjugate = (job % 100) / 10 != 0;
    auto B = [b](int32_t i) -> Complex& { return b[i - 1]; };
    auto T = [t, ldt](int32_t i, int32_t j) { return At(t, ldt, i, j); };
    if (!upper && !conjugate) {
        B(1) = Div(B(1), T(1, 1));
        for (int32_t j = 2; j <= n; ++j) {
            // Column form: once B(j - 1) is final, its multiple of column j - 1 is removed from
            // all later elements, so B(j) is ready for its division.
            zaxpy(n - j + 1, Neg(B(j - 1)), &At(t, ldt, j, j - 1), &B(j));
            B(j) = Div(B(j), T(j, j));
        }
    } else if (upper && !conjugate) {
        B(n) = Div(B(n), T(n, n));
        for (int32_t j = n - 1; j >= 1; --j) {
            zaxpy(j, Neg(B(j + 1)), &At(t, ldt, 1, j + 1), &B(1));
            B(j) = Div(B(j), T(j, j));
        }
    } else if (!upper) {
        B(n) = Div(B(n), Conj(T(n, n)));
        for (int32_t j = n - 1; j >= 1; --j) {
            // Column j of T, conjugated, is row j of T^H, so a dot product over contiguous storage
            // (zdotc conjugates its first vector) gathers the solved elements.
            B(j) = Sub(B(j), zdotc(n - j, &At(t, ldt, j + 1, j), &B(j + 1)));
            B(j) = Div(B(j), Conj(T(j, j)));
        }
    } else {
        B(1) = Div(B(1), Conj(T(1, 1)));
        for (int32_t j = 2; j <= n; ++j) {
            B(j) = Sub(B(j), zdotc(j - 1, &At(t, ldt, 1, j), &B(1)));
            B(j) = Div(B(j), Conj(T(j, j)));
        }
    }
    return 0;
}

int ztrdi(Complex* t, int32_t ldt, int32_t n, Complex det[2], int32_t job) {
    if (job / 100 != 0) Determinant(t, ldt, n, det);
    // A determinant-only job such as 100 returns 0 even for a singular T; the zero then shows in
    // det[0].
    if ((job % 100) / 10 == 0) return 0;
    return job % 10 != 0 ? InvertUpper(t, ldt, n) : InvertLower(t, ldt, n);
}

}  // namespace kelvora::linalg
