// The null and recording backends: sound cards inside the process that keep
// time by the settable clock. Null discards output and delivers silence;
// recording keeps what is played and delivers the test's input buffer.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/device_engine.h"
#include "platform/audio/pcm_wave.h"
#include "platform/audio/recording_device.h"
#include "platform/audio/stream_core.h"
#include "platform/clock/clock.h"

namespace kelvora::audio {
namespace detail {

int ClockPacer::Pace(int frames, int64_t earliestMs, StreamWaits& waits) {
    // A block starts when it was queued, or back to back with the previous
    // one when that had not ended yet.
    double start = static_cast<double>(earliestMs);
    if (haveEnd_) start = std::max(start, endMs_);
    double end = start + frames * 1000.0 / rate_;
    if (waits.SleepUntil(static_cast<int64_t>(std::ceil(end)))) {
        haveEnd_ = true;
        endMs_ = end;
        return frames;
    }
    // Interrupted: the frames whose time has passed are done.
    double elapsed = static_cast<double>(clock::NowMs()) - start;
    int done = static_cast<int>(
        std::clamp(std::floor(elapsed * rate_ / 1000.0), 0.0, static_cast<double>(frames)));
    haveEnd_ = false;
    return done;
}

namespace {

// The test's input buffer and the recording streams' output, shared with the
// engines that use them.
struct InputBuffer {
    std::vector<int16_t> samples;  // interleaved
    int channels = 0;
};

struct Recorder {
    std::mutex mu;
    std::vector<std::shared_ptr<recording::KeptOutput>> outputs;
    std::shared_ptr<const InputBuffer> input = std::make_shared<InputBuffer>();
    bool failNextOpen = false;
};

// On the heap for the whole run: streams closed at exit still write to it.
Recorder& TheRecorder() {
    static Recorder* recorder = new Recorder;
    return *recorder;
}

class ClockEngine : public DeviceEngine {
  public:
    // `kept` (output) and `input` are null for the null backend.
    ClockEngine(const StreamFormat& format, std::shared_ptr<recording::KeptOutput> kept,
                std::shared_ptr<const InputBuffer> input)
        : format_(format), pacer_(format.rate), kept_(std::move(kept)), input_(std::move(input)) {}

    int Transfer(char* data, int frames, int64_t earliestMs, StreamWaits& waits) override {
        int done = pacer_.Pace(frames, earliestMs, waits);
        if (format_.direction == Direction::kOutput) {
            Keep(data, done);
        } else {
            Fill(data, done);
        }
        return done;
    }

    void Halt() override { pacer_.Halt(); }

  private:
    void Keep(const char* data, int frames) {
        if (!kept_) return;
        std::lock_guard guard(TheRecorder().mu);
        kept_->bytes.append(data, static_cast<size_t>(frames) * format_.FrameBytes());
    }

    // Channel c of each frame from channel c of the input buffer; silence
    // where the buffer has no such channel or has ended.
    void Fill(char* data, int frames) {
        std::memset(data, 0, static_cast<size_t>(frames) * format_.FrameBytes());
        if (!input_ || input_->channels <= 0) return;
        const int from = input_->channels;
        const size_t available = input_->samples.size() / from;
        const int channels = std::min(format_.channels, from);
        for (int f = 0; f < frames && inputFrame_ < available; ++f, ++inputFrame_) {
            for (int c = 0; c < channels; ++c) {
                int16_t v = input_->samples[inputFrame_ * from + c];
                std::memcpy(data + (static_cast<size_t>(f) * format_.channels + c) * 2, &v, 2);
            }
        }
    }

    StreamFormat format_;
    ClockPacer pacer_;
    std::shared_ptr<recording::KeptOutput> kept_;
    std::shared_ptr<const InputBuffer> input_;
    size_t inputFrame_ = 0;  // next frame of the input buffer
};

// The input file of "recording:DIR" (DIR/in.wav); an empty input when there
// is none or it is not 16-bit PCM.
std::shared_ptr<const InputBuffer> ReadInputFile(const std::string& folder) {
    auto input = std::make_shared<InputBuffer>();
    std::ifstream in(folder + "in.wav", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PcmFile wave;
    if (!ParsePcmWave(bytes, wave)) return input;
    input->channels = wave.channels;
    input->samples.resize(wave.frames.size() / 2);
    std::memcpy(input->samples.data(), wave.frames.data(), input->samples.size() * 2);
    return input;
}

// The in-process backends have one device each way: -1 and 0.
bool IsClockDevice(int device) {
    return device == kDefaultDevice || device == 0;
}

}  // namespace

int OpenNullEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine) {
    if (!IsClockDevice(format.device)) return kAudioBadDevice;
    engine = std::make_unique<ClockEngine>(format, nullptr, nullptr);
    return kAudioOk;
}

int OpenRecordingEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine) {
    if (!IsClockDevice(format.device)) return kAudioBadDevice;
    Recorder& r = TheRecorder();
    std::lock_guard guard(r.mu);
    if (r.failNextOpen) {
        r.failNextOpen = false;
        return kAudioDeviceError;
    }
    if (format.direction == Direction::kInput) {
        // A test's own input wins over the folder's file.
        const std::string folder = RecordingFolder();
        const bool fromFile = r.input->channels == 0 && !folder.empty();
        engine = std::make_unique<ClockEngine>(format, nullptr,
                                               fromFile ? ReadInputFile(folder) : r.input);
        return kAudioOk;
    }
    auto kept = std::make_shared<recording::KeptOutput>();
    kept->device = format.device;
    kept->rate = format.rate;
    kept->channels = format.channels;
    r.outputs.push_back(kept);
    engine = std::make_unique<ClockEngine>(format, std::move(kept), nullptr);
    return kAudioOk;
}

std::vector<std::string> ClockDeviceNames(Direction direction) {
    return {direction == Direction::kOutput ? "null output" : "null input"};
}

}  // namespace detail

namespace recording {

std::vector<KeptOutput> KeptOutputs() {
    detail::Recorder& r = detail::TheRecorder();
    std::lock_guard guard(r.mu);
    std::vector<KeptOutput> copy;
    for (const auto& k : r.outputs) copy.push_back(*k);
    return copy;
}

void SetInput(std::vector<int16_t> interleaved, int channels) {
    auto input = std::make_shared<detail::InputBuffer>();
    input->samples = std::move(interleaved);
    input->channels = std::max(channels, 0);
    detail::Recorder& r = detail::TheRecorder();
    std::lock_guard guard(r.mu);
    r.input = std::move(input);
}

void FailNextOpen() {
    detail::Recorder& r = detail::TheRecorder();
    std::lock_guard guard(r.mu);
    r.failNextOpen = true;
}

void Clear() {
    detail::Recorder& r = detail::TheRecorder();
    std::lock_guard guard(r.mu);
    r.outputs.clear();
    r.input = std::make_shared<detail::InputBuffer>();
    r.failNextOpen = false;
}

bool WaitIdle(int timeoutMs) {
    return detail::WaitAllIdle(timeoutMs);
}

}  // namespace recording
}  // namespace kelvora::audio
