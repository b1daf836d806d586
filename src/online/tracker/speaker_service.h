// The audio tracker's speaker service: other processes (a dialogue manager,
// a robot controller) connect to "[audio track port]" and are told where each
// tracked person is, whether that person speaks, which priority slot the
// person holds and who it is. One line goes out per human-track sample, and
// while no sample arrives one line per fixed sound source about every 9 ms.
// "[audio tracker format]" chooses the line: 10 the CSV form (greeted with
// "AM 1.1 MULTIPLE_LINES\n"), 2 JSON; other formats send nothing.
//
//   StartTrackerThreads runs, when the port is set:
//     ServeAudioTrackClients      accepts up to 32 clients
//     ReceiveAudioTrackCommands   drops what they send, notices who leaves
//     SendAudioTrack              the lines, until quit
//
// One round of the sender, as the thread runs it (a test can call it):
//
//   int readPosition = 0;
//   SendAudioTrackRound(readPosition);   // one sample's line, or the fixed sources'
//
// Positions are mm in the room; angles tenths of a degree.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"

namespace kelvora {

// Values of "[audio tracker format]".
constexpr int kSpeakerJsonFormat = 2;
constexpr int kSpeakerCsvFormat = 10;  // the "layer2" form
constexpr char kSpeakerCsvGreeting[] = "AM 1.1 MULTIPLE_LINES\n";

// What one line tells about one person or fixed source. Fields without a
// tracked human to take them from are -10000 (vad, hit z and angle, maximum
// response), -1 (local id, class id, instance id) or 0 (priority slot).
struct SpeakerLineValues {
    int seconds = 0, ms = 0;  // of the sample, or the current time for a fixed source
    int trackValue = 0;       // the sample's; 0 for a fixed source
    int id = 0;               // human id; negative for a fixed source
    int vad = -10000;
    int x = 0, y = 0;  // mm
    int hitZ = -10000;
    int hitAngle = -10000;
    int maxResponse = -10000;
    int requestedSlot = 0;
    int localHumanId = -1;
    int prioritySlot = 0;
    int classId = -1, instanceId = -1;
};

// The vad of a human's activity: silent (-1) is 0; with "[detection type]" 2
// the activity is halved (integer division).
int SpeakerVad(int activity, int detectionType);

// The values of a sample, with the tracked human of the sample's id (null
// when the list has none).
SpeakerLineValues SampleLineValues(const HumanTrackSample& sample, const TrackedHuman* human,
                                   int detectionType);
// The values of a fixed source at `now`.
SpeakerLineValues FixedSourceLineValues(const TrackedHuman& source, clock::WallTime now,
                                        int detectionType);

// The CSV line (18 fields); a fixed source's third field is 0.
std::string SpeakerCsvLine(const SpeakerLineValues& v, bool fixedSource);
// The JSON line; "sep_port" (the Julius audio-out port of the slot) only for
// priority slots 0 to 19.
std::string SpeakerJsonLine(const SpeakerLineValues& v,
                            const int32_t (&juliusPorts)[kTrackerAudioOutClients]);
// The line that `format` sends: CSV (10), JSON (2; a fixed source only in a
// priority slot above 1), or empty.
std::string SpeakerLine(int format, const SpeakerLineValues& v, bool fixedSource,
                        const int32_t (&juliusPorts)[kTrackerAudioOutClients]);

// One round of the sender: when the human-track ring holds an unread sample
// at `readPosition`, its line goes to every client and the position advances
// (wrapping at 4096); returns 1. Otherwise every fixed source's line goes out
// with the current time; returns 0. The list is read under humanDataMutex;
// nothing is sent while it is held.
int SendAudioTrackRound(int& readPosition);

// The thread bodies; each runs until myAudioTracker->quit is set.
void ServeAudioTrackClients();
void ReceiveAudioTrackCommands();
void SendAudioTrack();

}  // namespace kelvora
