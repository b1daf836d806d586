/*
 * Finds the samples of a 16-bit PCM wave file by walking its RIFF chunks. A usable "fmt " chunk
 * must come before "data"; chunks of other kinds are stepped over. The channels and rate are
 * filled in before the data is found, so they count only when the result is true.
 */
#include "platform/audio/pcm_wave.h"

#include <algorithm>
#include <cstdint>

namespace kelvora::audio {

namespace {

uint32_t Le32(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    // The top byte is widened first, because 0x80 or more shifted by 24 bits does not fit a signed
    // int.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t Le16(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

}  // namespace

bool ParsePcmWave(std::string_view file, PcmFile& out) {
    if (file.size() < 12 || file.substr(0, 4) != "RIFF" || file.substr(8, 4) != "WAVE")
        return false;
    bool haveFormat = false;
    int bits = 0;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        std::string_view id = file.substr(at, 4);
        size_t size = Le32(file, at + 4);
        size_t body = at + 8;
        // A chunk that claims more bytes than the file holds is cut to what is there.
        size_t available = std::min(size, file.size() - body);
        if (id == "fmt " && available >= 16) {
            if (Le16(file, body) != 1) return false;  // not PCM
            out.channels = Le16(file, body + 2);
            out.rate = static_cast<int>(std::min<uint32_t>(Le32(file, body + 4), INT32_MAX));
            bits = Le16(file, body + 14);
            haveFormat = true;
        } else if (id == "data" && haveFormat) {
            if (bits != 16 || out.channels < 1 || out.channels > 2 || out.rate <= 0) return false;
            size_t frameBytes = 2 * static_cast<size_t>(out.channels);
            // A partial last frame is dropped: 10 bytes of stereo, at 4 per frame, keep 8.
            out.frames = file.substr(body, available - available % frameBytes);
            return true;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
        if (at < body) break;           // size wrapped around
    }
    return false;
}

}  // namespace kelvora::audio
