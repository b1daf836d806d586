// Frame-by-frame feature extraction over a whole signal, and the same analysis
// for one frame of a running stream held in a ring.
//
// Offline, on the caller's thread (the extraction threads are in
// extraction_threads.h):
//   rec.analysis.mode = 0;                          // the caller chooses the mode
//   ResizeFrameArrays(rec, rec.nstotal / rec.frameshift);
//   ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
//
// Online, for each new frame of a stream whose samples the caller keeps in a
// ring of `length` samples (frame slot c describes the samples around c x
// frameshift of the ring; the tracks are indexed by slot):
//   AnalyzeOnlineFrame(rec, ring, length, slot);
//
// Each frame runs the two stages of the frame analysis on windows centred on
// its sample (zeros outside the signal; wrapped around the ring online) and
// stores the results at its index (StoreFrameResults).
#pragma once

#include <cstdint>

#include "analysis/frame/track_values.h"
#include "analysis/record/analysis_threads.h"  // FrameLoopThreads

namespace kelvora {

struct BandSignalSource;
struct FeatExtr;

// Work that follows the frame loop through the tracks it has finished.
class FrameLoopFollower {
  public:
    virtual ~FrameLoopFollower() = default;
    // Frames 0 .. frames-1 are analysed and stored. Called from any thread of
    // the loop, possibly at once and out of order (a follower keeps the
    // largest value and guards itself); every track entry of those frames,
    // and the band signals before sample frames x frameshift - frameshift / 2,
    // hold their final values.
    virtual void Passed(int frames) = 0;
    // The loop has ended (on the thread that ran it): every track and the
    // band signals hold their final values.
    virtual void Finished() = 0;
};

// Analyses frames i = 0 .. n / frameshift - 1 of samples[0 .. n-1] (n is cut
// to the vector's size), frame i centred on sample i x frameshift. The tracks
// must be sized for at least n / frameshift frames. A stop request on the
// record (`stopRequest` 1) ends the loop before the next frame and is cleared.
// Afterwards: the band signals from the first unanalysed frame's sample on are
// 0; deltaPower[i] = sonorantPower[i+2] - sonorantPower[i-2] in 16-bit
// arithmetic, 0 at both ends; the working power thresholds are estimated from
// frames 30 to 100 when "[power threshold]" is automatic, else set from it.
//
// The frames are analysed on FrameLoopThreads() threads: each thread in its
// own copy of the record's work area, which ends holding the last frame as
// after a loop on one thread; the tracks come out the same byte for byte.
// With a stop request the frames analysed without a gap from frame 0 count as
// analysed. Returns the number of frames analysed. A follower, when given, is
// told of the loop's progress. In mode 2 (extraction from the view) over the
// record's own samples the record keeps what its residual signal is computed
// from (residual_signal.h); in any other case its residual reads 0.
int ExtractFrameFeatures(FeatExtr& rec, const FrameTrack& samples, int n,
                         FrameLoopFollower* follower = nullptr);

// ExtractFrameFeatures(rec, rec.samples, rec.nstotal) for a run that reads the
// signal no more afterwards (the parameter-file batch run): the loop gives the
// samples' memory back as it passes them, and rec.samples ends empty. The
// tracks come out as from ExtractFrameFeatures, also after a parameter-file
// resize, whose -10000 tracks the loop fills ahead of itself
// (FilledAheadFrameTracks). A follower, when given, is told of the loop's
// progress.
void ExtractFrameFeaturesReleasingSamples(FeatExtr& rec, FrameLoopFollower* follower = nullptr);

// Analyses frame slot `col` of a ring of `length` samples: the F0 window of
// f0Window samples centred on sample col x frameshift, wrapping at both ends
// of the ring, then the centred framelength samples of it; stores the results
// at frame col. Does nothing when col is negative or col >= length /
// frameshift.
void AnalyzeOnlineFrame(FeatExtr& rec, const int16_t* ring, int length, int col);

// Sub-band pass: runs the spectral stage of the record's frame engine in mode
// 5 over every frame of samples[0 .. n-1] and fills the sub-frame powers and
// the per-sample band signal; the band signal is 0 from the last frame's
// sample on. Leaves the engine in mode 5. Its band signal is not the frame
// loop's: this stage leaves out the LPC whitening's fresh envelope. The
// similarities the record kept (keptFry) go with the old band signal.
//
// A follower, when given, is told of the pass's progress as of the frame
// loop's (it may give the band signal back behind the pass); over the
// record's own samples (n at most nstotal) the record then keeps what it takes
// to compute the band signal again (bandSignalSource, RestoreBandSignal).
void ComputeSubBands(FeatExtr& rec, const FrameTrack& samples, int n,
                     FrameLoopFollower* follower = nullptr);

// The band signal of frames first .. end-1 (cut to those the pass analysed)
// computed again from rec.samples into rec.lowBandWave with the stages of the
// pass that wrote it (the frame loop's or the sub-band pass's) in copies of
// its work area, after its pages were given back: the values the pass stored,
// byte for byte, as long as the samples are those the pass read. Only the
// band signal is written; the record's work area and its other tracks stay as
// they are. On FrameLoopThreads() threads.
void RestoreBandSignal(FeatExtr& rec, const BandSignalSource& source, int first, int end);

}  // namespace kelvora
