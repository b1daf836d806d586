// List-driven array tools that run without the window's interaction, and the
// saving of an array's channels as waves. Each list worker works on array 0 of
// myMicArray in the caller's thread and returns 0 when it ran through its list,
// -1 when the list cannot be opened:
//
//   BatchSoundLocalization(list, paramDir);         // results of every recording
//   BatchDirectionSoundIntervalDetection(list, paramDir);  // "<name>-dirvad.ctr" each
//   PostProcessSoundLocBatch(list, paramDir);        // "-pp" results, one histogram
//   BatchSoundSeparationByDirection(list, paramDir); // one wave per direction
//   SaveArraySignalsWav(folder, "rec-s", k);         // rec-s-c01.wav, rec-s-c02.wav ...
//
// `paramDir` is the parameter folder ("[paramdir]") under which the result
// folders lie; the localisation settings are read from the program folder.
//
// Lists: an array list names its folder on the first line and one channel file
// of a recording (relative to it) on each further line; an interval-detection
// list adds "azimuth elevation" in degrees to each recording name; a
// post-processing list names a label on its first line and one result file
// "<name>-soundloc.txt" on each further line; the separation job list is a
// JSON-like job list (job_list.h).
#pragma once

#include <array>
#include <string>

namespace kelvora {

// Longest part of a recording name kept by the interval detection: a dated
// name "YYYYMMDD-HHMMSS-mmm".
constexpr size_t kDatedNameLength = 19;
// Characters removed from a post-processing entry: "-soundloc.txt".
constexpr size_t kSoundLocSuffixLength = 13;
// Samples array 0 is sized for by the detection and post-processing (300 s).
constexpr int kBatchArraySamples = 4800000;
// Directions of one separation job.
constexpr int kSeparationDirections = 10;

struct JobLine;

// The directions of a separation job list, set once per list to azimuth 0,
// elevation 0 and range 1000 mm; a later line overwrites only the slots it
// lists, and the azimuth line sets how many directions the jobs use.
struct SeparationDirections {
    std::array<int, kSeparationDirections> azimuth{};    // 0.1 degree
    std::array<int, kSeparationDirections> elevation{};  // 0.1 degree
    std::array<int, kSeparationDirections> range{};      // mm
    int count = 0;
    SeparationDirections();
};

// Takes an "azimuth" (degrees), "elevation" (degrees) or "range" (m) line
// into the slots; values beyond 10 are ignored with one warning. False for
// another key.
bool ReadDirectionLine(const JobLine& line, SeparationDirections& dirs);

// Localises every recording of the list into its result and spectrogram
// files, with array 0's locRunState at 2 for the whole list. The audio
// tracker's sensor table is emptied first. "can't open batch array list file"
// and -1 when the list cannot be opened. An entry whose recording is refused
// (ReadMicArrayFiles) or whose array is not configured is named on standard
// error, skipped (no result file) and counted in `counts`.
struct BatchCounts {
    int done = 0;     // recordings localised
    int skipped = 0;  // entries named and skipped
};
int BatchSoundLocalization(const std::string& listPath, const std::string& paramDir,
                           BatchCounts* counts = nullptr);

// For every "name azimuth elevation" line, reads the recording's stored
// results and writes the intervals with a source near the direction as
// "<folder><name>-dirvad.ctr" (label tier 0 holds the last of them).
int BatchDirectionSoundIntervalDetection(const std::string& listPath, const std::string& paramDir);

// For every result file: reads it, applies the recording's stored time shift
// and the post-filter, writes it again as "<name>-pp-soundloc.txt" and adds a
// row of seconds per 10-degree azimuth bin to "<label>-soundloc-hist.txt" in
// the working folder.
int PostProcessSoundLocBatch(const std::string& listPath, const std::string& paramDir);

// Runs the separation jobs of a job list: each "wav" line loads a recording
// into array 0, separates it towards each listed direction (into array 1's
// channels) and writes "<out_dir><name>-cNN.wav" per direction.
int BatchSoundSeparationByDirection(const std::string& listPath, const std::string& paramDir);

// Writes channels 1 .. N_arraysignals of array k (nstotal samples each) as
// "<folder><name>-cNN.wav" at the first analysis record's rate. Returns 0.
int SaveArraySignalsWav(const std::string& folder, const std::string& name, int k);

}  // namespace kelvora
