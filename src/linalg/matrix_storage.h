// Row tables of the Matrix record (internal to the library). All rows of one table,
// row 0 included, are carved from one zeroed block, which keeps the rows of a matrix
// together in memory. The block's address sits in the slot before entry 0 of the
// table, so that release needs neither the row nor the column count.
#pragma once

#include <cstdint>

namespace kelvora::linalg {

// Table of rows + 1 row pointers, each row of cols + 1 zeroed doubles; null when the
// memory cannot be had.
double** AllocateRows(int32_t rows, int32_t cols);
// Releases what AllocateRows returned; null is allowed.
void ReleaseRows(double** table);

}  // namespace kelvora::linalg
