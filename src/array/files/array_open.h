// The array-side steps of opening microphone-array recordings from the view:
// letting every loaded array go, reading the room files and the speech-activity
// settings with their fallback folder, proposing the folder of the partner array
// and turning the arrays' stored results into the audio tracker's
// sound-localisation records.
//
//   ReleaseMicArrays();                                 // before a new recording
//   ... ReadMicArrayFiles(...) ...
//   ReadArrayRoomFiles(recordFolder, programFolder);
//   BuildSoundLocRecords(*myAudioTracker, rate, append);
#pragma once

#include <string>

namespace kelvora {

struct AudioTracker;

// Lets every loaded array go, the last first: its localisation parameters, then
// its localisation state. Each released array's sample count becomes 0 (it holds
// no samples any more), and numArrays becomes 0.
void ReleaseMicArrays();

// Reads "config/roomgeometry.txt", "config/reflectorplanes.txt" and
// "config/roomsensors.txt", each from `recordFolder` and, when it is missing
// there, from `programFolder` (both end in a separator). Returns how many of
// the three were read.
int ReadArrayRoomFiles(const std::string& recordFolder, const std::string& programFolder);

// Reads "config/config-multiarrayspeechactivity.txt" from `recordFolder`, else
// from `programFolder`. 0, or -1 when neither can be opened.
int ReadArraySpeechActivity(AudioTracker& tracker, const std::string& recordFolder,
                            const std::string& programFolder);

// The partner-folder rules: three groups ("array_1"/"array_2" with the two
// recorder host names, "1100N", "arrayNN") tried in turn on the result of the
// previous group, the first match of a group replacing the whole name. A name
// that matches no rule comes back unchanged.
std::string PartnerArrayFolder(const std::string& folder, const std::string& host1,
                               const std::string& host2);

// The parts of a chosen channel path that the partner dialog needs.
struct PartnerProposal {
    std::string folder;    // initial folder of the dialog, ending in '/'
    std::string fileName;  // initial file name pattern
};

// From the path of the last opened channel file: the partner folder beside the
// array folder (a day folder, 8 characters beginning with "2", kept below it)
// and the file name cut by its last 10 characters followed by "*-c01*".
PartnerProposal ProposePartnerFile(const std::string& channelPath, const std::string& host1,
                                   const std::string& host2);

// What ReadArrayStoredResults found for an array.
struct StoredResults {
    bool sources = false;  // a "-soundloc.txt" result was read
    bool music = false;    // a stored MUSIC spectrogram was read
};

// Reads array k's stored localisation result and MUSIC spectrogram from the
// result folders under `paramDir`.
StoredResults ReadArrayStoredResults(int k, const std::string& paramDir);

// Writes one record per block, loaded array and source of the arrays' stored
// results (blocks of array 0; only blocks that each array has), times from the
// block and tracker.dataStartTime with `rate` the first record's sampling rate.
// The table (and its ray companion) is sized for the records written plus 10;
// with `append` the records go after the ones the table holds. Returns the
// number written.
int BuildSoundLocRecords(AudioTracker& tracker, double rate, bool append);

}  // namespace kelvora
