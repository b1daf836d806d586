// The text database of a corpus: one table ("-text.tab") with a row per
// segment of every label file, kept in step with edited label files through a
// difference list ("-diff.tab") and an updated table ("-m.tab").
//
//   LabelTier& tier = labelTiers[curLabelTier];   // the scratch tier
//   BatchJob job;
//   job.list = "/c/corpus.txt";                    // label files, one name a line
//   CreateTextDatabase(tier, job);                 // "/c/corpus-text.tab"
//   job.list = "/c/edited.txt";
//   job.second = "/c/corpus-text.tab";
//   CompareTextDatabase(tier, job);                // "/c/edited-diff.tab"
//   job.list = "/c/edited-diff.tab";
//   UpdateTextDatabase(tier, job);                 // "/c/corpus-text-m.tab"
//
// Texts stay in the bytes the files hold (Shift_JIS).
#pragma once

#include <string>

#include "batch/batch_job.h"

namespace kelvora {

struct LabelTier;

// Writes the rows of every label file of the list-relative list `job.list`
// into the list's "-text.tab". The path of the label file being read is left
// in job.leftPath. -1 when the list cannot be opened, 1 when the table cannot
// be created, else 0.
int CreateTextDatabase(LabelTier& tier, BatchJob& job);

// Compares every label file of the list `job.list` with the table
// `job.second` and writes the segments that differ, each after its table
// row, into the list's "-diff.tab". -1 (list), -2 (table), 1 (output), else 0.
int CompareTextDatabase(LabelTier& tier, BatchJob& job);

// Applies the difference list `job.list` to the table `job.second` and
// writes the table's "-m.tab". -1 (difference list), -2 (table), 1 (output),
// else 0.
int UpdateTextDatabase(LabelTier& tier, BatchJob& job);

}  // namespace kelvora
