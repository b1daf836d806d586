/*
 * Derives segment boundaries from a record's frame tracks: it codes frames as utterance or pause
 * by power, moves label edges towards quiet frames, codes syllable parts from the slope of the
 * power, and measures spectral change from cepstra. Each of these passes first lowers the caller's
 * frame count to what the tracks hold and returns early when too few frames remain. The utterance
 * and syllable passes share frameState and voicingMarks, so the order in which they run decides
 * whose codes remain. Label fixing reads the power tracks directly and needs none of those codes.
 */
#include "analysis/segment/utterance_segmentation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

// The frame count lowered to what the tracks this file touches can hold.
int UsableFrames(const FeatExtr& rec, int frameCount) {
    // The shortest track sets the limit. The cepstra are not among these, so CepstralChange tests
    // their sizes on each read.
    size_t held = std::min({rec.power.size(), rec.sonorantPower.size(), rec.highPower.size(),
                            rec.deltaPower.size(), rec.f0reliability.size(), rec.frameState.size(),
                            rec.voicingMarks.size(), rec.spectralChange.size(),
                            rec.spectralChangeLong.size(), rec.specPeaks.size()});
    return std::max(0, std::min(frameCount, static_cast<int>(held)));
}

// Every stretch of frames first .. last whose codes are on one side of `split`
// (below it when `low`), followed by a frame on the other side and shorter
// than `maxLen` frames, gets `code`.
void FillShortStretches(FrameTrack& s, int first, int last, bool low, int split, int maxLen,
                        int16_t code) {
    // A stretch still open at `last` is left alone, since no frame on the other side closes it.
    // With maxLen 10, a closed stretch of 9 frames is recoded and one of 10 stays.
    int start = -1;
    for (int i = first; i <= last; ++i) {
        bool inside = low ? s[i] < split : s[i] >= split;
        if (inside) {
            if (start < 0) start = i;
        } else if (start >= 0) {
            if (i - start < maxLen) std::fill(s.begin() + start, s.begin() + i, code);
            start = -1;
        }
    }
}

// Keeps reliability codes of 6 or more as voicing marks and zeroes the rest, then puts 5 on frames
// next to a voiced run whose frameState is above 4. frameState must therefore hold the loudness
// codes already. Frame 0 is cleared in both tracks, so the look back to i - 1 starts unvoiced.
void MarkVoicing(FeatExtr& rec, int n) {
    FrameTrack& vm = rec.voicingMarks;
    const FrameTrack& st = rec.frameState;
    vm[0] = 0;
    rec.f0reliability[0] = 0;
    for (int i = 1; i < n; ++i) {
        int16_t rel = rec.f0reliability[i];
        vm[i] = rel >= 6 ? rel : 0;
        if (vm[i] > 5 && vm[i - 1] <= 5) {
            for (int j = i - 1; j >= 1 && st[j] > 4; --j) vm[j] = 5;
        } else if (vm[i] <= 5 && vm[i - 1] > 5 && st[i] > 4) {
            vm[i] = 5;
        }
    }
}

// Walks frames 1 .. n - 1 over the runs of codes 6 or more as they stand when
// the walk starts. At the first frame after a run, `after` frames from it on
// get 6 where `join` allows, and the walk resumes after them; at the first
// frame of a run, the `before` frames before it (not frame 0) get 6 where
// `join` allows.
template <class Join>
void ExtendRuns(FrameTrack& s, int n, int after, int before, Join join) {
    // The copy keeps frames joined during the walk from looking like runs themselves, which would
    // let an extension spread further and further.
    const FrameTrack runs(s.begin(), s.begin() + n);
    for (int i = 1; i < n; ++i) {
        bool inRun = runs[i] >= kUttJoined;
        bool prevInRun = runs[i - 1] >= kUttJoined;
        if (!inRun && prevInRun) {
            int end = std::min(n, i + after);
            for (int j = i; j < end; ++j)
                if (s[j] < kUttJoined && join(j)) s[j] = kUttJoined;
            // The loop's own increment then lands on `end`: if the first frame after a run is 50
            // and `after` is 10, frames 50 to 59 are tested and the walk resumes at 60.
            i = end - 1;
        } else if (inRun && !prevInRun) {
            for (int j = std::max(1, i - before); j < i; ++j)
                if (s[j] < kUttJoined && join(j)) s[j] = kUttJoined;
        }
    }
}

}  // namespace

// Truncates: at 16000 Hz with a shift of 160, 0.25 s gives 25 frames and 0.255 s also gives 25.
int DurationFrames(const FeatExtr& rec, double seconds) {
    if (rec.frameshift <= 0) return 0;
    return static_cast<int>(seconds * rec.sampfreq / rec.frameshift);
}

void SegmentUtterances(FeatExtr& rec, int frameCount, double afterRoll, double pauseDur,
                       double minUtteranceDur, double preRoll) {
    const int n = UsableFrames(rec, frameCount);
    // The passes below work on frames 1 to n - 2, which exist only from three frames on.
    if (n < 3) return;
    const int afterFrames = DurationFrames(rec, afterRoll);
    const int pauseFrames = DurationFrames(rec, pauseDur);
    const int minFrames = DurationFrames(rec, minUtteranceDur);
    const int preFrames = DurationFrames(rec, preRoll);
    const int T = rec.options.powerThreshold;
    const int H = rec.options.powerHfThreshold;
    FrameTrack& s = rec.frameState;

    for (int i = 1; i <= n - 2; ++i) s[i] = rec.power[i] > T ? kUttLoud : 0;
    // Runs before the joins and fills, so that voicing marks spread over loud frames only and not
    // over bridged pauses.
    MarkVoicing(rec, n);

    // Fricatives and breath next to an utterance: high-band energy joins it.
    auto highBand = [&](int j) { return rec.highPower[j] > H + 30; };
    ExtendRuns(s, n, 100, 49, highBand);

    // Pauses are closed before short stretches are dropped. With pauseFrames 30 and minFrames 20,
    // two bursts of 15 frames around a pause of 10 first become one stretch of 40 and stay; in the
    // reverse order each burst would be dropped alone.
    FillShortStretches(s, 1, n - 2, true, kUtteranceStateMin, pauseFrames, kUttJoined);
    FillShortStretches(s, 1, n - 2, false, kUtteranceStateMin, minFrames, kUttBurst);

    for (int i = 1; i <= n - 2; ++i)
        if (s[i] >= kUttJoined && s[i - 1] < kUttJoined && s[i + 1] < kUttJoined) s[i] = kUttLone;

    // The margins come last and are unconditional; added earlier, they would count towards the
    // minimum duration and narrow the pauses.
    ExtendRuns(s, n, afterFrames, preFrames - 1, [](int) { return true; });
}

// ---------------------------------------------------------------------------
// Moving label boundaries onto silence.

namespace {

// Power tests for the label edges, with the high band allowed 3 dB more than the sonorant band.
// Neither test checks its index, so callers keep f within 0 to n - 1.
struct QuietFrames {
    const FeatExtr& rec;
    int n;
    int T;

    int Sonorant(int f) const { return rec.sonorantPower[f]; }
    int High(int f) const { return rec.highPower[f]; }
    // Strict, unlike Low: with T at 3000, a frame at exactly 3000 and 3300 is Low but not Quiet.
    bool Quiet(int f) const { return Sonorant(f) < T && High(f) < T + 300; }
    // At or below the thresholds: where a walk out of speech ends.
    bool Low(int f) const { return Sonorant(f) <= T && High(f) <= T + 300; }
};

// Rounds to the nearest frame; the caller must have ruled out a zero frameshift.
int TimeToFrame(const FeatExtr& rec, double t) {
    return static_cast<int>(std::lround(t * rec.sampfreq / rec.frameshift));
}

float FrameToTime(const FeatExtr& rec, int f) {
    return static_cast<float>(static_cast<double>(f) * rec.frameshift / rec.sampfreq);
}

// The new start frame of a label after a gap (a .. b its frames).
int StartAfterGap(const QuietFrames& q, int a, int b) {
    // A label of 11 frames or more is probed five frames inside. For a = 100 and b = 150 that is
    // frame 105: if it is not quiet, the walk goes back to the first low frame, at most to 80; if
    // it is quiet, the walk goes forward to the last quiet frame before the sound.
    int j = b - a >= 11 ? a + 5 : a;
    if (!q.Quiet(j)) {
        while (j > 0 && j > a - 20 && !q.Low(j)) --j;
    } else {
        while (j + 1 < b && j + 1 < q.n && q.High(j + 1) < q.T + 300 && q.Sonorant(j + 1) < q.T)
            ++j;
    }
    return j;
}

// The new end frame of a label followed by a gap or by nothing.
int EndBeforeGap(const QuietFrames& q, int a, int b) {
    // Mirrors StartAfterGap: the probe is five frames before the end, and a walk out of speech
    // goes at most 20 frames past b.
    int j = b - a >= 11 ? b - 5 : b;
    if (!q.Quiet(j)) {
        while (j < q.n - 1 && j < b + 20 && !q.Low(j)) ++j;
        return j;
    }
    // Walks back to the last frame that is not quiet and returns the one after it. If the walk
    // finds only quiet frames it stops at a, and the result a + 1 tells the caller so.
    int k = j;
    while (k > a && q.High(k) < q.T + 300 && q.Sonorant(k) < q.T) --k;
    return k + 1;
}

}  // namespace

void FixUtteranceSegmentation(FeatExtr& rec, int frameCount, LabelTier& tier) {
    const int n = UsableFrames(rec, frameCount);
    if (n < 2 || rec.sampfreq <= 0 || rec.frameshift <= 0) return;
    const QuietFrames q{rec, n, rec.options.powerThreshold};
    bool moved = false;
    // Notes a move only when the stored time really changes, so an unchanged tier is not flagged
    // as modified.
    auto setTime = [&](float& field, int frame) {
        float t = FrameToTime(rec, frame);
        if (t != field) moved = true;
        field = t;
    };
    const int count = std::min(tier.nLabels, static_cast<int32_t>(tier.ti.size()));
    for (int i = 0; i < count; ++i) {
        // Labels with an unset start or with reversed times are passed over.
        if (tier.ti[i] < 0 || tier.tf[i] < tier.ti[i]) continue;
        const int a = TimeToFrame(rec, tier.ti[i]);
        const int b = std::min(TimeToFrame(rec, tier.tf[i]), n - 1);
        if (a > n - 1) continue;
        const bool hasPrev = i > 0 && tier.ti[i - 1] >= 0;
        // The label touches or overlaps the one before, so both edges are settled together. The
        // quiet span around frame a is widened in both directions without leaving either label.
        if (hasPrev && tier.ti[i] <= tier.tf[i - 1]) {
            const int prevStart = TimeToFrame(rec, tier.ti[i - 1]);
            int q0 = a, q1 = a;
            if (q.Quiet(a)) {
                while (q1 + 1 < b && q1 + 1 < n && q.Quiet(q1 + 1)) ++q1;
                while (q0 - 1 >= 1 && q0 - 1 > prevStart && q.Quiet(q0 - 1)) --q0;
            }
            // A span of quiet frames 98 to 101 is too narrow for a gap, so both labels meet at 99.
            // For 95 to 103 the earlier label ends at 95 and this one starts at 103.
            if (q1 - q0 < 6) {
                int m = (q0 + q1) / 2;
                // When frame a is not quiet the span is a alone, so m equals a and the boundary
                // stays.
                if (m != a && m != b - 1) {
                    setTime(tier.ti[i], m);
                    setTime(tier.tf[i - 1], m);
                }
            } else {
                setTime(tier.tf[i - 1], q0);
                setTime(tier.ti[i], q1);
            }
        } else {
            int j = StartAfterGap(q, a, b);
            // A result of b - 1 means the walk met no sound before the label's end, so the start
            // is kept.
            if (j != a && j != b - 1) setTime(tier.ti[i], j);
        }
        const bool last = i == count - 1;
        // An end that touches the next label is left for that label's turn, which sets the shared
        // boundary.
        if (last || tier.ti[i + 1] > tier.tf[i]) {
            int j = EndBeforeGap(q, a, b);
            if (j != a + 1 && j != b) setTime(tier.tf[i], j);
        }
    }
    if (moved) tier.modified = 1;
}

void FixUtteranceSegmentation(FeatExtr& rec, int frameCount) {
    if (curLabelTier < 0 || curLabelTier >= kLabelTierCount) return;
    FixUtteranceSegmentation(rec, frameCount, labelTiers[curLabelTier]);
}

// ---------------------------------------------------------------------------
// Syllables.

void SegmentSyllables(FeatExtr& rec, int frameCount) {
    const int n = UsableFrames(rec, frameCount);
    if (n < 1) return;
    FrameTrack& s = rec.frameState;
    const FrameTrack& p = rec.sonorantPower;
    const FrameTrack& d = rec.deltaPower;
    const int B = rec.options.sonorantNoiseLevel;
    // `level` is the power at the latest peak, or at the latest drop far below it. `run` counts
    // the frames of the current syllable and is zero or negative outside one.
    int level = -9000;
    int run = 0;
    auto mark = [&](int from, int to, int16_t code) {
        for (int k = std::max(0, from); k < std::min(to, n); ++k) s[k] = code;
    };
    for (int i = 2; i <= n - 3; ++i) {
        const bool peak = d[i - 1] < d[i] && d[i] >= d[i + 1];
        const bool dip = d[i - 1] > d[i] && d[i] <= d[i + 1];
        // An onset is a local maximum of the power slope where power rises by more than 6 dB over
        // four frames and ends more than 3 dB above the noise level.
        if (peak && p[i + 2] - p[i - 2] > 600 && p[i + 2] > B + 300) {
            // A new onset before the old syllable has ended recodes the frames of the old one.
            if (run >= 1) mark(i - run, i, kSyllReplaced);
            s[i] = kSyllOnset;
            run = run <= 0 ? 1 : run + 1;
        } else if (p[i] < B + 300 && run >= 1) {
            s[i] = kSyllReplaced;
            run = 0;
        } else if (dip && p[i - 2] - p[i + 2] > 600 && run >= 1) {
            if (run < 4) mark(i - run, i, kSyllShort);
            // A fall at frame 40 codes 40 to 42 and sets 43 to 0, a separator before the next
            // syllable. The skip and the loop's increment resume at 44.
            mark(i, i + 3, kSyllFall);
            mark(i + 3, i + 4, 0);
            run = 0;
            i += 3;
        } else if (d[i - 1] > 0 && d[i + 1] < 0 && run >= 1) {
            s[i] = kSyllPeak;
            level = p[i];
        } else if (p[i] < level - 1200) {
            s[i] = 0;
            run = 0;
            level = p[i];
        } else if (!(d[i - 1] < 0 && d[i + 1] > 0 && run == 0)) {
            // With no event the frame takes over the code before it, and the run count moves away
            // from zero: 3 becomes 4, 0 becomes -1.
            s[i] = s[i - 1];
            run += run >= 1 ? 1 : -1;
        }
    }
    // These frames lack the two neighbours on each side that the tests need. The index test
    // matters for very short signals, where n - 2 can be negative.
    for (int k : {0, 1, n - 2, n - 1})
        if (k >= 0 && k < n) s[k] = 0;
    rec.voicingMarks[0] = 0;
    for (int i = 1; i < n; ++i) rec.voicingMarks[i] = s[i];
}

// ---------------------------------------------------------------------------
// Spectral change.

namespace {

// round(1000 v) of the weighted cepstral distance between frames j - span and
// j + span; cepstra at or past `n` count as 0.
int16_t CepstralChange(const FeatExtr& rec, const std::vector<double>& weight, int j, int span,
                       int n) {
    const int P = static_cast<int>(weight.size()) - 1;
    auto c = [&](int k, int f) -> double {
        // Reading 0 past the end lets the long span run up to frame n - 2, where j + 4 already
        // lies beyond the signal.
        return f < n && static_cast<size_t>(f) < rec.lpcmcep[k].size() ? rec.lpcmcep[k][f] : 0.0;
    };
    double D = 0.0;
    for (int k = 1; k <= P; ++k) {
        double diff = c(k, j - span) - c(k, j + span);
        D += weight[k] * diff * diff;
    }
    // Identical cepstra give D = 0, whose logarithm is avoided by -90; the clamp then makes it
    // -32.7, which keeps 1000 v within 16 bits. A mean weighted distance of 0.01 gives 5 * -2 + 20
    // = 10, stored as 10000.
    double v = D > 0 ? 5.0 * std::log10(D / P) + 20.0 : -90.0;
    v = std::clamp(v, -32.7, 32.7);
    return StoreRounded(1000.0 * v);
}

}  // namespace

void ComputeSpectralChange(FeatExtr& rec, int frameCount) {
    const int n = UsableFrames(rec, frameCount);
    const int P = std::min<int>(rec.lpcorder, static_cast<int>(rec.lpcmcep.size()) - 1);
    if (n < 1 || P < 1) return;
    std::vector<double> weight(P + 1, 0.0);
    // A raised half sine favours the middle coefficients: for P = 16 the weight is 2.4 at k = 8
    // and falls to 1 at k = 16. Coefficient 0 takes no part.
    for (int k = 1; k <= P; ++k) weight[k] = 1.0 + 1.4 * std::sin(k * M_PI / P);

    FrameTrack& sc = rec.spectralChange;
    FrameTrack& scl = rec.spectralChangeLong;
    for (int k : {0, 1, n - 2, n - 1})
        if (k >= 0) sc[k] = 0;
    for (int j = 2; j <= n - 3; ++j) sc[j] = CepstralChange(rec, weight, j, 2, n);
    scl[0] = 0;
    scl[n - 1] = 0;
    for (int j = 5; j <= n - 2; ++j) scl[j] = CepstralChange(rec, weight, j, 4, n);

    FrameTrack& pk = rec.specPeaks;
    pk[0] = 0;
    pk[n - 1] = 0;
    for (int j = 1; j <= n - 2; ++j)
        pk[j] = sc[j] > sc[j - 1] && sc[j] > sc[j + 1] && sc[j] >= 13000 ? 10 : 0;
    // Strict maxima cannot be adjacent, so two frames is the closest spacing, and only the higher
    // of such a pair stays. Of 15000 at frame 20 and 16000 at 22, frame 20 loses its mark; on a
    // tie the later frame does.
    for (int j = 2; j <= n - 2; ++j) {
        if (pk[j] == 0 || pk[j - 2] == 0) continue;
        if (sc[j] <= sc[j - 2])
            pk[j] = 0;
        else
            pk[j - 2] = 0;
    }
}

}  // namespace kelvora
