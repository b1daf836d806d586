// Time-stamped recording names and the stored time shift of a recording.
//
// The online modules name each recording after the local time it starts,
// "YYYYMMDD-hhmmss-mmm" (year, month, day, '-', hours, minutes, seconds, '-',
// milliseconds), often followed by more text such as a channel suffix. A
// recording that must be moved in time to line up with the others has a shift
// file: a text file whose first token is the shift in seconds (negative moves
// the recording earlier).
//
//   std::string next = FormatTimeStampedName(start + 300.0);  // "20240102-102000-000"
//   if (rec.ReadWaveFile(path, false, 0) == 0)
//       ShiftSignal(rec, ReadTimeShift(rec));                 // samples, 0 without a shift file
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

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

}  // namespace kelvora
