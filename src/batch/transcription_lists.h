// Joining the label and text files of a corpus into one file, and splitting
// one transcription back into a file per file base. All three work in a
// scratch label tier the caller chooses (the free one behind the tiers in use):
//
//   CreateBigTranscription(job, labelTiers[curLabelTier]);  // "<list>-listout.ctr"
//   ConcatenateTextFiles(job, labelTiers[curLabelTier]);    // "<list>-listout.txt"
//   SplitTranscriptionList(job, labelTiers[curLabelTier]);  // "<folder>/<stem>-<set>.ctr"
#pragma once

#include "batch/batch_job.h"

namespace kelvora {

struct LabelTier;

// Reads the label files of the list in job.list into `scratch` and writes all
// their segments, in list order, after one header line into the list's path
// without its last four characters followed by "-listout.ctr". The first line
// is a folder, unless its text up to the first tab ends in ".ctr": then it is
// the first entry, in the list's own folder. Entry lines are read in pieces of
// 127 characters; each one's first token names a file in the folder.
//
// Each file is read appending at an offset of -1.0 s, so every joined segment
// lies 1 s earlier than in its file, and the tier holds 8000 segments for the
// whole job: rows beyond them are dropped. job.leftPath ends as the last file
// read. 1 when the list or the output cannot be opened, else 0.
int CreateBigTranscription(BatchJob& job, LabelTier& scratch);

// Copies the text files of the folder-headed list in job.list, line by line
// and in list order, into the list's path without its last four characters
// followed by "-listout.txt". The folder is the first line without one
// trailing tab or blank; the files are named by each further line up to its
// first tab. A file whose last line has no line end gets one. The tier records
// each file's base name and extension and counts the lines copied.
// job.leftPath ends as the last file read. 1 when the list or the output
// cannot be opened, else 0.
int ConcatenateTextFiles(BatchJob& job, LabelTier& scratch);

// Splits the transcription in job.list, whose first line is its header row: the header's
// first cell names the folder written into and gives the name suffix ("-" and
// the cell's last path element, only "-" without a separator). Every further
// row that is neither empty nor begins with '#' goes, unchanged, into
// folder + stem + suffix + ".ctr", where the stem is the row's first token up
// to its last '.'. A stem that changes starts its file with the header; a stem
// that comes back after another starts a second file beside its first
// ("<stem><suffix>-2.ctr"), and no file is written over the list itself.
// Stems are reduced to plain names: one with a folder or ".." part is written
// under its last element, and a row left without a name is skipped; either
// prints one line on standard error. The job's status counts the files
// written, skipped and failed. 0, also when the list cannot be opened.
int SplitTranscriptionList(BatchJob& job, LabelTier& scratch);

}  // namespace kelvora
