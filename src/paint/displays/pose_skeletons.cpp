#include "paint/displays/pose_skeletons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "analysis/tracker/audio_tracker.h"
#include "motion/video_frame_size.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"

namespace kelvora {

namespace {

constexpr int kSkeletonBuffer = 3;
constexpr int kSkeletonDevices = 3;
constexpr int kBoxGap = 10;      // pixels between the device boxes
constexpr int kBodyPoints = 18;  // of the 25 stored, COCO order
constexpr int kFacePoints = 70;
constexpr int kHandPoints = 21;

// Body keypoints.
constexpr int kNeck = 1;
constexpr int kRightWrist = 4;
constexpr int kLeftWrist = 7;
constexpr int kRightHip = 8, kRightKnee = 9, kLeftHip = 11, kLeftKnee = 12;

// Places keypoints of device j in its box.
struct DeviceBox {
    int left = 0;                        // the box's left in the buffer
    float width = 0.0f, height = 0.0f;   // box pixels
    float frameW = 0.0f, frameH = 0.0f;  // video pixels x 10

    // Keypoint (x, y) in tenths of a video pixel to buffer pixels.
    gdi::Point Pixel(int16_t x, int16_t y) const {
        return {left + static_cast<int>(static_cast<float>(x) / frameW * width),
                static_cast<int>(static_cast<float>(y) / frameH * height)};
    }
};

// The pixels of a group of keypoints; present when x > 0.
template <int N>
struct Keypoints {
    std::array<gdi::Point, N> at{};
    std::array<bool, N> present{};

    Keypoints(const DeviceBox& box, const int16_t* xs, const int16_t* ys) {
        for (int k = 0; k < N; ++k) {
            present[k] = xs[k] > 0;
            if (present[k]) at[k] = box.Pixel(xs[k], ys[k]);
        }
    }
};

void Line(gdi::Dc& dc, gdi::Point a, gdi::Point b) {
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
}

void Circle(gdi::Dc& dc, gdi::Point p, int r) {
    dc.Ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
}

// Lines along a chain of keypoints while they are present; the first missing
// one ends the chain.
template <int N>
void Chain(gdi::Dc& dc, const Keypoints<N>& k, std::initializer_list<int> chain) {
    const int* p = chain.begin();
    for (; p + 1 != chain.end(); ++p) {
        if (!k.present[p[0]] || !k.present[p[1]]) return;
        Line(dc, k.at[p[0]], k.at[p[1]]);
    }
}

// One line through the present points of a range in order, stepping over the
// missing ones; a closed contour returns to its first point when present.
void Contour(gdi::Dc& dc, const Keypoints<kFacePoints>& k, int first, int last, bool closed) {
    bool penDown = false;
    auto visit = [&](int i) {
        if (!k.present[i]) return;
        if (penDown) {
            dc.LineTo(k.at[i].x, k.at[i].y);
        } else {
            dc.MoveTo(k.at[i].x, k.at[i].y);
            penDown = true;
        }
    };
    for (int i = first; i <= last; ++i) visit(i);
    if (closed) visit(first);
}

// A solid 1-pixel pen of colour c, selected in place of the previous one.
class SkeletonPen {
  public:
    explicit SkeletonPen(gdi::Dc& dc) : dc_(dc) {}
    void Use(gdi::Colour c) {
        pen_ = gdi::Pen{gdi::PenStyle::kSolid, 1, c};
        dc_.SelectPen(&pen_);
    }

  private:
    gdi::Dc& dc_;
    gdi::Pen pen_;
};

void DrawBody(gdi::Dc& dc, const Keypoints<kBodyPoints>& body) {
    for (int k = 0; k < kBodyPoints; ++k) {
        // No dots on the ankles and the eyes.
        if (body.present[k] && k != 10 && k != 13 && k != 14 && k != 15) Circle(dc, body.at[k], 2);
    }
    if (!body.present[kNeck]) return;
    Chain(dc, body, {1, 2, 3, 4});
    Chain(dc, body, {1, 5, 6, 7});
    Chain(dc, body, {1, 8, 11, 1});
    Chain(dc, body, {kRightHip, kRightKnee});
    Chain(dc, body, {kLeftHip, kLeftKnee});
}

// The face, and its pupils when keypoint 0 is present; true when drawn.
bool DrawFace(gdi::Dc& dc, SkeletonPen& pen, const Keypoints<kFacePoints>& face, int L) {
    pen.Use(gdi::Rgb(L, L, 255));
    if (!face.present[0]) return false;
    Contour(dc, face, 0, 16, false);   // jaw
    Contour(dc, face, 17, 21, false);  // brows
    Contour(dc, face, 22, 26, false);
    Contour(dc, face, 27, 30, false);  // nose bridge
    Contour(dc, face, 36, 41, true);   // eyes
    Contour(dc, face, 42, 47, true);
    Contour(dc, face, 48, 59, true);  // lips
    Contour(dc, face, 60, 67, true);
    pen.Use(gdi::Rgb(L, L, L));
    for (int k : {68, 69}) {
        if (face.present[k]) Circle(dc, face.at[k], 3);
    }
    return true;
}

// A hand with the pen in force; keypoint 0 is the body's wrist when present.
void DrawHand(gdi::Dc& dc, Keypoints<kHandPoints> hand, bool wrist, gdi::Point wristAt) {
    if (wrist) {
        hand.at[0] = wristAt;
        hand.present[0] = true;
        if (hand.present[1]) Line(dc, wristAt, hand.at[1]);
    }
    if (hand.present[1]) {
        if (wrist) {
            Chain(dc, hand, {1, 2, 5, 9, 13, 17, 0});
        } else {
            Chain(dc, hand, {1, 2, 5, 9, 13, 17});
        }
    }
    Chain(dc, hand, {2, 3, 4});
    Chain(dc, hand, {5, 6, 7, 8});
    Chain(dc, hand, {9, 10, 11, 12});
    Chain(dc, hand, {13, 14, 15, 16});
    Chain(dc, hand, {17, 18, 19, 20});
}

void DrawPerson(gdi::Dc& dc, const gdi::Brush& hollow, const DeviceBox& box, const SkeletonFrame& f,
                int L) {
    SkeletonPen pen(dc);
    pen.Use(SkeletonBodyColour(f.humanIndex, L));
    dc.SelectBrush(&hollow);
    const Keypoints<kBodyPoints> body(box, f.jointX, f.jointY);
    DrawBody(dc, body);
    DrawFace(dc, pen, Keypoints<kFacePoints>(box, f.faceX, f.faceY), L);
    // The hands take the pen the face left: the pupils' colour, or the face's.
    DrawHand(dc, Keypoints<kHandPoints>(box, f.leftHandX, f.leftHandY), body.present[kLeftWrist],
             body.at[kLeftWrist]);
    DrawHand(dc, Keypoints<kHandPoints>(box, f.rightHandX, f.rightHandY), body.present[kRightWrist],
             body.at[kRightWrist]);
}

int FrameCount(const AudioTracker& t, int device) {
    return std::clamp(t.skeletonFrameCount[device], 0,
                      static_cast<int>(t.skeletonFrames[device].size()));
}

// The persons of the time stamp of frame e: frames e, e - 1, ... down to
// the first person of that time, as frame e's person index says.
void DrawPersonsOf(gdi::Dc& dc, const gdi::Brush& hollow, const DeviceBox& box,
                   const std::vector<SkeletonFrame>& frames, int e, int L) {
    const int64_t persons = int64_t{frames[e].humanIndex} + 1;
    for (int i = e; i > e - persons && i >= 0; --i) {
        if (frames[i].humanIndex >= 0) DrawPerson(dc, hollow, box, frames[i], L);
    }
}

}  // namespace

int SkeletonFrameAt(const std::vector<SkeletonFrame>& frames, int n, int64_t seconds, int ms) {
    n = std::clamp(n, 0, static_cast<int>(frames.size()));
    if (n == 0) return -1;
    // Frames are in time order: the first one after the time, less one.
    auto after = [&](const SkeletonFrame& f) {
        return (f.seconds - seconds) * 1000 + f.ms - ms > 0;
    };
    const auto first = std::partition_point(frames.begin(), frames.begin() + n,
                                            [&](const SkeletonFrame& f) { return !after(f); });
    return std::max(0, static_cast<int>(first - frames.begin()) - 1);
}

gdi::Colour SkeletonBodyColour(int person, int L) {
    switch (person) {
        case 1:
            return gdi::Rgb(255, L, L);
        case 2:
            return gdi::Rgb(L, 255, L);
        default:
            return gdi::Rgb(L, L, L);
    }
}

int SkeletonFadeLevel(int step, int frames) {
    const float level = static_cast<float>(step) / static_cast<float>(frames + 1) * 255.0f;
    return static_cast<int>(level) & 0xff;
}

int SkeletonStripWidth(int boxWidth) {
    return kSkeletonDevices * (boxWidth + kBoxGap);
}

void DrawPoseSkeletons(PanelView& v, int sample, int step) {
    v.clientRect = v.GetClientRect();
    const PanelRect& slot = v.panelRects[kSlotBodyMotion];
    const int W = slot.width, H = slot.height;
    if (W <= 0 || H <= 0 || !myAudioTracker.Exists()) return;
    const AudioTracker& tracker = *myAudioTracker;
    gdi::Dc& dc = v.memDC[kSkeletonBuffer];
    if (step == 0) {
        // The boxes are drawn once per cursor move; the earlier frames of
        // later steps go over them as a trail.
        dc.SelectPen(&v.penBackground);
        dc.SelectBrush(&v.brushBackground);
        dc.Rectangle(0, 0, v.clientRect.right - 1, H + 1);
        dc.SelectPen(&penBlack1);
        for (int j = 0; j < kSkeletonDevices; ++j) {
            if (j > 0 && FrameCount(tracker, j) == 0) continue;
            const int left = j * (W + kBoxGap);
            dc.Rectangle(left, 0, left + W + 1, H + 1);
        }
    }

    const float fs = DisplayRecord(PaintedRecord()).sampfreq;
    const double T = static_cast<double>(static_cast<float>(sample) / fs) +
                     static_cast<double>(tracker.recordingStartTime) +
                     tracker.recordingStartMs / 1000.0;
    const int64_t Ts = static_cast<int64_t>(T);
    const int Tms = static_cast<int>((T - static_cast<double>(Ts)) * 1000.0);
    const int L = SkeletonFadeLevel(step, v.skeletonFrames);
    for (int j = 0; j < kSkeletonDevices; ++j) {
        const int n = FrameCount(tracker, j);
        if (n == 0 || videoFrameWidth[j] <= 0 || videoFrameHeight[j] <= 0) continue;
        const std::vector<SkeletonFrame>& frames = tracker.skeletonFrames[j];
        const int e = audioTrackerMode == 1 ? n - 1 : SkeletonFrameAt(frames, n, Ts, Tms);
        const DeviceBox box{j * (W + kBoxGap), static_cast<float>(W), static_cast<float>(H),
                            static_cast<float>(videoFrameWidth[j]) * 10.0f,
                            static_cast<float>(videoFrameHeight[j]) * 10.0f};
        DrawPersonsOf(dc, v.hollowBrush, box, frames, e, L);
    }
    v.ClientDc().BitBlt(slot.left, slot.baseY - H, SkeletonStripWidth(W), H + 1, dc, 0, 0);
}

}  // namespace kelvora
