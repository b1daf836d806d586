// The PortAudio backend: devices of PortAudio's ALSA host only, so that device
// numbers stay the same whichever other hosts (JACK, OSS) are present.
//
// Blocks go to the device with PortAudio's blocking write (and come from it
// with its blocking read) on the stream's own thread, so an idle stream
// writes nothing: a stream whose callback plays silence while idle runs
// freely on a device that keeps no time (an ALSA file or null PCM).
#include <portaudio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/audio/alsa_messages.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/device_engine.h"
#include "platform/clock/clock.h"

namespace kelvora::audio::detail {
namespace {

// PortAudio's state. Initialising, opening, closing and ending PortAudio are
// serialised by `mu`; a stream's reads and writes run on its own thread.
struct PaHost {
    std::mutex mu;
    bool tried = false;
    bool started = false;
    std::vector<PaDeviceIndex> devices[2];  // by Direction
    std::vector<std::string> names[2];
    PaDeviceIndex defaults[2] = {paNoDevice, paNoDevice};
};

// On the heap for the whole run: it is ended at exit after the last stream.
PaHost& TheHost() {
    static PaHost* host = new PaHost;
    return *host;
}

int Side(Direction d) {
    return d == Direction::kOutput ? 0 : 1;
}

// Initialises PortAudio once and lists the ALSA host's devices. With h.mu held.
bool EnsureStarted(PaHost& h) {
    if (h.tried) return h.started;
    h.tried = true;
    InstallLibraryMessageHandler();
    PaError e = Pa_Initialize();
    if (e != paNoError) {
        std::fprintf(stderr, "[audio] PortAudio does not start: %s\n", Pa_GetErrorText(e));
        return false;
    }
    h.started = true;
    PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    const PaHostApiInfo* info = api >= 0 ? Pa_GetHostApiInfo(api) : nullptr;
    if (info == nullptr) {
        std::fprintf(stderr, "[audio] PortAudio has no ALSA host: no sound devices\n");
        return true;
    }
    for (int i = 0; i < info->deviceCount; ++i) {
        PaDeviceIndex d = Pa_HostApiDeviceIndexToDeviceIndex(api, i);
        const PaDeviceInfo* di = d >= 0 ? Pa_GetDeviceInfo(d) : nullptr;
        if (di == nullptr || di->name == nullptr) continue;  // no description: left out
        if (di->maxOutputChannels > 0) {
            h.devices[0].push_back(d);
            h.names[0].emplace_back(di->name);
        }
        if (di->maxInputChannels > 0) {
            h.devices[1].push_back(d);
            h.names[1].emplace_back(di->name);
        }
    }
    h.defaults[0] = info->defaultOutputDevice;
    h.defaults[1] = info->defaultInputDevice;
    return true;
}

int ResultOf(PaError e) {
    switch (e) {
        case paInvalidSampleRate:
        case paInvalidChannelCount:
        case paSampleFormatNotSupported:
            return kAudioBadFormat;
        case paInvalidDevice:
        case paDeviceUnavailable:
            return kAudioBadDevice;
        default:
            return kAudioDeviceError;
    }
}

class PortAudioEngine : public DeviceEngine {
  public:
    PortAudioEngine(const StreamFormat& format, PaStream* stream)
        : format_(format),
          stream_(stream),
          chunkFrames_(std::max(format.rate / 50, 1)),  // 20 ms between looks for a reset
          pacer_(format.rate) {}

    ~PortAudioEngine() override {
        if (running_) Pa_AbortStream(stream_);
        std::lock_guard guard(TheHost().mu);
        Pa_CloseStream(stream_);
    }

    int Transfer(char* data, int frames, int64_t /*earliestMs*/, StreamWaits& waits) override {
        const int frameBytes = format_.FrameBytes();
        int done = 0;
        while (done < frames && !failed_) {
            if (waits.Interrupted()) return done;
            if (!running_) {
                PaError e = Pa_StartStream(stream_);
                if (e != paNoError) {
                    Fail(e);
                    break;
                }
                running_ = true;
            }
            int n = std::min(chunkFrames_, frames - done);
            char* at = data + static_cast<size_t>(done) * frameBytes;
            PaError e = format_.direction == Direction::kOutput ? Pa_WriteStream(stream_, at, n)
                                                                : Pa_ReadStream(stream_, at, n);
            // An underflow or overflow before this call is reported, but the
            // frames were still written or read.
            if (e != paNoError && e != paOutputUnderflowed && e != paInputOverflowed) {
                Fail(e);
                break;
            }
            done += n;
        }
        if (done < frames && failed_) done += KeepTimeWithoutDevice(data, done, frames, waits);
        return done;
    }

    void Halt() override {
        if (running_) Pa_AbortStream(stream_);
        running_ = false;
        pacer_.Halt();
    }

  private:
    void Fail(PaError e) {
        std::fprintf(stderr, "[audio] sound device failed (%s): the stream goes on without it\n",
                     Pa_GetErrorText(e));
        failed_ = true;
    }

    // A failed device still takes the blocks' time, so callers that queue
    // again from the completion call do not spin; input is silence.
    int KeepTimeWithoutDevice(char* data, int done, int frames, StreamWaits& waits) {
        int rest = pacer_.Pace(frames - done, clock::NowMs(), waits);
        if (format_.direction == Direction::kInput) {
            std::memset(data + static_cast<size_t>(done) * format_.FrameBytes(), 0,
                        static_cast<size_t>(rest) * format_.FrameBytes());
        }
        return rest;
    }

    StreamFormat format_;
    PaStream* stream_;
    int chunkFrames_;
    bool running_ = false;
    bool failed_ = false;
    ClockPacer pacer_;
};

}  // namespace

int OpenPortAudioEngine(const StreamFormat& format, std::unique_ptr<DeviceEngine>& engine) {
    PaHost& h = TheHost();
    std::lock_guard guard(h.mu);
    if (!EnsureStarted(h)) return kAudioDeviceError;
    const int side = Side(format.direction);
    PaDeviceIndex device = paNoDevice;
    if (format.device == kDefaultDevice) {
        device = h.defaults[side];
    } else if (format.device >= 0 && format.device < static_cast<int>(h.devices[side].size())) {
        device = h.devices[side][format.device];
    }
    const PaDeviceInfo* info = device != paNoDevice ? Pa_GetDeviceInfo(device) : nullptr;
    if (info == nullptr) return kAudioBadDevice;

    PaStreamParameters p;
    std::memset(&p, 0, sizeof p);
    p.device = device;
    p.channelCount = format.channels;
    p.sampleFormat = paInt16;
    const bool output = format.direction == Direction::kOutput;
    p.suggestedLatency = output ? info->defaultHighOutputLatency : info->defaultHighInputLatency;
    PaStream* stream = nullptr;
    // No resampling here: a rate the device refuses fails the open.
    PaError e = Pa_OpenStream(&stream, output ? nullptr : &p, output ? &p : nullptr, format.rate,
                              paFramesPerBufferUnspecified, paClipOff, nullptr, nullptr);
    if (e != paNoError) return ResultOf(e);
    engine = std::make_unique<PortAudioEngine>(format, stream);
    return kAudioOk;
}

std::vector<std::string> PortAudioDeviceNames(Direction direction) {
    PaHost& h = TheHost();
    std::lock_guard guard(h.mu);
    if (!EnsureStarted(h)) return {};
    return h.names[Side(direction)];
}

void ShutdownPortAudio() {
    PaHost& h = TheHost();
    std::lock_guard guard(h.mu);
    if (h.started) Pa_Terminate();
    h.tried = h.started = false;
    for (int side = 0; side < 2; ++side) {
        h.devices[side].clear();
        h.names[side].clear();
        h.defaults[side] = paNoDevice;
    }
}

}  // namespace kelvora::audio::detail
