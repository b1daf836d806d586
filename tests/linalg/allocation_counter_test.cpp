#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<int64_t> allocations{0};

void* CountedAllocation(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

// Kept out of line: inlined into a delete expression, free() would look to the compiler
// like the release of memory that came from new.
[[gnu::noinline]] void CountedRelease(void* p) noexcept {
    std::free(p);
}

}  // namespace

// Every form of new and delete that the program uses goes through malloc and free, so
// the pairs stay matched under the sanitizers.
void* operator new(std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = CountedAllocation(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    CountedRelease(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    CountedRelease(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    CountedRelease(p);
}

namespace kelvora::linalg::testing {

int64_t AllocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

namespace {

TEST(AllocationCounter, CountsVectorsAndNothingElse) {
    const int64_t before = AllocationCount();
    int onStack[4] = {1, 2, 3, 4};
    EXPECT_EQ(AllocationCount(), before);
    auto vector = std::make_unique<std::vector<int>>(onStack, onStack + 4);
    EXPECT_EQ(AllocationCount(), before + 2);
    vector.reset();
    EXPECT_EQ(AllocationCount(), before + 2);
}

}  // namespace
}  // namespace kelvora::linalg::testing
