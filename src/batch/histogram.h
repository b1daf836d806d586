// "Create histogram from data file": how the values of one column of a
// tab-separated table spread over one-unit bins from -12 to 12, counted
// separately for eight classes given by a tag column.
//
// The first line is a header. Counting columns from 1, column 29 holds the
// value (-100: none), column 10 the class tag, and column 36 the selector:
// only rows whose selector is "H" or "H?" are classified. The output,
// "<input>-hist.txt", has 27 lines: "null", "~ -12", "-12 ~ -11" ... "11 ~ 12",
// "12 ~", each followed by the counts of classes 1 to 8.
#pragma once

#include <string_view>

#include "batch/batch_job.h"

namespace kelvora {

// The written classes, 1 to 8, of a tag: "k" and "k3" 1, "g" 2, "g1" 3, "k1"
// 4, "f" and "f0" 5, "i" 6, "g2" 7, any other beginning with "b" 8; any
// other tag 9 (counted nowhere).
int HistogramClass(std::string_view tag);

// The output line (0 .. 26) of a value: 0 for -100, 1 below -12, 2 + q - (-12)
// for floor(v) = q in -12 .. 11, 26 from 12 on; -1 for a value that is not a
// number.
int HistogramLine(double value);

// -1 when the table `job.list` cannot be opened, -2 when the output cannot be
// created, else 0.
int HistogramFromDataFile(BatchJob& job);

}  // namespace kelvora
