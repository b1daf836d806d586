// What the output streams share: where they take their samples from (the
// ring of each output channel, the packet frame of one ring frame) and the
// sending of a wav control packet.
#pragma once

#include <cstdint>
#include <vector>

#include "online/engine/output_packets.h"

namespace kelvora {

struct RecSound;
struct SocketEndpoint;

// The ring output channel `c` is read from: the echo-cancelled channel c
// with "[echo canceller]" on (mode 1), otherwise the captured channel c, or
// channel 0 for c not below "[input channels]"; null before the rings exist.
const std::vector<int16_t>* OutputChannelRing(const RecSound& r, int c);

// Ring frame `frame` as an output packet source ("[output channels]"
// channels from `firstSample`, the frame's stamps); the caller holds
// analysisMutex where the stamps may change under it.
PacketFrame RingPacketFrame(const RecSound& r, int32_t frame, int32_t firstSample);

// Sends a wav control packet (greeting, end or stop: `type`, the current
// time, the wave-format block of `channels` channels at `rate` Hz) of 4 +
// channels x frameBytes bytes, at least large enough for the block.
void SendWavControlPacket(const SocketEndpoint& e, int32_t type, int channels, int rate,
                          int frameBytes);

}  // namespace kelvora
