// The audio tracker's speech-activity thread: every localisation record that
// arrives goes to the speaker-activity decision (array/files/speaker_activity.h),
// which marks the person it came from as speaking; a person silent for longer
// than "[min pause]" ends the speech (activity negated), and each ended
// speech of two matched records or more becomes a ".ctr" label row and an
// end row of "-speakeractivity.txt".
//
//   std::thread activity(RunSpeechActivity);   // until myAudioTracker->quit
//
// One round, as the thread runs it (a test can call the steps):
//
//   WriteEndedSegments(tracker);
//   if (ProcessNewRecords(tracker) == 0) {
//       std::lock_guard lock(tracker.humanDataMutex);
//       EndPausedSpeech(tracker, clock::NowWall());
//   }
#pragma once

#include "analysis/tracker/audio_tracker.h"

namespace kelvora {

// Lead and tail of a ".ctr" segment around its first and last record, s.
constexpr double kSegmentLead = 0.3;
constexpr double kSegmentTail = 0.2;

// Writes every ended speech (activity below -1) as a ".ctr" row "<id>\t<start>\t
// <end>\t<local id>\t" in seconds from the ".ctr" file's start, and an end row
// "<id>\t<s>.<ms>\t-1" in "-speakeractivity.txt", each when its file is open;
// the person is reset to silent (activity -1, hits and largest response
// -10000, class and instance -1, no name) whether a file is open or not.
// The reset runs under humanDataMutex, the writing after it. Returns the
// number of segments that ended.
int WriteEndedSegments(AudioTracker& tracker);

// Hands every record from the speech-activity count up to the localisation
// ring's write position to UpdateSpeechActivity, with the human-track ring's
// write position, advancing the count (2047 wraps to 0); quit ends the walk.
// Returns the number of records handed over.
int ProcessNewRecords(AudioTracker& tracker);

// The thread body: sets the speech-activity count to 0 and runs rounds until
// quit, sleeping 0.5 ms after a round without new records. Returns 0.
int RunSpeechActivity();

}  // namespace kelvora
