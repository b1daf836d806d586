// Audio packets of a fake array audio server: 10 ms of N array channels plus
// M extra channels, each a 12-byte header (sensor id, seconds, milliseconds,
// counter) and 160 little-endian int16 samples per channel. The array
// channels usually come from array/array_signal_generator.h.
//
//   std::vector<std::vector<int16_t>> channels = ToInt16(x);     // N + M channels
//   std::string packet = ArrayPacket(channels, 3, {1700000000, 250, 1});  // the fourth 10 ms
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::testing {

constexpr int kPacketHop = 160;  // samples per channel in one packet

struct PacketStamp {
    int32_t seconds = 0;
    int16_t millis = 0;
    int32_t counter = 0;
    int16_t sensorId = 1;
};

inline void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Packet `hop` of `channels` (samples hop*160 .. hop*160+159 of each channel,
// array channels first, then the extra ones).
inline std::string ArrayPacket(const std::vector<std::vector<int16_t>>& channels, int hop,
                               const PacketStamp& stamp) {
    std::string out;
    out.reserve(12 + 320 * channels.size());
    AppendLittleEndian(out, static_cast<uint16_t>(stamp.sensorId), 2);
    AppendLittleEndian(out, static_cast<uint32_t>(stamp.seconds), 4);
    AppendLittleEndian(out, static_cast<uint16_t>(stamp.millis), 2);
    AppendLittleEndian(out, static_cast<uint32_t>(stamp.counter), 4);
    for (const std::vector<int16_t>& c : channels)
        for (int i = 0; i < kPacketHop; ++i)
            AppendLittleEndian(
                out, static_cast<uint16_t>(c[static_cast<size_t>(hop * kPacketHop + i)]), 2);
    return out;
}

// The stamp of packet `hop` of a stream that starts at `seconds`: 10 ms
// steps, counters from `firstCounter`.
inline PacketStamp StampOf(int hop, int32_t seconds = 1700000000, int32_t firstCounter = 1) {
    PacketStamp p;
    p.seconds = seconds + hop / 100;
    p.millis = static_cast<int16_t>((hop % 100) * 10);
    p.counter = firstCounter + hop;
    return p;
}

}  // namespace kelvora::testing
