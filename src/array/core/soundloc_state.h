// Set-up and release of an array's localisation state: the grids and meshes built
// by MicArray::InitSoundLoc, the per-block results and neighbour table of
// MicArray::AllocSoundLocResults, and their release by DeleteSoundLocParams and
// FinalizeSoundLoc (all declared in mic_array.h), plus the neighbour rule they use.
#pragma once

#include <cstdint>
#include <vector>

#include "array/core/mic_array.h"

namespace kelvora {

// Grid directions closer than this in both elevation and azimuth are neighbours, degrees.
constexpr double kNeighbourDistance = 3.0;

// For every direction of `grid` the other directions whose elevation and azimuth
// (the latter also across 0/360) both differ by less than kNeighbourDistance, in
// grid order. Returns 0, or -1 as soon as a direction gets its kMaxNeighbours-th
// neighbour (the table is then incomplete).
int FindNeighbours(const ArraySetup& grid, std::vector<NeighbourList>& neighbours,
                   std::vector<int16_t>& neighbourCount);

}  // namespace kelvora
