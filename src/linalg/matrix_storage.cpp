#include "linalg/matrix_storage.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace kelvora::linalg {

double** AllocateRows(int32_t rows, int32_t cols) {
    if (rows < 0 || cols < 0) return nullptr;
    const size_t rowLength = static_cast<size_t>(cols) + 1;
    const size_t rowCount = static_cast<size_t>(rows) + 1;
    // Refuse sizes whose byte count cannot be represented (both counts are below 2^31,
    // so the element count itself cannot overflow).
    if (rowCount * rowLength > PTRDIFF_MAX / sizeof(double)) return nullptr;
    double* block = new (std::nothrow) double[rowCount * rowLength]();
    double** slots = new (std::nothrow) double*[rowCount + 1]();
    if (block == nullptr || slots == nullptr) {
        delete[] block;
        delete[] slots;
        return nullptr;
    }
    slots[0] = block;
    double** table = slots + 1;
    for (size_t i = 0; i < rowCount; ++i) table[i] = block + i * rowLength;
    return table;
}

void ReleaseRows(double** table) {
    if (table == nullptr) return;
    double** slots = table - 1;
    delete[] slots[0];
    delete[] slots;
}

}  // namespace kelvora::linalg
