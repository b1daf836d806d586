// A small scene for the audio tracker's result-file, speech-activity and
// sender tests: the tracker's tables allocated with the speech-activity
// defaults, records and samples pushed into the rings as the servers and the
// human-track client push them, people built in code, and the files a
// result period left in a folder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/tracker/audio_tracker_engine.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

// 2020-09-13 12:00:00 in Tokyo, s since 1970.
constexpr int64_t kNoonTokyo = 1599966000;

// The tracker with its tables allocated, the speech-activity defaults and
// single-ray matching; its result files go under `saveDir`.
inline AudioTracker& ResetTracker(const std::string& saveDir) {
    myAudioTracker.Construct();
    AudioTracker& t = *myAudioTracker;
    t.AllocBuffers();
    t.ReadSpeechActivityConfig("");  // the defaults; there is no file
    t.detectionType = 1;
    t.saveDir = saveDir;
    t.saveSubfolder = "";
    t.saveInterval = 0;
    t.soundLocSave = t.humanTrackSave = t.audioTrackSave = 0;
    return t;
}

// Appends a record to the localisation ring as the SoundLoc server does.
inline void PushRecord(AudioTracker& t, const SoundLocRecord& r) {
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    t.soundLocRecords[static_cast<size_t>(t.numSoundLocRecords)] = r;
    t.numSoundLocRecords = (t.numSoundLocRecords + 1) % kTrackerSoundLocRecords;
}

inline SoundLocRecord Record(int sensorId, int64_t seconds, int ms, int packet, int source,
                             int azimuth, int elevation, int response = 1000) {
    SoundLocRecord r{};
    r.sensorId = sensorId;
    r.seconds = static_cast<int>(seconds);
    r.ms = ms;
    r.packetIndex = packet;
    r.sourceIndex = source;
    r.azimuth = static_cast<int16_t>(azimuth);
    r.elevation = static_cast<int16_t>(elevation);
    r.response = static_cast<int16_t>(response);
    return r;
}

// Appends a sample to the human-track ring as the human-track client does.
inline void PushSample(AudioTracker& t, const HumanTrackSample& s) {
    const int write = t.humanTrackWrite.load();
    {
        std::lock_guard lock(t.humanDataMutex);
        t.humanTrack[static_cast<size_t>(write)] = s;
    }
    t.humanTrackWrite.store((write + 1) % kTrackerHumanTrackSamples, std::memory_order_release);
}

inline HumanTrackSample Sample(int humanId, int64_t seconds, int ms, int x, int y, int z) {
    HumanTrackSample s{};
    s.humanId = humanId;
    s.seconds = static_cast<int>(seconds);
    s.ms = ms;
    s.x = x;
    s.y = y;
    s.z = z;
    s.headDirection = -10000.0f;
    return s;
}

// A silent person as the human-track client adds one.
inline TrackedHuman Person(int id, int localHumanId, int x, int y, int z) {
    TrackedHuman h{};
    h.id = id;
    h.activity = -1;
    h.localHumanId = localHumanId;
    h.x = x;
    h.y = y;
    h.z = z;
    h.maxResponse = -1;
    h.hitAngle = h.hitX = h.hitY = h.hitZ = -10000;
    h.classId = h.instanceId = -1;
    return h;
}

inline void AddPerson(AudioTracker& t, const TrackedHuman& h) {
    std::lock_guard lock(t.humanDataMutex);
    t.humans[static_cast<size_t>(t.numHumans++)] = h;
}

inline RoomSensor Sensor(int id, int x, int y, int z, float rotZ = 0, float rotX = 0,
                         float rotY = 0) {
    return RoomSensor{id, x, y, z, rotZ, rotX, rotY, 0};
}

// Places the arrays as connected SoundLoc clients' rows.
inline void PlaceArrays(AudioTracker& t, const std::vector<RoomSensor>& sensors) {
    std::lock_guard lock(audioTrackerEngine.soundLocMutex);
    for (size_t i = 0; i < sensors.size(); ++i) t.roomSensors[i] = sensors[i];
    t.numRoomSensors = t.numSoundLocClients = static_cast<int>(sensors.size());
}

// Every file under `folder`, as paths relative to it, sorted.
inline std::vector<std::string> FilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file())
            files.push_back(std::filesystem::relative(entry.path(), folder).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace kelvora::testing
