// The sound-card capture of the main engine ("[input format]" mic): 30
// buffers of 10 ms, each written into the rings at the write position, which
// follows the wall clock modulo 20 s.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "base/sample_clip.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr double kJumpMinSeconds = 0.02;      // the ring has drifted from the clock
constexpr double kJumpMaxSeconds = 19.9;      // beyond this it is a whole cycle
constexpr double kJumpSettleSeconds = 0.005;  // a backlog closes by 10 ms a buffer
constexpr int kStopSettleMs = 200;

int32_t Wrap(int64_t pos, int32_t ringSamples) {
    return ringSamples > 0 ? static_cast<int32_t>(pos % ringSamples) : 0;
}

}  // namespace

int RecSound::OpenCapture() {
    const int channels = std::max(inputChannels, 1);
    const int rate = static_cast<int>(sampleRate);
    const int result =
        captureStream.Open(inputDevice, rate, channels, [this](const audio::DoneBlock& block) {
            if (runFlag != 1) return;
            OnCapturedBuffer(static_cast<const int16_t*>(block.data), block.bytes);
            captureStream.AddBlock(block.data, block.size, block.user);
        });
    if (result != audio::kAudioOk) {
        std::fprintf(stderr, "waveInOpen error\n");
        return result;
    }
    const size_t samples = static_cast<size_t>(channels) * static_cast<size_t>(frameSamples);
    for (int i = 0; i < kCaptureBuffers; ++i) {
        captureBuffers[i].assign(samples, 0);
        const int added =
            captureStream.AddBlock(captureBuffers[i].data(), static_cast<int>(samples * 2), i);
        if (added != audio::kAudioOk) {
            std::fprintf(stderr, "addBuffer [#%d] error\n", i);
            captureStream.Close();
            return added;
        }
    }
    return 0;
}

void RecSound::StartCapture() {
    captureDrift = 0.0;
    {
        // The receiver threads already run and read the frame stamps.
        std::lock_guard lock(analysisMutex);
        ResyncToTime(ClockPhase(clock::NowWall()));
    }
    captureStream.Start();
}

void RecSound::CloseCapture() {
    if (!captureStream.IsOpen()) return;
    captureStream.Stop();
    sys::SleepMs(kStopSettleMs);
    captureStream.Close();
}

void RecSound::OnCapturedBuffer(const int16_t* samples, int bytes) {
    const int channels = std::max(inputChannels, 1);
    if (frameSamples <= 0 || ringSamples <= 0 || static_cast<int>(channelRings.size()) < channels)
        return;
    const int n = bytes / 2 / channels;
    const clock::WallTime now = clock::NowWall();
    const double phase = ClockPhase(now);

    // A ring that has drifted from the clock is moved back onto it.
    // A late completion call (the system held the callback back) shows the
    // same disagreement for one buffer, but the buffers queued behind it
    // arrive at once and close it again; moving the ring for it would write
    // them over each other. Only a disagreement that the next buffer confirms
    // (not closing by more than half a frame) is the clock having moved.
    const int32_t before = ringbuf_reccnt;
    const double drift = std::fabs(before / sampleRate - phase);
    const bool off = drift >= kJumpMinSeconds && drift < kJumpMaxSeconds;
    const bool confirmed = off && captureDrift >= kJumpMinSeconds &&
                           captureDrift < kJumpMaxSeconds &&
                           drift >= captureDrift - kJumpSettleSeconds;
    captureDrift = drift;
    if (confirmed) {
        captureDrift = 0.0;
        {
            // The stamps it moves are read by the analysis and the senders.
            std::lock_guard lock(analysisMutex);
            ResyncToTime(phase);
        }
        if (debugLevel > 0) {
            if (std::FILE* f = std::fopen("debug-recsoundcapture-jump.txt", "a")) {
                std::fprintf(f, "%.03f\t%d\t%d\n", phase, before, static_cast<int>(ringbuf_reccnt));
                std::fclose(f);
            }
        }
    }

    const int32_t pos = ringbuf_reccnt;
    const int frame = pos / frameSamples;
    if (frame < static_cast<int>(frameSeconds.size())) {
        // A sender restarted at the capture by a resync reads this frame's
        // stamps now.
        std::lock_guard lock(analysisMutex);
        frameSeconds[frame] = static_cast<int32_t>(now.seconds);
        frameMillis[frame] = static_cast<int16_t>(now.ms);
        frameNumbers[frame] = frameCounter;
    }

    // The label files of a new period begin with the time of its first buffer.
    if (recording.labelHeaderWritten == 0 && processingActive == 1)
        recording.WriteLabelHeader(now.seconds + now.ms / 1000.0);

    // Samples with each channel's gain, clipped to 16 bits; the echo rings
    // get the same values (ring 2 repeats channel 1 for a mono input).
    for (int i = 0; i < n; ++i) {
        const size_t at = static_cast<size_t>(Wrap(int64_t{pos} + i, ringSamples));
        for (int c = 0; c < channels; ++c) {
            const int16_t v = ClipSample(samples[i * channels + c] * inputGain[c]);
            channelRings[c][at] = v;
            if (c == 0) echoRing1[at] = v;
            if (c == 1 || channels == 1) echoRing2[at] = v;
        }
    }

    // The first 4 frames go straight to the player's buffers.
    if (inputPlayer != 0 && playerWriteIndex < kPlayerBuffers && playerStream.IsOpen()) {
        std::vector<int16_t>& block = playerBlocks[playerWriteIndex];
        const std::vector<int16_t>& right = channelRings[channels > 1 ? 1 : 0];
        for (int i = 0; i < frameSamples && 2 * i + 1 < static_cast<int>(block.size()); ++i) {
            const size_t at = static_cast<size_t>(Wrap(int64_t{pos} + i, ringSamples));
            block[2 * i] = channelRings[0][at];
            block[2 * i + 1] = right[at];
        }
        WritePlayerBuffer(playerWriteIndex);
        ++playerWriteIndex;
        ringbuf_playcnt = Wrap(int64_t{ringbuf_playcnt} + frameSamples, ringSamples);
    }

    ringbuf_reccnt = Wrap(int64_t{pos} + n, ringSamples);
    frameCounter += n / frameSamples;
}

}  // namespace kelvora
