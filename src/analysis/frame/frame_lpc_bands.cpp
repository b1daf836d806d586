// The second analysis stage up to the band powers: its driver, the LPC of the
// spectral window with envelope, formants and cepstra, the sub-band
// autocorrelations of the power spectrum (and their gammatone variant), and the
// power spectrum of the pre-emphasised window with its band powers and the
// display spectra.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/frame_analysis_steps.h"
#include "dsp/fft_autocorrelation.h"
#include "dsp/frame_windows.h"

namespace kelvora {

using namespace frame_steps;

namespace {

constexpr double kPreEmphasis = 0.96;
constexpr double kDbFloor = -90.0;
constexpr double kBandPowerFloor = -100.0;
constexpr double kFormantLevel = -10.0;  // envelope peaks below this (dB) are not counted
constexpr int kFormantMergeBins = 4;
constexpr int kLagFirst = 10, kLagLast = 319;  // band-lag search range
constexpr int kSubBands = 5;
constexpr double kSubBandHz[kSubBands][2] = {
    {80, 1200}, {1000, 2200}, {1800, 4300}, {4000, 6000}, {5500, 7500}};

void Forward(const FrameAnalysis& a, double* re, double* im, int F) {
    a.fft.ComputeFft(re, im, F, 0, re, im);
}
// The transforms of F real values re, into re and im (no zero imaginary
// parts to fill).
void ForwardReal(const FrameAnalysis& a, double* re, double* im, int F) {
    a.fft.RealFft(re, F, 0, re, im);
}
// Bins 0 .. F/2 only of ForwardReal, where the upper half is not read.
void ForwardRealHalf(const FrameAnalysis& a, double* re, double* im, int F) {
    a.fft.RealFftHalf(re, F, re, im);
}
void InverseReal(const FrameAnalysis& a, double* re, double* im, int F) {
    a.fft.RealFft(re, F, 1, re, im);
}

// re = x[0 .. n-1] zero-padded to F.
void LoadPadded(const double* x, int n, int F, double* re) {
    std::memmove(re, x, sizeof(double) * n);
    std::fill(re + n, re + F, 0.0);
}

// Mirrors bins 1 .. F/2-1 into F-1 .. F/2+1.
void MirrorUpperHalf(double* v, int F) {
    for (int i = 1; i < F / 2; ++i) v[F - i] = v[i];
}

// The envelope in dB, -10 log10 m of the inverse power m = |A|^2, at the
// -90 dB floor where m is not positive.
double EnvelopeDb(double m) {
    return m > 0.0 ? -10.0 * std::log10(m) : kDbFloor;
}

// Formant bins: peaks of the envelope from bin 3 on, F1 dropped when its peak
// is weak, peaks within 4 bins of the previous one merged into it. The
// envelope falls as the inverse power m = |A|^2 rises, so the peaks are
// compared on m itself (no logarithm per bin): the floor of m <= 0 is the m
// of -90 dB, and the level test E < -10 dB is m > 10.
void FindFormants(FrameAnalysis& a, int F) {
    constexpr double kFloorPower = 1e9;     // 10^(90/10)
    constexpr double kFormantPower = 10.0;  // 10^(-kFormantLevel/10)
    static_assert(kFormantLevel == -10.0 && kDbFloor == -90.0);
    const double* m = a.lpcInversePower;
    auto key = [&](int i) { return m[i] > 0.0 ? m[i] : kFloorPower; };
    std::fill(a.formantBin, a.formantBin + 4, -1);
    int n = 0;
    for (int i = 3; i < F / 2 - 3 && n < 4; ++i) {
        double k = key(i);
        bool rising = k < key(i - 1) || k < key(i - 2);
        bool falling = k < key(i + 1) || k < key(i + 2);
        if (!rising || !falling) continue;
        a.formantBin[n] = i;
        if (k > kFormantPower) {
            if (n == 0) {
                a.formantBin[0] = -1;  // F1 missing: the next counted peak is F2
                n = 1;
            }
        } else if (n > 0) {
            int q = a.formantBin[n - 1];
            if (q > 0 && i - q < kFormantMergeBins) {
                if (k < key(q)) a.formantBin[n - 1] = i;
            } else {
                ++n;
            }
        } else {
            n = 1;
        }
    }
}

// Moves a sub-band edge to the nearest valley of P0, walking downhill.
int MoveEdgeToValley(const double* P0, int e, int F) {
    if (e < F / 2 && P0[e + 1] < P0[e]) {
        while (e < F / 2 && P0[e + 1] < P0[e]) ++e;
    } else if (e > 0 && P0[e - 1] < P0[e]) {
        while (e > 0 && P0[e - 1] < P0[e]) --e;
    }
    return e;
}

// Autocorrelation of the power spectrum restricted to [lo, hi) (and the
// mirror bins), normalised by its largest value among the first F/2 lags.
// The restricted spectrum is real and even, so its inverse transform is the
// cosine transform of bins 0 .. F/2, itself even: lags F/2 .. F-1 mirror the
// first half.
void BandSpectrumAutocorrelation(FrameAnalysis& a, const double* P0, int lo, int hi, int F,
                                 float* out) {
    const int half = F / 2;
    std::fill(a.workRe, a.workRe + half + 1, 0.0);
    for (int i = std::max(lo, 0); i < std::min(hi, half + 1); ++i) a.workRe[i] = P0[i];
    double* c = a.workIm;
    InverseOfEvenSpectrum(a.fft, a.workRe, F, half, c);
    // The largest of c[0 .. half-1] and 0, four lanes at a time (the order
    // of a maximum does not change it).
    double lane[4] = {0.0, 0.0, 0.0, 0.0};
    int j = 0;
    for (; j + 4 <= half; j += 4) {
        for (int k = 0; k < 4; ++k) lane[k] = c[j + k] > lane[k] ? c[j + k] : lane[k];
    }
    for (; j < half; ++j) lane[0] = std::max(lane[0], c[j]);
    double peak = std::max(std::max(lane[0], lane[1]), std::max(lane[2], lane[3]));
    double scale = peak > 0.0 ? 1.0 / peak : 1.0;
    for (j = 0; j <= half; ++j) out[j] = static_cast<float>(c[j] * scale);
    for (j = 1; j < half; ++j) out[F - j] = out[j];
}

// Harmonics-to-noise ratios of bands 1..5 at band 1's lag (each band at its
// own best lag within 2 of it).
void HarmonicsToNoise(FrameAnalysis& a, int F) {
    for (int b = 1; b <= kSubBands; ++b) a.hnr[b] = -100.0f;
    int L1 = a.bandLag[1];
    if (L1 <= 0) return;
    for (int b = 1; b <= kSubBands; ++b) {
        const float* acf = a.bandAcf[b];
        int j = L1;
        if (b >= 2) {
            j = -1;
            for (int k = std::max(L1 - 2, 6); k <= L1 + 2 && k < F; ++k) {
                if (j < 0 || acf[k] > acf[j]) j = k;
            }
        }
        double r = acf[j];
        double n = (1.0 - static_cast<double>(L1) / F) - r;
        if (n >= 0.999 || r < 0.001) {
            r = 0.001;
            n = 0.999;
        } else if (n <= 0.001) {
            n = 0.001;
            r = 0.999;
        }
        a.hnr[b] = static_cast<float>(10.0 * std::log10(r / n));
    }
}

// P0 of the raw window (first sample cleared) into workA, mirrored.
void RawPowerSpectrum(FrameAnalysis& a, const Sizes& s) {
    a.specRe[0] = 0.0;
    std::memmove(a.specRe + 1, a.spectralFrame + 1, sizeof(double) * std::max(s.L - 1, 0));
    ApplySymmetricWindow(a.specRe, s.L, a.specHann);
    LoadPadded(a.specRe, s.L, s.F, a.specRe);
    ForwardRealHalf(a, a.specRe, a.specIm, s.F);
    for (int i = 0; i <= s.F / 2; ++i)
        a.workA[i] = (a.specRe[i] * a.specRe[i] + a.specIm[i] * a.specIm[i]) / s.F;
    MirrorUpperHalf(a.workA, s.F);
}

void BandLagsAndHarmonicity(FrameAnalysis& a, int F) {
    for (int k = 0; k <= kSubBands; ++k) a.bandLag[k] = LargestPeakLag(a.bandAcf[k], F);
    HarmonicsToNoise(a, F);
}

void ClearBandAcfs(FrameAnalysis& a, int F) {
    for (auto& acf : a.bandAcf) std::fill(acf, acf + F, 0.0f);
}

// Liftered spectrum: quefrencies 0 and p+11 .. F-p-12 removed from the dB
// spectrum.
void SmoothSpectrum(FrameAnalysis& a, const Sizes& s) {
    int F = s.F;
    std::copy(a.spectrumDb, a.spectrumDb + F / 2 + 1, a.workRe);
    MirrorUpperHalf(a.workRe, F);
    InverseReal(a, a.workRe, a.workIm, F);
    a.workRe[0] = a.workIm[0] = 0.0;
    for (int q = s.p + 11; q <= F - s.p - 12; ++q) a.workRe[q] = a.workIm[q] = 0.0;
    Forward(a, a.workRe, a.workIm, F);
    std::copy(a.workRe, a.workRe + F / 2 + 1, a.smoothedSpectrumDb);
}

}  // namespace

namespace frame_steps {

int LargestPeakLag(float* acf, int F) {
    acf[0] = 0.0f;
    int last = std::min(kLagLast, F - 2);
    float largest = LargestPeakValue(acf, kLagFirst, last, 1);
    int best = FirstPeakOf(acf, kLagFirst, last, 1, largest);
    acf[0] = 1.0f;
    return best;
}

}  // namespace frame_steps

void AnalyzeFrameSpectralFeatures(FrameAnalysis& a, const double* y) {
    Sizes s = StageSizes(a);
    a.halfWindow = static_cast<short>(s.L / 2);
    std::memmove(a.spectralFrame, y, sizeof(double) * s.L);
    EnsureHann(a.specHann, a.specHannLength, 2 * (s.L / 2));
    if (a.mode != 5) AnalyzeSpectralLpc(a);
    ComputeSubbandAutocorrelations(a);
    ComputeBandPowers(a);
    if (a.mode == 1) {
        for (int i = 0; i < s.F / 2; ++i) a.spectrumDb[i] -= a.residualPowerDb;
    }
    ComputeVoiceQualityMeasures(a);
}

void AnalyzeSpectralLpc(FrameAnalysis& a) {
    Sizes s = StageSizes(a);
    int F = s.F, L = s.L, p = s.p;
    const double* x = a.spectralFrame;
    double* e = a.workA;
    if (L > 0) e[0] = 0.0;
    for (int i = 1; i < L; ++i) e[i] = x[i] - kPreEmphasis * x[i - 1];
    if (a.doublePreEmphasis == 1) {
        for (int i = L - 1; i >= 2; --i) e[i] -= kPreEmphasis * e[i - 1];
        if (L > 1) e[1] = 0.0;
    }
    ApplySymmetricWindow(e, L, a.specHann);
    ReuseOrAnalyzeWindowLpc(a, e, L, p);

    // The inverse power |A|^2 of the LPC envelope on bins 0 .. F/2.
    std::fill(a.workRe, a.workRe + F, 0.0);
    a.workRe[0] = 1.0;
    for (int k = 1; k <= p && k < F; ++k) a.workRe[k] = a.lpc[k];
    ForwardRealHalf(a, a.workRe, a.workIm, F);
    for (int i = 0; i <= F / 2; ++i) {
        a.lpcInversePower[i] = a.workRe[i] * a.workRe[i] + a.workIm[i] * a.workIm[i];
    }
    FindFormants(a, F);

    // The envelope in dB and the cepstral spectrum are display curves: only
    // the cursor display computes them.
    if (a.mode == 1) {
        for (int i = 0; i <= F / 2; ++i) a.lpcEnvelopeDb[i] = EnvelopeDb(a.lpcInversePower[i]);
        LpcToCepstrum(a.lpc, p, a.lpcCepstrum, p, a.meanPower, a.normError, 1.0);
        std::fill(a.workRe, a.workRe + F, 0.0);
        for (int k = 1; k <= p && k < F / 2; ++k) a.workRe[k] = a.workRe[F - k] = a.lpcCepstrum[k];
        ForwardRealHalf(a, a.workRe, a.workIm, F);
        for (int i = 0; i <= F / 2; ++i) a.cepstralSpectrum[i] = 4.0 * a.workRe[i];
    }

    // Full residual of the raw window, which only the cursor display and the
    // residual signal of the view's extraction use.
    if (a.mode != 1 && a.mode != 2) return;
    for (int j = 0; j < std::min(p, L); ++j) e[j] = 0.0;
    for (int j = p; j < L; ++j) e[j] = x[j];
    AddPredictionTerms(a.lpc, p, x, p, L, e);
    std::copy(e, e + L, a.residualCopy);
    if (a.mode == 1) {
        MultiplyWindow(e, a.specHann, L, a.workRe);
        LoadPadded(a.workRe, L, F, a.workRe);
        ForwardRealHalf(a, a.workRe, a.workIm, F);
        for (int i = 0; i < F / 2; ++i) {
            double power = (a.workRe[i] * a.workRe[i] + a.workIm[i] * a.workIm[i]) / F;
            a.residualSpectrumDb[i] = DbOr(power, kDbFloor) - a.residualPowerDb;
        }
    }
}

void ComputeSubbandAutocorrelations(FrameAnalysis& a) {
    Sizes s = StageSizes(a);
    int F = s.F;
    RawPowerSpectrum(a, s);
    const double* P0 = a.workA;
    ClearBandAcfs(a, F);
    a.bandLo[0] = a.bandHi[0] = 0;
    for (int b = 1; b <= kSubBands; ++b) {
        a.bandLo[b] = MoveEdgeToValley(P0, TruncatedBin(kSubBandHz[b - 1][0], s), F);
        a.bandHi[b] = MoveEdgeToValley(P0, TruncatedBin(kSubBandHz[b - 1][1], s), F);
        BandSpectrumAutocorrelation(a, P0, a.bandLo[b], a.bandHi[b], F, a.bandAcf[b]);
        for (int j = 0; j < F; ++j) a.bandAcf[0][j] += a.bandAcf[b][j];
    }
    for (int j = 0; j < F; ++j) a.bandAcf[0][j] /= kSubBands;
    BandLagsAndHarmonicity(a, F);
}

namespace {

// The work table holds at least `bands` buffers; buffers it has keep their
// length, new ones take kBandWorkLength floats.
void EnsureBandWork(FrameAnalysis& a, int bands) {
    if (static_cast<int>(a.bandWork.size()) < bands)
        a.bandWork.resize(bands, std::vector<float>(FrameAnalysis::kBandWorkLength, 0.0f));
}

}  // namespace

void ComputeGammatoneAutocorrelation(FrameAnalysis& a) {
    Sizes s = StageSizes(a);
    int F = s.F;
    RawPowerSpectrum(a, s);
    ClearBandAcfs(a, F);
    const int responses = a.bandResponse ? static_cast<int>(a.bandResponse->size()) : 0;
    const int bands = std::max(std::min(a.nBands, responses), 0);
    EnsureBandWork(a, bands);
    // The responses are sampled on a 512-point grid at 16 kHz.
    constexpr double kResponseBinHz = 16000.0 / 512.0;
    for (int k = 0; k < bands; ++k) {
        const std::vector<double>& h = (*a.bandResponse)[k];
        if (h.empty()) continue;
        // specIm is free between the raw spectrum and the band powers.
        double* weighted = a.specIm;
        for (int i = 0; i <= F / 2; ++i) {
            long r = std::lround(i * s.fs / F / kResponseBinHz);
            double g = r < static_cast<long>(h.size()) ? h[r] : 0.0;
            weighted[i] = a.workA[i] * g * g;
        }
        float* acf = a.bandAcf[5];  // scratch until the groups are summed
        BandSpectrumAutocorrelation(a, weighted, 0, F / 2 + 1, F, acf);
        std::vector<float>& work = a.bandWork[k];
        int n = std::min<int>(F, static_cast<int>(work.size()));
        std::copy(acf, acf + n, work.begin());
        int group = k <= 16 ? 1 : k <= 30 ? 2 : k <= 40 ? 3 : 4;
        for (int j = 0; j < n; ++j) {
            a.bandAcf[0][j] += acf[j];
            a.bandAcf[group][j] += acf[j];
        }
    }
    std::fill(a.bandAcf[5], a.bandAcf[5] + F, 0.0f);
    for (int g = 0; g <= 4; ++g) {
        float peak = 0.0f;
        for (int j = 0; j < F / 2; ++j) peak = std::max(peak, a.bandAcf[g][j]);
        if (peak > 0.0f) {
            for (int j = 0; j < F; ++j) a.bandAcf[g][j] /= peak;
        }
    }
    BandLagsAndHarmonicity(a, F);
}

void ComputeBandPowers(FrameAnalysis& a) {
    Sizes s = StageSizes(a);
    int F = s.F, L = s.L;
    const double* x = a.spectralFrame;
    PreEmphasis(x, L, a.specRe, kPreEmphasis);
    if (a.doublePreEmphasis == 1) {
        for (int i = L - 1; i >= 2; --i) a.specRe[i] -= kPreEmphasis * a.specRe[i - 1];
        if (L > 1) a.specRe[1] = 0.0;
    }
    ApplySymmetricWindow(a.specRe, L, a.specHann);
    LoadPadded(a.specRe, L, F, a.specRe);
    ForwardReal(a, a.specRe, a.specIm, F);
    double* P = a.workA;
    for (int i = 0; i <= F / 2; ++i)
        P[i] = (a.specRe[i] * a.specRe[i] + a.specIm[i] * a.specIm[i]) / F;

    auto bandDb = [&](double f1, double f2) {
        return DbOr(SumBins(P, RoundedBin(f1, s), RoundedBin(f2, s)) / F, kBandPowerFloor);
    };
    a.powerDb = bandDb(0.0, 8000.0);
    a.sonorantPowerDb = bandDb(100.0, 3000.0);
    a.highPowerDb = bandDb(3000.0, 8000.0);
    a.power1000to2500Db = bandDb(1000.0, 2500.0);

    if (a.mode != 1) return;
    for (int i = 0; i <= F / 2; ++i) a.spectrumDb[i] = DbOr(P[i], kDbFloor);
    SmoothSpectrum(a, s);
    for (int i = 0; i < F / 2; ++i) a.barkSpectrumDb[i] = a.spectrumDb[BarkAxisBin(i, s, false)];
}

}  // namespace kelvora
