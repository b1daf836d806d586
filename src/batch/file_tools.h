// Batch tools that handle files by list rather than by their contents:
// copying and renaming recordings, renaming the channel files of an array
// recording into the "-c01" channel naming, and copies of source files for
// builds without the window ("linux/") and for the real-time build
// ("realtime/").
//
//   BatchJob job;
//   job.list = "/rec/copy-list.txt";   // folder in, folder out, then "old new" rows
//   CopyRenameFromList(job);
//   job.list = "/rec/array3_20190312/files.txt";   // mic_ch03.wav -> array3-c04.wav
//   RenameFromList(job);
//   CopySourceForLinux("src/view.cpp");             // -> "linux/view.cpp"
//
// Each worker returns -1 when its list cannot be opened and 0 once the list is
// done; an entry that cannot be copied or renamed is skipped and the list goes
// on.
#pragma once

#include <string>
#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

// The pause after each copied row, ms: the copies of one list follow each
// other no faster than this.
constexpr int kCopyRowPauseMs = 200;

// A folder line of the copy list: the text up to the first tab, every '\\'
// turned into '/', and '/' appended when it does not end in one.
std::string CopyListFolder(std::string_view line);

// The copy list: line 1 the source folder, line 2 the destination folder, then
// rows of two blank-delimited names (old name in the source folder, new name
// in the destination folder). Each row is copied, replacing an existing
// destination but never a listed source or the list, and followed by a pause
// of `pauseMs`. Rows with fewer than two names and missing sources are
// skipped; the job's status counts the rows copied, skipped and failed.
int CopyRenameFromList(BatchJob& job, int pauseMs = kCopyRowPauseMs);

// The prefix of the channel names of a rename list: the list's folder cut at
// its last '_' and taken after the last separator before that point
// ("/rec/array3_20190312/files.txt" gives "array3"); "" when the folder holds
// no '_'.
std::string ChannelNamePrefix(std::string_view listPath);

// The new path of a listed channel file: in its own folder, prefix + "-c" +
// the number written from character 6 of the file's name (up to the first '.'
// or '-' at or after 6, at most 7 characters, none counting as 0) plus 1 in two
// digits, followed by the rest of the name from that '.' or '-' on. "" for a
// name shorter than 7 characters, which would lose its extension.
std::string ChannelFileName(std::string_view prefix, std::string_view path);

// The rename list: one path per line, each renamed to ChannelFileName in its
// folder. An existing file is never replaced: such a row is skipped with one
// line on standard error, as are names too short to rename. A list whose
// folder gives no prefix renames nothing (one line on standard error).
int RenameFromList(BatchJob& job);

// Source copies: the file at `source` copied under its own name into
// `workFolder` + "linux/" (or "realtime/"), which must exist, with the marked
// blocks dropped and every "AfxMessageBox(" written as "fprintf(stderr,".
// For Linux, the lines from one beginning "// -- Remove Start" to the next
// beginning "// -- Remove End" are dropped, both included; for the real-time
// build, the blocks of "// -- RT Remove Start" to "// -- RT Remove End", and
// only the marker lines of the other blocks. -1 the source cannot be opened,
// -2 the copy cannot be created, else 0.
int CopySourceForLinux(const std::string& source, const std::string& workFolder = "");
int CopySourceForRealTime(const std::string& source, const std::string& workFolder = "");

// The source lists: the first blank-delimited token of each line (lines of at
// most 511 characters) names a source file, copied as above into the working
// folder. The last source named is left in the job's working path.
int CopySourcesForLinux(BatchJob& job);
int CopySourcesForRealTime(BatchJob& job);

}  // namespace kelvora
