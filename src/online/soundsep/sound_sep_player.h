// The player of a sound-separation socket: the separated sources mixed onto
// the sound card while they arrive, "[audio player delay]" behind the newest
// data.
//
//   if (s.OpenPlayer()) {          // device, four 10 ms stereo buffers
//       StartWorker(..., [&s] { s.StartPlayer(); });   // queues them
//       ...                        // each played buffer comes back to
//                                  // FillPlayerBlock, which refills and requeues it
//       s.ClosePlayer();           // after quit: stop marks, reset, close
//   }
//
// FillPlayerBlock reads the record, the wall clock (clock::NowWall) and the
// play channel mode (trackerPlayChannelMode), so a test sets the rings, the
// packet records and the clock and calls it without a device: the mixed
// buffer is then left in playerBuffers[i].
//
// What a buffer holds: the mono mix of the channels in focus on both sides,
// or, with the play channel mode 2, left and right signals (channels 0 and 1,
// or the binaural sums of the renderer with "[hrtf mode]"). Blocks older than
// 15 s are dropped, and about once a minute the play position is moved to
// keep the delay (a skip forward or a replay backward).
#pragma once

#include <cstdint>

#include "online/common/sound_sep_socket.h"

namespace kelvora {

// Sizes the four player buffers (kPlayerBufferValues samples each, cleared)
// and clears their stop marks; OpenPlayer does it before the device opens.
void PrepareSoundSepPlayerBuffers(SoundSepSocket& s);

// The distance gain of a packet record: range / 1000 mm, at most 2.
double SoundSepDistanceGain(const PacketInfo& record);

// The player's sample limit: +-32000, truncated toward zero.
int16_t SoundSepPlayerClip(double value);

}  // namespace kelvora
