/*
 * Forwards the public stream calls to a core held by shared pointer; while that pointer is null,
 * calls that need a stream answer kAudioNotOpen and closing succeeds. Both directions open and
 * close through the same helpers, and only output limits the channel count here. Device names
 * follow the backend chosen at the moment of the call, so a list taken before the choice changes
 * may not fit a stream opened after it.
 */
#include "platform/audio/audio_stream.h"

#include <utility>

#include "platform/audio/audio_backend.h"
#include "platform/audio/device_engine.h"
#include "platform/audio/stream_core.h"

namespace kelvora::audio {
namespace {

using detail::Direction;

// The core is let go only when its Close succeeds. After a refusal, such as kAudioInCallback, the
// pointer stays, so the caller can try Close again later.
int CloseCore(std::shared_ptr<detail::StreamCore>& core) {
    if (!core) return kAudioOk;
    int result = core->Close();
    if (result == kAudioOk) core.reset();
    return result;
}

int OpenCore(Direction direction, int device, int rate, int channels, DoneCall done,
             std::shared_ptr<detail::StreamCore>& core) {
    // The old stream has to be closed before its pointer is reused; if it refuses, that result is
    // returned and the new open is not tried.
    int closed = CloseCore(core);
    if (closed != kAudioOk) return closed;
    detail::StreamFormat format;
    format.direction = direction;
    format.device = device;
    format.rate = rate;
    format.channels = channels;
    return detail::OpenStream(format, std::move(done), core);
}

std::vector<std::string> DeviceNames(Direction direction) {
    // The null and recording backends share one list, so only PortAudio needs a case of its own.
    if (ChosenBackend() == Backend::kPortAudio) return detail::PortAudioDeviceNames(direction);
    return detail::ClockDeviceNames(direction);
}

}  // namespace

const char* AudioResultText(int result) {
    switch (result) {
        case kAudioOk:
            return "no error";
        case kAudioBadDevice:
            return "no such sound device";
        case kAudioBadFormat:
            return "the sound device refuses this rate or channel count";
        case kAudioDeviceError:
            return "the sound device failed";
        case kAudioNotOpen:
            return "the sound stream is not open";
        case kAudioBadBlock:
            return "the block holds no whole frames";
        case kAudioInCallback:
            return "a stream cannot be closed from its own completion call";
        case kAudioBadFile:
            return "not a 16-bit PCM wave file";
        case kAudioBadRange:
            return "the play range lies outside the file";
        default:
            return "unknown sound error";
    }
}

OutputStream::~OutputStream() {
    CloseCore(core_);
}

int OutputStream::Open(int device, int rate, int channels, DoneCall done) {
    if (channels < 1 || channels > 2) {
        // OpenCore, which otherwise closes the old stream, is not reached on this path; without
        // this call, asking for 3 channels would leave the previous stream running.
        CloseCore(core_);
        return kAudioBadFormat;
    }
    return OpenCore(Direction::kOutput, device, rate, channels, std::move(done), core_);
}

bool OutputStream::IsOpen() const {
    return core_ && core_->IsOpen();
}

int OutputStream::Write(const void* data, int bytes, intptr_t user) {
    if (!core_) return kAudioNotOpen;
    // The layer only reads output blocks.
    return core_->Queue(const_cast<void*>(data), bytes, user);
}

int OutputStream::Reset() {
    return core_ ? core_->Reset() : kAudioNotOpen;
}

int OutputStream::Close() {
    return CloseCore(core_);
}

uint32_t OutputStream::Volume() const {
    return volume_;
}

// The word lives in this object, not in the core, so it outlasts Close and a new Open. Setting it
// needs a core, reading it does not.
int OutputStream::SetVolume(uint32_t volume) {
    if (!core_) return kAudioNotOpen;
    volume_ = volume;
    return kAudioOk;
}

InputStream::~InputStream() {
    CloseCore(core_);
}

int InputStream::Open(int device, int rate, int channels, DoneCall done) {
    return OpenCore(Direction::kInput, device, rate, channels, std::move(done), core_);
}

bool InputStream::IsOpen() const {
    return core_ && core_->IsOpen();
}

int InputStream::AddBlock(void* data, int bytes, intptr_t user) {
    return core_ ? core_->Queue(data, bytes, user) : kAudioNotOpen;
}

int InputStream::Start() {
    return core_ ? core_->Start() : kAudioNotOpen;
}

int InputStream::Stop() {
    return core_ ? core_->Stop() : kAudioNotOpen;
}

int InputStream::Reset() {
    return core_ ? core_->Reset() : kAudioNotOpen;
}

int InputStream::Close() {
    return CloseCore(core_);
}

std::vector<std::string> OutputDeviceNames() {
    return DeviceNames(Direction::kOutput);
}

std::vector<std::string> InputDeviceNames() {
    return DeviceNames(Direction::kInput);
}

}  // namespace kelvora::audio
