// The layout of the window after every change of the panel set: the title, the
// window's height (the height of the panel stack), the controls that belong to
// no panel, the video windows, and the teleoperation form. The painter places
// the panels themselves with the heights set here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "analysis/record/feat_extr.h"
#include "base/busy_scope.h"
#include "base/control_ids.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "view/window/channel_switching.h"
#include "view/window/kelvora_view.h"
#include "view/window/label_list.h"

namespace kelvora {

namespace {

constexpr const char* kMotionCaptions[5] = {"all motion", "idle blink", "gaze", "face", "lip sync"};

std::string Format(const char* format, int value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

int CKelvoraView::UpdateLayout() {
    BusyScope busy(layoutBusy);
    if (!busy.Entered()) return -1;
    SetTitle();
    if (teleopMode == 1) {
        TeleoperationLayout();
        return 0;
    }

    clientRect = GetClientRect();
    specHeight = specHeightSetting;
    fieldWidth = 50;
    fieldHeight = 11;
    spinWidth = 20;
    spinHalfHeight = 20;
    SetPanelHeights();
    // The stack counts the edit area this layout gives, not the one of the
    // layout before (0 at the first one, which left the panels off the window).
    if (onlyTextEdition != 1) editHeight = editHeightSetting;

    int stack = StackHeight();
    videoTop = stack;
    if ((showVideo == 1 && videoPlayers_->VideoSlotHasPlayer(0) &&
         videoPlayers_->OpenVideoCount() > 1) ||
        showBodyMotionKinect > 0) {
        PlaceVideoWindows(false);
    }
    stack += (videoHeights[0] + 10) * showVideo;
    stack += (panelRects[kSlotBodyMotion].height + 10) * showBodyMotionKinect;
    stack += std::max((panelRects[kSlotRoom].height + 10) * showRoom,
                      (panelRects[kSlotSoundLocFrame].height + 10) * showSoundLocFrame);
    if (showSoundLocFrame == 0 && showVideo == 0) {
        stack += (panelRects[kSlotRotation].height + 10) * myFeatExtr[0].options.angleState;
    }
    stack += 2 * (panelRects[kSlotFrame].height + 5) * showFrame;

    if (onlineEngine_->OnlineEngineRunning()) stack += 120;
    if (onlyTextEdition == 1) stack -= 10;
    if (showFrame > 0 && arrayStatus_->NumArrays() > 0) stack += 200;
    if (onlineEngine_->AudioTrackerMode()) stack += 200;
    if (showRoom > 0)
        stack = std::max(stack, clientRect.Height());  // never lower with the room shown
    if (stack == 10) stack = 1;
    if (hideAllPanels > 0) stack = 0;
    layoutY = stack;

    ResizeFrameToClientHeight(stack);
    editHeight = onlyTextEdition == 1 ? clientRect.Height() - 20 : editHeightSetting;

    editPaintReason = kPaintLayout;
    DrawEditPanels();
    redrawAll = 1;
    paintReason = kPaintLayout;
    DrawPanels();
    GrowToShowPanels();
    cursorPaintReason = kPaintLayout;
    CorrectCursorSample();

    PlaceRoomControls();
    if (showRoom != 1) {
        for (ui::Button& radio : arrayRadioButtons) HideControl(radio);
    }
    int current = arrayStatus_->CurrentArray();
    for (int k = 0; k < static_cast<int>(arrayRadioButtons.size()); ++k) {
        arrayRadioButtons[k].SetCheck(k == current ? 1 : 0);
    }
    bool online = onlineEngine_->AudioTrackerMode() || arrayStatus_->ArrayServiceRunning();
    if (online && (showRoom != 1 || roomStatus_->RoomSensorCount() == 0 ||
                   roomStatus_->FirstRoomSensorSelected())) {
        PlaceGainControls(260, 150);
    } else {
        HideGainControls();
    }
    if (showVideo == 1 && !videoPlayers_->SequencePlaybackRunning()) SeekVideosToCursor(markStart);

    // The next paint draws the whole view anew. A layout that leaves the
    // window's size as it was brings no paint of its own, so ask for one.
    paintReason = kPaintAfterLayout;
    Invalidate();
    return 1;
}

void CKelvoraView::SetTitle() {
    if (mainFrame == nullptr) return;
    const FeatExtr& rec = myFeatExtr[0];
    if (onlineEngine_->OnlineEngineRunning()) {
        if (!onlineEngine_->AudioTrackerMode())
            mainFrame->SetWindowText(sys::FileNameOf(sys::ProgramFileName()));
        return;
    }
    // The array engine's live view keeps its own title ("Online sound
    // localization"), not the name of the ring's recording.
    if (arrayStatus_->ArrayServiceRunning()) return;
    if (rec.nChannels > 0) {
        dlgFilePath = rec.wavDir + rec.wavBase + "." + rec.wavExt;
    } else if (arrayStatus_->NumArrays() > 0) {
        dlgFilePath =
            ArrayTitle(arrayStatus_->CurrentArrayFolder(), arrayStatus_->CurrentArrayBaseName(),
                       nSignal, rec.wavExt, arrayStatus_->CurrentArray());
    } else {
        mainFrame->SetWindowText("Kelvora");
        return;
    }
    mainFrame->SetWindowText(dlgFilePath);
}

void CKelvoraView::TeleoperationLayout() {
    if (mainFrame != nullptr) {
        mainFrame->ShowMenuBar(false);
        if (mainFrame->IsToolBarVisible()) mainFrame->RouteCommand(ui::kIdViewToolbar);
        gdi::Rect r = mainFrame->GetWindowRect();
        int height = hideAllPanels > 0 ? 250 : (onlineEngine_->AudioTrackerMode() ? 1000 : 600);
        mainFrame->MoveWindow(r.left, r.top, 1000, height);
    }
    clientRect = GetClientRect();
    gdi::Dc& dc = ClientDc();
    dc.SelectPen(&penBackground);
    dc.SelectBrush(&brushBackground);
    dc.Rectangle(clientRect);

    ui::Button* buttons[5] = {&startButton, &muteButton, &vowelMapButton, &viewModeButton,
                              &configButton};
    for (int k = 0; k < 5; ++k) buttons[k]->MoveWindow(10 + 100 * k, 10, 90, 70);

    if (onlineEngine_->RobotType() == 0) {
        for (int k = 0; k < 5; ++k) HideControl(motionCheckBoxes[k]);
    } else {
        std::array<int, 5> on = onlineEngine_->MotionSwitches();
        for (int k = 0; k < 5; ++k) {
            motionCheckBoxes[k].MoveWindow(510, 10 + 25 * k, 120, 20);
            motionCheckBoxes[k].SetWindowText(kMotionCaptions[k]);
            motionCheckBoxes[k].SetCheck(on[k] != 0 ? 1 : 0);
        }
    }

    if (hideAllPanels > 0) {
        panelRects[kSlotFrame].height = 0;
        ui::Window* hidden[6] = {&PanelSpin(kSpinPowerThreshold), &PanelSpin(kSpinCenterF1),
                                 &InfoField(kBoxPowerThreshold),  &InfoField(kBoxCenterF1),
                                 &InfoField(kBoxMaskLevel),       &panelScrollBar};
        for (ui::Window* control : hidden) HideControl(*control);
        return;
    }
    PlaceTeleoperationFields(190);
    const FeatExtr& rec = myFeatExtr[0];
    InfoField(kBoxCenterF1)
        .SetWindowText(Format("%d Hz", static_cast<int>(rec.options.lipsync.centerF1)));
    if (onlineEngine_->InputChannels() == 2) {
        int balance = onlineEngine_->EchoGainBalance(0);
        panelScrollBar.SetScrollPos(balance);
        char text[64];
        std::snprintf(text, sizeof text, "%.0fdB", balance / 100.0);
        InfoField(kBoxMaskLevel).SetWindowText(text);
    }
    const int gainFields[2] = {kBoxSeparationGain1, kBoxSeparationGain2};
    for (int k = 0; k < 2; ++k) {
        InfoField(gainFields[k])
            .SetCharFormat(ui::CharFormat{"Arial", 220, gdi::Rgb(0, 0, 0), false});
        InfoField(gainFields[k]).SetWindowText(Format("%ddB", sepGainSpins[k].GetPos()));
    }
    DrawF0Scale(dc);
}

// The power threshold and F0 controls of the teleoperation form; the centre-F1
// field and spin go to `f1ColumnX` from the client's left edge.
void CKelvoraView::PlaceTeleoperationFields(int f1ColumnX) {
    const int left = clientRect.left;
    panelRects[kSlotFrame].height = 200;
    fieldWidth = 50;
    fieldHeight = 20;
    spinWidth = 50;
    spinHalfHeight = 50;
    const ui::CharFormat large{"Arial", 250, gdi::Rgb(0, 0, 0), false};
    PanelSpin(kSpinPowerThreshold).MoveWindow(left + 10, 150, 50, 100);
    InfoField(kBoxPowerThreshold).MoveWindow(left + 10, 260, 50, 20);
    InfoField(kBoxPowerThreshold).SetCharFormat(large);
    InfoField(kBoxCenterF1).SetCharFormat(large);
    InfoField(kBoxCenterF1).MoveWindow(left + f1ColumnX, 260, 50, 20);
    PanelSpin(kSpinCenterF1).MoveWindow(left + f1ColumnX, 150, 50, 100);
    if (onlineEngine_->InputChannels() == 2) {
        InfoField(kBoxMaskLevel).SetCharFormat(large);
        InfoField(kBoxMaskLevel).MoveWindow(left + 180, 260, 50, 20);
        panelScrollBar.MoveWindow(left + 180, 150, 50, 100);
    }
}

// Ticks at the note A of each octave within the F0 display range.
void CKelvoraView::DrawF0Scale(gdi::Dc& dc) {
    const float low = f0RangeLow;
    const float high = f0RangeHigh;
    if (!(high > low)) return;  // no range yet: nothing to scale
    dc.SelectPen(&penBlack1);
    for (int i = static_cast<int>(std::ceil(low)); i <= high; ++i) {
        if ((i - 9) % 12 != 0) continue;
        int y = 300 - static_cast<int>((i - low) * 200 / (high - low));
        dc.MoveTo(130, y);
        dc.LineTo(160, y);
    }
}

void CKelvoraView::SetPanelHeights() {
    auto set = [this](int slot, bool shown, int height) {
        panelRects[slot].height = shown ? height : 0;
    };
    set(kSlotWaveform, showWaveform > 0, 40);
    set(kSlotF0, showF0 > 0, 80);
    set(kSlotAutocorrelation, showAutocorrelation > 0, 80);
    set(kSlotPower, showPower > 0, 80);
    set(kSlotAvData, showAvData > 0, 80);
    set(kSlotSpectrogram, showSpectrogram > 0, specHeight);
    set(kSlotMcepSpectrogram, showMcepSpectrogram > 0, 100);
    set(kSlotLabelTierRow, showLabelTiers > 0, 30);
    set(kSlotHumanData, showHumanData > 0, 150);
    const int arrays = std::min(arrayStatus_->NumArrays(), kMaxArrays);
    for (int k = 0; k < kMaxArrays; ++k) {
        bool shown = (showSoundLocPanel > 0 && k < arrays) || (k == 0 && trackerDataMode == 1);
        set(kSlotSoundLoc + k, shown, specHeight);
    }
    set(kSlotFrame, showFrame > 0, 128);
    set(kSlotRotation, myFeatExtr[0].options.angleState > 0, 160);
    set(kSlotSoundLocFrame, showSoundLocFrame > 0, 150);
    set(kSlotRoom, showRoom > 0, 150);
}

// The height of the panels, the edit area, the tiers and the label list, from
// the top of the client area down to the video windows.
int CKelvoraView::StackHeight() {
    auto h = [this](int slot) { return panelRects[slot].height; };
    int s = 2 * ((h(kSlotWaveform) + 5) * showWaveform + 5);
    // The audio-visual panel takes the place counted for the autocorrelation panel.
    s += (h(kSlotAutocorrelation) + 10) * (showAutocorrelation - showAvData);
    s += (spinHalfHeight + 10 + h(kSlotLabelTierRow)) * showLabelTiers;
    s += editHeight * showEditPanels;
    const std::pair<int, int> panels[] = {{kSlotSpectrogram, showSpectrogram},
                                          {kSlotMcepSpectrogram, showMcepSpectrogram},
                                          {kSlotAvData, showAvData},
                                          {kSlotPower, showPower},
                                          {kSlotF0, showF0},
                                          {kSlotHumanData, showHumanData}};
    for (const auto& [slot, shown] : panels) {
        if (shown > 0) s += h(slot) + 10;
    }
    const int arrays = std::min(arrayStatus_->NumArrays(), kMaxArrays);
    if ((showMusicSpectrogram == 1 || showMusicDeltaSpec == 1 || showDetectedSources == 1) &&
        showSoundLocPanel > 0 && arrays > 0) {
        for (int k = 0; k < arrays; ++k) s += h(kSlotSoundLoc + k) + 10;
    }
    if (trackerDataMode == 1 && showDetectedSources == 1) s += h(kSlotSoundLoc) + 10;
    if (tierPanelsEnabled > 0 && tierPanelCount > 0) s += 20 * tierPanelCount + 20;
    if (showLabelList == 1) {
        const LabelListRows rows = CountLabelListRows(*this, clientRect.right);
        if (rows.TakesRoom()) s += 40 * rows.breaks + 50;
    }
    return s;
}

// The stack's height is counted from the panel switches; the painter lays the
// panels out with their controls, the ruler and the label rows. When these
// reach below the client area, the window grows to hold them and they are
// painted again, so that no panel or value box is cut by the window's edge.
void CKelvoraView::GrowToShowPanels() {
    if (hideAllPanels > 0 || showRoom > 0 || mainFrame == nullptr) return;
    // layoutY starts at 10: a column that never went below it holds nothing.
    const int needed = std::max(panelsBottom > 10 ? panelsBottom : 0, ChildrenBottom());
    if (needed <= clientRect.Height()) return;
    ResizeFrameToClientHeight(needed);
    if (onlyTextEdition == 1) editHeight = clientRect.Height() - 20;
    editPaintReason = kPaintLayout;
    DrawEditPanels();
    redrawAll = 1;
    paintReason = kPaintLayout;
    DrawPanels();
}

// Keeps the main window's position and width and makes its client area
// `height` pixels high.
void CKelvoraView::ResizeFrameToClientHeight(int height) {
    if (mainFrame == nullptr) return;
    mainFrameRect = mainFrame->GetWindowRect();
    mainFrame->SetClientHeight(height);
    clientRect = GetClientRect();
}

// Places the video windows below the panel stack and the body-motion figure
// beside or below them. With `storeSizeWithoutVideo` (the drawing entry) the
// computed size is kept as that of video 0 while no video is shown.
void CKelvoraView::PlaceVideoWindows(bool storeSizeWithoutVideo) {
    const int n = videoPlayers_->OpenVideoCount();
    const double aspect = videoPlayers_->FirstVideoAspect();
    const int frameSpace = (panelRects[kSlotFrame].height + 10) * showFrame;

    int width = clientRect.right - (panelRects[kSlotSoundLocFrame].width + 10) * showSoundLocFrame -
                (panelRects[kSlotRoom].width + 10) * showRoom - 20;
    if (showVideo == 1) {
        // One window of the whole width when the count leaves nothing to divide by.
        if (readSegmentVideos == 1) {
            if (n >= 1) width = (width - 10 * n + 10) / n;
        } else if (n - 1 >= 1) {
            width = (width + 10 * (2 - n)) / (n - 1);
        }
    } else {
        width = (width - 30) / 3;
    }
    int height = clientRect.bottom - frameSpace - videoTop - 10;
    if (height > 128 && showBodyMotionKinect > 0 && showVideo > 0 &&
        (n > 2 || (readSegmentVideos == 1 && n > 1))) {
        height = (height - 10) / 2;
    }
    height = std::max(height, 64);
    if (aspect > 0.0) {  // without a known aspect the computed height stays
        if (width > height * aspect) {
            width = static_cast<int>(height * aspect);
        } else {
            height = static_cast<int>(width / aspect);
            if (height < 64) {
                height = 64;
                width = static_cast<int>(64 * aspect);
            }
        }
    }

    if (width != videoWidths[0] || height != videoHeights[0]) {
        gdi::Dc& dc = ClientDc();
        dc.SelectPen(&penBackground);
        dc.SelectBrush(&brushBackground);
        dc.Rectangle(clientRect.left, videoTop, clientRect.right, clientRect.bottom);
    }
    for (int k = 0; k < std::min(n, kVideoSlots); ++k) {
        videoWidths[k] = width;
        videoHeights[k] = height;
        gdi::Rect r{10 + k * (width + 10), frameSpace + videoTop, (k + 1) * (width + 10),
                    frameSpace + videoTop + height};
        if (videoGroup[k] >= 0) videoPlayers_->UpdateVideoWindow(*this, 20 * k + videoGroup[k], r);
    }
    if (storeSizeWithoutVideo && showVideo == 0) {
        videoWidths[0] = width;
        videoHeights[0] = height;
    }

    PanelRect& figure = panelRects[kSlotBodyMotion];
    if (showBodyMotionKinect > 0) {
        figure.height = videoHeights[0];
        figure.width = videoWidths[0];
        if (n > 2) {
            figure.baseY = (figure.height + 10) * showVideo + layoutY + figure.height;
            figure.left = 10;
        } else {
            figure.baseY = layoutY + figure.height;
            figure.left = n > 0 ? 10 + (n - 1) * (figure.width + 10) : 10;
        }
    } else {
        figure.height = 0;
    }
}

// The jog buttons and the "all" box beside the room view while a room object
// is selected; otherwise they are hidden (and the gain controls take their
// place in the audio-tracker mode).
void CKelvoraView::PlaceRoomControls() {
    bool selected = onlineEngine_->EnginePositionSelected() || roomStatus_->RoomSensorSelected();
    if (showRoom == 1 && selected) {
        PlaceJogButtons();
        return;
    }
    for (ui::Button& jog : jogButtons) HideControl(jog);
    HideControl(allObjectsCheckBox);
    if (onlineEngine_->AudioTrackerMode()) PlaceGainControls(260, 150);
}

// The "-" buttons in a column at the bottom right, the "+" buttons beside
// them and the "all" box above.
void CKelvoraView::PlaceJogButtons() {
    const int right = clientRect.right;
    const int bottom = clientRect.bottom;
    for (int k = 0; k < 6; ++k) {
        jogButtons[k].MoveWindow(right - 100, bottom - 240 + 40 * k, 40, 30);
        jogButtons[6 + k].MoveWindow(right - 50, bottom - 240 + 40 * k, 40, 30);
    }
    allObjectsCheckBox.MoveWindow(right - 100, bottom - 280, 40, 30);
}

void CKelvoraView::ShowJogButtons() {
    HideGainControls();
    PlaceJogButtons();
}

void CKelvoraView::HideJogButtons() {
    for (ui::Button& jog : jogButtons) HideControl(jog);
    HideControl(allObjectsCheckBox);
    if (onlineEngine_->AudioTrackerMode()) PlaceGainControls(280, 170);
}

// The two separated-sound gain spins, their fields and the noise button at the
// bottom right; the fields' tops are given as distances from the bottom.
void CKelvoraView::PlaceGainControls(int field1621Top, int field1620Top) {
    const int right = clientRect.right;
    const int bottom = clientRect.bottom;
    sepGainSpins[1].MoveWindow(right - 120, bottom - 310, 50, 70);
    InfoField(kBoxSeparationGain2).MoveWindow(right - 60, bottom - field1621Top, 50, 20);
    sepGainSpins[0].MoveWindow(right - 120, bottom - 200, 50, 70);
    InfoField(kBoxSeparationGain1).MoveWindow(right - 60, bottom - field1620Top, 50, 20);
    noiseButton.MoveWindow(right - 120, bottom - 90, 100, 70);
}

void CKelvoraView::HideGainControls() {
    ui::Window* controls[5] = {&sepGainSpins[0], &sepGainSpins[1], &InfoField(kBoxSeparationGain1),
                               &InfoField(kBoxSeparationGain2), &noiseButton};
    for (ui::Window* control : controls) HideControl(*control);
}

void CKelvoraView::CorrectCursorSample() {
    if (cursorSample < 0 || cursorSample > myFeatExtr[0].nstotal) cursorSample = selStart;
}

std::string CKelvoraView::ScriptDumpLines() const {
    const PanelRect& column = panelRects[kSlotWaveform];
    std::string lines =
        "panels\t" + std::to_string(column.left) + "\t" + std::to_string(column.width) + "\n";
    // The display spins' positions (1004, then 1401 ..), shown or not.
    lines += "spins\t" + std::to_string(zoomSpin.GetPos());
    for (const ui::SpinButton& spin : panelSpins) lines += "\t" + std::to_string(spin.GetPos());
    lines += "\n";
    // The panel switches of the live displays, "panel NAME" and 0 or 1.
    const std::pair<const char*, int> switches[] = {
        {"waveform", showWaveform},
        {"soundloc", showSoundLocPanel},
        {"music spectrogram", showMusicSpectrogram},
        {"soundloc frame", showSoundLocFrame},
        {"room", showRoom},
        {"masked spectrogram", showMaskedSpectrogram},
        {"f0", showF0},
        {"autocorrelation", showAutocorrelation},
        {"power", showPower},
        {"spectrogram", showSpectrogram},
        {"mcep spectrogram", showMcepSpectrogram},
        {"music delta", showMusicDeltaSpec},
        {"detected sources", showDetectedSources},
        {"direction lines", showDirectionLines},
        {"frame", showFrame},
        {"label tiers", showLabelTiers},
    };
    for (const auto& [name, on] : switches)
        lines += std::string("panel ") + name + "\t" + std::to_string(on) + "\n";
    // The first array's sound-localisation panel and the map in the view:
    // left, top, width, height.
    for (const auto& [name, slot] : {std::pair{"soundloc rect", kSlotSoundLoc},
                                     std::pair{"soundloc map rect", kSlotSoundLocFrame}}) {
        const PanelRect& r = panelRects[slot];
        lines += name;
        for (int n : {r.left, r.baseY - r.height, r.width, r.height})
            lines += "\t" + std::to_string(n);
        lines += "\n";
    }
    return lines;
}

}  // namespace kelvora
