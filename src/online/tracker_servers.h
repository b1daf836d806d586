// The audio tracker's SoundLoc and controller servers: the parsing of the
// lines the array engines send (SENSOR poses, SLOC localisation records) and
// of the settings the controllers change.
//
//   ParseSoundLocLine("SLOC\t3\t1600000000\t7\t12\t0\t450\t30\t0\t2100", 0, clock::NowWall());
//   ApplyControllerSettings(receivedText);   // "[min pause] 300" and the like
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "online/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

// Longest field of a SoundLoc line, bytes; longer fields are cut.
constexpr size_t kSoundLocFieldMax = 510;

// The tab-separated fields of one line; a field longer than 510 bytes is cut
// there (a double-byte character is kept whole) with "error:j>512\n".
std::vector<std::string> SplitSoundLocFields(std::string_view line);

// Handles one complete line (without its newline) of SoundLoc client
// `clientIndex`: SENSOR fills that client's room-sensor row, START and STOP
// are ignored, anything else is appended to the localisation ring as
// received at `now`.
void ParseSoundLocLine(std::string_view line, int clientIndex, clock::WallTime now);

// Searches a controller's text for "[min pause]", "[pre roll]", "[after
// roll]" and "[detection type]" and applies each value with its clamp.
void ApplyControllerSettings(std::string_view text);

}  // namespace kelvora
