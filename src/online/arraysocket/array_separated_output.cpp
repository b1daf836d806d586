// The separated-audio sender with its 1 ms tick, and the per-channel savers
// of the separated outputs.
#include "online/arraysocket/array_separated_output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "array/core/beamformer.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_separation.h"
#include "platform/sys/local_time.h"
#include "platform/sys/process.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

namespace {

constexpr int kHop = ArraySocket::kHopSamples;
constexpr int kStopPollMs = 100;           // the sender thread's wait for the stop
constexpr int kSaverIdleMs = 10;           // a saver pass that wrote nothing
constexpr int kTimerPeriodMs = 1;          // the sender's tick
constexpr int64_t kFallBehindMs = 300;     // a stall the sender jumps over
constexpr int64_t kReportMaxAgeMs = 5000;  // older reports end the search
constexpr int kSenderSearchSteps = 49;     // 50 items back at most
constexpr int kSenderReportItems = 20;     // a report further back is not sent
constexpr int kSaverReserve = 2 * kHop;    // samples waiting before a hop is saved

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

void PutLittleEndian(std::string& out, size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xff);
}

// 160 samples, little-endian, from byte `at` on.
void PutSamples(std::string& out, size_t at, const int16_t* samples) {
    for (int i = 0; i < kHop; ++i)
        PutLittleEndian(out, at + 2 * static_cast<size_t>(i), static_cast<uint16_t>(samples[i]), 2);
}

// The time stamp of the packet slot of ring position `position`, in ms.
int64_t SlotStampMs(const ArraySocket& s, int position) {
    const auto slot = static_cast<size_t>(position / kHop);
    if (slot >= s.slotSeconds.size()) return 0;
    return int64_t{s.slotSeconds[slot]} * 1000 + s.slotMillis[slot];
}

bool SlotPresent(const ArraySocket& s, int channel, int position) {
    const auto& flags = s.separatedSlotFlags;
    const auto slot = static_cast<size_t>(position / kHop);
    if (static_cast<size_t>(channel) >= flags.size() ||
        slot >= flags[static_cast<size_t>(channel)].size())
        return false;
    // The channel thread may be writing another slot's flag meanwhile.
    return std::atomic_ref<const uint8_t>(flags[static_cast<size_t>(channel)][slot])
               .load(std::memory_order_relaxed) != 0;
}

// The ring a channel's sender reads and the position up to which it may.
struct SendSource {
    const int16_t* ring = nullptr;
    int length = 0;
    int limit = 0;
};

// In mode 0 the ring is the first array channel's (the unseparated audio),
// read no further than the separation has gone: the slot flags that say
// whether a target was present are decided up to there.
SendSource SourceOf(const ArraySocket& s, const Beamformer& b) {
    const int named = std::clamp(b.sep_id, 0, ArraySocket::kSeparationChannels - 1);
    const int separated =
        s.separatedCounter[static_cast<size_t>(named)].load(std::memory_order_acquire);
    if (s.soundSepSendMode.load(std::memory_order_relaxed) != 0)
        return {b.outRing.data(), b.ringLength, separated};
    if (s.rings.empty()) return {};
    return {s.rings[0].data(), s.ringLength, separated};
}

// Step 1 of a hop: more than 0.3 s between the newest complete slot and the
// send position means the sender fell behind; it jumps to the newest slot.
void JumpWhenBehind(const ArraySocket& s, int channel, Beamformer& b, int limit,
                    clock::WallTime now) {
    const int newest = Wrap(limit - kHop, s.ringLength);
    const int64_t proc = SlotStampMs(s, newest);
    const int64_t send = SlotStampMs(s, b.sendPosition);
    if (proc - send <= kFallBehindMs) return;
    if (s.soundSepClients.Count() > 0) {
        const sys::LocalTime t = sys::ToLocalTime(static_cast<std::time_t>(now.seconds));
        std::fprintf(stderr, "\n[send soundsep %d] %02d/%02d %02d:%02d proc:%.03f send:%.03f\n",
                     channel, t.month, t.day, t.hour, t.minute, proc / 1000.0, send / 1000.0);
    }
    b.sendPosition = newest;
}

void SendDataHop(ArraySocket& s, SeparatedSenderState& state, int channel, const int16_t* samples,
                 clock::WallTime now) {
    const int64_t oldest = now.seconds * 1000 + now.ms - kReportMaxAgeMs;
    SlocItem report;
    const int steps = FindTargetReport(s, channel + 1, kSenderSearchSteps, &oldest, report);
    if (steps < 0 || steps >= kSenderReportItems) return;
    const Beamformer& b = myBeamformer[channel];
    const auto slot = static_cast<size_t>(b.sendPosition / kHop);
    SeparatedHop hop;
    if (slot < s.slotSeconds.size()) {
        hop.seconds = s.slotSeconds[slot];
        hop.millis = s.slotMillis[slot];
        hop.counter = s.slotCounter[slot];
    }
    hop.slotHeld = s.soundSepSendMode.load(std::memory_order_relaxed) == 0 ? 1 : report.slotHeld;
    hop.samples = samples;
    const std::string packet = SeparatedDataPacket(report, hop);
    s.soundSepClients.SendToAll(packet.data(), packet.size());
    const int64_t minute = now.seconds / 60;
    if (minute != state.noticeMinute) {
        state.noticeMinute = minute;
        const sys::LocalTime t = sys::ToLocalTime(static_cast<std::time_t>(now.seconds));
        std::fprintf(stderr, "\r[send soundsep %d] %02d/%02d %02d:%02d        ", channel, t.month,
                     t.day, t.hour, t.minute);
    }
}

void SendJuliusHop(const ArraySocket& s, const int16_t* samples) {
    std::string bytes(4 + kJuliusHopBytes, '\0');
    PutLittleEndian(bytes, 0, kJuliusHopBytes, 4);
    PutSamples(bytes, 4, samples);
    s.soundSepClients.SendToAll(bytes.data(), bytes.size());
}

// One hop of channel `channel` whose source holds samples up to `limit`.
void SendHop(ArraySocket& s, SeparatedSenderState& state, int channel, const SendSource& source,
             clock::WallTime now) {
    Beamformer& b = myBeamformer[channel];
    JumpWhenBehind(s, channel, b, source.limit, now);
    if (SlotPresent(s, channel, b.sendPosition)) {
        int16_t samples[kHop];
        CopyRingHop(source.ring, source.length, b.sendPosition, samples);
        if (s.soundSepSendFormat == kSoundSepSendData) {
            SendDataHop(s, state, channel, samples, now);
        } else if (s.soundSepSendFormat == kSoundSepSendJulius && channel == 0) {
            SendJuliusHop(s, samples);
        }
    }
    b.sendPosition = Wrap(b.sendPosition + kHop, s.ringLength);
}

// A separated hop of 160 samples into a set's channel file: raw files big-
// endian, wave files little-endian, the other formats nothing.
void WriteSeparatedHop(ArrayFileSet& set, const int16_t* samples) {
    std::lock_guard lock(set.periodMutex);
    const int format = set.files.options.format;
    if (format == kRecordRaw || format == kRecordWav) set.files.WriteChannelFrame(0, samples, kHop);
}

// Begins the set's next period when the slot at `position` has reached its
// boundary: the boundary becomes the start (milliseconds 0), which the new
// file base keeps.
void BeginPeriodAtBoundary(const ArraySocket& s, ArrayFileSet& set, int position) {
    int64_t start = 0;
    {
        std::lock_guard lock(set.periodMutex);
        start = set.files.periodStartSec;
    }
    if (set.saveInterval <= 0 || start <= 0) return;
    const int64_t boundary = NextPeriodBoundary(start, set.saveInterval);
    if (SlotStampMs(s, position) < boundary * 1000) return;
    SetArrayPeriodStart(set, boundary, 0);
    BeginArrayPeriod(set, 1);
}

}  // namespace

std::string SeparatedDataPacket(const SlocItem& report, const SeparatedHop& hop) {
    std::string p(kSeparatedPacketBytes, '\0');
    PutLittleEndian(p, 0, static_cast<uint16_t>(report.reportSensorId), 2);
    PutLittleEndian(p, 2, static_cast<uint32_t>(hop.seconds), 4);
    PutLittleEndian(p, 6, static_cast<uint16_t>(hop.millis), 2);
    PutLittleEndian(p, 8, static_cast<uint32_t>(hop.counter), 4);
    PutLittleEndian(p, 12, static_cast<uint16_t>(report.azimuth), 2);
    PutLittleEndian(p, 14, static_cast<uint16_t>(report.elevation), 2);
    PutLittleEndian(p, 16, static_cast<uint32_t>(report.rangeMm) & 0xffff, 2);
    PutLittleEndian(p, 18, static_cast<uint16_t>(report.targetNumber), 2);
    PutLittleEndian(p, 20, static_cast<uint16_t>(hop.slotHeld), 2);
    PutLittleEndian(p, 22, static_cast<uint32_t>(report.humanId), 4);
    PutLittleEndian(p, 26, static_cast<uint32_t>(report.personX), 4);
    PutLittleEndian(p, 30, static_cast<uint32_t>(report.personY), 4);
    PutLittleEndian(p, 34, static_cast<uint32_t>(report.personZ), 4);
    if (hop.samples != nullptr) PutSamples(p, 38, hop.samples);
    return p;
}

void CopyRingHop(const int16_t* ring, int length, int position, int16_t* out) {
    for (int i = 0; i < kHop; ++i)
        out[i] = ring != nullptr && length > 0 ? ring[Wrap(position + i, length)] : int16_t{0};
}

bool SeparatedSenderTick(ArraySocket& s, SeparatedSenderState& state, clock::WallTime now) {
    int idle = 0;
    if (!state.ticking.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return false;
    bool sent = false;
    const int channels = std::min({s.soundSepChannels, ArraySocket::kMaxSeparationChannels,
                                   static_cast<int>(s.separatedSlotFlags.size())});
    const RingPass pass(s);
    if (!StopRaised(s) && pass.Active() && s.ringLength > 0) {
        for (int c = 0; c < channels; ++c) {
            const SendSource source = SourceOf(s, myBeamformer[c]);
            if (source.ring == nullptr || source.length <= 0) continue;
            const int limit = source.limit / kHop * kHop;
            if (Wrap(limit - myBeamformer[c].sendPosition, s.ringLength) < kHop) continue;
            SendHop(s, state, c, {source.ring, source.length, limit}, now);
            sent = true;
        }
    }
    state.ticking.store(0, std::memory_order_release);
    return sent;
}

int64_t NextPeriodBoundary(int64_t startSeconds, int intervalMs) {
    const int64_t step = std::max(intervalMs / 1000, 1);
    return (startSeconds / step + 1) * step;
}

void ResetSeparatedSaver(const ArraySocket& s, int channel, SeparatedSaverRun& run) {
    run.position.fill(s.separatedCounter[static_cast<size_t>(channel)].load());
}

bool SeparatedSaverStep(ArraySocket& s, int channel, SeparatedSaverRun& run) {
    const Beamformer& b = myBeamformer[channel];
    const int separated =
        s.separatedCounter[static_cast<size_t>(channel)].load(std::memory_order_acquire);
    ArrayFileSet* sets[2] = {&s.separatedFiles[static_cast<size_t>(channel)],
                             &s.separatedFiles2[static_cast<size_t>(channel)]};
    const int16_t* rings[2] = {b.outRing.data(), b.auxRing.data()};
    bool wrote = false;
    for (size_t k = 0; k < 2; ++k) {
        ArrayFileSet& set = *sets[k];
        int& position = run.position[k];
        if (set.files.options.format <= kRecordNone || rings[k] == nullptr || b.ringLength <= 0)
            continue;
        if (Wrap(separated - position, s.ringLength) < kSaverReserve) continue;
        BeginPeriodAtBoundary(s, set, position);
        int16_t samples[kHop];
        CopyRingHop(rings[k], b.ringLength, position, samples);
        WriteSeparatedHop(set, samples);
        position = Wrap(position + kHop, s.ringLength);
        wrote = true;
    }
    return wrote;
}

void SeparatedAudioSenderThread() {
    ArraySocket& s = *myArraySocket;
    static SeparatedSenderState state;
    const SeparationUser user(arraySeparation);
    if (!user.Ready(s)) return;
    if (timer::MinimumResolutionMs() < 1) {
        std::fprintf(stderr, "[ArraySocket] no timer resolution: no separated audio sent\n");
        return;
    }
    const int timer =
        timer::Start(kTimerPeriodMs, [&s] { SeparatedSenderTick(s, state, clock::NowWall()); });
    if (timer == 0) std::fprintf(stderr, "[ArraySocket] separated-audio timer did not start\n");
    while (!StopRaised(s)) sys::SleepMs(kStopPollMs);
    timer::Stop(timer);
}

void SeparatedOutputSaverThread(int channel) {
    ArraySocket& s = *myArraySocket;
    const SeparationUser user(arraySeparation);
    if (!user.Ready(s)) return;
    auto recording = [&s] {
        return s.audioConnected.load(std::memory_order_acquire) == 1 &&
               s.recordingActive.load(std::memory_order_acquire) == 1;
    };
    while (!StopRaised(s)) {
        SeparatedSaverRun run;
        ResetSeparatedSaver(s, channel, run);
        while (!StopRaised(s) && recording())
            if (!SeparatedSaverStep(s, channel, run)) sys::SleepMs(kSaverIdleMs);
        sys::SleepMs(kSaverIdleMs);
    }
}

}  // namespace kelvora
