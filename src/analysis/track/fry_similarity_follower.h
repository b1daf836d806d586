// The vocal-fry detector's similarity search run behind the frame loop of an
// extraction over the whole signal (or behind the sub-band pass, which tells
// its progress the same way), which then needs the 100-1500 Hz band signal no
// more: the search takes each stretch as soon as the loop has
// finished its sub-frame powers and band signal, and gives the band signal's
// pages back behind it. A one-hour recording so never holds its whole band
// signal.
//
//   FrySimilarityFollower follower(rec, /*search=*/true);
//   ExtractFrameFeatures(rec, rec.samples, rec.nstotal, &follower);
//   PostProcessFeatures(rec, follower.Found());   // the detector takes the answers
//
// The answers are those the detector finds itself over frames 0 .. the last
// (fry_pulse_search.h): a pulse's similarity reads only the sub-frame powers
// and the band signal. Afterwards the band signal reads 0 (GivenBack()): a
// detector on another range or with other settings needs it computed again
// (fry_band_signal.h), which also runs this search behind its own pass.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/track/fry_pulse_search.h"
#include "platform/sys/memory_pages.h"

namespace kelvora {

struct FeatExtr;

class FrySimilarityFollower final : public FrameLoopFollower {
  public:
    // Band signal samples given back at a time.
    static constexpr long long kReleaseStep = sys::kReleaseStepBytes / sizeof(int16_t);

    // The record's tracks are sized for the run. Without `search` (the
    // detector will not run) it only gives the band signal back, `releaseStep`
    // samples or more at a time.
    FrySimilarityFollower(FeatExtr& rec, bool search, long long releaseStep = kReleaseStep);

    void Passed(int frames) override;
    void Finished() override;

    // The similarities of every pulse up to the detector's last sub-frame once
    // the loop has finished; null before, or when not searching.
    const PulseSimilarities* Found() const { return finished_ && search_ ? &found_ : nullptr; }

  private:
    // Searches sub-frames next_ .. end-1 and gives back the band signal no
    // later sub-frame reads. Under mutex_.
    void SearchUpTo(int end);
    // The first sub-frame whose search reads a value the loop may still
    // change, with frames 0 .. frames-1 finished.
    int ReadyEnd(int frames) const;
    int16_t KindOf(int k);

    FeatExtr& rec_;
    bool search_;
    FryPulseSearch pulses_;
    PulseSimilarities found_;
    int lastSubframe_;  // the detector's last tested sub-frame
    std::mutex mutex_;
    std::atomic<int> front_{0};
    int next_ = kFryFirstTested;  // the next sub-frame to search
    std::vector<int16_t> kinds_;  // PeakKind of sub-frames kindsFrom_ .. next_-1
    int kindsFrom_ = 0;
    long long releaseStep_;
    long long released_ = 0;  // band signal samples given back
    bool finished_ = false;
};

}  // namespace kelvora
