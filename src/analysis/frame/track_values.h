// The value types of the per-frame feature tracks: growable arrays of 16-bit
// values (or floats), one per 10 ms frame (five per frame, or one per sample,
// for a few). -10000 means undefined in every track filled with -10000; tracks
// filled with 0 use 0 for "nothing". Resizing discards the old contents.
//
//   FrameTrack t;
//   ResizeTrack(t, n + 10, kUndefinedTrackValue);
//   t[i] = StoreRounded(100.0 * powerDb);   // dB x 100, saturated at the int16 range
//
// Values stored from real numbers go through StoreRounded (nearest, halves away
// from zero) or StoreTruncated, which both saturate at the int16 range: a
// converted value out of range is clipped, never wrapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvora {

using FrameTrack = std::vector<int16_t>;
using FloatTrack = std::vector<float>;

constexpr int16_t kUndefinedTrackValue = -10000;
constexpr float kUndefinedFloatTrackValue = -10000.0f;

inline void ResizeTrack(FrameTrack& t, size_t n, int16_t fill) {
    t.assign(n, fill);
}
inline void ResizeTrack(FloatTrack& t, size_t n, float fill) {
    t.assign(n, fill);
}

// Rounds half away from zero and saturates at -32768 .. 32767 (NaN gives -10000).
int16_t StoreRounded(double v);
// out[i] = StoreRounded(v[i]) for i < n, four at a time where the processor
// has AVX2 (the same values: the roundings are exact operations).
void StoreRoundedRun(const double* v, int n, int16_t* out);
// Truncates toward zero and saturates.
int16_t StoreTruncated(double v);

}  // namespace kelvora
