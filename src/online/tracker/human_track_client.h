// The tracker's clients of the human tracker and of the person-face tracker.
// The human tracker streams one text line per tracked person; every line
// becomes a time-stamped sample in myAudioTracker->humanTrack and an update
// of the tracked-human list (appear, move, end of speech after a pause,
// ranking by distance, priority slots, removal). The person-face tracker's
// lines attach a face identity and name to the nearest person.
//
//   TrackLineBuffer lines;
//   lines.Append(received, n);
//   std::string line;
//   while (lines.NextLine(line)) StoreHumanTrackLine(line);
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

// Longest field of a received line, bytes, and the text ring's size.
constexpr size_t kTrackFieldMax = 2047;
constexpr size_t kTrackTextRing = 8192;
// Most people the list keeps (the table has one entry more).
constexpr int kTrackedHumansMax = 2047;

// Collects received bytes (NUL bytes skipped) and hands out complete lines.
// At most kTrackTextRing bytes wait; a line longer than that is dropped.
class TrackLineBuffer {
  public:
    void Append(const char* data, size_t size);
    // The next complete line without its newline (and a carriage return).
    bool NextLine(std::string& line);

  private:
    std::string text_;
    bool dropping_ = false;  // inside an overlong line, until its newline
};

// The fields of a line between the separators, each cut to kTrackFieldMax
// bytes without splitting a double-byte character.
std::vector<std::string> SplitTrackFields(const std::string& line, const char* separators);
// Copies a name text into a name field, cut to 63 bytes of whole characters.
void CopyTrackName(std::string text, char (&name)[kTrackerNameLength]);
// Stores a track line's fields into the sample; an empty or missing field
// leaves the sample's field as it was. Sets intersections to 0.
void ParseHumanTrackLine(const std::string& line, HumanTrackSample& sample);

// Ends the speech of everyone whose last match lies more than [min pause]
// before `now`: activity 1 or more is negated, so that the speech-activity
// thread writes the segment. Call with humanDataMutex held.
void EndPausedSpeech(AudioTracker& tracker, clock::WallTime now);

// The list update of one sample (delay and restamp, requested slot, pause,
// update or add, geometry, ranks, priority area, slots, removal, target) at
// the wall time `now`, under humanDataMutex. `separationChannels` is the
// channel count of the first sound-separation socket.
void UpdateHumansFromSample(AudioTracker& tracker, HumanTrackSample& sample, clock::WallTime now,
                            int separationChannels);
// Parses a line into the sample at the ring's write position, updates the
// list and advances the write position when the sample's seconds are above 0.
void StoreHumanTrackLine(const std::string& line);

// 1 when the tracked human at `index` lies in the priority area, bounds included.
int InPriorityArea(int index);
// Copies the field that starts at `position` of `text` up to a tab, a newline
// or `length` into `buffer` (1024 characters, terminated; a double-byte
// character is copied whole) and returns the position after the separator.
int CopyTabField(const char* text, int position, int length, char* buffer);

// Applies one person-face line (fields at commas and tabs: 2 class id, 3
// instance id, 4 and 5 x and y in mm, 7 name) to the nearest person within
// 800 mm, under humanDataMutex.
void ApplyPersonFaceLine(AudioTracker& tracker, const std::string& line);

// The two thread bodies; they run until myAudioTracker->quit is set.
// RunHumanTrackClient returns -1 when no socket can be created.
int RunHumanTrackClient();
void RunPersonFaceClient();
// Sleeps in short steps until the time passed or quit is set.
void SleepUnlessQuit(int milliseconds);
// One receive on the socket the field holds, waiting in short steps: bytes
// received, 0 when the peer closed, -1 on an error, an emptied field or quit.
long ReceiveUnlessQuit(const std::atomic<int>& field, char* buffer, size_t size);
// The first block the human tracker sends, and the request that answers it
// for [human track type] `type`.
std::string HumanTrackRequest(int type, const std::string& greeting);

}  // namespace kelvora
