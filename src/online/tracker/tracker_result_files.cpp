// The audio tracker's result files: the opening of a period, the writers of
// the localisation and human-track rings with their rotation at the save
// interval boundaries, and the rotation of the room map's log.
#include "online/tracker/tracker_result_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "analysis/tracker/result_period.h"
#include "array/files/speaker_activity.h"
#include "online/tracker/tracker_engine_state.h"
#include "online/tracker/tracker_servers.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

// The writer slots of the engine's stop requests.
constexpr int kSoundLocWriter = 0;
constexpr int kHumanDataWriter = 1;
constexpr int kSpeechActivityWriter = 2;
// A sample is written once it is this old, ms: the speech-activity decision
// counts its intersections meanwhile.
constexpr int64_t kSampleAgeMs = 401;
constexpr int kIdleSleepMs = 10;
// How long a writer waits after its stop request before it acknowledges it.
constexpr int kStopWaitMs = 2000;

template <class... Args>
std::string Format(const char* format, Args... args) {
    char line[kTrackerBlockBytes];
    std::snprintf(line, sizeof line, format, args...);
    return line;
}

void Write(std::FILE* file, const std::string& text) {
    std::fputs(text.c_str(), file);
}

int64_t AgeMs(clock::WallTime now, int seconds, int ms) {
    return (now.seconds - seconds) * 1000 + (now.ms - ms);
}

// The connected arrays' poses, as the SoundLoc server keeps them.
std::vector<RoomSensor> ConnectedSensors(const AudioTracker& t) {
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    const int n = std::clamp(t.numRoomSensors, 0, static_cast<int>(t.roomSensors.size()));
    return {t.roomSensors.begin(), t.roomSensors.begin() + n};
}

// Opens ".ctr" with its first line: the file base and the period's start.
// Called with ctrFileMutex held.
void OpenCtrFile(AudioTracker& t, const ResultPeriodNames& names, int64_t seconds, int ms) {
    const std::string path = ResultFilePath(t, names, ".ctr");
    t.ctrFile.reset(std::fopen(path.c_str(), "w"));
    if (t.ctrFile)
        Write(t.ctrFile.get(),
              Format("# %s\t%d.%03d\n", names.fileBase.c_str(), static_cast<int>(seconds), ms));
}

// Opens "-soundloc.txt" with the arrays' SENSOR lines and the header.
// Called with soundLocFileMutex held.
void OpenSoundLocFile(AudioTracker& t, const ResultPeriodNames& names) {
    const std::string path = ResultFilePath(t, names, "-soundloc.txt");
    t.soundLocFile.reset(std::fopen(path.c_str(), "w"));
    if (!t.soundLocFile) return;
    for (const RoomSensor& sensor : ConnectedSensors(t))
        if (sensor.sensorId > 0) Write(t.soundLocFile.get(), SensorLine(sensor));
    Write(t.soundLocFile.get(), kSoundLocResultHeader);
}

// Opens "-humandata.txt" with its header. Called with humanDataFileMutex held.
void OpenHumanDataFile(AudioTracker& t, const ResultPeriodNames& names) {
    const std::string path = ResultFilePath(t, names, "-humandata.txt");
    t.humanDataFile.reset(std::fopen(path.c_str(), "w"));
    if (t.humanDataFile) Write(t.humanDataFile.get(), kHumanDataHeader);
}

// Opens an empty "-selectedhuman.txt". Called with humanTrackLogMutex held.
void OpenHumanTrackLog(AudioTracker& t, const ResultPeriodNames& names) {
    const std::string path = ResultFilePath(t, names, "-selectedhuman.txt");
    t.humanTrackLog.reset(std::fopen(path.c_str(), "w"));
    if (!t.humanTrackLog) std::fprintf(stderr, "Couldn't open %s!!\n", path.c_str());
}

// The lines of the people present when the period opens.
std::vector<std::string> PresentHumanLines(AudioTracker& t) {
    std::lock_guard lock(t.humanDataMutex);
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back(HumanDataPresentLine(t.humans[i]));
    return lines;
}

// When the tracker rotates (a save interval and a started period), the
// boundary that ends the period `writer` started; otherwise 0.
int64_t RotationBoundary(AudioTracker& t, int writer) {
    const int64_t interval = t.saveInterval / 1000;
    std::lock_guard lock(t.resultFileMutex);
    const int64_t start = t.periodStart[writer];
    if (t.saveInterval <= 0 || interval <= 0 || start <= 0) return 0;
    return FirstSessionBoundary(start, interval);
}

// The names of the period that `writer` starts at `boundary`.
ResultPeriodNames StartWriterPeriod(AudioTracker& t, int writer, int64_t boundary) {
    std::lock_guard lock(t.resultFileMutex);
    t.periodStart[writer] = boundary;
    return StartResultPeriod(t, boundary, 0);
}

// Replaces ".ctr" and "-soundloc.txt" by the pair of the period that starts
// at `boundary`. False when the new "-soundloc.txt" is not open. Called with
// both files' mutexes held.
bool RotateSoundLocFiles(AudioTracker& t, int64_t boundary) {
    const ResultPeriodNames names = StartWriterPeriod(t, kSoundLocWriter, boundary);
    t.ctrFile.reset();
    t.soundLocFile.reset();
    if (t.soundLocSave == 1) {
        CreateResultFolders(t, names);
        OpenCtrFile(t, names, boundary, 0);
        OpenSoundLocFile(t, names);
    }
    return static_cast<bool>(t.soundLocFile);
}

// Replaces "-humandata.txt" at `boundary`; false when the new one is not
// open. Called with humanDataFileMutex held.
bool RotateHumanDataFile(AudioTracker& t, int64_t boundary) {
    const ResultPeriodNames names = StartWriterPeriod(t, kHumanDataWriter, boundary);
    t.humanDataFile.reset();
    if (t.humanTrackSave == 1) {
        CreateResultFolders(t, names);
        OpenHumanDataFile(t, names);
    }
    return static_cast<bool>(t.humanDataFile);
}

// The sample at `index` with what its line takes from the tracked human of
// its id, copied under humanDataMutex (the speech-activity decision counts
// the sample's intersections under it).
HumanTrackSample CopySample(AudioTracker& t, int index, SampleHuman& human) {
    std::lock_guard lock(t.humanDataMutex);
    const HumanTrackSample sample = t.humanTrack[static_cast<size_t>(index)];
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    for (int k = 0; k < n; ++k) {
        const TrackedHuman& h = t.humans[static_cast<size_t>(k)];
        if (h.id != sample.humanId) continue;
        human.localHumanId = h.localHumanId;
        human.classId = h.classId;
        human.instanceId = h.instanceId;
        human.name.assign(h.name, strnlen(h.name, sizeof h.name));
        break;
    }
    return sample;
}

// Runs `round` until the writer's stop request is 1, sleeping while it finds
// nothing to do; then waits and acknowledges the request.
template <class Round>
void RunWriter(int writer, Round round) {
    std::atomic<int>& request = myAudioTracker->writerStop[writer];
    while (request.load() != 1)
        if (round() != WriterRound::kDone) sys::SleepMs(kIdleSleepMs);
    sys::SleepMs(kStopWaitMs);
    request.store(0);
}

}  // namespace

int NewRingEntries(int write, int read, int size) {
    int n = write - read;
    if (n < -size / 2) n = ((n % size) + size) % size;
    return n;
}

std::string SensorLine(const RoomSensor& s) {
    return Format("SENSOR\t%d\t%d\t%d\t%d\t%.3f\t%.3f\t%.3f\n", s.sensorId, s.x, s.y, s.z,
                  static_cast<double>(s.rotZ), static_cast<double>(s.rotX),
                  static_cast<double>(s.rotY));
}

std::string SoundLocResultLine(const SoundLocRecord& r) {
    return Format("%d\t%d.%03d\t%d\t%d\t%.1f\t%.1f\t%d\t%.2f\t%d\n", r.sensorId, r.seconds, r.ms,
                  r.packetIndex, r.sourceIndex, r.azimuth / 10.0, r.elevation / 10.0, r.range,
                  r.response / 100.0, r.delay);
}

std::string HumanDataPresentLine(const TrackedHuman& h) {
    return Format("%d\t%d.%03d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n", h.id, h.lastSeconds, h.lastMs,
                  h.type, h.x, h.y, h.z, h.activity, h.delay, h.localHumanId);
}

std::string HumanDataSampleLine(const HumanTrackSample& s, const SampleHuman& h) {
    return Format("%d\t%d.%03d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n", s.humanId, s.seconds,
                  s.ms, s.type, s.x, s.y, s.z, s.intersections, s.delay, h.localHumanId,
                  s.requestedSlot, h.classId, h.instanceId, h.name.c_str());
}

int OpenResultFiles() {
    AudioTracker& t = *myAudioTracker;
    ResultPeriodNames names;
    int64_t startSeconds = 0;
    int startMs = 0;
    {
        std::lock_guard lock(t.resultFileMutex);
        startSeconds = t.recordingStartTime;
        startMs = t.recordingStartMs;
        names = StartResultPeriod(t, startSeconds, startMs);
    }
    if (t.soundLocSave != 0 || t.audioTrackSave != 0 || t.humanTrackSave != 0)
        CreateResultFolders(t, names);
    {
        std::scoped_lock lock(t.ctrFileMutex, t.soundLocFileMutex);
        t.periodTick = static_cast<uint32_t>(clock::NowMs());
        if (t.soundLocSave == 1) {
            OpenCtrFile(t, names, startSeconds, startMs);
            OpenSoundLocFile(t, names);
        }
    }
    if (t.humanTrackSave == 1) {
        const std::vector<std::string> present = PresentHumanLines(t);
        std::lock_guard lock(t.humanDataFileMutex);
        OpenHumanDataFile(t, names);
        if (t.humanDataFile)
            for (const std::string& line : present) Write(t.humanDataFile.get(), line);
    }
    if (t.audioTrackSave == 1) {
        std::lock_guard lock(t.resultFileMutex);
        const std::string path = ResultFilePath(t, names, "-speakeractivity.txt");
        t.speakerActivityFile.reset(std::fopen(path.c_str(), "w"));
        if (t.speakerActivityFile) Write(t.speakerActivityFile.get(), kSpeakerActivityHeader);
    }
    if (t.humanTrackSave > 0) {
        std::lock_guard lock(t.humanTrackLogMutex);
        OpenHumanTrackLog(t, names);
    }
    std::snprintf(audioTrackerEngine.statusText, sizeof audioTrackerEngine.statusText, "%s",
                  "Recording");
    t.running.store(1);
    return 0;
}

void RotateSelectedHumanLog() {
    AudioTracker& t = *myAudioTracker;
    ResultPeriodNames names;
    {
        std::lock_guard lock(t.resultFileMutex);
        names = StartResultPeriod(t, t.recordingStartTime, 0);
    }
    CreateResultFolders(t, names);
    std::lock_guard lock(t.humanTrackLogMutex);
    t.humanTrackLog.reset();
    OpenHumanTrackLog(t, names);
}

WriterRound WriteSoundLocRound(AudioTracker& t) {
    const int write = SoundLocWritePosition();
    int& read = t.soundLocReadPosition;
    if (NewRingEntries(write, read, kTrackerSoundLocRecords) <= 0) return WriterRound::kNothingNew;
    if (t.running.load() == 1 && read < static_cast<int>(t.soundLocRecords.size())) {
        const SoundLocRecord record = t.soundLocRecords[static_cast<size_t>(read)];
        std::scoped_lock lock(t.ctrFileMutex, t.soundLocFileMutex);
        bool writable = true;
        if (t.soundLocFile) {
            const int64_t boundary = RotationBoundary(t, kSoundLocWriter);
            if (boundary > 0 && record.seconds >= boundary)
                writable = RotateSoundLocFiles(t, boundary);
        }
        if (writable && t.soundLocFile && record.sourceIndex >= 0)
            Write(t.soundLocFile.get(), SoundLocResultLine(record));
    }
    read = (read + 1) % kTrackerSoundLocRecords;
    return WriterRound::kDone;
}

WriterRound WriteHumanDataRound(AudioTracker& t, clock::WallTime now) {
    const int write = t.humanTrackWrite.load(std::memory_order_acquire);
    int& read = t.humanDataReadPosition;
    if (NewRingEntries(write, read, kTrackerHumanTrackSamples) <= 0)
        return WriterRound::kNothingNew;
    if (t.running.load() == 1 && read < static_cast<int>(t.humanTrack.size())) {
        SampleHuman human;
        const HumanTrackSample sample = CopySample(t, read, human);
        if (AgeMs(now, sample.seconds, sample.ms) < kSampleAgeMs) return WriterRound::kWaiting;
        std::lock_guard lock(t.humanDataFileMutex);
        bool writable = true;
        if (t.humanDataFile) {
            const int64_t boundary = RotationBoundary(t, kHumanDataWriter);
            if (boundary > 0 && sample.seconds >= boundary)
                writable = RotateHumanDataFile(t, boundary);
        }
        if (writable && t.humanDataFile)
            Write(t.humanDataFile.get(), HumanDataSampleLine(sample, human));
    }
    read = (read + 1) % kTrackerHumanTrackSamples;
    return WriterRound::kDone;
}

WriterRound FollowSpeechActivityRound(AudioTracker& t) {
    int& read = t.speechActivityReadPosition;
    if (NewRingEntries(t.speechActivityCount.load(), read, kTrackerSoundLocRecords) <= 0)
        return WriterRound::kNothingNew;
    read = (read + 1) % kTrackerSoundLocRecords;
    return WriterRound::kDone;
}

void WriteSoundLocResults() {
    RunWriter(kSoundLocWriter, [] { return WriteSoundLocRound(*myAudioTracker); });
}

void WriteHumanDataResults() {
    RunWriter(kHumanDataWriter,
              [] { return WriteHumanDataRound(*myAudioTracker, clock::NowWall()); });
}

void FollowSpeechActivity() {
    RunWriter(kSpeechActivityWriter, [] { return FollowSpeechActivityRound(*myAudioTracker); });
}

}  // namespace kelvora
