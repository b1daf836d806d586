// Speech rate: the position of the strongest peak in the modulation spectrum
// of the 1000-2500 Hz band power over the 128 frames before each frame.
// Syllables make that power rise and fall a few times a second; with 10 ms
// frames, bin k stands for k / 1.28 modulations per second.
#include "analysis/track/speech_rate.h"

#include <algorithm>
#include <cmath>

#include "analysis/record/feat_extr.h"

namespace kelvora {

namespace {

constexpr int kWindow = 128;  // frames in one modulation spectrum
constexpr int kFirstBin = 2;  // bins 0 and 1 carry the trend, not the syllables
constexpr int kLastBin = 63;
constexpr double kFloorDb = -90.0;  // a bin must exceed this to be considered
constexpr double kPeakDb = 40.0;    // and the best one this to count

}  // namespace

void EstimateSpeechRate(FeatExtr& rec, int startFrame, int endFrame) {
    if (startFrame >= endFrame || rec.options.f0candState == 0 || endFrame < startFrame + kWindow)
        return;
    if (startFrame < 0) return;
    long held = static_cast<long>(std::min(rec.power1000to2500.size(), rec.speechRate.size())) - 1;
    int last = static_cast<int>(std::min<long>(endFrame, held));
    double re[kWindow], im[kWindow];
    for (int t = startFrame + kWindow; t <= last; ++t) {
        double mean = 0.0;
        for (int k = 0; k < kWindow; ++k) {
            re[k] = rec.power1000to2500[t - kWindow + k] / 100.0;
            mean += re[k];
        }
        mean /= kWindow;
        for (int k = 0; k < kWindow; ++k) {
            re[k] -= mean;
            im[k] = 0.0;
        }
        if (rec.speechRateFft.ComputeFft(re, im, kWindow, 0, re, im) != 0) return;
        double bestDb = kFloorDb;
        int best = 0;
        for (int k = kFirstBin; k <= kLastBin; ++k) {
            double level = 10.0 * std::log10(re[k] * re[k] + im[k] * im[k]);
            if (level > bestDb) {
                bestDb = level;
                best = k;
            }
        }
        rec.speechRate[t] = static_cast<int16_t>(bestDb > kPeakDb ? best : 0);
    }
}

}  // namespace kelvora
