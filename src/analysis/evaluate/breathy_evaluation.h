// Evaluation of the breathiness detector against hand-made voice-quality
// labels. Every frame of a label of tier 1 is tested for breathiness and
// binned in four histograms; each label gets a decision from its detected
// frames. Counters live in the record (rec.evaluation->breathy), per
// condition index.
//
// Over lists (outputs "breathy_detsummary.txt" and "breathy_histograms.txt"
// in the working folder):
//   EvaluateBreathyDetection(myFeatExtr[0], processingListPath, conditionListPath);
// On what is loaded (tiers 0 and 1 and the record's tracks):
//   TallyLoadedSignalBreathiness(myFeatExtr[0]);
//
// A processing list gives a folder, then one recording name N a line: the
// wave N.wav, the utterance labels N.ctr and the reference labels N-vq.ctr.
// A condition list has a header line, then lines of ten fields of which
// fields 2 to 4 are read: F1F3syn threshold (0 - 1), breathpow weight and
// breathpow threshold (dB).
#pragma once

#include <string>
#include <string_view>

#include "analysis/evaluate/detector_evaluation.h"
#include "analysis/record/detector_evaluation_counters.h"

namespace kelvora {

struct FeatExtr;

// The class of a voice-quality label text: the 1-based position of the first
// prefix of the class table that begins the text ("bv?", "bv", "b?", "b",
// "a?", "a", "wv", "w?", "w", "hwv", "cv", "c", "dp", "h", "p", "m", "f",
// "N", "M", "H", "KH", "@S", "PH", "TH", "F", "SH", "CH", "S", "TS", "ZH",
// "Z", "[X]"; case-sensitive), 0 for unlabelled.
int VoiceQualityClass(std::string_view text);
// The prefix of a class ("" for 0) and its group (kGroupNoLabel for 0,
// kGroupNone for "w" and "[X]").
std::string_view VoiceQualityClassName(int cls);
int BreathyGroupOf(int cls);

// Histogram bins (0 .. 20) of frame f for the four measures.
void BreathyHistogramBins(const FeatExtr& rec, int f, int bins[kHistogramMeasures]);
// The breathiness test of frame f with the record's BreathyConfig.
bool IsBreathyFrame(const FeatExtr& rec, int f);

// Counts the labels of tier 1 into condition index
// rec.evaluation.breathyConditionCount, and writes the report when
// rec.evaluation.output is open. -1 (nothing done) when no tier is in use or
// the current tier holds no labels; 0 otherwise.
int TallyBreathyDetectionByLabel(FeatExtr& rec);

// Creates "breathy_detsummary.txt" as the record's report, runs the tally and
// closes the report. The tally's result, or -3 when the file cannot be created.
int TallyLoadedSignalBreathiness(FeatExtr& rec);

// Per condition line: clears the counters of index 0, analyses every
// recording of the processing list and tallies it, then appends the
// condition's summary and histograms. 0 done; -1 the condition list or -2 the
// processing list cannot be opened; -3 an output file cannot be written.
int EvaluateBreathyDetection(FeatExtr& rec, const std::string& processingListPath,
                             const std::string& conditionListPath);

}  // namespace kelvora
