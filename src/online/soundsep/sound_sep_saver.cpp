#include "online/soundsep/sound_sep_saver.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace kelvora {

namespace {

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr auto kIdleSleep = std::chrono::milliseconds(10);

int Wrap(int64_t position) {
    const int64_t m = position % kRing;
    return static_cast<int>(m < 0 ? m + kRing : m);
}

// The period's length in whole seconds; an interval below 1 s counts as 1 s.
int PeriodSeconds(int intervalMs) {
    return intervalMs >= 1000 ? intervalMs / 1000 : 1;
}

// With the recorder's lock held: starts a new period when the block's time
// has reached the next one.
void CheckPeriod(SoundSepSocket& s, int c, const PacketInfo& block) {
    RecordingFileSet& r = s.recorders[c];
    if (r.periodStartSec <= 0) return;
    int64_t startSec = 0;
    int startMs = 0;
    if (s.saveInterval > 0 && s.controller.format == 0) {
        const int64_t boundary = NextPeriodStart(r.periodStartSec, PeriodSeconds(s.saveInterval));
        if (block.seconds < boundary) return;
        startSec = boundary;
    } else {
        const int32_t controllerSec = s.controllerStartSec;
        if (block.seconds < controllerSec || r.periodStartSec == controllerSec) return;
        startSec = controllerSec;
        startMs = s.controllerStartMs;
    }
    r.periodStartSec = startSec;
    r.periodStartMs = startMs;
    OpenSoundSepPeriod(s, c, 1);
}

// Writes the block of channel c at its saver position and advances it.
void SaveBlock(SoundSepSocket& s, int c) {
    // The block, its record and the position are taken together: the
    // receiver may realign the ring, and the position with it, meanwhile.
    int16_t samples[kBlock];
    PacketInfo block;
    {
        const std::lock_guard ring(s.ringMutex);
        const int position = Wrap(s.saverPosition[c]);
        block = s.packetInfo[c][position / kBlock];
        for (int i = 0; i < kBlock; ++i) samples[i] = s.channelRing[c][Wrap(position + i)];
        s.saverPosition[c] = Wrap(position + kBlock);
    }
    std::lock_guard lock(s.recorderLocks[c]);
    RecordingFileSet& r = s.recorders[c];
    if (r.options.format != kRecordNone) {
        CheckPeriod(s, c, block);
        // Little-endian into a wave file, big-endian into a raw one; the
        // single-file formats take no samples.
        r.WriteChannelFrame(0, samples, kBlock);
    }
}

}  // namespace

void OpenSoundSepPeriod(SoundSepSocket& s, int c, int keepStart) {
    RecordingFileSet& r = s.recorders[c];
    r.Close(0, 0, nullptr);
    r.NewFileBase(keepStart == 1 && r.periodStartSec > 0 ? 1 : 0);
    if (r.Open(0) != 0) {
        // No more files for this recorder until the settings are read again.
        r.options.format = kRecordNone;
        return;
    }
    r.Reopen();
    if (r.options.format == kRecordRaw || r.options.format == kRecordWav) {
        std::printf("%s\n", r.firstFilePath.c_str());
        std::fflush(stdout);
    }
}

int64_t NextPeriodStart(int64_t startSec, int periodSec) {
    return startSec / periodSec * periodSec + periodSec;
}

int SaveAudioPass(SoundSepSocket& s) {
    if (s.saveAudioFormat <= 0) return 0;
    int written = 0;
    for (int c = 0; c < s.channels; ++c) {
        if (s.channelRing[c].size() != static_cast<size_t>(kRing) ||
            s.packetInfo[c].size() != static_cast<size_t>(SoundSepSocket::kRingBlocks))
            continue;
        int waiting = s.ring_ch_reccnt[c] - s.saverPosition[c];
        if (waiting < -kRing / 2) waiting += kRing;
        if (waiting <= kBlock) continue;
        SaveBlock(s, c);
        ++written;
    }
    return written;
}

void SoundSepSocket::SaveAudio() {
    // The positions are cleared by the receiver at each connection, before
    // its first block moves them with the data. Clearing them here as well
    // would race with that move and save the ring from its start (up to 20 s
    // of old data) at the head of a recording.
    while (quit == 0) {
        while (audioConnected == 1 && started == 1 && quit == 0) {
            if (SaveAudioPass(*this) == 0) std::this_thread::sleep_for(kIdleSleep);
        }
        std::this_thread::sleep_for(kIdleSleep);
    }
}

}  // namespace kelvora
