/*
 * Cuts a stretch of milliseconds out of a 16-bit wave file and queues it as one block on a single
 * shared stream. Each play first ends the one before, even if it then fails.
 */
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
#include "platform/audio/pcm_wave.h"

namespace kelvora::audio {
namespace {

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
    // Close comes first: the stream's queue holds a pointer into the block, not a copy.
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
    // Rounds down to a whole frame: 250 ms at 11025 Hz gives 2756. The 64-bit product cannot
    // overflow.
    const int64_t first = static_cast<int64_t>(fromMs) * wave.rate / 1000;
    int64_t last = static_cast<int64_t>(toMs) * wave.rate / 1000;
    if (fromMs < 0 || toMs < fromMs || first > total) return kAudioBadRange;
    last = std::min(last, total);
    if (last == first) return kAudioOk;  // nothing to play

    int result = p.stream.Open(kDefaultDevice, wave.rate, wave.channels);
    if (result != kAudioOk) return result;
    // Copied because the frames are a view into the local file bytes, which end with this call.
    p.block.assign(wave.frames.begin() + first * frameBytes,
                   wave.frames.begin() + last * frameBytes);
    // Write takes an int size, and a block must hold whole frames: stereo is cut to 2147483644
    // bytes.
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
