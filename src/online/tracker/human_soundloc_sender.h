// The audio tracker's per-human localisation sender: for every tracked human
// that holds a priority slot, each connected array engine (SoundLoc client j,
// whose pose is room-sensor row j) is told in one "SLOC1H1" line where that
// person's mouth lies in the array's own frame, so that the engine can
// separate that person's voice. The direction comes from a recent
// localisation record of that array that points at the person's mouth when
// there is one (its packet index is sent), else from the person's position
// and the array's pose (packet index -1).
//
//   std::thread sender(SendHumanSoundLoc);   // until myAudioTracker->quit
//
// One human at a time, as the thread runs it (a test can call it):
//
//   HumanSoundLocState state;
//   for (int i = 0; SendHumanSoundLocOf(tracker, i, clock::NowWall(), state); ++i) ...
//
// Lengths are mm in the room, angles tenths of a degree unless said.
#pragma once

#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

// The sender's memory between humans and rounds: the height of the last
// matched mouth point, one value for every person and array; the fallback
// direction aims at it, at 0 before the first match.
struct HumanSoundLocState {
    bool remembered = false;
    float mouthHeight = -1.0f;  // mm
};

// Where the person lies as seen from one array.
struct HumanDirection {
    int packetIndex = -1;  // of the matched record; -1 when computed from the pose
    int azimuth = 0;       // array frame
    int elevation = 0;
    int range = 0;  // mm from the array to the point
};

// The direction of the point `person` (mm; x, y on the floor, z the head's
// height) from array `sensor`, at `now`: the records of that array less than
// 0.3 s old that have a source are tried from the newest back; a record
// matches when its ray passes the person's vertical within [ray-human max
// distance], at a height in the mouth band, nearer than [ray max range], and
// closer to the vertical than every earlier match. A match remembers its
// height in `state`. Without a match the direction points at the person's x,
// y at the remembered height, turned into the array's frame (a point in line
// with the array's vertical axis has azimuth -10000, one at the array itself
// both angles -10000).
HumanDirection FindHumanDirection(const AudioTracker& tracker, const RoomSensor& sensor,
                                  const int (&person)[3], int recordWrite, clock::WallTime now,
                                  HumanSoundLocState& state);

// The SLOC1H1 line of one human and one array.
std::string HumanSoundLocLine(const TrackedHuman& human, const int (&person)[3], int intersections,
                              const RoomSensor& sensor, const HumanDirection& direction,
                              clock::WallTime now);

// Sends the lines of the human at list position `index` to every SoundLoc
// client, when it holds a priority slot and has a human-track sample 0.2 to
// 0.3 s old (a fixed source needs none). False when the list has no entry
// there. The list and the ring are read under humanDataMutex, the clients
// with their room-sensor rows under the SoundLoc server's mutex; neither is
// held while sending.
bool SendHumanSoundLocOf(AudioTracker& tracker, int index, clock::WallTime now,
                         HumanSoundLocState& state);

// The thread body: every human in list order with a pause of 50 ms after
// each, and 50 ms per round while the list is empty, until quit.
void SendHumanSoundLoc();

}  // namespace kelvora
