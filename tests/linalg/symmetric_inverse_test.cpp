/*
 * Checks the condition estimate, determinant and inverse of complex symmetric matrices in full and
 * packed storage. FactorWithEstimate factors a copy of the matrix and keeps factors, pivots and
 * rcond together; Results then computes the determinant or inverse from them and returns full
 * storage, so both forms can be compared element by element. Results works on its own copy, which
 * lets one factorisation serve several jobs. Small cases have known answers, and seeded ones are
 * checked against LAPACK and a separate elimination.
 */
#include "linalg/symmetric_inverse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

#include "allocation_counter.h"
#include "lapack_reference.h"
#include "linalg/symmetric_indefinite.h"

namespace kelvora::linalg {
namespace {

// The seeded matrices, LAPACK declarations and comparison helpers.
using namespace testing;

// Factors a (n x n, leading dimension n) in full or packed storage, the packed array
// then unpacked to full so both forms are read the same way afterwards.
struct InverseFactored {
    // The factors in the storage that was asked for: n * n elements when full, n(n + 1)/2 when
    // packed. Unpacking happens later, in Results.
    ComplexColumns a;
    // Must stay with the factors it came from, as the determinant and inverse routines need both.
    std::vector<int32_t> kpvt;
    double rcond;
};

InverseFactored FactorWithEstimate(const ComplexColumns& a, int n, bool packed) {
    // The copy is made here because zsico and zspco overwrite their input with the factors; the
    // caller's matrix stays intact.
    InverseFactored f{packed ? PackUpper(a, n) : a, std::vector<int32_t>(n), 0.0};
    f.rcond = packed ? zspco(AsComplex(f.a), n, f.kpvt.data())
                     : zsico(AsComplex(f.a), n, n, f.kpvt.data());
    return f;
}

// zsidi or zspdi on the factors; returns the upper triangle, unpacked and mirrored.
ComplexColumns Results(InverseFactored f, int n, bool packed, Complex* det, int32_t job) {
    // f is passed by value, so the caller's factors survive an inverse job. If job asks for the
    // determinant alone, the returned matrix is just the factors, and callers ignore it.
    if (packed) {
        zspdi(AsComplex(f.a), n, f.kpvt.data(), det, job);
        return UnpackUpper(f.a, n, false);
    }
    zsidi(AsComplex(f.a), n, n, f.kpvt.data(), det, job);
    // zsidi works on the upper triangle, so the lower one is filled in by symmetry, without
    // conjugation, to match the unpacked result.
    return MirrorUpper(f.a, n, false);
}

struct InverseDeterminantCase {
    const char* name;
    int n;
    ComplexColumns a;
    // The determinant is det1 * 10^det2, with det2 a whole number.
    std::complex<double> det1;
    double det2;
};

TEST(SymmetricInverse, SmallMatricesGiveTheirDeterminants) {
    // 250 is 2.5 * 10^2. The exchange matrix gives 0 * 0 - 1 * 1 = -1, and with i off the diagonal
    // 0 - i * i = 1. The scaled case gives 0.02i * 0.5 = 0.01i, which is i * 10^-2 and tests a
    // negative exponent. A zero determinant has exponent 0.
    const InverseDeterminantCase cases[] = {
        {"order 0", 0, {}, 1.0, 0.0},
        {"zero matrix", 3, ComplexColumns(9), 0.0, 0.0},
        {"exchange matrix", 2, Upper(2, {0.0, 1.0, 0.0}), -1.0, 0.0},
        {"order 1", 1, Upper(1, {250.0}), 2.5, 2.0},
        {"complex 2 x 2 block", 2, Upper(2, {0.0, kI, 0.0}), 1.0, 0.0},
        {"scaled down", 2, Upper(2, {{0.0, 0.02}, 0.0, 0.5}), {0.0, 1.0}, -2.0},
    };
    for (const InverseDeterminantCase& c : cases) {
        for (bool packed : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (packed ? ", packed" : ", full"));
            const InverseFactored f = FactorWithEstimate(c.a, c.n, packed);
            Complex det[2] = {{-7.0, -7.0}, {-7.0, -7.0}};
            Results(f, c.n, packed, det, 10);
            EXPECT_EQ(AsStd(det[0]), c.det1);
            EXPECT_EQ(AsStd(det[1]), std::complex<double>(c.det2, 0.0));
            // A matrix of zeros has no finite condition number, so rcond is 0, and no exchange
            // takes place: pivot k is k.
            if (CabsNorm1(c.a, c.n) == 0.0) {
                EXPECT_EQ(f.rcond, 0.0);
                for (int k = 1; k <= c.n; ++k) EXPECT_EQ(f.kpvt[k - 1], k);
            }
        }
    }
}

TEST(SymmetricInverse, ExchangeMatrixIsItsOwnInverseAndIdentityIsPerfectlyConditioned) {
    const ComplexColumns exchange = Upper(2, {0.0, 1.0, 0.0});
    const ComplexColumns identity = Upper(2, {1.0, 0.0, 1.0});
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "full");
        const InverseFactored f = FactorWithEstimate(exchange, 2, packed);
        EXPECT_EQ(f.kpvt, (std::vector<int32_t>{-1, -1}));
        Complex det[2];
        EXPECT_EQ(Results(f, 2, packed, det, 11), MirrorUpper(exchange, 2, false));
        EXPECT_EQ(AsStd(det[0]), -1.0);
        EXPECT_EQ(AsStd(det[1]), 0.0);
        // The identity's norm and that of its inverse are both 1, so the estimate has to be
        // exactly 1.
        EXPECT_EQ(FactorWithEstimate(identity, 2, packed).rcond, 1.0);
    }
}

TEST(SymmetricInverse, JobDigitsChooseWhatIsWrittenAndOnlyTheInverseAllocates) {
    // Determinant (4 + i)(-2 + 3i) - 1 = -12 + 10i = (-1.2 + i) 10^1.
    const ComplexColumns a = Upper(2, {{4.0, 1.0}, 1.0, {-2.0, 3.0}});
    for (bool packed : {false, true}) {
        SCOPED_TRACE(packed ? "packed" : "full");
        InverseFactored f = FactorWithEstimate(a, 2, packed);
        const ComplexColumns factors = f.a;
        // Works on f.a in place, unlike Results, whose copying would itself allocate and spoil the
        // count.
        auto run = [&](int32_t job, Complex* det) {
            if (packed)
                zspdi(AsComplex(f.a), 2, f.kpvt.data(), det, job);
            else
                zsidi(AsComplex(f.a), 2, 2, f.kpvt.data(), det, job);
        };
        Complex det[2] = {{-7.0, 0.0}, {-7.0, 0.0}};
        // Read after the factorisation, so its allocations are not counted.
        const int64_t before = AllocationCount();
        run(0, det);
        EXPECT_EQ(det[0].re, -7.0);
        run(110, det);  // digits above the tens are ignored: the determinant alone
        EXPECT_EQ(AllocationCount(), before);
        // Neither job 0 nor a determinant job may change the factors; the inverse job below still
        // needs them.
        EXPECT_EQ(f.a, factors);
        EXPECT_NEAR(det[0].re, -1.2, 1e-15);
        EXPECT_NEAR(det[0].im, 1.0, 1e-15);
        EXPECT_EQ(AsStd(det[1]), 1.0);

        // The determinant job has filled det, so the marker is set again to show that job 1 leaves
        // it alone.
        det[0] = {-7.0, 0.0};
        run(1, det);
        EXPECT_GT(AllocationCount(), before);
        EXPECT_EQ(det[0].re, -7.0);
        // A times the inverse is the identity.
        const ComplexColumns matrix = MirrorUpper(a, 2, false);
        const ComplexColumns inverse =
            packed ? UnpackUpper(f.a, 2, false) : MirrorUpper(f.a, 2, false);
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j) {
                // Row i of the matrix times column j of the inverse. In column-major storage,
                // column j starts at 2 * j.
                const std::complex<double> sum =
                    matrix[i] * inverse[2 * j] + matrix[i + 2] * inverse[1 + 2 * j];
                EXPECT_LE(std::abs(sum - (i == j ? 1.0 : 0.0)), 1e-15) << i << ", " << j;
            }
        }
    }
}

// Determinant by Gaussian elimination with partial pivoting, as an independent check.
std::complex<double> EliminationDeterminant(ComplexColumns a, int n) {
    // a is a copy, so the elimination may overwrite it. For the exchange matrix the first step
    // swaps the rows, which makes det -1, and both pivots are then 1.
    std::complex<double> det = 1.0;
    for (int k = 0; k < n; ++k) {
        int p = k;
        for (int i = k + 1; i < n; ++i)
            if (std::abs(a[i + k * n]) > std::abs(a[p + k * n])) p = i;
        // The largest candidate is zero, so the whole remaining column is zero and the matrix is
        // singular. Leaving here also avoids the division below.
        if (a[p + k * n] == 0.0) return 0.0;
        if (p != k) {
            for (int j = 0; j < n; ++j) std::swap(a[k + j * n], a[p + j * n]);
            // Exchanging two rows changes the determinant's sign.
            det = -det;
        }
        det *= a[k + k * n];
        for (int i = k + 1; i < n; ++i) {
            const std::complex<double> l = a[i + k * n] / a[k + k * n];
            for (int j = k; j < n; ++j) a[i + j * n] -= l * a[k + j * n];
        }
    }
    return det;
}

// Full and packed results bit for bit against each other, the inverse against LAPACK's
// zsytri and zsptri, rcond against the true reciprocal condition number.
void CheckInverseAgainstLapack(const IndefiniteMatrix& m, unsigned) {
    int n = m.n;
    const InverseFactored full = FactorWithEstimate(m.a, n, false);
    const InverseFactored packed = FactorWithEstimate(m.a, n, true);
    EXPECT_EQ(packed.rcond, full.rcond);
    EXPECT_EQ(MaxDifference(packed.a, PackUpper(full.a, n)), 0.0);

    Complex det[2], detPacked[2];
    // The determinant is taken from factors that Results copies, so the same full and packed
    // objects serve again for the inverse.
    Results(full, n, false, det, 10);
    Results(packed, n, true, detPacked, 10);
    EXPECT_EQ(AsStd(detPacked[0]), AsStd(det[0]));
    EXPECT_EQ(AsStd(detPacked[1]), AsStd(det[1]));
    EXPECT_EQ(det[1].im, 0.0);
    // The exponent is stored as a double but has to be a whole number.
    EXPECT_EQ(det[1].re, std::round(det[1].re));
    if (!m.zeroRows.empty()) {
        EXPECT_EQ(AsStd(det[0]), 0.0);
        return;  // the inverse divides by the zero pivot
    }
    // The scaling uses cabs1, the sum of the absolute real and imaginary parts, and not the
    // modulus: -1.2 + i counts as 2.2.
    EXPECT_GE(cabs1(det[0]), 1.0);
    EXPECT_LT(cabs1(det[0]), 10.0);
    const std::complex<double> reference = EliminationDeterminant(m.a, n);
    EXPECT_LE(std::abs(AsStd(det[0]) * std::pow(10.0, det[1].re) - reference),
              1e-9 * std::abs(reference));

    const ComplexColumns inverse = Results(full, n, false, det, 1);
    EXPECT_EQ(MaxDifference(Results(packed, n, true, det, 1), inverse), 0.0);

    ComplexColumns lapackFull = m.a;
    ComplexColumns lapackPacked = PackUpper(m.a, n);
    std::vector<int> ipiv(n), ipivPacked(n);
    // zsytri_ asks for 2n elements of workspace and zsptri_ for n, so one array is enough for
    // both.
    ComplexColumns work(2 * n);
    int info = 0;
    zsytf2_("U", &n, lapackFull.data(), &n, ipiv.data(), &info, 1);
    // Takes the factors and pivots that zsytf2_ has just left in lapackFull and ipiv, and replaces
    // the factors by the inverse's upper triangle.
    zsytri_("U", &n, lapackFull.data(), &n, ipiv.data(), work.data(), &info, 1);
    zsptrf_("U", &n, lapackPacked.data(), ipivPacked.data(), &info, 1);
    zsptri_("U", &n, lapackPacked.data(), ipivPacked.data(), work.data(), &info, 1);
    const ComplexColumns inverseReference = MirrorUpper(lapackFull, n, false);
    // The true value comes from LAPACK's inverse and not from the one under test, so an error
    // there cannot hide itself.
    const double rcondTrue = 1.0 / (CabsNorm1(m.a, n) * CabsNorm1(inverseReference, n));
    // The allowed error grows with the condition number: for rcondTrue = 1e-3 and a largest
    // element of 5 it is 1e-10 * 5 = 5e-10.
    const double tolerance = 1e-13 / rcondTrue * MaxModulus(inverseReference);
    EXPECT_LE(MaxDifference(inverse, inverseReference), tolerance);
    EXPECT_LE(MaxDifference(inverse, UnpackUpper(lapackPacked, n, false)), tolerance);

    EXPECT_GE(full.rcond, LeastEstimate(rcondTrue, n, 1e-10));
    EXPECT_LE(full.rcond, 100.0 * rcondTrue);
}

TEST(SymmetricInverse, SeededMatricesAgreeWithLapackAndTheTrueCondition) {
    ForEachSeededMatrix(false, 4000, CheckInverseAgainstLapack);
}

}  // namespace
}  // namespace kelvora::linalg
