// The audio tracker's result files. While a result period is open (running
// 1) the tracker writes into its day folder: the tracked people's speech
// segments (".ctr"), every array's localisation records ("-soundloc.txt"),
// the human-track samples ("-humandata.txt"), the speaker-activity rows
// ("-speakeractivity.txt") and the room map's labelling ("-selectedhuman.txt").
// With a save interval the writers close their files at every boundary and
// open new ones named after it, so a long run is stored in equal pieces.
//
//   OpenResultFiles();           // "Record audio data", the sensor manager's "start"
//   // thread bodies that StartTrackerThreads starts; each ends on its stop request:
//   WriteSoundLocResults();      // ".ctr" and "-soundloc.txt", rotated here
//   WriteHumanDataResults();     // "-humandata.txt", rotated here
//   FollowSpeechActivity();      // follows the speech-activity count, writes nothing
//   RotateSelectedHumanLog();    // the session loop, at each boundary
//
// One round of a writer handles at most one ring entry; the thread bodies
// run rounds and sleep 10 ms whenever a round finds nothing to do, so a test
// can drive the rounds directly.
#pragma once

#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

inline constexpr const char* kSoundLocResultHeader =
    "SensorId\ttimestamp[s.ms]\tpacketindex\tsourceindex\tazi[deg]\tele[deg]\trange[mm]\t"
    "resp[dB]\tdelay[ms]\n";
// Names only the first nine of the sample lines' columns.
inline constexpr const char* kHumanDataHeader =
    "HumanId\ttimestamp[s.ms]\ttype\tx[mm]\ty[mm]\tz[mm]\tactivity\tdelay[ms]\tlocalHumanId\n";

// Entries a writer has not read yet: write - read, taken modulo the ring's
// `size` when it lies below -size / 2 (the writer has wrapped); 0 or less
// means nothing new.
int NewRingEntries(int write, int read, int size);

// "SENSOR\t<id>\t<x>\t<y>\t<z>\t<rot_z>\t<rot_x>\t<rot_y>\n", mm and degrees.
std::string SensorLine(const RoomSensor& sensor);
// A record's line: angles in degrees with one decimal, response in dB with two.
std::string SoundLocResultLine(const SoundLocRecord& record);
// A tracked human present when the period opens.
std::string HumanDataPresentLine(const TrackedHuman& human);
// What a sample line takes from the tracked human with the sample's id;
// without one: local id -1, class -1, instance -1, no name.
struct SampleHuman {
    int localHumanId = -1;
    int classId = -1;
    int instanceId = -1;
    std::string name;
};
// A sample's line: thirteen values (its intersections in the activity
// column, the sample's requested slot) and the human's name.
std::string HumanDataSampleLine(const HumanTrackSample& sample, const SampleHuman& human);

// Opens a result period named after the controller start time: creates
// the day folder when any save switch is set, opens the files the switches
// ask for with their first lines, then sets the status text to "Recording"
// and running to 1. A file that cannot be opened stays closed; only
// "-selectedhuman.txt" says so ("Couldn't open <path>!!" on standard error).
// Returns 0.
int OpenResultFiles();

// Replaces "-selectedhuman.txt" by a new one named after the controller
// start time with "-000" milliseconds.
void RotateSelectedHumanLog();

// What a round did.
enum class WriterRound {
    kNothingNew,  // the ring holds nothing unread
    kWaiting,     // the next sample is too young to be written
    kDone,        // one entry read (written, skipped or passed over)
};

// One record of the localisation ring: at a boundary ".ctr" and
// "-soundloc.txt" are replaced; a record with a source is written.
WriterRound WriteSoundLocRound(AudioTracker& tracker);
// One sample of the human-track ring, once it is 401 ms old at `now`; at a
// boundary "-humandata.txt" is replaced.
WriterRound WriteHumanDataRound(AudioTracker& tracker, clock::WallTime now);
// One step of the read position behind the speech-activity count.
WriterRound FollowSpeechActivityRound(AudioTracker& tracker);

// The writers' thread bodies: rounds until their stop request is 1, then a
// wait of 2 s, then the request cleared.
void WriteSoundLocResults();
void WriteHumanDataResults();
void FollowSpeechActivity();

}  // namespace kelvora
