/*
 * Draws the eyes and mouth of the video frame that goes with a sample, scaled into the box of the
 * frame ACF slot. DrawFaceLandmarks paints the empty box, FaceRowAt turns the sample into a row of
 * the face data, MakeMapping derives scale and centre from four corner points of that row, and
 * DrawContour joins the mapped points. If a row or one of the four corners is missing, the box
 * stays empty.
 */
#include "paint/displays/face_landmarks.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

// The three contours, each drawn as one line through its points in order.
constexpr int kEye1[] = {0, 4, 2, 6, 1, 7, 3, 5, 0};
constexpr int kEye2[] = {8, 12, 10, 14, 9, 15, 11, 13, 8};
// Four contours of five points each between the mouth corners 16 and 17.
constexpr int kMouth[] = {16, 30, 22, 18, 26, 34, 17, 37, 29, 21, 25, 33, 16,
                          31, 23, 19, 27, 35, 17, 36, 28, 20, 24, 32, 16};

struct Landmark {
    float x = 0.0f;
    float y = 0.0f;
    bool present = false;
};

// A point counts as absent when its track has no such row or both coordinates are -1; a single -1
// is still a position. The row must not be negative, which DrawFaceLandmarks checks beforehand.
Landmark LandmarkOf(const AudioVisualBlock& av, int k, int row) {
    const std::vector<int16_t>& xs = av.facePointX[k];
    const std::vector<int16_t>& ys = av.facePointY[k];
    if (row >= static_cast<int>(xs.size()) || row >= static_cast<int>(ys.size())) return {};
    const int16_t x = xs[row], y = ys[row];
    return {static_cast<float>(x), static_cast<float>(y), !(x == -1 && y == -1)};
}

// Image pixels to the box: the eye-corner span times 1.2 fills the box, the
// point halfway between the eyes' and the mouth's middles at its centre.
struct FaceMapping {
    float cx = 0.0f, cy = 0.0f;
    float sx = 0.0f, sy = 0.0f;  // box pixels per image pixel
    int x0 = 0, y0 = 0;          // the box's centre

    gdi::Point Map(const Landmark& p) const {
        return {x0 + static_cast<int>((p.x - cx) * sx), y0 + static_cast<int>((p.y - cy) * sy)};
    }
};

bool MakeMapping(const AudioVisualBlock& av, int row, const PanelRect& box, FaceMapping& m) {
    const Landmark e0 = LandmarkOf(av, 0, row), e9 = LandmarkOf(av, 9, row);
    const Landmark m16 = LandmarkOf(av, 16, row), m17 = LandmarkOf(av, 17, row);
    if (!e0.present || !e9.present || !m16.present || !m17.present) return false;
    // Eye corners at (100, 100) and (200, 100) give u = 120, so a box 240 wide is drawn at 2 box
    // pixels per image pixel.
    const float u = 1.2f * std::sqrt((e9.x - e0.x) * (e9.x - e0.x) + (e9.y - e0.y) * (e9.y - e0.y));
    // Coinciding eye corners would make the scale below divide by zero.
    if (!(u > 0.0f)) return false;
    m.cx = ((m16.x + m17.x) / 2.0f + (e0.x + e9.x) / 2.0f) / 2.0f;
    m.cy = ((m16.y + m17.y) / 2.0f + (e0.y + e9.y) / 2.0f) / 2.0f;
    m.sx = static_cast<float>(box.width) / u;
    m.sy = static_cast<float>(box.height) / u;
    m.x0 = box.left + box.width / 2;
    // baseY is the box's bottom edge and y grows downwards, so the centre lies above it.
    m.y0 = box.baseY - box.height / 2;
    return true;
}

template <size_t N>
void DrawContour(gdi::Dc& dc, const AudioVisualBlock& av, int row, const FaceMapping& m,
                 const int (&points)[N]) {
    bool penDown = false;
    for (int k : points) {
        const Landmark p = LandmarkOf(av, k, row);
        if (!p.present) {
            penDown = false;  // no line to or from a missing point
            continue;
        }
        const gdi::Point q = m.Map(p);
        if (penDown) {
            dc.LineTo(q.x, q.y);
        } else {
            dc.MoveTo(q.x, q.y);
            penDown = true;
        }
    }
}

}  // namespace

// Returns the first row whose time, counted from the first audio time, is later than the sample,
// or -1 if there is none. Sample 8000 at 16000 Hz is 500 ms; rows at 480 and 513 ms give row 1.
int FaceRowAt(const AudioVisualBlock& av, int sample, float fs) {
    if (av.audioTime.empty() || !(fs > 0.0f)) return -1;
    const int rows = std::min(av.faceCount, static_cast<int>(av.faceTime.size()));
    const int ms = static_cast<int>(sample * 1000.0 / fs);
    for (int i = 0; i < rows; ++i) {
        if (av.faceTime[i] - av.audioTime[0] > ms) return i;
    }
    return -1;
}

void DrawFaceLandmarks(PanelView& v, int sample) {
    v.clientRect = v.GetClientRect();
    const PanelRect& box = v.panelRects[kSlotFrameAcf];
    gdi::Dc& dc = v.ClientDc();
    // The box is painted before any check, so the previous face disappears even when no new one
    // can be drawn.
    dc.SelectPen(&penBlack1);
    dc.SelectBrush(&v.brushBoxBackground);
    dc.Rectangle(box.left, box.baseY + 1, box.left + box.width + 1, box.baseY - box.height);
    dc.SelectPen(&penRed1);

    if (nSignal < 1 || nSignal > ShownRecordCount()) return;
    const DisplayRecord& rec = ShownRecord(nSignal - 1);
    const AudioVisualBlock& av = rec.options.avBlock;
    const int row = FaceRowAt(av, sample, rec.sampfreq);
    FaceMapping m;
    if (row < 0 || !MakeMapping(av, row, box, m)) return;
    DrawContour(dc, av, row, m, kEye1);
    DrawContour(dc, av, row, m, kEye2);
    DrawContour(dc, av, row, m, kMouth);
}

}  // namespace kelvora
