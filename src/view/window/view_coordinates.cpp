/*
 * Turns pixel columns of the waveform panel into samples or times, and label times into samples.
 * Segment bounds and pointer columns are rounded by the same rule, so the two can be compared as
 * whole samples.
 */
#include "view/window/view_coordinates.h"

#include <vector>

#include "paint/state/marked_span.h"

namespace kelvora {

int PixelToSample(const ViewState& v, int x) {
    const PanelRect& wave = v.panelRects[kSlotWaveform];
    if (wave.width <= 0) return v.viewStart;
    // With left 60, width 800 and a view from 1000 to 9000, column 260 gives q = 0.25 and sample
    // 3000. Nothing is clamped: a column left of the panel gives a sample before viewStart.
    const float q = static_cast<float>(x - wave.left) / static_cast<float>(wave.width);
    return RoundHalfAway(q * static_cast<float>(v.viewEnd - v.viewStart) +
                         static_cast<float>(v.viewStart));
}

float PixelToTime(const ViewState& v, int x, float fs) {
    const PanelRect& wave = v.panelRects[kSlotWaveform];
    if (wave.width <= 0 || fs <= 0.0f) return 0.0f;
    const float q = static_cast<float>(x - wave.left) / static_cast<float>(wave.width);
    return (q * static_cast<float>(v.viewEnd - v.viewStart) + static_cast<float>(v.viewStart)) / fs;
}

int TimeToSample(float t, float fs) {
    return RoundHalfAway(t * fs);
}

namespace {

// Bound i of a segment: its own time, or with `lastSyllable` its last
// syllable's when that is not negative.
int BoundSample(const std::vector<float>& own, const std::vector<float>& syllable, int i, float fs,
                bool lastSyllable) {
    // `i` must be a valid index of `own`; `syllable` may be shorter or empty, and the segment's
    // own time is then used.
    const size_t k = static_cast<size_t>(i);
    const float t =
        lastSyllable && k < syllable.size() && syllable[k] >= 0.0f ? syllable[k] : own[k];
    return TimeToSample(t, fs);
}

}  // namespace

int SegmentStartSample(const LabelTier& tier, int i, float fs, bool lastSyllable) {
    return BoundSample(tier.ti, tier.lsti, i, fs, lastSyllable);
}

int SegmentEndSample(const LabelTier& tier, int i, float fs, bool lastSyllable) {
    return BoundSample(tier.tf, tier.lstf, i, fs, lastSyllable);
}

}  // namespace kelvora
