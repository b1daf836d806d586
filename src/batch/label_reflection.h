// Reflection of segment labels: the five label columns (label1 to label5) of
// a source tier's segments are copied onto the overlapping segments of a
// target tier. Times, texts and every other column of the target stay.
//
//   ReflectLabels(labelTiers[0], labelTiers[curLabelTier]);
//   ReflectSegmentLabelsBatch(job);   // pairs of files named in a list
#pragma once

#include "batch/batch_job.h"

namespace kelvora {

struct LabelTier;

// Empties label1 to label5 of every target segment, then gives each the
// labels of the source segment it overlaps. Both tiers are in time order; one
// source index moves forward only: past the sources that end at or before
// the target's start, then to the next source when more of the target lies
// after that source's end than before it. The target overlaps the chosen
// source when it starts inside it, ends inside it or covers it; otherwise,
// and when no source is left, its labels stay empty.
void ReflectLabels(const LabelTier& source, LabelTier& target);

// The first tier onto tier `targetTier`; -1 (nothing changed) when that is the
// first tier itself or no tier, else 0. The target is not marked modified.
int ReflectSegmentLabels(int targetTier);

// A list of three folder lines (source, target and output folders, each up to
// its first tab) and then job lines "source\ttarget\toutput" ('#' lines
// skipped): the source is read into the first tier, the target into the
// second, the labels reflected, and the second tier written to the output
// folder + output name. A line whose files cannot both be read is skipped.
// Releases both tiers at the end. -1 when the list cannot be opened, else 0.
int ReflectSegmentLabelsBatch(BatchJob& job);

}  // namespace kelvora
