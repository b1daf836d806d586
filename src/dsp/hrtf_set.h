// The head-related impulse-response set: one left-ear and one right-ear
// response for each of 72 horizontal directions, 5 degrees apart, with which
// the renderers play a sound as if it came from that direction around the
// listener's head. This file holds the tables, their default responses, the
// rule that picks a pair for a direction and the filter the renderers run;
// the files the set is read from are loaded by online/common/hrtf_files.h.
//
//   HrtfSet& set = ...;                                  // heap- or record-held (147 KB)
//   LoadHrtfFiles(set, sys::ProgramDir(), HrtfDefault::kUnitImpulse);
//   int k = PickHrtfSlot(sourceX - headX, sourceY - headY, headDegrees);
//   AddHrtfFiltered(set.left[k], gain, history, 160, left);   // history: 186 samples
//                                                             // before the block, then it
//
// Slot k holds the responses of azimuth 5k degrees, counted clockwise from
// the front as seen from above (90 on the right, 270 on the left). Directions
// elsewhere in the program are counter-clockwise (positive to the left), so
// the pick negates them. A response sample v weighs v / 32768.
#pragma once

#include <cstdint>

namespace kelvora {

struct HrtfSet {
    static constexpr int kSlots = 72;            // azimuths 0, 5, ..., 355 degrees
    static constexpr int kAzimuthStep = 5;       // degrees between slots
    static constexpr int kSlotSamples = 512;     // samples a slot holds at most
    static constexpr int kAppliedTaps = 186;     // samples of a response the renderers apply
    static constexpr double kFullScale = 32768;  // a sample v weighs v / kFullScale

    int16_t left[kSlots][kSlotSamples];
    int16_t right[kSlots][kSlotSamples];
};

// What a slot holds when its file is missing or unusable: silence (the
// sound-separation player's set, which then leaves the direction silent) or
// a unit impulse, 32767 and then zeros (the audio tracker's renderer, which
// then passes the sound through).
enum class HrtfDefault { kSilence, kUnitImpulse };

// Fills one slot (kSlotSamples samples) with the default response.
void SetHrtfDefault(int16_t* slot, HrtfDefault response);

// The slot of a source at (dx, dy) mm from the listener, whose head is turned
// `headDegrees` counter-clockwise from the x axis: with phi the source's
// counter-clockwise angle from the face, -phi / 5 degrees truncated toward
// zero, reduced into 0 .. 71. So -5 < phi < 5 degrees gives 0, phi = +90 (the
// listener's left) 54.
int PickHrtfSlot(double dx, double dy, double headDegrees);

// The same rule for a direction already relative to the face, in 0.1 degree
// counter-clockwise: -trunc(direction / 50) reduced into 0 .. 71.
int HrtfSlotOfDirection(int directionTenths);

// out[n] += gain / 32768 x sum over m = 0 .. 185 of h[m] x x[n + m], for n = 0
// .. count - 1: the response applied to the signal whose samples n - 186 ..
// n - 1 relative to the block are x[n] .. x[n + 185]. x holds count + 185 values.
void AddHrtfFiltered(const int16_t* h, double gain, const double* x, int count, double* out);

}  // namespace kelvora
