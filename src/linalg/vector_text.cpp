// Text readers and writers of arrays and the diagnostic printers of vector_utilities.h.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/settings_file.h"
#include "linalg/vector_utilities.h"

namespace kelvora::linalg {

namespace {

// The next whitespace-separated token; false at the end of the file.
bool NextToken(std::FILE* file, std::string& token) {
    token.clear();
    // fgetc returns an int so that EOF stays distinct from every byte value. The space that ends a
    // token is consumed with it, and the next call starts after it.
    int c = std::fgetc(file);
    while (c != EOF && std::isspace(c)) c = std::fgetc(file);
    while (c != EOF && !std::isspace(c)) {
        token.push_back(static_cast<char>(c));
        c = std::fgetc(file);
    }
    // An empty token means that the file ended before a non-space character; a token cut short by
    // the end still counts.
    return !token.empty();
}

// Returns 0.0 at the end of the file and sets ended, which alone tells this apart from a stored
// zero.
double NextNumber(std::FILE* file, bool& ended) {
    std::string token;
    ended = !NextToken(file, token);
    return ended ? 0.0 : ParseDouble(token);
}

// Reads the header of a two-dimensional array and reports what does not match; false
// when the file ends inside it.
bool ReadArray2DHeader(std::FILE* file, int32_t size1, int32_t size2) {
    bool ended = false;
    const double dimensions = NextNumber(file, ended);
    if (ended) return false;
    if (dimensions != 2.0)
        std::fputs(
            "Attempted to read a 2D array from file. Yet, the array in the file does not "
            "have 2 dimensions.",
            stderr);
    const double first = NextNumber(file, ended);
    if (ended) return false;
    const double second = NextNumber(file, ended);
    if (ended) return false;
    // The sizes were read as doubles and are compared as such. A mismatch is only reported: the
    // caller goes on reading by its own size1 and size2.
    if (first != size1 || second != size2)
        std::fputs(
            "Attemped to read a 2D array from file. Yet, the array in the file does not "
            "contain the expected dimensions.",
            stderr);
    return true;
}

// The values of a two-dimensional array, first index innermost, handed to store(j, i).
template <class Store>
void ReadArray2DValues(std::FILE* file, int32_t size1, int32_t size2, Store store) {
    if (!ReadArray2DHeader(file, size1, size2)) return;
    for (int32_t i = 0; i < size2; ++i) {
        // With size1 = 2 and size2 = 3 the file order, as (j, i), is (0, 0), (1, 0), (0, 1), (1,
        // 1), (0, 2), (1, 2).
        for (int32_t j = 0; j < size1; ++j) {
            bool ended = false;
            const double value = NextNumber(file, ended);
            // Elements stored before the end of the file keep their new values; the rest are left
            // as the caller had them.
            if (ended) return;
            store(j, i, value);
        }
    }
}

// "2 1 n " then each value by format.
template <class T>
void WriteValues(const T* values, std::FILE* file, int32_t n, const char* format) {
    // The header is the one ReadArray2DHeader expects: two dimensions, then sizes 1 and n, so a
    // written vector reads back with size1 = 1 and size2 = n. The format must suit T, as fprintf
    // does not convert.
    std::fprintf(file, "2 %d %d ", 1, n);
    for (int32_t i = 0; i < n; ++i) std::fprintf(file, format, values[i]);
}

// label " {" then each value by format with ", " between, then "}\n".
template <class T>
void PrintList(const char* label, const T* values, int32_t n) {
    std::printf("%s {", label);
    // An int16_t argument is promoted to int in a variadic call, so %d fits both element types in
    // use.
    for (int32_t i = 0; i < n; ++i) std::printf(i + 1 < n ? "%d, " : "%d", values[i]);
    std::printf("}\n");
}

}  // namespace

// Goes through a double, which also accepts the form WriteIntVector gives, 7 as 7.000000.
int32_t ReadInt(std::FILE* file) {
    bool ended = false;
    return TruncateToInt(NextNumber(file, ended));
}

double ReadDouble(std::FILE* file) {
    bool ended = false;
    return NextNumber(file, ended);
}

void ReadDoublePair(std::FILE* file, double out[2]) {
    out[0] = ReadDouble(file);
    out[1] = ReadDouble(file);
}

void ReadArray2D(std::FILE* file, int32_t size1, int32_t size2, double* const* out) {
    ReadArray2DValues(file, size1, size2,
                      [out](int32_t j, int32_t i, double value) { out[j][i] = value; });
}

void ReadIntArray2D(std::FILE* file, int32_t size1, int32_t size2, int32_t* const* out) {
    ReadArray2DValues(file, size1, size2, [out](int32_t j, int32_t i, double value) {
        out[j][i] = TruncateToInt(value);
    });
}

// %f keeps six decimals, so the factor of one million saves small values: 0.0000015 is written as
// 1.500000. A reader has to divide by the same factor.
int Save3DArray(const double* const* const* values, const std::string& path, int32_t d1, int32_t d2,
                int32_t d3) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "[linalg] Cannot write the array file %s.\n", path.c_str());
        return -1;
    }
    std::fprintf(file, "%d %d %d %d ", 2, d1, d2, d3);
    for (int32_t a = 0; a < d1; ++a)
        for (int32_t b = 0; b < d2; ++b)
            for (int32_t c = 0; c < d3; ++c) std::fprintf(file, "%f ", values[a][b][c] * 1000000);
    std::fclose(file);
    std::printf("Matrix saved to %s.\n", path.c_str());
    return 0;
}

int Save2DArray(const double* const* rows, const std::string& path, int32_t rowCount,
                int32_t colCount) {
    Matrix m = NewMatrixFromRows(rows, rowCount, colCount);
    // The result is held while the temporary matrix is freed, so the matrix is released on failure
    // too.
    const int result = SaveMatrix(path, m);
    FreeMatrix(m);
    return result;
}

// Saved as a matrix of n rows and one column, unlike WriteVector, whose header gives 1 by n.
int SaveVector(const double* values, const std::string& path, int32_t n) {
    Matrix m = NewMatrixFromColumnMajor(values, n, 1);
    const int result = SaveMatrix(path, m);
    FreeMatrix(m);
    return result;
}

int SaveIntVector(const int32_t* values, const std::string& path, int32_t n) {
    // A negative n gives an empty copy, since an end pointer before the start is no valid range.
    // Every int32_t is exact as a double.
    std::vector<double> widened(values, values + (n > 0 ? n : 0));
    return SaveVector(widened.data(), path, n);
}

void WriteVector(const double* values, std::FILE* file, int32_t n) {
    WriteValues(values, file, n, "%f ");
}

void WriteVector(const double* const* address, std::FILE* file, int32_t n) {
    WriteVector(*address, file, n);
}

void WriteIntVector(const int32_t* values, std::FILE* file, int32_t n) {
    // Gives the text %f would give for the same whole number, without converting to double.
    WriteValues(values, file, n, "%d.000000 ");
}

void WriteIntVector(const int32_t* const* address, std::FILE* file, int32_t n) {
    WriteIntVector(*address, file, n);
}

void PrintError(const char* text) {
    std::fputs(text, stderr);
}

void PrintLabeledDouble(const char* label, double x) {
    std::printf("%s %+.3e\n", label, x);
}

void PrintSampleFrequency(int32_t x) {
    std::printf("The sample frequency in the setup file is: ");
    std::printf(" %d\n", x);
}

void PrintLabeledBool(const char* label, bool b) {
    std::printf("%s %s\n", label, b ? "true" : "false");
}

void PrintLabeledPointer(const char* label, const void* p) {
    std::printf("%s 0x%p\n", label, p);
}

void PrintArray(const char* label, const double* values, int32_t n) {
    std::printf("\n%s [%d] {", label, n);
    for (int32_t i = 0; i < n; ++i) std::printf(i + 1 < n ? "%+.3e," : "%+.3e}\n", values[i]);
}

void PrintBoolArray(const char* label, const bool* flags, int32_t n) {
    std::printf("\n%s [%d] {", label, n);
    for (int32_t i = 0; i < n; ++i) std::printf(i + 1 < n ? "%s," : "%s}\n", flags[i] ? "T" : "f");
}

void PrintArraySamples(const char* label, const double* values, int32_t n) {
    std::printf("%s {", label);
    // Five positions a fifth of the length apart, accumulated in double; an empty array
    // has none to show.
    double position = 0.0;
    // With n = 10 the indices are 0, 2, 4, 6, 8; with n = 3 they are 0, 0, 1, 1, 2, so short
    // arrays repeat samples. The last position, about 4n / 5, stays below n.
    for (int k = 0; k < 5 && n > 0; ++k) {
        const int32_t i = static_cast<int32_t>(position);
        std::printf("%+.3e", values[i]);
        if (i < n - 1) std::printf(",");
        position += n / 5.0;
    }
    std::printf("}\n");
}

void PrintIntArray(const char* label, const int32_t* values, int32_t n) {
    PrintList(label, values, n);
}

void PrintShortArray(const char* label, const int16_t* values, int32_t n) {
    PrintList(label, values, n);
}

void PrintNewline() {
    std::printf("\n");
}

}  // namespace kelvora::linalg
