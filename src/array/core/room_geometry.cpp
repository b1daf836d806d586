/*
 * Keeps the room's box, view rotation and reflector planes as global state, fills them from text
 * files, and passes sensor poses on to the tracker's table and the loaded arrays. The readers
 * return -1 before changing anything when the file cannot be opened. Poses reach only entries that
 * already exist, so the sensor table and the arrays have to be filled before ApplyRoomSensorPoses
 * runs. The remaining functions split tab-separated rows into fields and copy tracker records.
 */
#include "array/core/room_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/settings_file.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/ctr_file.h"

namespace kelvora {

// The same index in the three arrays is one corner. Corners 0 and 2 are the lower and upper ends
// of the box that InsideRoomBox tests.
int roomX[4] = {};
int roomY[4] = {};
int roomZ[4] = {};
int roomRotation = 0;
int numReflectorPlanes = 0;
std::array<ReflectorPlane, kMaxReflectorPlanes> reflectorPlanes{};

namespace {

// 0 is not listed because ReadRoomGeometry falls back to it for every value refused here.
bool IsViewRotation(int degrees) {
    return degrees == 90 || degrees == -90 || degrees == 180;
}

// The first sensor-table entry with the row's id takes its pose.
void ApplyToSensorTable(const RoomSensor& p) {
    AudioTracker& tracker = *myAudioTracker;
    // The clamp keeps the loop inside the table even if the stored count is negative or too large.
    const int used =
        std::clamp(tracker.numRoomSensors, 0, static_cast<int>(tracker.roomSensors.size()));
    for (int i = 0; i < used; ++i) {
        RoomSensor& s = tracker.roomSensors[i];
        if (s.sensorId != p.sensorId) continue;
        CopyRoomSensorPose(p, s);
        return;
    }
}

// Same matching as for the sensor table: the first array with the row's id takes the pose, and an
// unknown id changes nothing.
void ApplyToLoadedArrays(const RoomSensor& p) {
    const int loaded = std::clamp(numArrays, 0, kMicArrays);
    for (int i = 0; i < loaded; ++i) {
        MicArray& a = myMicArray[i];
        if (a.sensorId != p.sensorId) continue;
        a.posX = p.x;
        a.posY = p.y;
        a.posZ = p.z;
        a.rotX = p.rotX;
        a.rotY = p.rotY;
        a.rotZ = p.rotZ;
        return;
    }
}

// Stores a complete group of four corner points as the next plane.
void AddPlane(ReflectorPlane plane, const std::string& path) {
    linalg::PlaneNormal(plane);
    // Corners on one line span no plane, and their normal is not finite. Returning here leaves the
    // table and its count as they were.
    if (!std::isfinite(plane.normal.x) || !std::isfinite(plane.normal.y) ||
        !std::isfinite(plane.normal.z)) {
        std::fprintf(stderr,
                     "[ReadReflectorPlanes] %s: a plane whose corners 0, 1 and 3 lie on one line "
                     "is skipped\n",
                     path.c_str());
        return;
    }
    // The index is not checked here; ReadReflectorPlanes makes sure a slot is free before it
    // calls.
    reflectorPlanes[static_cast<size_t>(numReflectorPlanes++)] = plane;
}

}  // namespace

void SetDefaultRoomGeometry() {
    roomX[0] = -4000;
    roomY[0] = -4000;
    roomZ[0] = 0;
    roomX[1] = -4000;
    roomY[1] = 4000;
    roomX[2] = 4000;
    roomY[2] = 4000;
    roomZ[2] = 2700;
    roomX[3] = 4000;
    roomY[3] = -4000;
}

int ReadRoomGeometry(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    std::string line;
    // A number that is missing or cannot be parsed leaves the old value in place, so defaults set
    // beforehand survive a short file.
    for (int i = 0; i < 4 && in.ReadLine(line); ++i)
        std::sscanf(line.c_str(), "%d %d %d", &roomX[i], &roomY[i], &roomZ[i]);
    if (in.ReadLine(line) && !line.empty()) std::sscanf(line.c_str(), "%d", &roomRotation);
    // Also covers a value kept from before the call. 270, for instance, becomes 0 and is not
    // turned into -90.
    if (!IsViewRotation(roomRotation)) roomRotation = 0;
    return 0;
}

// Appends to the planes already in the table. Every line counts as one corner, even a blank one,
// whose coordinates stay 0.
int ReadReflectorPlanes(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    std::string line;
    ReflectorPlane plane{};
    int corner = 0;
    while (in.ReadLine(line)) {
        std::sscanf(line.c_str(), "%f %f %f", &plane.x[corner], &plane.y[corner], &plane.z[corner]);
        // The plane is handled only at its fourth corner, so an incomplete group at the end of the
        // file is dropped.
        if (++corner < 4) continue;
        corner = 0;
        // Tested only once a further group is complete, so a file that fills the table exactly
        // gives no message.
        if (numReflectorPlanes >= kMaxReflectorPlanes) {
            std::fprintf(
                stderr,
                "[ReadReflectorPlanes] %s: the table holds %d planes; the rest is not read\n",
                path.c_str(), kMaxReflectorPlanes);
            return 0;
        }
        AddPlane(plane, path);
        // Without this reset, a short line in the next group would inherit coordinates from this
        // plane.
        plane = ReflectorPlane{};
    }
    return 0;
}

int ApplyRoomSensorPoses(const std::string& path) {
    sys::LineReader in;
    if (!in.Open(path)) return -1;
    std::string line;
    while (in.ReadLine(line)) {
        // The length test comes first, so line[0] is never read from an empty line.
        if (line.size() <= 3 || line[0] == '#') continue;
        const RoomSensor pose = ParseRoomSensorRow(line);
        // Rows are applied in file order, so if an id appears twice the later row wins.
        ApplyToSensorTable(pose);
        ApplyToLoadedArrays(pose);
    }
    return 0;
}

// The limits themselves count as inside. A box whose corner 0 exceeds corner 2 on some axis
// contains no point.
bool InsideRoomBox(double x, double y, double z) {
    return x >= roomX[0] && x <= roomX[2] && y >= roomY[0] && y <= roomY[2] && z >= roomZ[0] &&
           z <= roomZ[2];
}

size_t NextTabField(std::string_view line, size_t pos, std::string& out) {
    return ReadTabField(line, pos, out, kRoomFieldMax);
}

bool IsRoomTableRow(std::string_view line) {
    // Counted with its line feed, a row has at least 4 characters.
    return line.size() + 1 >= 4 && line[0] != '#';
}

// Returns exactly `count` strings whatever the row holds, so ParseRoomSensorRow can index them
// without checking. Each call hands the next one its start position.
std::vector<std::string> RoomTableFields(std::string_view line, int count) {
    std::vector<std::string> fields(static_cast<size_t>(count));
    size_t pos = 0;
    for (std::string& field : fields) pos = NextTabField(line, pos, field);
    return fields;
}

RoomSensor ParseRoomSensorRow(std::string_view line) {
    const std::vector<std::string> f = RoomTableFields(line, kRoomSensorFields);
    RoomSensor p{};
    p.sensorId = ParseInt(f[0]);
    p.x = ParseInt(f[1]);
    p.y = ParseInt(f[2]);
    p.z = ParseInt(f[3]);
    p.rotX = static_cast<float>(ParseDouble(f[4]));
    p.rotY = static_cast<float>(ParseDouble(f[5]));
    p.rotZ = static_cast<float>(ParseDouble(f[6]));
    return p;
}

// Leaves the target's sensorId alone, since the caller has already matched it.
void CopyRoomSensorPose(const RoomSensor& from, RoomSensor& to) {
    to.x = from.x;
    to.y = from.y;
    to.z = from.z;
    to.rotX = from.rotX;
    to.rotY = from.rotY;
    to.rotZ = from.rotZ;
}

void CopyHumanTrackSample(const HumanTrackSample& source, HumanTrackSample& destination) {
    destination = source;
    // Forces a terminator, so a name that fills the whole array loses its last character.
    destination.name[kTrackerNameLength - 1] = '\0';
}

void CopySoundLocRecord(const SoundLocRecord& source, SoundLocRecord& destination) {
    destination = source;
}

// Copies only the points in use. Entries of the destination past that number keep their old
// contents, so they mean nothing to a reader.
void CopySourceStateTable(const RayResult& source, RayResult& destination) {
    const int n = std::clamp(source.count, 0, kTrackerRayPoints);
    auto copy = [n](const auto& from, auto& to) { std::copy_n(from, n, to); };
    copy(source.x, destination.x), copy(source.y, destination.y), copy(source.z, destination.z);
    copy(source.respSum, destination.respSum), copy(source.rayDistance, destination.rayDistance);
    copy(source.farX, destination.farX), copy(source.farY, destination.farY);
    copy(source.farZ, destination.farZ);
    copy(source.nearX, destination.nearX), copy(source.nearY, destination.nearY);
    copy(source.nearZ, destination.nearZ);
    copy(source.angle, destination.angle);
    destination.count = source.count;
}

}  // namespace kelvora
