// AnalyzeSegmentVoiceQuality: power, F0 statistics, voice-quality frame
// counts, spectral means and formant medians of a segment (segment_analysis.h).

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/segment/segment_tracks.h"
#include "analysis/track/post_process.h"

namespace kelvora {

namespace {

constexpr int kUndef = kUndefinedTrackValue;
constexpr float kMissingMean = -100.0f;
constexpr float kMissingSynchrony = -10.0f;
constexpr int kPressedH1A1Limit = -1500;    // H1-A1 below -15 dB: pressed voice
constexpr int kAspirationA1A3Limit = 2500;  // A1-A3 below 25 dB: aspiration
constexpr int kQuietLobeWidth = -1000;      // bestLobeWidth of a quiet frame
// Masks out the lowest four bits: a flag word of 15 gives 0, one of 16 gives a non-zero result.
constexpr int16_t kAbovePulseBits = static_cast<int16_t>(0xfff0);
constexpr int kMinFrames = 3;  // frames every mean needs

// Sum of the lengths of the runs of qualifying frames longer than `minimum`;
// a run still open at the end counts.
int CountRuns(int from, int to, int minimum, const std::function<bool(int)>& qualifies) {
    // The result is in frames, not runs: with a minimum of 2, runs of 2, 3 and 5 frames give 0 + 3
    // + 5 = 8. An empty range gives 0.
    int total = 0, run = 0;
    for (int f = from; f <= to; ++f) {
        if (qualifies(f)) {
            ++run;
        } else {
            if (run > minimum) total += run;
            run = 0;
        }
    }
    if (run > minimum) total += run;
    return total;
}

// Mean and deviation of values / scale over the frames where they are present.
struct Mean {
    double sum = 0.0, sumSq = 0.0;
    int count = 0;
    void Add(double v) { sum += v, sumSq += v * v, ++count; }
    bool Enough() const { return count >= kMinFrames; }
    float Value(float missing) const {
        return Enough() ? static_cast<float>(sum / count) : missing;
    }
    // Root of the mean squared difference from the mean.
    float Deviation(float missing) const {
        if (!Enough()) return missing;
        double m = sum / count;
        // Rounding can leave the difference slightly below zero when the values are nearly equal;
        // without the max the root would then be NaN.
        return static_cast<float>(std::sqrt(std::max(sumSq / count - m * m, 0.0)));
    }
};

// Element count/2 of the values in descending order.
template <class T>
T DescendingMedian(std::vector<T> v) {
    // With an even count this is the lower of the two middle values: 4, 3, 2, 1 gives 2. The
    // vector must not be empty, which the callers ensure by testing for kMinFrames first. It is a
    // copy, so the caller's order stays.
    std::sort(v.begin(), v.end(), std::greater<>());
    return v[v.size() / 2];
}

// The frames under analysis and the peak power that the loudness tests are relative to. P has to
// be set before Loud or Above is called.
struct Segment {
    FeatExtr& r;
    int s, e;        // frames s..e-1
    int P = kUndef;  // power_max

    int Pow(int f) const { return r.sonorantPower[f]; }
    // Powers are in hundredths of a dB, so a loud frame is less than 12 dB below the peak and also
    // over the absolute threshold. With P at 6000 it needs more than 4800.
    bool Loud(int f) const { return Pow(f) > P - 1200 && Pow(f) > r.options.powerThreshold; }
    // The wider test, 25 dB below the peak, has no absolute threshold; callers that need one add
    // it themselves.
    bool Above(int f) const { return Pow(f) > P - 2500; }
};

// Breathiness power, aspiration flags and the breathiness mean.
void AnalyzeBreathiness(Segment& g, SegmentProsody& p) {
    FeatExtr& r = g.r;
    const BreathyConfig& b = r.breathyConfig;
    double sum = 0.0;
    for (int f = g.s; f < g.e; ++f) {
        int syn = std::abs(static_cast<int>(r.f1f3syn[f]));
        double term = 0.0;
        // The logarithm needs a positive argument, so a synchrony of 1000 or more leaves the term
        // at 0. With a weight of 100, a synchrony of 500 gives trunc(301.03) = 301.
        if (syn < 1000)
            term = std::trunc(-10.0 * b.breathpowWeight * std::log10(1.0 - syn / 1000.0));
        // Relative to the segment's peak: a midPower of 4000, a term of 301 and a peak of 6000
        // give -2301.
        r.breathpow[f] = StoreTruncated(static_cast<double>(r.midPower[f]) - term - g.P);
        sum += r.breathpow[f];
        bool aspirated = g.Above(f) && g.Pow(f) > r.options.powerThreshold &&
                         r.midPower[f] > r.options.powerMfThreshold &&
                         r.breathpow[f] > b.breathpowThreshold && syn < b.f1f3synThreshold &&
                         r.a1a3[f] != kUndef && r.a1a3[f] < kAspirationA1A3Limit;
        r.aspirationFlags[f] = aspirated ? 1 : 0;
    }
    // Unlike the spectral means, this one takes in quiet frames too. The divisor is positive
    // because the entry point rejects empty segments.
    p.breathpow_mean = static_cast<float>(sum / (g.e - g.s));
    p.cnt_aspfrm = static_cast<int16_t>(
        CountRuns(g.s, g.e - 1, 3, [&](int f) { return r.aspirationFlags[f] == 1; }));
}

// The runs of fry, pressed, periodic and aperiodic frames, and the lobe widths
// of the quiet frames.
void CountFrames(Segment& g, SegmentProsody& p) {
    FeatExtr& r = g.r;
    const BreathyConfig& b = r.breathyConfig;
    const FeatExtrOptions& o = r.options;
    p.cnt_vffrm = static_cast<int16_t>(CountRuns(g.s, g.e - 1, 2, [&](int f) {
        return g.Above(f) && (r.vfflags[5 * f] & kAbovePulseBits) != 0;
    }));
    // Reads the aspiration flags, so AnalyzeBreathiness must have run on these frames first; an
    // aspirated frame is never counted as pressed. The synchrony is compared with its sign here,
    // while the aspiration test uses its magnitude.
    p.cnt_pressedfrm = static_cast<int16_t>(CountRuns(g.s, g.e - 1, 2, [&](int f) {
        return r.aspirationFlags[f] == 0 && r.h1a1[f] < kPressedH1A1Limit && g.Above(f) &&
               g.Pow(f) > o.powerThreshold && r.midPower[f] > o.powerMfThreshold &&
               r.f1f3syn[f] > b.f1f3synThreshold;
    }));
    p.cnt_perfrm = static_cast<int16_t>(CountRuns(g.s, g.e - 1, 2, [&](int f) {
        // Either pair of candidate tracks is enough to make the frame periodic.
        bool first = r.f0cand[1][f] > 500 && r.f0cand[0][f] > 0;
        bool second = r.f0cand[3][f] > 500 && r.f0cand[2][f] > 0;
        return g.Above(f) && (first || second);
    }));
    // This changes the record's own track, so later readers of bestLobeWidth see the quiet marker
    // in place of the measured width.
    for (int f = g.s; f < g.e; ++f) {
        if (!g.Above(f)) r.bestLobeWidth[f] = kQuietLobeWidth;
    }
    // The range leaves out three frames at the start and five at the end. A segment therefore
    // needs at least 11 frames for a non-zero count: 10 frames leave only two to test, and a run
    // must be longer than two.
    p.cnt_aperfrm = static_cast<int16_t>(CountRuns(g.s + 3, g.e - 6, 2, [&](int f) {
        int syn = r.f1f3syn[f], a13 = r.a1a3[f], code = r.f0reliability[f];
        return syn >= -799 && syn <= 799 && !IsFryFrame(r, f) && a13 >= -9999 && a13 <= 2499 &&
               code >= 5 && code <= 11 && r.f0cand[7][f] < 500;
    }));
}

// Means of the spectral measures over the loud frames.
void AverageSpectralMeasures(Segment& g, SegmentProsody& p) {
    FeatExtr& r = g.r;
    Mean h1a1, h1a3, a1a3, a1a2, a1a4, a1a5, syn13, syn14, hnrEnergy[6];
    auto present = [](int16_t v) { return v != kUndef; };
    for (int f = g.s; f < g.e; ++f) {
        // Presence is tested per measure below, so each mean has its own frame count and one can
        // be missing while the others are not.
        if (!g.Loud(f)) continue;
        if (present(r.h1a1[f])) h1a1.Add(r.h1a1[f] / 100.0);
        if (present(r.h1a3[f])) h1a3.Add(r.h1a3[f] / 100.0);
        if (present(r.a1a3[f])) a1a3.Add(r.a1a3[f] / 100.0);
        // A difference of two levels needs both.
        bool a1 = present(r.a1Level[f]);
        if (a1 && present(r.a2Level[f])) a1a2.Add((r.a1Level[f] - r.a2Level[f]) / 100.0);
        if (a1 && present(r.a4Level[f])) a1a4.Add((r.a1Level[f] - r.a4Level[f]) / 100.0);
        if (a1 && present(r.a5Level[f])) a1a5.Add((r.a1Level[f] - r.a5Level[f]) / 100.0);
        for (int k = 1; k <= 5; ++k) {
            // These ratios are averaged as energies and turned back into dB below: 10, 10 and 20
            // dB become 10, 10 and 100, whose mean of 40 is about 16 dB, not the 13.3 dB of a
            // plain mean.
            if (present(r.hnr[k][f])) hnrEnergy[k].Add(std::pow(10.0, r.hnr[k][f] / 1000.0));
        }
        if (present(r.f1f3syn[f])) syn13.Add(r.f1f3syn[f] / 1000.0);
        if (present(r.f1f4syn[f])) syn14.Add(r.f1f4syn[f] / 1000.0);
    }
    p.h1a1r_mean = h1a1.Value(kMissingMean);
    p.h1a1r_stdev = h1a1.Deviation(kMissingMean);
    p.h1a3r_mean = h1a3.Value(kMissingMean);
    p.h1a3r_stdev = h1a3.Deviation(kMissingMean);
    p.a1a3_mean = a1a3.Value(kMissingMean);
    p.a1a3_std = a1a3.Deviation(kMissingMean);
    p.a1a2r_mean = a1a2.Value(kMissingMean);
    p.a1a4r_mean = a1a4.Value(kMissingMean);
    p.a1a5r_mean = a1a5.Value(kMissingMean);
    // Entry 0 is not measured, but it is set so that no value from the segment before remains.
    p.hnr_mean[0] = kMissingMean;
    for (int k = 1; k <= 5; ++k) {
        const Mean& m = hnrEnergy[k];
        p.hnr_mean[k] =
            m.Enough() ? static_cast<float>(10.0 * std::log10(m.sum / m.count)) : kMissingMean;
    }
    p.f1f3syn_mean = syn13.Value(kMissingSynchrony);
    p.f1f4syn_mean = syn14.Value(kMissingSynchrony);
}

// F0 statistics over the loud reliable voiced frames. False when
// there are fewer than three of them.
bool DescribeF0(Segment& g, SegmentProsody& p) {
    FeatExtr& r = g.r;
    // Loudness here is only relative to the peak; unlike Loud, this test leaves out the absolute
    // power threshold.
    auto qualifies = [&](int f) {
        return r.f0semitone[f] > 0 && g.Pow(f) > g.P - 1200 && r.f0reliability[f] > kF0ValidAbove;
    };
    std::vector<double> v;
    int peakFrame = -1;
    double sum = 0.0, sumSq = 0.0;
    for (int f = g.s; f < g.e; ++f) {
        if (!qualifies(f)) continue;
        double x = r.f0semitone[f] / 100.0;
        // The strict comparison keeps the first of several equal maxima.
        if (peakFrame < 0 || x > r.f0semitone[peakFrame] / 100.0) peakFrame = f;
        v.push_back(x);
        sum += x, sumSq += x * x;
    }
    if (v.size() < kMinFrames) {
        p.f0_max = p.f0_min = p.f0_mean = p.f0_median = p.f0_std = kMissingMean;
        p.f0_peakpos = p.f0_peakfall = kUndef;
        return false;
    }
    double mean = sum / v.size();
    p.f0_mean = static_cast<float>(mean);
    p.f0_std = static_cast<float>(std::sqrt(std::max(sumSq / v.size() - mean * mean, 0.0)));
    p.f0_max = static_cast<float>(*std::max_element(v.begin(), v.end()));
    p.f0_min = static_cast<float>(*std::min_element(v.begin(), v.end()));
    p.f0_median = static_cast<float>(DescendingMedian(v));
    p.f0_peakpos = peakFrame - g.s;
    // The fall stays undefined when the peak is the segment's first frame, or when the loop below
    // finds no qualifying frame.
    p.f0_peakfall = kUndef;
    if (p.f0_peakpos > 0) {
        int lowest = 0;
        bool found = false;
        // Searches at most 20 frames from the peak on and stops before the segment's last frame. A
        // peak of 4500 with a lowest value of 4100 gives a fall of 400.
        for (int f = peakFrame; f <= std::min(peakFrame + 19, g.e - 2); ++f) {
            if (!qualifies(f)) continue;
            if (!found || r.f0semitone[f] < lowest) lowest = r.f0semitone[f];
            found = true;
        }
        if (found) p.f0_peakfall = r.f0semitone[peakFrame] - lowest;
    }
    return true;
}

// Formant medians over the frames the motion generator passed.
void FormantMedians(Segment& g, SegmentProsody& p) {
    FeatExtr& r = g.r;
    std::vector<int> values[4];
    for (int f = g.s; f < g.e; ++f) {
        // One test decides for all four formants, so the four lists have equal length and the size
        // test on the first covers the rest.
        if (r.formant[0][f] <= 0 || r.motionAux1[f] <= 0) continue;
        for (int k = 0; k < 4; ++k) values[k].push_back(r.formant[k][f]);
    }
    // Returning here leaves the missing values that AnalyzeSegmentVoiceQuality stored beforehand.
    if (values[0].size() < kMinFrames) return;
    float* medians[4] = {&p.f1median, &p.f2median, &p.f3median, &p.f4median};
    for (int k = 0; k < 4; ++k) *medians[k] = static_cast<float>(DescendingMedian(values[k]));
}

}  // namespace

void AnalyzeSegmentVoiceQuality(FeatExtr& rec, int startFrame, int endFrame) {
    if (endFrame <= startFrame || startFrame < 0 || endFrame > rec.nframes) return;
    if (!SegmentTracksHold(rec, rec.nframes)) return;
    SegmentProsody& p = rec.prosody;
    Segment g{rec, startFrame, endFrame};

    // Set up front because the formant step is skipped without enough F0 frames and can also
    // return early.
    p.f1median = p.f2median = p.f3median = p.f4median = kMissingMean;
    for (int f = startFrame; f < endFrame; ++f) g.P = std::max(g.P, g.Pow(f));
    p.power_max = static_cast<int16_t>(g.P);

    double energy = 0.0;
    int count = 0;
    for (int f = startFrame; f < endFrame; ++f) {
        if (g.Pow(f) <= rec.options.powerThreshold) continue;
        // Power is averaged as energy, so loud frames dominate the mean.
        energy += std::pow(10.0, g.Pow(f) / 1000.0);
        ++count;
    }
    // Without a frame over the threshold there is nothing to divide by, and the mean is stored as
    // undefined.
    p.power_mean = count > 0 ? StoreTruncated(1000.0 * std::log10(energy / count)) : kUndef;

    AnalyzeBreathiness(g, p);
    CountFrames(g, p);
    AverageSpectralMeasures(g, p);
    if (DescribeF0(g, p)) FormantMedians(g, p);
}

}  // namespace kelvora
