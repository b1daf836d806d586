/*
 * Defines the global tracker record with its companion settings, and prepares and clears its
 * tables around a run. Allocation and release share one helper for the counts, so both leave no
 * table claiming entries. Log lines from the room map go through a separate path with its own
 * mutex.
 */
#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

GlobalRecord<AudioTracker> myAudioTracker{"myAudioTracker"};
std::atomic<int> audioTrackerMode{0};
int sepGainADb = 0;
int sepGainBDb = 0;
// Must agree with the dB values above: 10^(0 / 20) = 1.0.
double sepGainA = 1.0;
double sepGainB = 1.0;
std::atomic<int> icsChannelCount{0};
std::atomic<int> icsallcnt{0};

namespace {

// The table emptied and its memory returned.
template <class T>
void Release(std::vector<T>& table) {
    // The temporary takes over the storage and frees it at the end of the statement; clear() alone
    // would keep the capacity.
    std::vector<T>().swap(table);
}

// The renderer's per-source kind, direction, focus and range as a new run
// finds them (its position, freshness and gain are set per block).
void ResetRendererSources(AudioTracker& t) {
    for (RendererSource& s : t.rendererSources) {
        s.kind = 0;
        s.azimuth = 0;
        s.elevation = 0;
        s.focus = 0;
        s.direction = 0;
        s.range = 1000;
    }
}

// The counts both the allocation and the release start again from.
void ClearCounts(AudioTracker& t) {
    for (auto& slot : t.audioOutSendCount)
        for (int& count : slot) count = 0;
    t.numHumans = 0;
    t.numHumanTrack = 0;
    t.numSoundLocRecords = 0;
    t.numRoomSensors = 0;
}

}  // namespace

void AudioTracker::AppendHumanTrackLog(const std::string& line) {
    // Taken before the null test, so the file cannot be closed or replaced between test and write.
    std::lock_guard lock(humanTrackLogMutex);
    if (!humanTrackLog) return;
    std::fputs(line.c_str(), humanTrackLog.get());
    std::fflush(humanTrackLog.get());
}

int AudioTracker::AllocBuffers() {
    // assign overwrites existing entries too, so a repeated call leaves no old records, as resize
    // would.
    humanTrack.assign(kTrackerHumanTrackSamples, HumanTrackSample{});
    soundLocRecords.assign(kTrackerSoundLocRecords, SoundLocRecord{});
    rayResults.assign(kTrackerSoundLocRecords, RayResult{});
    roomSensors.assign(kTrackerRoomSensors, RoomSensor{});
    humans.assign(kTrackerHumans, TrackedHuman{});
    for (auto& block : prosodyBlocks) block.assign(kTrackerProsodyRecords, ProsodyRecord{});
    ClearCounts(*this);
    ResetRendererSources(*this);
    quit = 0;
    for (std::atomic<int>& stop : writerStop) stop = 0;
    recordingStartTime = 0;
    for (int64_t& start : periodStart) start = 0;
    soundLocReadPosition = 0;
    humanDataReadPosition = 0;
    speechActivityCount = 0;
    speechActivityReadPosition = 0;
    // Set after the sizing, so a thread that sees it change to 1 finds full-length tables.
    ready = 1;
    return 0;
}

int AudioTracker::FreeBuffers() {
    Release(humanTrack);
    Release(soundLocRecords);
    Release(rayResults);
    Release(roomSensors);
    Release(humans);
    for (auto& block : prosodyBlocks) Release(block);
    ClearCounts(*this);
    audioTrackerMode = 0;
    return 0;
}

}  // namespace kelvora
