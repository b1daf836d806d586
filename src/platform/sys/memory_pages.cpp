/*
 * Controls memory by whole pages through mmap, madvise and mallopt. ZeroPages owns one anonymous
 * mapping and passes it on when moved, while ReleasePages and PreferLargePages round a range owned
 * by the caller to page boundaries before advising the kernel.
 */
#include "platform/sys/memory_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace kelvora::sys {

namespace {

size_t PageSize() {
    static const size_t page = [] {
        long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? static_cast<size_t>(v) : size_t{4096};
    }();
    return page;
}

}  // namespace

ZeroPages::ZeroPages(size_t bytes) {
    // mmap refuses a length of 0, so an empty block keeps a null pointer and the destructor skips
    // munmap.
    if (bytes == 0) return;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    data_ = p;
    size_ = bytes;
}

ZeroPages::~ZeroPages() {
    if (data_ != nullptr) munmap(data_, size_);
}

ZeroPages::ZeroPages(ZeroPages&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ZeroPages& ZeroPages::operator=(ZeroPages&& other) noexcept {
    if (this != &other) {
        // The local takes this object's mapping and unmaps it at the end of the block.
        ZeroPages old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

void ReleasePages(void* p, size_t bytes, size_t done) {
    const size_t page = PageSize();
    auto from = reinterpret_cast<uintptr_t>(p);
    // Rounds the start up and the end down. With 4096-byte pages, p at 4196 and 12000 bytes give
    // 8192 to 12288, one page. A done of 5000 ends at 9196, inside that page, so it starts at 8192
    // again; the max keeps a small done from reaching below p.
    uintptr_t first = std::max((from + page - 1) / page * page, (from + done) / page * page);
    uintptr_t last = (from + bytes) / page * page;
    if (p == nullptr || last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

void PreferLargePages(void* p, size_t bytes) {
    constexpr uintptr_t kLargePage = 2u << 20;
    auto from = reinterpret_cast<uintptr_t>(p);
    uintptr_t first = (from + kLargePage - 1) / kLargePage * kLargePage;
    uintptr_t last = (from + bytes) / kLargePage * kLargePage;
    if (p == nullptr || last <= first) return;
    madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint: errors ignored
}

void MapLargeBlocksApart() {
    constexpr int kLargeBlock = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);  // a fixed threshold: glibc no longer moves it
}

}  // namespace kelvora::sys
