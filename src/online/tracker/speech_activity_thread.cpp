// The speech-activity thread of the audio tracker.
#include "online/tracker/speech_activity_thread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "array/files/speaker_activity.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_servers.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

// What the rows of one ended speech need, taken before the person is reset.
struct EndedSegment {
    int id;
    int startSeconds, startMs;  // the first matched record
    int endSeconds, endMs;      // the last matched record
    int localHumanId;
};

// Collects the ended speeches and resets their people to silent.
std::vector<EndedSegment> TakeEndedSegments(AudioTracker& t) {
    std::vector<EndedSegment> ended;
    std::lock_guard lock(t.humanDataMutex);
    const int n = std::clamp(t.numHumans, 0, static_cast<int>(t.humans.size()));
    for (int k = 0; k < n; ++k) {
        TrackedHuman& h = t.humans[static_cast<size_t>(k)];
        if (h.activity >= -1) continue;
        ended.push_back({h.id, h.speechStartSeconds, h.speechStartMs, h.activitySeconds,
                         h.activityMs, h.localHumanId});
        h.activity = -1;
        h.hitAngle = h.hitX = h.hitY = h.hitZ = -10000;
        h.maxResponse = -10000;
        h.classId = -1;
        h.instanceId = -1;
        h.name[0] = '\0';
    }
    return ended;
}

// The ".ctr" rows: times from the start of the localisation writer's period
// with the controller start's milliseconds, each segment widened by its lead
// and tail. The period changes only under ctrFileMutex, which is held here.
void WriteLabelRows(AudioTracker& t, const std::vector<EndedSegment>& ended) {
    std::lock_guard lock(t.ctrFileMutex);
    if (!t.ctrFile) return;
    int64_t periodStart = 0;
    int startMs = 0;
    {
        std::lock_guard names(t.resultFileMutex);
        periodStart = t.periodStart[0];
        startMs = t.recordingStartMs;
    }
    auto fromFileStart = [&](int seconds, int ms) {
        return static_cast<double>(seconds - periodStart) + (ms - startMs) / 1000.0;
    };
    for (const EndedSegment& s : ended)
        std::fprintf(t.ctrFile.get(), "%d\t%.3f\t%.3f\t%d\t\n", s.id,
                     fromFileStart(s.startSeconds, s.startMs) - kSegmentLead,
                     fromFileStart(s.endSeconds, s.endMs) + kSegmentTail, s.localHumanId);
}

void WriteEndRows(AudioTracker& t, const std::vector<EndedSegment>& ended) {
    std::lock_guard lock(t.resultFileMutex);
    if (!t.speakerActivityFile) return;
    for (const EndedSegment& s : ended)
        std::fprintf(t.speakerActivityFile.get(), "%d\t%d.%03d\t-1\n", s.id, s.endSeconds, s.endMs);
}

}  // namespace

int WriteEndedSegments(AudioTracker& t) {
    const std::vector<EndedSegment> ended = TakeEndedSegments(t);
    if (ended.empty()) return 0;
    WriteLabelRows(t, ended);
    WriteEndRows(t, ended);
    return static_cast<int>(ended.size());
}

int ProcessNewRecords(AudioTracker& t) {
    const int write = SoundLocWritePosition();
    int count = t.speechActivityCount.load();
    int handed = 0;
    while (count != write && handed < kTrackerSoundLocRecords && t.quit.load() == 0) {
        UpdateSpeechActivity(t, count, t.humanTrackWrite.load(std::memory_order_acquire),
                             kOnlineTracker);
        count = (count + 1) % kTrackerSoundLocRecords;
        t.speechActivityCount.store(count);
        ++handed;
    }
    return handed;
}

int RunSpeechActivity() {
    AudioTracker& t = *myAudioTracker;
    t.speechActivityCount.store(0);
    while (t.quit.load() == 0) {
        WriteEndedSegments(t);
        if (ProcessNewRecords(t) > 0) continue;
        {
            std::lock_guard lock(t.humanDataMutex);
            EndPausedSpeech(t, clock::NowWall());
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return 0;
}

}  // namespace kelvora
