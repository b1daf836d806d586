/*
 * Corrects a zoomed time window against the signal's length and a minimum width, falling back to
 * the caller's earlier range, and rounds doubles to int.
 */
#include "view/window/zoom_limits.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "paint/state/display_model.h"

namespace kelvora {

SampleRange LimitZoomRange(SampleRange r, SampleRange restore, int frameShift, int nstotal) {
    const long long minimum = 2LL * frameShift;
    // Widening comes before the cuts: with frameShift 160, 15900 to 15900 grows to 16220, is cut
    // at nstotal 16000 and, now only 100 long, gives restore.
    if (r.end == r.start) r.end = static_cast<int>(std::min<long long>(r.start + minimum, INT_MAX));
    if (r.start < 0) r.start = 0;
    if (r.end > nstotal) r.end = nstotal;
    if (static_cast<long long>(r.end) - r.start < minimum) return restore;
    return r;
}

void ApplyZoomLimits(ViewState& v, int restoreStart, int restoreEnd) {
    const DisplayRecord& rec = ShownRecord(0);
    const SampleRange r = LimitZoomRange({v.viewStart, v.viewEnd}, {restoreStart, restoreEnd},
                                         rec.frameshift, rec.nstotal);
    v.viewStart = r.start;
    v.viewEnd = r.end;
    v.viewLength = r.end - r.start;
}

int RoundToInt(double x) {
    if (!(x == x)) return 0;  // NaN: nothing to round
    const double r = x >= 0.0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    // The clamp must precede the cast, because converting a double outside the int range is
    // undefined.
    return static_cast<int>(
        std::clamp(r, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

}  // namespace kelvora
