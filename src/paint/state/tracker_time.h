// The audio tracker's global time stamps against the shown recording: seconds
// from the recording's start, the view window in those seconds and the column
// of a time stamp in a panel, for the painters of time-ordered tracker data
// (sound-localisation records, human tracks, head, torso and skeleton frames).
//
//   const TimeBase tb = TimeBaseOf(view, rec, *myAudioTracker);
//   const auto [first, last] = WalkRange(samples, count, tb);
//   for (int i = first; i < last; ++i) {
//       const int x = tb.Column(tb.Time(samples[i].seconds, samples[i].ms), w);
//       if (x >= 0) ...
//   }
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "paint/state/display_model.h"
#include "paint/state/view_state.h"

namespace kelvora {

struct AudioTracker;

// The view window against the tracker's global times: the window's bounds in
// seconds from the recording's start, and the recording's start and last
// whole second.
struct TimeBase {
    float t0 = 0.0f;
    float t1 = 0.0f;
    int64_t startSec = 0;
    int startMs = 0;
    int64_t endSec = 0;
    double end = 0.0;  // s, global: the recording's end

    // Seconds from the recording's start of a global time.
    float Time(int64_t seconds, int ms) const {
        return static_cast<float>(ms - startMs) / 1000.0f + static_cast<float>(seconds - startSec);
    }
    // The column of time t in a panel w wide, or -1 outside the window (and
    // for a window of no duration).
    int Column(float t, int w) const {
        if (!(t1 > t0) || t < t0 || t > t1) return -1;
        return static_cast<int>((t - t0) / (t1 - t0) * static_cast<float>(w));
    }
};

// The window of the view over record `rec`, the recording starting at the
// tracker's recording start and lasting the record's samples.
TimeBase TimeBaseOf(const ViewState& v, const DisplayRecord& rec, const AudioTracker& tracker);

// The index range of a time-ordered list to draw: from the first element at
// or after the window's start (found by halving) up to the first element
// whose second lies past the recording's end second.
template <class T>
std::pair<int, int> WalkRange(const std::vector<T>& list, int count, const TimeBase& tb) {
    count = std::clamp(count, 0, static_cast<int>(list.size()));
    const auto begin = list.begin();
    const auto first = std::partition_point(
        begin, begin + count, [&](const T& e) { return tb.Time(e.seconds, e.ms) < tb.t0; });
    const auto last = std::find_if(first, begin + count, [&](const T& e) {
        return static_cast<int64_t>(e.seconds) > tb.endSec;
    });
    return {static_cast<int>(first - begin), static_cast<int>(last - begin)};
}

}  // namespace kelvora
