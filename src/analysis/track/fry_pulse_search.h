// The similarity search of the vocal-fry detector (vocal_fry.h). A pulse is a
// sharp peak of the 100-1500 Hz band's 2 ms sub-frame power; its similarity is
// the best normalised correlation of the band signal around it with the band
// signal around each pulse 4 .. L-1 sub-frames before it, at alignments of
// -40 .. 40 samples in steps of 5. The search reads the sub-frame powers and
// the band signal only, never the F0 codes, so it may run as soon as those
// two are final, and a detector over the whole signal can take its answers:
//
//   FryPulseSearch search(rec);
//   if (search.PeakKind(k) == kFryPulse) best = search.Best(k, isPulse);
//
// PulseSimilarities (analysis/record/pulse_similarities.h) holds the answers
// of a search run ahead (see fry_similarity_follower.h), with the settings it
// ran with.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analysis/record/band_signal_track.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/pulse_similarities.h"
#include "analysis/track/vocal_fry.h"

namespace kelvora {

struct FeatExtr;

// The settings the search reads from a record.
PulseSearchSettings SearchSettingsOf(const FeatExtr& rec);

struct FryPulseSearch {
    explicit FryPulseSearch(const FeatExtr& rec);

    const FrameTrack& P;       // sub-frame power of the 100-1500 Hz band
    const BandSignalTrack& x;  // the band signal
    PulseSearchSettings s;
    std::vector<long long> squares = {};  // running sums of squares (PrepareSquares)
    int squaresFrom = 0;

    // Reference sample of sub-frame k.
    int Centre(int k) const { return s.sub * k - s.shift / 2 + s.sub / 2; }

    // What the power alone makes of sub-frame k: 0 (no local maximum), a
    // rejected peak, or a pulse. Reads P[k - 5 .. k + 5].
    int16_t PeakKind(int k) const;

    // The best similarity of the pulse k with the pulses kp of sub-frames
    // k - L + 1 .. k - 4 above kFryFirstTested (isPulse(kp) tells which are
    // pulses); 0 when none correlates positively. Reads the band signal from
    // LowestSampleRead(k) to HighestSampleRead(k).
    template <typename IsPulse>
    double Best(int k, IsPulse isPulse) {
        double e0 = WindowEnergy(k);
        double best = 0.0;
        for (int d = 4; d <= s.lookBack - 1; ++d) {
            int kp = k - d;
            if (kp <= kFryFirstTested) break;
            if (!isPulse(kp)) continue;
            PrepareSquares(kp);
            for (int sigma = -kMaxShift; sigma <= kMaxShift; sigma += kShiftStep)
                best = std::max(best, Similarity(k, kp, sigma, e0));
        }
        return best;
    }
    int LowestSampleRead(int k) const;
    int HighestSampleRead(int k) const;

    static constexpr int kShiftStep = 5;  // samples between the compared alignments
    static constexpr int kMaxShift = 40;  // alignments -40 .. 40 samples
    static constexpr int kWindowLead =
        40;  // the compared window starts 40 samples before the pulse

  private:
    int Rise(int k, int dir) const;
    void PrepareSquares(int kp);
    double Similarity(int k, int kp, int sigma, double e0) const;
    double WindowEnergy(int k) const;
};

// sum a[t] b[t] over t < n, exact in 64 bits (the window correlations of the
// search).
long long SampleDot(const int16_t* a, const int16_t* b, int n);

}  // namespace kelvora
