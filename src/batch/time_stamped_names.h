// Time-stamped recording names and the stored time shift of a recording.
//
// The online modules name each recording after the local time it starts,
// "YYYYMMDD-hhmmss-mmm" (year, month, day, '-', hours, minutes, seconds, '-',
// milliseconds), often followed by more text such as a channel suffix. A
// recording that must be moved in time to line up with the others has a shift
// file: a text file whose first token is the shift in seconds (negative moves
// the recording earlier).
//
//   double start = 0.0, duration = 0.0;
//   if (ParseTimeStampedName(rec.wavBase, start, duration) == 0) ...   // s, s
//   std::string next = FormatTimeStampedName(start + 300.0);  // "20240102-102000-000"
//   if (rec.ReadWaveFile(path, false, 0) == 0)
//       ShiftSignal(rec, ReadTimeShift(rec));                 // samples, 0 without a shift file
//   WriteTimeShift(rec);                                      // rec.timeShift as "-shift.txt"
#pragma once

#include <string>
#include <string_view>

#include "base/time_stamp.h"

namespace kelvora {

struct FeatExtr;

// The start time of a time-stamped name (ParseTimeStampedName of
// base/time_stamp.h) and the length in s of the signal held in analysis
// record 0 (nstotal / sampfreq, 0 without a rate), whatever file the name
// belongs to. -1 leaves both outputs untouched; a time of day out of range
// sets both to 0 with the result 0.
int ParseTimeStampedName(std::string_view name, double& startTime, double& duration);

// The 19-character name "%04d%02d%02d-%02d%02d%02d-%03d" of an absolute time
// (s since 1970, > 0) in local time. The milliseconds are the fraction x 1000
// truncated, so a fraction held just below a whole millisecond gives the one
// below.
std::string FormatTimeStampedName(double seconds);

// The stored shift of the recording read into `rec`, in samples at its rate:
// (shift in s + 0.00001) x sampfreq in single precision, truncated toward
// zero. The shift file is the first that opens of
//   wavDir + wavBase + "-shift.txt"                 the recording's own,
//   wavDir + first 8 characters of wavBase + "-shift.txt"   its day's,
//   the first file (in name order) matching wavDir + wavBase without its last
//   8 characters + "*-shift.txt"                    (a base of 8 characters or
//                                                   fewer is kept whole).
// 0 when none opens or its first token is not a number.
int ReadTimeShift(const FeatExtr& rec);

// Writes the record's accumulated shift (timeShift, samples) to its own shift
// file wavDir + wavBase + "-shift.txt" as seconds, "%.3f" of
// (samples + 0.000001) / sampfreq with no line end; the sample count passes
// through single precision, so counts above 2^24 lose their lowest bits.
// -1 when the file cannot be written or the record has no rate, else 0.
int WriteTimeShift(const FeatExtr& rec);

}  // namespace kelvora
