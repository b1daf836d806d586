// Worker threads that extract or load the frame features of one analysis
// record (myFeatExtr[k]). Each thread is handed its record's index by value
// and works only on that record; several may run at once on different records.
//
//   ResizeFrameArrays(rec, rec.nstotal / rec.frameshift);   // before the start:
//   rec.analysis.mode = 2;                                  //   nothing resizes later
//   WorkerId id = StartFrameFeatureExtractionThread(k);
//   ... poll rec.busy (1 while the thread works); set rec.stopRequest = 1 to end early
//   JoinWorker(id);
//
// The window must not read a record's tracks while its `busy` is 1: it shows
// what it had and repaints when `busy` drops. `busy` and `stopRequest` are the
// only signals between the window and a thread. The threads are registered
// workers (base/worker_registry.h): the exit routine stops an extraction
// through its record's stopRequest and joins every one of them.
#pragma once

#include <vector>

#include "analysis/record/frame_track.h"
#include "base/worker_registry.h"

namespace kelvora {

struct LabelTier;
struct ParameterFileFailure;

// The frame loop over the record's whole first channel and the
// post-processing that follows it, marking the F0-candidate, power and PARCOR
// families (and LSP when saved) as valid. A stop request ends the frame loop
// early; frames after it keep their values. With TrackUse::kParameterFiles
// (the tracks sized by ResizeFrameArrays(rec, rec.nframes,
// TrackUse::kParameterFiles)) the record's first channel is given back during
// the frame loop and is empty afterwards (ExtractFrameFeaturesReleasingSamples),
// and the motion tracks are sized after the loop. Over the whole signal (not
// per segment) the vocal-fry similarity search follows the loop and the band
// signal is given back behind it (fry_similarity_follower.h); with
// TrackUse::kAll the record keeps the similarities and the loop's work area,
// from which its later post-processing computes the band signal again when it
// needs it (fry_band_signal.h).
void ExtractAndPostProcess(FeatExtr& rec, TrackUse use = TrackUse::kAll);

// ExtractAndPostProcess on record k, then saves the parameter files. `busy`
// is 1 from start to end. Returns 0 (-1 without doing anything for an index
// outside the records). The "-nacf" label cells come from `labels` (null: the
// current tier). Files that could not be written go into `failures` when
// given.
int FrameFeatureExtractionThread(int k, const LabelTier* labels = nullptr,
                                 std::vector<ParameterFileFailure>* failures = nullptr,
                                 TrackUse use = TrackUse::kAll);

// Loads the stored parameter files of record k; when F0 candidates were found,
// estimates the power thresholds (when both the working threshold and the
// setting are automatic), computes the sub-bands when "[calc sub-bands]" is 1
// (giving the band signal back behind the vocal-fry search, unless
// post-processing works per segment: ComputeSubBandsFor, fry_band_signal.h)
// and post-processes. `busy` is 1 from start to end. Returns 0 (-1 for an index
// outside the records).
int LoadParametersThread(int k);

// Start the threads above for record k as registered workers; 0 when no thread
// was started.
WorkerId StartFrameFeatureExtractionThread(int k);
WorkerId StartLoadParametersThread(int k);

}  // namespace kelvora
