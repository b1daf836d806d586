// Mora counting over a transcription list: a copy of a ".ctr" row list with,
// per utterance, the number of morae, colon and caret marks, the pauses before
// and after it and the clean texts.
//
//   BatchJob job;
//   job.list = "/corpus/a.ctr";
//   CountMoraInList(job);   // writes "/corpus/a-moracount.ctr"
//
// Input rows: filebase, ti, tf, text1, filebase_orig, ti_orig, tf_orig, lsti,
// lstf, text2, dur, ls_dur, label1 to label5, pause before, pause after (tab
// separated). Lines beginning with '#' and empty lines are skipped, and a
// header row (ti "ti") gives no output. An empty pause-before cell is computed
// from the previous row's end (the first row gives "-1") and the pause after
// from the next line's ti; given pauses are copied.
#pragma once

#include <string>
#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

// The output of a list: its path without its extension (from the last '.'),
// followed by "-moracount.ctr".
std::string MoraCountPath(std::string_view listPath);

// 0 done; -1 the list, -2 the output cannot be opened.
int CountMoraInList(BatchJob& job);

}  // namespace kelvora
