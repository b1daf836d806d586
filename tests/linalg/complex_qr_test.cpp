/*
 * Exercises the QR decomposition zqrdc and its companion zqrsl, which applies the stored
 * reflections to a vector and solves least squares. Tests build a matrix with 1-based access,
 * factor a copy of it and hand the packed factor with its auxiliary values to zqrsl, so the
 * decomposition has to come first. R is compared with LAPACK by modulus, because two correct
 * decompositions may differ by a unit factor in each row. Exact equality serves hand-made inputs,
 * repeated calls and markers that must stay unwritten.
 */
#include "linalg/complex_qr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using testing::GaussianArray;
using testing::ToLapack;

// Exact equality: -0.0 matches 0.0, and a NaN part matches nothing.
bool Same(Complex a, Complex b) {
    return a.re == b.re && a.im == b.im;
}
double Abs(Complex z) {
    return std::hypot(z.re, z.im);
}
void ExpectNear(Complex got, Complex want, double tolerance) {
    EXPECT_NEAR(got.re, want.re, tolerance);
    EXPECT_NEAR(got.im, want.im, tolerance);
}

// An n x p matrix, column-major with leading dimension n.
struct Columns {
    int32_t n;
    int32_t p;
    std::vector<Complex> a;
    // 1-based, so with n = 8 the entry (2, 3) is element 1 + 2 * 8 = 17. The cast makes the
    // product a size_t before it could overflow int32_t.
    Complex& operator()(int32_t i, int32_t j) { return a[(i - 1) + size_t(j - 1) * n]; }
    double Norm() const {
        double sum = 0.0;
        for (const Complex& z : a) sum += z.re * z.re + z.im * z.im;
        return std::sqrt(sum);
    }
};

Columns Seeded(int32_t n, int32_t p, unsigned seed) {
    return {n, p, GaussianArray(size_t(n) * p, seed)};
}

// The result of zqrdc on a copy of x.
struct Factored {
    Columns qr;
    // What zqrsl needs besides the array to rebuild the reflections; a zero entry means that step
    // reflects nothing.
    std::vector<Complex> qraux;
    // On entry the kind of each column (positive initial, negative final, zero free); after
    // pivoting, the 1-based original column now at each place.
    std::vector<int32_t> jpvt;
};

Factored Factor(const Columns& x, std::vector<int32_t> jpvt, int32_t job) {
    Factored f{x, std::vector<Complex>(x.p), std::move(jpvt)};
    // Without pivoting jpvt is passed as null, so tests may give {}; with it the vector must hold
    // x.p entries.
    zqrdc(f.qr.a.data(), x.n, x.n, x.p, f.qraux.data(), job != 0 ? f.jpvt.data() : nullptr, job);
    return f;
}

// LAPACK's R (upper trapezoid of the factored array) with optional pivoting.
struct Reference {
    std::vector<std::complex<double>> a;
    std::vector<int> jpvt;
};

Reference LapackQr(const Columns& x, bool pivoting) {
    // zgeqp3_ treats a zero jpvt entry as a free column, so it may pivot on any of them.
    Reference r{ToLapack(x.a), std::vector<int>(x.p, 0)};
    std::vector<std::complex<double>> tau(std::min(x.n, x.p));
    const int lwork = 64 * (x.n + x.p);
    std::vector<std::complex<double>> work(lwork);
    std::vector<double> rwork(2 * x.p);
    int info = 0;
    if (pivoting)
        zgeqp3_(&x.n, &x.p, r.a.data(), &x.n, r.jpvt.data(), tau.data(), work.data(), &lwork,
                rwork.data(), &info);
    else
        zgeqrf_(&x.n, &x.p, r.a.data(), &x.n, tau.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return r;
}

TEST(ComplexQr, TwoByOneExample) {
    // The column (2i, 0) has norm 2 and is reflected onto -2i, the norm with the opposite phase.
    // The y below equals the column, so Q^H y is again (-2i, 0) and b = -2i / -2i = 1.
    Columns x{2, 1, {{0, 2}, {0, 0}}};
    Factored f = Factor(x, {}, 0);
    EXPECT_TRUE(Same(f.qr(1, 1), {0, -2}));
    EXPECT_TRUE(Same(f.qr(2, 1), {0, 0}));
    EXPECT_TRUE(Same(f.qraux[0], {2, 0}));

    const Complex y[] = {{0, 2}, {0, 0}};
    Complex qty[2];
    Complex b[1];
    EXPECT_EQ(
        zqrsl(f.qr.a.data(), 2, 2, 1, f.qraux.data(), y, nullptr, qty, b, nullptr, nullptr, 100),
        0);
    EXPECT_TRUE(Same(qty[0], {0, -2}));
    EXPECT_TRUE(Same(qty[1], {0, 0}));
    EXPECT_TRUE(Same(b[0], {1, 0}));
}

TEST(ComplexQr, WithoutPivotingRMatchesLapack) {
    // Tall, wide and square: column j of R has min(j, n) entries, a limit that matters for the
    // wide shape.
    for (auto [n, p] : {std::pair{8, 5}, std::pair{5, 8}, std::pair{6, 6}}) {
        SCOPED_TRACE(::testing::Message() << n << " x " << p);
        const Columns x = Seeded(n, p, 10 * n + p);
        Factored f = Factor(x, {}, 0);
        const Reference r = LapackQr(x, false);
        for (int32_t j = 1; j <= p; ++j)
            for (int32_t i = 1; i <= std::min(j, n); ++i)
                EXPECT_NEAR(Abs(f.qr(i, j)), std::abs(r.a[(i - 1) + size_t(j - 1) * n]),
                            1e-10 * x.Norm())
                    << i << ", " << j;
    }
}

TEST(ComplexQr, PivotingChoosesLikeLapack) {
    for (auto [n, p] : {std::pair{8, 5}, std::pair{5, 8}}) {
        SCOPED_TRACE(::testing::Message() << n << " x " << p);
        const Columns x = Seeded(n, p, 3 * n + p);
        Factored f = Factor(x, std::vector<int32_t>(p, 0), 1);
        const Reference r = LapackQr(x, true);
        EXPECT_EQ(f.jpvt, std::vector<int32_t>(r.jpvt.begin(), r.jpvt.end()));
        for (int32_t j = 1; j <= p; ++j)
            for (int32_t i = 1; i <= std::min(j, n); ++i)
                EXPECT_NEAR(Abs(f.qr(i, j)), std::abs(r.a[(i - 1) + size_t(j - 1) * n]),
                            1e-10 * x.Norm());
        // The last step of a wide matrix still pivots, but reflects nothing.
        if (n < p) {
            EXPECT_TRUE(Same(f.qraux[n - 1], {0, 0}));
        }
    }
}

TEST(ComplexQr, InitialAndFinalColumnsKeepTheirPlaces) {
    const int32_t n = 8;
    const int32_t p = 7;
    const Columns x = Seeded(n, p, 77);
    // Columns 3 and 6 first, in that order; 2 and 5 last; 1, 4 and 7 free.
    Factored f = Factor(x, {0, -4, 9, 0, -1, 2, 0}, 1);
    // The sign counts, not the size: 9 and 2 both mean initial, and the two columns keep their
    // original order.
    EXPECT_EQ(f.jpvt[0], 3);
    EXPECT_EQ(f.jpvt[1], 6);
    // The final columns are compared as a set, as are the free ones below, because swaps may
    // change the order inside a group.
    std::vector<int32_t> finals = {f.jpvt[5], f.jpvt[6]};
    std::sort(finals.begin(), finals.end());
    EXPECT_EQ(finals, (std::vector<int32_t>{2, 5}));
    std::vector<int32_t> free = {f.jpvt[2], f.jpvt[3], f.jpvt[4]};
    std::sort(free.begin(), free.end());
    EXPECT_EQ(free, (std::vector<int32_t>{1, 4, 7}));
    // The free columns come by non-increasing remaining norm: |R(l, l)| falls.
    EXPECT_GE(Abs(f.qr(3, 3)), Abs(f.qr(4, 4)));
    EXPECT_GE(Abs(f.qr(4, 4)), Abs(f.qr(5, 5)));

    // R is that of the columns in the order jpvt gives.
    Columns permuted{n, p, std::vector<Complex>(x.a.size())};
    Columns original = x;
    for (int32_t k = 1; k <= p; ++k)
        for (int32_t i = 1; i <= n; ++i) permuted(i, k) = original(i, f.jpvt[k - 1]);
    // The columns already stand in jpvt's order, so LAPACK must not pivot again.
    const Reference r = LapackQr(permuted, false);
    for (int32_t j = 1; j <= p; ++j)
        for (int32_t i = 1; i <= j; ++i)
            EXPECT_NEAR(Abs(f.qr(i, j)), std::abs(r.a[(i - 1) + size_t(j - 1) * n]),
                        1e-10 * x.Norm());
}

TEST(ComplexQr, EqualNormsChooseTheEarliestFreeColumn) {
    // Orthogonal columns of norms 1, 1 and 2: the third comes first, then the tie between
    // the other two goes to the one now standing earlier (column 2).
    Columns x{4, 3, std::vector<Complex>(12)};
    x(1, 1) = {1, 0};
    x(2, 2) = {0, 1};
    x(3, 3) = {2, 0};
    Factored f = Factor(x, {0, 0, 0}, 1);
    // Moving column 3 to the front swaps it with column 1, so the standing order is 3, 2, 1 and
    // column 2 wins the tie by place, not by number.
    EXPECT_EQ(f.jpvt, (std::vector<int32_t>{3, 2, 1}));
}

TEST(ComplexQr, LastStepOfAWideMatrixStillPivots) {
    // After the first column only row 2 is left: column 3 (2) outweighs column 2 (1).
    Columns x{2, 3, {{3, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 0}, {2, 0}}};
    Factored f = Factor(x, {0, 0, 0}, 1);
    EXPECT_EQ(f.jpvt, (std::vector<int32_t>{1, 3, 2}));
    EXPECT_TRUE(Same(f.qraux[1], {0, 0}));
    EXPECT_DOUBLE_EQ(Abs(f.qr(2, 2)), 2.0);
    EXPECT_DOUBLE_EQ(Abs(f.qr(2, 3)), 1.0);
}

TEST(ComplexQr, WithoutPivotingZeroColumnIsNotTransformed) {
    Columns x = Seeded(5, 3, 9);
    for (int32_t i = 1; i <= 5; ++i) x(i, 2) = {};
    Factored f = Factor(x, {}, 0);
    // With no pivoting the zero column stays at place 2 and has no direction to reflect along; the
    // steps on either side of it still reflect.
    EXPECT_TRUE(Same(f.qraux[1], {0, 0}));
    for (int32_t i = 1; i <= 5; ++i) EXPECT_TRUE(Same(f.qr(i, 2), {0, 0})) << i;
    EXPECT_FALSE(Same(f.qraux[0], {0, 0}));
    EXPECT_FALSE(Same(f.qraux[2], {0, 0}));
}

// zqrsl's five outputs for job 11111, each preset to a value the routine would not write.
struct Applied {
    std::vector<Complex> qy, qty, b, rsd, xb;
    int info;
};

Applied Apply(Factored& f, int32_t k, const std::vector<Complex>& y, int32_t job) {
    const Complex unset = {-55, 55};
    Applied out{std::vector<Complex>(f.qr.n, unset), std::vector<Complex>(f.qr.n, unset),
                std::vector<Complex>(k, unset),      std::vector<Complex>(f.qr.n, unset),
                std::vector<Complex>(f.qr.n, unset), 0};
    out.info = zqrsl(f.qr.a.data(), f.qr.n, f.qr.n, k, f.qraux.data(), y.data(), out.qy.data(),
                     out.qty.data(), out.b.data(), out.rsd.data(), out.xb.data(), job);
    return out;
}

TEST(ComplexQr, LeastSquaresMatchLapackAndSplitY) {
    const int32_t n = 8;
    const int32_t p = 5;
    const Columns x = Seeded(n, p, 31);
    const std::vector<Complex> y = GaussianArray(n, 32);
    Factored f = Factor(x, {}, 0);
    const std::vector<Complex> factored = f.qr.a;
    const Applied out = Apply(f, p, y, 11111);
    EXPECT_EQ(out.info, 0);
    // The factored array has to come back unchanged, so that one factorisation can serve several
    // calls.
    for (size_t k = 0; k < factored.size(); ++k) EXPECT_TRUE(Same(f.qr.a[k], factored[k]));

    std::vector<std::complex<double>> a = ToLapack(x.a);
    std::vector<std::complex<double>> want = ToLapack(y);
    const int nrhs = 1, lwork = 256;
    std::vector<std::complex<double>> work(lwork);
    int info = 0;
    zgels_("N", &n, &p, &nrhs, a.data(), &n, want.data(), &n, work.data(), &lwork, &info, 1);
    ASSERT_EQ(info, 0);
    for (int32_t j = 0; j < p; ++j)
        EXPECT_LT(std::abs(std::complex<double>(out.b[j].re, out.b[j].im) - want[j]), 1e-10);

    Columns original = x;
    for (int32_t i = 1; i <= n; ++i) {
        ExpectNear({out.rsd[i - 1].re + out.xb[i - 1].re, out.rsd[i - 1].im + out.xb[i - 1].im},
                   y[i - 1], 1e-12);
        // xb = X b.
        std::complex<double> fitted = 0.0;
        for (int32_t j = 1; j <= p; ++j)
            fitted += std::complex<double>(original(i, j).re, original(i, j).im) *
                      std::complex<double>(out.b[j - 1].re, out.b[j - 1].im);
        EXPECT_LT(std::abs(fitted - std::complex<double>(out.xb[i - 1].re, out.xb[i - 1].im)),
                  1e-12);
    }
    // Q y applied to Q^H y gives y back.
    Applied back = Apply(f, p, out.qty, 10000);
    for (int32_t i = 0; i < n; ++i) ExpectNear(back.qy[i], y[i], 1e-12);
}

TEST(ComplexQr, PivotedCoefficientsBelongToTheColumnsJpvtNames) {
    const int32_t n = 8;
    const int32_t p = 5;
    const Columns x = Seeded(n, p, 41);
    const std::vector<Complex> y = GaussianArray(n, 42);
    Factored plain = Factor(x, {}, 0);
    Factored pivoted = Factor(x, std::vector<int32_t>(p, 0), 1);
    const Applied a = Apply(plain, p, y, 100);
    const Applied b = Apply(pivoted, p, y, 100);
    // Coefficient k of the pivoted fit belongs to original column jpvt[k]: if jpvt[0] is 4, b.b[0]
    // is compared with a.b[3].
    for (int32_t k = 0; k < p; ++k) ExpectNear(b.b[k], a.b[pivoted.jpvt[k] - 1], 1e-12);
}

TEST(ComplexQr, JobDigitsDecideWhatIsWritten) {
    const Columns x = Seeded(6, 4, 51);
    const std::vector<Complex> y = GaussianArray(6, 52);
    Factored f = Factor(x, {}, 0);
    // k = 3 uses the first three of the four columns. This call, with all five outputs requested,
    // is the yardstick for the partial ones.
    const Applied all = Apply(f, 3, y, 11111);
    struct Case {
        int32_t job;
        bool qy, qty, b, rsd, xb;
    };
    // The job digits stand from left to right for qy, qty, b, rsd and xb. The last three are
    // computed from Q^H y, so asking for one of them writes qty as well: job 100 sets both qty and
    // b, while job 10000 sets just qy.
    const Case cases[] = {
        {10000, true, false, false, false, false}, {11000, true, true, false, false, false},
        {1000, false, true, false, false, false},  {100, false, true, true, false, false},
        {10, false, true, false, true, false},     {1, false, true, false, false, true},
        {111, false, true, true, true, true},      {0, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const Applied out = Apply(f, 3, y, c.job);
        auto check = [&](const std::vector<Complex>& got, const std::vector<Complex>& want,
                         bool asked, const char* name) {
            for (size_t i = 0; i < got.size(); ++i) {
                if (asked)
                    EXPECT_TRUE(Same(got[i], want[i])) << "job " << c.job << " " << name << i;
                else
                    EXPECT_TRUE(Same(got[i], {-55, 55})) << "job " << c.job << " " << name << i;
            }
        };
        check(out.qy, all.qy, c.qy, "qy");
        check(out.qty, all.qty, c.qty, "qty");
        check(out.b, all.b, c.b, "b");
        check(out.rsd, all.rsd, c.rsd, "rsd");
        check(out.xb, all.xb, c.xb, "xb");
    }
    // Outputs not asked for may be absent.
    Complex b[3];
    // b needs Q^H y, so a temporary vector takes qty; it lives until the full expression ends. The
    // outputs passed as null are not requested by job 100.
    EXPECT_EQ(zqrsl(f.qr.a.data(), 6, 6, 3, f.qraux.data(), y.data(), nullptr,
                    std::vector<Complex>(6).data(), b, nullptr, nullptr, 100),
              0);
    EXPECT_TRUE(Same(b[2], all.b[2]));
}

TEST(ComplexQr, ZeroDiagonalOfRIsTheFirstMetFromK) {
    // Columns 1 and 2 zero: R(1, 1) = R(2, 2) = 0, R(3, 3) not.
    Columns x = Seeded(3, 3, 61);
    for (int32_t i = 1; i <= 3; ++i) x(i, 1) = x(i, 2) = {};
    Factored f = Factor(x, {}, 0);
    const std::vector<Complex> y = GaussianArray(3, 62);
    const Applied out = Apply(f, 3, y, 111);
    // Back substitution runs from row 3 upwards: b[2] is found, then R(2, 2) = 0 stops it and its
    // index is returned, so the zero at R(1, 1) is not reached.
    EXPECT_EQ(out.info, 2);
    // The zero columns cause no reflection and the last row has none, so R(3, 3) is x(3, 3) and
    // Q^H y keeps y[2]; b[2] is their quotient.
    EXPECT_NEAR(out.b[2].re,
                std::complex<double>(std::complex<double>(y[2].re, y[2].im) /
                                     std::complex<double>(x(3, 3).re, x(3, 3).im))
                    .real(),
                1e-12);
    // The residual and fitted values are still formed.
    for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(Same(out.rsd[i], {-55, 55}));
}

TEST(ComplexQr, OneRowTakesTheShortPath) {
    Columns x{1, 1, {{3, 4}}};
    Factored f = Factor(x, {}, 0);
    EXPECT_TRUE(Same(f.qraux[0], {0, 0}));  // nothing to reflect
    const std::vector<Complex> y = {{5, -10}};
    // With no reflection Q is the identity, so qy and qty are y. One column fits one row exactly,
    // so xb is y and rsd is zero. b is (5 - 10i) / (3 + 4i) = (-25 - 50i) / 25 = -1 - 2i.
    const Applied out = Apply(f, 1, y, 11111);
    EXPECT_EQ(out.info, 0);
    EXPECT_TRUE(Same(out.qy[0], y[0]));
    EXPECT_TRUE(Same(out.qty[0], y[0]));
    EXPECT_TRUE(Same(out.xb[0], y[0]));
    EXPECT_TRUE(Same(out.rsd[0], {0, 0}));
    ExpectNear(out.b[0], {-1, -2}, 1e-15);

    Columns zero{1, 1, {{0, 0}}};
    Factored z = Factor(zero, {}, 0);
    // R(1, 1) = 0 stops the solve at its first step, so info is 1 and b keeps its marker.
    const Applied failed = Apply(z, 1, y, 100);
    EXPECT_EQ(failed.info, 1);
    EXPECT_TRUE(Same(failed.b[0], {-55, 55}));
}

}  // namespace
}  // namespace kelvora::linalg
