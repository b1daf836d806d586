// The global start time of a recording named after the moment it started.
//
// The online modules name recordings "YYYYMMDD-hhmmss-mmm" in local time,
// often followed by more text ("20240102-101500-000-c01"). The openers of a
// recording read that name back into the audio tracker's start time, which
// places the time-aligned companion data (motion, human tracks, localisation
// results, video) on the recording's time line:
//
//   if (rec.ReadWaveFile(path, false, 0) == 0)
//       ParseDatedFileName(rec.wavBase, myAudioTracker->recordingStartTime,
//                          myAudioTracker->recordingStartMs);
#pragma once

#include <cstdint>
#include <string_view>

namespace kelvora {

// Sets `seconds` (since 1970) and `milliseconds` from a base name that begins
// with such a stamp: at least 19 characters with '-' at positions 8 and 15,
// the fields read as local time and normalised as the calendar does (minute 60
// is the next hour). Leaves both unchanged when the name has no stamp, when
// the stamp names no time from 1970 on, or when analysis record 0 holds no
// signal.
void ParseDatedFileName(std::string_view name, int64_t& seconds, int16_t& milliseconds);

}  // namespace kelvora
