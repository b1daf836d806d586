// The evaluation list commands: the vocal-fry and breathiness detectors
// evaluated over lists of recordings ("Evaluate VF List", "Evaluate breathy
// detection"), and the paralinguistic evaluation, which runs a fixed sequence
// of the view's own commands for every listed recording ("Evaluate higoi
// paraling detection"). All run on the window's thread; Cancel in any dialog
// ends the command.
//
//   RegisterEvaluationCommands(view);   // once, when the view is built
//
// The paralinguistic list: line 1's first token is the folder, used as
// written (no separator added); every further line's first token T names a
// recording folder + T, whose labels are folder + its base name + ".ctr". The
// steps are the view's commands; tests hand in their own:
//
//   RunParalinguisticList(view, listPath, ViewParalinguisticSteps(view));
#pragma once

#include <functional>
#include <string>

namespace kelvora {

class CKelvoraView;

// What the paralinguistic evaluation runs for one recording, in this order.
struct ParalinguisticSteps {
    std::function<void()> openWave;   // the wave at dlgFilePath, no dialog
    std::function<void()> openLabel;  // the labels at dlgFilePath, no dialog
    std::function<void()> nextChannel;
    std::function<void()> cutDcAndLowFreq;
    std::function<void()> frameExtraction;  // returns once its files are written
    std::function<void()> segmentExtraction;
};

// The view's own commands as the steps.
ParalinguisticSteps ViewParalinguisticSteps(CKelvoraView& view);

// Runs the steps for every recording of the list, with the view's no-dialog
// flag raised and "[load parameters]" switched off; the flag is lowered at
// the end and the loading stays off. A recording that does not open skips
// its remaining steps. A list that cannot be opened shows its path in a box
// and gives -1 (nothing run).
int RunParalinguisticList(CKelvoraView& view, const std::string& listPath,
                          const ParalinguisticSteps& steps);

void RegisterEvaluationCommands(CKelvoraView& view);

}  // namespace kelvora
