/*
 * Tests zsvdc, the complex singular value decomposition, on seeded random matrices of square, tall
 * and wide shape. One helper takes reference values from LAPACK, decomposes a column-major copy,
 * then rebuilds the matrix from the values and both sets of vectors and measures the worst entry.
 * This catches vectors paired with the wrong value, which comparing values alone would miss. A
 * second test asks for values only and checks that the vector arrays keep their contents.
 */
#include "linalg/complex_svd.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using testing::ColumnMajor;
using testing::FrobeniusNorm;
using testing::GaussianMatrix;
using testing::ReferenceSingularValues;

// Job codes 11 and 21 both request left and right vectors; the rebuild reads just the first
// min(rows, cols) columns of u, so one check serves both.
struct SvdCase {
    int rows;
    int cols;
    int job;
    unsigned seed;
};

// Decomposes a seeded Gaussian matrix and checks the values against LAPACK and the
// vectors by rebuilding the matrix from them.
void CheckDecomposition(const SvdCase& c) {
    Matrix a = GaussianMatrix(c.rows, c.cols, c.seed);
    const double norm = FrobeniusNorm(a);
    const std::vector<double> reference = ReferenceSingularValues(a);
    ASSERT_FALSE(reference.empty());

    const int n = c.rows;
    const int p = c.cols;
    // The decomposition runs on this copy, so a still holds the original entries for the rebuild.
    std::vector<std::complex<double>> x = ColumnMajor(a);
    // For a 1 x 3 matrix s has min(2, 3) = 2 slots, though only min(1, 3) = 1 value is compared
    // below.
    std::vector<Complex> s(std::min(n + 1, p)), e(p), u(n * n), v(p * p);
    const int info = zsvdc(reinterpret_cast<Complex*>(x.data()), n, n, p, s.data(), e.data(),
                           u.data(), n, v.data(), p, c.job);
    EXPECT_EQ(info, 0);

    const int count = std::min(n, p);
    for (int k = 0; k < count; ++k) {
        EXPECT_NEAR(s[k].re, reference[k], 1e-10 * norm) << "value " << k + 1;
        EXPECT_EQ(s[k].im, 0.0);
        if (k > 0) {
            EXPECT_GE(s[k - 1].re, s[k].re);
        }
    }
    // The super-diagonal of the final bidiagonal (order min(p, n + 1)) is gone.
    for (int k = 0; k < std::min(p, n + 1); ++k) EXPECT_EQ(e[k].re, 0.0);

    // a(i, j) = sum over k of s_k u(i, k) conj(v(j, k)).
    double worst = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= p; ++j) {
            std::complex<double> sum = 0.0;
            for (int k = 1; k <= count; ++k) {
                const Complex& uk = u[(i - 1) + (k - 1) * n];
                const Complex& vk = v[(j - 1) + (k - 1) * p];
                sum += s[k - 1].re * std::complex<double>(uk.re, uk.im) *
                       std::conj(std::complex<double>(vk.re, vk.im));
            }
            // The entries of a are indexed from 1, which is why i and j start at 1 here.
            worst = std::max(worst, std::abs(sum - std::complex<double>(a.re[i][j], a.im[i][j])));
        }
    }
    EXPECT_LE(worst, 1e-12 * norm);
    FreeComplexMatrix(a, a.rows);
}

TEST(ComplexSvd, SingularValuesMatchLapackAndVectorsRebuildTheMatrix) {
    const SvdCase cases[] = {
        {4, 4, 21, 101}, {8, 8, 21, 102}, {16, 16, 21, 103},  // the square case of the program
        {6, 4, 11, 104}, {4, 6, 11, 105}, {7, 3, 21, 106},    // both shapes, both job codes
        {1, 1, 21, 107}, {1, 3, 11, 108},
    };
    for (const SvdCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " x " << c.cols << " job " << c.job);
        CheckDecomposition(c);
    }
}

TEST(ComplexSvd, JobWithoutVectorsLeavesThemAlone) {
    Matrix a = GaussianMatrix(3, 3, 9);
    const std::vector<double> reference = ReferenceSingularValues(a);
    std::vector<std::complex<double>> x = ColumnMajor(a);
    // The sevens mark u and v, so that a write with job 0 would show.
    std::vector<Complex> s(3), e(3), u(9, Complex{7, 7}), v(9, Complex{7, 7});
    EXPECT_EQ(zsvdc(reinterpret_cast<Complex*>(x.data()), 3, 3, 3, s.data(), e.data(), u.data(), 3,
                    v.data(), 3, 0),
              0);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(s[k].re, reference[k], 1e-10 * reference[0]);
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(u[k].re, 7.0);
        EXPECT_EQ(v[k].im, 7.0);
    }
    FreeComplexMatrix(a, 3);
}

}  // namespace
}  // namespace kelvora::linalg
