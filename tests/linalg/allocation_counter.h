// Counts the allocations made through operator new in this test program, so that a test
// can tell whether a routine made a work vector. The replacement operators live in
// allocation_counter_test.cpp.
#pragma once

#include <cstdint>

namespace kelvora::linalg::testing {

// Number of operator new calls since the program started.
int64_t AllocationCount();

}  // namespace kelvora::linalg::testing
