#include "platform/audio/wave_file_play.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/audio/audio_stream.h"

namespace kelvora::audio {
namespace {

struct PcmFile {
    int channels = 0;
    int rate = 0;             // Hz
    std::string_view frames;  // 16-bit interleaved samples, whole frames
};

uint32_t Le32(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

uint16_t Le16(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// Finds the format and the samples of a RIFF WAVE file of 16-bit PCM, mono
// or stereo. Chunk sizes are checked against the file; a data chunk that runs
// past the end keeps what is there.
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
            out.frames = file.substr(body, available - available % frameBytes);
            return true;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
        if (at < body) break;           // size wrapped around
    }
    return false;
}

struct FilePlayer {
    std::mutex mu;
    OutputStream stream;
    std::vector<char> block;  // the stretch being played
};

FilePlayer& ThePlayer() {
    static FilePlayer player;
    return player;
}

void StopLocked(FilePlayer& p) {
    p.stream.Close();
    p.block.clear();
}

}  // namespace

int PlayWaveFile(const std::string& path, int fromMs, int toMs) {
    FilePlayer& p = ThePlayer();
    std::lock_guard guard(p.mu);
    StopLocked(p);

    std::ifstream in(path, std::ios::binary);
    if (!in) return kAudioBadFile;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmFile wave;
    if (!ParsePcmWave(bytes, wave)) return kAudioBadFile;

    const int64_t frameBytes = 2 * wave.channels;
    const int64_t total = static_cast<int64_t>(wave.frames.size()) / frameBytes;
    const int64_t first = static_cast<int64_t>(fromMs) * wave.rate / 1000;
    int64_t last = static_cast<int64_t>(toMs) * wave.rate / 1000;
    if (fromMs < 0 || toMs < fromMs || first > total) return kAudioBadRange;
    last = std::min(last, total);
    if (last == first) return kAudioOk;  // nothing to play

    int result = p.stream.Open(kDefaultDevice, wave.rate, wave.channels);
    if (result != kAudioOk) return result;
    p.block.assign(wave.frames.begin() + first * frameBytes,
                   wave.frames.begin() + last * frameBytes);
    if (p.block.size() > INT32_MAX) p.block.resize(INT32_MAX - INT32_MAX % frameBytes);
    result = p.stream.Write(p.block.data(), static_cast<int>(p.block.size()));
    if (result != kAudioOk) StopLocked(p);
    return result;
}

void StopWaveFile() {
    FilePlayer& p = ThePlayer();
    std::lock_guard guard(p.mu);
    StopLocked(p);
}

}  // namespace kelvora::audio
