// The list tools of the utterance analysis: utterance parameter tables over
// one utterance list or a list of them, the sorted copy of a parameter table
// with the pauses around each row, and the utterance segmentation of every
// wave of a list. All of them work in analysis record 0 and replace what it
// held.
//
//   BatchJob job;
//   job.list = "/corpus/utts.txt";
//   ExtractUtteranceParamsOfList(job, kUttParamsLoad);   // "/corpus/utts-param.txt"
//   job.list = "/corpus/x-param.txt";
//   SortUtteranceParams(job);        // "/corpus/x-param-sort.txt", left in job.leftPath
//   job.list = "/corpus/waves.txt";  // line 1 the folder, then one wave per line
//   BatchUtteranceSegmentation(job); // "<folder><base>-autoseg.ctr" per wave
#pragma once

#include <string>
#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

// Utterance parameters of the utterance list `job.list` in analysis record
// 0, the frame features computed (kUttParamsCompute) or loaded
// (kUttParamsLoad); the result of ExtractUtteranceParams.
int ExtractUtteranceParamsOfList(BatchJob& job, int mode);

// Utterance parameters, with loaded features, of every utterance list named
// in the list of lists `job.list`: its first line up to the first tab is the
// folder, each further line a list in it. Leaves the last list's path in
// job.leftPath. -1 when the list of lists cannot be opened, else 0.
int ExtractUtteranceParamsList(BatchJob& job);

// The sorted copy's path: the table's path cut at the last '.' of its file
// name, followed by "-sort.txt" ("x-param.txt" gives "x-param-sort.txt").
std::string SortedParamPath(std::string_view path);

// Writes the sorted copy of the parameter table `job.list`. Consecutive rows
// with the same 7th token form a group (the first line, the header, is a
// group of its own); each group is sorted by its rows' 8th token (start, s)
// and every row gets two cells added: the pause before it and the pause after
// it (start − previous end − 0.01 s, "%.3f"; -10000 at the group's ends).
// job.leftPath receives the output's path before it is created. -1 when the
// table cannot be opened, -2 when the output cannot be created, else 0.
int SortUtteranceParams(BatchJob& job);

// Segments every wave of the list `job.list` into utterances from its stored
// frame parameters and writes "<folder><file base>-autoseg.ctr" beside the
// list's folder, with global times for a time-stamped name. The list's first
// line up to its first tab is the folder ("" for none); further lines name
// waves by their text up to the first tab, and lines that are empty or begin
// with '#' are skipped. A wave that cannot be read is skipped. Leaves the
// last output's path in job.leftPath and the last wave's global start time
// (0: none) in job.globalStartTime. -1 when the list cannot be opened, else 0.
int BatchUtteranceSegmentation(BatchJob& job);

}  // namespace kelvora
