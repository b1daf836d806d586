// Text output of matrices and the reader of stacked complex matrices.
#include <cstdio>
#include <fstream>
#include <string>

#include "base/settings_file.h"
#include "linalg/matrix.h"

namespace kelvora::linalg {

// Matrices go to standard output or to a text file, and stacks of complex matrices come back from
// one. The isComplex flag selects the layout when printing and saving, whereas the reader writes
// both part tables without looking at it. The saved layout differs from the one read here:
// SaveMatrix begins with 1, while ReadMatrixArray3D expects 3.
void PrintMatrixSize(const std::string& label, const Matrix& m) {
    std::printf("%s [%d,%d]\n", label.c_str(), m.rows, m.cols);
}

void PrintMatrix(const std::string& label, const Matrix& m) {
    std::printf("\n");
    PrintMatrixSize(label, m);
    for (int32_t i = 1; i <= m.rows; ++i) {
        if (m.isComplex) {
            for (int32_t j = 1; j <= m.cols; ++j)
                std::printf("%+.1e %+.1ei  ", m.re[i][j], m.im[i][j]);
            std::printf("\n");
        } else {
            std::printf("| ");
            for (int32_t j = 1; j <= m.cols; ++j) {
                std::printf("%+.3e ", m.re[i][j]);
                if (m.re[i][j] > 0.0) std::printf(" ");
            }
            std::printf("|\n");
        }
    }
}

int SaveMatrix(const std::string& path, const Matrix& m) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        std::fprintf(stderr, "[linalg] Cannot write the matrix file %s.\n", path.c_str());
        return -1;
    }
    // No line breaks are written, so row boundaries can be recovered only from the column count in
    // this header.
    std::fprintf(file, "%d %d %d %d ", 1, m.rows, m.cols, m.isComplex ? 1 : 0);
    for (int32_t i = 1; i <= m.rows; ++i) {
        for (int32_t j = 1; j <= m.cols; ++j) {
            // %f keeps six decimals, so the factor preserves twelve decimals of the element:
            // 0.0000012345678 is written as 1.234568. Whoever reads the file has to divide by
            // 1000000.
            if (m.isComplex)
                std::fprintf(file, "%f %f ", m.re[i][j] * 1000000, m.im[i][j] * 1000000);
            else
                std::fprintf(file, "%f ", m.re[i][j] * 1000000);
        }
    }
    std::fclose(file);
    std::printf("Matrix saved to %s.\n", path.c_str());
    return 0;
}

// The d1 records must already be complex matrices of at least d2 x d3, because nothing is
// allocated here.
int ReadMatrixArray3D(const std::string& path, Matrix* matrices, int32_t d1, int32_t d2,
                      int32_t d3) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "[linalg] Cannot open the matrix file %s.\n", path.c_str());
        return -1;
    }
    std::string token;
    if (in >> token && ParseInt(token) != 3)
        std::fprintf(stderr,
                     "Attempted to read a 3D matrix from file. Yet, the matrix in the file does "
                     "not have 3 dimensions.\n");
    const int32_t expected[3] = {d1, d2, d3};
    bool sizesMatch = true;
    for (int32_t size : expected) {
        // A file that ends within the header also returns 0, with the matrices untouched.
        if (!(in >> token)) return 0;
        // All three sizes are consumed even after a mismatch, so that the next token is the first
        // value.
        if (ParseInt(token) != size) sizesMatch = false;
    }
    if (!sizesMatch)
        std::fprintf(stderr,
                     "Attemped to read a 3D matrix from file. Yet, the matrix in the file does "
                     "not contain the expected dimensions.\n");
    // Only the caller's sizes drive the loops, whatever the file claims; the values stop
    // where the file ends.
    for (int32_t c = 0; c < d3; ++c) {
        for (int32_t b = 0; b < d2; ++b) {
            for (int32_t a = 0; a < d1; ++a) {
                // Elements not reached keep their earlier contents, so a result of 0 does not
                // prove that the stack was filled.
                if (!(in >> token)) return 0;
                // With d1 = 2, the first two pairs go to element (1, 1) of matrices[0] and
                // matrices[1], and the third to (2, 1) of matrices[0] if d2 > 1.
                matrices[a].re[b + 1][c + 1] = ParseDouble(token);
                if (!(in >> token)) return 0;
                matrices[a].im[b + 1][c + 1] = ParseDouble(token);
            }
        }
    }
    return 0;
}

}  // namespace kelvora::linalg
