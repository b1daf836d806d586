// The F0 reliability codes that the F0 post-processing and the vocal-fry
// detector leave in an analysis record's f0reliability track:
//
//   bool valid = rec.f0reliability[i] > kF0ValidAbove;
#pragma once

#include <cstdint>

namespace kelvora {

// F0 reliability codes (track f0reliability). A frame's F0 counts as valid
// when its code is above kF0ValidAbove.
enum F0Reliability : int16_t {
    kF0NoCandidate = 0,   // no usable F0 candidate
    kF0LowPower = 1,      // sonorant power below the threshold; overrides the others
    kF0IsolatedPair = 6,  // one or two voiced frames between unvoiced ones
    kF0IsolatedJump = 7,  // more than 2 semitones from both neighbours
    kF0WalkRejected = 5,  // a jump the continuity walk refused
    kF0VocalFry = 10,     // inside a vocal-fry region
    kF0OctaveCorrected = 11,
    kF0Aspirated = 12,  // voiced, with the spectral signs of aspiration
    kF0Voiced = 13,     // score above the voicing threshold
};
constexpr int kF0ValidAbove = 10;

}  // namespace kelvora
