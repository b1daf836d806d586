// "Record audio data": the start and the stop of the online engines.
#include "view/online/online_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/record/record_edits.h"
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "motion/lipsync_config.h"
#include "online/engine/rec_sound.h"
#include "paint/displays/cursor_displays.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/label_tier.h"
#include "view/commands/audio_tracker_commands.h"
#include "view/commands/play_commands.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr char kStopping[] = "Stopping...";
constexpr int kInstanceStartMs = 100;  // between the starts of two engines
constexpr int kRunFlagPolls = 20;      // the main engine raises its run flag: at most 10 s
constexpr int kRunFlagPollMs = 500;
constexpr int kTeleoperationTimerMs = 50;
constexpr int kAnalysisTimerMs = 150;
constexpr int kStartViewEnd = 39999;  // samples shown until the engine's ring fills the view

std::string ConfigFile(const std::string& name) {
    return sys::ProgramDir() + "config/" + name;
}

// Reads numbered engine n's file and starts it; false when it has no file.
bool StartInstance(int n) {
    // A previous run of the engine has ended before its settings change.
    JoinRecSoundThread(n);
    RecSound& engine = recsounds[n];
    engine.saveOutputFormat = 0;
    if (engine.ReadConfig(ConfigFile("config-recsound" + std::to_string(n) + ".txt")) != 0)
        return false;
    FeatExtr& rec = AnalysisRecord(n);
    RaiseMotionDelay(engine, rec);
    engine.channel = n;
    SetChannelCount(rec, 1);
    SetRobotType(rec, engine.robot.format);
    ReadLipsyncConfig(rec, ConfigFile("config-lipsync.txt"), LipsyncReport::kQuiet);
    engine.playSelectionMode = 0;
    engine.instanceNo = n;
    StartRecSoundInstanceThread(n);
    sys::SleepMs(kInstanceStartMs);
    SetFrameAnalysis(rec, engine.saveParam != 0 ? 1 : 0);
    return true;
}

}  // namespace

void OnRecordAudioData(CKelvoraView& view) {
    // A stop runs until timer 4 sees the main engine end.
    if (view.startButton.GetWindowText() == kStopping) return;
    // While the audio tracker runs, its streams are not the engines' to
    // start: a new result period opens instead.
    if (view.OnlineEngine().AudioTrackerMode()) {
        OpenAudioTrackerPeriod();
        return;
    }
    RecSound& main = *recsound;
    if (main.runFlag == 1) {
        view.startButton.SetWindowText(kStopping);
        OnStop(view);
        return;
    }

    // 1, 2. A fresh view: no tiers, no arrays. The last run has wound down
    // (timer 4 joined it; a run that never showed its end is joined here).
    JoinRecSoundThread(0);
    view.startButton.SetWindowText("STOP");
    main.paralinguisticMode = 0;
    for (RecSound& engine : recsounds) engine.paralinguisticMode = 0;
    ClearViewForOnlineRun(view);
    if (main.inputChannels == 2) view.showMaskedSpectrogram = 1;

    // 3 to 6. The main engine fills record 0 and a new tier.
    main.channel = 0;
    SetChannelCount(AnalysisRecord(0), 1);
    view.OnNewLabel();
    main.labelTierIndex = curLabelTier;
    main.playSelectionMode = 0;
    const std::string speex = ConfigFile("config-speex.txt");
    for (CSpeex* codec : {&main.speexDecoder1, &main.speexEncoder, &main.speexDecoder2})
        codec->ReadConfig(speex);
    StartRecSoundThread();

    // 7. The numbered engines whose files exist.
    for (int n = 1; n <= kRecordedInstances; ++n) StartInstance(n);

    // 8, 9. The window of a live run.
    sys::SleepMs(kInstanceStartMs);
    if (view.mainFrame != nullptr)
        view.mainFrame->SetWindowText(sys::FileNameOf(sys::ProgramFileName()));
    view.ShowStatus("Running ...");
    // 11. The main engine has started, or 10 s have gone: the view spans the
    // ring the engine sized before it raised its run flag.
    for (int i = 0; i < kRunFlagPolls && main.runFlag == 0; ++i) sys::SleepMs(kRunFlagPollMs);
    ShowOnlineRun(view);

    // 10. The panels the engine's analysis feeds.
    FollowSaveParam(view, main.saveParam != 0);

    // 12. Timer 4 follows the run.
    if (view.teleopMode == 1) {
        view.SetTimer(kOnlineStatusTimer, kTeleoperationTimerMs);
        const int threshold = ShownRecord(0).options.powerThreshold;
        char text[32];
        std::snprintf(text, sizeof text, "%.0f dB", threshold / 100.0);
        view.InfoField(kBoxPowerThreshold).SetWindowText(text);
        DrawPowerMeterFrame(view.ClientDc(), view, threshold);
    } else {
        view.UpdateLayout();
        view.SetTimer(kOnlineStatusTimer, kAnalysisTimerMs);
    }
}

void ClearViewForOnlineRun(CKelvoraView& view) {
    view.CloseAllLabelTiers();
    curLabelTier = 0;
    view.viewStart = 0;
    view.viewEnd = kStartViewEnd;
    view.selection.start = view.selection.end = 0;
    ReleaseMicArrays();
}

void ShowOnlineRun(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    view.viewEnd = rec0.nstotal;
    view.viewLength = rec0.nstotal;
    for (const SpinPosition& spin : kOnlineSpinPositions) {
        ui::SpinButton& control = spin.id == 1004 ? view.zoomSpin : view.PanelSpin(spin.id);
        control.SetPos(spin.position);
    }
}

void FollowSaveParam(CKelvoraView& view, bool analyse) {
    SetFrameAnalysis(AnalysisRecord(0), analyse ? 1 : 0);
    view.showF0 = analyse ? view.panelPitchSetting : 0;
    view.showPower = analyse ? view.panelPowerSetting : 0;
    view.showAutocorrelation = analyse ? view.panelAutocorrSetting : 0;
    view.showMcepSpectrogram = analyse ? view.panelMcepSetting : 0;
}

void RegisterOnlineCommands(CKelvoraView& view) {
    view.Commands().On(kIdRecord, [&view] { OnRecordAudioData(view); });
    view.Commands().On(kIdStartButton, [&view] { OnRecordAudioData(view); });
}

}  // namespace kelvora
