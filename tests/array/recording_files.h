// Array recordings written as files for the list-driven tools: a folder
// holding the ring geometry with the localisation and separation settings that
// name it, and one wave (or headerless big-endian file) per channel.
//
//   WriteArrayFolder(tmp, "in/", 4);
//   WriteChannelFiles(tmp, "in/", "rec", channels);          // in/rec-c01.wav ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "array_fixtures.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora::testing {

// `folder` (relative, ending in "/") with "config/ring.txt" of `sensors`
// microphones on a 0.1 m ring and both settings files naming it.
inline void WriteArrayFolder(const TempFolder& tmp, const std::string& folder, int sensors) {
    tmp.Write(folder + "config/ring.txt", RingGeometryText("ring", sensors, 0.1));
    const std::string settings =
        SettingsText({{"[sensor geometry]", "ring.txt"}, {"[angle step]", "20"}});
    tmp.Write(folder + "config/config-soundlocalization.txt", settings);
    tmp.Write(folder + "config/config-soundseparation.txt", settings);
}

// Deterministic noise of `n` samples within about -2048 .. 2047.
inline std::vector<int16_t> PseudoNoise(int n, uint32_t seed) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int16_t& x : v) {
        seed = seed * 1103515245u + 12345u;
        x = static_cast<int16_t>(static_cast<int>((seed >> 16) & 0x7fff) / 8 - 2048);
    }
    return v;
}

inline std::string BigEndianSampleBytes(const std::vector<int16_t>& v) {
    std::string s;
    for (int16_t x : v) {
        const auto u = static_cast<uint16_t>(x);
        s += static_cast<char>(u >> 8);
        s += static_cast<char>(u & 0xff);
    }
    return s;
}

// "<folder><base>-cNN.<ext>" per channel at 16 kHz; "raw" writes headerless files.
inline void WriteChannelFiles(const TempFolder& tmp, const std::string& folder,
                              const std::string& base,
                              const std::vector<std::vector<int16_t>>& channels,
                              const std::string& ext = "wav") {
    for (size_t c = 0; c < channels.size(); ++c) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-c%02zu.", c + 1);
        const std::string bytes =
            ext == "raw" ? BigEndianSampleBytes(channels[c]) : SampleBytes(channels[c]);
        tmp.Write(
            folder + base + suffix + ext,
            ext == "raw" ? bytes : Riff(1, 16000, static_cast<uint32_t>(bytes.size()), bytes));
    }
}

// Samples of a 16-bit mono wave written by the program (after its 44-byte header).
inline std::vector<int16_t> WaveSamples(const std::string& path) {
    const std::string bytes = TempFolder::Read(path);
    std::vector<int16_t> v;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        v.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                         (static_cast<uint8_t>(bytes[i + 1]) << 8)));
    return v;
}

}  // namespace kelvora::testing
