/*
 * Turns the stored PARCOR tracks into predictor coefficients and runs an excitation through the
 * resulting recursive filter. SynthesizeThroughParcor converts one frame before its loop, then
 * again at each frame boundary it meets, and predicts each sample from the clipped output already
 * written. Its local work matrix lets the record stay const, while the shorter conversion overload
 * works on the record's own.
 */
#include "analysis/signal/parcor_synthesis.h"

#include <algorithm>
#include <cmath>

#include "analysis/record/feat_extr.h"
#include "base/sample_clip.h"

namespace kelvora {

namespace {

constexpr double kParcorScale = 1.0 / 32768.0;

// The frame whose coefficients apply at a sample (floor division, so that a
// negative position never names frame 0 by truncation).
int FrameOf(int sample, int shift) {
    // Any negative position gives -1, which ParcorToPredictor reads as zero reflection
    // coefficients.
    return sample >= 0 ? sample / shift : -1;
}

}  // namespace

void ParcorToPredictor(const FeatExtr& rec, int frame, LpcWorkMatrix& work, double* a) {
    const int p = std::clamp<int>(rec.lpcorder, 0, kMaxLpcOrder);
    double k[kMaxLpcOrder + 1] = {};
    for (int j = 1; j <= p; ++j) {
        if (j < static_cast<int>(rec.parcor.size()) && frame >= 0 &&
            frame < static_cast<int>(rec.parcor[j].size())) {
            k[j] = rec.parcor[j][frame] * kParcorScale;
        }
    }
    ReflectionToLpc(work, k, p, a);
}

void ParcorToPredictor(FeatExtr& rec, int frame, double* a) {
    ParcorToPredictor(rec, frame, rec.analysis.levinsonWork, a);
}

void SynthesizeThroughParcor(const FeatExtr& rec, const std::vector<int>& excitation,
                             int renewOrigin, int frameOrigin, std::vector<int16_t>& out) {
    out.clear();
    const int shift = rec.frameshift;
    if (shift <= 0) return;
    const int p = std::clamp<int>(rec.lpcorder, 0, kMaxLpcOrder);
    double a[kMaxLpcOrder + 1] = {};
    LpcWorkMatrix work{};
    ParcorToPredictor(rec, FrameOf(frameOrigin, shift), work, a);
    const int n = static_cast<int>(excitation.size());
    out.resize(n);
    for (int i = 0; i < n; ++i) {
        // The two origins are independent: with shift 80, renewOrigin 200 and frameOrigin 0, the
        // first renewal falls at i = 40 and loads frame 0.
        if ((renewOrigin + i) % shift == 0) {
            ParcorToPredictor(rec, FrameOf(frameOrigin + i, shift), work, a);
        }
        double sum = 0.0;
        for (int m = 1; m <= p && i - m >= 0; ++m) sum += a[m] * out[i - m];
        const double predicted = std::round(-sum);  // halves away from zero
        out[i] = ClipSample(excitation[i] + predicted);
    }
}

}  // namespace kelvora
