// The engine's recording periods: StartProcessing, StopProcessing, NewPeriod
// and the saver thread (SaveAudio), which writes the rings frame by frame
// into the period's files, cuts periods on the interval grid or on request,
// and writes a label line for each finished utterance.
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "online/common/debug_log.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/files.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kSaverPollMs = 10;
constexpr int kCloseSettleMs = 500;    // the saver's last frames reach the files
constexpr int kCatchUpLimitMs = 2000;  // the most a stop waits for the saver to catch up
constexpr int kForcedCutSeconds = 5;   // a period with no frames is cut this long after its end
constexpr int kNoInterval = -1;        // "[save time interval ms]": periods end only on request
constexpr int kSaverDebugLevel = 3;

// The set's variant for this engine, from its settings.
void ConfigureRecording(RecSound& r) {
    RecordingFileOptions& o = r.recording.options;
    o.saveDir = r.saveAudioDir;
    o.subfolder = r.saveAudioSubfolder;
    o.format = r.saveAudioFormat;
    o.channels = std::max(r.inputChannels, 1);
    o.rate = static_cast<int>(r.sampleRate);
    o.alwaysNumbered = false;
    o.powerCompanion = true;
    o.outputFiles = r.saveOutputFormat == 0 ? 0 : r.outputChannels == 1 ? 1 : 2;
    o.labelFiles = true;
    o.sqlList.clear();
    if (!r.sensorManagerDatabaseName.empty()) {
        std::string dir = r.saveAudioDir;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        o.sqlList = dir + "/" + r.sensorManagerDatabaseName + ".sql";
    }
}

// The utterance still open at a period's close, if any.
bool OpenUtteranceOf(const RecSound& r, OpenUtterance& open) {
    if (r.inUtterance != 1) return false;
    const UtteranceSlot& slot = r.utterances[r.uttSlot];
    open.startTime = slot.startTime;
    open.text = slot.text;
    open.startStamp = slot.startStamp;
    return true;
}

// The view's copy of the period's first file, set before it is shown.
void PublishFirstFile(RecSound& r, bool opened) {
    r.firstFilePath = r.recording.firstFilePath;
    r.saveDirExists = sys::IsDirectory(r.saveAudioDir) ? 1 : 0;
    // A missing save folder is shown as such while the run lasts.
    r.recordingOpen = opened || r.saveDirExists == 0 ? 1 : 0;
}

// The saver's log ("[debug]" 3): "debug-saveaudiodata.txt".
void SaverLog(const RecSound& r, const char* format, ...) __attribute__((format(printf, 2, 3)));
void SaverLog(const RecSound& r, const char* format, ...) {
    if (r.debugLevel != kSaverDebugLevel) return;
    va_list args;
    va_start(args, format);
    AppendDebugLogV("debug-saveaudiodata.txt", format, args);
    va_end(args);
}

// The start of the period after the one that started at `start`: the next
// point of the interval grid.
int64_t PeriodBoundary(int64_t start, int intervalMs) {
    const int64_t interval = std::max<int64_t>(intervalMs / 1000, 1);
    return start - start % interval + interval;
}

// The start of the period on the interval grid that holds `seconds`.
int64_t PeriodHolding(int64_t seconds, int intervalMs) {
    return PeriodBoundary(seconds, intervalMs) - std::max<int64_t>(intervalMs / 1000, 1);
}

// Paces the periods that the input's time stamps start: a peer's clock makes
// at most one new period per period of real time (less a tenth for jitter),
// and the first stamp further than a period from the local clock is named
// once on stderr.
class StampCutPace {
  public:
    explicit StampCutPace(int intervalMs)
        : gap_(std::chrono::milliseconds(std::max(intervalMs, 0) / 10 * 9)),
          farSeconds_(std::max<int64_t>(intervalMs / 1000, 1)) {}

    bool Allowed() const { return !cut_ || std::chrono::steady_clock::now() - last_ >= gap_; }
    void Cut() {
        cut_ = true;
        last_ = std::chrono::steady_clock::now();
    }
    void NoteStamp(int64_t stamp) {
        if (named_) return;
        const int64_t off = stamp - clock::NowWall().seconds;
        if (off <= farSeconds_ && off >= -farSeconds_) return;
        named_ = true;
        std::fprintf(stderr,
                     "[RecSound] The input's time stamp %lld is %+lld s from the local clock; "
                     "its periods start no faster than real time.\n",
                     static_cast<long long>(stamp), static_cast<long long>(off));
    }

  private:
    std::chrono::steady_clock::duration gap_;
    int64_t farSeconds_;
    std::chrono::steady_clock::time_point last_{};
    bool cut_ = false;
    bool named_ = false;
};

// The frames saved in a period that ended are taken off the counters of the
// next one.
void CarrySavedFrames(RecSound& r) {
    r.frameCounter -= r.savedFrames;
    r.processedFrames -= r.savedFrames;
    r.savedFrames = 0;
}

bool RingsHoldData(const RecSound& r) {
    const size_t channels = static_cast<size_t>(std::max(r.inputChannels, 1));
    if (r.ringSamples <= 0 || r.frameSamples <= 0 || r.channelRings.size() < channels) return false;
    for (size_t c = 0; c < channels; ++c) {
        if (r.channelRings[c].size() < static_cast<size_t>(r.ringSamples)) return false;
    }
    if (r.saveOutputFormat != 0 && (r.echoRing1.size() < static_cast<size_t>(r.ringSamples) ||
                                    r.echoRing2.size() < static_cast<size_t>(r.ringSamples)))
        return false;
    return true;
}

}  // namespace

std::string RecSound::UtteranceLabelLine(int index) const {
    const UtteranceSlot& u = utterances[index];
    const char* base = recording.fileBase.c_str();
    char line[2048];
    if (processSegment == 1) {
        std::snprintf(line, sizeof line,
                      "%s\t%.03f\t%.03f\t%s\t\t%.03f\t%.03f\t%.03f\t%.03f\t%s\t\t\t%s\t%s\t%s\n",
                      base, u.startTime, u.endTime, u.text, u.startStamp, u.endStamp,
                      u.refinedStart, u.refinedEnd, u.intention, u.results[0], u.results[1],
                      u.results[2]);
    } else {
        std::snprintf(line, sizeof line, "%s\t%.03f\t%.03f\t%s\t\t%.03f\t%.03f\n", base,
                      u.startTime, u.endTime, u.text, u.startStamp, u.endStamp);
    }
    return line;
}

int RecSound::StartProcessing(int keepStart) {
    std::unique_lock lock(analysisMutex);
    ConfigureRecording(*this);
    recording.NewFileBase(keepStart);
    if (recording.Open(0) != 0) {
        processingActive = 0;
        PublishFirstFile(*this, false);
        return -1;
    }
    recording.Reopen();
    PublishFirstFile(*this, true);
    frameCounter -= processedFrames;
    savedFrames = 0;
    processedFrames = 0;
    // The saver starts where the analysis stands, behind it by what the
    // canceller or the ring mode holds back.
    int32_t start = frameSamples > 0 ? speechFlagPos / frameSamples * frameSamples : 0;
    if (echoCanceller == 1) start -= 2 * frameSamples;
    if (echoCanceller == 2) start -= static_cast<int32_t>(inputPlayerDelayMs * sampleRate / 1000);
    if (start < 0) start += ringSamples;
    saveReadPos = start;
    // An utterance under way began before this period.
    if (inUtterance == 1) utterances[uttSlot].startTime = -0.001f;
    recording.periodCutRequest = 0;
    processingActive = 1;
    sensorManagerStatus = "Recording";
    return 0;
}

void RecSound::ClosePeriod() {
    OpenUtterance open;
    const bool isOpen = OpenUtteranceOf(*this, open);
    recording.Close(0, savedFrames, isOpen ? &open : nullptr);
    recordingOpen = 0;
}

namespace {

// Waits (at most kCatchUpLimitMs) until the running saver has written every
// whole frame received so far, so that a period stopped right after its last
// frames arrived (a sender ending its stream) keeps them.
void WaitForSaver(const RecSound& r) {
    if (r.runFlag != 1 || r.processingActive != 1 || r.saveAudioFormat <= 0 ||
        r.frameSamples <= 0 || r.ringSamples <= 0)
        return;
    const bool echoEnd = r.saveOutputFormat != 0 && r.echoCanceller == 1;
    const int32_t end = echoEnd ? r.echoPos.load() : r.ringbuf_reccnt.load();
    for (int waited = 0; waited < kCatchUpLimitMs && r.runFlag == 1; waited += kSaverPollMs) {
        int32_t behind = end - r.saveReadPos;
        if (behind < -r.ringSamples / 2) behind += r.ringSamples;
        if (behind < r.frameSamples) return;
        sys::SleepMs(kSaverPollMs);
    }
}

}  // namespace

void RecSound::StopProcessing() {
    WaitForSaver(*this);
    processingActive = 0;
    recording.periodCutRequest = 0;
    sys::SleepMs(kCloseSettleMs);
    std::lock_guard lock(analysisMutex);
    ClosePeriod();
}

void RecSound::NewPeriod(int64_t startSec) {
    ClosePeriod();
    if (startSec > 0) {
        recording.periodStartSec = startSec;
        recording.periodStartMs = 0;
    }
    // Without a start the new period starts now: keeping the old start would
    // give it the name of the period just closed.
    recording.NewFileBase(startSec > 0 ? 1 : 0);
    const bool opened = recording.Open(savedFrames) == 0;
    if (opened) recording.Reopen();
    PublishFirstFile(*this, opened);
    if (!opened) processingActive = 0;
    if (inUtterance == 1 && sampleRate > 0)
        utterances[uttSlot].startTime -= savedFrames * frameSamples / sampleRate;
}

int RecSound::SaveAudio() {
    if (debugLevel == kSaverDebugLevel) {
        if (std::FILE* f = std::fopen("debug-saveaudiodata.txt", "w")) std::fclose(f);
    }
    SaverLog(*this, "rec_channels = %d\n", inputChannels);
    while (runFlag == 1 && !RingsHoldData(*this)) sys::SleepMs(kSaverPollMs);
    const int channels = std::max(inputChannels, 1);
    // One frame of a ring from `pos`, across its end when the read position
    // is not on a frame boundary (the ring mode's delay need not be).
    std::vector<int16_t> frameBuffer(static_cast<size_t>(std::max<int>(frameSamples, 0)));
    const auto FrameAt = [&](const std::vector<int16_t>& ring, int32_t pos) {
        for (int i = 0; i < frameSamples; ++i)
            frameBuffer[static_cast<size_t>(i)] =
                ring[static_cast<size_t>((pos + i) % ringSamples)];
        return frameBuffer.data();
    };
    StampCutPace pace(saveIntervalMs);
    while (runFlag == 1) {
        const bool saving = processingActive == 1 && saveAudioFormat > 0;
        // A start of processing (another thread) sets the period under the lock.
        const int64_t periodStart = [this] {
            std::lock_guard lock(analysisMutex);
            return recording.periodStartSec;
        }();
        const int64_t boundary = PeriodBoundary(periodStart, saveIntervalMs);

        // A period whose end passed with no frame is cut all the same.
        if (saving && saveIntervalMs > 0 && periodStart > 0 &&
            clock::NowWall().seconds >= boundary + kForcedCutSeconds) {
            std::lock_guard lock(analysisMutex);
            SaverLog(*this, "%d\t%d\tcut forced.\n", static_cast<int>(saveReadPos),
                     static_cast<int>(savedFrames));
            NewPeriod(boundary);
            CarrySavedFrames(*this);
            continue;
        }

        // The saver follows the canceller's output only when it saves it.
        const bool echoEnd = saveOutputFormat != 0 && echoCanceller == 1;
        const int32_t readPos = saveReadPos;
        int32_t available = (echoEnd ? echoPos.load() : ringbuf_reccnt.load()) - readPos;
        if (available < -ringSamples / 2) available += ringSamples;
        SaverLog(*this, "%d\t%d\t%d\t%d\t%d\n", static_cast<int>(ringbuf_reccnt),
                 static_cast<int>(echoPos), readPos, available, static_cast<int>(savedFrames));
        int frame = -1;
        if (available >= frameSamples && saving) {
            SaverLog(*this, "%d\t%d\n", readPos, static_cast<int>(savedFrames));
            for (int c = 0; c < channels; ++c)
                recording.WriteChannelFrame(c, FrameAt(channelRings[c], readPos), frameSamples);
            if (saveOutputFormat != 0) {
                recording.WriteOutputFrame(0, FrameAt(echoRing1, readPos), frameSamples);
                if (outputChannels != 1)
                    recording.WriteOutputFrame(1, FrameAt(echoRing2, readPos), frameSamples);
            }
            savedFrames += 1;
            frame = readPos / frameSamples;
            saveReadPos = (readPos + frameSamples) % ringSamples;
        } else {
            sys::SleepMs(kSaverPollMs);
        }
        if (runFlag != 1) break;
        if (processingActive != 1 || saveAudioFormat <= 0) continue;

        // The period changes with the first frame stamped on or past the
        // grid (to the period that holds the stamp, however far ahead), or
        // on request when periods end only so.
        if (saveIntervalMs != kNoInterval) {
            if (frame >= 0) pace.NoteStamp(frameSeconds[frame]);
            if (frame >= 0 && frameSeconds[frame] >= boundary && periodStart >= 1 &&
                pace.Allowed()) {
                pace.Cut();
                std::lock_guard lock(analysisMutex);
                NewPeriod(PeriodHolding(frameSeconds[frame], saveIntervalMs));
                CarrySavedFrames(*this);
                recording.periodCutRequest = 0;
            }
        } else if (recording.periodCutRequest == 1) {
            std::lock_guard lock(analysisMutex);
            NewPeriod(0);
            CarrySavedFrames(*this);
            recording.periodCutRequest = 0;
        }

        // Utterances the analysis has finished.
        while (uttWrittenSlot != uttSlot) {
            recording.WriteLabelLine(UtteranceLabelLine(uttWrittenSlot));
            uttWrittenSlot = (uttWrittenSlot + 1) % kUtteranceSlots;
        }
    }
    return 0;
}

}  // namespace kelvora
