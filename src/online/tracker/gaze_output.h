// The audio tracker's gaze output: it keeps a robot's gaze on the people it
// tracks. A client connection to the gaze consumer ("[gaze output host]",
// "[gaze output port]") carries "/look" and "/smile" lines to it and
// "/gazemode" commands from it. Every 10 ms the sender picks the point to
// look at by the gaze type: 1 the speaker with the strongest response, 2
// the first-ranked person, 3 a wandering choice among the people in front;
// 0 keeps the last point. Only "[gaze output format]" 15 sends lines; with
// the other formats the threads connect, choose and obey "/gazemode" and
// send nothing.
//
//   ResetGazeOutput();            // before the two threads start
//   RunGazeOutputClient();        // thread: connection and "/gazemode", until quit
//   SendGazeCommands();           // thread: a 10-ms timer of SendGazeRound, until quit
//
// The choice of one round, as the sender makes it (a test can call it):
//
//   GazePoint p = ChooseGazePoint(humans, myAudioTracker->gaze.type, myAudioTracker->gaze,
//                                 lastPoint, clock::NowWall(), sys::Rand15);
//
// Points are mm in the room: x ahead of the robot, y to its side, z the height.
#pragma once

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

// The "[gaze output format]" that sends lines (the robot code of "lurva").
constexpr int kGazeSendingFormat = 15;
// Longest word of a "/gazemode" command, characters.
constexpr size_t kGazeModeWordMax = 31;

struct GazePoint {
    int x = 0, y = 0, z = 0;  // mm
    bool operator==(const GazePoint&) const = default;
};

// The point of a person: x and y; z is the human's height, else the height
// of the last matched mouth point, else 1500.
GazePoint GazePointOf(const TrackedHuman& human);
// True when the point lies ahead (x > 100, z > 500) with an azimuth
// atan2(y, x) strictly between -limit and limit degrees.
bool GazePointAhead(const GazePoint& point, double limitDegrees);

// Rounds a type-3 choice is held for the person's rank: 70 for rank 1, 50
// for rank 2, 40 for ranks 3 and 4, 30 otherwise.
int WanderingHoldCount(int rank);

// The point of one round. While the hold counter runs, the person looked at
// is looked at again; when it reaches 0, a new choice by `gazeType` is made
// and the counter set again. Type 0 (and any type outside 1 to 3) makes no
// choice. Returns `last` when nobody is chosen. `humans` is a copy of the
// list; `random` gives 0 .. 32767 (type 3); `now` is the wall time (type 1's
// recent speech).
GazePoint ChooseGazePoint(const std::vector<TrackedHuman>& humans, int gazeType, GazeState& state,
                          const GazePoint& last, clock::WallTime now, int (*random)());

// The gaze type that the "/gazemode " command whose words begin at `words`
// selects: its second word "1", "2" or "3" ended by a blank, a tab or a
// newline; -1 when the command leaves the type unchanged. The command ends
// at a newline or before a "/"; words longer than 31 characters are cut.
int ParseGazeMode(std::string_view words);
// Applies every "/gazemode " command of a received block to `type`.
void ApplyGazeModeCommands(std::string_view block, std::atomic<int>& type);

// "/look x y z 0.5 0.5 0 2 100\n" (first after a connection) or "... 200\n".
std::string GazeLookLine(const GazePoint& point, bool firstAfterConnecting);
// "/smile start <level> 1\n" when the point lies less than 2000 mm away on
// the floor, otherwise "/smile end\n".
std::string GazeSmileLine(const GazePoint& point, int smileLevel);

// Clears the sender's state, takes the gaze type of the settings and puts
// the last gaze point (gazeTarget) at 1000, 0, 1200.
void ResetGazeOutput();
// One round of the sender while the connection is up: the first look line
// after a new connection, the choice, and the look line (and smile line, 10
// ms later, with a "[smile level]" above 0) for a point ahead within 160
// degrees, which becomes the last gaze point. The list is copied under
// humanDataMutex.
void SendGazeRound(int (*random)());

// The thread bodies; each runs until myAudioTracker->quit is set.
void RunGazeOutputClient();
void SendGazeCommands();

}  // namespace kelvora
