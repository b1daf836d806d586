// The MUSIC frequency bands of an array as the cursor displays draw them: how
// many there are, their order by frequency and the view's pen of each.
//
//   const std::vector<int> rank = BandRanks(a, BandCount(a));
//   if (const gdi::Pen* pen = BandPen(view, rank[c])) ...
#pragma once

#include <vector>

#include "paint/state/view_state.h"

namespace kelvora {

struct MicArray;

// numBands, held to the bands that have a bin.
int BandCount(const MicArray& a);

// Rank of each of the first `bands` bands when the bands are ordered by their
// bin (equal bins keep their order).
std::vector<int> BandRanks(const MicArray& a, int bands);

// The view's band pen i; nullptr when the view has no such pen.
const gdi::Pen* BandPen(const ViewState& v, int i);

}  // namespace kelvora
