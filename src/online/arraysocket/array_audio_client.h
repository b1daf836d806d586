// The array engine's audio client (`recvAudio`): it connects to the array's
// audio server (or, with an empty "[audio host]", waits for it as a one-client
// server), asks once per connection for the selected channels and files every
// 10 ms packet into the engine's per-channel rings with its time stamp and
// counter. It reconnects 2 s after a loss and ends on the engine's stop
// request (the closing order shuts its socket down to wake a receive).
//
// Packet layout, little-endian: int16 sensor id, int32 seconds, int16
// milliseconds, int32 counter, then 160 int16 samples per array channel and
// per extra (player) channel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "online/arraysocket/array_socket.h"

namespace kelvora {

constexpr int kAudioRequestBytes = 1460;  // the request block, zero-padded

// The request block: "channels=" and "%d," per non-zero selected channel,
// then "\n", padded with zeros to kAudioRequestBytes.
std::string BuildAudioRequest(const ArraySocket& s);

// Step 4 of a connection: byte ring, ring positions, counters and every ring
// back to 0; the player position `audioPlayerDelay` behind the start,
// wrapped into the ring.
void ResetAudioStream(ArraySocket& s);

// The parse state of one connection's byte stream.
struct AudioStreamParser {
    int parseOffset = 0;    // byte ring position of the next packet
    int unparsed = 0;       // bytes received and not yet parsed
    FILE* debug = nullptr;  // "debug_receiveAudioData.txt" when "[debug]" is 5
};

// Appends `size` received bytes (at most packetBytes) to the byte ring and
// parses every complete packet into the rings. Split and coalesced receives
// alike; nothing is allocated.
void StoreReceivedBytes(ArraySocket& s, AudioStreamParser& parser, const uint8_t* data, int size);

// Files one complete packet (packetBytes long) at ringWriteCounter and
// advances it by one hop.
void ParseAudioPacket(ArraySocket& s, const uint8_t* packet, FILE* debug);

// Milliseconds from a packet's time stamp to now.
int PacketLatencyMs(int32_t seconds, int millis);

// The thread body, started by the engine thread when "[audio format]" is set.
void RecvAudio();

// Wakes a RecvAudio that waits for its server-role peer (empty "[audio host]");
// the closing order calls it after raising the stop request.
void WakeAudioListener();

}  // namespace kelvora
