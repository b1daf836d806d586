/*
 * Factorises small matrices in place and solves with the factors, checking pivot choice,
 * row-exchange parity, singular input and rounding. A factorisation overwrites the matrix and
 * fills a row index vector and a parity; the solve that follows needs the matrix and index as they
 * were left. Matrices and right-hand sides count from 1, so slot 0 is padding. Each test releases
 * its own storage by hand.
 */
#include "linalg/lu_decomposition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "linalg/matrix.h"

namespace kelvora::linalg {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The message for one zero row, compared to the letter; a matrix with two such rows must print it
// twice.
constexpr char kSingularReport[] =
    "Run-time error...\nSingular matrix in routine LUDCMP\n...now exiting to system...\n";

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A 1-based square matrix from rows given 0-based.
Matrix FromRows(std::initializer_list<std::initializer_list<double>> rows) {
    // The row count sets both dimensions, so no row may hold more than n values.
    const int32_t n = static_cast<int32_t>(rows.size());
    Matrix m = NewRealMatrix(n, n);
    int32_t i = 0;
    for (const auto& row : rows) {
        ++i;
        int32_t j = 0;
        for (double value : row) m.re[i][++j] = value;
    }
    return m;
}

TEST(LuDecomposition, PivotsOnTheRowOfLargestScaledElementLaterRowWinningTies) {
    struct Case {
        const char* name;
        Matrix a;
        int32_t firstPivot;
        double parity;
    };
    // A candidate is weighed by its size over the largest size in its row. In the third case row 1
    // gives 2/2 = 1 and row 2 gives 30/100 = 0.3, so row 1 stays although 30 exceeds 2. In the
    // second case both rows give 1.
    const Case cases[] = {
        {"permutation exchanges rows at step 1", FromRows({{0, 1}, {1, 0}}), 2, -1.0},
        {"equal weights: the later row wins", FromRows({{1, 0}, {1, 1}}), 2, -1.0},
        {"scaled weights decide, not sizes", FromRows({{2, 1}, {30, 100}}), 1, 1.0},
    };
    int32_t* index = intVector(1, 2);
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        double d = 0.0;
        EXPECT_EQ(ludcmp(c.a.re, 2, index, d), 0);
        EXPECT_EQ(index[1], c.firstPivot);
        // The last step has only row 2 left to choose from, so its entry is 2 in each case.
        EXPECT_EQ(index[2], 2);
        EXPECT_EQ(d, c.parity);
        FreeMatrix(c.a);
    }
    freeIntVector(index, 1);
}

TEST(LuDecomposition, IdentityFactorisesToItself) {
    Matrix a = FromRows({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    int32_t* index = intVector(1, 3);
    double d = 0.0;
    EXPECT_EQ(ludcmp(a.re, 3, index, d), 0);
    EXPECT_EQ(d, 1.0);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(index[i], i);
        for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(a.re[i][j], i == j ? 1.0 : 0.0);
    }
    freeIntVector(index, 1);
    FreeMatrix(a);
}

TEST(LuDecomposition, ZeroRowsAreReportedOnceEachAndResultStaysFinite) {
    Matrix a = FromRows({{0, 0, 0}, {1, 2, 3}, {0, 0, 0}});
    int32_t* index = intVector(1, 3);
    double d = 0.0;
    CaptureStderr();
    // The return value is 1 although two rows are zero: it flags singularity and does not count
    // rows.
    EXPECT_EQ(ludcmp(a.re, 3, index, d), 1);
    const std::string report = GetCapturedStderr();
    EXPECT_EQ(report, std::string(kSingularReport) + kSingularReport);
    EXPECT_EQ(Count(report, "Singular matrix in routine LUDCMP"), 2);
    double b[4] = {0, 1, 1, 1};
    lubksb(a.re, 3, index, b);
    for (int32_t i = 1; i <= 3; ++i) {
        EXPECT_TRUE(std::isfinite(b[i]));
        for (int32_t j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(a.re[i][j]));
    }
    // The zero pivots were replaced by 1.0e-20 held in single precision.
    EXPECT_EQ(a.re[3][3], 9.999999682655225e-21);
    freeIntVector(index, 1);
    FreeMatrix(a);
}

TEST(LuDecomposition, SolvesWithSinglePrecisionRunningSums) {
    Matrix a = FromRows({{4}});
    // Two entries, because the same vector serves the 2 x 2 system further down.
    int32_t* index = intVector(1, 2);
    double d = 0.0;
    ludcmp(a.re, 1, index, d);
    double b[2] = {0, 2};
    lubksb(a.re, 1, index, b);
    EXPECT_EQ(b[1], 0.5);
    FreeMatrix(a);

    // 1/3 passes through a float before the division: the digits are those of 1/3f.
    Matrix c = FromRows({{1, 0}, {0, 3}});
    ludcmp(c.re, 2, index, d);
    double e[3] = {0, 1.0 / 3.0, 1.0};
    lubksb(c.re, 2, index, e);
    EXPECT_EQ(e[1], static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_NE(e[1], 1.0 / 3.0);
    freeIntVector(index, 1);
    FreeMatrix(c);
}

TEST(LuDecomposition, NrerrorPrintsThreeLinesAndReturns) {
    CaptureStderr();
    // Control must come back here despite the text about exiting, or the comparison below would
    // not run.
    nrerror("allocation failure in vector()");
    EXPECT_EQ(GetCapturedStderr(),
              "Run-time error...\nallocation failure in vector()\n...now exiting to system...\n");
}

TEST(LuDecomposition, AllocatorsAreZeroedAndAddressedFromTheirLowIndex) {
    // The argument is the highest index, so 0 to 4 makes five elements.
    double* v = vector(4);
    for (int32_t i = 0; i <= 4; ++i) EXPECT_EQ(v[i], 0.0);
    freeVector(v);
    int32_t* w = intVector(0, 5);
    for (int32_t i = 0; i <= 5; ++i) EXPECT_EQ(w[i], 0);
    w[5] = 3;
    // The release takes the same low index that the allocation was given.
    freeIntVector(w, 0);
}

}  // namespace
}  // namespace kelvora::linalg
