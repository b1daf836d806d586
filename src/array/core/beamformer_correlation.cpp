// The beamformer's spatial correlation matrices: sums of x x^H over a stretch
// of the spectral ring, their averages and the averages' inverses.
//
// With every sensor in use, the sums of the last window are kept
// (RunningCorrelation), so that a window overlapping it only adds the slots
// new to it and takes out those that left it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "array/core/beamformer.h"
#include "linalg/hermitian_batch.h"

namespace kelvora {

namespace {

constexpr int kStride = kMaxArraySensors;  // values per snapshot row and per sum row

// How a pass of snapshots treats the sums it runs over.
enum class SumMode {
    kFresh,     // the sums start from zero
    kAdd,       // the snapshots' terms are added to the sums held
    kSubtract,  // the snapshots' terms are taken out of the sums held
};

// Columns j0 .. j0+C-1 of row i of the sums over `count` snapshots (xr[f],
// xi[f]: the sensors' values, then any) of x x^H, into (ar, ai) at i * kStride
// + j, as Mode says. Each element runs over the snapshots in order, every term
// formed as linalg::AddOuterProductUpper forms it. The C sums stay in registers
// while the snapshots pass.
template <int C, SumMode Mode>
[[gnu::always_inline]] inline void SumColumnsOfRow(int i, int j0, int count,
                                                   const double* const* xr, const double* const* xi,
                                                   double* ar, double* ai) {
    // Four columns side by side (one AVX2 register, two SSE2 ones), written out
    // because the compiler's own vectorisation of the loop over j is poor.
    using Four = double __attribute__((vector_size(4 * sizeof(double))));
    static_assert(C % 4 == 0);
    constexpr int V = C / 4;
    Four sr[V] = {}, si[V] = {};
    if constexpr (Mode != SumMode::kFresh) {
        for (int v = 0; v < V; ++v) {
            std::memcpy(&sr[v], ar + i * kStride + j0 + 4 * v, sizeof sr[v]);
            std::memcpy(&si[v], ai + i * kStride + j0 + 4 * v, sizeof si[v]);
        }
    }
    for (int f = 0; f < count; ++f) {
        const double* r = xr[f] + j0;
        const double* m = xi[f] + j0;
        const double a = xr[f][i], b = xi[f][i];
        for (int v = 0; v < V; ++v) {
            Four rv, mv;
            std::memcpy(&rv, r + 4 * v, sizeof rv);
            std::memcpy(&mv, m + 4 * v, sizeof mv);
            if constexpr (Mode == SumMode::kSubtract) {
                sr[v] -= a * rv + b * mv;
                si[v] -= b * rv - a * mv;
            } else {
                sr[v] += a * rv + b * mv;
                si[v] += b * rv - a * mv;
            }
        }
    }
    for (int v = 0; v < V; ++v) {
        std::memcpy(ar + i * kStride + j0 + 4 * v, &sr[v], sizeof sr[v]);
        std::memcpy(ai + i * kStride + j0 + 4 * v, &si[v], sizeof si[v]);
    }
}

// The upper triangle (j >= i, and a few below it) of rows 0 .. n-1 of the sums,
// over W columns, eight or four columns at a time.
template <int W, SumMode Mode>
[[gnu::always_inline]] inline void SumOuterProductsBody(int n, int count, const double* const* xr,
                                                        const double* const* xi, double* ar,
                                                        double* ai) {
    for (int i = 0; i < n; ++i) {
        int j = i / 4 * 4;
        for (; j + 8 <= W; j += 8) SumColumnsOfRow<8, Mode>(i, j, count, xr, xi, ar, ai);
        if (j < W) SumColumnsOfRow<4, Mode>(i, j, count, xr, xi, ar, ai);
    }
}

// Compiled for AVX2 and for the base instruction set, without fused
// multiply-adds in either, so that both give the same bits.
template <int W, SumMode Mode>
[[gnu::target("avx2")]] void SumOuterProductsAvx2(int n, int count, const double* const* xr,
                                                  const double* const* xi, double* ar, double* ai) {
    SumOuterProductsBody<W, Mode>(n, count, xr, xi, ar, ai);
}
template <int W, SumMode Mode>
void SumOuterProductsBase(int n, int count, const double* const* xr, const double* const* xi,
                          double* ar, double* ai) {
    SumOuterProductsBody<W, Mode>(n, count, xr, xi, ar, ai);
}

template <int W, SumMode Mode>
void SumOuterProductsOf(int n, int count, const double* const* xr, const double* const* xi,
                        double* ar, double* ai) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    avx2 ? SumOuterProductsAvx2<W, Mode>(n, count, xr, xi, ar, ai)
         : SumOuterProductsBase<W, Mode>(n, count, xr, xi, ar, ai);
}

// The columns the sums of n sensors run over: the fewest of 4, 8 or 16.
int SumColumns(int n) {
    return n <= 4 ? 4 : n <= 8 ? 8 : kStride;
}

template <SumMode Mode>
void SumOuterProducts(int n, int count, const double* const* xr, const double* const* xi,
                      double* ar, double* ai) {
    switch (SumColumns(n)) {
        case 4:
            SumOuterProductsOf<4, Mode>(n, count, xr, xi, ar, ai);
            break;
        case 8:
            SumOuterProductsOf<8, Mode>(n, count, xr, xi, ar, ai);
            break;
        default:
            SumOuterProductsOf<kStride, Mode>(n, count, xr, xi, ar, ai);
    }
}

// Slots of a window on the ring, in the window's order.
struct SlotList {
    int slots[kSpectralRingFrames];
    int count = 0;
};

bool InWindow(int slot, int first, int count) {
    return (slot - first + kSpectralRingFrames) % kSpectralRingFrames < count;
}

// The slots of the new window the kept one lacks (`in`) and those of the kept
// one the new window lacks (`out`).
void WindowChange(int oldFirst, int oldCount, int first, int count, SlotList& in, SlotList& out) {
    in.count = out.count = 0;
    for (int step = 0; step < count; ++step) {
        const int slot = (first + step) % kSpectralRingFrames;
        if (!InWindow(slot, oldFirst, oldCount)) in.slots[in.count++] = slot;
    }
    for (int step = 0; step < oldCount; ++step) {
        const int slot = (oldFirst + step) % kSpectralRingFrames;
        if (!InWindow(slot, first, count)) out.slots[out.count++] = slot;
    }
}

// The row pointers of bin k of the listed slots, where they lie in the ring;
// returns the power of their snapshots (sum of |x|^2 over sensors and slots).
// The power only guards the kept sums, so it is summed four sensors side by
// side (n is a multiple of four here) rather than in one long chain.
double SlotRows(const Beamformer& b, int k, const SlotList& list, const double** rowsRe,
                const double** rowsIm) {
    using Four = double __attribute__((vector_size(4 * sizeof(double))));
    Four power = {};
    for (int s = 0; s < list.count; ++s) {
        rowsRe[s] = &b.ringRe[b.RingIndex(0, k, list.slots[s])];
        rowsIm[s] = &b.ringIm[b.RingIndex(0, k, list.slots[s])];
        for (int i = 0; i + 4 <= b.N_sensors; i += 4) {
            Four r, m;
            std::memcpy(&r, rowsRe[s] + i, sizeof r);
            std::memcpy(&m, rowsIm[s] + i, sizeof m);
            power += r * r + m * m;
        }
    }
    return power[0] + power[1] + power[2] + power[3];
}

// Sums of bin k of the window (its slots in `window`) formed from zero.
void FormSums(const Beamformer& b, int k, const SlotList& window, double* ar, double* ai) {
    const double* rowsRe[kSpectralRingFrames];
    const double* rowsIm[kSpectralRingFrames];
    SlotRows(b, k, window, rowsRe, rowsIm);
    SumOuterProducts<SumMode::kFresh>(b.N_sensors, window.count, rowsRe, rowsIm, ar, ai);
}

// The kept sums of bin k moved on to the new window: the slots that left are
// taken out, those that came in added. Returns false when the power that came
// and went since the sums were formed exceeds kRunningPowerRatio times the
// window's, the sums then to be formed afresh.
bool MoveSums(const Beamformer& b, int k, const SlotList& in, const SlotList& out, double& churn,
              double* ar, double* ai) {
    const int n = b.N_sensors;
    const double* rowsRe[kSpectralRingFrames];
    const double* rowsIm[kSpectralRingFrames];
    churn += SlotRows(b, k, out, rowsRe, rowsIm);
    SumOuterProducts<SumMode::kSubtract>(n, out.count, rowsRe, rowsIm, ar, ai);
    churn += SlotRows(b, k, in, rowsRe, rowsIm);
    SumOuterProducts<SumMode::kAdd>(n, in.count, rowsRe, rowsIm, ar, ai);
    double power = 0.0;
    for (int i = 0; i < n; ++i) power += ar[i * kStride + i];
    return churn <= kRunningPowerRatio * power;
}

// The sums of (ar, ai), rows of kStride, into the full matrix R: the lower
// triangle is the conjugate of the upper one.
void CopySums(int n, const double* ar, const double* ai, linalg::Matrix& R) {
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            const double re = ar[i * kStride + j];
            const double im = ai[i * kStride + j];
            R.re[i + 1][j + 1] = R.re[j + 1][i + 1] = re;
            R.im[i + 1][j + 1] = im;
            if (j != i) R.im[j + 1][i + 1] = -im;
        }
    }
}

// Bin k's sums of the snapshots of `count` slots from firstSlot into
// (accumRe, accumIm), from copies padded with zeros: a disabled sensor's row
// keeps the snapshot value it held before.
void SumBinFromCopies(Beamformer& b, int k, int firstSlot, int count) {
    const int n = std::min(b.N_sensors, kStride);
    double* xr = &b.snapshotRe[static_cast<size_t>(k) * n];
    double* xi = &b.snapshotIm[static_cast<size_t>(k) * n];
    const double* rowsRe[kSpectralRingFrames];
    const double* rowsIm[kSpectralRingFrames];
    for (int step = 0; step < count; ++step) {
        const int slot = (firstSlot + step) % kSpectralRingFrames;
        for (int i = 0; i < n; ++i) {
            if (b.inputEnabled[i] == 0) continue;
            xr[i] = b.ringRe[b.RingIndex(i, k, slot)];
            xi[i] = b.ringIm[b.RingIndex(i, k, slot)];
        }
        double* rowRe = &b.stackRe[static_cast<size_t>(step) * kStride];
        double* rowIm = &b.stackIm[static_cast<size_t>(step) * kStride];
        std::copy(xr, xr + n, rowRe);
        std::copy(xi, xi + n, rowIm);
        rowsRe[step] = rowRe;
        rowsIm[step] = rowIm;
    }
    SumOuterProducts<SumMode::kFresh>(n, count, rowsRe, rowsIm, b.accumRe.data(), b.accumIm.data());
}

// Sums of every bin over the window of `count` slots from firstSlot into the
// kept sums and corr, moved on from the kept window where that is allowed.
void SumWindowRunning(Beamformer& b, int firstSlot, int count) {
    RunningCorrelation& r = b.runningCorrelation;
    const int n = b.N_sensors;
    const int bins = b.Bins();
    const size_t perBin = 2 * static_cast<size_t>(kStride) * kStride;
    if (r.sensors != n || r.sums.size() != perBin * bins) {
        r.sums.assign(perBin * bins, 0.0);
        r.churn.assign(bins, 0.0);
        r.sensors = n;
        r.count = 0;
    }
    SlotList window, in, out;
    WindowChange(firstSlot, 0, firstSlot, count, window, out);
    WindowChange(r.first, r.count, firstSlot, count, in, out);
    // Moving costs a pass per slot that came or went; forming one per slot.
    r.moved += in.count + out.count;
    const bool fresh =
        r.count == 0 || in.count + out.count >= count || r.moved > kRunningRefreshSlots;
    if (fresh) r.moved = 0;
    for (int k = 0; k < bins; ++k) {
        double* ar = &r.sums[perBin * k];
        double* ai = ar + perBin / 2;
        if (fresh || !MoveSums(b, k, in, out, r.churn[k], ar, ai)) {
            FormSums(b, k, window, ar, ai);
            r.churn[k] = 0.0;
        }
        CopySums(n, ar, ai, b.corr[k]);
        // The rows of the window's last slot stand as the bin's snapshot.
        const size_t last = b.RingIndex(0, k, window.slots[count - 1]);
        std::copy_n(&b.ringRe[last], n, &b.snapshotRe[static_cast<size_t>(k) * n]);
        std::copy_n(&b.ringIm[last], n, &b.snapshotIm[static_cast<size_t>(k) * n]);
    }
    r.first = firstSlot;
    r.count = count;
}

}  // namespace

void Beamformer::SlotWritten(int slot) {
    RunningCorrelation& r = runningCorrelation;
    if (r.count > 0 && InWindow(Wrap(slot, kSpectralRingFrames), r.first, r.count)) r.count = 0;
}

// Sums x x^H of `count` ring slots from firstSlot (wrapping at 250) into corr.
void Beamformer::AccumulateCorrelation(int firstSlot, int count) {
    const int n = std::min(N_sensors, kStride);
    // With every sensor in use and as many as the sums have columns, the sums
    // read the snapshots where they lie in the ring (the sensors of one bin and
    // slot side by side) and are kept for the next window; otherwise they read
    // copies.
    const bool inPlace = SumColumns(n) == n &&
                         std::all_of(inputEnabled, inputEnabled + n, [](int e) { return e != 0; });
    if (inPlace && count > 0) {
        SumWindowRunning(*this, firstSlot, count);
        return;
    }
    for (int k = 0; k < Bins(); ++k) {
        SumBinFromCopies(*this, k, firstSlot, count);
        CopySums(n, accumRe.data(), accumIm.data(), corr[k]);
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
