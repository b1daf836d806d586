// Label intervals in which the current array found a source near a direction:
// a new label tier, one label per interval, from two blocks before the first
// hit to two blocks after the last, bridging up to four blocks without a hit.
//
//   DetectDirectionIntervals(300, 150);   // 30, 15 degrees; the new tier is current
#pragma once

#include <cstdint>

namespace kelvora {

struct MicArray;

constexpr int kDirectionIntervalsMax =
    4000;  // labels of the new tier; further intervals are dropped

// True when a source at (azimuth, elevation) counts for the direction (az,
// el), all in 0.1 degree: within 100 in azimuth and in elevation, and the
// angle arccos(cos|el_s - el| cos az cos az_s + sin az sin az_s), truncated to
// 0.1 degree, below 100.
bool DirectionHit(int azimuth, int elevation, int az, int el);

// Makes the tier nLabelTiers of the intervals of the current array's sources
// near (az, el) and makes it current; the tier count grows when it holds a
// label. Returns 0, or -1 when every tier is in use.
int DetectDirectionIntervals(int16_t az, int16_t el);
// The same for the results of array `a` (the batch detection's array 0).
int DetectDirectionIntervals(const MicArray& a, int16_t az, int16_t el);

}  // namespace kelvora
