// The layout of the window after every change of the panel set: the title, the
// window's height (the height of the panel stack), the controls that belong to
// no panel, the video windows, and the teleoperation form. The painter places
// the panels themselves with the heights set here.
#include "view/window/view_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "array/core/mic_array.h"
#include "base/busy_scope.h"
#include "base/control_ids.h"
#include "motion/video_frame_size.h"
#include "paint/displays/pose_figure.h"
#include "paint/displays/pose_skeletons.h"
#include "paint/displays/soundloc_map.h"
#include "paint/panels/panel_layout.h"
#include "paint/room/room_view.h"
#include "paint/state/display_model.h"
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
        TeleoperationLayout(*this);
        return 0;
    }

    clientRect = GetClientRect();
    specHeight = specHeightSetting;
    fieldWidth = 50;
    fieldHeight = 11;
    spinWidth = 20;
    spinHalfHeight = 20;
    SetPanelHeights(*this);
    // The stack counts the edit area this layout gives, not the one of the
    // layout before (0 at the first one, which left the panels off the window).
    if (onlyTextEdition != 1) editHeight = editHeightSetting;

    int stack = StackHeight(*this);
    stack += std::max((panelRects[kSlotRoom].height + 10) * showRoom,
                      (panelRects[kSlotSoundLocFrame].height + 10) * showSoundLocFrame);
    if (showSoundLocFrame == 0 && showVideo == 0) {
        stack += (panelRects[kSlotRotation].height + 10) * ShownRecord(0).options.angleState;
    }
    stack += FrameDisplayRoom(*this);

    if (onlineEngine_->OnlineEngineRunning()) stack += 120;
    if (onlyTextEdition == 1) stack -= 10;
    if (showFrame > 0 && arrayStatus_->NumArrays() > 0) stack += 200;
    if (onlineEngine_->AudioTrackerMode()) stack += 200;
    if (showRoom > 0)
        stack = std::max(stack, clientRect.Height());  // never lower with the room shown
    stack = WithPictureRoom(*this, stack);
    if (stack == 10) stack = 1;
    if (hideAllPanels > 0) stack = 0;
    layoutY = stack;

    ResizeFrameToClientHeight(*this, stack);
    editHeight = onlyTextEdition == 1 ? clientRect.Height() - 20 : editHeightSetting;

    editPaintReason = kPaintLayout;
    DrawEditPanels();
    redrawAll = 1;
    paintReason = kPaintLayout;
    DrawPanels();
    GrowToShowPanels(*this);
    PlacePictures(*this);
    cursorPaintReason = kPaintLayout;
    CorrectCursorSample(*this);

    PlaceRoomControls(*this);
    if (showRoom != 1) {
        for (ui::Button& radio : arrayRadioButtons) CKelvoraView::HideControl(radio);
    }
    int current = arrayStatus_->CurrentArray();
    for (int k = 0; k < static_cast<int>(arrayRadioButtons.size()); ++k) {
        arrayRadioButtons[k].SetCheck(k == current ? 1 : 0);
    }
    bool online = onlineEngine_->AudioTrackerMode() || arrayStatus_->ArrayServiceRunning();
    if (online && (showRoom != 1 || roomStatus_->RoomSensorCount() == 0 ||
                   roomStatus_->FirstRoomSensorSelected())) {
        PlaceGainControls(*this, 260, 150);
    } else {
        HideGainControls(*this);
    }
    if (showVideo == 1 && !videoPlayers_->SequencePlaybackRunning())
        SeekVideosToCursor(selection.markStart);

    // The next paint draws the whole view anew. A layout that leaves the
    // window's size as it was brings no paint of its own, so ask for one.
    paintReason = kPaintAfterLayout;
    Invalidate();
    return 1;
}

void CKelvoraView::SetTitle() {
    if (mainFrame == nullptr) return;
    const DisplayRecord rec = ShownRecord(0);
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

void TeleoperationLayout(CKelvoraView& view) {
    if (view.mainFrame != nullptr) {
        view.mainFrame->ShowMenuBar(false);
        if (view.mainFrame->IsToolBarVisible()) view.mainFrame->RouteCommand(ui::kIdViewToolbar);
        gdi::Rect r = view.mainFrame->GetWindowRect();
        int height =
            view.hideAllPanels > 0 ? 250 : (view.OnlineEngine().AudioTrackerMode() ? 1000 : 600);
        view.mainFrame->MoveWindow(r.left, r.top, 1000, height);
    }
    view.clientRect = view.GetClientRect();
    gdi::Dc& dc = view.ClientDc();
    dc.SelectPen(&view.penBackground);
    dc.SelectBrush(&view.brushBackground);
    dc.Rectangle(view.clientRect);

    ui::Button* buttons[5] = {&view.startButton, &view.muteButton, &view.vowelMapButton,
                              &view.viewModeButton, &view.configButton};
    for (int k = 0; k < 5; ++k) buttons[k]->MoveWindow(10 + 100 * k, 10, 90, 70);

    if (view.OnlineEngine().RobotType() == 0) {
        for (int k = 0; k < 5; ++k) CKelvoraView::HideControl(view.motionCheckBoxes[k]);
    } else {
        std::array<int, 5> on = view.OnlineEngine().MotionSwitches();
        for (int k = 0; k < 5; ++k) {
            view.motionCheckBoxes[k].MoveWindow(510, 10 + 25 * k, 120, 20);
            view.motionCheckBoxes[k].SetWindowText(kMotionCaptions[k]);
            view.motionCheckBoxes[k].SetCheck(on[k] != 0 ? 1 : 0);
        }
    }

    if (view.hideAllPanels > 0) {
        view.panelRects[kSlotFrame].height = 0;
        ui::Window* hidden[6] = {
            &view.PanelSpin(kSpinPowerThreshold), &view.PanelSpin(kSpinCenterF1),
            &view.InfoField(kBoxPowerThreshold),  &view.InfoField(kBoxCenterF1),
            &view.InfoField(kBoxMaskLevel),       &view.panelScrollBar};
        for (ui::Window* control : hidden) CKelvoraView::HideControl(*control);
        return;
    }
    PlaceTeleoperationFields(view, 190);
    const DisplayRecord rec = ShownRecord(0);
    view.InfoField(kBoxCenterF1)
        .SetWindowText(Format("%d Hz", static_cast<int>(rec.options.lipsync.centerF1)));
    if (view.OnlineEngine().InputChannels() == 2) {
        int balance = view.OnlineEngine().EchoGainBalance(0);
        view.panelScrollBar.SetScrollPos(balance);
        char text[64];
        std::snprintf(text, sizeof text, "%.0fdB", balance / 100.0);
        view.InfoField(kBoxMaskLevel).SetWindowText(text);
    }
    const int gainFields[2] = {kBoxSeparationGain1, kBoxSeparationGain2};
    for (int k = 0; k < 2; ++k) {
        view.InfoField(gainFields[k])
            .SetCharFormat(ui::CharFormat{"Arial", 220, gdi::Rgb(0, 0, 0), false});
        view.InfoField(gainFields[k]).SetWindowText(Format("%ddB", view.sepGainSpins[k].GetPos()));
    }
    DrawF0Scale(view, dc);
}

// The power threshold and F0 controls of the teleoperation form; the centre-F1
// field and spin go to `f1ColumnX` from the client's left edge.
void PlaceTeleoperationFields(CKelvoraView& view, int f1ColumnX) {
    const int left = view.clientRect.left;
    view.panelRects[kSlotFrame].height = 200;
    view.fieldWidth = 50;
    view.fieldHeight = 20;
    view.spinWidth = 50;
    view.spinHalfHeight = 50;
    const ui::CharFormat large{"Arial", 250, gdi::Rgb(0, 0, 0), false};
    view.PanelSpin(kSpinPowerThreshold).MoveWindow(left + 10, 150, 50, 100);
    view.InfoField(kBoxPowerThreshold).MoveWindow(left + 10, 260, 50, 20);
    view.InfoField(kBoxPowerThreshold).SetCharFormat(large);
    view.InfoField(kBoxCenterF1).SetCharFormat(large);
    view.InfoField(kBoxCenterF1).MoveWindow(left + f1ColumnX, 260, 50, 20);
    view.PanelSpin(kSpinCenterF1).MoveWindow(left + f1ColumnX, 150, 50, 100);
    if (view.OnlineEngine().InputChannels() == 2) {
        view.InfoField(kBoxMaskLevel).SetCharFormat(large);
        view.InfoField(kBoxMaskLevel).MoveWindow(left + 180, 260, 50, 20);
        view.panelScrollBar.MoveWindow(left + 180, 150, 50, 100);
    }
}

// Ticks at the note A of each octave within the F0 display range.
void DrawF0Scale(CKelvoraView& view, gdi::Dc& dc) {
    const float low = view.f0RangeLow;
    const float high = view.f0RangeHigh;
    if (!(high > low)) return;  // no range yet: nothing to scale
    dc.SelectPen(&penBlack1);
    for (int i = static_cast<int>(std::ceil(low)); i <= high; ++i) {
        if ((i - 9) % 12 != 0) continue;
        int y = 300 - static_cast<int>((i - low) * 200 / (high - low));
        dc.MoveTo(130, y);
        dc.LineTo(160, y);
    }
}

void SetPanelHeights(CKelvoraView& view) {
    auto set = [&view](int slot, bool shown, int height) {
        view.panelRects[slot].height = shown ? height : 0;
    };
    set(kSlotWaveform, view.showWaveform > 0, 40);
    set(kSlotF0, view.showF0 > 0, 80);
    set(kSlotAutocorrelation, view.showAutocorrelation > 0, 80);
    set(kSlotPower, view.showPower > 0, 80);
    set(kSlotAvData, view.showAvData > 0, 80);
    set(kSlotSpectrogram, view.showSpectrogram > 0, view.specHeight);
    set(kSlotMcepSpectrogram, view.showMcepSpectrogram > 0, 100);
    set(kSlotLabelTierRow, view.showLabelTiers > 0, 30);
    set(kSlotHumanData, view.showHumanData > 0, 150);
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMaxArrays);
    for (int k = 0; k < kMaxArrays; ++k) {
        bool shown =
            (view.showSoundLocPanel > 0 && k < arrays) || (k == 0 && view.trackerDataMode == 1);
        set(kSlotSoundLoc + k, shown, view.specHeight);
    }
    set(kSlotFrame, view.showFrame > 0, 128);
    set(kSlotRotation, ShownRecord(0).options.angleState > 0, 160);
    set(kSlotSoundLocFrame, view.showSoundLocFrame > 0, 150);
    set(kSlotRoom, view.showRoom > 0, 150);
}

// The height of the panels, the edit area, the tiers and the label list, from
// the top of the client area down to the video windows.
int StackHeight(CKelvoraView& view) {
    auto h = [&view](int slot) { return view.panelRects[slot].height; };
    int s = 2 * ((h(kSlotWaveform) + 5) * view.showWaveform + 5);
    // The audio-visual panel takes the place counted for the autocorrelation panel.
    s += (h(kSlotAutocorrelation) + 10) * (view.showAutocorrelation - view.showAvData);
    s += (view.spinHalfHeight + 10 + h(kSlotLabelTierRow)) * view.showLabelTiers;
    s += view.editHeight * view.showEditPanels;
    const std::pair<int, int> panels[] = {{kSlotSpectrogram, view.showSpectrogram},
                                          {kSlotMcepSpectrogram, view.showMcepSpectrogram},
                                          {kSlotAvData, view.showAvData},
                                          {kSlotPower, view.showPower},
                                          {kSlotF0, view.showF0},
                                          {kSlotHumanData, view.showHumanData}};
    for (const auto& [slot, shown] : panels) {
        if (shown > 0) s += h(slot) + 10;
    }
    const int arrays = std::min(view.ArrayStatus().NumArrays(), kMaxArrays);
    if ((view.showMusicSpectrogram == 1 || view.showMusicDeltaSpec == 1 ||
         view.showDetectedSources == 1) &&
        view.showSoundLocPanel > 0 && arrays > 0) {
        for (int k = 0; k < arrays; ++k) s += h(kSlotSoundLoc + k) + 10;
    }
    if (view.trackerDataMode == 1 && view.showDetectedSources == 1) s += h(kSlotSoundLoc) + 10;
    if (view.tierPanelsEnabled > 0 && view.tierPanelCount > 0) s += 20 * view.tierPanelCount + 20;
    if (view.showLabelList == 1) {
        const LabelListRows rows = CountLabelListRows(view, view.clientRect.right);
        if (rows.TakesRoom()) s += 40 * rows.breaks + 50;
    }
    return s;
}

namespace {

// Rows the array maps take below their top at their full height (150): the
// sound-localisation map leaves 20 above and 20 below it, the room map 20 below.
constexpr int kArrayMapsRoom = 150 + 40;

// The client height that gives the shown array maps their full height below
// the panels, no more than the screen holds; 0 while neither map is shown.
int ArrayMapsBottom(CKelvoraView& view) {
    if (view.showRoom <= 0 && !(view.showSoundLocFrame > 0 && numArrays > 0)) return 0;
    const int wanted = PicturesTop(view) + kArrayMapsRoom;
    const int screen = view.mainFrame->ScreenClientHeight();
    return screen > 0 ? std::min(wanted, screen) : wanted;
}

}  // namespace

// The stack's height is counted from the panel switches; the painter lays the
// panels out with their controls, the ruler and the label rows. When these
// (or the array maps below them) reach below the client area, the window
// grows to hold them and they are painted again, so that no panel or value box
// is cut by the window's edge.
void GrowToShowPanels(CKelvoraView& view) {
    if (view.hideAllPanels > 0 || view.mainFrame == nullptr) return;
    // layoutY starts at 10: a column that never went below it holds nothing.
    const int needed = std::max({view.panelsBottom > 10 ? view.panelsBottom : 0,
                                 view.ChildrenBottom(), ArrayMapsBottom(view)});
    if (needed <= view.clientRect.Height()) return;
    ResizeFrameToClientHeight(view, needed);
    if (view.onlyTextEdition == 1) view.editHeight = view.clientRect.Height() - 20;
    view.editPaintReason = kPaintLayout;
    view.DrawEditPanels();
    view.redrawAll = 1;
    view.paintReason = kPaintLayout;
    view.DrawPanels();
}

// Keeps the main window's position and width and makes its client area
// `height` pixels high.
void ResizeFrameToClientHeight(CKelvoraView& view, int height) {
    if (view.mainFrame == nullptr) return;
    view.mainFrameRect = view.mainFrame->GetWindowRect();
    view.mainFrame->SetClientHeight(height);
    view.clientRect = view.GetClientRect();
}

namespace {

// The least height of a video or skeleton picture, pixels.
constexpr int kLeastPictureHeight = 64;

// The row of pictures below the frame display: one cell per shown video
// group and one for the skeleton strip, side by side.
struct PictureRow {
    int groups = 0;  // video groups shown
    bool skeletons = false;
    int cellWidth = 0;
    double videoAspect = 0.0;     // width / height; 0 when not known
    double skeletonAspect = 0.0;  // of the first device's frames
};

PictureRow PictureRowOf(CKelvoraView& view) {
    PictureRow row;
    if (view.teleopMode != 0) return row;
    if (view.showVideo == 1) {
        row.groups = std::clamp(view.VideoPlayers().OpenVideoCount(), 0, kVideoSlots);
        // A video whose picture is not known yet is taken as 4:3.
        const double aspect = view.VideoPlayers().FirstVideoAspect();
        row.videoAspect = aspect > 0.0 ? aspect : 4.0 / 3.0;
    }
    row.skeletons = view.showBodyMotionKinect > 0;
    if (videoFrameWidth[0] > 0 && videoFrameHeight[0] > 0)
        row.skeletonAspect = static_cast<double>(videoFrameWidth[0]) / videoFrameHeight[0];
    const int cells = row.groups + (row.skeletons ? 1 : 0);
    if (cells == 0) return row;
    const int width = view.clientRect.right -
                      (view.panelRects[kSlotSoundLocFrame].width + 10) * view.showSoundLocFrame -
                      (view.panelRects[kSlotRoom].width + 10) * view.showRoom - 20;
    row.cellWidth = std::max((width - 10 * (cells - 1)) / cells, 0);
    return row;
}

// A skeleton box's width when the strip of device boxes fills `cellWidth`.
int SkeletonBoxWidth(int cellWidth) {
    return std::max(cellWidth / 3 - 10, 1);
}

int HeightAtAspect(int width, double aspect) {
    return aspect > 0.0 ? static_cast<int>(width / aspect) : width;
}

// The height the pictures take when nothing limits them but their cells.
int NaturalPictureHeight(const PictureRow& row) {
    int height = 0;
    if (row.groups > 0) height = HeightAtAspect(row.cellWidth, row.videoAspect);
    if (row.skeletons)
        height = std::max(height,
                          HeightAtAspect(SkeletonBoxWidth(row.cellWidth), row.skeletonAspect) + 1);
    return height;
}

}  // namespace

// The client height with the pictures below the panels: as tall as they would
// be, but the window grows past the screen's height only as far as the panels
// themselves need (the pictures then shrink into what is left).
int WithPictureRoom(CKelvoraView& view, int stack) {
    const int natural = NaturalPictureHeight(PictureRowOf(view));
    if (natural <= 0) return stack;
    const int wanted = stack + natural + 10;
    const int screen = view.mainFrame != nullptr ? view.mainFrame->ScreenClientHeight() : 0;
    if (screen <= 0 || wanted <= screen) return wanted;
    return std::max(stack, screen);
}

gdi::Rect VideoPlace(const ViewState& view, int group) {
    const int w = view.videoWidths[group];
    const int h = view.videoHeights[group];
    const int left = 10 + group * (w + 10);
    return gdi::Rect{left, view.videoTop, left + w, view.videoTop + h};
}

// The videos and the skeleton strip side by side below the frame display,
// scaled into the room the window leaves them; the pose figure stands right
// of them (picturesRight).
void PlacePictures(CKelvoraView& view) {
    // The array maps first: the videos take the width they leave.
    if (view.showSoundLocFrame > 0 && numArrays > 0) PlaceSoundLocMap(view);
    if (view.showRoom > 0) PlaceRoomView(view);
    PanelRect& figure = view.panelRects[kSlotBodyMotion];
    const PictureRow row = PictureRowOf(view);
    view.videoTop = PicturesTop(view);
    if (row.groups == 0 && !row.skeletons) {
        figure.height = 0;
        view.picturesRight = 0;
        return;
    }
    const int room = std::max(view.clientRect.bottom - view.videoTop - 10, kLeastPictureHeight);

    int videoWidth = row.cellWidth;
    int videoHeight = std::min(HeightAtAspect(videoWidth, row.videoAspect), room);
    if (row.videoAspect > 0.0) videoWidth = static_cast<int>(videoHeight * row.videoAspect);
    int boxWidth = SkeletonBoxWidth(row.cellWidth);
    int boxHeight = std::min(HeightAtAspect(boxWidth, row.skeletonAspect), room - 1);
    if (row.skeletonAspect > 0.0)
        boxWidth = std::max(static_cast<int>(boxHeight * row.skeletonAspect), 1);

    const bool moved = row.groups > 0 &&
                       (videoWidth != view.videoWidths[0] || videoHeight != view.videoHeights[0]);
    if (moved) {
        gdi::Dc& dc = view.ClientDc();
        dc.SelectPen(&view.penBackground);
        dc.SelectBrush(&view.brushBackground);
        dc.Rectangle(view.clientRect.left, view.videoTop, view.clientRect.right,
                     view.clientRect.bottom);
    }
    int right = 10;
    for (int g = 0; g < row.groups; ++g) {
        view.videoWidths[g] = videoWidth;
        view.videoHeights[g] = videoHeight;
        const gdi::Rect r = VideoPlace(view, g);
        if (view.videoGroup[g] >= 0)
            view.VideoPlayers().UpdateVideoWindow(view, 20 * g + view.videoGroup[g], r);
        right = r.right + 10;
    }
    if (row.skeletons) {
        figure = PanelRect{right, view.videoTop + boxHeight, boxWidth, boxHeight};
        right += SkeletonStripWidth(boxWidth) + 10;
    } else {
        figure.height = 0;
    }
    view.picturesRight = right;
}

// The jog buttons and the "all" box beside the room view while a room object
// is selected; otherwise they are hidden (and the gain controls take their
// place in the audio-tracker mode).
void PlaceRoomControls(CKelvoraView& view) {
    bool selected =
        view.OnlineEngine().EnginePositionSelected() || view.RoomStatus().RoomSensorSelected();
    if (view.showRoom == 1 && selected) {
        PlaceJogButtons(view);
        return;
    }
    for (ui::Button& jog : view.jogButtons) CKelvoraView::HideControl(jog);
    CKelvoraView::HideControl(view.allObjectsCheckBox);
    if (view.OnlineEngine().AudioTrackerMode()) PlaceGainControls(view, 260, 150);
}

// The "-" buttons in a column at the bottom right, the "+" buttons beside
// them and the "all" box above.
void PlaceJogButtons(CKelvoraView& view) {
    const int right = view.clientRect.right;
    const int bottom = view.clientRect.bottom;
    for (int k = 0; k < 6; ++k) {
        view.jogButtons[k].MoveWindow(right - 100, bottom - 240 + 40 * k, 40, 30);
        view.jogButtons[6 + k].MoveWindow(right - 50, bottom - 240 + 40 * k, 40, 30);
    }
    view.allObjectsCheckBox.MoveWindow(right - 100, bottom - 280, 40, 30);
}

void ShowJogButtons(CKelvoraView& view) {
    HideGainControls(view);
    PlaceJogButtons(view);
}

void HideJogButtons(CKelvoraView& view) {
    for (ui::Button& jog : view.jogButtons) CKelvoraView::HideControl(jog);
    CKelvoraView::HideControl(view.allObjectsCheckBox);
    if (view.OnlineEngine().AudioTrackerMode()) PlaceGainControls(view, 280, 170);
}

// The two separated-sound gain spins, their fields and the noise button at the
// bottom right; the fields' tops are given as distances from the bottom.
void PlaceGainControls(CKelvoraView& view, int field1621Top, int field1620Top) {
    const int right = view.clientRect.right;
    const int bottom = view.clientRect.bottom;
    view.sepGainSpins[1].MoveWindow(right - 120, bottom - 310, 50, 70);
    view.InfoField(kBoxSeparationGain2).MoveWindow(right - 60, bottom - field1621Top, 50, 20);
    view.sepGainSpins[0].MoveWindow(right - 120, bottom - 200, 50, 70);
    view.InfoField(kBoxSeparationGain1).MoveWindow(right - 60, bottom - field1620Top, 50, 20);
    view.noiseButton.MoveWindow(right - 120, bottom - 90, 100, 70);
}

void HideGainControls(CKelvoraView& view) {
    ui::Window* controls[5] = {&view.sepGainSpins[0], &view.sepGainSpins[1],
                               &view.InfoField(kBoxSeparationGain1),
                               &view.InfoField(kBoxSeparationGain2), &view.noiseButton};
    for (ui::Window* control : controls) CKelvoraView::HideControl(*control);
}

void CorrectCursorSample(CKelvoraView& view) {
    if (view.cursorSample < 0 || view.cursorSample > ShownRecord(0).nstotal)
        view.cursorSample = view.selection.start;
}

namespace {

std::string RectLine(const std::string& kind, const std::string& name, int left, int top, int width,
                     int height) {
    std::string line = kind + "\t" + name;
    for (int n : {left, top, width, height}) line += "\t" + std::to_string(n);
    return line + "\n";
}

}  // namespace

// Where the shown panels and the pictures below them lie: "panel rect",
// "picture rect", a name, then left, top, width and height.
std::string CKelvoraView::PanelRectLines() const {
    std::string lines;
    const PanelRect& wave = panelRects[kSlotWaveform];
    if (showWaveform > 0 && wave.baseY > 0)  // the slot holds the middle row
        lines += RectLine("panel rect", "waveform", wave.left, wave.baseY - wave.height, wave.width,
                          2 * wave.height + 1);
    std::vector<std::pair<std::string, int>> slots = {{"f0", kSlotF0},
                                                      {"autocorrelation", kSlotAutocorrelation},
                                                      {"power", kSlotPower},
                                                      {"lip", kSlotAvData},
                                                      {"mcep spectrogram", kSlotMcepSpectrogram},
                                                      {"human data", kSlotHumanData}};
    for (int k = 0; k < kMaxArrays; ++k) {
        slots.emplace_back("spectrogram " + std::to_string(k), kSlotSpectrogram + k);
        slots.emplace_back("soundloc " + std::to_string(k), kSlotSoundLoc + k);
    }
    for (const auto& [name, slot] : slots) {
        const PanelRect& r = panelRects[slot];
        if (r.height > 0 && r.baseY > 0)
            lines +=
                RectLine("panel rect", name, r.left, r.baseY - r.height, r.width, r.height + 1);
    }
    for (int t = 0; t < std::min(tierPanelCount, kTierRects); ++t) {
        const PanelRect& r = tierRects[t];
        if (showLabelTiers > 0 && r.height > 0)
            lines += RectLine("panel rect", "tier " + std::to_string(t), r.left, r.baseY - r.height,
                              r.width, r.height);
    }
    if (showFrame > 0) {
        const PanelRect& r = panelRects[kSlotFrameWaveform];
        lines += RectLine("picture rect", "frame display", r.left, displaysTop,
                          clientRect.right - r.left, FrameDisplayRoom(*this));
    }
    for (int g = 0; g < kVideoSlots; ++g) {
        const gdi::Rect r = VideoPlace(*this, g);
        if (showVideo == 1 && videoGroup[g] >= 0 && !r.IsEmpty())
            lines += RectLine("picture rect", "video " + std::to_string(g), r.left, r.top,
                              r.Width(), r.Height());
    }
    const PanelRect& figure = panelRects[kSlotBodyMotion];
    if (showBodyMotionKinect > 0 && figure.height > 0)
        lines += RectLine("picture rect", "skeletons", figure.left, figure.baseY - figure.height,
                          SkeletonStripWidth(figure.width), figure.height + 1);
    // The array maps, with their frames' last row and column.
    const gdi::Rect map = SoundLocMapWindowRect(*this);
    if (showSoundLocFrame > 0 && numArrays > 0 && panelRects[kSlotSoundLocFrame].height > 0 &&
        !map.IsEmpty())
        lines +=
            RectLine("picture rect", "soundloc map", map.left, map.top, map.Width(), map.Height());
    const PanelRect& room = panelRects[kSlotRoom];
    if (showRoom > 0 && room.width > 0 && room.height > 0)
        lines += RectLine("picture rect", "room", room.left, room.baseY - room.height,
                          room.width + 1, room.height + 1);
    if (ShownRecord(0).options.angleState > 0 && poseBox.width > 0)
        lines += RectLine("picture rect", "pose", poseBox.left, poseBox.top, poseBox.width,
                          poseBox.height);
    return lines;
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
    lines += PanelRectLines();
    // The first array's sound-localisation panel, the map and the room map as
    // last painted in the view: left, top, width, height.
    for (const auto& [name, slot] :
         {std::pair{"soundloc rect", kSlotSoundLoc},
          std::pair{"soundloc map rect", kSlotSoundLocFrame}, std::pair{"room rect", kSlotRoom}}) {
        const PanelRect& r = panelRects[slot];
        lines += name;
        for (int n : {r.left, r.baseY - r.height, r.width, r.height})
            lines += "\t" + std::to_string(n);
        lines += "\n";
    }
    return lines;
}

}  // namespace kelvora
