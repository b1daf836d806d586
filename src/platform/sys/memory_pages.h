// Memory pages that cost nothing until written, and pages given back before
// their buffer ends.
//
//   sys::ZeroPages band(n * sizeof(int16_t));   // reads 0; no physical memory yet
//   auto* x = static_cast<int16_t*>(band.data());
//   x[i] = v;                                    // only the written pages are taken
//   sys::ReleasePages(samples, bytesAlreadyRead); // those pages read 0 from now on
//
// A long recording's per-sample arrays are hundreds of megabytes; a pass that
// writes them front to back, or reads them once front to back, needs only the
// pages it is at.
#pragma once

#include <cstddef>

namespace kelvora::sys {

// A block of anonymous memory, zero on every byte, that takes physical memory
// only for the pages written. Throws std::bad_alloc when the block cannot be
// mapped. Moves, never copies.
class ZeroPages {
  public:
    ZeroPages() = default;
    explicit ZeroPages(size_t bytes);
    ~ZeroPages();
    ZeroPages(ZeroPages&& other) noexcept;
    ZeroPages& operator=(ZeroPages&& other) noexcept;
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;

    void* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

// Gives the whole pages inside [p, p + bytes) back to the system; partial
// pages at either end are kept. What the released pages held is lost: the
// caller must not read them again before writing (anonymous memory reads 0).
// Memory of any allocator may be passed, as long as the caller owns the range.
// A caller that gives a buffer back front to back passes in `done` the bytes
// an earlier call gave back: only the page cut at that end and the pages
// after it are looked at again.
void ReleasePages(void* p, size_t bytes, size_t done = 0);

// What a caller that gives a buffer back front to back gives back at a time
// at least: each release costs the system a flush of the address
// translations, whatever its length.
constexpr size_t kReleaseStepBytes = 512 * 1024;

// Asks the system to back the 2 MB-aligned stretches inside [p, p + bytes)
// with 2 MB pages as they are first written, so that a buffer written whole
// takes one page fault per 2 MB instead of one per 4 KB page (each fault is
// costly, most of all in a virtual machine). Only for buffers that are
// written whole or front to back: one written byte takes its whole 2 MB. Where
// the system has no such pages, pages stay 4 KB.
void PreferLargePages(void* p, size_t bytes);

// From now on every block of 256 KB or more (a frame track, a work area, an
// image) is mapped on its own and unmapped when freed. The allocator would
// otherwise raise that threshold as such blocks are freed and serve later
// ones from its heaps, where the freed tracks of one analysis stay resident
// amid those of the next. Called once at the start of the program.
void MapLargeBlocksApart();

}  // namespace kelvora::sys
