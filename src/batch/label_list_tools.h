// Tools that rework the label files of a list one file at a time, each
// writing a new file beside its input (or where the list says):
//
//   ShiftLabelTimesFromList(job, 16000.0f, labelTiers[curLabelTier]);  // cut ranges
//   MergeSegmentsToIpus(job);                   // "<stem>-ipu.ctr"
//   MergeLaughSegments(job, rec.wavOutDir);     // "<stem>-warai.ctr"
//   SaveCleanTextList(job);                     // "<stem>-cleantext.txt"
//   BatchLastSyllableDetection(job, rec);       // "<name>-autols.ctr"
//
// Each reads its label files into a scratch tier (the first tier, or the tier
// given), replacing what it held, and returns -1 when the list in job.list
// cannot be opened, else 0. An entry whose label file cannot be read writes
// nothing; the job goes on with the next.
#pragma once

#include <string>

#include "batch/batch_job.h"

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// Tab rows "input, start s, end s[, output]": each input whose extension is
// exactly "ctr" is read into `tier` and the segments that start within the
// range are written with times relative to its start into the output (".ctr"
// added unless it ends so). With the fourth field empty the input itself is
// rewritten, after a copy of it was kept as "<input>.bak" ("<input>-2.bak"
// when that exists); an output that is another row's input or the list is not
// written. Start and end are taken to whole samples at `rate` Hz, truncated
// toward zero. The job's status counts the rows written, skipped and failed.
int ShiftLabelTimesFromList(BatchJob& job, float rate, LabelTier& tier);

// A time field in seconds taken to whole samples at `rate` Hz (truncated
// toward zero) and back to seconds: "1.00007" at 16000 Hz is sample 16001,
// 1.0000625 s. Without a rate the field's value as it stands.
float WholeSampleSeconds(const std::string& field, float rate);

// A folder line (its first token), then label files there: each is rebuilt
// into inter-pausal units in the first tier and written as
// folder + stem + "-ipu.ctr".
int MergeSegmentsToIpus(BatchJob& job);

// The same list: each file's laughter units are written as
// `wavOutDir` + the stem's last path element + "-warai.ctr", or beside the
// input when `wavOutDir` is empty; the first tier is released after each.
int MergeLaughSegments(BatchJob& job, const std::string& wavOutDir);

// The same list, after up to two option lines ("sep=" and one character
// written after every text; "symbol=1" or "symbol=2", the cleaner's symbol
// mode) in any order; of three header lines at most, the first that is no
// option is the folder line (none: the entries are relative to the working
// folder). Writes each file's clean texts, one per segment, to
// folder + stem + "-cleantext.txt" and releases the first tier at the end.
int SaveCleanTextList(BatchJob& job);

// A folder line (up to its first tab), then label file names (each up to its
// first tab; lines that begin with '#' skipped): each file is read into the
// first tier, which becomes current, and the tone of each segment's last
// syllable is found on the signal in `rec` into the second tier, written as
// folder + name + "-autols.ctr". The second tier is named after the entry,
// starts at job.globalStartTime and holds the larger of 4000 and the file's
// segment count. Both tiers are released at the end. Reads no wave.
int BatchLastSyllableDetection(BatchJob& job, FeatExtr& rec);

}  // namespace kelvora
