// Inside the audio layer: the backend side of one open stream, and the clock
// pacing shared by the backends. Not for use outside src/platform/audio.
//
// A stream's thread (stream_core.h) hands each block to its engine's Transfer,
// which returns once the block has been played or filled, or earlier when the
// stream is asked to reset, stop or close.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::audio::detail {

enum class Direction { kOutput, kInput };

struct StreamFormat {
    Direction direction = Direction::kOutput;
    int device = -1;
    int rate = 0;      // Hz
    int channels = 0;  // interleaved 16-bit samples per frame
    int FrameBytes() const { return 2 * channels; }
};

// What an engine may ask of the stream it runs in.
class StreamWaits {
  public:
    virtual ~StreamWaits() = default;
    // True when a reset, stop or close is waiting.
    virtual bool Interrupted() = 0;
    // Waits until the settable clock reaches `deadlineMs`; false when
    // interrupted first.
    virtual bool SleepUntil(int64_t deadlineMs) = 0;
};

// The backend side of one open stream. Transfer and Halt are called from the
// stream's thread only; the engine is destroyed after that thread has ended.
class DeviceEngine {
  public:
    virtual ~DeviceEngine() = default;
    // Plays (output) or fills (input) `frames` frames at `data`, not starting
    // before the clock reads `earliestMs`. Returns the frames done: all of
    // them, or fewer when `waits` was interrupted.
    virtual int Transfer(char* data, int frames, int64_t earliestMs, StreamWaits& waits) = 0;
    // Drops what the device holds and ends its flow; the next Transfer starts
    // it again.
    virtual void Halt() = 0;
};

// Keeps blocks to the time they take on the settable clock: a block starts
// when the previous one has ended, or later when it came later, and lasts
// frames / rate seconds.
class ClockPacer {
  public:
    explicit ClockPacer(int rate) : rate_(rate) {}
    // Waits out `frames` frames from their start; returns the frames whose
    // time has passed (fewer than `frames` when interrupted).
    int Pace(int frames, int64_t earliestMs, StreamWaits& waits);
    // Forgets the previous block's end (the device stopped).
    void Halt() { haveEnd_ = false; }

  private:
    int rate_;
    bool haveEnd_ = false;
    double endMs_ = 0.0;  // end of the last block, in clock ms
};

// Engines of the three backends. Each returns 0 and sets `engine`, or an
// AudioResult.
int OpenPortAudioEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine);
int OpenNullEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine);
int OpenRecordingEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine);

// Device names of the PortAudio backend (its ALSA host), device 0 first.
std::vector<std::string> PortAudioDeviceNames(Direction direction);

// Ends PortAudio if it was started; called at exit after every stream closed.
void ShutdownPortAudio();

// Device names of the null and recording backends: one device each way.
std::vector<std::string> ClockDeviceNames(Direction direction);

}  // namespace kelvora::audio::detail
