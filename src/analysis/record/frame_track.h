// Sizing of an analysis record's per-frame feature tracks, and the lists of
// its single tracks by fill value.
// The track value types are in analysis/frame/track_values.h.
//
//   ResizeFrameArrays(rec, FrameCount(rec));
//   for (FrameTrack* t : ZeroFilledFrameTracks(rec)) ...
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct FeatExtr;

// The record's whole frames, nstotal / frameshift; 0 before a frame shift is set.
int FrameCount(const FeatExtr& rec);

// The record's single per-frame tracks (one entry per frame, outside the track
// groups), by the value a fresh resize fills them with: -10000 or 0.
std::vector<FrameTrack*> UndefinedFilledFrameTracks(FeatExtr& rec);
std::vector<FrameTrack*> ZeroFilledFrameTracks(FeatExtr& rec);

// The tracks that a resize fills with -10000 apart from the mel-cepstrum: the
// single tracks of UndefinedFilledFrameTracks and the F0-candidate, formant,
// HNR and PARCOR groups. A parameter-file resize leaves them reading 0 and
// without memory; the parameter-file frame loop
// (ExtractFrameFeaturesReleasingSamples) fills them with -10000 block by block
// ahead of itself, so that an hour's 58 MB of them are not held beside the
// whole signal before the loop starts.
std::vector<FrameTrack*> FilledAheadFrameTracks(FeatExtr& rec);

// Which tracks a resize gives a length. kAll: every track. kParameterFiles:
// those that the "-outff" batch run (frame extraction, post-processing with
// the speech-motion generator, parameter files) reads or writes; the
// mel-cepstrum group and the motion-state, tracked-face and rotation-angle
// groups are left empty (the groups keep their track count). The
// mel-cepstrum, which only the spectral change and its own file read, is four
// bytes a frame and coefficient, 29 MB an hour at 16 kHz.
enum class TrackUse { kAll, kParameterFiles };

// True when the record's mel-cepstrum group has its tracks but they hold no
// frames (a parameter-file resize): the stores skip the mel-cepstrum, and the
// spectral change, which reads it, is not computed.
bool MelCepstrumReleased(const FeatExtr& rec);

// Sizes every per-frame track of the record for n frames and fills it (n + 10
// entries; 5 (n + 10) for the vocal-fry flags, 5 (n + 2) for the sub-frame
// powers), gives the band signal nstotal + 100 zeros (midBandEnvelope stays
// empty: nothing reads a per-sample envelope, 115 MB an hour at 16 kHz),
// rebuilds the groups with 16, 4 and 6 tracks and those indexed by the LPC
// order p with the tracks it reads (PARCOR p + 1, mel-cepstrum 2p + 2, of
// which only c0 .. cp get entries: nothing reads deltas of them), and
// ends with ResizeMotionArrays. A track filled with 0 takes memory only for
// the pages written. kParameterFiles leaves the motion groups' tracks empty
// (the parameter-file extraction runs ResizeMotionArrays after its frame
// loop) and the tracks of FilledAheadFrameTracks reading 0 until it fills them.
void ResizeFrameArrays(FeatExtr& rec, int n, TrackUse use = TrackUse::kAll);

// Tracks the groups indexed by the record's LPC order p hold: PARCOR 0 .. p,
// mel-cepstrum 0 .. 2p + 1 (c0 .. cp, then p + 1 tracks without entries).
size_t ParcorTracks(const FeatExtr& rec);
size_t MelCepstrumTracks(const FeatExtr& rec);

// Adds to the PARCOR and mel-cepstrum groups the tracks that the record's
// present LPC order reads and they lack, each as long as the frame tracks and
// filled with -10000 (mel-cepstrum tracks after cp, and all of a released
// group, hold no entries); removes none. Every change of the order runs it, so
// that no reader indexes a track beyond its group.
void EnsureOrderTracks(FeatExtr& rec);

// Sizes the motion and pose tracks for n + 20 frames (as `use` says). The
// capture-marker groups markerX, markerY and markerZ keep their 20 tracks
// each but are emptied: they hold motion-capture rows, not frames, and only a
// loaded capture file gives them a length (ResizeMarkerTracks).
void ResizeMotionArrays(FeatExtr& rec, int n, TrackUse use = TrackUse::kAll);

// Gives each of the 20 tracks of markerX, markerY and markerZ `rows` entries
// of -10000.0 (missing): the motion-capture reader calls it before storing,
// with the larger of the rows it stores and the record's frame count + 20
// (the spectrogram's motion overlay reads the markers by frame).
void ResizeMarkerTracks(FeatExtr& rec, size_t rows);

}  // namespace kelvora
