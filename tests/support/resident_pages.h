// How much physical memory a range takes now, for tests that guard a memory
// saving without timing anything:
//
//   EXPECT_EQ(testing::ResidentPages(block, bytes), 0u);
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvora::testing {

// Pages touching [p, p + bytes) that take physical memory now (the partial
// pages at both ends counted); SIZE_MAX when the system cannot tell. Reading
// a never-written page maps the shared zero page, which counts.
inline size_t ResidentPages(const void* p, size_t bytes) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~(page - 1);
    const uintptr_t to = reinterpret_cast<uintptr_t>(p) + bytes;
    std::vector<unsigned char> in((to - from + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

}  // namespace kelvora::testing
