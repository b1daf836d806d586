// Sound-card streams of 16-bit PCM: output and input by device number, with
// blocks that stay the caller's memory and a completion call per block.
//
// Output:
//   audio::OutputStream out;
//   if (out.Open(audio::kDefaultDevice, 16000, 1, [](const audio::DoneBlock& b) {...}) == 0) {
//       out.Write(samples, bytes, /*user=*/7);  // plays after the blocks queued before it
//       ...
//       out.Close();                             // resets first: every queued block comes back
//   }
// Input:
//   audio::InputStream in;
//   in.Open(audio::kDefaultDevice, 16000, 2, onFull);
//   for (auto& block : blocks) in.AddBlock(block.data(), block.size(), i);
//   in.Start();   // each full block comes back through onFull with its byte count
//   in.Stop();    // the block being filled comes back with what it holds
//   in.Close();
//
// Completion calls run on the stream's own thread, one at a time, in queue
// order. They may write or add blocks again from inside the call. A block
// returned as done is the caller's again: the layer never touches it after
// that. After Close returns no call runs, so the caller may free its blocks.
// Reset, Stop, Start and Close return once the stream has done what they ask
// (their completion calls included); called from a completion call, they take
// effect when that call returns, and Close is refused there.
//
// The backend (PortAudio, null or recording) is the one chosen when the stream
// opens (audio_backend.h). Several streams may be open on one device at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvora::audio {

// The backend's default device.
constexpr int kDefaultDevice = -1;

// Results of the stream and file-play calls: 0 or one of these.
enum AudioResult : int {
    kAudioOk = 0,
    kAudioBadDevice = 1,    // no device with that number
    kAudioBadFormat = 2,    // a rate or channel count the device refuses
    kAudioDeviceError = 3,  // the device failed to open, start or run
    kAudioNotOpen = 4,      // the stream is not open (or is closing)
    kAudioBadBlock = 5,     // no data, or a size that is not whole frames
    kAudioInCallback = 6,   // Close called from the stream's own completion call
    kAudioBadFile = 7,      // not a 16-bit PCM RIFF wave file, or unreadable
    kAudioBadRange = 8,     // a play range outside the file
};

// A short English text for a result ("no such sound device", ...).
const char* AudioResultText(int result);

// A block handed back by a completion call.
struct DoneBlock {
    void* data = nullptr;  // the caller's block
    int size = 0;          // bytes of the block as queued
    int bytes = 0;         // bytes played (output: `size`) or recorded (input)
    intptr_t user = 0;     // the caller's word given with the block
};
using DoneCall = std::function<void(const DoneBlock&)>;

namespace detail {
class StreamCore;
}

// A stream of 16-bit little-endian interleaved samples to a sound card.
class OutputStream {
  public:
    OutputStream() = default;
    ~OutputStream();
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Opens `device` (kDefaultDevice or 0..n-1 of OutputDeviceNames) at `rate`
    // Hz with 1 or 2 channels. `done` may be empty: the caller then keeps time
    // itself. A stream that is open is closed first. No completion call
    // follows a failed open.
    int Open(int device, int rate, int channels, DoneCall done = {});
    bool IsOpen() const;

    // Queues a block of `bytes` (whole frames) behind those queued before.
    int Write(const void* data, int bytes, intptr_t user = 0);
    // Ends the playing block and returns every queued block, in order, as done.
    int Reset();
    // Resets, then closes; a closed stream may be opened again.
    int Close();

    // The volume word: left in the low 16 bits, right in the high 16 bits,
    // 0xFFFF each at full volume. It is kept and read back; samples are played
    // as written.
    uint32_t Volume() const;
    int SetVolume(uint32_t volume);

  private:
    std::shared_ptr<detail::StreamCore> core_;
    uint32_t volume_ = 0xFFFFFFFFu;
};

// A stream of 16-bit little-endian interleaved samples from a sound card.
class InputStream {
  public:
    InputStream() = default;
    ~InputStream();
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;

    // Opens `device` (kDefaultDevice or 0..n-1 of InputDeviceNames) at `rate`
    // Hz with `channels` >= 1 channels; `done` receives each filled block.
    int Open(int device, int rate, int channels, DoneCall done);
    bool IsOpen() const;

    // Queues an empty block of `bytes` (whole frames) to be filled.
    int AddBlock(void* data, int bytes, intptr_t user = 0);
    // Starts filling the queued blocks.
    int Start();
    // Stops filling; the block being filled comes back with what it holds,
    // the others stay queued for the next Start.
    int Stop();
    // Stops and returns every queued block, in order.
    int Reset();
    // Resets, then closes; a closed stream may be opened again.
    int Close();

  private:
    std::shared_ptr<detail::StreamCore> core_;
};

// Names of the output and input devices of the chosen backend, device 0 first.
// They stay the same within a run.
std::vector<std::string> OutputDeviceNames();
std::vector<std::string> InputDeviceNames();

}  // namespace kelvora::audio
