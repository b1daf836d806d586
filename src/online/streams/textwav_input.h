// The text-and-wave player protocol of the textwav input: the player's text
// and control packets (a negative first int32) and the start of each player
// utterance's audio.
#pragma once

#include <cstdint>

namespace kelvora {

struct RecSound;

// Handles one textwav packet of `bytes` bytes whose type (bytes 0-3) is
// negative: -1/-101 utterance text, -11 label line, -9 utterance end, -2
// player status, -6 stop. Other types are ignored. Under analysisMutex.
void HandleTextWavPacket(RecSound& r, const uint8_t* packet, int bytes);

// The player's audio frame number 0 begins the utterance of the player slot
// being written at the write position.
void BeginPlayerAudio(RecSound& r);

}  // namespace kelvora
