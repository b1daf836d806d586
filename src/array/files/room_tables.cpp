/*
 * Loads a room's sensor poses, fixed sound sources and priority area from text tables into the
 * tracker, and saves the sensor poses again. Each reader resets its table or area before filling
 * it, so a file that cannot be opened gives -1 and leaves cleared or default values there. Sensor
 * rows live twice: as read in roomSensorRows, and as poses copied into the placed roomSensors with
 * the same id; the writer merges both. The readers with a fixed capacity return -2 once their
 * table is full.
 */
#include "array/files/room_tables.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

// Unset values of a cleared person.
constexpr int kNoAngle = -10000;
constexpr int kNoPoint = -10000;

// The rows of a room table, each cut into `fields` fields. False when the
// file cannot be opened. Reading stops after `maxRows` rows.
bool ReadRoomTableRows(const std::string& path, int fields, size_t maxRows,
                       std::vector<std::vector<std::string>>& rows) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (rows.size() < maxRows && in.ReadLine(line)) {
        if (IsRoomTableRow(line)) rows.push_back(RoomTableFields(line, fields));
    }
    return true;
}

}  // namespace

// Leaves the position, azimuth, elevation, requested slot and local id as they were;
// SetFixedSource sets those itself after the call.
void ClearHuman(TrackedHuman& h) {
    h.id = 0;
    h.activity = -1;
    h.maxResponse = -1;
    h.prioritySlot = 0;
    h.slotHeld = 0;
    h.hitAngle = kNoAngle;
    h.hitX = h.hitY = h.hitZ = kNoPoint;
    h.rank = -1;
    h.distance = -1.0;
    h.classId = h.instanceId = -1;
    h.name[0] = '\0';
}

namespace {

// Entry n as a fixed source at (x, y, height): it holds slot n + 1.
void SetFixedSource(TrackedHuman& h, int n, int slotHeld, int x, int y, int height) {
    ClearHuman(h);
    // The negative id marks a fixed source, which the offline tracker looks for: entry 0 gets id
    // -1 and slot 1, and becomes person 1 in a synthetic track.
    h.id = -(n + 1);
    h.x = x;
    h.y = y;
    h.z = height;
    h.localHumanId = n;
    h.prioritySlot = n + 1;
    h.slotHeld = slotHeld;
    h.requestedSlot = n + 1;
    h.azimuth = h.elevation = kNoAngle;
}

// A source's height with the mouth band centred on it: the band runs from
// mouthRange below the stored height up to it.
int SourceHeight(int height, int mouthRange) {
    const int half = mouthRange / 2;
    // A height of 1500 with a range of 300 is stored as 1650, so the band spans 1350 to 1650. A
    // height not above half the range stays unchanged.
    return height > half ? height + half : height;
}

bool PlacedSensorHasId(const AudioTracker& t, int id) {
    return std::any_of(t.roomSensors.begin(), t.roomSensors.end(),
                       [id](const RoomSensor& s) { return s.sensorId == id; });
}

void WriteSensorRow(std::FILE* f, const RoomSensor& s) {
    std::fprintf(f, "%d\t%d\t%d\t%d\t%.1f\t%.1f\t%.1f\n", s.sensorId, s.x, s.y, s.z, s.rotX, s.rotY,
                 s.rotZ);
}

}  // namespace

int ReadRoomSensors(AudioTracker& t, const std::string& path) {
    t.roomSensorRows.assign(kTrackerRoomSensors, RoomSensor{});
    t.numRoomSensorRows = 0;
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    // The clamp keeps the search inside the vector whatever the stored count says.
    const int placed = std::clamp(t.numRoomSensors, 0, static_cast<int>(t.roomSensors.size()));
    std::string line;
    while (in.ReadLine(line)) {
        if (!IsRoomTableRow(line)) continue;
        RoomSensor& row = t.roomSensorRows[static_cast<size_t>(t.numRoomSensorRows)];
        row = ParseRoomSensorRow(line);
        for (int i = 0; i < placed; ++i) {
            RoomSensor& sensor = t.roomSensors[static_cast<size_t>(i)];
            // The first placed sensor with the row's id takes the pose. If the file repeats an id,
            // the later row overwrites the pose, while both rows stay in the table.
            if (sensor.sensorId != row.sensorId) continue;
            CopyRoomSensorPose(row, sensor);
            sensor.updated = 0;
            break;
        }
        // Returning as soon as the table is full keeps the next row's index in range; a file with
        // exactly that many rows also gives -2.
        if (++t.numRoomSensorRows >= kTrackerRoomSensors) return -2;
    }
    return 0;
}

// Placed sensors come first with their current poses, then the rows read whose id is not placed,
// so unplaced sensors survive a save. With rows 1, 2, 3 and sensors 1 and 3 placed, the output
// order is 1, 3, 2. Ids of 0 or less are skipped.
int WriteRoomSensors(const AudioTracker& t, const std::string& path) {
    sys::ReplacingFile out;
    if (!out.Open(path)) return -1;
    std::FILE* f = out.Stream();
    std::fputs(kRoomSensorsHeader, f);
    for (const RoomSensor& s : t.roomSensors)
        if (s.sensorId > 0) WriteSensorRow(f, s);
    const int rows = std::clamp(t.numRoomSensorRows, 0, static_cast<int>(t.roomSensorRows.size()));
    for (int i = 0; i < rows; ++i) {
        const RoomSensor& row = t.roomSensorRows[static_cast<size_t>(i)];
        if (row.sensorId > 0 && !PlacedSensorHasId(t, row.sensorId)) WriteSensorRow(f, row);
    }
    // The commit is told whether the stream had a write error, and its result decides the return
    // value.
    return out.Commit(std::ferror(f) == 0) ? 0 : -1;
}

int ReadRoomSources(AudioTracker& t, const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    // The file is read before the lock is taken, so other users of the mutex do not wait for the
    // disk.
    const bool opened = ReadRoomTableRows(path, 4, kTrackerHumans, rows);
    // The human-tracker client may walk the table meanwhile.
    std::lock_guard lock(t.humanDataMutex);
    if (t.humans.size() < static_cast<size_t>(kTrackerHumans)) t.humans.resize(kTrackerHumans);
    // Clears the whole table, not just the old count, so no id of an earlier room remains behind
    // the new entries.
    for (TrackedHuman& h : t.humans) ClearHuman(h);
    t.numHumans = 0;
    if (!opened) return -1;
    const int mouthRange = t.speechActivity.mouthRangeFromHeight;
    for (const std::vector<std::string>& f : rows) {
        const int n = t.numHumans;
        SetFixedSource(t.humans[static_cast<size_t>(n)], n, ParseInt(f[0]), ParseInt(f[1]),
                       ParseInt(f[2]), SourceHeight(ParseInt(f[3]), mouthRange));
        if (++t.numHumans >= kTrackerHumans) return -2;
    }
    return 0;
}

int ReadPriorityArea(AudioTracker& t, const std::string& path) {
    t.priorityArea = PriorityArea{200, 2000, -1500, 1500};
    std::vector<std::vector<std::string>> rows;
    if (!ReadRoomTableRows(path, 4, SIZE_MAX, rows)) return -1;
    // Each row overwrites the one before, so the last row counts; a file without rows keeps the
    // defaults and still returns 0.
    for (const std::vector<std::string>& f : rows) {
        // Both minima come first in the file.
        t.priorityArea.xMin = ParseInt(f[0]);
        t.priorityArea.yMin = ParseInt(f[1]);
        t.priorityArea.xMax = ParseInt(f[2]);
        t.priorityArea.yMax = ParseInt(f[3]);
    }
    return 0;
}

}  // namespace kelvora
