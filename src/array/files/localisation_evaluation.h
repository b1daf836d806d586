// Research tools that score the array processing against reference
// annotations and write their scores to text files: the multi-array
// evaluation of the localisation results against reference source positions,
// the scoring of detected sound intervals and of a head-orientation estimate
// per speaker, and the compilation of evaluated localisation results into
// tables. All run in the caller's thread.
//
//   // one call per line "ref detected code start end" of a "*batch-vad.txt" list
//   EvaluateSoundIntervalDetection(ref, detected, 2, 0.0, 100000.0);  // appends to
//   "vad-results.txt" EvaluateHeadOrientation(ref, directions, 2, 0.0, 100000.0);       //
//   "headdir-results.txt" CompileSoundLocResults("lists/batch-soundlocresult.txt");
//
// Reference annotations come from label tier 0 in the label-file column order
// ti, tf, text1, label1 .. label5: label2 is the speaker code (or, for the head
// orientation, the name matched in the direction file), label1 the
// target-direction code, label3..label5 the reference position x, y, z (mm),
// text1 the condition.
#pragma once

#include <string>

namespace kelvora {

// The header line of a per-array file of the multi-array evaluation.
inline constexpr const char* kArrayEvaluationHeader =
    "time[s]\tdir cnt\tazi[deg]\tele[deg]\trange[m]\tresp[dB]\trange_given[m]\tcondition\tdir "
    "type\terror[mm]\n";

// Scores every loaded array's sources of blocks 0 .. blocks - 1 against the
// reference position of label tier 0: writes "<record 0's name>-multisoundloc.txt"
// in the working folder (pairs of rays of two arrays that meet inside the
// room) and rewrites "<folder><base>-soundloc.txt" of each array with the
// rays that pass the reference within 400 mm. An array file that exists and
// is not such an evaluation file (a tracker's or a result table of the same
// name) is left as it is, with a message. -1 when the main output cannot be
// created, else 0.
int EvaluateMultiArrayLocalization(int blocks);

// Reads the reference labels into tier 0 and the detected ones into tier 1,
// keeps the labels of `speakerCode` (all when it is negative) that overlap
// [start, end] s, and appends "ref\tdetected\tcode\tref\thit\tfa" (seconds of
// reference speech, of detected speech inside it, and of false alarms) to
// "vad-results.txt". -1 when a label file cannot be read, else 0.
int EvaluateSoundIntervalDetection(const std::string& referencePath,
                                   const std::string& detectedPath, int speakerCode, double start,
                                   double end);

// Reads the reference labels into tier 0 (filtered as above) and averages, per
// label, the directions of the direction file's lines "name time direction a b c d"
// whose name is the label's label2 and whose time lies in (ti, tf]; appends one
// row per label to "headdir-results.txt". 0, -2 when the direction file and -3
// when the result file cannot be opened.
int EvaluateHeadOrientation(const std::string& referencePath, const std::string& directionPath,
                            int speakerCode, double start, double end);

// Compiles the evaluated result files named by the second-level lists of the
// list at `listPath` into one table per list and an overall table
// ("<list less its extension>-result.txt"); stores the settings read into
// array 0. 0, -1 (list not opened), -2 (a table not created) or -3 (a
// second-level list not opened, after a message). A result file that cannot
// be opened is skipped and reported on standard error.
int CompileSoundLocResults(const std::string& listPath);

// Counts, over the blocks of array 0, the detected sources that match its
// reference sources, and writes "<result folder><base>-soundloc.txt" in the
// form CompileSoundLocResults reads. A file of that name that is not such an
// evaluation file (the localisation results themselves) is not overwritten:
// a message, and -2. -1 when the file cannot be created, else 0.
int WriteSoundLocEvaluationFile();

}  // namespace kelvora
