// The beamformer's analysis side: frames cut from the input rings, their spectra
// in the 250-frame ring with the optional background-noise suppression, and the
// averaged and inverted spatial correlation matrices of a stretch of the ring.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "array/beamformer.h"
#include "dsp/noise_suppressor.h"
#include "linalg/general_matrix.h"
#include "linalg/hermitian_batch.h"
#include "linalg/hermitian_eigen.h"
#include "linalg/outer_product.h"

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
        int c = start;
        for (int i = 0; i < frameLength; ++i) {
            frame[i] = ring[c];
            if (++c == ringLength) c = 0;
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

// --- Correlation matrices ---

namespace {

constexpr int kStride = kMaxArraySensors;  // values per snapshot row and per sum row

// Columns j0 .. j0+C-1 of row i of the sums over `count` snapshots (xr[f],
// xi[f]: the sensors' values, then any) of x x^H, into (ar, ai) at i * kStride
// + j. Each element is summed over the snapshots in order, every term formed as
// linalg::AddOuterProductUpper forms it. The C sums stay in registers while the
// snapshots pass.
template <int C>
[[gnu::always_inline]] inline void SumColumnsOfRow(int i, int j0, int count,
                                                   const double* const* xr, const double* const* xi,
                                                   double* ar, double* ai) {
    // Four columns side by side (one AVX2 register, two SSE2 ones), written out
    // because the compiler's own vectorisation of the loop over j is poor.
    using Four = double __attribute__((vector_size(4 * sizeof(double))));
    static_assert(C % 4 == 0);
    constexpr int V = C / 4;
    Four sr[V] = {}, si[V] = {};
    for (int f = 0; f < count; ++f) {
        const double* r = xr[f] + j0;
        const double* m = xi[f] + j0;
        const double a = xr[f][i], b = xi[f][i];
        for (int v = 0; v < V; ++v) {
            Four rv, mv;
            std::memcpy(&rv, r + 4 * v, sizeof rv);
            std::memcpy(&mv, m + 4 * v, sizeof mv);
            sr[v] += a * rv + b * mv;
            si[v] += b * rv - a * mv;
        }
    }
    for (int v = 0; v < V; ++v) {
        std::memcpy(ar + i * kStride + j0 + 4 * v, &sr[v], sizeof sr[v]);
        std::memcpy(ai + i * kStride + j0 + 4 * v, &si[v], sizeof si[v]);
    }
}

// The upper triangle (j >= i, and a few below it) of rows 0 .. n-1 of the sums,
// over W columns, eight or four columns at a time.
template <int W>
[[gnu::always_inline]] inline void SumOuterProductsBody(int n, int count, const double* const* xr,
                                                        const double* const* xi, double* ar,
                                                        double* ai) {
    for (int i = 0; i < n; ++i) {
        int j = i / 4 * 4;
        for (; j + 8 <= W; j += 8) SumColumnsOfRow<8>(i, j, count, xr, xi, ar, ai);
        if (j < W) SumColumnsOfRow<4>(i, j, count, xr, xi, ar, ai);
    }
}

// Compiled for AVX2 and for the base instruction set, without fused
// multiply-adds in either, so that both give the same bits.
template <int W>
[[gnu::target("avx2")]] void SumOuterProductsAvx2(int n, int count, const double* const* xr,
                                                  const double* const* xi, double* ar, double* ai) {
    SumOuterProductsBody<W>(n, count, xr, xi, ar, ai);
}
template <int W>
void SumOuterProductsBase(int n, int count, const double* const* xr, const double* const* xi,
                          double* ar, double* ai) {
    SumOuterProductsBody<W>(n, count, xr, xi, ar, ai);
}

template <int W>
void SumOuterProductsOf(int n, int count, const double* const* xr, const double* const* xi,
                        double* ar, double* ai) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    avx2 ? SumOuterProductsAvx2<W>(n, count, xr, xi, ar, ai)
         : SumOuterProductsBase<W>(n, count, xr, xi, ar, ai);
}

// The columns the sums of n sensors run over: the fewest of 4, 8 or 16.
int SumColumns(int n) {
    return n <= 4 ? 4 : n <= 8 ? 8 : kStride;
}

void SumOuterProducts(int n, int count, const double* const* xr, const double* const* xi,
                      double* ar, double* ai) {
    switch (SumColumns(n)) {
        case 4:
            SumOuterProductsOf<4>(n, count, xr, xi, ar, ai);
            break;
        case 8:
            SumOuterProductsOf<8>(n, count, xr, xi, ar, ai);
            break;
        default:
            SumOuterProductsOf<kStride>(n, count, xr, xi, ar, ai);
    }
}

}  // namespace

// Sums x x^H of `count` ring slots from firstSlot (wrapping at 250) into corr.
// A disabled sensor's snapshot row keeps what it held before.
void Beamformer::AccumulateCorrelation(int firstSlot, int count) {
    const int n = std::min(N_sensors, kStride);
    const int bins = Bins();
    // With every sensor in use and as many as the sums have columns, the sums
    // read the snapshots where they lie in the ring (the sensors of one bin and
    // slot side by side); otherwise from copies, padded with zeros.
    const bool inPlace = SumColumns(n) == n &&
                         std::all_of(inputEnabled, inputEnabled + n, [](int e) { return e != 0; });
    const double* rowsRe[kSpectralRingFrames];
    const double* rowsIm[kSpectralRingFrames];
    for (int k = 0; k < bins; ++k) {
        double* xr = &snapshotRe[static_cast<size_t>(k) * n];
        double* xi = &snapshotIm[static_cast<size_t>(k) * n];
        for (int step = 0; step < count; ++step) {
            const int slot = (firstSlot + step) % kSpectralRingFrames;
            if (inPlace) {
                rowsRe[step] = &ringRe[RingIndex(0, k, slot)];
                rowsIm[step] = &ringIm[RingIndex(0, k, slot)];
                continue;
            }
            for (int i = 0; i < n; ++i) {
                if (inputEnabled[i] == 0) continue;
                xr[i] = ringRe[RingIndex(i, k, slot)];
                xi[i] = ringIm[RingIndex(i, k, slot)];
            }
            double* rowRe = &stackRe[static_cast<size_t>(step) * kStride];
            double* rowIm = &stackIm[static_cast<size_t>(step) * kStride];
            std::copy(xr, xr + n, rowRe);
            std::copy(xi, xi + n, rowIm);
            rowsRe[step] = rowRe;
            rowsIm[step] = rowIm;
        }
        if (inPlace && count > 0) {
            std::copy_n(rowsRe[count - 1], n, xr);
            std::copy_n(rowsIm[count - 1], n, xi);
        }
        SumOuterProducts(n, count, rowsRe, rowsIm, accumRe.data(), accumIm.data());
        // The lower triangle is the conjugate of the upper one.
        linalg::Matrix& R = corr[k];
        for (int i = 0; i < n; ++i) {
            for (int j = i; j < n; ++j) {
                const double re = accumRe[static_cast<size_t>(i) * kStride + j];
                const double im = accumIm[static_cast<size_t>(i) * kStride + j];
                R.re[i + 1][j + 1] = R.re[j + 1][i + 1] = re;
                R.im[i + 1][j + 1] = im;
                if (j != i) R.im[j + 1][i + 1] = -im;
            }
        }
    }
}

// Divides the sums of every bin by the number of frames and inverts the
// averages whose first diagonal element is positive into corrInv, a batch of
// bins at a time; a bin the batch finds (nearly) singular or not positive
// definite goes through InvertHermitian on its own.
void Beamformer::AverageAndInvertBins(int count) {
    const int n = N_sensors;
    const double scale = 1.0 / count;
    int pending[linalg::kBatchLanes];
    int lanes = 0;
    auto invertPending = [&] {
        for (int l = 0; l < lanes; ++l) inverseBatch->Load(l, corr[pending[l]]);
        inverseBatch->Invert(n, lanes);
        for (int l = 0; l < lanes; ++l) {
            if (inverseBatch->ok[l])
                inverseBatch->Store(l, corrInv[pending[l]]);
            else
                InvertHermitian(corr[pending[l]], corrInv[pending[l]], inverseWork);
        }
        lanes = 0;
    };
    for (int k = 0; k < Bins(); ++k) {
        linalg::Matrix& R = corr[k];
        for (int i = 1; i <= R.rows; ++i) {
            for (int j = 1; j <= R.cols; ++j) {
                R.re[i][j] *= scale;
                R.im[i][j] *= scale;
            }
        }
        if (R.rows < 1 || !(R.re[1][1] > 0.0)) continue;
        if (n > linalg::kBatchMaxOrder) {
            InvertHermitian(R, corrInv[k], inverseWork);
            continue;
        }
        pending[lanes++] = k;
        if (lanes == linalg::kBatchLanes) invertPending();
    }
    if (lanes > 0) invertPending();
}

int Beamformer::AverageCorrMatrices(int firstSample, int lastSample) {
    if (lastSample < firstSample) return -2;
    if (!Allocated()) return 0;
    const int first = SlotOf(firstSample);
    const int count = (SlotOf(lastSample) - first + kSpectralRingFrames) % kSpectralRingFrames;
    if (count == 0) {
        for (int k = 0; k < Bins(); ++k) linalg::FillComplexMatrix(corr[k], 0.0, 0.0);
        return 0;
    }
    // The sums replace every element of the matrices.
    AccumulateCorrelation(first, count);
    // A stretch in which the first sensor carried nothing at bin 0 is not used.
    if (N_sensors < 1 || !(corr[0].re[1][1] > 0.0)) return 0;
    AverageAndInvertBins(count);
    return 0;
}

int Beamformer::AverageCorrMatricesOnline(int frame) {
    // Any slot of the spectral ring is a valid start, also beyond one
    // second of frames (slots 125 .. 249 with a frame shift of 128).
    if (frame < 0 || frame >= std::max(kArraySampleRate / frameShift, kSpectralRingFrames))
        return -1;
    if (!Allocated()) return 0;
    const int bins = Bins();
    for (int k = 0; k < bins; ++k) linalg::FillComplexMatrix(corr[k], 0.0, 0.0);
    std::fprintf(stderr, "online avg corr mat1: %d %d\n", 0, kOnlineAverageFrames);
    for (int step = 0; step < kOnlineAverageFrames; ++step)
        std::fprintf(stderr, "(%d %d %d),", step, kOnlineAverageFrames, NFFT);
    AccumulateCorrelation(frame % kSpectralRingFrames, kOnlineAverageFrames);
    std::fprintf(stderr, "online avg corr mat2: %d %d\n", kOnlineAverageFrames,
                 kOnlineAverageFrames);
    // Each bin on its own: with the noise suppression on, bin 0 is always empty.
    AverageAndInvertBins(kOnlineAverageFrames);
    return 0;
}

}  // namespace kelvora
