/*
 * Paints a plan of the room: it fits a picture with the room's proportions into the window, maps
 * millimetres to pixels and draws field, axes and contents into one back buffer before copying the
 * result to the client. DrawRoomView first builds a projection without a pixel size, uses its
 * extents to place the slot, and then gives the slot's size back to the projection, so placement
 * must come before any drawing. The drawing helpers take points relative to the room's lower
 * corner, as RoomRelative yields them, and pass them through RoomProjection::Project.
 * PlaceRoomView does the placement alone.
 */
#include "paint/room/room_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "base/busy_scope.h"
#include "motion/video_frame_size.h"
#include "paint/panels/panel_layout.h"
#include "paint/panels/panel_painter.h"
#include "paint/room/room_view_people.h"
#include "paint/room/room_view_scene.h"
#include "paint/room/room_view_sounds.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

constexpr int kRoomBuffer = 7;     // back buffer of the room picture
constexpr int kRightMargin = 140;  // pixels kept free right of a height-limited picture
// The text box has a fixed pixel size, whatever the font size; RoomText centres it on its point.
constexpr int kTextBoxWidth = 300;
constexpr int kTextBoxHeight = 40;
constexpr int kGridStep = 1000;         // mm
constexpr float kAxisLength = 500.0f;   // mm
constexpr double kOfflineWindow = 0.2;  // s: age of the sound and people data drawn
constexpr double kOnlineWindow = 0.6;

// trunc(x) as a pixel; values far outside any picture are held at a bound
// that every drawing call clips.
int TruncPixel(float x) {
    // The bound is tested before the cast because converting a float outside the int range is
    // undefined. The negated comparison also sends NaN to the lower bound.
    constexpr float kLimit = 1.0e8f;
    if (!(x > -kLimit)) return static_cast<int>(-kLimit);
    if (x > kLimit) return static_cast<int>(kLimit);
    return static_cast<int>(x);
}

// The grid's 1 m lines across one unturned axis from `lo` to `hi` mm, drawn at
// positions trunc((g - lo) / extent x pixels) by `line`.
template <class Line>
void GridLines(int lo, int hi, float extent, int pixels, Line line) {
    // The division truncates towards zero: lo = -2500 starts at -2000, while lo = 2500 also starts
    // at 2000, which gives a negative position outside the picture. With lo = -2500, an extent of
    // 5500 and 550 pixels, the first line falls on pixel 50. The 64-bit counter cannot overflow
    // near the top of the int range.
    for (int64_t g = static_cast<int64_t>(lo / kGridStep) * kGridStep; g < hi; g += kGridStep) {
        line(TruncPixel(static_cast<float>(g - lo) / extent * static_cast<float>(pixels)));
    }
}

}  // namespace

// True when the turn swaps the room's axes in the picture. -90 and 270 are the same turn and both
// spellings are accepted.
bool QuarterTurn(int rotation) {
    return rotation == 90 || rotation == -90 || rotation == 270;
}

// One instance, created on the first call and kept until the program ends, so a font selected from
// it by address stays valid after the drawing function returns.
RoomScratch& RoomScratchObjects() {
    static RoomScratch scratch;
    return scratch;
}

// Moves the origin to the room's lower corner, the form Project expects.
linalg::Point3 RoomRelative(float x, float y, float z) {
    return {x - static_cast<float>(roomX[0]), y - static_cast<float>(roomY[0]),
            z - static_cast<float>(roomZ[0])};
}

linalg::RotationMatrix3x3 PoseMatrix(float rotXDeg, float rotYDeg, float rotZDeg) {
    const auto radians = [](float deg) {
        return static_cast<float>(deg / 180.0 * std::numbers::pi);
    };
    linalg::RotationMatrix3x3 R;
    linalg::RotationMatrix3(R, radians(rotXDeg), radians(rotYDeg), radians(rotZDeg));
    return R;
}

// Sets only the diagonal, so it relies on a new matrix holding zeros elsewhere.
linalg::RotationMatrix3x3 IdentityMatrix() {
    linalg::RotationMatrix3x3 identity;
    identity.m[0] = identity.m[4] = identity.m[8] = 1.0f;
    return identity;
}

// The angle is in radians from the room's x axis and the length in mm: angle 0 and length 500 draw
// from p to a point 500 mm further along x.
void RoomPointer(const RoomScene& s, linalg::Point3 p, float length, double angle,
                 const gdi::Pen& pen) {
    const linalg::Point3 tip{static_cast<float>(length * std::cos(angle)),
                             static_cast<float>(length * std::sin(angle)), p.z};
    RoomLineLocal(s.dc, s.proj, {0.0f, 0.0f, p.z}, tip, IdentityMatrix(), p, pen);
}

// Turns the point, shifts it back into positive coordinates and scales it by the extents, which
// must not be zero. The row is subtracted from the height because pixel rows grow downwards.
// Unturned, in a room of 6000 x 4000 mm on 600 x 400 pixels, the point (1500, 1000) lands on (150,
// 300).
gdi::Point RoomProjection::Project(linalg::Point3 p) const {
    const float* m = P.m;
    const float u = m[0] * p.x + m[1] * p.y + m[2] * p.z + ox;
    const float v = m[3] * p.x + m[4] * p.y + m[5] * p.z + oy;
    return gdi::Point{TruncPixel(u / W * static_cast<float>(width)),
                      height - TruncPixel(v / H * static_cast<float>(height))};
}

// The pixel size may be 0 when only the extents W and H are wanted, since nothing is divided here.
// Taking absolute differences keeps the extents positive even if the bounds are swapped.
RoomProjection MakeRoomProjection(int width, int height) {
    RoomProjection proj;
    proj.width = width;
    proj.height = height;
    const float r =
        static_cast<float>(static_cast<float>(roomRotation) / 180.0f * std::numbers::pi);
    linalg::RotationMatrix3(proj.P, 0.0f, 0.0f, r);
    const float dx = std::fabs(static_cast<float>(roomX[2]) - static_cast<float>(roomX[0]));
    const float dy = std::fabs(static_cast<float>(roomY[2]) - static_cast<float>(roomY[0]));
    proj.dz = std::fabs(static_cast<float>(roomZ[2]) - static_cast<float>(roomZ[0]));
    const bool quarter = QuarterTurn(roomRotation);
    proj.W = quarter ? dy : dx;
    proj.H = quarter ? dx : dy;
    // A turn about the corner moves the room to negative coordinates, and the offset brings it
    // back. At 90 degrees u is -y, so a room 4000 mm deep spans -4000 to 0 and adding W = 4000
    // makes it 0 to 4000. At other angles the offsets keep their initial values.
    if (roomRotation == 90) {
        proj.ox = proj.W;
    } else if (roomRotation == 180) {
        proj.ox = proj.W;
        proj.oy = proj.H;
    } else if (roomRotation == -90 || roomRotation == 270) {
        proj.oy = proj.H;
    }
    return proj;
}

// In tracker mode 1 the moment is the wall clock and the sample is ignored. Otherwise it is the
// sample's time plus the recording start: sample 24000 at 16000 Hz with a start of 1000 s and 250
// ms gives 1001.75, split into 1001 s and 750 ms. A missing sampling rate or tracker contributes
// 0.
RoomMoment RoomMomentOf(int sample) {
    RoomMoment m;
    if (audioTrackerMode == 1) {
        const clock::WallTime wall = clock::NowWall();
        m.seconds = wall.seconds;
        m.ms = wall.ms;
    } else {
        const DisplayRecord& rec = PaintedRecord();
        const float offset = rec.sampfreq > 0.0f ? static_cast<float>(sample) / rec.sampfreq : 0.0f;
        // Kept in double, since a float has too few digits for a large count of seconds together
        // with its milliseconds.
        double start = 0.0;
        if (myAudioTracker.Exists()) {
            start = static_cast<double>(myAudioTracker->recordingStartTime) +
                    myAudioTracker->recordingStartMs / 1000.0;
        }
        const double t = offset + start;
        m.seconds = static_cast<int64_t>(t);
        m.ms = static_cast<int>((t - static_cast<double>(m.seconds)) * 1000.0);
    }
    // Rebuilt from the two parts in both modes, so that it agrees with the truncated milliseconds.
    m.now = m.ms / 1000.0 + static_cast<double>(m.seconds);
    return m;
}

// The radius is scaled by the vertical scale: 100 mm in a 4000 mm room 400 pixels high is 10
// pixels. The minimum of 1 keeps small circles visible.
void RoomCircle(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p, const gdi::Pen& pen,
                const gdi::Brush& brush, float radiusMm) {
    dc.SelectPen(&pen);
    dc.SelectBrush(&brush);
    const int r = std::max(1, TruncPixel(radiusMm / proj.H * static_cast<float>(proj.height)));
    const gdi::Point c = proj.Project(p);
    dc.Ellipse(c.x - r, c.y - r, c.x + r, c.y + r);
}

void RoomLine(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 a, linalg::Point3 b,
              const gdi::Pen& pen) {
    dc.SelectPen(&pen);
    const gdi::Point from = proj.Project(a);
    const gdi::Point to = proj.Project(b);
    dc.MoveTo(from.x, from.y);
    dc.LineTo(to.x, to.y);
}

// The end points are in an object's own frame: they are first turned by M and then moved by t. The
// other order would swing the object's position around the room's corner.
void RoomLineLocal(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 a, linalg::Point3 b,
                   const linalg::RotationMatrix3x3& M, linalg::Point3 t, const gdi::Pen& pen) {
    linalg::Point3 ra, rb;
    linalg::MultiplyMatrix3Vector(a, M, ra);
    linalg::MultiplyMatrix3Vector(b, M, rb);
    linalg::AddVector3(ra, t);
    linalg::AddVector3(rb, t);
    RoomLine(dc, proj, ra, rb, pen);
}

void RoomText(ViewState& v, gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p,
              std::string_view text, float sizeMm) {
    // Used as the character width, with the height 2.5 times that: 80 mm in a 4000 mm room 400
    // pixels high gives a font 8 wide and 20 high.
    const int h = std::max(1, TruncPixel(sizeMm / proj.H * static_cast<float>(proj.height)));
    gdi::Font font = v.baseLogFont;
    font.width = h;
    font.height = 5 * h / 2;
    font.weight = gdi::kWeightBold;
    // The font is selected by address, so it is copied into the view, which outlives this call,
    // unlike the local. Each call overwrites infoFont.
    v.infoFont = font;
    dc.SelectFont(&v.infoFont);
    dc.SetBkMode(gdi::BkMode::kTransparent);
    const gdi::Point c = proj.Project(p);
    const gdi::Rect box{c.x - kTextBoxWidth / 2, c.y - kTextBoxHeight / 2, c.x + kTextBoxWidth / 2,
                        c.y + kTextBoxHeight / 2};
    dc.DrawText(text, box, gdi::kDtCenter | gdi::kDtVCenter | gdi::kDtSingleLine);
}

void RoomPixel(gdi::Dc& dc, const RoomProjection& proj, linalg::Point3 p, gdi::Colour colour) {
    const gdi::Point c = proj.Project(p);
    dc.SetPixel(c.x, c.y, colour);
}

namespace {

// Slot 36 from `top` to 20 rows above the client's bottom, beside the video
// frames and the sound-localisation map, with the room's proportions. False
// when the window leaves no area or the room has no extent on a displayed axis.
bool PlaceRoomViewAt(ViewState& v, int top, float W, float H) {
    // The show flags act as factors, so a hidden picture reserves no space; this depends on their
    // being 0 or 1.
    const int mapSpace = (v.panelRects[kSlotSoundLocFrame].height + 10) * v.showSoundLocFrame;
    const int videoSpace = (videoFrameWidth[0] + videoFrameWidth[1] + 20) * v.showVideo;
    const int availW = v.clientRect.right - videoSpace - mapSpace - kRightMargin;
    const int availH = v.clientRect.bottom - top - 20;

    PanelRect& slot = v.panelRects[kSlotRoom];
    // Cleared first, so a failed placement leaves an empty slot instead of the previous rectangle.
    // The tests that follow also protect the divisions below.
    slot = PanelRect{};
    if (availW <= 0 || availH <= 0 || !(W > 0.0f) || !(H > 0.0f)) return false;
    int left = 0, width = 0, height = 0;
    // Compares the proportions to find the limiting side. For a 6000 x 4000 room, an area of 1000
    // x 400 is wide enough (2.5 against 1.5) and gives 600 x 400, while 500 x 400 (1.25) is
    // limited by its width and gives 500 x 333.
    if (static_cast<float>(availW) / static_cast<float>(availH) >= W / H) {
        height = availH;
        width = TruncPixel(static_cast<float>(availH) * (W / H));
        left = audioTrackerMode == 1 ? 10 : v.clientRect.right - width - kRightMargin;
    } else {
        width = availW;
        height = TruncPixel(H / W * static_cast<float>(availW));
        left = videoSpace + 10 + mapSpace;
    }
    // Truncation can bring the derived side to 0 in a very elongated room.
    if (width <= 0 || height <= 0) return false;
    slot = PanelRect{left, top + height, width, height};
    return true;
}

// The white field in a black frame and the 1 m grid along the unturned axes.
void DrawRoomField(gdi::Dc& dc, const RoomProjection& proj) {
    const int w = proj.width, h = proj.height;
    dc.SelectPen(&penBlack1);
    dc.SelectBrush(&brushWhite);
    // One pixel larger each way than the picture, matching the size copied to the window.
    dc.Rectangle(0, 0, w + 1, h + 1);

    const bool quarter = QuarterTurn(roomRotation);
    // Under a quarter turn the horizontal axis shows the room's y, so the bounds swap just as W
    // and H do.
    const int hMin = quarter ? roomY[0] : roomX[0], hMax = quarter ? roomY[2] : roomX[2];
    const int vMin = quarter ? roomX[0] : roomY[0], vMax = quarter ? roomX[2] : roomY[2];
    dc.SelectPen(&penDotBlack);
    GridLines(hMin, hMax, proj.W, w, [&](int x) {
        dc.MoveTo(x, 0);
        dc.LineTo(x, h + 1);
    });
    GridLines(vMin, vMax, proj.H, h, [&](int y) {
        dc.MoveTo(0, h - y);
        dc.LineTo(w + 1, h - y);
    });
}

// The world's x (red) and y (green) axes from its origin, 500 mm long.
void DrawOriginAxes(gdi::Dc& dc, const RoomProjection& proj) {
    const linalg::RotationMatrix3x3 identity = IdentityMatrix();
    // The world's origin as seen from the room's lower corner: with roomX[0] = -2000 it lies at x
    // = 2000.
    const linalg::Point3 origin{-static_cast<float>(roomX[0]), -static_cast<float>(roomY[0]),
                                -static_cast<float>(roomZ[0])};
    RoomLineLocal(dc, proj, {}, {kAxisLength, 0.0f, 0.0f}, identity, origin, penRed2);
    RoomLineLocal(dc, proj, {}, {0.0f, kAxisLength, 0.0f}, identity, origin, penGreen2);
}

// What is located in the room, in stacking order: sounds, gaze target,
// people, source points, directions, engines, sensors or arrays, legend.
void DrawRoomContents(RoomScene& s) {
    DrawTrackerSoundLoc(s);
    DrawGazeTarget(s);
    DrawPeople(s);
    DrawOfflineSourcePoints(s);
    DrawSeparationDirection(s);
    DrawArrayDirectionLines(s);
    DrawOnlineEngines(s);
    DrawRoomSensors(s);
    // Last, so that nothing else covers it.
    if (s.v.showDirectionLines == 1) DrawHeightLegend(s);
}

// The room map's top: below the frame display and its controls, or where the
// teleoperation view puts it.
int RoomViewTop(const ViewState& v) {
    return v.teleopMode == 0 ? PicturesTop(v) : v.displaysTop;
}

}  // namespace

// Works from the stored clientRect without refreshing it, so that must already be current. Only
// the extents of the projection are used here.
bool PlaceRoomView(ViewState& v) {
    const RoomProjection proj = MakeRoomProjection(0, 0);
    return PlaceRoomViewAt(v, RoomViewTop(v), proj.W, proj.H);
}

void DrawRoomView(PanelView& v, int sample) {
    RoomProjection proj = MakeRoomProjection(0, 0);
    BusyScope busy(roomViewBusy);
    // Without entry the view is left untouched, including layoutY and the slot.
    if (!busy.Entered()) return;
    // Read again before placing, because the available area is computed from it.
    v.clientRect = v.GetClientRect();
    v.layoutY = RoomViewTop(v);
    if (PlaceRoomViewAt(v, v.layoutY, proj.W, proj.H)) {
        const PanelRect& slot = v.panelRects[kSlotRoom];
        // Must be set before any drawing, since Project and the radius and font sizes scale by it.
        proj.width = slot.width;
        proj.height = slot.height;
        gdi::Dc& dc = v.memDC[kRoomBuffer];
        DrawRoomField(dc, proj);
        DrawOriginAxes(dc, proj);
        // The moment is taken once for the scene, so the contents are drawn for the same time even
        // when the wall clock is the source.
        RoomScene scene{v,      dc,
                        proj,   RoomMomentOf(sample),
                        sample, audioTrackerMode == 1 ? kOnlineWindow : kOfflineWindow};
        DrawRoomContents(scene);
        // The extra column and row carry the right and bottom edges of the frame. When placement
        // fails this copy is skipped and the window keeps its pixels.
        v.ClientDc().BitBlt(slot.left, slot.baseY - slot.height, slot.width + 1, slot.height + 1,
                            dc, 0, 0);
    }
}

}  // namespace kelvora
