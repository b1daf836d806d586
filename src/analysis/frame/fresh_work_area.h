// A frame-analysis work area for one more thread (a worker of the frame
// loop): it takes over what the stages read of a given work area (its
// settings, its shared tables and its built Hann windows) and starts with
// every other array at 0, in memory that takes physical pages only where a
// stage writes. A frame of F samples writes about F values of each
// 4096-value array, so a worker holds a fraction of the 1.4 MB that a copy of
// the whole area writes.
//
//   FreshWorkArea w(rec.analysis);      // the record's settings, its own arrays
//   AnalyzeFrameF0Candidates(*w, x);    // the bits the record's area gives
//   AnalyzeFrameSpectralFeatures(*w, y);
//
// The stages write every value of a frame's analysis before they read it, so
// the contents of a work area's arrays never reach a result: a fresh area
// gives the bits of the area it was made from.
#pragma once

#include "analysis/frame/frame_analysis.h"
#include "platform/sys/memory_pages.h"

namespace kelvora {

class FreshWorkArea {
  public:
    // An area as a value-initialised FrameAnalysis{} starts: the defaults,
    // every array 0.
    FreshWorkArea();
    // The area reads from's geometry (not copied) and shares its tables.
    explicit FreshWorkArea(const FrameAnalysis& from);
    ~FreshWorkArea();
    FreshWorkArea(const FreshWorkArea&) = delete;
    FreshWorkArea& operator=(const FreshWorkArea&) = delete;

    FrameAnalysis& operator*() const { return *area_; }
    FrameAnalysis* operator->() const { return area_; }

  private:
    sys::ZeroPages pages_;
    FrameAnalysis* area_ = nullptr;  // built in pages_
};

}  // namespace kelvora
