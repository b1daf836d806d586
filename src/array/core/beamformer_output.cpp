// The beamformer's output side: delay-and-sum and MVDR weights for a target
// direction, and the weighted, inverse-transformed frame overlap-added into an
// output ring.
#include <algorithm>
#include <cmath>

#include "array/core/beamformer.h"
#include "array/core/direction_grid.h"

namespace kelvora {

namespace {

// Columns NFFT - k + 1 of row `row` become the conjugates of columns k + 1 for
// bins k = 1 .. NFFT/2 - 1, so that the weighted spectrum is conjugate-symmetric.
void MirrorConjugate(linalg::Matrix& w, int row, int nfft) {
    for (int k = 1; k < nfft / 2; ++k) {
        w.re[row][nfft - k + 1] = w.re[row][k + 1];
        w.im[row][nfft - k + 1] = -w.im[row][k + 1];
    }
}

// An output value clipped to +-32000, otherwise truncated towards zero.
inline int16_t ClipOutput(double value) {
    if (value > kOutputClip) return kOutputClip;
    if (value < -kOutputClip) return -kOutputClip;
    return static_cast<int16_t>(value);
}

// Steering vectors of the direction into the first rows of `m`; rows of sensors
// the geometry does not have are zero.
void FillSteering(const Beamformer& b, linalg::Matrix& m, float azimuth, float elevation,
                  float range) {
    for (int i = b.sensorGeometry.Nsensor + 1; i <= m.rows; ++i) {
        std::fill(m.re[i], m.re[i] + m.cols + 1, 0.0);
        std::fill(m.im[i], m.im[i] + m.cols + 1, 0.0);
    }
    SteeringVectorOfDirection(b.sensorGeometry, b.NFFT, b.soundVelocity, m, range, azimuth,
                              elevation);
}

}  // namespace

int Beamformer::ComputeDsWeights(float azimuth, float elevation, float range) {
    if (!Allocated()) return 0;
    const int n = N_sensors;
    for (int i = 0; i < n; ++i) sensorFlag[i] = 1;
    linalg::Matrix& w = dsWeights;
    FillSteering(*this, w, azimuth, elevation, range);
    auto used = [&](int i) { return sensorFlag[i] != 0 && inputEnabled[i] != 0; };
    for (int k = 0; k <= NFFT / 2; ++k) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            if (used(i))
                sum += w.re[i + 1][k + 1] * w.re[i + 1][k + 1] +
                       w.im[i + 1][k + 1] * w.im[i + 1][k + 1];
        for (int i = 0; i < n; ++i) {
            if (used(i) && sum > 0.0) {
                w.re[i + 1][k + 1] /= sum;
                w.im[i + 1][k + 1] /= sum;
            } else {
                w.re[i + 1][k + 1] = 0.0;
                w.im[i + 1][k + 1] = 0.0;
            }
        }
    }
    for (int i = 0; i < n; ++i)
        if (used(i)) MirrorConjugate(w, i + 1, NFFT);
    return 0;
}

int Beamformer::ComputeMvdrWeights(float azimuth, float elevation, float range) {
    if (!Allocated()) return 0;
    const int n = std::min(N_sensors, kMaxArraySensors);
    FillSteering(*this, steering, azimuth, elevation, range);
    linalg::Matrix& w = mvdrWeights;
    for (int k = 0; k <= NFFT / 2; ++k) {
        // t = R^-1 a and D = Re(a^H t); w = t / D. Each sum runs over the
        // sensors in order.
        const linalg::Matrix& inverse = corrInv[k];
        double tr[kMaxArraySensors], ti[kMaxArraySensors];
        for (int i = 1; i <= n; ++i) {
            double sumRe = 0.0, sumIm = 0.0;
            for (int m = 1; m <= n; ++m) {
                const double ar = inverse.re[i][m], ai = inverse.im[i][m];
                const double br = steering.re[m][k + 1], bi = steering.im[m][k + 1];
                sumRe += ar * br - ai * bi;
                sumIm += ar * bi + ai * br;
            }
            tr[i - 1] = sumRe;
            ti[i - 1] = sumIm;
        }
        double d = 0.0;
        for (int m = 1; m <= n; ++m)
            d += steering.re[m][k + 1] * tr[m - 1] + steering.im[m][k + 1] * ti[m - 1];
        if (!(d > 0.0)) continue;
        for (int i = 0; i < n; ++i) {
            if (i >= kBeamformerInputs || inputEnabled[i] == 0) continue;
            w.re[i + 1][k + 1] = tr[i] / d;
            w.im[i + 1][k + 1] = ti[i] / d;
        }
    }
    for (int i = 0; i < n; ++i)
        if (i < kBeamformerInputs && inputEnabled[i] != 0) MirrorConjugate(w, i + 1, NFFT);
    return 0;
}

int Beamformer::ApplyBeamformer(int position, int16_t* ring, float gain) {
    if (!Allocated() || ring == nullptr || ringLength <= 0) return 0;
    const int slot = SlotOf(position);
    const linalg::Matrix& w = type == kDelayAndSum ? dsWeights : mvdrWeights;
    std::fill(outRe.begin(), outRe.end(), 0.0);
    std::fill(outIm.begin(), outIm.end(), 0.0);

    // y(h) = w(h)^H x(h); the upper bins of x are the conjugates of the lower ones.
    const int half = NFFT / 2;
    for (int i = 0; i < N_sensors; ++i) {
        if (sensorFlag[i] == 0 || i >= kBeamformerInputs || inputEnabled[i] == 0) continue;
        const double* wr = w.re[i + 1] + 1;
        const double* wi = w.im[i + 1] + 1;
        for (int h = 0; h < NFFT; ++h) {
            const int k = h <= half ? h : NFFT - h;
            const double xr = ringRe[RingIndex(i, k, slot)];
            const double xi =
                h <= half ? ringIm[RingIndex(i, k, slot)] : -ringIm[RingIndex(i, k, slot)];
            outRe[h] += wr[h] * xr + wi[h] * xi;
            outIm[h] += wr[h] * xi - wi[h] * xr;
        }
    }

    // The bins below 1 kHz rise linearly towards it; bin 0 is left as it is.
    const int low = static_cast<int>(NFFT * 1000 / kArraySampleRate);
    for (int o = 1; low >= 2 && o < low; ++o) {
        const double factor = 0.5 + 0.5 * o / low;
        outRe[o] *= factor;
        outIm[o] *= factor;
        outRe[NFFT - o] *= factor;
        outIm[NFFT - o] *= factor;
    }
    fft.ComputeFft(outRe.data(), outIm.data(), NFFT, 1, outRe.data(), outIm.data());

    // Frame sample m lies at ring position position - 2 shift + m; the middle
    // half is laid down under the Hann taper, its first quarter added to what
    // the previous frame started, its second quarter written anew.
    const int shift = frameShift;
    for (int m = shift; m < 3 * shift; ++m) {
        const int pos = Wrap(position - 2 * shift + m, ringLength);
        double value = gain * taper[m - shift] * outRe[m];
        if (m < 2 * shift) value += ring[pos];
        ring[pos] = ClipOutput(value);
    }
    return 0;
}

}  // namespace kelvora
