#include "dsp/hrtf_set.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvora {

void SetHrtfDefault(int16_t* slot, HrtfDefault response) {
    std::fill_n(slot, HrtfSet::kSlotSamples, int16_t{0});
    if (response == HrtfDefault::kUnitImpulse) slot[0] = 32767;
}

namespace {

// Reduces a slot number into 0 .. 71; any integer, not only one turn out.
int ReduceSlot(long long k) {
    long long r = k % HrtfSet::kSlots;
    return static_cast<int>(r < 0 ? r + HrtfSet::kSlots : r);
}

}  // namespace

int PickHrtfSlot(double dx, double dy, double headDegrees) {
    const double phi = std::atan2(dy, dx) - headDegrees * std::numbers::pi / 180.0;
    const double k = -phi * 180.0 / std::numbers::pi / HrtfSet::kAzimuthStep;
    if (!std::isfinite(k)) return 0;
    return ReduceSlot(static_cast<long long>(k));  // the cast truncates toward zero
}

int HrtfSlotOfDirection(int directionTenths) {
    return ReduceSlot(-(directionTenths / (10 * HrtfSet::kAzimuthStep)));
}

void AddHrtfFiltered(const int16_t* h, double gain, const double* x, int count, double* out) {
    // The taps are converted once so that the inner sums run on doubles alone.
    double taps[HrtfSet::kAppliedTaps];
    for (int m = 0; m < HrtfSet::kAppliedTaps; ++m) taps[m] = h[m];
    const double scale = gain / HrtfSet::kFullScale;
    for (int n = 0; n < count; ++n) {
        const double* window = x + n;
        double sum = 0.0;
        for (int m = 0; m < HrtfSet::kAppliedTaps; ++m) sum += taps[m] * window[m];
        out[n] += scale * sum;
    }
}

}  // namespace kelvora
