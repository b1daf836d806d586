/*
 * Turns a stretch of speech, or one frame's cepstrum, into a column of F/2 rounded display values.
 * Both power-spectrum entries take the same path: FrameSpectrumDb leaves dB per bin in displayRe,
 * the masked entry subtracts its curve there, and WriteColumn picks, scales and rounds into the
 * caller's array. The cepstral entry fills the same two buffers from tracks instead. Because they
 * share those buffers and the FFT tables, calls on one work area must not overlap.
 */
#include "analysis/frame/display_columns.h"

#include <algorithm>
#include <cmath>

#include "analysis/frame/auditory_scale.h"
#include "analysis/frame/frame_analysis_steps.h"
#include "dsp/frame_windows.h"

namespace kelvora {

using namespace frame_steps;

namespace {

constexpr double kDbFloor = -90.0;

bool ValidFftSize(int F) {
    return F >= 16 && F <= FrameAnalysis::kBuffer && (F & (F - 1)) == 0;
}

// The frame's dB spectrum on bins 0 .. F/2 into displayRe; false when the
// sizes are unusable.
bool FrameSpectrumDb(FrameAnalysis& a, const int16_t* samples, long count, int centre, int n,
                     int F) {
    if (n < 1 || !ValidFftSize(F) || n > F) return false;
    double* re = a.displayRe;
    double* im = a.displayIm;
    long first = static_cast<long>(centre) - n / 2;
    for (int j = 0; j < n; ++j) {
        long k = first + j;
        re[j] = k >= 0 && k < count ? samples[k] : 0.0;
    }
    double c = a.displayPreEmphasis;
    // Runs from the end down so that re[j - 1] is still the raw sample; going upwards would feed
    // filtered values back in.
    for (int j = n - 1; j >= 1; --j) re[j] -= c * re[j - 1];
    if (c > 0.0) re[0] = 0.0;
    if (a.displayHannLength != n) {
        MakeHannWindow(n, a.displayHann);
        a.displayHannLength = n;
    }
    ApplySymmetricWindow(re, n, a.displayHann);
    std::fill(re + n, re + F, 0.0);
    std::fill(im, im + F, 0.0);
    a.fftDisplay.ComputeFft(re, im, F, 0, re, im);
    // Bin F/2 is filled too, although a column has F/2 values: at 16 kHz the top of the Bark axis
    // passes 8000 Hz and is clamped to that bin.
    for (int k = 0; k <= F / 2; ++k) re[k] = DbOr((re[k] * re[k] + im[k] * im[k]) / n, kDbFloor);
    return true;
}

void WriteColumn(const FrameAnalysis& a, int bark, int F, int16_t* out) {
    Sizes s = StageSizes(a);
    // StageSizes reports the F of the analysis stages; the Bark mapping needs the F this column
    // was transformed with.
    s.F = F;
    for (int i = 0; i < F / 2; ++i)
        out[i] = StoreRounded(100.0 * a.displayRe[bark == 1 ? BarkAxisBin(i, s, true) : i]);
}

}  // namespace

int ComputeFrameSpectrum(FrameAnalysis& a, const FrameTrack& samples, int centre, int16_t* out,
                         int bark, int n, int F) {
    if (n < 1 || samples.size() < static_cast<size_t>(n)) return 1;
    if (!FrameSpectrumDb(a, samples.data(), static_cast<long>(samples.size()), centre, n, F))
        return 1;
    WriteColumn(a, bark, F, out);
    return 0;
}

int ComputeMaskedFrameSpectrum(FrameAnalysis& a, const int16_t* samples, int centre, int16_t* out,
                               int mask, int bark, int n, int F, int count) {
    if (samples == nullptr || n < 1 || count < n) return 1;
    if (!FrameSpectrumDb(a, samples, count, centre, n, F)) return 1;
    if (mask == 1) {
        double khzPerBin = a.geometry->sampfreq / 1000.0 / F;
        for (int k = 1; k <= F / 2; ++k) a.displayRe[k] -= MaskingCurveKhz(k * khzPerBin);
        // The curve is infinite at 0 Hz; the lowest bin takes the next one's value.
        a.displayRe[0] -= MaskingCurveKhz(khzPerBin);
    }
    WriteColumn(a, bark, F, out);
    return 0;
}

int ComputeCepstralFrameSpectrum(FrameAnalysis& a, int position, int16_t* out,
                                 const std::vector<FloatTrack>& cepstra, int F) {
    int p = std::clamp<int>(a.geometry->lpcorder, 0, FrameAnalysis::kMaxLpcOrder);
    // Keeping p below F/2 stops the mirrored index F - k from meeting k in the fill below.
    if (!ValidFftSize(F) || a.geometry->frameshift <= 0 || position < 0 || p >= F / 2 ||
        cepstra.size() < static_cast<size_t>(p + 1)) {
        return 1;
    }
    size_t t = static_cast<size_t>(position / a.geometry->frameshift);
    for (int k = 1; k <= p; ++k) {
        if (t >= cepstra[k].size()) return 1;
    }
    double* re = a.displayRe;
    double* im = a.displayIm;
    std::fill(re, re + F, 0.0);
    std::fill(im, im + F, 0.0);
    // The mirror image makes the sequence even, so its transform is real and im can be ignored.
    for (int k = 1; k <= p; ++k) re[k] = re[F - k] = cepstra[k][t];
    a.fftDisplay.ComputeFft(re, im, F, 1, re, im);
    for (int i = 0; i < F / 2; ++i) out[i] = StoreRounded(re[i] * F * 1000.0);
    return 0;
}

}  // namespace kelvora
