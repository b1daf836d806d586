// The audio tracker's three room tables in the config folder: where each
// array stands and how it is turned ("roomsensors.txt"), the fixed sound
// sources that are tested like people who never move ("roomsources.txt") and
// the floor rectangle whose people take priority ("roompriorityarea.txt").
//
// Every table is tab-separated text; a line shorter than 3 characters (before
// its line feed) or beginning with "#" is no row, a double-byte character is
// never split at a tab, and missing fields read 0 (room_geometry.h).
//
//   tracker.AllocBuffers();
//   ReadRoomSensors(tracker, config + "roomsensors.txt");   // rows, and poses of the placed arrays
//   ReadRoomSources(tracker, config + "roomsources.txt");   // after ReadSpeechActivityConfig
//   ReadPriorityArea(tracker, config + "roompriorityarea.txt");
//   ...
//   WriteRoomSensors(tracker, path);   // the placed arrays first, then the other rows
#pragma once

#include <string>

namespace kelvora {

struct AudioTracker;
struct TrackedHuman;

// Rows of "roomsensors.txt": id, x, y, z (mm), rot_x, rot_y, rot_z (degrees).
// Empties roomSensorRows (also when the file is missing), stores each row
// with updated 0 and gives its pose to the first of the numRoomSensors
// placed arrays with its id (updated 0). 0; -1 when the file cannot be
// opened; -2 once 32 rows are stored (the rest is not read).
int ReadRoomSensors(AudioTracker& tracker, const std::string& path);

// Writes the header and the rows of roomSensors with an id above 0, then the
// rows of roomSensorRows whose id (above 0) no placed array has, as
// "%d\t%d\t%d\t%d\t%.1f\t%.1f\t%.1f". The file is replaced only when
// written whole. 0, or -1 when it cannot be written.
int WriteRoomSensors(const AudioTracker& tracker, const std::string& path);

// Rows of "roomsources.txt": slot-held flag, x, y, z (mm). Clears all 2048
// entries of humans (also when the file is missing, so every tracked person
// is forgotten) and adds each row as fixed source n (id -(n + 1)), its height
// raised by half the mouth range when above that half, so that the mouth
// band is centred on it. Holds humanDataMutex while the table changes. 0; -1
// when the file cannot be opened; -2 once the table is full.
int ReadRoomSources(AudioTracker& tracker, const std::string& path);

// Rows of "roompriorityarea.txt": xMin, yMin, xMax, yMax (mm); the last row
// wins. The defaults 200, -1500, 2000, 1500 first (also when the file is
// missing). 0, or -1 when the file cannot be opened.
int ReadPriorityArea(AudioTracker& tracker, const std::string& path);

// Unsets a person's counters (activity -1, no slot, no hit, rank -1, ...) and
// its id and name; its position, times and labels are left as they were.
void ClearHuman(TrackedHuman& h);

// Header line of "roomsensors.txt" as the writer puts it.
inline constexpr const char* kRoomSensorsHeader =
    "# sensorId, x[mm], y[mm], z[mm], rot_x[deg], rot_y[deg], rot_z[deg]\n";

}  // namespace kelvora
