// Evaluation of the vocal-fry detector against hand-made voice-quality labels
// ("-vq.ctr" beside each recording), once per recording and detector setting:
//
//   EvaluateVocalFryList(myFeatExtr[0], processingListPath, conditionListPath);
//
// The condition list has a header line, then one setting a line: a report
// file name and nine whole numbers (power rise, power fall, third power, fourth
// power in dB x 100; two periodicity thresholds x 1000; similarity threshold
// x 1000; peak search range; similarity range in samples). Each condition's
// report file (its three header lines) and the summary "detsummary.txt" are
// written in the working folder.
//
// Scoring, on the detector's sub-frames (five per frame): a detected fry
// sub-frame inside a reference fry label ("C", not "C1", "C?" or "CW?") is a
// hit, anywhere else an insertion (a modal insertion inside "M", a rough one
// inside "DP?", "AP?" or "H?", an uncertain-fry one inside "C?" or "CW?"); the
// sub-frames of a fry label with no detected sub-frame inside are misses.
// Every reference label also gets a decision from its fry frames, as in the
// breathiness evaluation, and runs of fry frames outside the labels are
// counted in the Ins column.
#pragma once

#include <string>
#include <string_view>

#include "analysis/evaluate/detector_evaluation.h"

namespace kelvora {

struct FeatExtr;
struct LabelTier;

// The reference label class of a text: 1 "C1", 2 "G", 3 "V?", 4 "DP?",
// 5 "AP?", 6 "H?", 7 "SH?", 8 "CW?", 9 "C?", 10 "C" (any other text beginning
// with "C"), 20 "M", 21 "VB", 22 "aite", by prefix; 0 for any other text.
int VocalFryLabelClass(std::string_view text);

// Adds the scoring of the record's current vocal-fry flags against the
// reference tier to the counters of condition index c.
void ScoreVocalFry(FeatExtr& rec, const LabelTier& reference, int c);

// 0 done; -1 the condition list or -2 the processing list cannot be opened;
// -3 a report file or the summary cannot be created.
int EvaluateVocalFryList(FeatExtr& rec, const std::string& processingListPath,
                         const std::string& conditionListPath);

}  // namespace kelvora
