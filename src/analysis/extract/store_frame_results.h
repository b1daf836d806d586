// Storing of one analysed frame into an analysis record's tracks: the frame
// loop (frame_extraction.h) runs the two stages of the record's work area on
// frame i and then stores it:
//
//   StoreFrameResults(rec, i);        // every track of frame i
//   StoreSubBandResults(rec, i);      // in the sub-band pass: its tracks only
#pragma once

namespace kelvora {

struct FeatExtr;

// Turns the results of frame i, just left in the record's work area by the two
// analysis stages, into track values. A frame outside the tracks stores nothing.
void StoreFrameResults(FeatExtr& rec, int i);

// The part of StoreFrameResults that the sub-band pass stores: the five
// sub-frame powers of both bands at 5i .. 5i+4 (x 100, rounded) and the band
// signals lowBandWave and midBandEnvelope around sample i x frameshift (from
// -frameshift/2 to frameshift/2 - 1, from 0 for frame 0).
void StoreSubBandResults(FeatExtr& rec, int i);

}  // namespace kelvora
