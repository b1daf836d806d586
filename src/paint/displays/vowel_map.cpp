#include "paint/displays/vowel_map.h"

#include <algorithm>
#include <cmath>

#include "analysis/frame/auditory_scale.h"
#include "analysis/record/frame_track.h"
#include "base/control_ids.h"
#include "paint/panels/frame_curves.h"
#include "paint/panels/panel_painter.h"
#include "paint/panels/sonogram_overlays.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

gdi::Point vowelMapPrevPoint;
char vowelMapPrevClass = 0;

namespace {

constexpr int kMapBuffer = 1;
constexpr int kFaceBuffer = 0;
constexpr float kF1Low = 200.0f, kF1High = 1500.0f;  // Hz at the map's left and right edge
constexpr float kF2Low = 500.0f, kF2High = 4000.0f;  // Hz at its bottom and top
constexpr int kNeutralCorner = 127;                  // lip corner command at rest
constexpr double kPixelLimit = 1.0e6;                // far enough outside any map

// The vowel map's own speaker constants: b = 10 - 3 log10 c, the cross and
// the mel boundary at 75 degrees.
constexpr VowelBoundaryShape kVowelMapBoundary{10.0, 3.0, 5.0 * M_PI / 12.0};

struct ReferenceVowel {
    const char* label;
    float f1, f2;  // Hz
};
// Two sets of the five vowels.
constexpr ReferenceVowel kReferenceVowels[] = {
    {"a", 750, 1100},  {"e", 500, 1900}, {"i", 280, 2200}, {"o", 480, 850},  {"u", 310, 1100},
    {"a", 1050, 1500}, {"e", 550, 2400}, {"i", 300, 2800}, {"o", 500, 1000}, {"u", 350, 1200},
};

// trunc(t) for a map position; values far outside (or not a number) are cut
// so that the conversion stays defined.
int Truncate(double t) {
    if (!(t == t)) return static_cast<int>(-kPixelLimit);
    return static_cast<int>(std::clamp(t, -kPixelLimit, kPixelLimit));
}

float Scaled(int mel, float hz) {
    return mel == 1 ? HzToMel(hz) : std::log10(hz);
}

int16_t ValueAt(const FrameTrack& track, int f) {
    return f >= 0 && f < static_cast<int>(track.size()) ? track[f] : kUndefinedTrackValue;
}

// The frame's F1 and F2 in Hz, false when the record has no formant values for it.
bool FormantsOf(const DisplayRecord& rec, int frame, float& f1, float& f2, int16_t raw[2]) {
    if (rec.formant.size() < 2 || rec.framelength <= 0) return false;
    for (int j = 0; j < 2; ++j) {
        const FrameTrack& t = rec.formant[j];
        if (frame >= static_cast<int>(t.size())) return false;
        raw[j] = t[frame];
    }
    f1 = static_cast<float>(raw[0]) * rec.sampfreq / static_cast<float>(rec.framelength);
    f2 = static_cast<float>(raw[1]) * rec.sampfreq / static_cast<float>(rec.framelength);
    return true;
}

class VowelMapPainter {
  public:
    VowelMapPainter(PanelView& v, const DisplayRecord& rec)
        : v_(v),
          rec_(rec),
          slot_(v.panelRects[kSlotVowelMap]),
          W_(slot_.width),
          H_(slot_.height),
          mel_(rec.options.lipsync.melFormantScale),
          c_(rec.options.lipsync.centerF1),
          dc_(v.memDC[kMapBuffer]) {}

    void ResetIfAsked() {
        if (v_.vowelMapDirty != 1) return;
        dc_.SelectPen(&v_.penBackground);
        dc_.SelectBrush(&v_.brushBackground);
        dc_.Rectangle(0, 0, W_ + 1, H_ + 1);
        dc_.SelectPen(&penBlack1);
        dc_.MoveTo(0, 0);
        dc_.LineTo(0, H_);
        dc_.LineTo(W_ + 1, H_);
        v_.vowelMapDirty = 0;
    }

    void ReferenceLabels() {
        dc_.SelectPen(&penBlack1);
        dc_.SetTextAlign(gdi::kTaCenter | gdi::kTaBaseline);
        dc_.SetBkMode(gdi::BkMode::kTransparent);
        for (const ReferenceVowel& r : kReferenceVowels) {
            gdi::Point p = Point(r.f1, r.f2);
            // Only the right and top edges hold a label inside the map.
            p.x = std::min(p.x, W_);
            p.y = std::min(p.y, H_);
            dc_.TextOut(p.x, H_ - p.y + 6, r.label);
        }
    }

    // The centre cross at (c, 2.9 c), its arms k H long at 75 degrees.
    void CentreCross() {
        const double a = kVowelMapBoundary.base - kVowelMapBoundary.logSlope * std::log10(c_);
        const double k = 0.8 / a;
        const gdi::Point centre = Point(c_, CentreF2());
        const int d1 = Truncate(H_ * k * std::cos(kVowelMapBoundary.angle));
        const int d2 = Truncate(H_ * k * std::sin(kVowelMapBoundary.angle));
        dc_.SelectPen(&penBlack1);
        Segment({centre.x + d1, centre.y - d2}, {centre.x - d1, centre.y + d2});
        Segment({centre.x + d2, centre.y + d1}, {centre.x - d2, centre.y - d1});
    }

    // The log-scale boundary and the F1 = 200 Hz edge, dotted.
    void DottedLines() {
        const double a = kVowelMapBoundary.base - kVowelMapBoundary.logSlope * std::log10(c_);
        const float f2c = CentreF2();
        const float top = static_cast<float>(std::pow(10.0, 0.9 / a)) * f2c;
        dc_.SelectPen(&penDotBlack);
        Segment(Point(kF1Low, top), Point(4.0f * c_, f2c));
        Segment(Point(kF1Low, kF2High), Point(kF1Low, kF2Low));
    }

    // Recolours the last red dot, then adds the frame's point in red when it
    // is valid.
    void FramePoint(int frame) {
        float f1 = 0.0f, f2 = 0.0f;
        int16_t raw[2] = {0, 0};
        gdi::Point p;
        bool valid = FormantsOf(rec_, frame, f1, f2, raw) && raw[0] > 0 && raw[1] > 0;
        if (valid) {
            p = Point(f1, f2);
            valid = p.x > 0 && p.x < W_ && p.y > 0 && p.y < H_ &&
                    ValueAt(rec_.sonorantPower, frame) > rec_.options.powerThreshold;
        }
        const bool grey = vowelMapPrevClass == 'g';
        Dot(vowelMapPrevPoint, grey ? penGrey1 : penBlue1, grey ? brushGrey : brushBlue);
        if (!valid) return;
        vowelMapPrevPoint = p;
        const VowelBoundary boundary = MakeVowelBoundary(c_, mel_, kVowelMapBoundary);
        vowelMapPrevClass = boundary.Qualifies(f1, f2) ? 'r' : 'g';
        Dot(p, penRed1, brushRed);
    }

    void CopyMap() {
        v_.ClientDc().BitBlt(slot_.left, slot_.baseY - H_, W_ + 1, H_ + 1, dc_, 0, 0);
    }

  private:
    gdi::Point Point(float f1, float f2) const { return VowelMapPoint(v_, mel_, f1, f2); }
    float CentreF2() const { return static_cast<float>(2.9 * static_cast<double>(c_)); }

    // A line between two map points (y counted up from the bottom row).
    void Segment(gdi::Point from, gdi::Point to) {
        dc_.MoveTo(from.x, H_ - from.y);
        dc_.LineTo(to.x, H_ - to.y);
    }
    void Dot(gdi::Point p, const gdi::Pen& pen, const gdi::Brush& brush) {
        dc_.SelectPen(&pen);
        dc_.SelectBrush(&brush);
        dc_.Ellipse(p.x - 1, H_ - p.y - 1, p.x + 2, H_ - p.y + 2);
    }

    PanelView& v_;
    const DisplayRecord rec_;  // a copy: the caller's may be a temporary
    const PanelRect& slot_;
    int W_, H_;
    int mel_;
    float c_;
    gdi::Dc& dc_;
};

// The lip-sync mouth of a frame: its opening and corner shift in pixels. A
// frame without lip commands gets the neutral mouth.
struct Mouth {
    int opening = 2;
    int cornerShift = 0;
};

Mouth MouthOf(const DisplayRecord& rec, int frame, int W, int H) {
    Mouth m;
    const std::vector<FrameTrack>& lips = rec.motion.lipTracks;
    if (lips.size() < 2) return m;
    const int16_t height = ValueAt(lips[0], frame);
    const int16_t corner = ValueAt(lips[1], frame);
    if (height == kUndefinedTrackValue || corner == kUndefinedTrackValue) return m;
    const int maxHeight = rec.options.lipsync.maxLipHeight;
    if (maxHeight > 0) {
        const int open = Truncate(static_cast<float>(height) / static_cast<float>(maxHeight) *
                                  static_cast<float>(H));
        m.opening = std::max(2, open / 8);
    }
    if (rec.options.lipsync.lipModeJawOnly == 0) {
        m.cornerShift = Truncate((corner - kNeutralCorner) * (1.0 / 128.0) * W * 0.125 / 3.0);
    }
    return m;
}

// The schematic face in back buffer 0: nose, eyes and the mouth outline.
void DrawFace(PanelView& v, const Mouth& m, int W, int H) {
    gdi::Dc& dc = v.memDC[kFaceBuffer];
    dc.SelectPen(&v.penBackground);
    dc.SelectBrush(&v.brushBackground);
    dc.Rectangle(0, 0, W + 1, H + 1);

    dc.SelectPen(&penBlack1);
    dc.SelectBrush(&brushGrey);
    const int cx = W / 2, cy = H / 2;
    dc.MoveTo(cx, cy);
    dc.LineTo(cx, cy - H / 10);
    dc.Ellipse(cx - 2, cy - 2, cx + 2, cy + 2);
    const int ey = cy - H / 6;
    for (int x : {cx - W / 8, cx + W / 8}) dc.Ellipse(x - 2, ey - 2, x + 2, ey + 2);

    const int o = m.opening, w = m.cornerShift;
    const int my = Truncate(o / 3 + 0.5 * H + 0.125 * H);
    const int top = my - o / 3;
    const int bottom = my + 2 * o / 3;
    const int mx = W / 2, e = W / 24, q = W / 8;
    const gdi::Point outline[] = {{mx + e, top},    {mx - e, top},    {mx - q - w, my},
                                  {mx - e, bottom}, {mx + e, bottom}, {mx + q + w, my},
                                  {mx + e, top}};
    dc.MoveTo(outline[0].x, outline[0].y);
    for (int i = 1; i < 7; ++i) dc.LineTo(outline[i].x, outline[i].y);
}

}  // namespace

gdi::Point VowelMapPoint(const ViewState& v, int mel, float f1Hz, float f2Hz) {
    const PanelRect& slot = v.panelRects[kSlotVowelMap];
    const float x = (Scaled(mel, f1Hz) - Scaled(mel, kF1Low)) /
                    (Scaled(mel, kF1High) - Scaled(mel, kF1Low)) * static_cast<float>(slot.width);
    const float y = (Scaled(mel, f2Hz) - Scaled(mel, kF2Low)) /
                    (Scaled(mel, kF2High) - Scaled(mel, kF2Low)) * static_cast<float>(slot.height);
    return {Truncate(x), Truncate(y)};
}

void DrawVowelMap(PanelView& v, int frame) {
    const DisplayRecord& rec = PaintedRecord();
    if (v.showFormant == 0 || frame < 0 || rec.frameshift <= 0 || frame > FrameCount(rec)) {
        return;
    }
    v.clientRect = v.GetClientRect();

    VowelMapPainter map(v, rec);
    map.ResetIfAsked();
    SetValueBox(v, kBoxCenterF1, "%.0f Hz",
                10.0f * static_cast<float>(v.PanelSpin(kSpinCenterF1).GetPos()));
    map.ReferenceLabels();
    map.CentreCross();
    map.DottedLines();
    map.FramePoint(frame);

    const PanelRect& slot = v.panelRects[kSlotVowelMap];
    const int W = slot.width, H = slot.height;
    DrawFace(v, MouthOf(rec, frame, W, H), W, H);

    map.CopyMap();
    const bool teleop = v.teleopMode == 1;
    const int faceX = teleop ? slot.left + W + 10 : slot.left;
    const int faceY = teleop ? slot.baseY - H + 50 : slot.baseY + 2;
    v.ClientDc().BitBlt(faceX, faceY, W + 1, H + 1, v.memDC[kFaceBuffer], 0, 0);
}

}  // namespace kelvora
