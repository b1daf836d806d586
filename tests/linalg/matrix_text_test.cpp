/*
 * Checks the text forms of matrices: the console print, the saved file, and the reader that fills
 * several complex matrices from one file. Output is compared character by character, spaces
 * included, while reader messages are only searched for a known part. Files live in a temporary
 * folder owned by each test. Reading goes by the sizes the caller passes, and a header that
 * disagrees leads to a message, not to a failed call.
 */
#include <gtest/gtest.h>

#include <string>

#include "linalg/matrix.h"
#include "support/temp_folder.h"

namespace kelvora::linalg {
namespace {

using kelvora::testing::TempFolder;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

constexpr char kNotThreeDimensions[] =
    "Attempted to read a 3D matrix from file. Yet, the matrix in the file does not have 3 "
    "dimensions.";
constexpr char kWrongSizes[] =
    "Attemped to read a 3D matrix from file. Yet, the matrix in the file does not contain the "
    "expected dimensions.";

TEST(MatrixText, PrintsRealAndComplexMatrices) {
    // The same two numbers serve as a row of the real matrix and as both parts of the complex
    // column, so the expected text shows the different layouts and digit counts side by side.
    const double values[] = {1.5, -2.0};
    Matrix real = NewMatrixFromColumnMajor(values, 1, 2);
    Matrix complex = NewComplexMatrixFromColumnMajor(values, values, 2, 1);
    CaptureStdout();
    PrintMatrix("R", real);
    PrintMatrix("C", complex);
    PrintMatrixSize("size", complex);
    EXPECT_EQ(GetCapturedStdout(),
              "\nR [1,2]\n| +1.500e+00  -2.000e+00 |\n"
              "\nC [2,1]\n+1.5e+00 +1.5e+00i  \n-2.0e+00 -2.0e+00i  \n"
              "size [2,1]\n");
    FreeMatrix(real);
    FreeComplexMatrix(complex, 2);
}

TEST(MatrixText, SavesHeaderAndScaledElements) {
    TempFolder tmp;
    const double re[] = {0.5, 0.25};
    const double im[] = {-1.0, 0.0};
    Matrix complex = NewComplexMatrixFromColumnMajor(re, im, 1, 2);
    Matrix real = NewMatrixFromColumnMajor(re, 2, 1);
    CaptureStdout();
    EXPECT_EQ(SaveMatrix(tmp.Path() + "c.txt", complex), 0);
    EXPECT_EQ(SaveMatrix(tmp.Path() + "r.txt", real), 0);
    EXPECT_EQ(GetCapturedStdout(), "Matrix saved to " + tmp.Path() + "c.txt.\nMatrix saved to " +
                                       tmp.Path() + "r.txt.\n");
    // After the leading 1 come the rows, the columns and 1 for complex or 0 for real. Elements are
    // written multiplied by 1000000, so 0.5 becomes 500000.000000, with each real part followed
    // directly by its imaginary part.
    EXPECT_EQ(TempFolder::Read(tmp.Path() + "c.txt"),
              "1 1 2 1 500000.000000 -1000000.000000 250000.000000 0.000000 ");
    EXPECT_EQ(TempFolder::Read(tmp.Path() + "r.txt"), "1 2 1 0 500000.000000 250000.000000 ");
    CaptureStderr();
    // The folder in this path does not exist and is not created, so the save returns -1 and writes
    // a message.
    EXPECT_EQ(SaveMatrix(tmp.Path() + "missing/x.txt", real), -1);
    EXPECT_NE(GetCapturedStderr().find("Cannot write"), std::string::npos);
    FreeComplexMatrix(complex, 1);
    FreeMatrix(real);
}

struct ReadCase {
    const char* name;
    const char* text;
    const char* expectedError;
    int valuesRead;  // complex values stored, in file order
};

TEST(MatrixText, ReadsStackedComplexMatricesWithinCallersSizes) {
    // The caller asks for 2 matrices of 2 x 1: values (a, b, c) in file order
    // (c outermost, a innermost) go to element (b + 1, c + 1) of matrix a.
    const ReadCase cases[] = {
        {"matching header", "3 2 2 1  1 -1 2 -2 3 -3 4 -4", "", 4},
        {"not three dimensions", "2 2 2 1  1 -1 2 -2 3 -3 4 -4", kNotThreeDimensions, 4},
        // The file claims far larger sizes: only the caller's sizes are read.
        {"larger sizes in file", "3 50 60 70  1 -1 2 -2 3 -3 4 -4 5 -5 6 -6", kWrongSizes, 4},
        {"file ends early", "3 2 2 1  1 -1", "", 1},
        {"header only", "3 2", "", 0},
    };
    TempFolder tmp;
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Write("m.txt", c.text);
        // New zero matrices for each case, so a value that was not read can be recognised by its
        // zero.
        Matrix matrices[2] = {NewComplexMatrix(2, 1), NewComplexMatrix(2, 1)};
        CaptureStderr();
        // The call returns 0 even when the header disagrees or the file ends early; the message
        // and the elements are what tell the cases apart.
        EXPECT_EQ(ReadMatrixArray3D(path, matrices, 2, 2, 1), 0);
        const std::string errors = GetCapturedStderr();
        if (*c.expectedError == '\0')
            EXPECT_EQ(errors, "");
        else
            EXPECT_NE(errors.find(c.expectedError), std::string::npos) << errors;
        // File order: (a=0,b=0), (a=1,b=0), (a=0,b=1), (a=1,b=1).
        const double expected[4] = {1, 2, 3, 4};
        // Each pair holds the 0-based matrix number and the 1-based row. The third value in the
        // file, 3 - 3i, thus belongs to matrix 0, row 2.
        const int where[4][2] = {{0, 1}, {1, 1}, {0, 2}, {1, 2}};
        for (int v = 0; v < 4; ++v) {
            const Matrix& m = matrices[where[v][0]];
            const int row = where[v][1];
            // Values past the end of the file leave their elements at zero: with "1 -1" only
            // matrix 0, row 1 is set.
            EXPECT_EQ(m.re[row][1], v < c.valuesRead ? expected[v] : 0.0) << "value " << v;
            EXPECT_EQ(m.im[row][1], v < c.valuesRead ? -expected[v] : 0.0) << "value " << v;
        }
        FreeComplexMatrix(matrices[0], 2);
        FreeComplexMatrix(matrices[1], 2);
    }
}

TEST(MatrixText, MissingMatrixFileIsReported) {
    TempFolder tmp;
    Matrix m = NewComplexMatrix(1, 1);
    CaptureStderr();
    // Only the folder exists, not the file. Unlike a faulty header, a file that cannot be opened
    // gives -1.
    EXPECT_EQ(ReadMatrixArray3D(tmp.Path() + "none.txt", &m, 1, 1, 1), -1);
    EXPECT_NE(GetCapturedStderr().find("Cannot open"), std::string::npos);
    FreeComplexMatrix(m, 1);
}

}  // namespace
}  // namespace kelvora::linalg
