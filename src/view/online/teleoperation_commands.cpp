// The layout switch, the operator screen's buttons, the paralinguistic
// recording command and the configuration dialogs.
#include "view/online/teleoperation_commands.h"

#include <algorithm>
#include <string>

#include "analysis/record/record_edits.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "online/arraysocket/array_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/tracker_servers.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/process.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "view/online/config_motion_dialog.h"
#include "view/online/config_recsound_dialog.h"
#include "view/online/online_commands.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

// Either layout switch puts this back to 0; only the vowel map button sets it to 1.
int vowelMapFlag = 0;

namespace {

constexpr int kTeleoperationTimerMs = 50;  // timer 4 in the operator screen
constexpr int kAnalysisTimerMs = 150;      // timer 4 in the analysis view
constexpr int kParalinguisticTimerMs = 100;
constexpr int kAnalysisWidth = 1024;  // the main frame's width in the analysis view, pixels
constexpr int kEngineStartMs = 100;   // the engine's thread comes up
// Character heights in twips, 20 to a point: 180 is 9 points and 220 is 11 points.
constexpr int kSmallStatusTwips = 180;
constexpr int kLargeStatusTwips = 220;

// A play-selection session also has runFlag 1, so playSelectionMode is tested too; the layout
// switches then leave timer 4 alone for it. Exists() comes first because the other tests
// dereference recsound.
bool MainEngineRunsLive() {
    return recsound.Exists() && recsound->runFlag == 1 && recsound->playSelectionMode == 0;
}

// The operator screen's controls, moved out of sight in the analysis view.
void HideTeleoperationControls(CKelvoraView& view) {
    ui::Window* controls[] = {&view.startButton,
                              &view.muteButton,
                              &view.vowelMapButton,
                              &view.viewModeButton,
                              &view.configButton,
                              &view.noiseButton,
                              &view.PanelSpin(kSpinPowerThreshold),
                              &view.PanelSpin(kSpinCenterF1),
                              &view.InfoField(kBoxPowerThreshold),
                              &view.InfoField(kBoxCenterF1),
                              &view.InfoField(kBoxMaskLevel),
                              &view.panelScrollBar,
                              &view.sepGainSpins[0],
                              &view.sepGainSpins[1]};
    // The controls are of different classes, so the list holds them as pointers to their common
    // base ui::Window. A control added to the operator screen needs an entry here, or it stays
    // visible in the analysis view.
    for (ui::Window* control : controls) CKelvoraView::HideControl(*control);
    for (int k = 0; k < 5; ++k) CKelvoraView::HideControl(view.motionCheckBoxes[k]);
}

// The five status fields take the analysis view's character sizes again.
void ResetStatusFieldFormats(CKelvoraView& view) {
    for (int id : {kBoxPowerThreshold, kBoxCenterF1, kBoxMaskLevel})
        view.InfoField(id).SetCharFormat(ui::CharFormat{"Arial", kSmallStatusTwips, 0, false});
    for (int id : {kBoxSeparationGain1, kBoxSeparationGain2})
        view.InfoField(id).SetCharFormat(ui::CharFormat{"Arial", kLargeStatusTwips, 0, false});
}

// Leaves the operator screen: mode flags first, then menu, toolbar, controls and timer, then the
// frame's width. UpdateLayout comes last so that it works from the new teleopMode and the new
// frame size. The frame steps are skipped while the view has no main frame.
void ToAnalysisView(CKelvoraView& view) {
    view.viewModeButton.SetWindowText("Teleoperation view");
    view.teleopMode = 0;
    vowelMapFlag = 0;
    if (view.mainFrame != nullptr) {
        view.mainFrame->ReloadMenu();
        // The command is sent only while the toolbar is hidden, so a toolbar that is already
        // showing stays as it is.
        if (!view.mainFrame->IsToolBarVisible()) view.mainFrame->RouteCommand(ui::kIdViewToolbar);
    }
    HideTeleoperationControls(view);
    ResetStatusFieldFormats(view);
    if (MainEngineRunsLive()) view.SetTimer(kOnlineStatusTimer, kAnalysisTimerMs);
    view.redrawAll = 1;
    view.vowelMapDirty = 1;
    if (view.mainFrame != nullptr) {
        const gdi::Rect r = view.mainFrame->GetWindowRect();
        // Only the width changes: a frame at (50, 40) of 600 by 700 pixels stays at (50, 40) and
        // becomes 1024 by 700.
        view.mainFrame->MoveWindow(r.left, r.top, kAnalysisWidth, r.Height());
    }
    view.UpdateLayout();
}

void ToTeleoperationView(CKelvoraView& view) {
    view.viewModeButton.SetWindowText("ANALYSIS VIEW");
    view.viewModeButton.SetFocus();
    // The panels are cleared while teleopMode still names the old layout; the flag changes
    // afterwards and UpdateLayout then builds the operator screen.
    view.ClearView();
    if (MainEngineRunsLive()) view.SetTimer(kOnlineStatusTimer, kTeleoperationTimerMs);
    view.redrawAll = 1;
    view.teleopMode = 1;
    vowelMapFlag = 0;
    view.UpdateLayout();
}

void ClearAndLayOut(CKelvoraView& view) {
    view.ClearView();
    view.UpdateLayout();
}

// Analysis record 0 as the engine's live buffer: as long as its ring.
void SizeRecordForRing(int ringSamples) {
    MakeLiveBuffer(AnalysisRecord(0), ringSamples);
}

}  // namespace

void OnTeleoperationMode(CKelvoraView& view) {
    if (view.teleopMode == 1)
        ToAnalysisView(view);
    else
        ToTeleoperationView(view);
}

void OnVowelMapButton(CKelvoraView& view) {
    if (view.teleopMode != 1) return;
    vowelMapFlag = vowelMapFlag == 1 ? 0 : 1;
    view.vowelMapButton.SetWindowText(vowelMapFlag == 0 ? "HIDE VOWEL MAP" : "SHOW VOWEL MAP");
    ClearAndLayOut(view);
}

void OnConfigButton(CKelvoraView& view) {
    if (view.teleopMode != 1) return;
    // DoModal returns once the dialog is closed, so the new layout already follows the settings
    // made in it.
    ConfigRecSoundDlg().DoModal();
    ClearAndLayOut(view);
}

void OnMuteButton(CKelvoraView& view) {
    if (view.teleopMode != 1 || !recsound.Exists()) return;
    RecSound& main = *recsound;
    // The button names what the next press does: while outputMute is 1 it reads "SEND", otherwise
    // "MUTE".
    if (main.outputMute == 1) {
        main.outputMute = 0;
        view.muteButton.SetWindowText("MUTE");
    } else {
        main.outputMute = 1;
        view.muteButton.SetWindowText("SEND");
    }
    ClearAndLayOut(view);
}

void OnBackgroundNoiseButton(CKelvoraView& view) {
    if (view.teleopMode != 1) return;
    // The number sent is not the new state: state 0 sends 1 and becomes 1, state 1 sends 0 and
    // becomes -1, and state -1 sends -1 and returns to 0. The caption names the step that the next
    // press takes.
    if (bgNoiseState == 0) {
        SendBgmsCommand(1);
        bgNoiseState = 1;
        view.noiseButton.SetWindowText("Finish Noise Estimation");
    } else if (bgNoiseState == 1) {
        SendBgmsCommand(0);
        bgNoiseState = -1;
        view.noiseButton.SetWindowText("Reset Background Noise");
    } else {
        SendBgmsCommand(-1);
        bgNoiseState = 0;
        view.noiseButton.SetWindowText("Estimate Background Noise");
    }
}

void OnRecordParalinguistic(CKelvoraView& view) {
    if (!recsound.Exists()) return;
    RecSound& main = *recsound;
    // Any nonzero runFlag refuses, so a play-selection session blocks this command as well as a
    // live run.
    if (main.runFlag != 0) return;
    // The engine analyses and recognises what it records.
    main.saveParam = 1;
    main.paralinguisticMode = 1;
    SetF0Method(AnalysisRecord(0), 0);

    ClearViewForOnlineRun(view);

    // The engine fills record 0 and a new tier, on the settings it has.
    SizeRecordForRing(main.ringSamples);
    view.OnNewLabel();
    // Read after OnNewLabel, so that the engine is given the tier just made and not the one that
    // was current before.
    main.labelTierIndex = curLabelTier;
    main.channel = 0;
    main.playSelectionMode = 0;
    // The flag and the settings above are written before the thread starts, so that it finds them
    // in place from its first step.
    main.runFlag = 1;
    main.instanceNo = 0;
    StartRecSoundThread();
    // A fixed wait on the calling thread, not a handshake: the code goes on after 100 ms whatever
    // the engine has reached by then. The title below reads processingActive after it.
    sys::SleepMs(kEngineStartMs);

    // The window of a live run; "[save param]" is on: record 0's frame
    // analysis and its panels with it.
    ShowOnlineRun(view);
    FollowSaveParam(view, true);
    view.OnNewLabel();
    ClearAndLayOut(view);
    // The title after the layout, which would give it the program's name.
    if (view.mainFrame != nullptr) {
        // Both conditions are needed for the file name to show: with saveAudioFormat 0, or before
        // processing is active, the title is "Running ...".
        const bool recording = main.saveAudioFormat != 0 && main.processingActive == 1;
        view.mainFrame->SetWindowText(recording ? "Recording: " + main.firstFilePath
                                                : "Running ...");
    }
    view.SetTimer(kOnlineStatusTimer, kParalinguisticTimerMs);
}

void OnAudioInOutConfig(CKelvoraView& /*view*/) {
    CConfigRecSound().DoModal();
}

void OnMotionConfig(CKelvoraView& /*view*/) {
    CConfigMotion().DoModal();
}

void RegisterTeleoperationCommands(CKelvoraView& view) {
    struct Command {
        int id;
        void (*handler)(CKelvoraView&);
    };
    static constexpr Command kCommands[] = {
        {kIdTeleoperationMode, OnTeleoperationMode},
        {kIdVowelMapButton, OnVowelMapButton},
        {kIdConfigButton, OnConfigButton},
        {kIdMuteButton, OnMuteButton},
        {kIdNoiseButton, OnBackgroundNoiseButton},
        {kIdRecordParalinguistic, OnRecordParalinguistic},
        {kIdAudioInOutConfig, OnAudioInOutConfig},
        {kIdMotionConfig, OnMotionConfig},
    };
    // Each lambda keeps its own copy of the table entry but only a reference to the view, so the
    // view must outlive the registered commands. A new command needs just a row in the table.
    for (const Command& c : kCommands) view.Commands().On(c.id, [&view, c] { c.handler(view); });
}

}  // namespace kelvora
