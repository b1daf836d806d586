// AnalyzeSegmentF0: the F0 contour measures of a segment (segment_analysis.h).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/segment/segment_tracks.h"
#include "analysis/track/post_process.h"
#include "analysis/track/vocal_fry.h"

namespace kelvora {

namespace {

constexpr float kMissing = -10000.0f;
// Minimum searches of the shape rules start from this many semitones and keep
// it when no window mean qualifies.
constexpr double kNoMinimum = 10000.0;
constexpr int kNucleusMark = 2;    // frameState: syllable nucleus
constexpr int kBoundaryMark = -2;  // frameState: syllable boundary
constexpr float kUnvoicedF0 = -100.0f;

bool IsMissing(float v) {
    return v == kMissing;
}

// ---- Last-syllable search -----------------------------------------------

struct LastSyllable {
    FeatExtr& r;
    int startFrame, endFrame;
    int segStart = 0, segEnd = 0;

    int Pow(int f) const { return TrackAt(r.sonorantPower, f, kUndefinedTrackValue); }
    int Mark(int f) const { return TrackAt(r.frameState, f, 0); }
    int Change(int f) const { return TrackAt(r.spectralChange, f, 0); }
    int Threshold() const { return r.options.powerThreshold; }

    // The last nucleus not 15 dB or more below the current peak, and
    // the stretch around it down to 25 dB below it.
    int FindNucleus() {
        int peak = startFrame;
        for (int i = startFrame + 1; i <= endFrame - 1; ++i) {
            if (Mark(i) != kNucleusMark || Pow(i) <= Pow(peak) - 1500) continue;
            peak = i;
            int floor = Pow(i) - 2500;
            int j = i - 1;
            while (!(Pow(j) <= floor || Mark(j) == kBoundaryMark || j <= startFrame ||
                     Pow(j) <= Threshold()))
                --j;
            segStart = j;
            j = i + 1;
            while (!(Pow(j) <= floor || Mark(j) == kBoundaryMark || j >= endFrame ||
                     Pow(j) <= Threshold()))
                ++j;
            segEnd = j;
        }
        if (segEnd < 1 || segEnd <= segStart) {
            segStart = startFrame + 1;
            segEnd = endFrame - 1;
        }
        if (Pow(endFrame - 1) > Pow(peak) && peak != startFrame) segEnd = endFrame - 1;
        return peak;
    }

    // Spectral change from the mel-cepstrum two frames either side.
    void RecomputeSpectralChange() {
        int P = r.lpcorder;
        for (int j = startFrame + 2; j <= endFrame - 2; ++j) {
            double d = 0.0;
            for (int k = 1; k <= P; ++k) {
                double diff = static_cast<double>(r.lpcmcep[k][j - 2]) - r.lpcmcep[k][j + 2];
                d += diff * diff;
            }
            r.spectralChange[j] = StoreRounded(std::min(d / P, 0.6) * 50000.0);
        }
        for (int f : {startFrame, startFrame + 1, endFrame - 1, endFrame}) {
            if (f >= 0 && f < static_cast<int>(r.spectralChange.size())) r.spectralChange[f] = 0;
        }
    }

    bool PowerMaximum(int e) const { return Pow(e) > Pow(e - 1) && Pow(e) >= Pow(e + 1); }
    bool ChangeMaximum(int e) const {
        return Change(e) >= Change(e - 1) && Change(e) > Change(e + 1);
    }

    // The onset of the last syllable.
    void FindOnset() {
        int peak = segStart;
        for (int f = segStart, best = std::numeric_limits<int>::min(); f <= segEnd - 1; ++f) {
            if (Pow(f) > best) best = Pow(f), peak = f;
        }
        int pk = Pow(peak);
        int e = segEnd - 2;
        int m = -10000;
        bool flag = false;
        if (Change(e) > 2000) {
            while (Change(e) >= 2000) {
                if (e <= segStart + 1 || Pow(e) >= pk - 600) break;
                if (Change(segEnd) < Change(e)) segEnd = e;
                if (PowerMaximum(e) && Pow(e) > m) m = Pow(e);
                flag = (flag || m > pk - 1500) && Pow(e - 2) - 200 <= Pow(e);
                --e;
            }
        }
        while (!flag) {
            if (e <= segStart + 1) break;
            if (PowerMaximum(e) && Pow(e) > m) m = Pow(e);
            flag = (flag || m > pk - 200) && Pow(e - 1) <= Pow(e);
            if (Pow(e) < Pow(e + 1)) break;
            --e;
        }
        if (Change(e) <= 2500) {
            while (Change(e) < 2500 && e > segStart + 1) --e;
            while (Change(e) >= 2500 && e > segStart + 1 && !ChangeMaximum(e)) --e;
        } else {
            while (Change(e) >= 2500) {
                if (e <= segStart + 1) break;
                if (ChangeMaximum(e) && e < segEnd - 2) break;
                --e;
            }
        }
        // The part never starts before the first frame of the record.
        segStart = std::max(e, 0);
    }
};

// ---- Whole-segment trim -------------------------------------------------

// Frames of a segment counted from its start, wrapped at the frame count.
struct WrappedSegment {
    const FeatExtr& r;
    int startFrame, endFrame;
    int length;  // endFrame - startFrame, across the wrap

    WrappedSegment(const FeatExtr& rec, int s, int e) : r(rec), startFrame(s), endFrame(e) {
        length = e >= s ? e - s : e - s + rec.nframes;
    }
    int Frame(int offset) const { return WrapFrame(startFrame + offset, r.nframes); }
    int Pow(int offset) const {
        return TrackAt(r.sonorantPower, Frame(offset), kUndefinedTrackValue);
    }
    bool Loud(int offset, int peakPower) const {
        return Pow(offset) > peakPower - 2000 && Pow(offset) > r.options.powerThreshold;
    }
};

// Trims the segment to the stretch around its loudest frame. Returns
// the trimmed start and end as offsets from startFrame.
void TrimSegment(const WrappedSegment& s, int& first, int& last) {
    int peak = 0;
    for (int o = 1; o <= s.length - 2; ++o) {
        if (s.Pow(o) > s.Pow(peak)) peak = o;
    }
    int pp = s.Pow(peak);
    first = 0;
    if (peak == 1) {
        if (s.Loud(1, pp)) first = 1;
    } else {
        for (int o = 1; o <= peak - 2; ++o) {
            if (s.Loud(o, pp)) {
                first = o;
                break;
            }
        }
    }
    last = s.length;
    for (int o = s.length - 1; o >= peak + 2; --o) {
        if (s.Loud(o, pp)) {
            last = o;
            break;
        }
    }
}

// ---- Fits ---------------------------------------------------------------

struct Point {
    double x, y, w;
};

struct LineFit {
    bool made = false;
    double slope = 0.0, intercept = 0.0;
    double At(double x) const { return slope * x + intercept; }
};

// Weighted least squares of y on x; no fit without weight or without two
// distinct x.
LineFit FitLine(const std::vector<Point>& pts) {
    double sw = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const Point& p : pts) {
        sw += p.w, sx += p.w * p.x, sy += p.w * p.y, sxx += p.w * p.x * p.x, sxy += p.w * p.x * p.y;
    }
    LineFit f;
    if (!(sw > 0.0)) return f;
    double mx = sx / sw, my = sy / sw;
    double den = sxx / sw - mx * mx;
    if (!(den > 0.0)) return f;
    f.slope = (sxy / sw - mx * my) / den;
    f.intercept = my - f.slope * mx;
    f.made = std::isfinite(f.slope) && std::isfinite(f.intercept);
    return f;
}

// Root of the unweighted mean squared residual.
double FitError(const LineFit& f, const std::vector<Point>& pts) {
    double s = 0.0;
    for (const Point& p : pts) s += (f.At(p.x) - p.y) * (f.At(p.x) - p.y);
    return std::sqrt(s / static_cast<double>(pts.size()));
}

double WeightedMean(const std::vector<Point>& pts) {
    double sw = 0.0, swy = 0.0;
    for (const Point& p : pts) sw += p.w, swy += p.w * p.y;
    return sw > 0.0 ? swy / sw : kMissing;
}

// Element count/2 of the values in descending order.
double Median(const std::vector<Point>& pts) {
    std::vector<double> v;
    for (const Point& p : pts) v.push_back(p.y);
    std::sort(v.begin(), v.end(), std::greater<>());
    return v[v.size() / 2];
}

double WeightHalfPowers(int p) {
    return std::pow(2.0, p / 1000.0);
}
double WeightPowers(int p) {
    return std::pow(10.0, p / 1000.0);
}

// ---- The part -----------------------------------------------------------

struct Part {
    const FeatExtr& r;
    const std::vector<float>& f0;
    const std::vector<int16_t>& power;
    std::vector<int> frames;  // record frame of each frame of the part
    int n;

    float F0(int i) const { return i >= 0 && i < n ? f0[i] : kUnvoicedF0; }
    bool Voiced(int i) const { return F0(i) > 0 && (F0(i - 1) > 0 || F0(i + 1) > 0); }
    bool Fry(int i) const { return i >= 0 && i < n && IsFryFrame(r, frames[i]); }
    bool Usable(int i) const {
        return !Fry(i) || TrackAt(r.h1a1, frames[i], kUndefinedTrackValue) < 1000;
    }
    bool StrictlyUsable(int i) const { return !Fry(i); }

    // Mean F0 of frames i-1..i+1 when all three lie in the part and are positive.
    std::optional<double> Window(int i) const {
        if (i - 1 < 0 || i + 1 > n - 1) return std::nullopt;
        if (!(F0(i - 1) > 0 && F0(i) > 0 && F0(i + 1) > 0)) return std::nullopt;
        return (static_cast<double>(F0(i - 1)) + F0(i) + F0(i + 1)) / 3.0;
    }

    // The highest (or lowest) window mean over the (strictly) usable frames
    // from..to, with its frame.
    std::optional<std::pair<double, int>> Extreme(int from, int to, bool highest,
                                                  bool strict) const {
        std::optional<std::pair<double, int>> best;
        for (int i = from; i <= to; ++i) {
            if (!(strict ? StrictlyUsable(i) : Usable(i))) continue;
            auto t = Window(i);
            if (!t) continue;
            if (!best || (highest ? *t > best->first : *t < best->first))
                best = std::make_pair(*t, i);
        }
        return best;
    }
    double Highest(int from, int to, bool strict = false) const {
        auto b = Extreme(from, to, true, strict);
        return b ? b->first : kMissing;
    }
    double Lowest(int from, int to) const {
        auto b = Extreme(from, to, false, false);
        return b ? b->first : kNoMinimum;
    }

    // The window mean near the first quarter: at q = n/4 itself when it
    // exists, else the nearest usable one at q+d or q-d for d = d0..d1.
    void QuarterSearch(int d0, int d1, float& value) const {
        int q = n / 4;
        if (auto t = Window(q)) {
            if (Usable(q)) value = static_cast<float>(*t);
            return;
        }
        for (int d = d0; d <= d1; ++d) {
            if (auto t = Window(q + d)) {
                value = static_cast<float>(*t);
                if (Usable(q + d)) return;
            } else if (auto u = Window(q - d)) {
                value = static_cast<float>(*u);
                if (Usable(q - d)) return;
            }
        }
    }
};

// Collects points by the run rule: a voiced frame adds a point; an unvoiced
// frame discards the points while fewer than 3 are held and is skipped after.
class Collector {
  public:
    Collector(const Part& part, double (*weight)(int)) : part_(part), weight_(weight) {}
    void Visit(int i) {
        if (part_.Voiced(i)) {
            pts.push_back({static_cast<double>(i), part_.F0(i), weight_(part_.power[i])});
        } else if (pts.size() < 3) {
            pts.clear();
        }
    }
    std::vector<Point> pts;

  private:
    const Part& part_;
    double (*weight_)(int);
};

// Mean, median, target and slope of the points held (none without points).
void Measure(const std::vector<Point>& pts, float& avg, float& med, float& tgt, float& slp) {
    if (pts.empty()) return;
    avg = static_cast<float>(WeightedMean(pts));
    med = static_cast<float>(Median(pts));
    LineFit f = FitLine(pts);
    if (f.made) {
        slp = static_cast<float>(f.slope);
        tgt = static_cast<float>(f.At(pts.back().x));
    }
}

struct Movement {
    bool found = false;
    double slope = 0.0;
    int pos = 0;
};

// The steepest fall or rise over windows of six points.
Movement SteepestMovement(const Part& part, bool rise) {
    int n = part.n;
    int from = rise ? (n + 1) / 3 : (n + 1) / 4;
    int to = rise ? n - 3 : (3 * n + 3) / 4;
    Movement m;
    m.slope = rise ? 0.1 : -0.1;
    Collector c(part, WeightPowers);
    for (int i = from; i <= to; ++i) {
        c.Visit(i);
        if (c.pts.size() < 6) continue;
        LineFit f = FitLine(c.pts);
        if (f.made) {
            bool fits;
            if (rise) {
                fits = std::all_of(c.pts.begin(), c.pts.end(),
                                   [&](const Point& p) { return std::abs(f.At(p.x) - p.y) < 1.0; });
            } else {
                fits = FitError(f, c.pts) < 1.0;
            }
            if (fits && (rise ? f.slope > m.slope : f.slope < m.slope)) {
                m.found = true;
                m.slope = f.slope;
                m.pos = static_cast<int>(c.pts[3].x);
            }
        }
        c.pts.erase(c.pts.begin(), c.pts.begin() + 3);
    }
    return m;
}

// Refines f0avg2a, f0tgt2b and f0tgt3c by the shape of the contour.
void ApplyShapeRules(const Part& part, const Movement& fall, const Movement& rise,
                     SegmentProsody& p) {
    int n = part.n;
    int clean = 0, others = 0;
    for (int i = (n + 1) / 4; i <= (3 * n + 3) / 4; ++i) {
        if (part.Voiced(i) && !part.Fry(i)) {
            ++clean;
        } else {
            ++others;
        }
    }
    if (others >= clean) {
        p.f0tgt3c = p.f0tgt2b = p.f0avg2a = p.f0slp1 = kMissing;
        return;
    }
    int q = n / 4;
    if (fall.found && rise.found && fall.pos < rise.pos) {
        p.f0avg2a = static_cast<float>(part.Highest(2, fall.pos - 1));
        p.f0tgt2b = static_cast<float>(part.Lowest(fall.pos, rise.pos - 1));
        p.f0tgt3c = static_cast<float>(part.Highest(rise.pos - 10, n - 3, true));
    } else if (fall.found && rise.found && rise.pos < fall.pos) {
        auto peak = part.Extreme(rise.pos, fall.pos - 1, true, false);
        p.f0tgt2b = peak ? static_cast<float>(peak->first) : kMissing;
        int peakPos = peak ? peak->second : (rise.pos + fall.pos) / 2;
        if (peakPos < 3 * n / 5 && rise.pos < 3 * n / 5) {
            p.f0avg2a = p.f0tgt2b;
            p.f0tgt2b = static_cast<float>(part.Lowest(n / 2, n - 2));
        } else {
            part.QuarterSearch(1, q - 1, p.f0avg2a);
        }
    } else if (p.f0slp2b <= 0.1f || fall.found) {
        if (fall.found && !rise.found) {
            if (p.f0slp_begin <= 0.1f || IsMissing(p.f0slp_begin)) {
                part.QuarterSearch(3, q - 1, p.f0avg2a);
            } else {
                p.f0avg2a = static_cast<float>(part.Highest(2, n / 2 - 2));
            }
            p.f0tgt2b = static_cast<float>(part.Lowest(n / 2, n - 3));
        }
    } else {
        part.QuarterSearch(2, (n + 1) / 4, p.f0avg2a);
        p.f0tgt2b = static_cast<float>(part.Highest(n / 2, n - 3));
    }
}

// Mean F0 of the first voiced run of more than 3 frames walking back
// from 4 frames before the part; the walk stops at frame 0 of the record and
// before startFrame.
float PrecedingF0(const FeatExtr& r, int segStart, int startFrame) {
    double sum = 0.0;
    int count = 0;
    for (int f = segStart - 4; f >= segStart - 30 && f >= 0 && f != startFrame; --f) {
        int v = TrackAt(r.f0semitone, f, kUndefinedTrackValue);
        if (v > 0) {
            sum += v / 100.0;
            if (++count > 3) return static_cast<float>(sum / count);
        } else if (count < 3) {
            sum = 0.0;
            count = 0;
        }
    }
    return kMissing;
}

float Difference(float a, float b) {
    return IsMissing(a) || IsMissing(b) ? kMissing : a - b;
}

// Levels, targets and slopes of the whole part and of its halves, the slope
// of its beginning, the steepest fall and rise and the shape rules, on a part
// with its sequences filled.
void MeasureContour(const Part& part, SegmentProsody& p, Movement& fall, Movement& rise) {
    int n = part.n;
    Collector whole(part, WeightHalfPowers);
    for (int i = 0; i < n; ++i) whole.Visit(i);
    if (whole.pts.size() < 3) return;
    Measure(whole.pts, p.f0avg1, p.f0med1, p.f0tgt1, p.f0slp1);

    Collector first(part, WeightHalfPowers);
    for (int i = 0; i < n / 2; ++i) first.Visit(i);
    if (first.pts.size() < 3) {
        first.pts.clear();
        for (int i = 1; i < n && first.pts.size() < 3; ++i) first.Visit(i);
    }
    Measure(first.pts, p.f0avg2a, p.f0med2a, p.f0tgt2a, p.f0slp2a);

    Collector second(part, WeightHalfPowers);
    for (int i = n / 2; i < n; ++i) second.Visit(i);
    if (second.pts.size() < 3) {
        second.pts.clear();
        for (int i = n - 2; i >= 3 && second.pts.size() < 3; --i) second.Visit(i);
    }
    Measure(second.pts, p.f0avg2b, p.f0med2b, p.f0tgt2b, p.f0slp2b);

    if (n > 8) {
        Collector begin(part, WeightPowers);
        for (int i = 2; i <= 6; ++i) begin.Visit(i);
        if (begin.pts.size() == 5) {
            LineFit f = FitLine(begin.pts);
            if (f.made) p.f0slp_begin = static_cast<float>(f.slope);
        }
    }

    fall = SteepestMovement(part, false);
    rise = SteepestMovement(part, true);
    ApplyShapeRules(part, fall, rise, p);
}

}  // namespace

void AnalyzeSegmentF0(FeatExtr& rec, int startFrame, int endFrame, int mode) {
    if (startFrame < 0 || startFrame >= rec.nframes || endFrame < 0 || endFrame > rec.nframes)
        return;
    if (!SegmentTracksHold(rec, rec.nframes)) return;
    SegmentProsody& p = rec.prosody;
    bool wrap = mode != kLastSyllableMode;

    int n = 0;
    if (!wrap) {
        LastSyllable ls{rec, startFrame, endFrame};
        ls.FindNucleus();
        ls.RecomputeSpectralChange();
        ls.FindOnset();
        p.segStart = ls.segStart;
        p.segEnd = ls.segEnd;
        n = std::max(p.segEnd - p.segStart + 1, 0);
    } else {
        WrappedSegment s(rec, startFrame, endFrame);
        int first = 0, last = 0;
        TrimSegment(s, first, last);
        p.trimStart = s.Frame(first);
        p.trimEnd = last == s.length ? endFrame : s.Frame(last);
        p.segStart = p.trimStart;
        p.segEnd = p.trimEnd;
        n = last - first + 1;
    }

    // The part's F0 (semitones, -100 unvoiced) and power sequences.
    std::vector<int> frames(n);
    p.partF0.assign(n, kUnvoicedF0);
    p.partPower.assign(n, kUndefinedTrackValue);
    for (int i = 0; i < n; ++i) {
        // Only a whole segment wraps; a last syllable lies inside its segment.
        int f = wrap ? WrapFrame(p.segStart + i, rec.nframes) : p.segStart + i;
        frames[i] = f;
        if (TrackAt(rec.f0reliability, f, 0) > kF0ValidAbove)
            p.partF0[i] = rec.f0semitone[f] / 100.0f;
        p.partPower[i] = TrackAt(rec.sonorantPower, f, kUndefinedTrackValue);
    }
    for (float* v : {&p.f0avg1, &p.f0med1, &p.f0tgt1, &p.f0slp1, &p.f0avg2a, &p.f0med2a, &p.f0tgt2a,
                     &p.f0slp2a, &p.f0avg2b, &p.f0med2b, &p.f0tgt2b, &p.f0slp2b, &p.f0tgt3c,
                     &p.f0slp_begin, &p.f0slp_end, &p.f0prev, &p.f0reset, &p.f0move1, &p.f0move2}) {
        *v = kMissing;
    }

    Part part{rec, p.partF0, p.partPower, std::move(frames), n};
    Movement fall, rise;
    MeasureContour(part, p, fall, rise);

    p.f0prev = PrecedingF0(rec, p.segStart, startFrame);
    p.f0reset = Difference(p.f0med2a, p.f0prev);
    p.f0slp_end = p.f0slp2b;
    if (!IsMissing(p.f0med2b) && !IsMissing(p.f0tgt3c)) {
        p.f0move1 = Difference(p.f0tgt2b, p.f0med2a);
        p.f0move2 = Difference(p.f0tgt3c, p.f0med2b);
    } else {
        p.f0move2 = Difference(p.f0tgt2b, p.f0med2a);
        p.f0move1 = kMissing;
    }

    int b = fall.found && fall.slope < -0.2 ? 1 : 0;
    int a = b == 1 && (p.f0slp_begin > -0.1f || IsMissing(p.f0slp_begin)) ? 1 : 0;
    int c = rise.found && rise.slope > 0.05 ? 1 : 0;
    char text[16];
    std::snprintf(text, sizeof text, "%d;%d;%d", a, b, c);
    p.tone_text = text;
}

}  // namespace kelvora
