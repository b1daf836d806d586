/*
 * Places the view's window and the record's length on the tracker's clock; WalkRange and Column
 * then work from the resulting TimeBase.
 */
#include "paint/state/tracker_time.h"

#include "analysis/tracker/audio_tracker.h"
#include "paint/state/display_model.h"

namespace kelvora {

TimeBase TimeBaseOf(const ViewState& v, const DisplayRecord& rec, const AudioTracker& tracker) {
    TimeBase tb;
    // Without a positive rate t0 and t1 both stay 0, and Column then returns -1 for any time.
    if (rec.sampfreq > 0.0f) {
        tb.t0 = static_cast<float>(v.viewStart) / rec.sampfreq;
        tb.t1 = static_cast<float>(v.viewEnd) / rec.sampfreq;
    }
    tb.startSec = tracker.recordingStartTime;
    tb.startMs = tracker.recordingStartMs;
    const double length = rec.sampfreq > 0.0f ? rec.nstotal / static_cast<double>(rec.sampfreq) : 0;
    tb.end = static_cast<double>(tracker.recordingStartTime) + tracker.recordingStartMs / 1000.0 +
             length;
    // The cast drops the fraction: an end of 100.7 gives 100, so WalkRange still keeps a stamp at
    // 100.9.
    tb.endSec = static_cast<int64_t>(tb.end);
    return tb;
}

}  // namespace kelvora
