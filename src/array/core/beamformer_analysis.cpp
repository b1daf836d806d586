// The beamformer's analysis side: the inversion of a Hermitian matrix, frames
// cut from the input rings and their spectra in the 250-frame ring with the
// optional background-noise suppression.
#include <algorithm>
#include <cmath>
#include <limits>

#include "array/core/beamformer.h"
#include "dsp/noise_suppressor.h"
#include "linalg/general_matrix.h"
#include "linalg/hermitian_eigen.h"

namespace kelvora {

// --- Inversion of a Hermitian matrix ---

HermitianInverseWork::~HermitianInverseWork() {
    Release();
}

void HermitianInverseWork::Resize(int n) {
    if (n == order && U.re != nullptr) return;
    Release();
    factors.assign(static_cast<size_t>(n) * n, linalg::Complex{});
    pivots.assign(n, 0);
    U = linalg::NewComplexMatrix(n, n);
    V = linalg::NewComplexMatrix(n, n);
    values.assign(n, 0.0);
    order = n;
}

void HermitianInverseWork::Release() {
    linalg::FreeComplexMatrix(U, U.rows);
    linalg::FreeComplexMatrix(V, V.rows);
    U = V = linalg::Matrix{};
    factors.clear();
    pivots.clear();
    values.clear();
    order = 0;
}

namespace {

// The pseudo-inverse of R through its eigen-decomposition: R = U S V^H, so
// R^-1 = V S^-1 U^H, leaving out singular values below the usual rank
// tolerance n eps s_max. Returns 0 when none was left out, else 1.
int PseudoInvertHermitian(const linalg::Matrix& R, linalg::Matrix& inverse,
                          HermitianInverseWork& work) {
    const int n = R.rows;
    linalg::HermitianEigen(R, work.U, work.values.data(), work.V);
    const double largest = n > 0 ? work.values[0] : 0.0;
    const double tolerance = n * std::numeric_limits<double>::epsilon() * largest;
    int used = 0;
    while (used < n && work.values[used] > tolerance) ++used;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            double re = 0.0, im = 0.0;
            for (int k = 1; k <= used; ++k) {
                const double s = 1.0 / work.values[k - 1];
                // V(i, k) * conj(U(j, k)) / s_k
                const double vr = work.V.re[i][k], vi = work.V.im[i][k];
                const double ur = work.U.re[j][k], ui = -work.U.im[j][k];
                re += (vr * ur - vi * ui) * s;
                im += (vr * ui + vi * ur) * s;
            }
            inverse.re[i][j] = re;
            inverse.im[i][j] = im;
        }
    }
    return used == n ? 0 : 1;
}

}  // namespace

int InvertHermitian(const linalg::Matrix& R, linalg::Matrix& inverse, HermitianInverseWork& work) {
    const int n = R.rows;
    if (n < 1) return 0;
    work.Resize(n);
    linalg::Complex* a = work.factors.data();
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) a[i + j * n] = {R.re[i + 1][j + 1], R.im[i + 1][j + 1]};
    const double rcond = linalg::zgeco(a, n, n, work.pivots.data());
    // The 1-norm condition number is at most n times the 2-norm one, so this
    // bound leaves to the pseudo-inverse every matrix its rank tolerance could
    // call singular. A zero pivot, on which the inverse would divide by zero,
    // is looked for apart from the estimate.
    bool singular = !(rcond >= n * n * std::numeric_limits<double>::epsilon());
    for (int k = 0; k < n && !singular; ++k) singular = linalg::cabs1(a[k + k * n]) == 0.0;
    if (singular) return PseudoInvertHermitian(R, inverse, work);

    linalg::Complex determinant[2];  // not asked for (job 1)
    linalg::zgedi(a, n, n, work.pivots.data(), determinant, 1);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            inverse.re[i + 1][j + 1] = a[i + j * n].re;
            inverse.im[i + 1][j + 1] = a[i + j * n].im;
        }
    }
    return 0;
}

// --- Frames and spectra ---

int Beamformer::CutArrayFrames(int position, int n) {
    if (!Allocated() || ringLength <= 0) return 0;
    n = std::min(n, static_cast<int>(frames.size()));
    // The frame's samples run from `start`, wrapping to 0 at the ring's end.
    const int start = Wrap(position - frameLength / 2, ringLength);
    for (int j = 0; j < n; ++j) {
        std::vector<double>& frame = frames[j];
        const int16_t* ring = j < kBeamformerInputs ? inputs[j] : nullptr;
        if (ring == nullptr) {
            std::fill(frame.begin(), frame.end(), 0.0);
            continue;
        }
        // At most two stretches: up to the ring's end, then from its start.
        for (int i = 0, c = start; i < frameLength; c = 0) {
            const int stretch = std::min(frameLength - i, ringLength - c);
            std::copy_n(ring + c, stretch, frame.data() + i);
            i += stretch;
        }
        for (int k = 0; k < frameShift; ++k) {
            frame[k] *= taper[k];
            frame[frameLength - 1 - k] *= taper[k];
        }
    }
    return 0;
}

int Beamformer::AnalyzeArrayBlock(int position, int noiseMode, int references) {
    if (!Allocated()) return frameCounter;
    const int bins = Bins();
    const int n = N_sensors;
    references = std::min(references, static_cast<int>(frames.size()) - n);
    const bool suppress = noiseMode == kSuppressNoiseMode || noiseMode == kSuppressNoiseModeAlt;

    if (references > 0) {
        std::fill(referencePower.begin(), referencePower.end(), 0.0);
        for (int r = n; r < n + references; ++r) {
            std::fill(workIm.begin(), workIm.end(), 0.0);
            fft.ComputeFft(frames[r].data(), workIm.data(), NFFT, 0, workRe.data(), workIm.data());
            for (int k = 0; k < bins; ++k)
                referencePower[k] =
                    std::max(referencePower[k], workRe[k] * workRe[k] + workIm[k] * workIm[k]);
        }
    }

    const int slot = SlotOf(position);
    for (int h = 0; h < n; ++h) {
        if (h >= kBeamformerInputs || inputEnabled[h] == 0) continue;
        std::fill(specIm[h], specIm[h] + NFFT, 0.0);
        fft.ComputeFft(frames[h].data(), specIm[h], NFFT, 0, specRe[h], specIm[h]);
        for (int k = 0; k < bins; ++k) {
            ringRe[RingIndex(h, k, slot)] = specRe[h][k];
            ringIm[RingIndex(h, k, slot)] = specIm[h][k];
        }
        if (suppress) SuppressNoise(h, slot);
    }
    SlotWritten(slot);

    if (type == kMvdrOnline) {
        // The per-frame correlation history this counter indexed is not kept;
        // the counter still numbers the frames for the online caller.
        const int period = std::max(kArraySampleRate / frameShift, 1);
        int current = frameCounter.load();
        while (!frameCounter.compare_exchange_weak(current, (current + 1) % period)) {
        }
    }
    return frameCounter;
}

// Spectral suppression of the background noise in the ring values of one
// sensor: the gain 1 - alpha N / S, where S is the mean power of the bin over
// the last three frames, and a floor of sqrt(beta) times the magnitude.
void Beamformer::SuppressNoise(int h, int slot) {
    const NoiseSuppressor& ns = *arrayNoiseSuppressor;
    const int bins = Bins();
    const int write = (powerSlot[h] + 1) % 3;
    powerSlot[h] = write;
    for (int k = 0; k < bins; ++k) {
        double& re = ringRe[RingIndex(h, k, slot)];
        double& im = ringIm[RingIndex(h, k, slot)];
        const double phase = re == 0.0 ? 0.0 : std::atan2(im, re);
        const double power = re * re + im * im;
        double* thirds = &powerThirds[(static_cast<size_t>(h) * bins + k) * 3];
        thirds[write] = power / 3.0;
        const double smoothed = thirds[0] + thirds[1] + thirds[2];

        double noise = std::max(0.0, k < NoiseSuppressor::kBins ? ns.noiseTable[h][k] : 0.0);
        if (!referencePower.empty() && referencePower[k] > noise) noise = referencePower[k];
        double gain = smoothed > 0.0 ? 1.0 - ns.bnsAlpha * noise / smoothed : 0.0;
        if (gain < 0.0) gain = 0.0;
        double magnitude = std::max(std::sqrt(power) * gain, std::sqrt(ns.bnsBeta * power));
        if (k == 0) magnitude = 0.0;
        re = magnitude * std::cos(phase);
        im = magnitude * std::sin(phase);
    }
}

}  // namespace kelvora
