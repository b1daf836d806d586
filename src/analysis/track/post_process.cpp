// PostProcessFeatures and PostProcessF0: the driver and the steps other than
// the candidate choice and the continuity walk (f0_best_path.cpp).
#include "analysis/track/post_process.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/speech_rate.h"
#include "analysis/track/vocal_fry.h"
#include "base/missing_values.h"
#include "dsp/signal_filters.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr int16_t kUndef = kUndefinedTrackValue;
constexpr int kPeakRise = 600;          // a syllable peak stands 6 dB above the valley before it
constexpr int kA1A3Limit = 2500;        // aspiration needs A1 - A3 below 25 dB
constexpr double kSegmentFrame = 0.01;  // per-segment mode converts label times at 10 ms a frame

// Frame index of a label time at a fixed 10 ms per frame, rounded half away from zero.
int SegmentFrame(double seconds) {
    double f = seconds / kSegmentFrame;
    return static_cast<int>(f >= 0.0 ? std::floor(f + 0.5) : std::ceil(f - 0.5));
}

// True when every track the post-processing touches holds index `last`.
bool TracksHold(const FeatExtr& r, int last) {
    size_t need = static_cast<size_t>(last) + 1;
    for (const FrameTrack* t :
         {&r.power,         &r.sonorantPower, &r.midPower,         &r.highPower,
          &r.chosenLag,     &r.f0semitone,    &r.deltaF0,          &r.f0Lag,
          &r.periodicity,   &r.peakRatio,     &r.halfLagDeviation, &r.lobeWidthRatio,
          &r.f1f3syn,       &r.a1a3,          &r.breathpow,        &r.spectralChange,
          &r.f0reliability, &r.frameState,    &r.midActivity,      &r.aspirationFlags}) {
        if (t->size() < need) return false;
    }
    if (r.f0cand.size() < 16 || r.lpcmcep.size() < static_cast<size_t>(r.lpcorder) + 1)
        return false;
    for (const FrameTrack& t : r.f0cand)
        if (t.size() < need) return false;
    if (MelCepstrumReleased(r)) return true;
    for (int j = 0; j <= r.lpcorder; ++j)
        if (r.lpcmcep[j].size() < need) return false;
    return true;
}

// Spectral change: 5 log10 of the mean squared change of the mel-cepstrum
// between the frames before and after t, x 1000.
void ComputeSpectralChange(FeatExtr& r, int s, int e) {
    int p = r.lpcorder;
    for (int t = s + 3; t <= e - 3; ++t) {
        double d = 0.0;
        for (int j = 1; j <= p; ++j) {
            double diff = static_cast<double>(r.lpcmcep[j][t - 1]) - r.lpcmcep[j][t + 1];
            d += diff * diff;
        }
        d /= p;
        double v = d > 0.0 ? std::clamp(5.0 * std::log10(d), -32.7, 32.7) : -32.7;
        r.spectralChange[t] = StoreRounded(v * 1000.0);
    }
}

// The largest power over frames s + 1 .. e - 2, the reference of the
// breathiness power.
int PeakPower(const FeatExtr& r, int s, int e) {
    int pmax = kUndef;
    for (int t = s + 1; t <= e - 2; ++t) pmax = std::max<int>(pmax, r.power[t]);
    return pmax;
}

// Syllable-like peaks of the sonorant power (2) and the valleys
// between them (-2) in frameState.
void MarkPowerPeaks(FeatExtr& r, int s, int e) {
    const FrameTrack& u = r.sonorantPower;
    FrameTrack& state = r.frameState;
    int c = s;    // last peak; s while there is none
    int ref = s;  // lowest frame since the last peak
    auto makePeak = [&](int j) {
        state[j] = 2;
        c = j;
        ref = j;
    };
    for (int j = s + 1; j <= e - 1; ++j) {
        state[j] = 0;
        if (u[j] < u[ref]) {
            ref = j;
            continue;
        }
        if (!(u[j - 1] < u[j] && u[j] >= u[j + 1])) continue;
        if (u[j] > u[ref] + kPeakRise && (c == s || u[c] > u[ref] + kPeakRise)) {
            state[ref] = -2;
            makePeak(j);
        } else if (u[j] > u[c]) {
            // Too small a rise: the higher of the two peaks stays.
            state[c] = 0;
            makePeak(j);
        }
    }
    state[ref] = -2;
}

// Mid-band activity: 1 where the mid-band power is above its threshold, else 0.
void MarkMidActivity(FeatExtr& r, int s, int e) {
    for (int t = s + 1; t <= e - 1; ++t)
        r.midActivity[t] = r.midPower[t] > r.options.powerMfThreshold ? 1 : 0;
}

// Marks voiced frames with the spectral signs of aspiration (kF0Aspirated).
void MarkAspiratedVoicing(FeatExtr& r, int s, int e) {
    const FeatExtrOptions& o = r.options;
    for (int t = s + 1; t <= e - 1; ++t) {
        if (r.f0reliability[t] <= kF0ValidAbove) continue;
        int syn = r.f1f3syn[t], a13 = r.a1a3[t], score3 = r.f0cand[7][t];
        bool spectral = syn >= -699 && syn <= 699 && a13 >= -9999 && a13 <= 1499 && score3 < 500 &&
                        score3 != kUndef;
        bool midOverHigh = r.highPower[t] - o.powerHfThreshold < r.midPower[t] - o.powerMfThreshold;
        if (spectral && midOverHigh && r.midActivity[t] > 0) r.f0reliability[t] = kF0Aspirated;
    }
}

// Marks frames of low sonorant power (kF0LowPower), overriding every other code.
void MarkLowPower(FeatExtr& r, int s, int e) {
    for (int t = s; t <= e; ++t)
        if (r.sonorantPower[t] < r.options.powerThreshold) r.f0reliability[t] = kF0LowPower;
}

bool Valid(const FeatExtr& r, int t) {
    return r.f0reliability[t] > kF0ValidAbove;
}

// Marks a voiced frame more than 2 semitones from both neighbours (kF0IsolatedJump).
void MarkIsolatedJumps(FeatExtr& r, int s, int e) {
    double fs = r.sampfreq;
    auto v = [&](int t) {
        return r.chosenLag[t] >= 1 && r.f0reliability[t] >= kF0OctaveCorrected
                   ? LagSemitones(fs, r.chosenLag[t])
                   : 0.0;
    };
    for (int k = s + 1; k <= e - 1; ++k) {
        if (r.chosenLag[k] <= 0 || !Valid(r, k)) continue;
        double prev = v(k - 1), next = v(k + 1);
        double sk = LagSemitones(fs, r.chosenLag[k]);
        if ((prev != 0.0 || next != 0.0) && std::fabs(sk - prev) > 2.0 &&
            std::fabs(sk - next) > 2.0)
            r.f0reliability[k] = kF0IsolatedJump;
    }
}

// Marks one or two voiced frames between unvoiced ones (kF0IsolatedPair).
void MarkIsolatedFrames(FeatExtr& r, int s, int e) {
    for (int k = s + 1; k <= e - 1; ++k)
        if (Valid(r, k) && !Valid(r, k - 1) && !Valid(r, k + 1))
            r.f0reliability[k] = kF0IsolatedPair;
    for (int k = s + 2; k <= e - 1; ++k) {
        if (Valid(r, k) && Valid(r, k - 1) && !Valid(r, k - 2) && !Valid(r, k + 1)) {
            r.f0reliability[k] = kF0IsolatedPair;
            r.f0reliability[k - 1] = kF0IsolatedPair;
        }
    }
}

// The chosen lags as F0 in semitones x 100 (f0semitone).
void StoreSemitones(FeatExtr& r, int s, int e) {
    for (int t = s; t <= e; ++t) r.f0semitone[t] = F0SemitoneValue(r.sampfreq, r.chosenLag[t]);
}

// Breathiness power relative to the loudest frame, and the
// aspiration flags. A silent frame (mid-band power missing) has no
// breathiness power; a synchrony or score of 1 or more leaves the
// logarithmic term out, as the segment measures do.
void ComputeBreathiness(FeatExtr& r, int s, int e, int pmax) {
    const BreathyConfig& b = r.breathyConfig;
    const FeatExtrOptions& o = r.options;
    for (int t = s; t <= e; ++t) {
        int syn = std::abs(static_cast<int>(r.f1f3syn[t]));
        int m = std::max<int>(syn, r.f0cand[7][t]);
        if (r.midPower[t] == kUndef) {
            r.breathpow[t] = kUndef;
        } else {
            double term = 0.0;
            if (std::abs(m) < 1000)
                term =
                    std::trunc(-10.0 * b.breathpowWeight * std::log10(1.0 - std::abs(m) / 1000.0));
            r.breathpow[t] = StoreTruncated(static_cast<double>(r.midPower[t]) - term - pmax);
        }
        bool aspirated = r.midPower[t] > o.powerMfThreshold &&
                         r.breathpow[t] > b.breathpowThreshold && syn < b.f1f3synThreshold &&
                         r.a1a3[t] < kA1A3Limit && r.a1a3[t] != kUndef && r.midActivity[t] > 0;
        r.aspirationFlags[t] = aspirated ? 1 : 0;
    }
}

// F0 slope: slope of a weighted line through the valid F0 values of the seven
// frames around each frame, semitones per 100 frames x 100.
void ComputeF0Slope(FeatExtr& r, int s, int e) {
    for (int t = s; t <= s + 2; ++t) r.deltaF0[t] = kUndef;
    for (int l = s + 3; l <= e - 3; ++l) {
        double x[7], y[7], w[7];
        int n = 0;
        for (int k = 0; k < 7; ++k) {
            int t = l - 3 + k;
            if (r.f0semitone[t] > 0 && Valid(r, t)) {
                x[n] = k;
                y[n] = r.f0semitone[t];
                w[n] = std::pow(10.0, r.sonorantPower[t] / 1000.0);
                ++n;
            }
        }
        r.deltaF0[l] = kUndef;
        if (n < 6) continue;
        double slope = 0.0, icpt = 0.0;
        double rms = WeightedLineFit(x, y, w, n, slope, icpt);
        if (rms == kMissingTrackValue || rms >= 100.0) continue;  // no line, or too loose a fit
        r.deltaF0[l] = StoreRounded(slope * 100.0);
    }
}

}  // namespace

double LagSemitones(double sampfreq, int lag) {
    return 12.0 * std::log2(sampfreq / lag);
}

int16_t F0SemitoneValue(double sampfreq, int lag) {
    if (lag <= 0) return kUndef;
    return StoreTruncated((LagSemitones(sampfreq, lag) - 36.37632) * 100.0);
}

void PostProcessF0(FeatExtr& rec, int startFrame, int endFrame) {
    int s = startFrame, e = endFrame;
    int n = FrameCount(rec);
    if (s >= e || s < 0 || e < 0 || e >= n) return;
    if (rec.lpcorder < 1 || rec.lpcorder > kMaxLpcOrder || !TracksHold(rec, e + 2)) return;

    if (!MelCepstrumReleased(rec)) ComputeSpectralChange(rec, s, e);
    int pmax = PeakPower(rec, s, e);
    MarkPowerPeaks(rec, s, e);
    MarkMidActivity(rec, s, e);
    ChooseF0Candidates(rec, s, e);
    FollowF0Contours(rec, s, e);
    MarkAspiratedVoicing(rec, s, e);
    MarkLowPower(rec, s, e);
    MarkIsolatedJumps(rec, s, e);
    MarkIsolatedFrames(rec, s, e);
    StoreSemitones(rec, s, e);
    ComputeBreathiness(rec, s, e, pmax);
    ComputeF0Slope(rec, s, e);
}

void DetectVocalFryWithF0Codes(FeatExtr& rec, int startFrame, int endFrame,
                               const PulseSimilarities* known) {
    PostProcessF0(rec, startFrame, endFrame);
    DetectVocalFry(rec, startFrame, endFrame, known);
}

bool PostProcessesPerSegment(const FeatExtr& rec) {
    return rec.options.perSegmentMode == 1 && nLabelTiers >= 1 && curLabelTier >= 0 &&
           curLabelTier < kLabelTierCount;
}

void PostProcessFeatures(FeatExtr& rec, const PulseSimilarities* known) {
    if (rec.options.f0candState == 0) return;
    int n = FrameCount(rec);
    if (PostProcessesPerSegment(rec)) {
        const LabelTier& tier = labelTiers[curLabelTier];
        for (int i = 0; i < tier.nLabels && i < static_cast<int>(tier.ti.size()); ++i) {
            int first = SegmentFrame(tier.ti[i]);
            int last = SegmentFrame(tier.tf[i]);
            DetectVocalFryWithF0Codes(rec, first, last);
            PostProcessF0(rec, first, last);
            rec.GenerateSpeechMotion(first, last);
        }
    } else {
        if (rec.options.estimateSpeechRate >= 1) EstimateSpeechRate(rec, 0, n - 1);
        if (rec.options.estimateVocalFry >= 1) DetectVocalFryWithF0Codes(rec, 0, n - 1, known);
        PostProcessF0(rec, 0, n - 1);
        rec.GenerateSpeechMotion(0, n - 1);
    }
    ResetCarriedMotionState(rec.options.lipsync);
}

}  // namespace kelvora
