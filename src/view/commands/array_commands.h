// The view's smaller array and signal commands: the batch fronts that ask for
// a list and hand it to the array workers ("Batch Sound Localization", "Batch
// Sound Interval Detection (direction)", "Batch Sound separation (direction)",
// "Compile sound loc results"), the evaluation lists ("Evaluate sound interval
// detection", "Evaluate head orientation estimation"), "Save array signals
// (wav)", "Multi Sound Localization", "Save Source Info (old)", the long-term
// measures of the selection ("ltas.txt", "ltp.txt" in the working folder),
// "Fix Capture Errors", "MUSIC frame" (nothing) and the human-tracker file
// (command 33014, sent by no menu). All run in the window's thread.
//
//   RegisterArrayCommands(view);   // once, from the command table
#pragma once

#include <string>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

class CKelvoraView;

// One line of an evaluation list: "reference detected code start end"; start
// and end default to 0 and 100000 s, the code to -1 (every speaker).
struct EvaluationLine {
    std::string reference, detected;
    int code = -1;
    double start = 0.0;
    double end = 100000.0;
};

// False when the line holds fewer than two paths.
bool ParseEvaluationLine(const std::string& line, EvaluationLine& out);

// Replaces every run of zero samples within samples 0 .. n - 1, together with
// the non-zero sample before it, by the straight line from the sample two
// places before the run (the first sample at the start of the signal) to the
// first non-zero sample after it (for a run reaching the end: towards the last
// non-zero value before it), computed in single precision and truncated.
void FixCaptureErrors(FrameTrack& q, int n);

void OnBatchSoundIntervalDetection(CKelvoraView& view);
void OnSaveArraySignalsWav(CKelvoraView& view);
void OnMultiSoundLocalization(CKelvoraView& view);
void OnSaveSourceInfoOld(CKelvoraView& view);
void OnBatchSoundLocalization(CKelvoraView& view);
void OnBatchSoundSeparation(CKelvoraView& view);
void OnEvaluateSoundIntervalDetection(CKelvoraView& view);
void OnEvaluateHeadOrientation(CKelvoraView& view);
void OnCompileSoundLocResults(CKelvoraView& view);
void OnLongTermAvgSpectrum(CKelvoraView& view);
void OnLongTermPowerPitch(CKelvoraView& view);
void OnFixCaptureErrors(CKelvoraView& view);
void OnMusicFrame(CKelvoraView& view);
void OnOpenHumanTrackerFile(CKelvoraView& view);

void RegisterArrayCommands(CKelvoraView& view);

}  // namespace kelvora
