// Beamforming of a stretch of the recording towards one direction, or towards
// a tracked person followed from frame to frame through the room. Both write
// the separated samples into an analysis record and leave them in the
// beamformer's outRing; both run in the caller's thread while the beamformer's
// busy word stays 2 (the view's Stop clears it).
//
//   SeparateSoundByDirection(first, last, 300, 150, 1000, 0);  // 30, 15 degrees, 1 m
//   SeparateHumanDirections(selectedHumanId, markStart, markEnd);
#pragma once

#include <cstdint>

namespace kelvora {

// The person picked on the room map (the tracker's id); -1 none.
extern int selectedHumanId;

// Separates samples first .. last of the current array (curArray) towards
// (azimuth, elevation) in 0.1 degree at rangeMm mm with beamformer k, into the
// current analysis record at the same positions. Returns 0, -1 when the first
// analysis record holds no signal, -2 when the initial correlation of an MVDR
// beamformer fails.
int SeparateSoundByDirection(int first, int last, int16_t azimuth, int16_t elevation,
                             int16_t rangeMm, int k);

// Separates the marked stretch markStart .. markEnd with beamformer 0 towards
// the person `id`, through the loaded array nearest to the person in each
// frame, into the first analysis record. Returns 0.
int SeparateHumanDirections(int id, int markStart, int markEnd);

}  // namespace kelvora
