// Storing of one analysed frame into an analysis record's tracks: the frame
// loop (frame_extraction.h) runs the two stages of the record's work area on
// frame i and then stores it:
//
//   StoreFrameResults(rec, i);        // every track of frame i
//   StoreSubBandResults(rec, i);      // in the sub-band pass: its tracks only
#pragma once

#include "dsp/lpc.h"

namespace kelvora {

class BandSignalTrack;
struct FeatExtr;
struct FrameAnalysis;

// Turns the results of frame i, just left in the record's work area by the two
// analysis stages, into track values. A frame outside the tracks stores nothing.
void StoreFrameResults(FeatExtr& rec, int i);

// Frames 0 .. StorableFrames(rec)-1 are inside the tracks: the per-frame
// tracks' length, 0 while a track group lacks tracks.
int StorableFrames(const FeatExtr& rec);

// The same from another work area than the record's own, with its own work
// matrix for the warped cepstrum (each worker of the frame loop analyses in
// its own). The residual of mode 2 is not stored: it is computed when asked
// for (residual_signal.h).
void StoreFrameResults(FeatExtr& rec, const FrameAnalysis& a, LpcWorkMatrix& warpWork, int i);

// The part of StoreFrameResults that the sub-band pass stores: the five
// sub-frame powers of both bands at 5i .. 5i+4 (x 100, rounded) and the band
// signal lowBandWave around sample i x frameshift (from -frameshift/2 to
// frameshift/2 - 1, from 0 for frame 0).
void StoreSubBandResults(FeatExtr& rec, int i);

// The band signal alone, from work area a, as StoreFrameResults stores it for
// frame i of a loop over `signalLength` samples at `shift` samples a frame.
void StoreBandSignalOf(BandSignalTrack& track, const FrameAnalysis& a, int i, int shift,
                       int signalLength);

}  // namespace kelvora
