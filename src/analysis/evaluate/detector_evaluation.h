// Pieces shared by the vocal-fry and breathiness detector evaluations: the
// processing list of recordings, the fields of a condition line, the loading
// of one recording with its stored parameters, label times as frames, and the
// decision a label gets from its detected frames.
//
//   ProcessingList list;
//   if (!list.Open(processingListPath)) return -2;
//   for (std::string name; list.Next(name);)
//       if (LoadEvaluationRecording(rec, list.folder + name + ".wav")) ...
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sys/line_reader.h"

namespace kelvora {

struct FeatExtr;

// Results of the evaluations.
constexpr int kConditionListMissing = -1;
constexpr int kProcessingListMissing = -2;
constexpr int kOutputFileFailed = -3;  // an output file cannot be created or appended to

// A list whose first line gives the folder (its first blank-separated token,
// with "/" added when it ends in neither separator) and every further line
// one recording by its first token; lines without a token are skipped.
class ProcessingList {
  public:
    // False when the file cannot be opened.
    bool Open(const std::string& path);
    // The next recording's name; false at the end of the list.
    bool Next(std::string& name);
    std::string folder;

  private:
    sys::LineReader in_;
};

// A condition line: a name field and nine value fields.
constexpr int kConditionFields = 10;
constexpr size_t kConditionNameMax = 251;  // characters kept of field 1
constexpr size_t kConditionValueMax = 7;   // characters kept of each value field
using ConditionFields = std::array<std::string, kConditionFields>;

// Splits a line at blanks into at most ten fields, each cut at its width
// (251 characters for the first, 7 for the others). Returns the number of
// fields the line holds (more than ten are not kept).
int SplitConditionFields(std::string_view line, ConditionFields& fields);

// Reads a recording into the record as its first signal, sets nframes, marks
// the record as holding no signal (nChannels 0, analysis mode 0), sizes the
// tracks and loads the stored frame parameters of the recording. False when
// the wave cannot be read (the record is then unchanged).
bool LoadEvaluationRecording(FeatExtr& rec, const std::string& wavePath);

// The frame of a label time t (s): round(t x sampfreq / frameshift), half
// away from zero, in single precision.
int LabelTimeFrame(const FeatExtr& rec, float t);

// The minimum lengths of a run of detected frames: L1 for "detected"
// (30 ms) and L2 for "detected?" (10 ms), in whole frames.
struct RunLengths {
    int l1, l2;
};
RunLengths DetectionRunLengths(const FeatExtr& rec);

// The decision for a label with d detected of n examined frames.
int DecideSegment(int d, int n, RunLengths L);

// Runs of detected frames: a detected frame lengthens the open run; an
// undetected one closes it, adding one to rows[kDetected] when it reached
// L1 frames, else to rows[kDetectedUncertain] when it reached L2. A run still
// open at the end is not counted.
class DetectionRuns {
  public:
    void Step(bool detected, int16_t* rows, RunLengths L);

  private:
    int length_ = 0;
};

// Names of the decision rows.
extern const char* const kDecisionNames[3];

}  // namespace kelvora
