/*
 * Checks HermitianEigen against LAPACK eigenvalues, against matrices whose decomposition is known
 * in closed form, and against itself when two threads call it at once. Constructing an Eigen
 * allocates the outputs and runs the decomposition, and its destructor frees them, whereas the
 * input matrices stay with the tests and are freed by hand. Eigenvectors are unique only up to a
 * phase, so they are mostly judged by residual, orthonormality or modulus instead of entry by
 * entry. Matrix indices are 1-based and the eigenvalue vector is 0-based.
 */
#include "linalg/hermitian_eigen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using testing::CorrelationMatrix;
using testing::FrobeniusNorm;
using testing::ReferenceEigenvalues;

std::complex<double> At(const Matrix& m, int i, int j) {
    return {m.re[i][j], m.im[i][j]};
}

// Everything one decomposition gives back.
struct Eigen {
    Matrix U;
    Matrix V;
    // Largest first; values[k - 1] belongs to column k of U.
    std::vector<double> values;
    int info;

    // A has to be square, since its row count sizes both dimensions of U and V as well as the
    // eigenvalue vector.
    explicit Eigen(const Matrix& A)
        : U(NewComplexMatrix(A.rows, A.rows)), V(NewComplexMatrix(A.rows, A.rows)), values(A.rows) {
        info = HermitianEigen(A, U, values.data(), V);
    }
    ~Eigen() {
        FreeComplexMatrix(U, U.rows);
        FreeComplexMatrix(V, V.rows);
    }
    // The destructor frees U and V, so a copy sharing their storage would free it a second time.
    Eigen(const Eigen&) = delete;
    Eigen& operator=(const Eigen&) = delete;
};

// Largest |(U^H U - I)(i, j)|.
double OrthonormalityError(const Matrix& U) {
    double worst = 0.0;
    for (int i = 1; i <= U.cols; ++i) {
        for (int j = 1; j <= U.cols; ++j) {
            std::complex<double> dot = 0.0;
            // The conjugate goes on column i, which makes this entry (i, j) of U^H U; a plain
            // product would not give 1 on the diagonal for complex columns.
            for (int k = 1; k <= U.rows; ++k) dot += std::conj(At(U, k, i)) * At(U, k, j);
            worst = std::max(worst, std::abs(dot - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// ||R u_k - lambda_k u_k||.
double Residual(const Matrix& R, const Matrix& U, double lambda, int k) {
    double sum = 0.0;
    for (int i = 1; i <= R.rows; ++i) {
        std::complex<double> r = -lambda * At(U, i, k);
        for (int j = 1; j <= R.rows; ++j) r += At(R, i, j) * At(U, j, k);
        // std::norm is the squared modulus (25 for 3 + 4i), hence the single square root at the
        // end.
        sum += std::norm(r);
    }
    return std::sqrt(sum);
}

// Exact comparison without tolerance, in which a NaN on either side counts as a difference. The
// loops follow the size of a, so b must be at least as large.
bool SameMatrix(const Matrix& a, const Matrix& b) {
    for (int i = 1; i <= a.rows; ++i)
        for (int j = 1; j <= a.cols; ++j)
            if (a.re[i][j] != b.re[i][j] || a.im[i][j] != b.im[i][j]) return false;
    return true;
}

Matrix Copy(const Matrix& m) {
    Matrix c = NewComplexMatrix(m.rows, m.cols);
    // Relies on c starting out as zeros, so that the sum is m itself. The caller frees the result.
    AddMatrices(m, c, c);
    return c;
}

TEST(HermitianEigen, CorrelationMatricesMatchLapackWithOrthonormalEigenvectors) {
    for (int n : {4, 8, 16}) {
        for (int snapshots : {2 * n, n / 2}) {  // full rank and rank-deficient
            SCOPED_TRACE(::testing::Message()
                         << "order " << n << ", " << snapshots << " snapshots");
            Matrix R = CorrelationMatrix(n, snapshots, 1000 * n + snapshots);
            Matrix original = Copy(R);
            const double norm = FrobeniusNorm(R);
            const std::vector<double> reference = ReferenceEigenvalues(R);
            // Must stop the test here, because the loop below indexes reference up to n - 1.
            ASSERT_EQ(static_cast<int>(reference.size()), n);

            Eigen eigen(R);
            EXPECT_EQ(eigen.info, 0);
            EXPECT_TRUE(SameMatrix(R, original));
            for (int k = 1; k <= n; ++k) {
                // The reference runs in ascending order and values in descending order: for n = 4,
                // k = 1 compares values[0] with reference[3]. The tolerance scales with the norm
                // because the rank-deficient cases have eigenvalues near zero, where a relative
                // error means little.
                EXPECT_NEAR(eigen.values[k - 1], reference[n - k], 1e-10 * norm) << "value " << k;
                // The residual ignores the phase of the vector and accepts any basis of a repeated
                // eigenvalue, which a comparison with LAPACK's own vectors would not.
                EXPECT_LE(Residual(R, eigen.U, eigen.values[k - 1], k), 1e-10 * norm)
                    << "vector " << k;
            }
            EXPECT_LE(OrthonormalityError(eigen.U), 1e-12);
            FreeComplexMatrix(R, n);
            FreeComplexMatrix(original, n);
        }
    }
}

TEST(HermitianEigen, DiagonalMatrixGivesSortedValuesWithUnitVectors) {
    Matrix D = NewComplexMatrix(3, 3);
    D.re[1][1] = 1.0;
    D.re[2][2] = 3.0;
    D.re[3][3] = 2.0;
    Eigen eigen(D);
    EXPECT_EQ(eigen.values, (std::vector<double>{3.0, 2.0, 1.0}));
    // The largest value, 3.0, sits in row 2 of D, then 2.0 in row 3 and 1.0 in row 1.
    const int unitRow[] = {2, 3, 1};  // column k of U is the unit vector of this row
    for (int k = 1; k <= 3; ++k) {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(std::abs(At(eigen.U, i, k)), i == unitRow[k - 1] ? 1.0 : 0.0, 1e-15)
                << "U(" << i << "," << k << ")";
        }
    }
    FreeComplexMatrix(D, 3);
}

TEST(HermitianEigen, ZeroMatrixGivesZerosAndIdentityVectors) {
    // Nothing is filled in: the test counts on a new matrix being all zeros.
    Matrix Z = NewComplexMatrix(4, 4);
    Eigen eigen(Z);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(eigen.values[k - 1], 0.0);
        for (int i = 1; i <= 4; ++i) {
            // Any orthonormal basis would be valid eigenvectors of a zero matrix; exact equality
            // pins the result to the identity.
            EXPECT_EQ(At(eigen.U, i, k), std::complex<double>(i == k ? 1.0 : 0.0));
            EXPECT_EQ(At(eigen.V, i, k), std::complex<double>(i == k ? 1.0 : 0.0));
        }
    }
    FreeComplexMatrix(Z, 4);
}

TEST(HermitianEigen, RankOneMatrixGivesSquaredNormAndTheVectorItself) {
    const std::complex<double> a[] = {{1, 2}, {-0.5, 0.25}, {0, -3}, {2, 0}, {0.5, 0.5}};
    constexpr int n = 5;
    double squaredNorm = 0.0;
    // The terms are 5, 0.3125, 9, 4 and 0.5, so the only nonzero eigenvalue of a a^H is 18.8125.
    for (const auto& value : a) squaredNorm += std::norm(value);
    Matrix R = NewComplexMatrix(n, n);
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            const std::complex<double> r = a[i - 1] * std::conj(a[j - 1]);
            R.re[i][j] = r.real();
            // Keeps the diagonal exactly real, as a Hermitian matrix requires, whatever the
            // product rounds to.
            R.im[i][j] = i == j ? 0.0 : r.imag();
        }
    }
    Eigen eigen(R);
    EXPECT_NEAR(eigen.values[0], squaredNorm, 1e-12 * squaredNorm);
    for (int k = 2; k <= n; ++k) EXPECT_NEAR(eigen.values[k - 1], 0.0, 1e-12 * squaredNorm);
    // U(., 1) = phase * a / |a| with |phase| = 1.
    const std::complex<double> phase = At(eigen.U, 1, 1) / (a[0] / std::sqrt(squaredNorm));
    // The division is defined because a[0] is nonzero. The loop then checks that this one phase
    // fits all the other elements too.
    EXPECT_NEAR(std::abs(phase), 1.0, 1e-12);
    for (int i = 1; i <= n; ++i) {
        const std::complex<double> expected = phase * a[i - 1] / std::sqrt(squaredNorm);
        EXPECT_NEAR(std::abs(At(eigen.U, i, 1) - expected), 0.0, 1e-12) << "element " << i;
    }
    FreeComplexMatrix(R, n);
}

TEST(HermitianEigen, OrdersInTurnGiveCorrectResultsEachTime) {
    // Growing to 8 and returning to 4 would expose work storage that keeps the size or contents of
    // the previous order.
    for (int n : {4, 8, 4}) {
        SCOPED_TRACE(::testing::Message() << "order " << n);
        Matrix R = CorrelationMatrix(n, 3 * n, 77 + n);
        const std::vector<double> reference = ReferenceEigenvalues(R);
        Eigen eigen(R);
        for (int k = 1; k <= n; ++k)
            EXPECT_NEAR(eigen.values[k - 1], reference[n - k], 1e-10 * FrobeniusNorm(R));
        EXPECT_LE(OrthonormalityError(eigen.U), 1e-12);
        FreeComplexMatrix(R, n);
    }
}

TEST(HermitianEigen, ConcurrentCallsOnTwoThreadsGiveTheSingleThreadedResults) {
    // Two arrays localised at the same time: each thread decomposes its own order, so
    // shared work arrays would be re-made and overwritten under the other thread.
    Matrix small = CorrelationMatrix(4, 8, 5);
    Matrix large = CorrelationMatrix(8, 16, 6);
    auto run = [](const Matrix& R, std::vector<double>& values, Matrix& U, int repeats) {
        Matrix V = NewComplexMatrix(R.rows, R.rows);
        // Each thread has its own V, U and values, so the calls share no argument. Repeating gives
        // the two threads time to overlap, and each call overwrites the results of the one before.
        for (int i = 0; i < repeats; ++i) HermitianEigen(R, U, values.data(), V);
        FreeComplexMatrix(V, V.rows);
    };
    std::vector<double> smallValues(4), largeValues(8);
    Matrix smallU = NewComplexMatrix(4, 4), largeU = NewComplexMatrix(8, 8);
    // std::thread copies its arguments, so the reference wrappers are needed for the results to
    // reach the vectors and matrices declared here.
    std::thread first(run, std::cref(small), std::ref(smallValues), std::ref(smallU), 200);
    std::thread second(run, std::cref(large), std::ref(largeValues), std::ref(largeU), 200);
    // Both threads must finish before their results are read and before the single-threaded runs
    // start.
    first.join();
    second.join();
    Eigen smallAlone(small);
    Eigen largeAlone(large);
    // Exact equality, since the same input must give the same bits whether or not another thread
    // is running.
    EXPECT_EQ(smallValues, smallAlone.values);
    EXPECT_EQ(largeValues, largeAlone.values);
    EXPECT_TRUE(SameMatrix(smallU, smallAlone.U));
    EXPECT_TRUE(SameMatrix(largeU, largeAlone.U));
    for (Matrix* m : {&small, &large, &smallU, &largeU}) FreeComplexMatrix(*m, m->rows);
}

}  // namespace
}  // namespace kelvora::linalg
