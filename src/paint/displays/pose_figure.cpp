/*
 * Draws one person's head pose as a small pictogram and copies it to the window. DrawPoseFigure
 * places the box, wipes its old position if it moved sideways, paints an empty frame in the back
 * buffer, and converts the analysis frame to a track row. PoseAnglesAt then reads that row,
 * PoseFigureOf turns the angles into pixel points without drawing anything, and DrawFigure strokes
 * them before the final copy. poseBox and poseBoxLastLeft carry the placement from one call to the
 * next.
 */
#include "paint/displays/pose_figure.h"

#include <algorithm>
#include <cmath>

#include "motion/video_frame_size.h"
#include "paint/panels/panel_layout.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

PoseBox poseBox;
int poseBoxLastLeft = 0;

namespace {

constexpr int kPoseBoxSide = 160;  // pixels
constexpr int kPoseBuffer = 2;     // back buffer of the figure
// For a box held at this limit, the 160 pixel side leaves 50 pixels free on its right.
constexpr int kRightInset = 210;   // the box keeps this far from the client's right edge

// A track value in tenths of a degree as radians, in single precision.
float Radians(int16_t tenths) {
    return static_cast<float>(tenths) / 1800.0f * static_cast<float>(M_PI);
}

// Sines and cosines are taken in single precision (sin 90 degrees is 1
// exactly); the products with them are formed in double.
double Sin(float a) {
    return static_cast<double>(std::sin(a));
}
double Cos(float a) {
    return static_cast<double>(std::cos(a));
}

int Trunc(double x) {
    return static_cast<int>(x);
}

// An index outside the tracks gives the same marker as a missing value, so callers need only one
// test.
int16_t TrackAt(const std::vector<FrameTrack>& group, int row, int n) {
    if (row < 0 || row >= static_cast<int>(group.size())) return kUndefinedTrackValue;
    const FrameTrack& t = group[row];
    return n >= 0 && n < static_cast<int>(t.size()) ? t[n] : kUndefinedTrackValue;
}

}  // namespace

// Truncating each product separately can lose a pixel against truncating the sum: at 450 (45
// degrees), x = y = 1 gives 0 + 0 = 0 for x', not trunc(1.41) = 1. The angle is narrowed to 16
// bits, so it must fit that range.
gdi::Point RotateOffset(int angle, float x, float y) {
    const float a = Radians(static_cast<int16_t>(angle));
    const double c = Cos(a), s = Sin(a);
    return {Trunc(x * c) + Trunc(y * s), Trunc(y * c) - Trunc(x * s)};
}

PoseFigureShape PoseFigureOf(const PoseAngles& a, int W, int H) {
    const float roll = Radians(a.roll);
    // A yaw of 900 in a 160 pixel box gives X = 80, which puts the head's centre on the right
    // edge.
    const int X = Trunc(Sin(Radians(a.yaw)) * W * 0.5);
    const int Y = Trunc(Sin(Radians(a.pitch)) * H * 0.5);
    const float fw = static_cast<float>(W), fh = static_cast<float>(H);
    PoseFigureShape s;
    s.centre = {W / 2 + X, H / 2 - Y};
    const float lineLength = fh / 10.0f;
    s.topLine = {s.centre.x + Trunc(Sin(roll) * lineLength),
                 s.centre.y - Trunc(Cos(roll) * lineLength)};
    for (int e = 0; e < 2; ++e) {
        const gdi::Point o = RotateOffset(a.roll, (e == 0 ? -fw : fw) / 8.0f, fh / 6.0f);
        s.eyes[e] = {s.centre.x + o.x, s.centre.y - o.y};
    }
    if (a.size == kUndefinedTrackValue) return s;

    s.hasTorso = true;
    // The size counts ten-thousandths of the box height: 5000 of 160 pixels gives 80. The floor of
    // 1 keeps a zero or negative size from collapsing or inverting the outline.
    const float S = std::max(1.0f, static_cast<float>(a.size) / 10000.0f * fh);
    float D = fw / 4.0f;
    // The stored width widens a base of a quarter box: at 160 pixels, 500 gives 20 + 40 = 60,
    // while a missing width keeps 40.
    if (a.width != kUndefinedTrackValue) D = static_cast<float>(a.width) / 1000.0f * fw / 4.0f + D;
    // The torso hangs one eighth of the box width below the head's centre,
    // along the tilted axis.
    const int ax = X - Trunc(Sin(roll) * W * 0.125);
    // ax and ay count from the box centre with y up; the loop below flips them to screen rows.
    // Upright with zero pitch at 160 pixels, ay is -20, so the torso's origin is on row 100.
    const int ay = Y - Trunc(Cos(roll) * W * 0.125);
    const float neck = fw / 24.0f;
    // The outline runs from S/3 above the shoulder line to 2S/3 below it, S in all. The seventh
    // corner repeats the first to close the path.
    const struct {
        float x, y;
    } corners[7] = {{neck, S / 3.0f},          {-neck, S / 3.0f},        {-D / 2.0f, 0.0f},
                    {-neck, -2.0f * S / 3.0f}, {neck, -2.0f * S / 3.0f}, {D / 2.0f, 0.0f},
                    {neck, S / 3.0f}};
    for (int i = 0; i < 7; ++i) {
        const gdi::Point o = RotateOffset(a.roll, corners[i].x, corners[i].y);
        s.torso[i] = {W / 2 + ax + o.x, H / 2 - ay - o.y};
    }
    return s;
}

std::optional<PoseAngles> PoseAnglesAt(int row, int n) {
    // Person rows other than 0 and 1 have no tracks.
    if (row < 0 || row > 1) return std::nullopt;
    const DisplayRecord rec = PaintedRecord();
    const MotionTracks& m = rec.motion;
    PoseAngles a;
    a.roll = TrackAt(m.angleTracks[0], row, n);
    a.pitch = TrackAt(m.angleTracks[1], row, n);
    a.yaw = TrackAt(m.angleTracks[2], row, n);
    // A row without all three angles shows only the frame, as a missing roll does.
    for (int16_t angle : {a.roll, a.pitch, a.yaw}) {
        if (angle == kUndefinedTrackValue) return std::nullopt;
    }
    // These two may be missing without hiding the figure: no size drops the torso, no width keeps
    // its base span.
    a.size = TrackAt(m.angleAux1, row, n);
    a.width = TrackAt(m.angleAux2, row, n);
    return a;
}

namespace {

void PlacePoseBox(PanelView& v) {
    poseBox.width = poseBox.height = kPoseBoxSide;
    poseBox.top = PicturesTop(v);
    v.layoutY = poseBox.top;
    // Right of the videos' frames, and of the pictures the layout placed.
    int left = std::max((videoFrameWidth[0] + videoFrameWidth[1] + 20) * v.showVideo + 10,
                        v.picturesRight);
    if (left < v.panelRects[kSlotWaveform].left) {
        left = v.panelRects[kSlotWaveform].left;
    } else if (left > v.clientRect.right - kRightInset) {
        left = v.clientRect.right - kRightInset;
    }
    poseBox.left = left;
}

void DrawFigure(gdi::Dc& dc, const PoseFigureShape& s) {
    dc.SelectPen(&penBlack1);
    dc.MoveTo(s.centre.x, s.centre.y);
    dc.LineTo(s.topLine.x, s.topLine.y);
    dc.SelectBrush(&brushGrey);
    for (const gdi::Point& p : {s.centre, s.eyes[0], s.eyes[1]})
        dc.Ellipse(p.x - 2, p.y - 2, p.x + 2, p.y + 2);
    // Without a size the torso points were never computed.
    if (!s.hasTorso) return;
    dc.MoveTo(s.torso[0].x, s.torso[0].y);
    for (int i = 1; i < 7; ++i) dc.LineTo(s.torso[i].x, s.torso[i].y);
}

}  // namespace

void DrawPoseFigure(PanelView& v, int frame, int row) {
    // The refresh must precede the placement, which limits the box by the client's right edge.
    v.clientRect = v.GetClientRect();
    PlacePoseBox(v);
    const int W = poseBox.width, H = poseBox.height;
    gdi::Dc& dc = v.memDC[kPoseBuffer];
    // The erasing patch uses the figure's own back buffer, so it has to be copied out before the
    // new frame is painted there.
    if (poseBox.left != poseBoxLastLeft) {
        dc.SelectPen(&v.penBackground);
        dc.SelectBrush(&v.brushBackground);
        dc.Rectangle(0, 0, W + 1, H + 1);
        v.ClientDc().BitBlt(poseBoxLastLeft, poseBox.top, W + 1, H + 1, dc, 0, 0);
        poseBoxLastLeft = poseBox.left;
    }
    dc.SelectPen(&penBlack1);
    dc.SelectBrush(&v.brushBoxBackground);
    dc.Rectangle(0, 0, W + 1, H);

    // The 64-bit product avoids overflow before the division: a rate of 25 at frame 130 gives 3250
    // / 100 = row 32.
    const int64_t rows =
        int64_t{DisplayRecord(PaintedRecord()).motion.motionFrameRate} * frame / 100;
    if (rows <= 0) return;
    const int n = static_cast<int>(std::min<int64_t>(rows, INT32_MAX));
    if (const std::optional<PoseAngles> a = PoseAnglesAt(row, n)) {
        DrawFigure(dc, PoseFigureOf(*a, W, H));
    }
    v.ClientDc().BitBlt(poseBox.left, poseBox.top, W + 1, H + 1, dc, 0, 0);
}

}  // namespace kelvora
