// The big wave of a segment list: every listed stretch of a recording, widened
// by a margin on each side, cut out and appended with a gap of silence into
// one new wave, with a label file that traces each piece back to its source.
//
// The list's first line names the recordings folder (the text up to the first
// tab), unless it is longer than 4 characters and ends in ".wav": then the
// folder is "./" and that line is the first row. Rows ('#' and empty lines
// skipped) have the columns of a label file; the job uses filebase, ti, tf,
// text1, text2 and label1 to label5. An empty ti or tf selects the start or
// end of the recording. A recording is looked for in the folder, then in its
// day folder's "separated", "multiaudio" and "audio" subfolders.
//
// Outputs beside the list, named after its path without the extension:
//   plain:   base.wav, base.ctr
//   context: base-context.wav, base-context.ctr, base-context1.ctr (where the
//            listed stretch lies in each piece), base-c01.ctr .. base-c03.ctr
//            (the labels of the recording's own channel and of its two other
//            channels)
// In stereo mode the second channel holds the recording's other channels
// mixed, or the partner named in the pair list. Pieces that reach over a
// time-stamped recording's start or end take the missing audio from the
// recordings stamped 300 s earlier or later.
//
//   CreateBigWave("/data/segs.txt", false, false, 0.02f, 0.02f, 0.5f);
//   BigWavFromList1(job);   // the same from a front end's job
#pragma once

#include <functional>
#include <string>

#include "batch/batch_job.h"

namespace kelvora {

class JobLedger;

// Runs the job on one list; margins and gap in s. `progress` (may be empty)
// gets row n of N. 0 when the list was processed; -1 when the list, the big
// wave or the first label file cannot be opened or created; in context mode
// -2 to -5 when "-context1.ctr" or "-c01.ctr" to "-c03.ctr" cannot be created.
// No output is written over the list or a listed recording or its labels
// (-1). Rows and failures are counted in `ledger` when one is given.
int CreateBigWave(const std::string& listPath, bool context, bool stereo, float marginLeft,
                  float marginRight, float gap,
                  const std::function<void(int n, int entries)>& progress = {},
                  JobLedger* ledger = nullptr);

// The four commands: plain mode with the job's margins and pause; plain mode
// with margins and gap 0; context and stereo mode with the job's margins and
// pause; and plain mode with the job's margins and pause on each list named
// by the list of lists in `job.list` (-1 when that cannot be opened).
int BigWavFromList1(BatchJob& job);
int BigWavFromList2(BatchJob& job);
int BigWavFromListContext(BatchJob& job);
int BigWavFilesFromLists(BatchJob& job);

}  // namespace kelvora
