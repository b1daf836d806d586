// The F0 best path: the F0 method's candidate for every frame, then a walk
// outward from the most reliable frame of each power peak that follows the F0
// in semitones, refuses jumps and corrects octave errors.
#include <cmath>
#include <limits>

#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/post_process.h"

namespace kelvora {

namespace {

constexpr int kRegionDepth = 1000;  // a peak's region ends 10 dB below it

bool Firm(const FeatExtr& r, int t) {
    return r.f0reliability[t] == kF0Voiced && r.f0reliability[t + 1] == kF0Voiced;
}

bool InOpen(int v, int lo, int hi) {
    return v >= lo && v <= hi;
}

// Method 0's shape test at frame t: a clean peak ratio, a half lag close to
// half the main lag and matching lobe widths.
bool CleanShape(const FeatExtr& r, int t) {
    int w = r.lobeWidthRatio[t];
    return InOpen(r.peakRatio[t], 1, 999) && r.halfLagDeviation[t] <= 4 && (w > 950 || w == 0);
}

// The frame of the region a+1 .. b-1 with the largest positive score sum of
// `span` frames ending at t + (span == 3), among frames that pass `accept`;
// the first of equal sums wins; -1 when none.
template <typename Accept>
int BestScoreFrame(const FeatExtr& r, int a, int b, int pair, int span, Accept accept) {
    const FrameTrack& score = r.f0cand[2 * pair + 1];
    int best = -1;
    int bestSum = 0;
    for (int t = a + 1; t <= b - 1; ++t) {
        if (!Firm(r, t) || !accept(t)) continue;
        int sum = score[t - 1] + score[t];
        if (span == 3) sum += score[t + 1];
        if (sum > bestSum) {
            bestSum = sum;
            best = t;
        }
    }
    return best;
}

int FindAnchor(const FeatExtr& r, int a, int b) {
    int method = r.options.f0Method;
    int t = -1;
    if (method == F0MethodValue(F0Method::kLpcResidual)) {
        t = BestScoreFrame(r, a, b, 0, 2,
                           [&](int k) { return CleanShape(r, k) && CleanShape(r, k - 1); });
        if (t < 0) t = BestScoreFrame(r, a, b, 0, 3, [](int) { return true; });
    } else if (F0CandidatePair(method) >= 0) {
        t = BestScoreFrame(r, a, b, F0CandidatePair(method), 2, [](int) { return true; });
    }
    return t >= 0 ? t : (a + b) / 2;  // always the middle for kPeriodicity
}

// Weighted least-squares line through (1, y0), (2, y1), (3, y2); the value at
// x = 0 when the weights do not sum to 0 and every residual is below one
// semitone.
bool PredictNext(const double y[3], const double w[3], double& next) {
    double sw = 0, swx = 0, swy = 0, swxx = 0, swxy = 0;
    for (int i = 0; i < 3; ++i) {
        double x = i + 1;
        sw += w[i];
        swx += w[i] * x;
        swy += w[i] * y[i];
        swxx += w[i] * x * x;
        swxy += w[i] * x * y[i];
    }
    double den = sw * swxx - swx * swx;
    if (sw == 0.0 || den == 0.0) return false;
    double slope = (sw * swxy - swx * swy) / den;
    double icpt = (swy - slope * swx) / sw;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(y[i] - (icpt + slope * (i + 1))) >= 1.0) return false;
    next = icpt;
    return true;
}

// One direction of the walk from the anchor: dir -1 goes back to `limit`, +1
// forward. F is the last accepted value, R the reference; both start at the
// anchor's semitones (NaN when the anchor has no lag, so that the first
// voiced frame is taken as it is).
void Walk(FeatExtr& r, int anchor, int limit, int dir, double start) {
    double fs = r.sampfreq;
    FrameTrack& lag = r.chosenLag;
    FrameTrack& code = r.f0reliability;
    double F = start, R = start;
    for (int t = anchor + dir; dir < 0 ? t >= limit : t <= limit; t += dir) {
        if (lag[t] <= 0 || code[t] <= kF0ValidAbove) continue;
        int p1 = t - dir, p2 = t - 2 * dir;  // the two frames walked before t
        double P = LagSemitones(fs, lag[t]);
        double d1 = P - F, d2 = P - R;
        bool up = d1 > 2.0 && d2 > 3.0;
        bool down = d1 < -2.0 && d2 < -3.0;
        if (up || down) {
            double octave = up ? 12.0 : -12.0;
            if (std::fabs(d1 - octave) < 2.0 || std::fabs(d2 - octave) < 3.0) {
                if (code[p1] <= kF0ValidAbove && code[p2] <= kF0ValidAbove) {
                    P = F;
                } else if (r.options.octaveJumpCorrection == 1) {
                    lag[t] = up ? StoreTruncated(lag[t] * 2.0) : static_cast<int16_t>(lag[t] / 2);
                    code[t] = kF0OctaveCorrected;
                    P -= octave;
                    F = P;
                } else {
                    F = P;
                }
            } else {
                code[t] = kF0WalkRejected;
                if (InOpen(r.peakRatio[t - 1], 1, 999)) F = P;
                P = F;
            }
        } else {
            F = P;
        }
        R = P;
        if (code[t] > kF0ValidAbove && code[p1] > kF0ValidAbove && code[p2] > kF0ValidAbove) {
            int frames[3] = {t, p1, p2};
            double y[3], w[3];
            for (int i = 0; i < 3; ++i) {
                y[i] = LagSemitones(fs, lag[frames[i]]);
                w[i] = std::pow(10.0, r.sonorantPower[frames[i]] / 1000.0);
            }
            double next;
            if (PredictNext(y, w, next)) R = next;
        }
    }
}

}  // namespace

void ChooseF0Candidates(FeatExtr& r, int s, int e) {
    int method = r.options.f0Method;
    int pair = F0CandidatePair(method);
    int16_t voicing = static_cast<int16_t>(r.options.voicingThreshold * 1000.0f);
    for (int l = s; l <= e; ++l) {
        r.f0reliability[l] = kF0NoCandidate;
        int lag, score;
        if (pair >= 0) {
            lag = r.f0cand[2 * pair][l];
            score = r.f0cand[2 * pair + 1][l];
        } else if (method == F0MethodValue(F0Method::kPeriodicity)) {
            lag = r.f0Lag[l];
            score = r.periodicity[l];
        } else {
            continue;  // an unknown method keeps the chosen lags of an earlier run
        }
        r.chosenLag[l] = static_cast<int16_t>(lag);
        if (score > voicing) r.f0reliability[l] = kF0Voiced;
        if (lag < 1) r.f0reliability[l] = kF0NoCandidate;
    }
}

void FollowF0Contours(FeatExtr& r, int s, int e) {
    const FrameTrack& u = r.sonorantPower;
    const FrameTrack& state = r.frameState;
    int lastFrame = r.nframes > 0 ? r.nframes - 1 : e;
    for (int m = s + 3; m <= e - 1; ++m) {
        if (state[m] != 2) continue;
        int level = u[m] - kRegionDepth;
        int a = m - 1;
        while (a > s && !(u[a] <= level || state[a] == -2)) --a;
        if (a < s) a = s;
        int b = m + 1;
        while (b < e && b < lastFrame && !(u[b] <= level || state[b] == -2)) ++b;

        int anchor = FindAnchor(r, a, b);

        int back = s + 1;
        for (int k = m; k >= s + 2; --k) {
            if (state[k] == -2) {
                back = k;
                break;
            }
        }
        int forward = e - 1;
        for (int k = m; k <= e - 2; ++k) {
            if (state[k] == -2) {
                forward = k;
                break;
            }
        }

        double start = r.chosenLag[anchor] >= 1 ? LagSemitones(r.sampfreq, r.chosenLag[anchor])
                                                : std::numeric_limits<double>::quiet_NaN();
        Walk(r, anchor, back, -1, start);
        Walk(r, anchor, forward, +1, start);
    }
}

}  // namespace kelvora
