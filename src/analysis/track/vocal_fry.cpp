#include "analysis/track/vocal_fry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/f0_reliability.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/fry_pulse_search.h"
#include "platform/sys/parallel_work.h"

namespace kelvora {

namespace {

constexpr int kHighBandExcess = 300;  // high band 3 dB above the sonorant band
constexpr int kMaxPeriodicLag = 227;  // longest lag of a periodic frame at a pulse, samples
constexpr int kMaxRegionLag = 159;    // longest lag of a periodic frame that ends a region walk
constexpr int kWalkCountLimit =
    15;                          // sub-frames of high-band or periodic frames that stop the walk
constexpr int kRegionLead = 5;   // sub-frames added before a region
constexpr int kRegionTail = 10;  // sub-frames added after the fry pulse that ends a region

bool IsFry(int16_t flags) {
    return (flags & kFryBits) != 0;
}

struct Detector {
    FeatExtr& r;
    FrameTrack& flags;
    FryPulseSearch search;  // reads the sub-frame power and the band signal
    int L;                  // sub-frames searched back for earlier pulses
    int periodicityThreshold;
    double similarityThreshold;
    const PulseSimilarities* known;  // a search run ahead, or null

    bool PeriodicFrame(int f, int maxLag) const {
        int lag = r.f0cand[0][f];
        return lag >= 1 && lag <= maxLag && r.f0reliability[f] > kF0OctaveCorrected &&
               r.f0cand[1][f] > periodicityThreshold;
    }

    bool HighBandFrame(int f) const {
        return r.highPower[f] > r.sonorantPower[f] + kHighBandExcess;
    }

    // Sub-frames testFrom .. testTo are being tested; their kinds, found first,
    // tell which earlier sub-frames are pulses, so that the tests need not run
    // in order. Below testFrom the flags already stored tell.
    int testFrom = 0;
    const std::vector<int16_t>* kinds = nullptr;
    bool IsPulse(int kp) const {
        if (kp >= testFrom && kinds != nullptr) return (*kinds)[kp - testFrom] == kFryPulse;
        return (flags[kp] & kFryPulse) != 0;
    }

    // Flags sub-frame k: a local maximum of the band power with a large enough
    // rise and fall becomes a pulse, marked by its frame's power, high band and
    // periodicity and by its similarity to the earlier pulses. Writes flags[k]
    // and the similarity of frame k / 5 alone.
    void TestPeak(int k) {
        int f = k / 5;
        int16_t kind = search.PeakKind(k);
        if (kind != kFryPulse) {
            flags[k] = kind;
            return;
        }
        int v = kFryPulse;
        if (r.f0reliability[f] == kF0LowPower) v |= kFryLowPower;
        if (HighBandFrame(f)) v |= static_cast<uint16_t>(kFryHighBand);
        if (PeriodicFrame(f, kMaxPeriodicLag)) v |= kFryPeriodic;

        double best = known != nullptr ? known->At(k)
                                       : search.Best(k, [this](int kp) { return IsPulse(kp); });
        if (best > 0.0) r.ips[f] = StoreRounded(best * 100.0);
        if (best > 0.0 && best < similarityThreshold) v |= kFryDissimilar;
        if (best >= similarityThreshold && (static_cast<unsigned>(v) & kFryExcluding) == 0)
            v |= kFrySimilarPulse;
        flags[k] = static_cast<int16_t>(v);
    }

    // Joins the fry pulse k with the earlier fry pulses of its walk.
    void JoinRegion(int k) {
        int highCount = 0, periodicCount = 0;
        for (int d = 4; d <= L - 1; ++d) {
            int j = k - d;
            if (j <= 0) break;
            int g = j / 5;
            if (g > 0) {
                if (HighBandFrame(g) && ++highCount >= kWalkCountLimit) break;
                if (PeriodicFrame(g, kMaxRegionLag) && ++periodicCount >= kWalkCountLimit) break;
            }
            if (flags[j] & kFrySimilarPulse) {
                for (int i = j; i <= k; ++i) flags[i] |= kFryRegion;
                highCount = periodicCount = 0;
            }
        }
    }
};

// TestPeak over sub-frames from .. to, in stretches on the analysis threads.
// A test reads which earlier sub-frames are pulses, and that the power alone
// decides, so the kinds come first; each stretch holds whole frames (the
// similarity is stored per frame) and has its own detector scratch.
void TestPeaks(const Detector& det, int from, int to) {
    constexpr int kStretch = 5 * 1000;  // sub-frames: 10 s at 10 ms frames
    if (to < from) return;
    std::vector<int16_t> kinds(static_cast<size_t>(to - from) + 1);
    for (int k = from; k <= to; ++k) kinds[k - from] = det.search.PeakKind(k);
    const int first = from / kStretch, last = to / kStretch;  // stretches are aligned to frames
    sys::ParallelFor(last - first + 1, FrameLoopThreads(), [&](int c) {
        Detector own = det;
        own.testFrom = from;
        own.kinds = &kinds;
        int lo = std::max(from, (first + c) * kStretch);
        int hi = std::min(to, (first + c + 1) * kStretch - 1);
        for (int k = lo; k <= hi; ++k) own.TestPeak(k);
    });
}

}  // namespace

void DetectVocalFry(FeatExtr& r, int startFrame, int endFrame, const PulseSimilarities* known) {
    if (endFrame - startFrame < 3 || endFrame < 0) return;
    if (r.frameshift < 5 || r.sampfreq <= 0.0f) return;
    int frames = FrameCount(r);
    startFrame = std::max(startFrame, 0);
    endFrame = std::min(endFrame, frames - 1);
    if (endFrame < startFrame) return;
    int a = 5 * startFrame, b = 5 * endFrame;
    size_t frameNeed = static_cast<size_t>(endFrame) + 1;
    if (r.vfflags.size() < static_cast<size_t>(b) + 5 + kRegionTail ||
        r.subframePowerLow.size() < static_cast<size_t>(b) + 5 || r.f0cand.size() < 2 ||
        r.f0cand[0].size() < frameNeed || r.f0cand[1].size() < frameNeed ||
        r.f0reliability.size() < frameNeed || r.highPower.size() < frameNeed ||
        r.sonorantPower.size() < frameNeed || r.ips.size() < frameNeed)
        return;

    FrameAnalysis& fa = r.analysis;
    fa.subframeLen = static_cast<short>(r.frameshift / 5);
    fa.subframeLen2 = static_cast<short>(2 * fa.subframeLen);
    fa.subframeDur = fa.subframeLen / r.sampfreq;
    fa.frameDur = r.frameshift / r.sampfreq;

    const VocalFryConfig& cfg = r.vocalFryConfig;
    FryPulseSearch search(r);
    FryBandSignal band(r);  // gives back the band signal it computes again
    known = band.Answers(search.s, a + 5, b - 1, known);
    Detector det{r,
                 r.vfflags,
                 search,
                 search.s.lookBack,
                 cfg.periodicityThreshold[0],
                 cfg.similarityThreshold,
                 known};
    FrameTrack& flags = r.vfflags;

    for (int i = 0; i < 5; ++i) flags[a + i] = flags[b + i] = 0;
    TestPeaks(det, a + 5, b - 1);
    for (int k = a + 2; k <= b + 2; ++k)
        if (flags[k] & kFrySimilarPulse) det.JoinRegion(k);
    for (int k = a + 1; k <= b + 3; ++k)
        if (!IsFry(flags[k - 1]) && !IsFry(flags[k + 1]))
            flags[k] &= static_cast<int16_t>(~kFryBits);
    for (int k = a + 5; k <= b - 1; ++k) {
        if ((flags[k] & kFryRegion) && flags[k - 1] == 0) {
            for (int i = k - kRegionLead; i <= k - 1; ++i) flags[i] = kFryRegion;
        } else if ((flags[k] & kFrySimilarPulse) && flags[k + 1] == 0) {
            for (int i = k + 1; i <= k + kRegionTail; ++i) flags[i] = kFryRegion;
        }
    }
    for (int f = startFrame; f <= endFrame; ++f)
        if (IsFry(flags[5 * f])) r.f0reliability[f] = kF0VocalFry;
}

}  // namespace kelvora
