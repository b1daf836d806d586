// Label databases: one label column of a corpus as a table aligned with the
// rows of its text database, and the jobs that add such columns to a
// transcription table, merge several of them, write a table back as one label
// file per file base, and interleave the rows of a dialogue's two speakers.
//
//   LabelTier& tier = labelTiers[curLabelTier];
//   BatchJob job;
//   job.list = "/c/createlabeldatabase-a.txt";   // a job file
//   CreateLabelDatabase(tier, job);
//   AddLabelToDatabase(tier, "/c/corpus-text.tab", "/c/a-label.tab", "/c/corpus-text-s.tab");
//   job.list = "/c/mergedatabase.txt";
//   MergeDatabases(tier, job);                   // job.status says how it ended
//   WriteDatabaseLabelFiles("/c/labels", "/c/corpus-text.tab", kSplitLabelFiles);
//
// Texts stay in the bytes the files hold (Shift_JIS); times are compared as
// single-precision seconds.
#pragma once

#include <string>

#include "batch/batch_job.h"

namespace kelvora {

struct LabelTier;

// Writes the label column the job file `job.list` names, of every label file
// of its list, checked row by row against its text database, into its output.
// -1 (job file), -2 (no label file list, or it cannot be opened), -3 (no text
// database or no output named), -4 (text database), -5 (output), else 0.
int CreateLabelDatabase(LabelTier& tier, BatchJob& job);

// Writes `outPath`: the transcription table with one more column, the label
// of the first label-database record of the row's file base whose end lies in
// (row start, row end]; each record is taken once, and the records no row
// took follow as rows of their own. -1 (label database), -2 (transcription
// table), 1 (output), else 0.
int AddLabelToDatabase(LabelTier& tier, const std::string& tablePath,
                       const std::string& labelDatabasePath, const std::string& outPath);

// Adds the label databases of the job file's list, one column each in list
// order, to its text database and writes the result under its output name;
// the input tables keep their names. Stops at the first step that fails or
// before replacing an existing output, with the reason in job.status.
// -1 (job file), -2 (label database list), -3 (no text database or no output
// named), -4 (a step stopped), else 0.
int MergeDatabases(LabelTier& tier, BatchJob& job);

// The same, passing over lines of the list that begin with "filebase".
int MergeDatabasesSkippingHeaders(LabelTier& tier, BatchJob& job);

// Modes of WriteDatabaseLabelFiles.
constexpr int kEmptyLabelFiles = 0;  // four columns under a fixed header
constexpr int kSplitLabelFiles = 1;  // the table's rows and header unchanged

// Writes one "<folder>/<file base>.ctr" per run of rows with one file base,
// with the rows that have a text. A file base that is not a plain file name
// is skipped with one line on standard error. -2 (table), 1 (a label file
// cannot be created; the job ends), else 0.
int WriteDatabaseLabelFiles(const std::string& folder, const std::string& tablePath, int mode);

// The same as "<folder>/<file base>-pair-topic.ctr" files with a topic column.
int WriteDatabasePairTopicFiles(const std::string& folder, const std::string& tablePath);

// Writes the table's "pair.tab": for every pair of the pair list `pairList`
// ("first second", recordings of a dialogue's two speakers) their rows merged
// by start time, the first speaker's first on equal times, rows without text1
// left out. -1 (pair list or table), 1 (output), else 0.
int SortDatabaseByDialoguePairs(LabelTier& tier, const std::string& tablePath,
                                const std::string& pairList);

}  // namespace kelvora
