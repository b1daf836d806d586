// Small text producers of the view: the time information line that the
// pointer's move and the play timer write under the label list, the pose
// texts of the room map's objects, and the owner-drawn label-list buttons.
#include "view/window/status_texts.h"

#include <cstdio>

#include "paint/state/time_info.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

constexpr int kLabelButtonFirstId = 6000;
constexpr gdi::Colour kDisabledButton = gdi::Rgb(200, 200, 200);
constexpr gdi::Colour kPressedButton = gdi::Rgb(100, 100, 100);
// Where a button is painted and where its text goes, button pixels.
constexpr gdi::Rect kButtonFace{1, 1, 108, 36};
constexpr gdi::Rect kButtonText{1, 4, 108, 36};
// The time line's baseline below the top of the time line.
constexpr int kTimeLineBaseline = 30;

}  // namespace

std::string PoseText(const RoomPose& p) {
    char text[160];
    std::snprintf(text, sizeof text, "sensor:%d (%d,%d,%d) (%.0f,%.0f,%.0f)", p.sensorId, p.x, p.y,
                  p.z, static_cast<double>(p.aboutX), static_cast<double>(p.aboutY),
                  static_cast<double>(p.aboutZ));
    return text;
}

namespace {

RoomPose PoseOf(const MicArray& a) {
    return {a.sensorId, a.posX, a.posY, a.posZ, a.rotX, a.rotY, a.rotZ};
}

// Sensors and robots belong to the audio tracker's room, arrays to a plain
// array recording.
bool TrackerRoomShown(int trackerDataMode) {
    return trackerDataMode > 0 || audioTrackerMode > 0;
}

}  // namespace

std::string RoomSensorText(const RoomSensor& s, int trackerDataMode) {
    if (!(trackerDataMode > 0 || audioTrackerMode == 1)) return {};
    return PoseText({s.sensorId, s.x, s.y, s.z, s.rotX, s.rotY, s.rotZ});
}

std::string ArrayText(const MicArray& a, int trackerDataMode) {
    if (TrackerRoomShown(trackerDataMode)) return {};
    return PoseText(PoseOf(a));
}

std::string ArrayPickText(float pointX, float pointY, const MicArray& a, int trackerDataMode) {
    if (TrackerRoomShown(trackerDataMode)) return {};
    return std::to_string(static_cast<int>(pointX)) + " " +
           std::to_string(static_cast<int>(pointY)) + " " + PoseText(PoseOf(a));
}

std::string RobotText(const RoomPose& robot, int trackerDataMode) {
    if (!TrackerRoomShown(trackerDataMode)) return {};
    return PoseText(robot);
}

void DrawTimeInfoLine(CKelvoraView& view, gdi::Dc& dc, int sample) {
    view.MarkTimeLineTop();
    const std::string line = FormatTimeInfo(view, sample, dc);
    dc.TextOut(view.panelRects[kSlotWaveform].left, view.layoutY + kTimeLineBaseline, line);
}

void CKelvoraView::OnDrawItem(int controlId, ui::DrawItem& item) {
    const int i = controlId - kLabelButtonFirstId;
    if (i < 0 || i >= kLabelButtonsMax || item.dc == nullptr) {
        ui::FormView::OnDrawItem(controlId, item);
        return;
    }
    gdi::Dc& dc = *item.dc;
    gdi::Colour colour = LabelButtonColourOf(*this, i);
    if ((item.state & ui::kOdsDisabled) != 0) {
        colour = kDisabledButton;
    } else if ((item.state & ui::kOdsSelected) != 0) {
        colour = kPressedButton;
    }
    dc.FillRect(kButtonFace, gdi::SolidBrush(colour));
    const std::string text = labelButtonText[static_cast<size_t>(i)] + "(" +
                             labelButtonCode[static_cast<size_t>(i)] + ")";
    dc.SetTextColour(gdi::Rgb(0, 0, 0));
    dc.SetBkMode(gdi::BkMode::kTransparent);
    dc.DrawText(text, kButtonText, gdi::kDtCenter | gdi::kDtWordBreak | gdi::kDtEditControl);
}

}  // namespace kelvora
