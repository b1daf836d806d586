// The room in which the arrays, the tracked people and the sound rays meet: the
// room box, the display rotation of the room view and the reflector planes off
// which the audio tracker reflects rays, with their readers, and the reader
// that gives the loaded arrays and the tracker's sensor table their poses from a
// room-sensors table.
//
// The room box runs from corner 0 (smallest x, y, z) to corner 2 (largest);
// corners 1 and 3 complete the floor outline. Positions are mm.
//
//   SetDefaultRoomGeometry();                    // once, when the view is built
//   ReadRoomGeometry(folder + "roomgeometry.txt");
//   ReadReflectorPlanes(folder + "reflectorplanes.txt");   // appends
//   ApplyRoomSensorPoses(folder + "roomsensors.txt");
//   if (InsideRoomBox(x, y, z)) ...
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "linalg/geometry.h"

namespace kelvora {

struct HumanTrackSample;
struct RayResult;
struct RoomSensor;
struct SoundLocRecord;

extern int roomX[4];      // x of the four room corners, mm
extern int roomY[4];      // y of the corners, mm
extern int roomZ[4];      // z of the corners, mm
extern int roomRotation;  // display rotation of the room view, degrees: 0, 90, -90 or 180

// A reflecting surface: four corner points in order around it and its unit normal.
using ReflectorPlane = linalg::Plane;

constexpr int kMaxReflectorPlanes = 100;
extern int numReflectorPlanes;
extern std::array<ReflectorPlane, kMaxReflectorPlanes> reflectorPlanes;

// Corners 0 to 3 at (-4000, -4000), (-4000, 4000), (4000, 4000), (4000, -4000);
// corner 0 at z 0 and corner 2 at z 2700, the z of corners 1 and 3 unchanged.
void SetDefaultRoomGeometry();

// Reads "x y z" of corners 0 to 3 from the first four lines and the display
// rotation from an optional fifth line. A line that does not supply a value
// leaves it as it was; a rotation other than 90, -90 and 180 becomes 0. 0, or
// -1 when the file cannot be opened (nothing changes).
int ReadRoomGeometry(const std::string& path);

// Appends the planes of a file of "x y z" lines, four corner points to a plane;
// a group cut short by the end of the file is dropped. A plane whose corner
// points 0, 1 and 3 lie on one line has no normal and is skipped, and planes
// beyond kMaxReflectorPlanes are refused (one line on standard error each). 0,
// or -1 when the file cannot be opened.
int ReadReflectorPlanes(const std::string& path);

// Reads a room-sensors table ("id x y z rotX rotY rotZ", tab-separated, mm and
// degrees; lines of 3 characters or fewer and "#" lines skipped) and gives each
// pose to the first sensor-table entry and the first loaded array with its id.
// 0, or -1 when the file cannot be opened.
int ApplyRoomSensorPoses(const std::string& path);

// Whether a point lies in the room box, bounds included.
bool InsideRoomBox(double x, double y, double z);

// Longest field NextTabField keeps, bytes.
constexpr size_t kRoomFieldMax = 1023;

// One tab-separated field of a room table line from `pos` on (a Shift_JIS lead
// byte takes its trail byte along); returns the position after its delimiter.
size_t NextTabField(std::string_view line, size_t pos, std::string& out);

// Whether a line of a room table ("roomsensors.txt", "roomsources.txt",
// "roompriorityarea.txt"; line end removed) is a row: it has at least 3
// characters before its line feed and does not begin with "#".
bool IsRoomTableRow(std::string_view line);

// The first `count` tab-separated fields of a room table row (NextTabField);
// missing fields are empty.
std::vector<std::string> RoomTableFields(std::string_view line, int count);

// Fields of a room-sensors row: id, x, y, z (mm), rotX, rotY, rotZ (degrees).
constexpr int kRoomSensorFields = 7;
// A room-sensors row as a pose (updated 0); missing fields read 0.
RoomSensor ParseRoomSensorRow(std::string_view line);

// Copies x, y, z and the three rotations.
void CopyRoomSensorPose(const RoomSensor& from, RoomSensor& to);

// Copies a human-track sample; the copy's name is always terminated.
void CopyHumanTrackSample(const HumanTrackSample& source, HumanTrackSample& destination);

// Copies one sound-localisation record.
void CopySoundLocRecord(const SoundLocRecord& source, SoundLocRecord& destination);

// Copies the count and the used entries of a record's triangulated points;
// the destination's entries beyond them are left as they were.
void CopySourceStateTable(const RayResult& source, RayResult& destination);

}  // namespace kelvora
