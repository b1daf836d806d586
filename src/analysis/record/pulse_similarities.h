// The answers of the vocal-fry detector's similarity search (the search is
// analysis/track/fry_pulse_search.h), as a search run ahead of the detector
// hands them over and as a record keeps them for later post-processing:
//
//   rec.keptFry.Keep(found, rec.subframePowerLow);   // after the extraction
//   const PulseSimilarities* known = rec.keptFry.For(rec.subframePowerLow);
//   if (known != nullptr && known->Serves(settings, from, to)) best = known->At(k);
#pragma once

#include <cstdint>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

constexpr int kFryFirstTested = 5;  // sub-frames before this one are never tested or compared

// The settings a similarity search reads, from the record's vocal-fry
// settings, frame shift and band signal.
struct PulseSearchSettings {
    int sub = 0;             // sub-frame length, samples
    int shift = 0;           // frame shift, samples
    int lookBack = 0;        // sub-frames searched back for earlier pulses (L)
    int window = 0;          // compared window, samples (R)
    int powerThreshold = 0;  // rise and fall a pulse needs
    int signalLength = 0;    // samples of the band signal that count
    bool operator==(const PulseSearchSettings&) const = default;
};

// The best similarity of every pulse of sub-frames kFryFirstTested .. last,
// each pulse found by the sub-frame power alone and compared only with such
// pulses (as the detector does over a range that starts at frame 0).
struct PulseSimilarities {
    PulseSearchSettings settings;
    int last = -1;
    std::vector<int> pulses;  // sub-frames, ascending
    std::vector<double> best;

    // Whether a detector with these settings testing sub-frames
    // kFryFirstTested .. to may take the answers.
    bool Serves(const PulseSearchSettings& s, int from, int to) const {
        return s == settings && from == kFryFirstTested && to <= last;
    }
    // The similarity found for pulse k (0 when k was no pulse).
    double At(int k) const;
};

// Similarities a record keeps from the search that followed its extraction,
// with a stamp of the sub-frame powers they were found on: they answer for
// the record only while its powers are the same (a new extraction, a load or
// a sub-band pass that changes them makes them useless).
class KeptPulseSimilarities {
  public:
    void Keep(const PulseSimilarities& found, const FrameTrack& subframePower);
    void Forget();
    // The kept similarities when `subframePower` is what they were found on,
    // else null.
    const PulseSimilarities* For(const FrameTrack& subframePower) const;

  private:
    bool held_ = false;
    uint64_t stamp_ = 0;
    PulseSimilarities found_;
};

}  // namespace kelvora
