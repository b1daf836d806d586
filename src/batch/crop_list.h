// "Crop files from list": cuts pieces out of many recordings and label files
// in one run. The crop list holds the input folder on its first line, the
// output folder on its second (each the text up to the first tab, '/'
// appended when it ends in neither separator), then one row per piece with
// five tab-separated columns (missing ones are empty):
//
//   source    start (s)   end (s)   output name   suffix
//   20200312-141503-250.wav	10	12.5	auto	x     -> out/20200312-141513-250-x.wav
//   a.ctr	1.0	3.0	b.ctr                          -> out/b.ctr, labels from 1.0 s on
//
// A source without a '.' is read as ".wav"; the extension "ctr" (exactly)
// makes a label row, any other a wave row. A wave row writes samples
// start x rate .. end x rate, both included, as a mono wave at the source's
// rate; its output name "auto" (or empty) becomes the time stamp of the
// piece's absolute start (the source's stamped start + start), followed by
// "-" and the suffix when there is one, and ".wav". A label row writes the
// labels starting inside the piece, times counted from its start.
//
// Wave rows read into analysis record 0; label rows into the free tier behind
// those in use, which counts as in use while the job runs.
//
//   BatchJob job;
//   job.list = "/data/x-croplist.txt";
//   int rc = CropFilesFromList(job);   // -1: the list cannot be opened
#pragma once

#include <string>

#include "batch/batch_job.h"

namespace kelvora {

// One crop row, its columns as written (source and output name cut to 255
// characters, the others whole).
struct CropRow {
    std::string source;
    std::string start;  // s
    std::string end;    // s
    std::string output;
    std::string suffix;
};

// The columns of a row; columns missing at its end are empty.
CropRow ParseCropRow(const std::string& line);

// The output name of a wave row: the output column unless it is "auto" or
// empty; then the stamp of (the stamped start of a source named with 19 or
// more characters + `startSeconds`) when that is after 1970, else the column
// as it was; "-" + suffix when there is one; ".wav".
std::string CropWaveName(const CropRow& row, double startSeconds);

// Cuts every row of the list named by `job.list`: 0 at the end of the list,
// -1 when it cannot be opened. Rows that cannot be cut (a source that cannot
// be read, an end before the start, a piece wholly outside the signal, a
// label row while every tier is in use) are skipped, the last three with a
// line on standard error.
int CropFilesFromList(BatchJob& job);

}  // namespace kelvora
