/*
 * Samples each band's gammatone impulse response, transforms it and keeps the magnitudes of the
 * lower half of the bins as that band's row, reusing one pair of buffers for all bands.
 */
#include "analysis/frame/gammatone.h"

#include <cmath>

#include "analysis/frame/auditory_scale.h"

namespace kelvora {

double GammatoneCentre(int k, int nBands, double fLow, double fHigh) {
    double eLow = HzToErbRatePrecise(fLow);
    // A single band gets step 0, which avoids dividing by zero and centres it at fLow.
    double step = nBands > 1 ? (HzToErbRatePrecise(fHigh) - eLow) / (nBands - 1) : 0.0;
    return ErbRateToHzPrecise(eLow + k * step);
}

int BuildGammatoneFilterbank(const FftTables& fft, int nBands, double fLow, double fHigh, double fs,
                             std::vector<std::vector<double>>& bands) {
    if (nBands < 1 || !(fs > 0.0)) return 1;
    if (static_cast<int>(bands.size()) < nBands) bands.resize(nBands);
    std::vector<double> re(kGammatoneTaps), im(kGammatoneTaps);
    for (int k = 0; k < nBands; ++k) {
        double f = GammatoneCentre(k, nBands, fLow, fHigh);
        double b = 25.1693 * (4.37 * f / 1000.0 + 1.0);  // 1.019 ERB
        double w = 2.0 * M_PI * b;
        // The integral of t^3 exp(-wt) is 6/w^4 and the cosine puts half of it at +f, so this gain
        // brings the peak response close to 1.
        double gain = w * w * w * w / (3.0 * fs);
        for (int n = 0; n < kGammatoneTaps; ++n) {
            double t = n / fs;
            re[n] = gain * t * t * t * std::exp(-w * t) * std::cos(2.0 * M_PI * f * t);
            // The transform runs in place, so im still holds the previous band's output here.
            im[n] = 0.0;
        }
        fft.ComputeFft(re.data(), im.data(), kGammatoneTaps, 0, re.data(), im.data());
        std::vector<double>& out = bands[k];
        if (static_cast<int>(out.size()) < kGammatoneBins) out.resize(kGammatoneBins);
        for (int i = 0; i < kGammatoneBins; ++i) out[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
    }
    return 0;
}

}  // namespace kelvora
