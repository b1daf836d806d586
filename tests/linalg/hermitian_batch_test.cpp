/*
 * Checks that HermitianBatch inverts several complex Hermitian matrices at once, one per lane,
 * without the lanes affecting each other. The tests load the matrices lane by lane, call Invert
 * once for the batch, then look at ok and read results back with Store. Accuracy is judged by
 * multiplying the inverse with the original input, and lane independence by inverting the same
 * matrix again on its own. Inputs are 0-based column-major vectors, while the batch works on
 * 1-based Matrix objects that the tests free by hand.
 */
#include "linalg/hermitian_batch.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "lapack_reference.h"
#include "linalg/matrix.h"

namespace kelvora::linalg {
namespace {

using Z = std::complex<double>;
using testing::PositiveDefiniteColumns;

// A column-major matrix as a 1-based complex Matrix (owned by the caller).
Matrix ToMatrix(const std::vector<Z>& a, int n) {
    Matrix m = NewComplexMatrix(n, n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            // With n = 3, a[5] belongs to i = 2 and j = 1, so it lands in row 3, column 2.
            m.re[i + 1][j + 1] = a[i + j * n].real();
            m.im[i + 1][j + 1] = a[i + j * n].imag();
        }
    }
    return m;
}

// The largest |(R X - I)(i, j)|.
double IdentityError(const std::vector<Z>& r, const Matrix& x, int n) {
    double worst = 0.0;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            Z sum = 0.0;
            for (int k = 0; k < n; ++k)
                sum += r[i + k * n] * Z(x.re[k + 1][j + 1], x.im[k + 1][j + 1]);
            worst = std::max(worst, std::abs(sum - Z(i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

struct BatchCase {
    int n;
    int lanes;
};

class HermitianBatchInverse : public ::testing::TestWithParam<BatchCase> {};

TEST_P(HermitianBatchInverse, InvertsEveryLaneAloneAsInTheBatch) {
    const auto [n, lanes] = GetParam();
    std::vector<std::vector<Z>> inputs;
    HermitianBatch batch;
    for (int l = 0; l < lanes; ++l) {
        inputs.push_back(PositiveDefiniteColumns(n, 0.5 + l, 40 + n * 7 + l));
        Matrix m = ToMatrix(inputs.back(), n);
        batch.Load(l, m);
        // Freed before Invert runs, so the test relies on Load leaving no pointer into m behind.
        FreeComplexMatrix(m, n);
    }
    batch.Invert(n, lanes);
    for (int l = 0; l < lanes; ++l) {
        ASSERT_TRUE(batch.ok[l]) << "lane " << l;
        Matrix inverse = NewComplexMatrix(n, n);
        batch.Store(l, inverse);
        EXPECT_LT(IdentityError(inputs[l], inverse, n), 1e-10) << "lane " << l;
        // Hermitian to the bit: the lower triangle is the conjugate of the upper one.
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(inverse.im[i][i], 0.0);
            for (int j = i + 1; j <= n; ++j) {
                EXPECT_EQ(inverse.re[j][i], inverse.re[i][j]);
                EXPECT_EQ(inverse.im[j][i], -inverse.im[i][j]);
            }
        }
        // The same bits when the matrix is inverted in a batch of its own.
        HermitianBatch alone;
        Matrix m = ToMatrix(inputs[l], n);
        alone.Load(0, m);
        alone.Invert(n, 1);
        Matrix single = NewComplexMatrix(n, n);
        alone.Store(0, single);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                // Lane l has become lane 0 of a batch of one, so exact equality demands arithmetic
                // that depends on neither the lane index nor the lane count.
                EXPECT_EQ(single.re[i][j], inverse.re[i][j]);
                EXPECT_EQ(single.im[i][j], inverse.im[i][j]);
            }
        }
        for (Matrix* x : {&m, &single, &inverse}) FreeComplexMatrix(*x, n);
    }
    for (int l = lanes; l < kBatchLanes; ++l) EXPECT_FALSE(batch.ok[l]) << "unused lane " << l;
}

INSTANTIATE_TEST_SUITE_P(Orders, HermitianBatchInverse,
                         ::testing::Values(BatchCase{1, 1}, BatchCase{3, 4}, BatchCase{8, 2},
                                           BatchCase{16, 4}, BatchCase{16, 3}));

TEST(HermitianBatch, RefusesSingularIndefiniteAndIllConditionedMatricesLaneByLane) {
    constexpr int n = 6;
    // Lane 0 regular; lane 1 of rank one; lane 2 indefinite; lane 3 with a
    // condition number near 1e17.
    std::vector<std::vector<Z>> inputs(4, std::vector<Z>(n * n, 0.0));
    inputs[0] = PositiveDefiniteColumns(n, 1.0, 3);
    std::vector<Z> v(n);
    // For example, v[0] = 1 - i and v[2] = 3 make the 0-based entry (0, 2) of v v^H equal to 3 -
    // 3i.
    for (int i = 0; i < n; ++i) v[i] = Z(1.0 + i, 0.5 * i - 1.0);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) inputs[1][i + j * n] = v[i] * std::conj(v[j]);
    for (int i = 0; i < n; ++i) inputs[2][i + i * n] = i == 3 ? -1.0 : 2.0;
    // The diagonal is still positive throughout, so a check on signs alone would accept this lane;
    // the ratio 1 / 1e-17 is what makes it unusable.
    for (int i = 0; i < n; ++i) inputs[3][i + i * n] = i == 0 ? 1e-17 : 1.0;
    HermitianBatch batch;
    for (int l = 0; l < 4; ++l) {
        Matrix m = ToMatrix(inputs[l], n);
        batch.Load(l, m);
        FreeComplexMatrix(m, n);
    }
    batch.Invert(n, 4);
    EXPECT_TRUE(batch.ok[0]);
    EXPECT_FALSE(batch.ok[1]);
    EXPECT_FALSE(batch.ok[2]);
    EXPECT_FALSE(batch.ok[3]);
    // Lane 0 must still be accurate although the three lanes beside it were refused.
    Matrix inverse = NewComplexMatrix(n, n);
    batch.Store(0, inverse);
    EXPECT_LT(IdentityError(inputs[0], inverse, n), 1e-10);
    FreeComplexMatrix(inverse, n);
}

}  // namespace
}  // namespace kelvora::linalg
