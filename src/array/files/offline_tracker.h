// The audio tracker's speech-activity fusion run offline over the tables that
// ReadAudioTrackerData filled: every stored localisation record is fused with
// the human track, each person's activity is widened by the pre- and
// after-roll, and the active stretches become a new label tier.
//
//   ReadAudioTrackerData(path);
//   TriangulateSoundSources();
//   RunOfflineAudioTracker();   // writes "...-offlinespeakeractivity.txt" and
//                               // "...-offlinesoundactivity.txt", adds tier "<file>-new"
//
// The human-track samples keep the states of the run for the room view: 0
// silent, the fusion's positive counts, -2 widened, 3 and 100 inside a
// labelled segment (started by a widened or an active sample), -3 widened
// inside one.
#pragma once

namespace kelvora {

struct AudioTracker;

// The first line of the offline sound-activity file.
inline constexpr const char* kSoundActivityHeader =
    "\t\t\t\tsound_x\tsound_y\tsound_z\tdir_dist[mm]\theight[mm]\trange[mm]\tsoundloc_timestamp["
    "s.ms]\tSensorId(int)\tpacket_index(long)\tazi[deg*10]\tele[deg*10]\tresp[dB*100]\trange[mm]\n";

// Runs the whole offline tracker on myAudioTracker and the first analysis record.
void RunOfflineAudioTracker();

// Marks -2 the samples of each active sample's person that lie within the
// pre-roll before it and the after-roll after it, up to that person's next
// active sample each way.
void WidenSpeakerActivity(AudioTracker& t);

// Adds the label tier of the widened activity (at index nLabelTiers, which
// becomes the current tier) and marks the samples inside its segments. Does
// nothing when every tier is in use.
void LabelSpeakerActivity(AudioTracker& t);

}  // namespace kelvora
