// Joining of stretches of many recordings, named in an utterance list, into
// one signal with a ".ctr" label file of the stretches.
//
// The list's first line holds a folder; every further line: name start end
// [label [sub-start sub-end [extra]]], times in seconds. The waves are
// folder + name + ".wav" (RIFF mono or stereo, or headerless big-endian).
//
//   if (OpenWavesFromList(myFeatExtr[0], listPath) == 0) ... write the joined wave
#pragma once

#include <string>

#include "analysis/record/feat_extr.h"

namespace kelvora {

// Frames first .. last of an utterance from `start` to `end` s at rate fs and
// frame shift S: first = round(fs (start + 0.0001)) / S, last likewise, less
// one when the end falls on a frame boundary.
void UtteranceFrames(double start, double end, double fs, int shift, int& first, int& last);

// Joins the list's valid utterances (start not negative, end after start)
// into rec's first channel, sizes its tracks for the joined frames, and
// writes the list's path with the extension ".ctr" with one row per
// utterance, and keeps the list's base name for rec (ListWaveName). A wave
// that cannot be opened contributes zeros. 0 done; -1 the
// list cannot be opened, the ".ctr" file cannot be created, or the joined
// signal cannot be held (rec unchanged in each case).
int OpenWavesFromList(FeatExtr& rec, const std::string& listPath);

// The base name of the list that OpenWavesFromList last joined into `rec`;
// empty when it joined none into that record.
const std::string& ListWaveName(const FeatExtr& rec);

}  // namespace kelvora
