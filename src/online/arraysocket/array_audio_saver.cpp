// The array engine's recording-file operations and its audio saver thread.
#include "online/arraysocket/array_audio_saver.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kIdlePollMs = 10;  // the saver's wait for samples or a recording
constexpr char kSqlListName[] = "soundsepdb.sql";

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

bool Recording(const ArraySocket& s) {
    return s.audioConnected.load(std::memory_order_acquire) == 1 &&
           s.recordingActive.load(std::memory_order_acquire) == 1;
}

// Reopen's lines on standard output: each raw file's name, each wave
// file's name in "<>".
void PrintReopened(const RecordingFileSet& files) {
    const int format = files.options.format;
    if (format != kRecordRaw && format != kRecordWav) return;
    for (int c = 0; c < std::max(files.options.channels, 1); ++c) {
        const std::string path = files.PathOf(files.ChannelSuffix(c));
        if (format == kRecordWav) {
            std::printf("<%s>\n", path.c_str());
        } else {
            std::printf("%s\n", path.c_str());
        }
    }
    std::fflush(stdout);
}

}  // namespace

void SetArrayFileVariant(ArrayFileSet& set) {
    RecordingFileOptions& o = set.files.options;
    o.rate = 16000;
    o.alwaysNumbered = true;
    // A separated output's set holds one channel, named after its separation
    // channel ("-c02" for the second); the audio set counts from "-c01".
    o.firstChannelNumber = set.selectedChannel + 1;
    o.powerCompanion = false;
    o.outputFiles = 0;
    o.labelFiles = false;
    o.dropEmptyWaves = false;
    const bool slash = !o.saveDir.empty() && o.saveDir.back() == '/';
    o.sqlList = o.saveDir + (slash ? "" : "/") + kSqlListName;
}

namespace {

// The start of the next period (a pending START's time, moved on by
// `advanceSeconds`) and its file base; the caller holds periodMutex.
void TakeNewFileBase(ArrayFileSet& set, int mode, int64_t advanceSeconds) {
    RecordingFileSet& files = set.files;
    if (set.startPending) {
        files.periodStartSec = set.pendingStartSec;
        files.periodStartMs = set.pendingStartMs;
        set.startPending = false;
    }
    files.periodStartSec += advanceSeconds;
    const int keep = mode != 0 && mode != 3 && files.periodStartSec > 0 ? 1 : 0;
    files.NewFileBase(keep);
}

}  // namespace

std::string RenewArrayFileBase(ArrayFileSet& set, int mode) {
    std::lock_guard lock(set.periodMutex);
    TakeNewFileBase(set, mode, 0);
    return set.files.fileBase;
}

std::string BeginArrayPeriod(ArrayFileSet& set, int mode, int64_t advanceSeconds) {
    std::lock_guard lock(set.periodMutex);
    RecordingFileSet& files = set.files;
    if (files.options.format <= kRecordNone) return {};
    files.Close(0, 0, nullptr);
    TakeNewFileBase(set, mode, advanceSeconds);
    if (files.Open(0) != 0) {
        // "Couldn't open" was printed: the set saves nothing more this run.
        files.options.format = kRecordNone;
        return files.fileBase;
    }
    files.Reopen();
    PrintReopened(files);
    return files.fileBase;
}

void CloseArrayFileSet(ArrayFileSet& set) {
    std::lock_guard lock(set.periodMutex);
    if (set.files.options.format != kRecordNone) set.files.Close(0, 0, nullptr);
}

void CloseRecordingSets(ArraySocket& s) {
    const int channels = std::min(s.soundSepChannels, ArraySocket::kSeparationChannels);
    for (int c = 0; c < channels; ++c) {
        CloseArrayFileSet(s.separatedFiles[static_cast<size_t>(c)]);
        CloseArrayFileSet(s.separatedFiles2[static_cast<size_t>(c)]);
    }
    CloseArrayFileSet(s.audioFiles);
}

void StartRecordingPeriod(int mode) {
    ArraySocket& s = *myArraySocket;
    const std::string base = BeginArrayPeriod(s.audioFiles, mode);
    if (!base.empty()) std::printf("filebase: [%s]\n", base.c_str());
    const int channels = std::min(s.soundSepChannels, ArraySocket::kSeparationChannels);
    for (int c = 0; c < channels; ++c) {
        BeginArrayPeriod(s.separatedFiles[static_cast<size_t>(c)], mode);
        BeginArrayPeriod(s.separatedFiles2[static_cast<size_t>(c)], mode);
    }
    const int delay = static_cast<int>(s.audioPlayerDelay / 1000.0 * s.sampleRate);
    int position = s.processedCounter.load(std::memory_order_acquire) - delay;
    if (position < 0) position += s.ringLength;
    s.playerPosition = position;
    // The recording's files begin with the audio of this moment, not with
    // the ring's older content.
    s.saverPosition = SaverSourcePosition(s);
    s.recordingActive = 1;
}

void SetArrayPeriodStart(ArrayFileSet& set, int64_t seconds, int milliseconds) {
    std::lock_guard lock(set.periodMutex);
    set.pendingStartSec = seconds;
    set.pendingStartMs = milliseconds;
    set.startPending = true;
}

int SaverSourcePosition(const ArraySocket& s) {
    return s.soundSepChannels > 0 ? s.processedCounter.load(std::memory_order_acquire)
                                  : s.ringWriteCounter.load(std::memory_order_acquire);
}

void SaveAudioHop(ArraySocket& s, int position) {
    ArrayFileSet& set = s.audioFiles;
    std::lock_guard lock(set.periodMutex);
    const int format = set.files.options.format;
    if (format != kRecordRaw && format != kRecordWav) return;
    const int channels = std::min(set.files.options.channels, static_cast<int>(s.rings.size()));
    for (int c = 0; c < channels; ++c)
        set.files.WriteChannelFrame(c, s.rings[static_cast<size_t>(c)].data() + position,
                                    ArraySocket::kHopSamples);
}

bool SaverStep(ArraySocket& s, int& periodSamples) {
    int position = s.saverPosition.load(std::memory_order_acquire);
    int ahead = SaverSourcePosition(s) - position;
    if (ahead < 0) ahead += s.ringLength;
    if (ahead <= 0) return false;
    SaveAudioHop(s, position);
    int next = position + ArraySocket::kHopSamples;
    if (next >= s.ringLength) next -= s.ringLength;
    // A new recording or connection may have moved the position meanwhile: it stays.
    s.saverPosition.compare_exchange_strong(position, next);

    const int interval = s.audioFiles.saveInterval;
    if (interval > 0) {
        periodSamples += ArraySocket::kHopSamples;
        if (periodSamples >= static_cast<int64_t>(interval) * s.sampleRate / 1000) {
            BeginArrayPeriod(s.audioFiles, 1, interval / 1000);
            periodSamples = 0;
        }
    } else if (interval == -1 && s.periodRestartRequest.exchange(0) == 1) {
        BeginArrayPeriod(s.audioFiles, 1);
        periodSamples = 0;
    }
    return true;
}

void ArrayAudioSaverThread() {
    ArraySocket& s = *myArraySocket;
    while (!StopRaised(s)) {
        // The recording's first position is set where it starts (the
        // processed position then) or where a connection starts (0).
        int periodSamples = 0;
        {
            const RingPass pass(s);
            while (!StopRaised(s) && pass.Active() && Recording(s))
                if (!SaverStep(s, periodSamples)) sys::SleepMs(kIdlePollMs);
        }
        sys::SleepMs(kIdlePollMs);
    }
}

}  // namespace kelvora
