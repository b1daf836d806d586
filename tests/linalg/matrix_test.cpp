/*
 * Checks allocation, products, transposes, sums and inversion of 1-based real and complex
 * matrices. Products are compared with sums written out element by element, on random or
 * hand-sized input, and targets are often filled with marker values first so that a stray or
 * missing write becomes visible. Block products take 0-based half-open row and column ranges,
 * while elements are read back from index 1. Where an argument does not fit, the tests pin down
 * both the message and the state that is left behind.
 */
#include "linalg/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>

#include "lapack_reference.h"

namespace kelvora::linalg {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Compared as the whole of the captured output, so it has to match to the letter, including the
// absence of a line end.
constexpr char kMismatch[] = "Attemped to do a matrix multiplication with mismatching dimensions.";

Matrix GaussianComplexMatrix(int32_t rows, int32_t cols, unsigned seed) {
    return testing::GaussianMatrix(rows, cols, seed);
}

// Needs a complex matrix, because a real one has a null imaginary part. Indices count from 1.
std::complex<double> ElementAt(const Matrix& m, int32_t i, int32_t j) {
    return {m.re[i][j], m.im[i][j]};
}

TEST(Matrix, ConstructorsGiveZeroElementsIncludingRowAndColumnZero) {
    Matrix r = NewRealMatrix(3, 3);
    Matrix c = NewComplexMatrix(3, 4);
    EXPECT_FALSE(r.isComplex);
    EXPECT_EQ(r.im, nullptr);
    EXPECT_TRUE(c.isComplex);
    EXPECT_EQ(c.rows, 3);
    EXPECT_EQ(c.cols, 4);
    for (int32_t i = 1; i <= 3; ++i)
        for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(r.re[i][j], 0.0);
    // Starts at 0 because row 0 and column 0 are really allocated and must be zero as well,
    // although elements proper start at 1.
    for (int32_t i = 0; i <= 3; ++i) {
        for (int32_t j = 0; j <= 4; ++j) {
            EXPECT_EQ(c.re[i][j], 0.0);
            EXPECT_EQ(c.im[i][j], 0.0);
        }
    }
    FreeMatrix(r);
    FreeComplexMatrix(c, c.rows);
    EXPECT_EQ(c.re, nullptr);
}

TEST(Matrix, FreeComplexMatrixReleasesEveryRowWhateverCountIsPassed) {
    // The leak checker of the test build reports any row left behind.
    Matrix c = NewComplexMatrix(5, 2);
    // The count is lower than the 5 rows here and higher than the 2 rows below; the matrix's own
    // row count has to decide in both cases.
    FreeComplexMatrix(c, 1);
    Matrix d = NewComplexMatrix(2, 2);
    FreeComplexMatrix(d, 7);
    EXPECT_EQ(d.im, nullptr);
}

TEST(Matrix, NegativeSizeGivesAnEmptyMatrixWithADiagnostic) {
    CaptureStderr();
    Matrix m = NewComplexMatrix(-2, 3);
    EXPECT_NE(GetCapturedStderr().find("[linalg]"), std::string::npos);
    EXPECT_EQ(m.rows, 0);
    // The column count 3 was valid, yet it is dropped too, so the two counts agree that the matrix
    // is empty.
    EXPECT_EQ(m.cols, 0);
    FreeComplexMatrix(m, m.rows);
}

// Element (i,k) of the factor as the product sees it: the conjugate of the stored element (k,i)
// when the Hermitian transpose is asked for, else the stored element itself.
std::complex<double> OpElement(const Matrix& m, bool hermitian, int32_t i, int32_t k) {
    return hermitian ? std::conj(ElementAt(m, k, i)) : ElementAt(m, i, k);
}

TEST(Matrix, MultiplyMatricesMatchesNaiveProductForEveryFlagCombination) {
    // op(A) is 7 x 5 and op(B) is 5 x 6 in every case; the block picks rows 3..6 and
    // columns 2..5 of the product.
    for (int flags = 0; flags < 4; ++flags) {
        const bool hermitianA = (flags & 1) != 0;
        const bool hermitianB = (flags & 2) != 0;
        SCOPED_TRACE(::testing::Message()
                     << "hermitianA=" << hermitianA << " hermitianB=" << hermitianB);
        // The stored shape is turned round when the flag is set, so that the factor in the product
        // keeps its 7 x 5 shape.
        Matrix A = hermitianA ? GaussianComplexMatrix(5, 7, 11 + flags)
                              : GaussianComplexMatrix(7, 5, 11 + flags);
        Matrix B = hermitianB ? GaussianComplexMatrix(6, 5, 21 + flags)
                              : GaussianComplexMatrix(5, 6, 21 + flags);
        Matrix C = NewComplexMatrix(4, 4);
        // Rows 2 to 6 and columns 1 to 5 are 0-based with the end left out, and the two fives are
        // the inner lengths. The block is written from C's first element, so C(1,1) is element
        // (3,2) of the full product; hence the shifts 2 + r and 1 + c below.
        MultiplyMatrices(A, B, 2, 6, 5, 5, 1, 5, hermitianA, hermitianB, C);
        for (int32_t r = 1; r <= 4; ++r) {
            for (int32_t c = 1; c <= 4; ++c) {
                std::complex<double> expected = 0.0;
                for (int32_t k = 1; k <= 5; ++k)
                    expected +=
                        OpElement(A, hermitianA, 2 + r, k) * OpElement(B, hermitianB, k, 1 + c);
                EXPECT_NEAR(C.re[r][c], expected.real(), 1e-12);
                EXPECT_NEAR(C.im[r][c], expected.imag(), 1e-12);
            }
        }
        FreeComplexMatrix(A, A.rows);
        FreeComplexMatrix(B, B.rows);
        FreeComplexMatrix(C, C.rows);
    }
}

TEST(Matrix, MultiplyMatricesLeavesCForEmptyBlockAndZeroesForEmptyInnerRange) {
    Matrix A = GaussianComplexMatrix(3, 3, 1);
    Matrix B = GaussianComplexMatrix(3, 3, 2);
    Matrix C = NewComplexMatrix(3, 3);
    // The markers make a write to C visible, even one that stores zeros.
    FillComplexMatrix(C, 5.0, -5.0);
    MultiplyMatrices(A, B, 2, 2, 3, 3, 0, 3, false, false, C);  // no rows
    // The column range ends before it begins, and this must count as empty just like equal bounds.
    MultiplyMatrices(A, B, 0, 3, 3, 3, 3, 1, false, false, C);  // no columns
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 3; ++j) {
            EXPECT_EQ(C.re[i][j], 5.0);
            EXPECT_EQ(C.im[i][j], -5.0);
        }
    }
    // With an inner length of 0 each sum has no terms, so the 2 x 2 block becomes zero, while the
    // third row and column keep their markers.
    MultiplyMatrices(A, B, 0, 2, 0, 0, 0, 2, false, false, C);
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 3; ++j) {
            const bool inBlock = i <= 2 && j <= 2;
            EXPECT_EQ(C.re[i][j], inBlock ? 0.0 : 5.0);
            EXPECT_EQ(C.im[i][j], inBlock ? 0.0 : -5.0);
        }
    }
    FreeComplexMatrix(A, 3);
    FreeComplexMatrix(B, 3);
    FreeComplexMatrix(C, 3);
}

TEST(Matrix, ColumnNormCallGivesRealNonNegativeResultWithPositiveZeroImaginaryPart) {
    Matrix S = GaussianComplexMatrix(6, 4, 7);
    Matrix C = NewComplexMatrix(1, 1);
    for (int32_t k = 1; k <= 4; ++k) {
        // A leftover from the previous round must not pass for a result, so the imaginary part
        // starts from a value the product has to overwrite.
        C.im[1][1] = 99.0;
        MultiplyMatrices(S, S, k - 1, k, S.rows, S.rows, k - 1, k, true, false, C);
        double expected = 0.0;
        for (int32_t i = 1; i <= 6; ++i) expected += std::norm(ElementAt(S, i, k));
        EXPECT_NEAR(C.re[1][1], expected, 1e-12 * expected);
        EXPECT_EQ(C.im[1][1], 0.0);
        // Equality alone would accept -0.0, so the sign bit is checked separately.
        EXPECT_FALSE(std::signbit(C.im[1][1]));
    }
    FreeComplexMatrix(S, S.rows);
    FreeComplexMatrix(C, 1);
}

TEST(Matrix, MismatchIsReportedAndProductStaysInsideBothFactors) {
    // A is 2 x 4, B only 3 x 2: the caller claims an inner length of 4 for A and 3 for B.
    Matrix A = GaussianComplexMatrix(2, 4, 3);
    Matrix B = GaussianComplexMatrix(3, 2, 4);
    Matrix C = NewComplexMatrix(2, 2);
    CaptureStderr();
    MultiplyMatrices(A, B, 0, 2, 4, 3, 0, 2, false, false, C);
    EXPECT_EQ(GetCapturedStderr(), kMismatch);
    for (int32_t i = 1; i <= 2; ++i) {
        for (int32_t j = 1; j <= 2; ++j) {
            std::complex<double> expected = 0.0;
            // Three terms only: the shorter of the two inner lengths limits the sum, and column 4
            // of A plays no part.
            for (int32_t k = 1; k <= 3; ++k) expected += ElementAt(A, i, k) * ElementAt(B, k, j);
            EXPECT_NEAR(C.re[i][j], expected.real(), 1e-12);
            EXPECT_NEAR(C.im[i][j], expected.imag(), 1e-12);
        }
    }
    Matrix R = NewRealMatrix(2, 2);
    CaptureStderr();
    // Here the inner lengths come from the matrices themselves, 4 columns against 3 rows. Both
    // factors are complex, but only their real parts enter the result.
    MultiplyRealMatrices(A, B, R);
    EXPECT_EQ(GetCapturedStderr(), kMismatch);
    EXPECT_NEAR(R.re[2][1],
                A.re[2][1] * B.re[1][1] + A.re[2][2] * B.re[2][1] + A.re[2][3] * B.re[3][1], 1e-12);
    FreeMatrix(R);
    FreeComplexMatrix(A, 2);
    FreeComplexMatrix(B, 3);
    FreeComplexMatrix(C, 2);
}

TEST(Matrix, MultiplyRealMatricesUsesRealPartsOnly) {
    const double a[] = {1, 3, 2, 4};  // [[1, 2], [3, 4]] column by column
    const double b[] = {5, 7, 6, 8};  // [[5, 6], [7, 8]]
    Matrix A = NewMatrixFromColumnMajor(a, 2, 2);
    Matrix B = NewMatrixFromColumnMajor(b, 2, 2);
    Matrix C = NewRealMatrix(2, 2);
    MultiplyRealMatrices(A, B, C);
    // 1 * 5 + 2 * 7 = 19. Small whole numbers are exact in double, so no tolerance is needed.
    EXPECT_EQ(C.re[1][1], 19.0);
    EXPECT_EQ(C.re[1][2], 22.0);
    EXPECT_EQ(C.re[2][1], 43.0);
    EXPECT_EQ(C.re[2][2], 50.0);
    FreeMatrix(A);
    FreeMatrix(B);
    FreeMatrix(C);
}

TEST(Matrix, HermitianTransposeConjugatesWithSignBitFlip) {
    Matrix src = NewComplexMatrix(2, 3);
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 3; ++j) src.re[i][j] = 10 * i + j;
    src.im[1][3] = 2.5;
    Matrix dst = NewComplexMatrix(3, 2);
    HermitianTranspose(src, dst);
    for (int32_t i = 1; i <= 2; ++i) {
        for (int32_t j = 1; j <= 3; ++j) {
            EXPECT_EQ(dst.re[j][i], 10 * i + j);
            if (i == 1 && j == 3) {
                EXPECT_EQ(dst.im[j][i], -2.5);
            } else {
                EXPECT_EQ(dst.im[j][i], 0.0);
                // The zero imaginary parts must turn into -0.0. Negation does that, whereas 0.0 -
                // x would give +0.0 and fail here.
                EXPECT_TRUE(std::signbit(dst.im[j][i]));
            }
        }
    }
    FreeComplexMatrix(src, 2);
    FreeComplexMatrix(dst, 3);
}

TEST(Matrix, AddMatricesAccumulatesIntoItsSecondArgument) {
    Matrix X = GaussianComplexMatrix(3, 2, 9);
    Matrix S = NewComplexMatrix(3, 2);
    // S is both addend and target, so the first call makes it X and the second X + X. Doubling is
    // exact in binary, which allows the comparison without a tolerance.
    AddMatrices(X, S, S);
    AddMatrices(X, S, S);
    for (int32_t i = 1; i <= 3; ++i) {
        for (int32_t j = 1; j <= 2; ++j) {
            EXPECT_EQ(S.re[i][j], 2 * X.re[i][j]);
            EXPECT_EQ(S.im[i][j], 2 * X.im[i][j]);
        }
    }
    FreeComplexMatrix(X, 3);
    FreeComplexMatrix(S, 3);
}

TEST(Matrix, InvertMatrixCarriesSinglePrecisionSumsAndLeavesImaginaryPartsAlone) {
    Matrix src = NewComplexMatrix(2, 2);
    src.re[1][1] = 1.0;
    src.re[2][1] = 0.1;
    src.re[2][2] = 1.0;
    Matrix dst = NewComplexMatrix(2, 2);
    // The sevens mark the imaginary parts, which the inversion must not touch.
    FillComplexMatrix(dst, 0.0, 7.0);
    EXPECT_EQ(InvertMatrix(src, dst), 0);
    // The exact inverse holds -0.1 here. The expected digits are those of 0.1 rounded to single
    // precision, which shows that the sum passed through a float.
    EXPECT_EQ(dst.re[2][1], -0.10000000149011612);
    EXPECT_EQ(dst.re[1][1], 1.0);
    EXPECT_EQ(dst.re[2][2], 1.0);
    EXPECT_EQ(dst.re[1][2], 0.0);
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 2; ++j) EXPECT_EQ(dst.im[i][j], 7.0);
    FreeComplexMatrix(src, 2);
    FreeComplexMatrix(dst, 2);
}

TEST(Matrix, InvertMatrixGivesInverseToSinglePrecision) {
    constexpr int32_t n = 6;
    std::mt19937_64 generator(5);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    Matrix A = NewRealMatrix(n, n);
    for (int32_t i = 1; i <= n; ++i) {
        for (int32_t j = 1; j <= n; ++j) A.re[i][j] = uniform(generator);
        A.re[i][i] += 4.0;  // diagonally dominant, well conditioned
    }
    Matrix inverse = NewRealMatrix(n, n);
    Matrix product = NewRealMatrix(n, n);
    EXPECT_EQ(InvertMatrix(A, inverse), 0);
    MultiplyRealMatrices(A, inverse, product);
    // The tolerance is far wider than the 1e-12 used for products because the inversion carries
    // its sums in single precision.
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) EXPECT_NEAR(product.re[i][j], i == j ? 1.0 : 0.0, 1e-6);
    FreeMatrix(A);
    FreeMatrix(inverse);
    FreeMatrix(product);
}

TEST(Matrix, InvertMatrixOfSingularMatrixReportsAndStaysFinite) {
    const double a[] = {1, 2, 2, 4};  // [[1, 2], [2, 4]]: rank one
    Matrix A = NewMatrixFromColumnMajor(a, 2, 2);
    Matrix inverse = NewRealMatrix(2, 2);
    CaptureStderr();
    // Row 2 is twice row 1, so elimination leaves a zero in the last pivot place. The return value
    // 1 tells the caller, and the elements must still be finite.
    EXPECT_EQ(InvertMatrix(A, inverse), 1);
    // Ends the capture and drops the text; only the return value and the elements matter in this
    // test.
    GetCapturedStderr();
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t j = 1; j <= 2; ++j) EXPECT_TRUE(std::isfinite(inverse.re[i][j]));
    FreeMatrix(A);
    FreeMatrix(inverse);
}

}  // namespace
}  // namespace kelvora::linalg
