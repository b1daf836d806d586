// The ring positions of an engine: the write position follows the wall clock
// modulo 20 s, and a resync moves every reader and the recent frames' stamps
// with it.
#include <array>
#include <cstdint>
#include <cstdio>

#include "online/engine/rec_sound.h"

namespace kelvora {

namespace {

constexpr int kCycleSeconds = 20;
constexpr int kMovedFrames = 20;  // frames whose stamps follow the write position

// The frame before `frame`, wrapping to the ring's last frame.
int PreviousFrame(int frame, int frames) {
    return frame > 0 ? frame - 1 : frames - 1;
}

// Where the readers restart: two frames behind the capture for the echo
// canceller, at the player in the ring mode, else at the capture.
int32_t ReaderRestart(const RecSound& r, int32_t newPos) {
    if (r.echoCanceller == 1) {
        int32_t s = newPos - 2 * r.frameSamples;
        return s < 0 ? s + r.ringSamples : s;
    }
    if (r.echoCanceller == 2) return r.ringbuf_playcnt;
    return newPos;
}

// Moves the stamps of the 20 frames before `oldFrame` to the 20 before
// `newFrame` and clears the old entries (0, 0, -1, -1). The entries are taken
// out first, so overlapping ranges move whole.
void MoveFrameStamps(RecSound& r, int oldFrame, int newFrame) {
    const int frames = static_cast<int>(r.frameSeconds.size());
    if (frames == 0) return;
    struct Stamp {
        int32_t seconds;
        int16_t millis, flag;
        int32_t number;
    };
    std::array<Stamp, kMovedFrames> moved{};
    int o = oldFrame;
    for (Stamp& s : moved) {
        o = PreviousFrame(o, frames);
        s = {r.frameSeconds[o], r.frameMillis[o], r.speechFlags[o], r.frameNumbers[o]};
        r.frameSeconds[o] = 0;
        r.frameMillis[o] = 0;
        r.speechFlags[o] = -1;
        r.frameNumbers[o] = -1;
    }
    int n = newFrame;
    for (const Stamp& s : moved) {
        n = PreviousFrame(n, frames);
        r.frameSeconds[n] = s.seconds;
        r.frameMillis[n] = s.millis;
        r.speechFlags[n] = s.flag;
        r.frameNumbers[n] = s.number;
    }
}

}  // namespace

double ClockPhase(const clock::WallTime& now) {
    // The whole seconds are reduced first, so the milliseconds keep their
    // precision.
    int64_t cycle = now.seconds % kCycleSeconds;
    if (cycle < 0) cycle += kCycleSeconds;
    return static_cast<double>(cycle) + now.ms / 1000.0;
}

void RecSound::ResyncToTime(double seconds) {
    if (frameSamples <= 0) return;
    // A sample's worth of rounding slack, so that a time on a frame boundary
    // (7.31 s) is not taken for the frame before it.
    constexpr double kRoundingSlack = 1e-6;
    const int32_t pos =
        static_cast<int32_t>(sampleRate * seconds + kRoundingSlack) / frameSamples * frameSamples;
    const int32_t saved = saveReadPos;
    ResyncReadPositions(pos);
    if (debugLevel == 12) {
        if (std::FILE* f = std::fopen("debug-updatecounters.txt", "a")) {
            std::fprintf(f, "update counters (%d):\t%d\t%d\n", instanceNo, saved, pos);
            std::fclose(f);
        }
    }
}

// The caller holds analysisMutex: the analysis and the senders read the
// stamps this moves (the network input calls it with the lock held, the
// capture takes it around the call).
int RecSound::ResyncReadPositions(int32_t newPos) {
    if (newPos < 0 || frameSamples <= 0 || ringSamples <= 0) return 0;
    newPos %= ringSamples;
    const int32_t old = ringbuf_reccnt;
    if (newPos / frameSamples > 0)
        MoveFrameStamps(*this, old / frameSamples, newPos / frameSamples);
    ringbuf_reccnt = newPos;
    copyPos = newPos;
    int32_t play = newPos - static_cast<int32_t>(sampleRate * inputPlayerDelayMs / 1000);
    if (play < 0) play += ringSamples;
    ringbuf_playcnt = play;
    const int32_t start = ReaderRestart(*this, newPos);
    echoPos = start;
    speechFlagPos = start;
    outputReadPos = start;
    output2ReadPos = start;
    saveReadPos = start;
    outputFrameIndex = start / frameSamples;
    analysisPos = newPos;
    recordPos = newPos;
    packetWriteIndex = newPos / frameSamples;
    packetReadIndex = newPos / frameSamples;
    return old - newPos;
}

}  // namespace kelvora
