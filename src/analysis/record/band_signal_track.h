// The per-sample band signals of a record (100-1500 Hz signal, 500-4000 Hz
// envelope): 16-bit arrays as long as the recording whose entries read 0
// until written and whose pages take memory only once written. The frame
// loop writes them front to back; an hour of 16 kHz is 115 MB each, which a
// zero-filled vector would take at once, before the first frame.
//
//   rec.lowBandWave.AssignZeros(rec.nstotal + 100);   // no memory yet
//   rec.lowBandWave[pos] = v;                         // the page of pos is taken
//   rec.lowBandWave.GiveBack(done);                   // entries before done read 0 again
//
// Once pages are given back the track no longer holds the signal: GivenBack()
// tells, until fresh pages are assigned or a pass that writes every entry
// (the frame loop, the sub-band pass) calls MarkWhole.
//
// Fresh pages that nothing has written read 0 everywhere: ReadsZero() tells,
// so that a reader may answer without touching pages that would each take
// memory when read. Every writable access (data(), [], begin(), end())
// counts as a write.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/sys/memory_pages.h"

namespace kelvora {

class BandSignalTrack {
  public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    int16_t* data() {
        MarkWritten();
        return static_cast<int16_t*>(pages_.data());
    }
    const int16_t* data() const { return static_cast<const int16_t*>(pages_.data()); }
    int16_t& operator[](size_t i) { return data()[i]; }
    int16_t operator[](size_t i) const { return data()[i]; }
    int16_t* begin() { return data(); }
    int16_t* end() { return data() + size_; }
    const int16_t* begin() const { return data(); }
    const int16_t* end() const { return data() + size_; }

    // n entries of 0 in fresh pages (the old contents go); 0 gives the memory back.
    void AssignZeros(size_t n) {
        pages_ = sys::ZeroPages();
        size_ = 0;
        pages_ = sys::ZeroPages(n * sizeof(int16_t));
        sys::PreferLargePages(pages_.data(), pages_.size());  // written front to back
        size_ = n;
        givenBack_ = false;
        zero_.store(true, std::memory_order_relaxed);
    }

    // True while every entry reads 0 because nothing has written since the
    // pages were assigned.
    bool ReadsZero() const { return zero_.load(std::memory_order_relaxed); }

    // Gives the whole pages of entries 0 .. n-1 back (n is cut to the size);
    // they read 0 from now on.
    // A caller that gives the track back front to back passes in `done` the
    // entries its earlier calls gave back (see sys::ReleasePages).
    void GiveBack(size_t n, size_t done = 0) {
        givenBack_ = true;
        sys::ReleasePages(data(), std::min(n, size_) * sizeof(int16_t), done * sizeof(int16_t));
    }
    bool GivenBack() const { return givenBack_; }
    void MarkWhole() { givenBack_ = false; }

    bool operator==(const BandSignalTrack& other) const {
        return std::equal(begin(), end(), other.begin(), other.end());
    }

  private:
    // Writers on several threads at once: the flag is stored only while set.
    void MarkWritten() {
        if (zero_.load(std::memory_order_relaxed)) zero_.store(false, std::memory_order_relaxed);
    }

    sys::ZeroPages pages_;
    size_t size_ = 0;
    bool givenBack_ = false;
    std::atomic<bool> zero_{true};
};

}  // namespace kelvora
