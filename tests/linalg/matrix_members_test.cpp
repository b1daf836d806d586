/*
 * Runs a table of named checks over the matrix helper functions, one small scenario per entry.
 * Each check builds its own matrices, compares elements exactly in nearly all cases, and frees
 * what it built, so entries do not depend on each other's matrices. The helpers take 0-based row
 * and column arguments, while the checks read the storage directly with 1-based indices; the
 * expected values rest on that shift. A single test at the end walks the table and labels failures
 * with the entry's name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "linalg/matrix.h"
#include "platform/sys/random15.h"

namespace kelvora::linalg {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// [[1, 2, 3], [4, 5, 6]] given column by column.
const double kColumns[] = {1, 4, 2, 5, 3, 6};
// Each imaginary part is the negative of the real part at the same place, so a mixed-up part or
// position shows in the sign or the value.
const double kImColumns[] = {-1, -4, -2, -5, -3, -6};

// Compares the real parts exactly, reading storage from index 1. Only the listed elements are
// looked at: the matrix's own row and column counts are not checked, and the matrix must be at
// least as large as the list.
void ExpectReal(const Matrix& m, std::initializer_list<std::initializer_list<double>> rows) {
    int32_t i = 0;
    for (const auto& row : rows) {
        ++i;
        int32_t j = 0;
        for (double value : row) EXPECT_EQ(m.re[i][++j], value) << "at (" << i << "," << j << ")";
    }
}

struct MemberCase {
    const char* name;
    // A fatal assertion inside a check leaves only that check, so the table goes on with the next
    // entry.
    std::function<void()> check;
};

const MemberCase kCases[] = {
    {"element access is 0-based",
     [] {
         Matrix m = NewComplexMatrix(2, 3);
         // Row 1, column 2 counted from 0 is stored at re[2][3], one further in both directions.
         SetElementRe(m, 1, 2, 7.5);
         SetElementIm(m, 0, 0, -2.0);
         EXPECT_EQ(m.re[2][3], 7.5);
         EXPECT_EQ(m.im[1][1], -2.0);
         EXPECT_EQ(GetElementRe(m, 1, 2), 7.5);
         EXPECT_EQ(GetElementIm(m, 0, 0), -2.0);
         EXPECT_EQ(ElementReAddress(m, 1, 2), &m.re[2][3]);
         EXPECT_EQ(ElementImAddress(m, 0, 1), &m.im[1][2]);
         FreeComplexMatrix(m, m.rows);
     }},
    {"count and type fields",
     [] {
         Matrix m = NewRealMatrix(3, 4);
         EXPECT_EQ(GetMatrixRows(m), 3);
         EXPECT_EQ(GetMatrixCols(m), 4);
         SetMatrixRows(m, 2);
         SetMatrixCols(m, 1);
         EXPECT_EQ(m.rows, 2);
         EXPECT_EQ(m.cols, 1);
         EXPECT_TRUE(IsRealMatrix(m));
         SetMatrixType(m, 'i');
         EXPECT_TRUE(m.isComplex);
         // A letter other than 'i' or 'r' leaves the flag alone. It follows 'i' so that the flag
         // is already true and a fall-back to real would be noticed.
         SetMatrixType(m, 'x');
         EXPECT_TRUE(m.isComplex);
         SetMatrixType(m, 'r');
         EXPECT_FALSE(m.isComplex);
         SetMatrixComplex(m);
         EXPECT_FALSE(IsRealMatrix(m));
         SetMatrixReal(m);
         EXPECT_TRUE(IsRealMatrix(m));
         FreeMatrix(m);
     }},
    {"random matrices draw from the 15-bit generator, real part first",
     [] {
         sys::Srand15(1);
         Matrix r = NewRandomMatrix(1, 2);
         ExpectReal(r, {{41, 18467}});
         // Seeding again restarts the sequence, so the complex matrix begins with the same two
         // draws, 41 and 18467. They now form the real and imaginary part of one element, and the
         // second row takes the next two draws.
         sys::Srand15(1);
         Matrix c = NewRandomComplexMatrix(2, 1);
         EXPECT_EQ(c.re[1][1], 41);
         EXPECT_EQ(c.im[1][1], 18467);
         EXPECT_EQ(c.re[2][1], 6334);
         EXPECT_EQ(c.im[2][1], 26500);
         FreeMatrix(r);
         FreeComplexMatrix(c, c.rows);
     }},
    {"factories from sizes give zero matrices",
     [] {
         Matrix a = NewMatrixFromSize({2, 3});
         Matrix b = NewComplexMatrixFromSize({3, 2});
         Matrix c = NewZeroMatrix(1, 2);
         Matrix d = NewZeroComplexMatrix(2, 2);
         Matrix e = NewZeroComplexMatrixFromSize({1, 1});
         // Packs both counts into one number: 2 rows and 3 columns give 23.
         EXPECT_EQ(a.rows * 10 + a.cols, 23);
         EXPECT_EQ(b.rows * 10 + b.cols, 32);
         EXPECT_FALSE(a.isComplex);
         EXPECT_FALSE(c.isComplex);
         EXPECT_TRUE(b.isComplex && d.isComplex && e.isComplex);
         ExpectReal(a, {{0, 0, 0}, {0, 0, 0}});
         EXPECT_EQ(d.im[2][2], 0.0);
         FreeMatrix(a);
         FreeComplexMatrix(b, 3);
         FreeMatrix(c);
         FreeComplexMatrix(d, 2);
         FreeComplexMatrix(e, 1);
     }},
    {"range vector by repeated addition",
     [] {
         // The values are 0, 0.1, 0.2 and about 0.3; the next one, 0.4, would pass the end 0.35,
         // which leaves four columns.
         Matrix v = NewRangeVector(0.0, 0.1, 0.35);
         EXPECT_EQ(v.rows, 1);
         // Fatal on purpose, since the next check reads column 4 and a shorter vector would not
         // have it.
         ASSERT_EQ(v.cols, 4);
         EXPECT_EQ(v.re[1][4], 0.1 + 0.1 + 0.1);  // 0.30000000000000004
         FreeMatrix(v);
         CaptureStderr();
         // A step of zero could never reach the end value, so the result is an empty matrix and a
         // message. The empty matrix is still handed to the release function.
         Matrix none = NewRangeVector(1.0, 0.0, 2.0);
         EXPECT_NE(GetCapturedStderr().find("NewRangeVector"), std::string::npos);
         EXPECT_EQ(none.cols, 0);
         FreeMatrix(none);
     }},
    {"matrices from rows and column-major data",
     [] {
         const double row1[] = {1, 2, 3};
         const double row2[] = {4, 5, 6};
         const double* rows[] = {row1, row2};
         Matrix a = NewMatrixFromRows(rows, 2, 3);
         Matrix b = NewMatrixFromColumnMajor(kColumns, 2, 3);
         Matrix c = NewMatrixFromColumnMajor(kColumns, MatrixSize{2, 3});
         for (const Matrix* m : {&a, &b, &c}) ExpectReal(*m, {{1, 2, 3}, {4, 5, 6}});
         FreeMatrix(a);
         FreeMatrix(b);
         FreeMatrix(c);
     }},
    {"complex matrices from rows with an offset and from column-major data",
     [] {
         // With an offset of 1, reading starts at row 1 and column 1 of the source arrays. The
         // leading zeros are padding, and re1 serves as the unused row 0 of both parts; element
         // (2,1) therefore takes its imaginary part from im3[1], which is -3.
         const double re1[] = {0, 0, 0};
         const double re2[] = {0, 1, 2};
         const double re3[] = {0, 3, 4};
         const double im2[] = {0, -1, -2};
         const double im3[] = {0, -3, -4};
         const double* reRows[] = {re1, re2, re3};
         const double* imRows[] = {re1, im2, im3};
         Matrix a = NewComplexMatrixFromRows(reRows, imRows, 2, 2, 1);
         ExpectReal(a, {{1, 2}, {3, 4}});
         EXPECT_EQ(a.im[2][1], -3.0);
         Matrix b = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, 2, 3);
         Matrix c = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, MatrixSize{2, 3});
         for (const Matrix* m : {&b, &c}) {
             EXPECT_TRUE(m->isComplex);
             ExpectReal(*m, {{1, 2, 3}, {4, 5, 6}});
             EXPECT_EQ(m->im[2][3], -6.0);
         }
         FreeComplexMatrix(a, 2);
         FreeComplexMatrix(b, 2);
         FreeComplexMatrix(c, 2);
     }},
    {"diagonal matrix",
     [] {
         const double values[] = {1, 3, 2};
         Matrix m = NewDiagonalMatrix(values, 3);
         ExpectReal(m, {{1, 0, 0}, {0, 3, 0}, {0, 0, 2}});
         FreeMatrix(m);
     }},
    {"rows and columns set and read",
     [] {
         Matrix m = NewComplexMatrix(2, 3);
         const double col[] = {7, 8};
         const double row[] = {1, 2, 3};
         SetMatrixColumn(m, 2, col);
         // The order matters: column 2 first receives 7 and 8, then row 0 overwrites the 7 with 3,
         // while the 8 in the second row stays.
         SetMatrixRow(m, 0, row);
         ExpectReal(m, {{1, 2, 3}, {0, 0, 8}});
         const double imCol[] = {-7, -8};
         const double imRow[] = {-7, -8, -9};
         SetComplexMatrixColumn(m, 0, col, imCol);
         // Again the row comes second, so the 8 that the column put into the second row becomes 1
         // and its imaginary part -8 becomes -7. The first row keeps 7 and -7 from the column.
         SetComplexMatrixRow(m, 1, row, imRow);
         ExpectReal(m, {{7, 2, 3}, {1, 2, 3}});
         EXPECT_EQ(m.im[1][1], -7.0);
         EXPECT_EQ(m.im[2][2], -8.0);
         Matrix column = NewComplexMatrix(2, 1);
         GetComplexMatrixColumn(m, 1, column);
         ExpectReal(column, {{2}, {2}});
         EXPECT_EQ(column.im[2][1], -8.0);
         Matrix complexRow = NewComplexMatrix(1, 3);
         GetComplexMatrixRow(m, 1, complexRow);
         ExpectReal(complexRow, {{1, 2, 3}});
         EXPECT_EQ(complexRow.im[1][1], -7.0);
         Matrix realRow = NewRealMatrix(1, 3);
         // The source is complex and the target real, so only real parts are carried over.
         GetMatrixRow(m, 0, realRow);
         ExpectReal(realRow, {{7, 2, 3}});
         FreeComplexMatrix(m, 2);
         FreeComplexMatrix(column, 2);
         FreeComplexMatrix(complexRow, 1);
         FreeMatrix(realRow);
     }},
    {"column copies",
     [] {
         Matrix src = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, 2, 3);
         Matrix one = NewRealMatrix(2, 3);
         // The column keeps its position: column 1 of the source lands in column 1 of the target,
         // and the other columns stay zero.
         CopyMatrixColumn(src, one, 1);
         ExpectReal(one, {{0, 2, 0}, {0, 5, 0}});
         Matrix block = NewComplexMatrix(2, 2);
         // The column range is half-open, so 1 to 3 picks the source columns 1 and 2 and places
         // them from the target's first column on.
         CopyComplexColumnBlock(src, 1, 3, block);
         ExpectReal(block, {{2, 3}, {5, 6}});
         EXPECT_EQ(block.im[2][2], -6.0);
         Matrix realBlock = NewRealMatrix(2, 1);
         CopyColumnBlock(src, 0, 1, realBlock);
         ExpectReal(realBlock, {{1}, {4}});
         FreeComplexMatrix(src, 2);
         FreeMatrix(one);
         FreeComplexMatrix(block, 2);
         FreeMatrix(realBlock);
     }},
    {"fills cover the leading square block",
     [] {
         Matrix m = NewComplexMatrix(2, 3);
         // The row count bounds the columns as well: a 2 x 3 matrix is filled in its first two
         // columns, and the third keeps its zeros.
         FillMatrix(m, 4.0);
         ExpectReal(m, {{4, 4, 0}, {4, 4, 0}});
         FillComplexMatrix(m, 1.0, -1.0);
         ExpectReal(m, {{1, 1, 0}, {1, 1, 0}});
         EXPECT_EQ(m.im[2][2], -1.0);
         EXPECT_EQ(m.im[2][3], 0.0);
         Matrix tall = NewRealMatrix(3, 1);
         FillMatrix(tall, 2.0);  // columns beyond the matrix are skipped
         ExpectReal(tall, {{2}, {2}, {2}});
         FreeComplexMatrix(m, 2);
         FreeMatrix(tall);
     }},
    {"sized and full products",
     [] {
         Matrix a = NewMatrixFromColumnMajor(kColumns, 2, 3);
         Matrix b = NewDiagonalMatrix(kColumns, 3);  // diag(1, 4, 2)
         Matrix c = NewRealMatrix(2, 3);
         // The four numbers are the rows and columns used of each factor. Only row 1 of a and two
         // columns of b take part: 1 * 1 = 1 and 2 * 4 = 8. The third column, which would be 3 * 2
         // = 6, and the second row are not written.
         MultiplyRealMatricesSized(a, b, 1, 3, 3, 2, c);
         ExpectReal(c, {{1, 8, 0}, {0, 0, 0}});
         CaptureStderr();
         // Two columns against three rows: the stated sizes must disagree for the message to
         // appear, whatever the real sizes of the matrices are.
         MultiplyRealMatricesSized(a, b, 1, 2, 3, 1, c);
         EXPECT_EQ(GetCapturedStderr(),
                   "Attemped to do a matrix multiplication with mismatching dimensions.");
         Matrix x = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, 2, 3);
         Matrix y = NewComplexMatrix(3, 1);
         y.re[1][1] = 1.0;
         y.im[2][1] = 1.0;  // y = (1, i, 0)
         Matrix z = NewComplexMatrix(2, 1);
         MultiplyMatricesFull(x, y, z);
         // (1 - i) * 1 + (2 - 2i) * i = 3 + i
         EXPECT_EQ(z.re[1][1], 3.0);
         EXPECT_EQ(z.im[1][1], 1.0);
         FreeMatrix(a);
         FreeMatrix(b);
         FreeMatrix(c);
         FreeComplexMatrix(x, 2);
         FreeComplexMatrix(y, 3);
         FreeComplexMatrix(z, 2);
     }},
    {"transposes",
     [] {
         Matrix a = NewMatrixFromColumnMajor(kColumns, 2, 3);
         Matrix t = NewRealMatrix(3, 2);
         TransposeMatrix(a, t);
         ExpectReal(t, {{1, 4}, {2, 5}, {3, 6}});
         const double square[] = {1, 3, 2, 4};
         Matrix s = NewMatrixFromColumnMajor(square, 2, 2);
         TransposeInPlace(s);
         ExpectReal(s, {{1, 3}, {2, 4}});
         // Both parts use the same data, so after conjugation each imaginary part is the negative
         // of the real part beside it. The diagonal does not move but must change sign too, which
         // the check of element (1,1) covers.
         Matrix h = NewComplexMatrixFromColumnMajor(square, square, 2, 2);
         HermitianTransposeInPlace(h);
         ExpectReal(h, {{1, 3}, {2, 4}});
         EXPECT_EQ(h.im[1][1], -1.0);
         EXPECT_EQ(h.im[1][2], -3.0);
         EXPECT_EQ(h.im[2][1], -2.0);
         FreeMatrix(a);
         FreeMatrix(t);
         FreeMatrix(s);
         FreeComplexMatrix(h, 2);
     }},
    {"minors",
     [] {
         Matrix a = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, 2, 3);
         Matrix out = NewComplexMatrix(1, 2);
         // Leaves out row 0 and column 1, so the second row without its middle element remains: 4
         // and 6.
         ComplexMatrixMinor(a, 0, 1, out);
         ExpectReal(out, {{4, 6}});
         EXPECT_EQ(out.im[1][2], -6.0);
         Matrix realOut = NewRealMatrix(1, 2);
         MatrixMinor(a, 1, 2, realOut);
         ExpectReal(realOut, {{1, 2}});
         FreeComplexMatrix(a, 2);
         FreeComplexMatrix(out, 1);
         FreeMatrix(realOut);
     }},
    {"sums, differences, scaling and norm",
     [] {
         Matrix a = NewComplexMatrixFromColumnMajor(kColumns, kImColumns, 2, 3);
         Matrix c = NewComplexMatrix(2, 3);
         // The inputs have imaginary parts, yet those of c must stay zero because only real parts
         // are added.
         AddRealMatrices(a, a, c);
         ExpectReal(c, {{2, 4, 6}, {8, 10, 12}});
         EXPECT_EQ(c.im[1][1], 0.0);
         // c is both input and output. That works because each element depends only on the
         // elements at the same position.
         SubtractRealMatrices(c, a, c);
         ExpectReal(c, {{1, 2, 3}, {4, 5, 6}});
         // The imaginary parts of c are still zero here, so subtracting -6 leaves 6 in the last
         // element.
         SubtractComplexMatrices(c, a, c);
         ExpectReal(c, {{0, 0, 0}, {0, 0, 0}});
         EXPECT_EQ(c.im[2][3], 6.0);
         ScaleMatrix(a, -2.0, c);
         ExpectReal(c, {{-2, -4, -6}, {-8, -10, -12}});
         // The squares of the real parts 1 to 6 sum to 91. Counting the imaginary parts as well
         // would double that to 182.
         EXPECT_DOUBLE_EQ(MatrixNorm(a), std::sqrt(91.0));
         FreeComplexMatrix(a, 2);
         FreeComplexMatrix(c, 2);
     }},
};

// One test covers the whole table, so a failure is told apart only by the traced name of its
// entry.
TEST(MatrixMembers, EachMemberDoesWhatItsNameSays) {
    for (const MemberCase& c : kCases) {
        SCOPED_TRACE(c.name);
        c.check();
    }
}

}  // namespace
}  // namespace kelvora::linalg
