// "Join wav files": glues groups of wave files end to end. The list names the
// input folder (line 1, up to its first tab), the output folder (line 2), then
// the files group by group, each by the first token of its line; an empty line
// ends a group and '#' lines are skipped:
//
//   in/
//   out/
//   a.wav          -> out/a.wav = a.wav + b.wav, out/a.wav.ctr with two rows
//   b.wav
//
//   c.wav          -> out/c.wav, out/c.wav.ctr with one row
//
// The joined wave takes the header of its group's first file, made mono; a
// stereo file gives its first channel. The label file has one row per joined
// file: where it lies in the joined wave, in seconds at the sampling rate of
// analysis record 0, its name, and its length. The listed files are read into
// a buffer of the job's own: the recording on show stays as it is.
#pragma once

#include "batch/batch_job.h"

namespace kelvora {

// Shown (through ShowUserMessage) when the two folders are one: each group's
// output would replace its own first file before that file is read.
inline constexpr char kJoinSameFolderMessage[] =
    "Join wav files: the output folder must be another folder than the input folder.";

// Joins the groups of the list `job.list`. The label rows' first cell is the
// list-wave name kept in analysis record 0. -1 when the list cannot be opened,
// -2 (with the message above, nothing written) when the output folder is the
// input folder, else 0. A listed file that cannot be opened, has no RIFF
// header, or holds other than 16-bit PCM samples in one or two channels is left
// out of its group; a group none of whose files can be joined creates nothing.
int JoinWaveFiles(BatchJob& job);

}  // namespace kelvora
