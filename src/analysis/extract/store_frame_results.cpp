// StoreFrameResults: the work area of one analysed frame into the record's tracks.
#include "analysis/extract/store_frame_results.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "dsp/lpc.h"

namespace kelvora {

namespace {

constexpr int16_t kUndef = kUndefinedTrackValue;
constexpr double kStrongPeak = 0.3;  // an autocorrelation peak that counts as a lag
constexpr double kWarpAlpha = 0.45;  // all-pass factor of the warped cepstrum

// The unbiased residual autocorrelation at a lag (0 outside the array).
double U(const FrameAnalysis& a, int lag) {
    return lag >= 0 && lag < FrameAnalysis::kUnbiasedLength ? a.unbiasedAcf[lag] : 0.0;
}

// v within centre +- width/2, with integer halves.
bool Within(int v, int centre, int width) {
    return v >= centre - width / 2 && v <= centre + width / 2;
}

int16_t Ratio1000(double num, double den) {
    // Ratios are kept in thousandths, so 0.5 over 0.4 is stored as 1250, and a zero divisor yields
    // the undefined value.
    return den != 0.0 ? StoreRounded(num * 1000.0 / den) : kUndef;
}

// Divides the autocorrelation at the longer of two lags by that at the shorter. A strong peak at
// the half lag is preferred as partner of the main lag; the second lag is used only without one.
// With no strong half peak, main lag 100 at 0.6 and second lag 50 at 0.5, the result is 0.6 / 0.5,
// stored as 1200.
int16_t PeakRatio(const FrameAnalysis& a) {
    int c0 = a.mainLag, c1 = a.secondLag, h = a.halfLag;
    if (c0 <= 0) return kUndef;
    if (h > 0 && U(a, h) > kStrongPeak) return Ratio1000(U(a, c0), U(a, h));
    if (U(a, c1) > kStrongPeak)
        return c1 > c0 ? Ratio1000(U(a, c1), U(a, c0)) : Ratio1000(U(a, c0), U(a, c1));
    return kUndef;
}

// Measures in samples how far the shorter lag lies from half the longer one, choosing the partner
// lag in the same order as PeakRatio. Main lag 100 with a strong half lag 47 gives 3; without a
// strong half lag, lags 60 and 124 give 62 - 60 = 2.
int16_t HalfLagDeviation(const FrameAnalysis& a) {
    int c0 = a.mainLag, c1 = a.secondLag, h = a.halfLag;
    if (c0 == 0) return kUndef;
    if (h > 0 && U(a, h) > kStrongPeak) return StoreRounded(std::fabs(c0 * 0.5 - h));
    if (U(a, c1) > kStrongPeak) {
        int longer = std::max(c0, c1), shorter = std::min(c0, c1);
        return StoreRounded(std::fabs(longer * 0.5 - shorter));
    }
    return kUndef;
}

// A lobe width of 0 as divisor gives -10000.
int16_t LobeWidthRatio(const FrameAnalysis& a) {
    int c0 = a.mainLag, c1 = a.secondLag, h = a.halfLag;
    int w0 = a.mainWidth, w1 = a.secondWidth, wh = a.halfWidth;
    if (c0 == 0) return kUndef;
    // The half-lag peak counts only if half the main lag falls inside its lobe: main lag 101
    // halves to 50, which a peak at 52 of width 4 accepts (50 to 54). Otherwise the second lag is
    // still tried below.
    if (w0 >= 1 && h >= 1 && U(a, h) > kStrongPeak && Within(c0 / 2, h, wh))
        return Ratio1000(w0, wh);
    if (w1 > 0 && U(a, c1) > kStrongPeak) {
        // Twice the shorter lag must fall inside the longer peak's lobe, and the longer peak's
        // width is the numerator. Lags 50 and 103 with a width of 6 at 103 pass, as 100 lies
        // within 100 to 106.
        if (c0 < c1 && Within(2 * c0, c1, w1)) return Ratio1000(w1, w0);
        if (c0 >= c1 && Within(2 * c1, c0, w0)) return Ratio1000(w0, w1);
    }
    return kUndef;
}

// Hundredths of a decibel of a power ratio, so a ratio of 2 is stored as 301. Testing both
// arguments first keeps the division and the logarithm defined.
int16_t Db100(double num, double den) {
    return num > 0.0 && den > 0.0 ? StoreRounded(10.0 * std::log10(num / den) * 100.0) : kUndef;
}

// An F0-candidate pair from a band autocorrelation: the lag and its unbiased score.
void StoreCandidate(FeatExtr& rec, const FrameAnalysis& a, int pair, int i, int lag,
                    double acfAtLag) {
    int F = a.fftSize;
    // Besides marking a missing lag, this range keeps the divisor F - lag below at least 1.
    if (lag < 1 || lag >= F) {
        rec.f0cand[2 * pair][i] = kUndef;
        rec.f0cand[2 * pair + 1][i] = kUndef;
        return;
    }
    rec.f0cand[2 * pair][i] = static_cast<int16_t>(lag);
    // An autocorrelation at a given lag sums only F - lag products, so it is scaled up by F / (F -
    // lag). With F = 1024, lag 256 and a value of 0.6, the score is 800.
    rec.f0cand[2 * pair + 1][i] = StoreRounded(acfAtLag * 1000.0 * F / (F - lag));
}

template <typename T>
double At(const T* acf, int lag) {
    // Callers evaluate this before StoreCandidate has tested the lag, so an out-of-range lag must
    // be handled here too.
    return lag >= 0 && lag < FrameAnalysis::kBuffer ? static_cast<double>(acf[lag]) : 0.0;
}

void StoreCandidates(FeatExtr& rec, const FrameAnalysis& a, int i) {
    int c0 = a.mainLag;
    rec.f0cand[0][i] = static_cast<int16_t>(std::clamp(c0, -32768, 32767));
    // Pair 0 reads the autocorrelation that is already unbiased, so it takes no F / (F - lag)
    // factor.
    rec.f0cand[1][i] = c0 < 1 ? kUndef : StoreRounded(U(a, c0) * 1000.0);
    StoreCandidate(rec, a, 1, i, a.bandLag[0], At(a.bandAcf[0], a.bandLag[0]));
    StoreCandidate(rec, a, 2, i, a.lowBandLag, At(a.lowBandAcf, a.lowBandLag));
    StoreCandidate(rec, a, 3, i, a.midBandLag, At(a.midBandAcf, a.midBandLag));
    // Must follow the call for pair 3, which has just written the undefined value here. The lag in
    // track 6 stays undefined while the score records the weighted maximum.
    if (a.midBandLag < 1) rec.f0cand[7][i] = StoreRounded(a.midBandWeightedMax * 1000.0);
    // Bands 1 to 4 fill pairs 4 to 7, that is tracks 8 to 15, hence the 16 tracks StorableFrames
    // asks for.
    for (int b = 1; b <= 4; ++b)
        StoreCandidate(rec, a, 3 + b, i, a.bandLag[b], At(a.bandAcf[b], a.bandLag[b]));
}

void StoreBandSignal(FeatExtr& rec, const FrameAnalysis& a, int i) {
    StoreBandSignalOf(rec.lowBandWave, a, i, rec.frameshift, rec.nstotal);
}

void StoreWarpedCepstrum(FeatExtr& rec, const FrameAnalysis& a, LpcWorkMatrix& warpWork, int i) {
    int p = std::clamp<int>(a.geometry->lpcorder, 0, kMaxLpcOrder);
    // A zero lpc[0] serves as the sign that the frame has no predictor; its coefficients are then
    // stored as zeros without running the conversion.
    if (a.lpc[0] == 0.0) {
        for (int k = 0; k <= p; ++k) rec.lpcmcep[k][i] = 0.0f;
        return;
    }
    double coef[kMaxLpcOrder + 1];
    double c[kMaxLpcOrder + 1];
    coef[0] = 1.0;
    for (int k = 1; k <= p; ++k) coef[k] = a.lpc[k];
    LpcToWarpedCepstrum(warpWork, coef, p, p, c, kWarpAlpha);
    rec.lpcmcep[0][i] = 0.0f;
    for (int k = 1; k <= p; ++k) rec.lpcmcep[k][i] = static_cast<float>(c[k]);
}

// The sub-frame powers and band signals of frame i from work area a.
void StoreSubBandsFrom(FeatExtr& rec, const FrameAnalysis& a, int i) {
    if (i < 0) return;
    for (int j = 0; j < 5; ++j) {
        // Each frame owns five consecutive entries, so frame 3 fills 15 to 19. Every entry is
        // tested because these tracks may be shorter than the frame count.
        size_t at = 5 * static_cast<size_t>(i) + j;
        if (at < rec.subframePowerLow.size())
            rec.subframePowerLow[at] = StoreRounded(a.subframePower[0][j] * 100.0);
        if (at < rec.subframePowerMid.size())
            rec.subframePowerMid[at] = StoreRounded(a.subframePower[1][j] * 100.0);
    }
    StoreBandSignal(rec, a, i);
}

}  // namespace

void StoreBandSignalOf(BandSignalTrack& track, const FrameAnalysis& a, int i, int shift,
                       int signalLength) {
    // A frame centred at or past the signal's end writes nothing; the product is widened before it
    // can overflow int.
    if (static_cast<long long>(i) * shift >= signalLength) return;
    // Samples j = -shift/2 .. shift/2 - 1 around the frame's centre (from 0
    // for the first frame) that lie in the track and in the window.
    const int centre = a.specWindow / 2;
    const long long start = static_cast<long long>(i) * shift;
    const long long lowSize = static_cast<long long>(track.size());
    // The other bounds stop reads before the window buffer and writes before the track. With a
    // shift of 80, frame 2 covers samples 120 to 199 and frame 3 continues at 200, so neighbours
    // do not overwrite each other.
    long long first = std::max<long long>({i == 0 ? 0 : -shift / 2, -start, -centre});
    long long end = std::min<long long>(
        {shift / 2, lowSize - start, static_cast<long long>(FrameAnalysis::kBuffer) - centre});
    if (end <= first) return;
    StoreRoundedRun(a.lowBandSignal + centre + first, static_cast<int>(end - first),
                    track.data() + start + first);
}

int StorableFrames(const FeatExtr& rec) {
    // Too few tracks makes the count 0, which turns StoreFrameResults into a no-op for every
    // frame.
    if (rec.f0cand.size() < 16 || rec.parcor.size() < ParcorTracks(rec) ||
        rec.lpcmcep.size() < ParcorTracks(rec)) {
        return 0;
    }
    // Only the length of the power track is consulted, so the other per-frame tracks written
    // without a test must be at least as long.
    return static_cast<int>(std::min<size_t>(rec.power.size(), 0x7fffffff));
}

void StoreSubBandResults(FeatExtr& rec, int i) {
    StoreSubBandsFrom(rec, rec.analysis, i);
}

void StoreFrameResults(FeatExtr& rec, int i) {
    StoreFrameResults(rec, rec.analysis, rec.warpWork, i);
}

void StoreFrameResults(FeatExtr& rec, const FrameAnalysis& a, LpcWorkMatrix& warpWork, int i) {
    if (i < 0 || i >= StorableFrames(rec)) return;
    int c0 = a.mainLag;

    rec.peakRatio[i] = PeakRatio(a);
    rec.halfLagDeviation[i] = HalfLagDeviation(a);
    rec.lobeWidthRatio[i] = LobeWidthRatio(a);
    // A main lag of 0 leaves all three values undefined, whereas a negative one keeps its lag and
    // width and loses only the peak value.
    if (c0 == 0) {
        rec.bestPeakValue[i] = rec.bestLag[i] = rec.bestLobeWidth[i] = kUndef;
    } else {
        rec.bestPeakValue[i] = c0 < 0 ? kUndef : StoreRounded(U(a, c0) * 1000.0);
        rec.bestLag[i] = static_cast<int16_t>(std::clamp(c0, -32768, 32767));
        rec.bestLobeWidth[i] = static_cast<int16_t>(std::clamp(a.mainWidth, -32768, 32767));
    }

    rec.power[i] = StoreRounded(a.powerDb * 100.0);
    rec.sonorantPower[i] = StoreRounded(a.sonorantPowerDb * 100.0);
    rec.highPower[i] = StoreRounded(a.highPowerDb * 100.0);
    rec.midPower[i] = StoreRounded(a.midPowerDb * 100.0);
    rec.lowPower[i] = StoreRounded(a.lowPowerDb * 100.0);
    rec.power1000to2500[i] = StoreRounded(a.power1000to2500Db * 100.0);
    // Only a negative coefficient counts: -0.85 is stored as 850, and any positive one as 0.
    rec.tilt[i] = StoreRounded(1000.0 * std::max(0.0, -a.tiltCoef));

    // A missing amplitude gives -9000 here, unlike the undefined value that Db100 gives the ratios
    // below.
    rec.a1a3[i] = a.A1 > 0.0 && a.A3 > 0.0 ? Db100(a.A1, a.A3) : static_cast<int16_t>(-9000);
    rec.f1f3syn[i] = StoreRounded(a.f1f3syn * 1000.0);
    rec.f1f4syn[i] = StoreRounded(a.f1f4syn * 1000.0);
    rec.h1a1[i] = Db100(a.H1, a.A1peak);
    rec.h1a3[i] = Db100(a.H1, a.A3);
    FrameTrack* levels[5] = {&rec.a1Level, &rec.a2Level, &rec.a3Level, &rec.a4Level, &rec.a5Level};
    const double amplitudes[5] = {a.A1, a.A2, a.A3, a.A4, a.A5};
    for (int k = 0; k < 5; ++k) (*levels[k])[i] = Db100(amplitudes[k], 1.0);

    for (int k = 0; k < 6 && k < static_cast<int>(rec.hnr.size()); ++k) {
        // Values of -100 or less become undefined before scaling to hundredths.
        rec.hnr[k][i] = a.hnr[k] <= -100.0f ? kUndef : StoreTruncated(a.hnr[k] * 100.0);
    }
    StoreSubBandsFrom(rec, a, i);

    int p = std::clamp<int>(a.geometry->lpcorder, 0, kMaxLpcOrder);
    // Coefficients are stored as fractions of 32768, so 0.5 becomes 16384. Index 0 is not written.
    for (int k = 1; k <= p; ++k) rec.parcor[k][i] = StoreRounded(a.parcor[k] * 32768.0);

    rec.f0Lag[i] = static_cast<int16_t>(std::clamp(c0, -32768, 32767));
    rec.periodicity[i] = c0 < 1 ? kUndef : StoreRounded(U(a, c0) * 1000.0);
    StoreCandidates(rec, a, i);
    if (!MelCepstrumReleased(rec)) StoreWarpedCepstrum(rec, a, warpWork, i);
    for (int k = 0; k < 4 && k < static_cast<int>(rec.formant.size()); ++k) {
        rec.formant[k][i] = static_cast<int16_t>(std::clamp(a.formantBin[k], -32768, 32767));
    }
}

}  // namespace kelvora
