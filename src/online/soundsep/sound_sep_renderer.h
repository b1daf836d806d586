// The head-direction renderer of a sound-separation socket ("[hrtf mode]"
// "kemar"): every channel filtered with the head-related responses of its
// direction as heard at channel 0's position by a listener whose head is
// turned by the received head angle, into the channel's renderedLeft and
// renderedRight rings, which the player sums in stereo.
//
//   s.RenderHeadDirection();     // thread body: loads the set from the
//                                // program's "hrtf" folder (silence where a
//                                // file is missing), then until quit:
//     RenderHeadDirectionPass(s, set, log);   // every channel with a block ready
//
// The renderer stays 320 samples (20 ms) behind the newest data of a channel,
// the look-ahead of its 186-tap filter. It reads the rings the receiver writes
// without a lock; a channel's positions restart at 0 whenever the stream is
// not running.
#pragma once

#include <cstdio>

#include "dsp/hrtf_set.h"
#include "online/common/sound_sep_socket.h"

namespace kelvora {

// Renders one 160-sample block of channel c at its renderer position with the
// pair picked for its direction, and advances the position. `log` (or null)
// takes the "[debug]" 4 line.
void RenderSoundSepBlock(SoundSepSocket& s, const HrtfSet& set, int c, std::FILE* log);

// One pass over the channels, from the last configured down to 0, rendering
// each that has more than 160 + 320 samples waiting. Returns the blocks rendered.
int RenderHeadDirectionPass(SoundSepSocket& s, const HrtfSet& set, std::FILE* log);

// The "[debug]" 4 dump of a set: 512 lines, line i holding sample i of the 72
// left and then the 72 right responses, each followed by a tab.
void WriteHrtfDump(const HrtfSet& set, std::FILE* f);

}  // namespace kelvora
