// Bytes of hand-made wave files for tests: little-endian integers, a "fmt "
// chunk and 16-bit samples, and readers of little-endian integers in received
// bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::testing {

inline std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

inline std::string Le16(uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// A 24-byte "fmt " chunk; format 1 is PCM.
inline std::string FmtChunk(int channels, int rate, int bits = 16, int format = 1) {
    int align = channels * bits / 8;
    return "fmt " + Le32(16) + Le16(static_cast<uint16_t>(format)) +
           Le16(static_cast<uint16_t>(channels)) + Le32(static_cast<uint32_t>(rate)) +
           Le32(static_cast<uint32_t>(rate * align)) + Le16(static_cast<uint16_t>(align)) +
           Le16(static_cast<uint16_t>(bits));
}

inline std::string SampleBytes(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) s += Le16(static_cast<uint16_t>(x));
    return s;
}

// The little-endian integers at a byte offset of received bytes.
inline int32_t Int32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
    return static_cast<int32_t>(v);
}

inline int16_t Int16At(const std::string& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// A RIFF file with the given data-size field followed by the sample bytes.
inline std::string Riff(int channels, int rate, uint32_t dataSize, const std::string& samples) {
    return "RIFF" + Le32(36 + dataSize) + "WAVE" + FmtChunk(channels, rate) + "data" +
           Le32(dataSize) + samples;
}

}  // namespace kelvora::testing
