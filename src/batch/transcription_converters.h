// Transcriptions made elsewhere, turned into label files (".ctr").
//
// "Read/convert trascription data" maps a transcription exported by an
// interaction logger onto the open recording's time line. Its lines hold
// tab-separated columns: id, start (s), text1, text2, end (s), and four
// further fields; '#' lines and empty lines are skipped. The times are carried
// over through the labels of the mapping tier, each of which knows where it
// lay on the logger's time line (orig_ti, orig_tf) and where it lies now (ti):
//
//   label (orig_ti, orig_tf, ti) = (100, 160, 0): the line 150.0-151.5 becomes 50.000-51.500
//
// "Convert TRS to CTR from transcription List" appends every label file of a
// folder-headed list, in any format the label-file reader knows, to one ".ctr"
// file named after the list.
#pragma once

#include "batch/batch_job.h"

namespace kelvora {

struct LabelTier;

// Converts the exported transcription `job.list` into "<base>-text.ctr" in the
// working folder (base: analysis record 0's base name), without header,
// mapping through `tier`. Lines are expected in time order: the label index
// only moves forward. A start not after the current label's orig_ti skips the
// line; a time after the last label's orig_tf ends the job. -1 (nothing
// written) when the file cannot be opened, -2 when the output cannot be
// created, else 0.
int ConvertExportedTranscription(const BatchJob& job, const LabelTier& tier);

// The command's form: maps through the tier at nLabelTiers, the first one
// behind those in use, as an earlier job left it (no tier when all 32 are in
// use: the output is then created empty).
int ConvertExportedTranscription(BatchJob& job);

// Reads each label file of the list `job.list` (first line: the folder, its
// first token) into the first tier and appends its labels to the list's path
// with the extension ".ctr" (created first with the header row): side 'L',
// then for a ".trn" file side 'R'. Each read is freed after it is written;
// nLabelTiers is 0 at the end. -1 when the list cannot be opened, -2 when the
// output cannot be created, else 0.
int ConvertTranscriptionList(BatchJob& job);

}  // namespace kelvora
