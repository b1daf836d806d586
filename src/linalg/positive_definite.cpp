#include "linalg/positive_definite.h"

#include <cmath>
#include <vector>

#include "linalg/complex_arith.h"
#include "linalg/linpack_common.h"

namespace kelvora::linalg {

using namespace arith;

namespace {

constexpr Complex kOne = {1.0, 0.0};

// The upper triangle of order n in one of the storage forms, with at most m elements
// above the diagonal in each column (m = n - 1 for the full and packed forms). Column
// j is held from row First(j) to j, in consecutive elements of every form.
template <class View>
struct Upper {
    View at;
    int32_t n;
    int32_t m;
    int32_t First(int32_t j) const { return imax(1, j - m); }
    int32_t LastInRow(int32_t k) const { return imin(k + m, n); }
    auto* Column(int32_t j) const { return &at(First(j), j); }
};

template <class View>
Upper<View> Whole(View view, int32_t n) {
    return {view, n, n - 1};
}

template <class View>
int32_t Factor(const Upper<View>& u) {
    for (int32_t j = 1; j <= u.n; ++j) {
        const int32_t first = u.First(j);
        double s = 0.0;
        for (int32_t k = first; k <= j - 1; ++k) {
            Complex t = Sub(u.at(k, j), zdotc(k - first, &u.at(first, k), u.Column(j)));
            t = Div(t, u.at(k, k));
            u.at(k, j) = t;
            s += Mul(t, Conj(t)).re;
        }
        s = u.at(j, j).re - s;
        if (s <= 0.0 || u.at(j, j).im != 0.0) return j;
        u.at(j, j) = {std::sqrt(s), 0.0};
    }
    return 0;
}

// R^H y = b, then R x = y.
template <class View>
void Solve(const Upper<View>& u, Complex* b) {
    for (int32_t k = 1; k <= u.n; ++k) {
        const int32_t first = u.First(k);
        const Complex t = zdotc(k - first, u.Column(k), &b[first - 1]);
        b[k - 1] = Div(Sub(b[k - 1], t), u.at(k, k));
    }
    for (int32_t k = u.n; k >= 1; --k) {
        const int32_t first = u.First(k);
        b[k - 1] = Div(b[k - 1], u.at(k, k));
        zaxpy(k - first, Neg(b[k - 1]), u.Column(k), &b[first - 1]);
    }
}

// Largest column sum of cabs1 of the Hermitian matrix whose upper triangle u holds,
// each element above the diagonal counted in its column and in its row's column.
template <class View>
double HermitianNorm1(const Upper<View>& u, Complex* sums) {
    for (int32_t j = 1; j <= u.n; ++j) {
        sums[j - 1] = {dzasum(j - u.First(j) + 1, u.Column(j)), 0.0};
        for (int32_t i = u.First(j); i <= j - 1; ++i) sums[i - 1].re += cabs1(u.at(i, j));
    }
    double anorm = 0.0;
    for (int32_t j = 1; j <= u.n; ++j) anorm = dmax(anorm, sums[j - 1].re);
    return anorm;
}

// Solves R^H w = e, the elements of e being +-1 chosen one after the other for the
// larger growth of the remaining elements of w; w is left in z.
template <class View>
void SolveRhWithGrowingRightSide(const Upper<View>& u, Complex* z) {
    auto Z = [z](int32_t k) -> Complex& { return z[k - 1]; };
    Complex ek = kOne;
    for (int32_t k = 1; k <= u.n; ++k) {
        ek = NextGrowthTarget(u.n, z, k, ek, u.at(k, k).re);
        Complex wk = Sub(ek, Z(k));
        Complex wkm = Sub(Neg(ek), Z(k));
        const double s = cabs1(wk);
        const double sm = cabs1(wkm);
        wk = Div(wk, u.at(k, k));
        wkm = Div(wkm, u.at(k, k));
        Z(k) = AddGrowingChoice(u.at, k, u.LastInRow(k), wk, wkm, s, sm, z);
    }
}

// R z = v in place, rescaling z (and ynorm with it) whenever an element would outgrow
// its divisor.
template <class View>
void SolveRScaled(const Upper<View>& u, Complex* z, double& ynorm) {
    for (int32_t k = u.n; k >= 1; --k) {
        LimitEstimateElement(u.n, z, k, u.at(k, k).re, ynorm);
        z[k - 1] = Div(z[k - 1], u.at(k, k));
        const int32_t first = u.First(k);
        zaxpy(k - first, Neg(z[k - 1]), u.Column(k), &z[first - 1]);
    }
}

// |A^-1| is estimated as |z| / |y| with A y = e (through R^H and R) and A z = y.
template <class View>
double EstimateCondition(const Upper<View>& u, int32_t* info) {
    std::vector<Complex> work(u.n);
    Complex* z = work.data();
    const double anorm = HermitianNorm1(u, z);
    *info = Factor(u);
    if (*info != 0) return 0.0;

    for (Complex& element : work) element = {};
    SolveRhWithGrowingRightSide(u, z);
    NormaliseEstimate(u.n, z);
    double unused = 1.0;
    SolveRScaled(u, z, unused);
    NormaliseEstimate(u.n, z);
    double ynorm = 1.0;

    // R^H v = y
    for (int32_t k = 1; k <= u.n; ++k) {
        const int32_t first = u.First(k);
        z[k - 1] = Sub(z[k - 1], zdotc(k - first, u.Column(k), &z[first - 1]));
        LimitEstimateElement(u.n, z, k, u.at(k, k).re, ynorm);
        z[k - 1] = Div(z[k - 1], u.at(k, k));
    }
    ynorm *= NormaliseEstimate(u.n, z);
    SolveRScaled(u, z, ynorm);
    ynorm *= NormaliseEstimate(u.n, z);
    return anorm != 0.0 ? ynorm / anorm : 0.0;
}

// det(1) * 10^det(2) = the product of the squared diagonal of R. A product that
// overflows is left as it is instead of being divided by 10 forever.
template <class View>
void Determinant(const Upper<View>& u, double* det) {
    det[0] = 1.0;
    det[1] = 0.0;
    for (int32_t i = 1; i <= u.n; ++i) {
        const double r = u.at(i, i).re;
        det[0] = det[0] * r;
        det[0] = det[0] * r;
        if (det[0] == 0.0) break;
        if (!std::isfinite(det[0])) continue;
        while (det[0] < 1.0) {
            det[0] *= 10.0;
            det[1] -= 1.0;
        }
        while (det[0] >= 10.0) {
            det[0] /= 10.0;
            det[1] += 1.0;
        }
    }
}

// R^-1 in place, then R^-1 R^-H, whose upper triangle is that of A^-1.
template <class View>
void Invert(const Upper<View>& u) {
    InvertUpperTriangle(u.at, u.n);
    for (int32_t j = 1; j <= u.n; ++j) {
        for (int32_t k = 1; k <= j - 1; ++k) zaxpy(k, Conj(u.at(k, j)), u.Column(j), u.Column(k));
        zscal(j, Conj(u.at(j, j)), u.Column(j));
    }
}

template <class View>
void DeterminantAndInverse(const Upper<View>& u, double* det, int32_t job) {
    if (job / 10 != 0) Determinant(u, det);
    if (job % 10 != 0) Invert(u);
}

Upper<ColumnMajor<Complex>> Full(Complex* a, int32_t lda, int32_t n) {
    return Whole(ColumnMajor<Complex>{a, lda}, n);
}
Upper<ColumnMajor<const Complex>> Full(const Complex* a, int32_t lda, int32_t n) {
    return Whole(ColumnMajor<const Complex>{a, lda}, n);
}
template <class T>
Upper<PackedUpper<T>> Packed(T* ap, int32_t n) {
    return Whole(PackedUpper<T>{ap}, n);
}
template <class T>
Upper<BandColumns<T>> Band(T* abd, int32_t lda, int32_t n, int32_t m) {
    return {BandColumns<T>{abd, lda, m + 1}, n, m};
}

}  // namespace

int32_t zpofa(Complex* a, int32_t lda, int32_t n) {
    return Factor(Full(a, lda, n));
}
int32_t zppfa(Complex* ap, int32_t n) {
    return Factor(Packed(ap, n));
}
int32_t zpbfa(Complex* abd, int32_t lda, int32_t n, int32_t m) {
    return Factor(Band(abd, lda, n, m));
}

double zpoco(Complex* a, int32_t lda, int32_t n, int32_t* info) {
    return EstimateCondition(Full(a, lda, n), info);
}
double zppco(Complex* ap, int32_t n, int32_t* info) {
    return EstimateCondition(Packed(ap, n), info);
}
double zpbco(Complex* abd, int32_t lda, int32_t n, int32_t m, int32_t* info) {
    return EstimateCondition(Band(abd, lda, n, m), info);
}

void zposl(const Complex* a, int32_t lda, int32_t n, Complex* b) {
    Solve(Full(a, lda, n), b);
}
void zppsl(const Complex* ap, int32_t n, Complex* b) {
    Solve(Packed(ap, n), b);
}
void zpbsl(const Complex* abd, int32_t lda, int32_t n, int32_t m, Complex* b) {
    Solve(Band(abd, lda, n, m), b);
}

void zpodi(Complex* a, int32_t lda, int32_t n, double* det, int32_t job) {
    DeterminantAndInverse(Full(a, lda, n), det, job);
}
void zppdi(Complex* ap, int32_t n, double* det, int32_t job) {
    DeterminantAndInverse(Packed(ap, n), det, job);
}
void zpbdi(const Complex* abd, int32_t lda, int32_t n, int32_t m, double* det) {
    Determinant(Band(abd, lda, n, m), det);
}

void zptsl(int32_t n, Complex* d, const Complex* e, Complex* b) {
    auto D = [d](int32_t k) -> Complex& { return d[k - 1]; };
    auto E = [e](int32_t k) { return e[k - 1]; };
    auto B = [b](int32_t k) -> Complex& { return b[k - 1]; };
    if (n == 1) {
        B(1) = Div(B(1), D(1));
        return;
    }
    // Eliminate the sub-diagonal from the top and the super-diagonal from the bottom,
    // one row from each end per step, until the two meet in the middle.
    const int32_t half = (n - 1) / 2;
    if (n != 2) {
        int32_t kb = n - 1;
        for (int32_t k = 1; k <= half; ++k, --kb) {
            const Complex t1 = Div(Conj(E(k)), D(k));
            D(k + 1) = Sub(D(k + 1), Mul(t1, E(k)));
            B(k + 1) = Sub(B(k + 1), Mul(t1, B(k)));
            const Complex t2 = Div(E(kb), D(kb + 1));
            D(kb) = Sub(D(kb), Mul(t2, Conj(E(kb))));
            B(kb) = Sub(B(kb), Mul(t2, B(kb + 1)));
        }
    }
    int32_t middle = half + 1;
    const bool even = n % 2 == 0;
    if (even) {
        const Complex t1 = Div(Conj(E(middle)), D(middle));
        D(middle + 1) = Sub(D(middle + 1), Mul(t1, E(middle)));
        B(middle + 1) = Sub(B(middle + 1), Mul(t1, B(middle)));
        ++middle;
    }
    // Back substitution from the middle toward both ends.
    B(middle) = Div(B(middle), D(middle));
    if (n != 2) {
        int32_t k = middle - 1;
        for (int32_t kf = middle; kf <= middle + half - 1; ++kf, --k) {
            B(k) = Div(Sub(B(k), Mul(E(k), B(k + 1))), D(k));
            B(kf + 1) = Div(Sub(B(kf + 1), Mul(Conj(E(kf)), B(kf))), D(kf + 1));
        }
    }
    if (even) B(1) = Div(Sub(B(1), Mul(E(1), B(2))), D(1));
}

}  // namespace kelvora::linalg
