/*
 * Runs the vocal-fry, breathiness and paralinguistic evaluations as view commands. The first two
 * gather settings and list paths, then hand record 0 to evaluators that do the measuring; the
 * third drives the view's own open, channel, filter and extraction commands through a table of
 * callables. Paths travel through the global dlgFilePath: a chosen processing list is stored
 * there, and the list runner overwrites it before each open step. An empty path from a dialog
 * means cancelled and ends the command.
 */
#include "view/commands/evaluation_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/evaluate/breathy_evaluation.h"
#include "analysis/evaluate/vocal_fry_evaluation.h"
#include "analysis/record/feat_extr_config.h"
#include "analysis/record/record_edits.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "batch/batch_lists.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/signal_edit_commands.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

// Filter strings alternate a label and its pattern, separated by '|', and end with "||".
constexpr char kProcessingList[] =
    "Processing File List(*-list.txt)|*-list.txt|All files(*,*)|*.*||";
constexpr char kVocalFryConditions[] =
    "Analysis Condition File List(analcond-*.txt)|analcond-*.txt|All files(*,*)|*.*||";
constexpr char kBreathyConditions[] =
    "Analysis Condition File List(breathy-analcond-*.txt)|breathy-analcond-*.txt|All "
    "files(*,*)|*.*||";

// The processing list into dlgFilePath, then the condition list; false when
// either dialog was cancelled.
bool AskForLists(const char* conditionFilter, std::string& conditions) {
    const std::string list = AskForList(kProcessingList);
    if (list.empty()) return false;
    // Stored before the second dialog, so cancelling the condition list still leaves the
    // processing list here.
    dlgFilePath = list;
    conditions = AskForList(conditionFilter);
    return !conditions.empty();
}

// The spin's milliseconds in samples at `fs`, rounded half away from zero.
// Unlike the extraction's frame length a negative position stays negative, as
// this command has always stored it; only the 16-bit range bounds it.
short SpinWindowSamples(int spinMs, float fs) {
    // 25 ms at 11025 Hz gives 275.625, stored as 276.
    const long samples = std::lround(static_cast<double>(spinMs) * fs / 1000.0);
    // The clamp must precede the cast: 1000 ms at 48000 Hz is 48000 samples, which becomes 32767
    // instead of wrapping to a negative short.
    return static_cast<short>(std::clamp<long>(samples, SHRT_MIN, SHRT_MAX));
}

void ReadBreathySettings(FeatExtr& rec) {
    ReadBreathyConfig(rec, sys::ConfigDir() + "config-breathy.txt");
}

// The window setting is written only after both dialogs are confirmed, so a cancel leaves the
// record's setting as it was.
void OnEvaluateVfList(CKelvoraView& view) {
    std::string conditions;
    if (!AskForLists(kVocalFryConditions, conditions)) return;
    FeatExtr& rec = AnalysisRecord(0);
    // The analysis window the frame feature extraction also takes from this spin.
    SetF0WindowSetting(rec, SpinWindowSamples(view.PanelSpin(kSpinAnalysisWindow).GetPos(),
                                              ShownRecord(0).sampfreq));
    EvaluateVocalFryList(rec, dlgFilePath, conditions);
}

void OnEvaluateBreathyDetection(CKelvoraView&) {
    FeatExtr& rec = AnalysisRecord(0);
    ReadBreathySettings(rec);
    // An open recording takes precedence: it is tallied directly and no list is asked for.
    if (ShownRecord(0).nChannels > 0) {
        // The open recording and its tiers: "breathy_detsummary.txt" in the working folder.
        TallyLoadedSignalBreathiness(rec);
        return;
    }
    std::string conditions;
    if (!AskForLists(kBreathyConditions, conditions)) return;
    EvaluateBreathyDetection(rec, dlgFilePath, conditions);
}

void OnEvaluateParalingDetection(CKelvoraView& view) {
    // Read before the dialog, so record 0 takes these settings even when the list is cancelled.
    ReadBreathySettings(AnalysisRecord(0));
    const std::string list = AskForList(kProcessingList);
    if (list.empty()) return;
    dlgFilePath = list;
    RunParalinguisticList(view, list, ViewParalinguisticSteps(view));
}

}  // namespace

// The callables hold the view by reference, so it must outlive the returned steps.
ParalinguisticSteps ViewParalinguisticSteps(CKelvoraView& view) {
    ParalinguisticSteps s;
    s.openWave = [&view] { view.OnOpenWave(); };
    s.openLabel = [&view] { view.OnOpenLabel(); };
    s.nextChannel = [&view] { OnNextChannel(view); };
    s.cutDcAndLowFreq = [&view] { OnCutDcAndLowFreq(view); };
    s.frameExtraction = [&view] { OnFrameFeatureExtraction(view); };
    s.segmentExtraction = [&view] { OnSegmentFeatureExtraction(view); };
    return s;
}

int RunParalinguisticList(CKelvoraView& view, const std::string& listPath,
                          const ParalinguisticSteps& steps) {
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) {
        ui::MessageBox(listPath);
        return -1;
    }
    if (lines.empty()) return 0;
    // With folder "rec/" and name "a01.wav" the path is "rec/a01.wav"; a folder written as "rec"
    // would give "reca01.wav".
    const std::string folder = FirstToken(lines[0]);  // as written: no separator added
    // Raised only after the early returns above, so an unreadable or empty list leaves both view
    // flags untouched.
    view.noFileDialog = 1;
    // Opening a wave starts no parameter loading; it stays off afterwards.
    view.loadParameters = 0;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string name = FirstToken(lines[i]);
        if (name.empty()) continue;
        view.SetStatusMessage(std::to_string(i) + "/" + std::to_string(lines.size() - 1));
        // The loop occupies the window's thread, so the bar is painted directly instead of waiting
        // for the message loop.
        if (view.mainFrame != nullptr) view.mainFrame->PaintStatusBarNow();
        dlgFilePath = folder + name;
        steps.openWave();
        // The wave step returns nothing; record 0's channel count is what tells whether there is a
        // signal to work on.
        if (ShownRecord(0).nChannels <= 0) continue;  // Open wave has told why
        dlgFilePath = folder + ShownRecord(0).wavBase + ".ctr";
        view.openLabelFromPath = 1;
        steps.openLabel();
        steps.nextChannel();
        steps.cutDcAndLowFreq();
        steps.frameExtraction();
        steps.segmentExtraction();
    }
    view.noFileDialog = 0;
    return 0;
}

void RegisterEvaluationCommands(CKelvoraView& view) {
    const struct {
        int id;
        void (*run)(CKelvoraView&);
    } commands[] = {
        {kIdEvaluateVfList, OnEvaluateVfList},
        {kIdEvaluateBreathyDetection, OnEvaluateBreathyDetection},
        {kIdEvaluateParalingDetection, OnEvaluateParalingDetection},
    };
    // The function pointer is copied into the handler because the table is local and gone once
    // registration returns.
    for (const auto& c : commands) view.Commands().On(c.id, [&view, run = c.run] { run(view); });
}

}  // namespace kelvora
