#include "view/commands/switch_commands.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "analysis/record/f0_method.h"
#include "analysis/record/record_edits.h"
#include "analysis/track/post_process.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/commands/video_panel.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

int Flipped(int value) {
    return value == 0 ? 1 : 0;
}

// A switch of the view, of a global setting or of the main online engine.
// Exactly one member is set.
struct SwitchField {
    int ViewState::*view = nullptr;
    int* global = nullptr;
    std::atomic<int32_t>* shared = nullptr;  // a global that worker threads read
    std::atomic<int32_t> RecSound::*engine = nullptr;
};

int Get(const SwitchField& f, const CKelvoraView& v) {
    if (f.view != nullptr) return v.*f.view;
    if (f.global != nullptr) return *f.global;
    if (f.shared != nullptr) return f.shared->load();
    return recsound.Exists() ? ((*recsound).*f.engine).load() : 0;
}

void Set(const SwitchField& f, CKelvoraView& v, int value) {
    if (f.view != nullptr) {
        v.*f.view = value;
    } else if (f.global != nullptr) {
        *f.global = value;
    } else if (f.shared != nullptr) {
        f.shared->store(value);
    } else if (recsound.Exists()) {
        ((*recsound).*f.engine).store(value);
    }
}

void Register(CKelvoraView& view, int id, ui::CommandMap::Handler command,
              ui::CommandMap::UpdateHandler update) {
    view.Commands().On(id, std::move(command));
    if (update) view.Commands().OnUpdate(id, std::move(update));
}

// --- Groups A and B: settings of analysis records 0 to 15, shown from record 0.

struct RecordSwitchRow {
    int id;
    RecordSwitch setting;
    SwitchRefresh refresh;
    // The lip modes exclude each other: the row's field becomes 1, the other two 0.
    bool lipMode = false;
};

constexpr RecordSwitch kLipModes[] = {RecordSwitch::kLipModeJawOnly,
                                      RecordSwitch::kLipModeJawCorner,
                                      RecordSwitch::kLipModeJawCornerProtrusion};

// A. Parameter-file switches (menu "Config").
const RecordSwitchRow kParameterFileSwitches[] = {
    {kIdParamFormat, RecordSwitch::kParamFormat, SwitchRefresh::kNone},
    {kIdSaveF0Candidates, RecordSwitch::kSaveF0Candidates, SwitchRefresh::kNone},
    {kIdSaveRms, RecordSwitch::kSaveRms, SwitchRefresh::kNone},
    {kIdSaveParcor, RecordSwitch::kSaveParcor, SwitchRefresh::kNone},
    {kIdSaveLpc, RecordSwitch::kSaveLpc, SwitchRefresh::kNone},
    {kIdSaveLpcCepstrum, RecordSwitch::kSaveLpcCepstrum, SwitchRefresh::kNone},
    {kIdSaveLsp, RecordSwitch::kSaveLsp, SwitchRefresh::kNone},
    {kIdSaveNormAcf, RecordSwitch::kSaveNormAcf, SwitchRefresh::kNone},
    {kIdSaveFry, RecordSwitch::kSaveFry, SwitchRefresh::kNone},
    {kIdSaveSubBandRms, RecordSwitch::kSaveSubBandRms, SwitchRefresh::kNone},
    {kIdSaveFormant, RecordSwitch::kSaveFormant, SwitchRefresh::kNone},
};

// B. Analysis and motion-generation options. "End laugh blink" re-runs the
// per-segment best F0 path instead of re-laying out; until that command exists
// it only flips its switch.
const RecordSwitchRow kAnalysisOptionSwitches[] = {
    {kIdPerSegmentMode, RecordSwitch::kPerSegmentMode, SwitchRefresh::kLayout},
    {kIdOctaveJumpCorrection, RecordSwitch::kOctaveJumpCorrection, SwitchRefresh::kLayout},
    {kIdMelBasedMethod, RecordSwitch::kMelFormantScale, SwitchRefresh::kLayout},
    {kIdLipModeJawOnly, RecordSwitch::kLipModeJawOnly, SwitchRefresh::kLayout, true},
    {kIdLipModeJawCorner, RecordSwitch::kLipModeJawCorner, SwitchRefresh::kLayout, true},
    {kIdLipModeJawCornerProtrusion, RecordSwitch::kLipModeJawCornerProtrusion,
     SwitchRefresh::kLayout, true},
    {kIdEndLaughBlink, RecordSwitch::kEndLaughBlink, SwitchRefresh::kNone},
};

void RunRecordSwitch(CKelvoraView& view, const RecordSwitchRow& row) {
    const int value = row.lipMode ? 1 : Flipped(RecordSwitchValue(ShownRecord(0), row.setting));
    for (int r = 0; r < kSwitchRecords; ++r) {
        FeatExtr& rec = AnalysisRecord(r);
        if (row.lipMode) {
            for (RecordSwitch mode : kLipModes) SetRecordSwitch(rec, mode, 0);
        }
        // Every record takes record 0's new value, as the menu shows record 0.
        SetRecordSwitch(rec, row.setting, value);
    }
    RefreshView(view, row.refresh);
}

void RegisterRecordSwitches(CKelvoraView& view, const auto& table) {
    for (const RecordSwitchRow& row : table) {
        Register(
            view, row.id, [&view, row] { RunRecordSwitch(view, row); },
            [row](ui::CommandUi& ui) {
                ui.SetCheck(RecordSwitchValue(ShownRecord(0), row.setting));
            });
    }
}

// --- Group C: the F0 method of the best-path post-processing.

struct F0MethodRow {
    int id;
    F0Method method;
};

const F0MethodRow kF0Methods[] = {
    {kIdF0MethodLpResidual, F0Method::kLpcResidual},
    {kIdF0MethodLowFreq, F0Method::kF1Band},
    {kIdF0MethodMidFreq, F0Method::kF3Band},
    {kIdF0MethodSacf, F0Method::kSummaryAcf},
};

// Recomputes the F0 path of every loaded record from its stored candidates.
// A record without a signal keeps its method; so does a record whose
// extraction or loading thread is still writing its tracks.
void SwitchF0Method(CKelvoraView& view, F0Method method) {
    for (int r = 0; r < kSwitchRecords; ++r) {
        const DisplayRecord shown = ShownRecord(r);
        if (shown.nChannels <= 0 || shown.busy != 0) continue;
        FeatExtr& rec = AnalysisRecord(r);
        SetF0Method(rec, F0MethodValue(method));
        PostProcessFeatures(rec);
    }
    RefreshView(view, SwitchRefresh::kLayout);
}

// --- Groups D, F, G, H and L: one switch flipped, then the group's refresh.

struct FlipRow {
    int id;
    SwitchField field;
};

// D. Panels and display options (menu "View(&V)"; re-layout).
const FlipRow kPanelSwitches[] = {
    {kIdWaveform, {.view = &ViewState::showWaveform}},
    {kIdF0, {.view = &ViewState::showF0}},
    {kIdDeltaF0, {.view = &ViewState::showDeltaF0}},
    {kIdBestF0Only, {.view = &ViewState::bestF0Only}},
    {kIdAutocorrelation, {.view = &ViewState::showAutocorrelation}},
    {kIdPower, {.view = &ViewState::showPower}},
    {kIdSpectrogram, {.view = &ViewState::showSpectrogram}},
    {kIdFormant, {.view = &ViewState::showFormant}},
    {kIdFrame, {.view = &ViewState::showFrame}},
    {kIdLastSyllable, {.view = &ViewState::showLastSyllable}},
    {kIdTextEdition, {.view = &ViewState::showEditPanels}},
    {kIdMultiLabelMode, {.view = &ViewState::multiLabelMode}},
    {kIdLabelList, {.view = &ViewState::showLabelList}},
    {kIdLabelListAlignRight, {.view = &ViewState::alignRight}},
    {kIdSoundLocPanel, {.view = &ViewState::showSoundLocPanel}},
    {kIdMusicSpectrogram, {.view = &ViewState::showMusicSpectrogram}},
    {kIdMusicDeltaSpec, {.view = &ViewState::showMusicDeltaSpec}},
    {kIdDetectedSources, {.view = &ViewState::showDetectedSources}},
    {kIdSoundLocFrame, {.view = &ViewState::showSoundLocFrame}},
    {kIdShowRoom, {.view = &ViewState::showRoom}},
    {kIdShowReflection, {.view = &ViewState::showReflection}},
    {kIdShowIntersections, {.view = &ViewState::showIntersections}},
    {kIdShowDirectionLines, {.view = &ViewState::showDirectionLines}},
    {kIdHumanData, {.view = &ViewState::showHumanData}},
    {kIdShowDetectedRange, {.view = &ViewState::showDetectedRange}},
    {kIdLipHeight, {.view = &ViewState::showLipHeight}},
    {kIdDeltaLipHeight, {.view = &ViewState::showDeltaLipHeight}},
    {kIdSmoothedDeltaLip, {.view = &ViewState::showSmoothedDeltaLip}},
    {kIdLipActuatorCommand, {.view = &ViewState::showLipActuatorCommand}},
    {kIdHeadMotion, {.view = &ViewState::showHeadMotion}},
    {kIdHeadMotionKinect, {.view = &ViewState::showHeadMotionKinect}},
    {kIdBodyMotionKinect, {.view = &ViewState::showBodyMotionKinect}},
    {kIdVideo, {.view = &ViewState::showVideo}},
    {kIdHideAllPanels, {.view = &ViewState::hideAllPanels}},
};

// F. Display, editing and playback options that wait for the next repaint.
const FlipRow kQuietSwitches[] = {
    {kIdTotalPower, {.view = &ViewState::showTotalPower}},
    {kIdPower2000To4500, {.view = &ViewState::showPower2000To4500}},
    {kIdPower4000To8000, {.view = &ViewState::showPower4000To8000}},
    {kIdPowerSonorant, {.view = &ViewState::showPowerSonorant}},
    {kIdDominanceSpectrum1, {.view = &ViewState::showDominance1}},
    {kIdDominanceSpectrum2, {.view = &ViewState::showDominance2}},
    {kIdDominanceSpectrum3, {.view = &ViewState::showDominance3}},
    {kIdSmoothedSpectrum, {.view = &ViewState::showSmoothedSpectrum}},
    {kIdSpeechRate, {.view = &ViewState::showSpeechRate}},
    {kIdRobotTalking, {.view = &ViewState::showRobotTalking}},
    {kIdAutoWavSelection, {.view = &ViewState::autoWavSelection}},
    {kIdTextInputMode, {.view = &ViewState::textInputMode}},
    {kIdLabelOriginalSegmentMode, {.view = &ViewState::labelOriginalSegmentMode}},
    {kIdPlayModeRepeat, {.view = &ViewState::playRepeat}},
    {kIdPlayAutoGain, {.global = &playerAutoGain}},
    {kIdMonitorInOut, {.global = &monitorOutput}},
};

// G. Power-panel curves, repainted at once.
const FlipRow kPowerCurveSwitches[] = {
    {kIdPower100To1500, {.view = &ViewState::showPower100To1500}},
    {kIdBreathiness, {.view = &ViewState::showBreathiness}},
    {kIdVocalFry, {.view = &ViewState::showVocalFry}},
};

// H. Edit-panel options, shown by redrawing the edit panels.
const FlipRow kEditPanelSwitches[] = {
    {kIdShowHideEmptyCells, {.view = &ViewState::hideEmptyCells}},
    {kIdAutoPlay, {.view = &ViewState::autoPlay}},
};

// L. What the main online engine sends to the robot besides the generated
// motion (menu "Motion" > "Motion generation options"; re-layout). The
// numbered engines keep their own settings.
const FlipRow kRobotSendSwitches[] = {
    {kIdSendHead, {.engine = &RecSound::sendHeadMotion}},
    {kIdSendTorso, {.engine = &RecSound::sendTorsoMotion}},
    {kIdSendReadHead, {.engine = &RecSound::sendReadHeadMotion}},
    {kIdSendReadTorso, {.engine = &RecSound::sendReadTorsoMotion}},
    {kIdSendReadHand, {.engine = &RecSound::sendHandMotion}},
};

void RegisterFlips(CKelvoraView& view, const auto& table, SwitchRefresh refresh) {
    for (const FlipRow& row : table) {
        Register(
            view, row.id,
            [&view, row, refresh] {
                Set(row.field, view, Flipped(Get(row.field, view)));
                RefreshView(view, refresh);
            },
            [&view, row](ui::CommandUi& ui) { ui.SetCheck(Get(row.field, view)); });
    }
}

// --- Group E: spectrogram overlays, which also mark what must be recomputed.

enum class OverlayMarks {
    kSpectrogram,       // the spectrogram panel and its images
    kSpectrogramPanel,  // the spectrogram panel only
    kBarkSpectrogram,   // as kSpectrogram, and the upper frequency follows the switch
    kSoundLocMap,
};

struct OverlayRow {
    int id;
    int ViewState::*field;
    OverlayMarks marks;
};

const OverlayRow kSpectrogramOverlays[] = {
    {kIdLspgram, &ViewState::showLspgram, OverlayMarks::kSpectrogram},
    {kIdMcepSpectrogram, &ViewState::showMcepSpectrogram, OverlayMarks::kSpectrogram},
    {kIdMaskedSpectrogram, &ViewState::showMaskedSpectrogram, OverlayMarks::kSpectrogram},
    {kIdBarkSpectrogram, &ViewState::showBarkSpectrogram, OverlayMarks::kBarkSpectrogram},
    {kIdLipActuatorOnSpectrogram, &ViewState::showLipActuatorCommand,
     OverlayMarks::kSpectrogramPanel},
    {kIdAzimuthPerElevation, &ViewState::showAzimuthPerElevation, OverlayMarks::kSoundLocMap},
};

// The spectrogram's upper frequency, 100 Hz units, with and without the Bark
// warping, and the panel spin that sets it.
constexpr int kBarkUpperFrequency = 79;
constexpr int kLinearUpperFrequency = 60;

void RunOverlay(CKelvoraView& view, const OverlayRow& row) {
    view.*row.field = Flipped(view.*row.field);
    switch (row.marks) {
        case OverlayMarks::kSoundLocMap:
            view.soundLocMapDirty = 1;
            break;
        case OverlayMarks::kSpectrogramPanel:
            view.panelDirty[kDirtySpectrogram] = 1;
            break;
        case OverlayMarks::kBarkSpectrogram:
            view.PanelSpin(kSpinSpecUpper)
                .SetPos(view.*row.field == 1 ? kBarkUpperFrequency : kLinearUpperFrequency);
            [[fallthrough]];
        case OverlayMarks::kSpectrogram:
            view.panelDirty[kDirtySpectrogram] = 1;
            view.spectrogramDirty = 1;
            break;
    }
    RefreshView(view, SwitchRefresh::kLayout);
}

// --- Group I: the texts the label-tier panels draw.

struct TierColumnRow {
    int id;
    int column;  // entry of tierColumnShown
};

const TierColumnRow kTierColumns[] = {
    {kIdLabelColumnText1, 0},   // "Text1"
    {kIdLabelColumnText2, 1},   // "Text2"
    {kIdLabelColumnLabel1, 2},  // "Label1"
    {kIdLabelColumnLabel2, 3},  // "Label2"
    {kIdLabelColumnLabel3, 4},  // "Label3"
    {kIdLabelColumnLabel4, 5},  // "Label4"
    {kIdLabelColumnLabel5, 6},  // "Label5"
    {kIdLabelColumnFolder, 7},  // "Folder"
};

// The texts show in the edit panels, so a column switch brings them up first.
void ShowEditPanels(CKelvoraView& view) {
    if (view.showEditPanels == 0) {
        view.showEditPanels = 1;
        view.editPaintReason = kPaintEditPanelsOn;
    }
}

// F11 (no menu item): only brings up the edit panels.

// --- Group J: commands with their own rules.

void OnOnlyTextEdition(CKelvoraView& v) {
    const int wasOn = v.onlyTextEdition;
    v.showEditPanels = 1;
    v.onlyTextEdition = Flipped(wasOn);
    v.showLabelTiers = 1;
    if (v.onlyTextEdition == 1) {
        for (int ViewState::*panel :
             {&ViewState::showFrame, &ViewState::showWaveform, &ViewState::showF0,
              &ViewState::showAutocorrelation, &ViewState::showPower,
              &ViewState::showHeadMotionKinect, &ViewState::showSpectrogram,
              &ViewState::showMcepSpectrogram, &ViewState::showMusicSpectrogram,
              &ViewState::showMusicDeltaSpec, &ViewState::showDetectedSources}) {
            v.*panel = 0;
        }
        v.editHeight = 500;
    } else {
        if (ShownRecord(0).nChannels > 0) v.showWaveform = v.showSpectrogram = v.showFrame = 1;
        v.editHeight = v.editHeightSetting;
    }
    RefreshView(v, SwitchRefresh::kLayout);
}

// showSpectrogram doubles as the number of stacked spectrograms, one per array.
void OnMultiSpectrogram(CKelvoraView& v) {
    const int arrays = v.ArrayStatus().NumArrays();
    if (arrays == 0) return;
    v.showSpectrogram = v.showSpectrogram > 1 ? 1 : arrays;
    RefreshView(v, SwitchRefresh::kLayout);
}

void OnUpdateMultiSpectrogram(CKelvoraView& v, ui::CommandUi& ui) {
    if (v.showSpectrogram > 1) {
        ui.SetCheck(1);
        return;
    }
    ui.SetCheck(0);
    const int arrays =
        std::clamp(v.ArrayStatus().NumArrays(), 0, static_cast<int>(v.arrayRadioButtons.size()));
    for (int i = 0; i < arrays; ++i) CKelvoraView::HideControl(v.arrayRadioButtons[i]);
}

// Copies the reading (text2) of the selected segment into the kana buffer
// when the switch turns on.
void OnAutoHiragana(CKelvoraView& v) {
    v.autoHiragana = Flipped(v.autoHiragana);
    const int entry = v.selectedSegment;
    if (v.autoHiragana != 1 || entry < 0 || entry >= kNoSegmentKeepFocus || nLabelTiers < 1) return;
    const int t = segListTier[entry];
    const int k = segListSeg[entry];
    if (t < 0 || t >= kLabelTierCount || k < 0) return;
    const LabelTier& tier = labelTiers[t];
    if (k >= static_cast<int>(tier.text2.size())) return;
    v.kanaBuffer = tier.text2[k].substr(0, kLabelTextMax);
}

// Modes 0 to 3, stepped round.
void OnShowHumanId(CKelvoraView& v) {
    v.showHumanId = v.showHumanId >= 3 ? 0 : v.showHumanId + 1;
    RefreshView(v, SwitchRefresh::kLayout);
}

// 0, 90, 180, -90 and back to 0; any other rotation stays.
void OnRotateView(CKelvoraView& v) {
    switch (roomRotation) {
        case 0:
            roomRotation = 90;
            break;
        case 90:
            roomRotation = 180;
            break;
        case 180:
            roomRotation = -90;
            break;
        case -90:
            roomRotation = 0;
            break;
        default:
            break;
    }
    RefreshView(v, SwitchRefresh::kLayout);
}

void OnUpdateRotateView(CKelvoraView&, ui::CommandUi& ui) {
    ui.SetCheck(0);
    char text[32];
    std::snprintf(text, sizeof text, "Rotate view (%d)", roomRotation);
    ui.SetText(text);
}

void OnAccumulatedMusic(CKelvoraView& v) {
    v.showAccumulatedMusic = Flipped(v.showAccumulatedMusic);
    v.DrawCursorDisplays(v.cursorSample);
}

// The -1 makes the segment's video open even when it was open before.
void OnReadSegmentVideos(CKelvoraView& v) {
    v.readSegmentVideos = Flipped(v.readSegmentVideos);
    if (v.readSegmentVideos != 1) return;
    v.segmentVideoTime = -1.0;
    OpenSegmentVideo(v);
}

struct OwnRuleRow {
    int id;
    void (*command)(CKelvoraView&);
    void (*update)(CKelvoraView&, ui::CommandUi&);
};

const OwnRuleRow kOwnRuleCommands[] = {
    {kIdOnlyTextEdition, OnOnlyTextEdition,
     [](CKelvoraView& v, ui::CommandUi& ui) { ui.SetCheck(v.onlyTextEdition); }},
    {kIdMultiSpectrogram, OnMultiSpectrogram, OnUpdateMultiSpectrogram},
    {kIdAutoHiragana, OnAutoHiragana,
     [](CKelvoraView& v, ui::CommandUi& ui) { ui.SetCheck(v.autoHiragana); }},
    {kIdShowHumanId, OnShowHumanId,
     [](CKelvoraView& v, ui::CommandUi& ui) {
         ui.SetCheck(v.showHumanId >= 1 && v.showHumanId <= 3);
     }},
    {kIdRotateView, OnRotateView, OnUpdateRotateView},
    {kIdAccumulatedMusic, OnAccumulatedMusic,
     [](CKelvoraView& v, ui::CommandUi& ui) { ui.SetCheck(v.showAccumulatedMusic); }},
    {kIdReadSegmentVideos, OnReadSegmentVideos,
     [](CKelvoraView& v, ui::CommandUi& ui) { ui.SetCheck(v.readSegmentVideos); }},
};

// --- Group K: playback and separation modes (menu "Play (&P)"; refresh: none).

struct ModeRow {
    int id;
    SwitchField field;
    int value;
    bool toggles;       // choosing the mode in force again turns it off (0)
    bool checkNonZero;  // checked while the field is not 0, else while it equals value
};

const ModeRow kPlayModes[] = {
    {kIdPlayMono, {.global = &playChannelMode}, 1, false, false},
    {kIdPlayStereo, {.global = &playChannelMode}, 2, false, false},
    {kIdPlayThree, {.global = &playChannelMode}, 3, false, false},
    {kIdPlayFour, {.global = &playChannelMode}, 4, false, false},
    {kIdPlayModeSelection, {.view = &ViewState::playContinuous}, 0, false, false},
    {kIdPlayModeContinuous, {.view = &ViewState::playContinuous}, 1, false, true},
    // The separation modes; the audio tracker announces a new mode to its
    // clients once it exists.
    {kIdSoundSepDs, {.shared = &soundSepMode}, -1, true, false},
    {kIdSoundSepWfDs, {.shared = &soundSepMode}, -2, true, false},
    {kIdSoundSepDsBm, {.shared = &soundSepMode}, -3, true, false},
    {kIdSoundSepWfDsBm, {.shared = &soundSepMode}, -4, true, false},
};

void RunMode(CKelvoraView& view, const ModeRow& row) {
    const int now = Get(row.field, view);
    Set(row.field, view, row.toggles && now == row.value ? 0 : row.value);
}

}  // namespace

void RefreshView(CKelvoraView& view, SwitchRefresh refresh) {
    switch (refresh) {
        case SwitchRefresh::kNone:
            break;
        case SwitchRefresh::kLayout:
            view.ClearView();
            view.UpdateLayout();
            break;
        case SwitchRefresh::kRepaint:
            view.redrawAll = 1;
            view.DrawPanels();
            break;
        case SwitchRefresh::kEditPanels:
            view.DrawEditPanels();
            break;
    }
}

void RegisterSwitchCommands(CKelvoraView& view) {
    RegisterRecordSwitches(view, kParameterFileSwitches);
    RegisterRecordSwitches(view, kAnalysisOptionSwitches);

    for (const F0MethodRow& row : kF0Methods) {
        Register(
            view, row.id, [&view, row] { SwitchF0Method(view, row.method); },
            [row](ui::CommandUi& ui) {
                ui.SetCheck(ShownRecord(0).options.f0Method == F0MethodValue(row.method));
            });
    }

    RegisterFlips(view, kPanelSwitches, SwitchRefresh::kLayout);
    RegisterFlips(view, kQuietSwitches, SwitchRefresh::kNone);
    RegisterFlips(view, kPowerCurveSwitches, SwitchRefresh::kRepaint);
    RegisterFlips(view, kEditPanelSwitches, SwitchRefresh::kEditPanels);
    RegisterFlips(view, kRobotSendSwitches, SwitchRefresh::kLayout);

    for (const OverlayRow& row : kSpectrogramOverlays) {
        Register(
            view, row.id, [&view, row] { RunOverlay(view, row); },
            [&view, row](ui::CommandUi& ui) { ui.SetCheck(view.*row.field); });
    }

    for (const TierColumnRow& row : kTierColumns) {
        Register(
            view, row.id,
            [&view, row] {
                ShowEditPanels(view);
                int& shown = view.tierColumnShown[row.column];
                shown = Flipped(shown);
                RefreshView(view, SwitchRefresh::kLayout);
            },
            [&view, row](ui::CommandUi& ui) { ui.SetCheck(view.tierColumnShown[row.column]); });
    }
    Register(
        view, kIdShowEditPanelsKey,
        [&view] {
            ShowEditPanels(view);
            RefreshView(view, SwitchRefresh::kLayout);
        },
        nullptr);

    for (const OwnRuleRow& row : kOwnRuleCommands) {
        Register(
            view, row.id, [&view, row] { row.command(view); },
            [&view, row](ui::CommandUi& ui) { row.update(view, ui); });
    }

    for (const ModeRow& row : kPlayModes) {
        Register(
            view, row.id, [&view, row] { RunMode(view, row); },
            [&view, row](ui::CommandUi& ui) {
                const int now = Get(row.field, view);
                ui.SetCheck(row.checkNonZero ? now != 0 : now == row.value);
            });
    }
}

}  // namespace kelvora
