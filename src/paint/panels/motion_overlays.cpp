#include "paint/panels/motion_overlays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "analysis/record/motion_track_sizing.h"
#include "analysis/tracker/audio_tracker.h"
#include "paint/state/display_model.h"
#include "paint/state/palette.h"
#include "paint/state/tracker_time.h"

namespace kelvora {

namespace {

constexpr int kScrollRange = 1000;  // the time scroll bar's range
constexpr int16_t kMissing = -10000;
constexpr double kPixelLimit = 1.0e6;

int Cut(double v) {
    return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, -kPixelLimit, kPixelLimit));
}

// Column of sample position s in the view window, in single precision.
int ViewColumn(const ViewState& v, float s, int w) {
    const float length = static_cast<float>(v.viewEnd - v.viewStart);
    return Cut((s - static_cast<float>(v.viewStart)) * static_cast<float>(w) / length);
}

void AddTableEntry(ViewState& v, int frame, int x) {
    v.subFrameIndex[v.subFrameCount] = frame;
    v.subFrameX[v.subFrameCount] = x;
    ++v.subFrameCount;
}

// Command frames of the record's command interval (ms; 10 = one 10-ms frame
// per command), at a step that grows with the view.
void BuildCommandFrames(ViewState& v, const DisplayRecord& rec, int w) {
    const int interval = rec.options.lipsync.motionFrameInterval;
    if (interval <= 0) return;
    const float k = static_cast<float>(interval) / 10.0f;
    const float perScroll = static_cast<float>(v.viewEnd - v.viewStart) / kScrollRange;
    const float step = perScroll / (static_cast<float>(rec.frameshift) * k);
    v.frameStep = std::max(Cut(step), 1);
    v.subFrameCount = 0;
    if (v.viewEnd <= v.viewStart) return;
    const float samplesPerCommand = 0.01f * rec.sampfreq * k;
    const int first = Cut(static_cast<float>(v.frameFirst) / k);
    const int last = Cut(static_cast<float>(v.frameLast) / k);
    for (int m = first; m <= last && v.subFrameCount < kFrameListSize; m += v.frameStep)
        AddTableEntry(v, m, ViewColumn(v, static_cast<float>(m) * samplesPerCommand, w));
}

// Rows of the first record's angle or capture file over the listed frames:
// row m belongs to analysis frame m x 100 / rate. Empty without a rate.
void BuildAngleFrames(ViewState& v, int rate, float fs, int w) {
    v.subFrameCount = 0;
    if (rate <= 0 || v.viewEnd <= v.viewStart) return;
    const float u = static_cast<float>(rate);
    const float last = static_cast<float>(v.frameLast) * u / 100.0f;
    for (float m = static_cast<float>(v.frameFirst) * u / 100.0f;
         m <= last && v.subFrameCount < kFrameListSize; m += 1.0f) {
        AddTableEntry(v, Cut(m), ViewColumn(v, m * (0.01f * fs) * 100.0f / u, w));
    }
}

template <class T>
const T* ValueAt(const std::vector<T>& track, int f) {
    return f >= 0 && f < static_cast<int>(track.size()) ? &track[f] : nullptr;
}

template <class T>
const T* TrackOf(const std::vector<T>& group, int i) {
    return i >= 0 && i < static_cast<int>(group.size()) ? &group[i] : nullptr;
}

// Entry f of a motion track, none outside it.
std::optional<int16_t> ValueAt(const MotionTrackView& track, int f) {
    if (f < 0 || static_cast<size_t>(f) >= track.size()) return std::nullopt;
    return track[static_cast<size_t>(f)];
}

struct CommandSeries {
    MotionTrackView track;
    int none;
    const gdi::Brush* brush;
};

void DrawCommandSeries(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc,
                       const FrequencyScale& scale) {
    const MotionTracks& m = rec.motion;
    const int smile = rec.options.lipsync.smileActuators[0];
    const CommandSeries series[] = {
        {ViewMotionTrack(m, m.lipTracks, 0), -1, &brushCyan},
        {ViewMotionTrack(m, m.lipTracks, 1), -1, &brushMagenta},
        {ViewMotionTrack(m, m.motiontracks, 1), kMissing, &brushYellow},
        {ViewMotionTrack(m, m.headPitchTracks, 0), -1, &brushRed},
        // No smile actuator (-1) or one outside the tracks: no fifth series.
        {ViewMotionTrack(m, m.motiontracks, smile), -1, &brushGreen},
    };
    const int h = scale.h;
    dc.SelectPen(&penBlack1);
    for (const CommandSeries& s : series) {
        if (!s.track.exists()) continue;
        dc.SelectBrush(s.brush);
        for (int e = 0; e + 1 < v.subFrameCount; ++e) {
            const std::optional<int16_t> value = ValueAt(s.track, v.subFrameIndex[e]);
            if (!value || *value == s.none) continue;
            const int y = scale.Row(10.0f * static_cast<float>(*value));
            if (y < 0 || y > h) continue;
            const int x = v.subFrameX[e];
            dc.Ellipse(x - 3, h - y - 3, x + 3, h - y + 3);
        }
    }
}

// One angle curve: a 16-bit or a float source, its frequency hz = scale x v +
// offset, and how its special values are read.
struct AngleCurve {
    const gdi::Pen* pen = nullptr;
    MotionTrackView track;
    const FloatTrack* floats = nullptr;
    float scale = 1.0f;
    float offset = 0.0f;
    bool gapAtOrBelowMinusOne = false;  // any value of -1 or below is a gap
    bool gapAtMissing = false;          // -10000 is a gap
    bool minusOneOnTop = false;         // exactly -1 lies on the top edge
};

AngleCurve ShortCurve(const gdi::Pen* pen, const MotionTrackView& track, float scale,
                      float offset) {
    AngleCurve c;
    c.pen = pen;
    c.track = track;
    c.scale = scale;
    c.offset = offset;
    return c;
}

// The four curves of the first record's motion data (person p), by its kind:
// 2 rotation angles, 1 motion capture, else the size column alone.
std::vector<AngleCurve> AngleCurves(const MotionTracks& m, int p) {
    const MotionTrackView size = ViewMotionTrack(m, m.angleAux1, p);
    std::vector<AngleCurve> curves;
    curves.push_back(ShortCurve(&penBlack1, size, 1.0f, 0.0f));
    curves.back().gapAtOrBelowMinusOne = true;
    const gdi::Pen* pens[3] = {&penRed1, &penBlue1, &penMagenta1};
    if (m.motionKind == 2) {
        // Yaw, pitch and roll (the file's third, second and first angle).
        for (int c = 0; c < 3; ++c) {
            curves.push_back(
                ShortCurve(pens[c], ViewMotionTrack(m, m.angleTracks[2 - c], p), 1.0f, 3000.0f));
            curves.back().gapAtMissing = true;
        }
    } else if (m.motionKind == 1) {
        // The person's first marker, x, y and z.
        const std::vector<FloatTrack>* groups[3] = {&m.markerX, &m.markerY, &m.markerZ};
        for (int c = 0; c < 3; ++c) {
            curves.push_back(ShortCurve(pens[c], MotionTrackView(), 10.0f, 3000.0f));
            curves.back().floats = TrackOf(*groups[c], 10 * p);
            curves.back().minusOneOnTop = true;
        }
    } else {
        // The size column ten times larger; the other two curves have no
        // source (the auxiliary track is never filled, so it only moves the pen).
        curves.push_back(ShortCurve(pens[0], size, 10.0f, 0.0f));
        curves.back().minusOneOnTop = true;
    }
    return curves;
}

void DrawAngleCurve(ViewState& v, gdi::Dc& dc, const FrequencyScale& scale, const AngleCurve& c) {
    if (!c.track.exists() && c.floats == nullptr) return;
    const int h = scale.h;
    dc.SelectPen(c.pen);
    bool afterMissingGap = false;
    for (int e = 0; e < v.subFrameCount; ++e) {
        const int f = v.subFrameIndex[e];
        const int x = v.subFrameX[e];
        float value = 0.0f;
        if (c.track.exists()) {
            const std::optional<int16_t> at = ValueAt(c.track, f);
            if (!at) continue;
            value = *at;
        } else {
            const float* at = ValueAt(*c.floats, f);
            if (at == nullptr) continue;
            value = *at;
        }
        const bool missing = value == kMissing;
        if ((c.gapAtOrBelowMinusOne && value <= -1.0f) || (c.gapAtMissing && missing)) {
            dc.MoveTo(x, h);
            afterMissingGap = missing;
            continue;
        }
        const int y = c.minusOneOnTop && value == -1.0f ? h : scale.Row(c.scale * value + c.offset);
        if (y < 0) {
            dc.MoveTo(x, h);
        } else if (y > h) {
            if (!afterMissingGap) dc.MoveTo(x, 0);
        } else if (e == 0) {
            dc.MoveTo(x, h - y);
        } else {
            dc.LineTo(x, h - y);
        }
        afterMissingGap = false;
    }
}

void HollowCircle(gdi::Dc& dc, const gdi::Pen* pen, int x, int y, int r) {
    dc.SelectPen(pen);
    dc.Ellipse(x - r, y - r, x + r, y + r);
}

// Row on a symmetric scale of the panel: -span / 2 at the bottom, +span / 2 at the top.
int SymmetricRow(double value, double span, int h) {
    return Cut((value / span + 0.5) * h);
}

struct AngleStyle {
    double span;  // tenths of a degree over the panel's height
    int radius;
    const gdi::Pen* pens[3];
};

void DrawHeadSamples(const std::vector<HeadSample>& samples, int count, const TimeBase& tb,
                     const AngleStyle& style, gdi::Dc& dc, int w, int h) {
    const auto [first, last] = WalkRange(samples, count, tb);
    for (int i = first; i < last; ++i) {
        const HeadSample& s = samples[i];
        const int x = tb.Column(tb.Time(s.seconds, s.ms), w);
        if (x < 0) continue;
        const int16_t angles[3] = {s.yaw, s.pitch, s.roll};
        for (int a = 0; a < 3; ++a) {
            const int y = SymmetricRow(angles[a], style.span, h);
            HollowCircle(dc, style.pens[a], x, h - y, style.radius);
        }
    }
}

// The four extra values of person 0's frames (two pairs, -200 to +200 over the
// height) and the eye openness at 10 Hz per unit on the frequency axis.
void DrawFaceAndBody(const AudioTracker& tracker, int device, const TimeBase& tb,
                     const FrequencyScale& scale, gdi::Dc& dc, int w) {
    const std::vector<SkeletonFrame>& frames = tracker.skeletonFrames[device];
    const std::vector<int16_t>& eyes = tracker.eyeOpenness[device];
    const auto [first, last] = WalkRange(frames, tracker.skeletonFrameCount[device], tb);
    const int h = scale.h;
    for (int i = first; i < last; ++i) {
        const SkeletonFrame& f = frames[i];
        if (f.humanIndex != 0) continue;
        const int x = tb.Column(tb.Time(f.seconds, f.ms), w);
        if (x < 0) continue;
        const int16_t values[4] = {f.leftHandLateral, f.leftHandHeight, f.rightHandLateral,
                                   f.rightHandHeight};
        const gdi::Pen* pens[4] = {&penRed2, &penBlue2, &penOrange2, &penMagenta2};
        for (int pair = 0; pair < 2; ++pair) {
            const int16_t lead = values[2 * pair];
            const int16_t second = values[2 * pair + 1];
            if (lead == kMissing) continue;
            const int r = lead >= -49 && lead <= 49 && second > 100 ? 3 : 2;
            for (int k = 0; k < 2; ++k) {
                const int y = SymmetricRow(values[2 * pair + k], 400.0, h);
                HollowCircle(dc, pens[2 * pair + k], x, h - y, r);
            }
        }
        const int16_t* eye = ValueAt(eyes, i);
        if (eye != nullptr && *eye != kMissing) {
            HollowCircle(dc, &penCyan2, x, h - scale.RowPrecise(10.0 * *eye), 2);
        }
    }
}

void DrawTrackerData(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc,
                     const FrequencyScale& scale, int w) {
    // Signal k (1-based) shows motion device k - 1, the device whose data
    // drive record k - 1; signals without a device show nothing.
    const int device = nSignal - 1;
    if (!myAudioTracker.Exists() || device < 0 || device >= kTrackerMotionDevices) return;
    const AudioTracker& tracker = *myAudioTracker;
    const TimeBase tb = TimeBaseOf(v, rec, tracker);
    const int h = scale.h;
    dc.SelectBrush(&v.hollowBrush);
    if (v.showSpectrogram > 0 && v.redrawAll != 0 && v.showHeadMotion > 0) {
        const AngleStyle head{800.0, 2, {&penMagenta1, &penBlue1, &penRed1}};
        const AngleStyle torso{600.0, 1, {&penOrange1, &penCyan1, &penGreen1}};
        DrawHeadSamples(tracker.headMotion[device], tracker.headMotionCount[device], tb, head, dc,
                        w, h);
        DrawHeadSamples(tracker.torsoMotion[device], tracker.torsoMotionCount[device], tb, torso,
                        dc, w, h);
    }
    DrawFaceAndBody(tracker, device, tb, scale, dc, w);
}

}  // namespace

void PaintMotionOverlays(ViewState& v, const DisplayRecord& rec, gdi::Dc& dc,
                         const FrequencyScale& scale, int w) {
    const bool redraw = v.redrawAll != 0 || v.panelDirty[kDirtySpectrogram] != 0;
    BuildCommandFrames(v, rec, w);
    if (redraw && v.showLipActuatorCommand != 0 && scale.Valid())
        DrawCommandSeries(v, rec, dc, scale);

    // The angle and capture data are the first record's, person 1 for the second signal.
    const DisplayRecord& first = ShownRecord(0);
    const MotionTracks& motion = first.motion;
    BuildAngleFrames(v, motion.motionFrameRate, rec.sampfreq, w);
    const bool anyAngles =
        v.showLipActuatorCommand != 0 || first.options.angleState != 0 || motion.motionKind != 0;
    if (redraw && anyAngles && scale.Valid()) {
        for (const AngleCurve& c : AngleCurves(motion, nSignal == 2 ? 1 : 0))
            DrawAngleCurve(v, dc, scale, c);
    }

    if (scale.h > 0) DrawTrackerData(v, rec, dc, scale, w);
}

}  // namespace kelvora
