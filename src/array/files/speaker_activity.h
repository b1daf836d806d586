// Speaker activity from several arrays: one sound-localisation record of one
// array becomes a ray in the room; the ray is triangulated with the other
// arrays' records of about the same time into points (the record's RayResult
// block), the ray or the points are tested against every tracked person's
// mouth and every fixed source, matched people are marked as speaking, people
// silent for longer than "[min pause]" stop speaking, and one speaker-activity
// row per match goes to the tracker's speaker-activity file.
//
// Both trackers call it once per record, in time order:
//
//   // online, on the activity thread, numSoundLocClients = arrays connected
//   UpdateSpeechActivity(tracker, ringIndex, tracker.humanTrackWrite.load(), kOnlineTracker);
//   // offline, after the human-track file was read
//   tracker.numSoundLocClients = tracker.numRoomSensors;
//   for (int i = 0; i < tracker.numSoundLocRecords; ++i)
//       UpdateSpeechActivity(tracker, i, tracker.numHumanTrack - 1, kOfflineTracker);
//
// Lengths are mm in room coordinates, directions tenths of a degree in the
// array's own frame, times global seconds and milliseconds. The geometry is
// single precision: the distances end in integer columns of the rows.
#pragma once

namespace kelvora {

struct AudioTracker;
struct SpeechActivitySettings;

// Which tracker calls: the offline one pairs records 0.1 s apart at most and
// stops its walks at index 0; the online one pairs records 0.2 s apart and
// wraps around its rings (2048 records, 4096 human-track samples).
enum TrackerRun { kOnlineTracker = 0, kOfflineTracker = 1 };

// Processes soundLocRecords[recordIndex]; `trackPosition` is one past the
// newest human-track sample to look at (online the ring's write position,
// which also bounds the samples there are). Returns -1, changing nothing, for a
// record without a source, one outside the table, or one from an array that
// is not among the first numSoundLocClients entries of roomSensors; else 0.
// Takes humanDataMutex while it reads and changes the human table, and
// resultFileMutex while it writes or replaces the result files.
int UpdateSpeechActivity(AudioTracker& tracker, int recordIndex, int trackPosition, TrackerRun run);

// Whether a ray passing a person's vertical at `height` (mm) passes the
// mouth: between the head's height `hz` and "[mouth range from height]"
// below it, or in the fixed band of "[mouth min height]" and "[mouth max
// height]" when the person's height or the range is not above 0.
bool InMouthBand(const SpeechActivitySettings& settings, float height, float hz);

// The first line of every speaker-activity file, online and offline.
inline constexpr const char* kSpeakerActivityHeader =
    "HumanId\thumantrack_timestamp[s.ms]\tactivity\tintersections\tx\ty\tz\tterror[mm]\t"
    "height[mm]\trange[mm]\tsoundloc_timestamp[s.ms]\tSensorId(int)\tpacket_index(long)\t"
    "azi[deg*10]\tele[deg*10]\tresp[dB*100]\trange[mm]\thead_dir[deg*10]\tsoundpos_x[mm]\t"
    "soundpos_y[mm]\tsoundpos_z[mm]\n";

}  // namespace kelvora
