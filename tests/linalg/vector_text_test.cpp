/*
 * Checks how the vector helpers read, save and print numbers as text. Reading tests put literal
 * text in a temporary folder, open it through TextFile and read into a Table whose preset cells
 * show what was left untouched. Saving tests read the written file back as one string, and
 * printing tests compare captured output with the exact text. The stopwatch test works on the
 * global stopwatchStart and sets it back to -1 at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "linalg/vector_utilities.h"
#include "support/temp_folder.h"

namespace kelvora::linalg {
namespace {

using kelvora::testing::TempFolder;

// An open text file with the given contents, closed at the end of the scope.
class TextFile {
  public:
    // Declare the folder before the TextFile: locals are destroyed in reverse order, so the stream
    // is closed before the folder object goes. A failed open leaves a null pointer, which the
    // destructor skips.
    TextFile(const TempFolder& folder, const std::string& text)
        : file_(std::fopen(folder.Write("input.txt", text).c_str(), "r")) {}
    ~TextFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    // A copy would hold the same FILE pointer, and the second destructor would close the stream
    // again.
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    std::FILE* get() const { return file_; }

  private:
    std::FILE* file_;
};

// Compared letter for letter with the captured stderr. Neither message ends in a newline, so two
// in a row are just the two strings joined.
const char kNotTwoDimensions[] =
    "Attempted to read a 2D array from file. Yet, the array in the file does not have 2 "
    "dimensions.";
const char kOtherSizes[] =
    "Attemped to read a 2D array from file. Yet, the array in the file does not contain the "
    "expected dimensions.";

// rows x cols doubles preset to -1, as out[row][col].
struct Table {
    std::vector<std::vector<double>> values;
    // Points into the inner vectors of values, to give the readers a double** to write through. A
    // copied Table would still point at the original's rows.
    std::vector<double*> rows;
    Table(int rowCount, int colCount) : values(rowCount, std::vector<double>(colCount, -1.0)) {
        for (auto& row : values) rows.push_back(row.data());
    }
};

TEST(VectorText, ReadsTokensAsNumbers) {
    TempFolder folder;
    // Spaces, newlines and tabs separate the tokens. ReadInt uses up the whole of -3.9, since the
    // next read starts at 4.5e2 and not at .9.
    TextFile in(folder, "  12\n-3.9\t4.5e2 7 8 x");
    EXPECT_EQ(ReadInt(in.get()), 12);
    EXPECT_EQ(ReadInt(in.get()), -3);
    double pair[2];
    ReadDoublePair(in.get(), pair);
    EXPECT_EQ(pair[0], 450.0);
    EXPECT_EQ(pair[1], 7.0);
    EXPECT_EQ(ReadDouble(in.get()), 8.0);
    EXPECT_EQ(ReadDouble(in.get()), 0.0);  // not a number
    EXPECT_EQ(ReadInt(in.get()), 0);       // end of file
}

TEST(VectorText, ReadArray2DFillsFirstIndexInnermost) {
    TempFolder folder;
    // The header is the number of dimensions, 2, then the sizes 3 and 2. The first index runs
    // fastest: 1, 2, 3 fill column 0 of out and 4, 5, 6 column 1.
    TextFile in(folder, "2 3 2\n1 2 3\n4 5 6\n");
    Table out(3, 2);
    ::testing::internal::CaptureStderr();
    ReadArray2D(in.get(), 3, 2, out.rows.data());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(out.values, (std::vector<std::vector<double>>{{1, 4}, {2, 5}, {3, 6}}));
}

TEST(VectorText, ReadArray2DReportsHeadersAndKeepsToTheCallersSizes) {
    struct Case {
        const char* name;
        const char* text;
        std::string messages;
        std::vector<std::vector<double>> values;
    };
    // A wrong header is reported, but reading goes on with the caller's 2 x 2, so 1 2 3 4 still
    // becomes {{1, 3}, {2, 4}}. When the text runs out nothing is printed and the cells not
    // reached keep their -1: after 1 2 3 that is out[1][1].
    const Case cases[] = {
        {"three dimensions stated", "3 2 2 1 2 3 4", kNotTwoDimensions, {{1, 3}, {2, 4}}},
        {"larger sizes stated: only ours are read",
         "2 4 4 1 2 3 4 5 6 7 8",
         kOtherSizes,
         {{1, 3}, {2, 4}}},
        {"both wrong",
         "1 9 9 1 2 3 4",
         std::string(kNotTwoDimensions) + kOtherSizes,
         {{1, 3}, {2, 4}}},
        {"file ends inside the values", "2 2 2 1 2 3", "", {{1, 3}, {2, -1}}},
        {"file ends inside the header", "2 2", "", {{-1, -1}, {-1, -1}}},
        {"empty file", "", "", {{-1, -1}, {-1, -1}}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        TextFile in(folder, c.text);
        Table out(2, 2);
        ::testing::internal::CaptureStderr();
        ReadArray2D(in.get(), 2, 2, out.rows.data());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.messages) << c.name;
        EXPECT_EQ(out.values, c.values) << c.name;
    }
}

TEST(VectorText, ReadIntArray2DTruncatesTowardZero) {
    TempFolder folder;
    TextFile in(folder, "2 2 1 3.7 -2.9");
    std::vector<int32_t> row0(1, 0), row1(1, 0);
    int32_t* rows[] = {row0.data(), row1.data()};
    ReadIntArray2D(in.get(), 2, 1, rows);
    EXPECT_EQ(row0[0], 3);
    EXPECT_EQ(row1[0], -2);
}

TEST(VectorText, Save3DArrayWritesHeaderAndScaledValues) {
    TempFolder folder;
    const double v[2][1][2] = {{{0.5, -1}}, {{2e-6, 3}}};
    const double* rows0[] = {v[0][0]};
    const double* rows1[] = {v[1][0]};
    const double* const* planes[] = {rows0, rows1};
    const std::string path = folder / "cube.txt";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Save3DArray(planes, path, 2, 1, 2), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Matrix saved to " + path + ".\n");
    // The header is 2 and then the sizes 2 1 2; the last index runs fastest. Values are multiplied
    // by 1e6 and written with six decimals, so 2e-6 comes out as 2.000000.
    EXPECT_EQ(TempFolder::Read(path),
              "2 2 1 2 500000.000000 -1000000.000000 2.000000 3000000.000000 ");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Save3DArray(planes, folder / "missing/cube.txt", 2, 1, 2), -1);
    EXPECT_NE(::testing::internal::GetCapturedStderr(), "");
}

TEST(VectorText, Save2DArrayAndVectorsGoThroughTheMatrixFormat) {
    TempFolder folder;
    const double row0[] = {1, 2, 3};
    const double row1[] = {-4, 0.5, 0};
    const double* rows[] = {row0, row1};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Save2DArray(rows, folder / "a.txt", 2, 3), 0);
    EXPECT_EQ(SaveVector(row1, folder / "v.txt", 2), 0);
    const int32_t ints[] = {7, -1};
    EXPECT_EQ(SaveIntVector(ints, folder / "i.txt", 2), 0);
    ::testing::internal::GetCapturedStdout();
    // The header is 1, rows, columns, 0, and the values follow row by row, times 1e6. A vector is
    // saved with the sizes n and 1.
    EXPECT_EQ(TempFolder::Read(folder / "a.txt"),
              "1 2 3 0 1000000.000000 2000000.000000 3000000.000000 -4000000.000000 "
              "500000.000000 0.000000 ");
    EXPECT_EQ(TempFolder::Read(folder / "v.txt"), "1 2 1 0 -4000000.000000 500000.000000 ");
    EXPECT_EQ(TempFolder::Read(folder / "i.txt"), "1 2 1 0 7000000.000000 -1000000.000000 ");
}

TEST(VectorText, WriteVectorsByValueOrAddress) {
    TempFolder folder;
    const std::string path = folder / "out.txt";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    const double values[] = {1.25, -2};
    const double* valuesAddress = values;
    const int32_t ints[] = {3, -4, 5};
    const int32_t* intsAddress = ints;
    // The four vectors follow one another in the same file under the header 2 1 n. Unlike the Save
    // functions, these write the values unscaled, and a count of 0 leaves just the header.
    WriteVector(values, file, 2);
    WriteVector(&valuesAddress, file, 1);
    WriteIntVector(ints, file, 3);
    WriteIntVector(&intsAddress, file, 0);
    std::fclose(file);
    EXPECT_EQ(TempFolder::Read(path),
              "2 1 2 1.250000 -2.000000 2 1 1 1.250000 2 1 3 3.000000 -4.000000 5.000000 "
              "2 1 0 ");
}

TEST(VectorText, PrintersWriteTheirFormats) {
    const double values[] = {1.5, -0.25, 3};
    const bool flags[] = {true, false};
    const int32_t ints[] = {4, -5, 6};
    const int16_t shorts[] = {-7};
    ::testing::internal::CaptureStdout();
    PrintArray("a", values, 3);
    PrintBoolArray("b", flags, 2);
    PrintIntArray("i", ints, 3);
    PrintShortArray("s", shorts, 1);
    PrintIntArray("e", ints, 0);
    PrintLabeledDouble("d", -1234.5);
    PrintSampleFrequency(16000);
    PrintLabeledBool("t", true);
    PrintLabeledBool("f", false);
    PrintNewline();
    // The value -1234.5 is exact in binary and lies midway between -1.234e+03 and -1.235e+03;
    // rounding to even gives the 4.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\na [3] {+1.500e+00,-2.500e-01,+3.000e+00}\n"
              "\nb [2] {T,f}\n"
              "i {4, -5, 6}\n"
              "s {-7}\n"
              "e {}\n"
              "d -1.234e+03\n"
              "The sample frequency in the setup file is:  16000\n"
              "t true\n"
              "f false\n"
              "\n");
}

TEST(VectorText, PrintArraySamplesShowsFivePositions) {
    std::vector<double> values(10);
    for (int i = 0; i < 10; ++i) values[i] = i;
    const double three[] = {1, 2, 3};
    ::testing::internal::CaptureStdout();
    // The samples sit at k * n / 5 in whole numbers for k = 0 to 4: indices 0, 2, 4, 6, 8 of ten
    // and 0, 0, 1, 1, 2 of three. The comma is missing after the array's last element, which the
    // samples of ten do not reach.
    PrintArraySamples("ten", values.data(), 10);
    PrintArraySamples("three", three, 3);
    PrintArraySamples("none", nullptr, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ten {+0.000e+00,+2.000e+00,+4.000e+00,+6.000e+00,+8.000e+00,}\n"
              "three {+1.000e+00,+1.000e+00,+2.000e+00,+2.000e+00,+3.000e+00}\n"
              "none {}\n");
}

TEST(VectorText, PointerAndErrorPrinters) {
    int target = 0;
    ::testing::internal::CaptureStdout();
    PrintLabeledPointer("p", &target);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    char expected[64];
    // How %p looks depends on the C library, so the expected text is made with the same format
    // instead of being written out.
    std::snprintf(expected, sizeof expected, "p 0x%p\n", static_cast<void*>(&target));
    EXPECT_EQ(printed, expected);
    ::testing::internal::CaptureStderr();
    PrintError("bad value");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad value");
}

TEST(VectorText, StopwatchRunsOnProcessorTime) {
    StopwatchStop();
    EXPECT_EQ(stopwatchStart, -1.0);
    StopwatchStart();
    EXPECT_GE(stopwatchStart, 0.0);
    const double started = stopwatchStart;
    // Work until the processor clock moves on.
    volatile double sink = 0.0;
    // The volatile sink keeps the compiler from dropping the work, and the limit ends the loop if
    // the clock stands still. The strict comparisons below need the clock to have moved.
    for (long i = 0; i < 2000000000L && StopwatchTime() <= started; ++i) sink = sink + 1.0;
    EXPECT_GT(StopwatchTime(), started);
    StopwatchRestart();
    EXPECT_GT(stopwatchStart, started);
    StopwatchStop();
    EXPECT_EQ(stopwatchStart, -1.0);
    // Stopping does not turn a start of -2 into -1.
    stopwatchStart = -2.0;
    StopwatchStop();
    EXPECT_EQ(stopwatchStart, -2.0);
    stopwatchStart = -1.0;
}

}  // namespace
}  // namespace kelvora::linalg
