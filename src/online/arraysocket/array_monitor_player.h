// The array engine's monitor player: with "[audio player]" on, the received
// or separated audio plays on the sound card "[audio player delay]" behind
// real time, through four 10 ms stereo buffers that the stream's completion
// call refills.
//
//   MonitorPlayer().Open(16000, 320, 160);   // ArraySocket::main
//   MonitorPlayer().Prime();                 // the audio client, at each connection
//   MonitorPlayer().Close();                 // ArraySocket::main, closing
//
// The fill is a plain function of the rings, the positions, a clock and the
// settings (FillPlayerBuffer), so it runs without a device too.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "online/arraysocket/array_socket.h"
#include "platform/audio/audio_stream.h"
#include "platform/clock/clock.h"

namespace kelvora {

constexpr int kPlayerBuffers = 4;
constexpr int kPlayerFrames = ArraySocket::kHopSamples;    // stereo frames per buffer
constexpr int kPlayerBufferBytes = kPlayerFrames * 2 * 2;  // 640

// Fills `out` (160 stereo frames) from playerPosition by "[audio player
// channel]" and advances the position when data lie between it and the
// limit (processedCounter, or separatedCounter[0] for negative selections).
// `callbacks` counts the calls; above 6000 the position is moved towards
// "[audio player delay]" and the count starts again. Slots older than the
// ring are silenced and marked empty on the way.
void FillPlayerBuffer(ArraySocket& s, int& callbacks, clock::WallTime now, int16_t* out);

class ArrayPlayer {
  public:
    // Opens the default output device in stereo at `sampleRate`. 0, or -1
    // after "waveOutOpen error\n" on standard error.
    int Open(int sampleRate, int bytesPerChannel, int hopSamples);
    bool IsOpen() const { return stream_.IsOpen(); }
    // Queues buffers 0 and 2 (those not queued already): the start of cycling.
    void Prime();
    // The close sequence: no buffer is refilled any more, the stream is reset
    // and closed; prints "audio player closing 1." .. "player closed".
    void Close();

  private:
    void Done(const audio::DoneBlock& block);
    void Queue(int index);

    audio::OutputStream stream_;
    std::array<std::array<int16_t, kPlayerFrames * 2>, kPlayerBuffers> buffers_{};
    std::array<std::atomic<int>, kPlayerBuffers> userWord_{};  // 1: not refilled
    std::array<std::atomic<int>, kPlayerBuffers> queued_{};
    int callbacks_ = 0;  // touched only by the completion calls
};

// The engine's one monitor player.
ArrayPlayer& MonitorPlayer();

}  // namespace kelvora
