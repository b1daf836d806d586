#include "array/core/music_localization.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "array/core/direction_grid.h"
#include "base/sample_clip.h"
#include "linalg/hermitian_eigen.h"
#include "linalg/outer_product.h"
#include "linalg/vector_math.h"
#include "linalg/vector_utilities.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSampleScale = 32768.0;  // 16-bit samples to -1 .. 1
constexpr int kBandCount = 4;             // whole, lower, upper, unused
// Directions whose grid responses are computed together: their steering vectors
// of one bin stay in the first-level cache while every noise eigenvector passes.
constexpr int kDirectionChunk = 16;

// Waits in 1 ms sleeps until the busy word is free and sets it to `value` in the
// same step, so that two threads never both see it free.
void TakeBusy(std::atomic<int>& busy, int value) {
    int expected = 0;
    while (!busy.compare_exchange_strong(expected, value, std::memory_order_acquire)) {
        expected = 0;
        sys::SleepMs(1);
    }
}

void ReleaseBusy(std::atomic<int>& busy) {
    busy.store(0, std::memory_order_release);
}

double Db(double value) {
    return value > 0.0 ? 10.0 * std::log10(value) : kResponseFloorDb;
}

// An angle in radians as 0.1 degree, truncated (saturated at the int16 range).
int16_t Deg10(double radians) {
    return ClipSample(radians / kPi * 1800.0);
}

std::vector<std::vector<double>> Rows(int rows, int cols) {
    return std::vector<std::vector<double>>(
        static_cast<size_t>(std::max(rows, 0)),
        std::vector<double>(static_cast<size_t>(std::max(cols, 0)), 0.0));
}

void SizeRows(ResponseRows& rows, int bins, int directions) {
    rows.bins = Rows(bins + kBandCount, directions);
    rows.bands = Rows(kBandCount, directions);
}

std::vector<linalg::Matrix> NewMatrices(int count, int rows, int cols) {
    std::vector<linalg::Matrix> list;
    for (int i = 0; i < count; ++i) list.push_back(linalg::NewComplexMatrix(rows, cols));
    return list;
}

void FreeMatrices(std::vector<linalg::Matrix>& list) {
    for (linalg::Matrix& m : list) linalg::FreeComplexMatrix(m, m.rows);
    std::vector<linalg::Matrix>().swap(list);
}

template <class V>
void Release(V& v) {
    V().swap(v);
}

// True when every steering matrix of `grid` holds `rows` sensors and bins 0 .. lastBin.
bool HasSteering(const ArraySetup& grid, int rows, int lastBin) {
    if (grid.Ndir <= 0 || static_cast<int>(grid.A.size()) != grid.Ndir) return false;
    return std::all_of(grid.A.begin(), grid.A.end(), [&](const linalg::Matrix& m) {
        return m.re != nullptr && m.im != nullptr && m.rows >= rows && m.cols > lastBin;
    });
}

// Bins of each band among the response bins: whole, up to fmidBin, above it.
struct BandCounts {
    int n[kBandCount] = {};
};

BandCounts CountBandBins(const MicArray& a) {
    BandCounts c;
    for (int k : a.binIndex) {
        ++c.n[0];
        if (k <= a.fmidBin)
            ++c.n[1];
        else if (k <= a.fhighBin)
            ++c.n[2];
    }
    return c;
}

// Adds the response P of bin k to the band sums of direction d.
void AddToBands(std::vector<std::vector<double>>& bands, int d, int k, int fmidBin, int fhighBin,
                double P) {
    bands[0][d] += P;
    if (k <= fmidBin)
        bands[1][d] += P;
    else if (k <= fhighBin)
        bands[2][d] += P;
}

// Band sums of direction d become their means over the band's bins.
void FinishBands(std::vector<std::vector<double>>& bands, int d, const BandCounts& counts) {
    for (int b = 0; b < kBandCount; ++b)
        if (counts.n[b] != 0) bands[b][d] /= counts.n[b];
}

// Db of the first n values of `values` into `out`, the logarithms taken four
// at a time.
void DbEach(const double* values, int n, double* out) {
    linalg::Log10Each(values, n, out);
    for (int i = 0; i < n; ++i) out[i] = values[i] > 0.0 ? 10.0 * out[i] : kResponseFloorDb;
}

// The dB rows of the three bands, after the per-bin rows, for directions 0 .. n-1.
void BandRowsInDb(const std::vector<std::vector<double>>& bands,
                  std::vector<std::vector<double>>& bins, int K, int n) {
    for (int b = 0; b < 3; ++b) DbEach(bands[b].data(), n, bins[K + b].data());
}

// The eigenvectors of one bin, conjugated and laid out contiguously; vectors
// nos .. n-1 (0-based) span the noise subspace.
struct EigenBasis {
    int n = 0;
    int nos = 0;
    double re[kMaxArraySensors][kMaxArraySensors];  // [vector][sensor]
    double im[kMaxArraySensors][kMaxArraySensors];
};

void LoadEigenBasis(const linalg::Matrix& E, int N, int nos, EigenBasis& basis) {
    basis.n = N;
    basis.nos = std::clamp(nos, 0, N);
    for (int c = 0; c < N; ++c) {
        for (int m = 0; m < N; ++m) {
            basis.re[c][m] = E.re[m + 1][c + 1];
            basis.im[c][m] = E.im[m + 1][c + 1];
        }
    }
}

// Sum over the noise eigenvectors e of |e^H a|^2 for one steering vector a.
double NoiseProjection(const EigenBasis& basis, const double* aRe, const double* aIm) {
    double sum = 0.0;
    for (int c = basis.nos; c < basis.n; ++c) {
        double re = 0.0, im = 0.0;
        for (int m = 0; m < basis.n; ++m) {
            re += basis.re[c][m] * aRe[m] + basis.im[c][m] * aIm[m];
            im += basis.re[c][m] * aIm[m] - basis.im[c][m] * aRe[m];
        }
        sum += re * re + im * im;
    }
    return sum;
}

// Steering vectors of the response bins as the response loop reads them: per
// chunk of kDirectionChunk directions and per response bin, N rows of real
// parts, N rows of imaginary parts and one row of the norms a^H a, each row one
// value per direction of the chunk (zero past the grid's end).
size_t ChunkValues(int N) {
    return (2 * static_cast<size_t>(N) + 1) * kDirectionChunk;
}

// Offset of the norms' row in a chunk's values of one bin.
size_t NormRow(int N) {
    return 2 * static_cast<size_t>(N) * kDirectionChunk;
}

const double* ChunkNorms(const double* chunk, int N) {
    return chunk + NormRow(N);
}

// A grid whose elements are phase ramps over the bins (the vectors made from
// sensor positions) keeps per chunk only the vectors of the first response bin,
// the turn from one bin to the next (the vectors of bin 1) and the norms of
// every bin: the loop forms the other bins' vectors by turning the previous
// ones, which keeps its reads in the caches instead of streaming every bin's
// vectors from memory. Per chunk: 2N rows of the first bin, 2N rows of the
// turn, then K rows of norms.
size_t TurnedChunkValues(int N, int K) {
    return (4 * static_cast<size_t>(N) + K) * kDirectionChunk;
}

// Turns the 2N rows of a chunk's vectors by the chunk's turn, element by element.
[[gnu::always_inline]] inline void TurnBody(double* values, const double* turn, int N) {
    const size_t rows = static_cast<size_t>(N) * kDirectionChunk;
    for (size_t v = 0; v < rows; ++v) {
        const double re = values[v], im = values[rows + v];
        const double tr = turn[v], ti = turn[rows + v];
        values[v] = re * tr - im * ti;
        values[rows + v] = re * ti + im * tr;
    }
}
[[gnu::target("avx2")]] void TurnAvx2(double* values, const double* turn, int N) {
    TurnBody(values, turn, N);
}
void TurnBase(double* values, const double* turn, int N) {
    TurnBody(values, turn, N);
}
void Turn(double* values, const double* turn, int N) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    avx2 ? TurnAvx2(values, turn, N) : TurnBase(values, turn, N);
}

// True when turning the first response bin's elements of `A` by bin 1's gives
// every response bin's elements to within kTurnTolerance.
bool IsPhaseRamp(const linalg::Matrix& A, int N, const std::vector<int>& bins) {
    constexpr double kTurnTolerance = 1e-9;
    if (bins.empty() || A.cols < 2) return false;
    for (int m = 1; m <= N; ++m) {
        const double tr = A.re[m][2], ti = A.im[m][2];
        double re = A.re[m][bins[0] + 1], im = A.im[m][bins[0] + 1];
        for (size_t j = 1; j < bins.size(); ++j) {
            const double r = re * tr - im * ti;
            im = re * ti + im * tr;
            re = r;
            const int col = bins[j] + 1;
            if (!(std::fabs(re - A.re[m][col]) <= kTurnTolerance &&
                  std::fabs(im - A.im[m][col]) <= kTurnTolerance))
                return false;
        }
    }
    return true;
}

void LayOutGridSteering(MicArray& a) {
    const int N = a.N_SENSORS;
    const int K = static_cast<int>(a.binIndex.size());
    const int Ndir = a.arraysetup.Ndir;
    const int chunks = (Ndir + kDirectionChunk - 1) / kDirectionChunk;
    a.gridTurned =
        std::all_of(a.arraysetup.A.begin(), a.arraysetup.A.begin() + Ndir,
                    [&](const linalg::Matrix& A) { return IsPhaseRamp(A, N, a.binIndex); });
    const size_t perChunk = a.gridTurned ? TurnedChunkValues(N, K) : K * ChunkValues(N);
    a.gridSteering.assign(static_cast<size_t>(chunks) * perChunk, 0.0);
    const size_t rows = 2 * static_cast<size_t>(N) * kDirectionChunk;
    for (int d = 0; d < Ndir; ++d) {
        const linalg::Matrix& A = a.arraysetup.A[d];
        const int i = d % kDirectionChunk;
        double* chunk = a.gridSteering.data() + static_cast<size_t>(d / kDirectionChunk) * perChunk;
        auto put = [&](double* values, int col) {
            for (int m = 0; m < N; ++m) {
                values[m * kDirectionChunk + i] = A.re[m + 1][col];
                values[(N + m) * kDirectionChunk + i] = A.im[m + 1][col];
            }
        };
        for (int j = 0; j < K; ++j) {
            const double norm = a.steeringNorm[a.binIndex[j]][d];
            if (a.gridTurned) {
                chunk[2 * rows + static_cast<size_t>(j) * kDirectionChunk + i] = norm;
            } else {
                double* values = chunk + j * ChunkValues(N);
                put(values, a.binIndex[j] + 1);
                values[NormRow(N) + i] = norm;
            }
        }
        if (a.gridTurned) {
            put(chunk, a.binIndex[0] + 1);
            put(chunk + rows, 2);
        }
    }
}

// The response of one direction at one bin; 0 when the steering vector lies in
// the signal subspace (or there is no noise subspace).
double Response(double norm, double noise) {
    return noise != 0.0 ? norm / noise : 0.0;
}

// Four directions of a chunk side by side: one AVX2 register, two SSE2 ones.
using Four = double __attribute__((vector_size(4 * sizeof(double))));
using FourMask = long __attribute__((vector_size(4 * sizeof(long))));

// Where the noise sum taken as the norm minus the signal sum keeps fewer digits
// than this share of the norm (a response above 60 dB), it is formed directly.
constexpr double kLeastNoiseShare = 1e-6;

// Four lanes of the responses of a chunk (into P) from their sums over the
// basis vectors and their norms; returns a bit per lane to form again directly.
[[gnu::always_inline]] inline unsigned LaneResponses(const Four& sum, const double* norms,
                                                     bool fromSignal, double* P) {
    Four norm;
    std::memcpy(&norm, norms, sizeof norm);
    const Four noise = fromSignal ? norm - sum : sum;
    const Four least = kLeastNoiseShare * norm;
    const FourMask redo = fromSignal ? ~(noise >= least) : FourMask{};
    const Four one = {1.0, 1.0, 1.0, 1.0};
    const FourMask some = noise != Four{};
    const Four quotient = norm / (some ? noise : one);
    const Four response = some ? quotient : Four{};
    std::memcpy(P, &response, sizeof response);
    return static_cast<unsigned>((redo[0] & 1) | (redo[1] & 2) | (redo[2] & 4) | (redo[3] & 8));
}

// The responses norm / noise of every direction i of a chunk at one bin (laid
// out as above): the noise sum is the sum of |v^H a_i|^2 over the noise
// eigenvectors v, or, when the signal subspace is the smaller, the norm minus
// that sum over the signal eigenvectors (the eigenvectors are orthonormal).
// Eight directions at a time, so that the sums of one vector and the steering
// values they take stay in registers. Returns a bit per direction whose noise
// sum must be formed directly.
[[gnu::always_inline]] inline unsigned ChunkResponsesBody(const EigenBasis& basis,
                                                          const double* chunk,
                                                          double (&P)[kDirectionChunk]) {
    static_assert(kDirectionChunk % 8 == 0);
    const int N = basis.n;
    const bool fromSignal = basis.nos < basis.n - basis.nos;
    const int first = fromSignal ? 0 : basis.nos;
    const int last = fromSignal ? basis.nos : basis.n;
    const double* norms = ChunkNorms(chunk, N);
    unsigned redo = 0;
    for (int h = 0; h < kDirectionChunk; h += 8) {
        Four sum0 = {}, sum1 = {};
        for (int c = first; c < last; ++c) {
            Four re0 = {}, re1 = {}, im0 = {}, im1 = {};
            for (int m = 0; m < N; ++m) {
                const double er = basis.re[c][m], ei = basis.im[c][m];
                const double* aRe = chunk + m * kDirectionChunk + h;
                const double* aIm = chunk + (N + m) * kDirectionChunk + h;
                Four r0, r1, i0, i1;
                std::memcpy(&r0, aRe, sizeof r0);
                std::memcpy(&r1, aRe + 4, sizeof r1);
                std::memcpy(&i0, aIm, sizeof i0);
                std::memcpy(&i1, aIm + 4, sizeof i1);
                re0 += er * r0 + ei * i0;
                re1 += er * r1 + ei * i1;
                im0 += er * i0 - ei * r0;
                im1 += er * i1 - ei * r1;
            }
            sum0 += re0 * re0 + im0 * im0;
            sum1 += re1 * re1 + im1 * im1;
        }
        const unsigned low = LaneResponses(sum0, norms + h, fromSignal, P + h);
        const unsigned high = LaneResponses(sum1, norms + h + 4, fromSignal, P + h + 4);
        redo |= (low | high << 4) << h;
    }
    return redo;
}

// Compiled for AVX2 and for the base instruction set, without fused
// multiply-adds in either, so that both give the same bits.
[[gnu::target("avx2")]] unsigned ChunkResponsesAvx2(const EigenBasis& basis, const double* chunk,
                                                    double (&P)[kDirectionChunk]) {
    return ChunkResponsesBody(basis, chunk, P);
}
unsigned ChunkResponsesBase(const EigenBasis& basis, const double* chunk,
                            double (&P)[kDirectionChunk]) {
    return ChunkResponsesBody(basis, chunk, P);
}

// The responses of the first n directions of a chunk at one bin.
void ChunkResponses(const EigenBasis& basis, const double* chunk, int n,
                    double (&P)[kDirectionChunk]) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    unsigned redo =
        avx2 ? ChunkResponsesAvx2(basis, chunk, P) : ChunkResponsesBase(basis, chunk, P);
    redo &= n >= kDirectionChunk ? ~0u : (1u << n) - 1u;
    for (; redo != 0; redo &= redo - 1) {
        const int i = __builtin_ctz(redo);
        double aRe[kMaxArraySensors], aIm[kMaxArraySensors];
        for (int m = 0; m < basis.n; ++m) {
            aRe[m] = chunk[m * kDirectionChunk + i];
            aIm[m] = chunk[(basis.n + m) * kDirectionChunk + i];
        }
        P[i] = Response(ChunkNorms(chunk, basis.n)[i], NoiseProjection(basis, aRe, aIm));
    }
}

}  // namespace

void AllocateMusicState(MicArray& a) {
    FreeMusicState(a);
    const int N = a.N_SENSORS;
    const int B = a.framesPerBlock;
    const int K = a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE;
    const int Ndir = a.arraysetup.Ndir;
    a.announceRun = true;
    a.frameInBlock = 0;
    // Without sensors, frames, bins or a grid with steering vectors of every
    // response bin there is nothing to localise; the state stays empty and the
    // analysis routines do nothing (the settings reader has said why).
    if (N <= 0 || N > kMaxArraySensors || B <= 0 || K <= 0 || a.NFFT < 2 || a.flowBin < 0 ||
        a.fhighBin > a.NFFT / 2 || !HasSteering(a.arraysetup, N, a.fhighBin))
        return;

    a.frameBuf = Rows(kMaxArraySensors, a.NFFT);
    a.window.resize(static_cast<size_t>(a.NFFT));
    linalg::HammingWindow(a.NFFT, a.window.data());
    a.fftRe.assign(static_cast<size_t>(a.NFFT), 0.0);
    a.fftIm.assign(static_cast<size_t>(a.NFFT), 0.0);
    a.blockSpectra = NewMatrices(B, N, a.NFFT);
    a.corrMatrix = NewMatrices(K, N, N);
    a.eigVectors = NewMatrices(K, N, N);
    a.eigValues = Rows(K, N);
    a.normEigValues = Rows(K, N);
    a.snapshots = linalg::NewComplexMatrix(N, B);
    a.svdWork = linalg::NewComplexMatrix(N, N);

    a.binIndex.resize(static_cast<size_t>(K));
    for (int j = 0; j < K; ++j) a.binIndex[j] = a.flowBin + j;
    a.steeringNorm = Rows(a.fhighBin + 1, Ndir);
    for (int d = 0; d < Ndir; ++d) {
        const linalg::Matrix& A = a.arraysetup.A[d];
        for (int k = 0; k <= a.fhighBin; ++k) {
            double norm = 0.0;
            for (int m = 1; m <= N; ++m)
                norm += A.re[m][k + 1] * A.re[m][k + 1] + A.im[m][k + 1] * A.im[m][k + 1];
            a.steeringNorm[k][d] = norm;
        }
    }

    LayOutGridSteering(a);
    std::vector<double>* u = a.gridUnitVectors;
    for (std::vector<double>& row : a.gridUnitVectors) row.assign(static_cast<size_t>(Ndir), 0.0);
    linalg::DirectionsToUnitVectors(a.arraysetup.angles[0].data(), a.arraysetup.angles[1].data(),
                                    Ndir, u[0].data(), u[1].data(), u[2].data());
    int meshDirections = 0;
    for (const ArraySetup* mesh : {&a.arrayfine, &a.arrayfine2, &a.arrayfine3, &a.arrayfinerange})
        meshDirections = std::max(meshDirections, mesh->Ndir);
    const size_t meshChunks = static_cast<size_t>(meshDirections + kDirectionChunk - 1) /
                              kDirectionChunk * static_cast<size_t>(K);
    a.meshSteering.assign(meshChunks * ChunkValues(N), 0.0);
    a.binSpectra = Rows(K + kBandCount, Ndir);
    a.bandSpectra = Rows(kBandCount, Ndir);
    a.responseSum = Rows(K, Ndir);
    SizeRows(a.fineSpectra, K, a.arrayfine.Ndir);
    SizeRows(a.fine2Spectra, K, a.arrayfine2.Ndir);
    SizeRows(a.fine3Spectra, K, a.arrayfine3.Ndir);
    for (ResponseRows& rows : a.rangeSpectra) SizeRows(rows, K, a.arrayfinerange.Ndir);
}

void FreeMusicState(MicArray& a) {
    Release(a.frameBuf);
    Release(a.window);
    Release(a.fftRe);
    Release(a.fftIm);
    Release(a.gridSteering);
    for (std::vector<double>& row : a.gridUnitVectors) Release(row);
    Release(a.meshSteering);
    FreeMatrices(a.blockSpectra);
    FreeMatrices(a.corrMatrix);
    FreeMatrices(a.eigVectors);
    linalg::FreeComplexMatrix(a.snapshots, a.snapshots.rows);
    linalg::FreeComplexMatrix(a.svdWork, a.svdWork.rows);
    Release(a.eigValues);
    Release(a.normEigValues);
    Release(a.steeringNorm);
    Release(a.binIndex);
    Release(a.binSpectra);
    Release(a.bandSpectra);
    Release(a.responseSum);
    for (ResponseRows* rows : {&a.fineSpectra, &a.fine2Spectra, &a.fine3Spectra}) *rows = {};
    for (ResponseRows& rows : a.rangeSpectra) rows = {};
    a.frameInBlock = 0;
}

namespace {

// The conjugated eigenvectors of every response bin of the current block, with
// its noise subspace, in the calling thread's storage.
const std::vector<EigenBasis>& LoadBlockBases(const MicArray& a) {
    static thread_local std::vector<EigenBasis> bases;
    const int K = static_cast<int>(a.binIndex.size());
    if (static_cast<int>(bases.size()) < K) bases.resize(static_cast<size_t>(K));
    for (int j = 0; j < K; ++j) LoadEigenBasis(a.eigVectors[j], a.N_SENSORS, a.nos, bases[j]);
    return bases;
}

void AddResponses(const double* P, int n, double* __restrict__ to) {
    for (int i = 0; i < n; ++i) to[i] += P[i];
}

// True when response bin j is the bin of one of the array's frequency bands:
// the per-bin rows in dB are read only for those (the localisation map), so
// only they are worked out; the other per-bin rows keep what they held.
bool ShowsBinRow(const MicArray& a, int j) {
    const int bands = std::min(a.numBands, static_cast<int>(a.bandBins.size()));
    for (int c = 0; c < bands; ++c)
        if (a.bandBins[c] == a.binIndex[j]) return true;
    return false;
}

// The steering values of chunk c and response bin j (N rows of real parts, N
// of imaginary parts, one of norms), read as laid out; the values two bins ahead
// are asked for at once: the loop streams through far more than the caches
// hold, and its steps are too short for the hardware's prefetch to follow alone.
class StoredSteering {
  public:
    StoredSteering(const double* values, int N, int K, int chunks)
        : values_(values),
          N_(N),
          K_(K),
          end_(values + static_cast<size_t>(chunks) * K * ChunkValues(N)) {}
    const double* Bin(int c, int j) const {
        const double* bin = values_ + (static_cast<size_t>(c) * K_ + j) * ChunkValues(N_);
        const double* ahead = bin + 2 * ChunkValues(N_);
        if (ahead < end_)
            for (size_t v = 0; v < ChunkValues(N_); v += 8) __builtin_prefetch(ahead + v);
        return bin;
    }

  private:
    const double* values_;
    int N_, K_;
    const double* end_;
};

// The same values of a grid laid out by turns: bin 0 copied from the chunk's
// first vectors, each further bin turned from the one before (so the bins of a
// chunk are read in order).
class TurnedSteering {
  public:
    TurnedSteering(const double* values, int N, int K) : values_(values), N_(N), K_(K) {}
    const double* Bin(int c, int j) {
        const double* chunk = values_ + static_cast<size_t>(c) * TurnedChunkValues(N_, K_);
        const size_t rows = NormRow(N_);
        if (j == 0)
            std::copy(chunk, chunk + rows, bin_);
        else
            Turn(bin_, chunk + rows, N_);
        std::copy_n(chunk + 2 * rows + static_cast<size_t>(j) * kDirectionChunk, kDirectionChunk,
                    bin_ + rows);
        return bin_;
    }

  private:
    const double* values_;
    int N_, K_;
    double bin_[(2 * kMaxArraySensors + 1) * kDirectionChunk];
};

// Responses of `count` directions whose steering vectors and norms `steering`
// gives per chunk and response bin: the per-bin dB rows of the bands' bins, the
// linear band means and, when `sum` is given, the running per-bin sums. The
// comparisons all take the linear values. The same values as MusicResponse
// direction by direction, in an order that keeps the steering vectors of a few
// directions in cache while every eigenvector passes.
template <class Steering>
void RespondOnChunks(const MicArray& a, const std::vector<EigenBasis>& bases, Steering steering,
                     int count, std::vector<std::vector<double>>& bandRows,
                     std::vector<std::vector<double>>& binRows,
                     std::vector<std::vector<double>>* sum) {
    const int K = static_cast<int>(a.binIndex.size());
    for (std::vector<double>& band : bandRows) std::fill(band.begin(), band.begin() + count, 0.0);
    for (int d0 = 0; d0 < count; d0 += kDirectionChunk) {
        const int n = std::min(kDirectionChunk, count - d0);
        for (int j = 0; j < K; ++j) {
            const int k = a.binIndex[j];
            double P[kDirectionChunk];
            ChunkResponses(bases[j], steering.Bin(d0 / kDirectionChunk, j), n, P);
            if (ShowsBinRow(a, j)) DbEach(P, n, binRows[j].data() + d0);
            if (sum != nullptr) AddResponses(P, n, (*sum)[j].data() + d0);
            // The band sums as AddToBands forms them.
            AddResponses(P, n, bandRows[0].data() + d0);
            if (k <= a.fmidBin)
                AddResponses(P, n, bandRows[1].data() + d0);
            else if (k <= a.fhighBin)
                AddResponses(P, n, bandRows[2].data() + d0);
        }
    }
    const BandCounts counts = CountBandBins(a);
    for (int d = 0; d < count; ++d) FinishBands(bandRows, d, counts);
}

int Chunks(int count) {
    return (count + kDirectionChunk - 1) / kDirectionChunk;
}

// Responses of every grid direction with the cached steering norms, into the
// grid's rows and the running per-bin sums.
void ComputeGridResponses(MicArray& a) {
    const int N = a.N_SENSORS;
    const int K = static_cast<int>(a.binIndex.size());
    const int Ndir = a.arraysetup.Ndir;
    if (a.gridTurned)
        RespondOnChunks(a, LoadBlockBases(a), TurnedSteering(a.gridSteering.data(), N, K), Ndir,
                        a.bandSpectra, a.binSpectra, &a.responseSum);
    else
        RespondOnChunks(a, LoadBlockBases(a),
                        StoredSteering(a.gridSteering.data(), N, K, Chunks(Ndir)), Ndir,
                        a.bandSpectra, a.binSpectra, &a.responseSum);
}

}  // namespace

MicArray::~MicArray() {
    FreeMusicState(*this);
}

int MicArray::CutFrame(int k, int b, int L) {
    const int N = std::min(N_SENSORS, static_cast<int>(frameBuf.size()));
    if (L <= 0 || static_cast<int>(window.size()) != NFFT) return -1;
    for (int m = 0; m < N; ++m) {
        std::vector<double>& frame = frameBuf[m];
        // A channel that is missing or shorter than L gives a silent frame, which
        // the analysis skips.
        if (m >= static_cast<int>(signals.size()) ||
            static_cast<long long>(signals[m].size()) < L) {
            std::fill(frame.begin(), frame.end(), 0.0);
            continue;
        }
        const std::vector<int16_t>& x = signals[m];
        for (int i = 0; i < NFFT; ++i) {
            long long d = static_cast<long long>(k) * frameShift +
                          static_cast<long long>(b) * BLOCK_LENGTH - BLOCK_LENGTH / 2 - NFFT / 2 +
                          i;
            // The index is circular over L samples: block 0 starts with the end of
            // the signal (or of the ring).
            if (d < 0)
                d += L;
            else if (d >= L)
                d -= L;
            if (d < 0 || d >= L) d = ((d % L) + L) % L;
            const long long previous = d == 0 ? L - 1 : d - 1;
            frame[i] = (x[d] - kPreEmphasis * x[previous]) * window[i] / kSampleScale;
        }
    }
    return 0;
}

void MicArray::AnalyzeFrame(const std::vector<std::vector<double>>& frames) {
    if (announceRun.exchange(false)) std::printf("Sound localization running...\n");
    TakeBusy(busy, 1);
    // Frames beyond the block's B are not kept: the block holds room for B only.
    if (frameInBlock < static_cast<int>(blockSpectra.size())) {
        linalg::Matrix& S = blockSpectra[frameInBlock];
        const int N = std::min({N_SENSORS, S.rows, static_cast<int>(frames.size())});
        for (int m = 0; m < N; ++m) {
            const std::vector<double>& frame = frames[m];
            if (channelEnabled[m] == 0 || static_cast<int>(frame.size()) < NFFT ||
                std::all_of(frame.begin(), frame.begin() + NFFT, [](double v) { return v == 0.0; }))
                continue;  // the sensor's row keeps what it held
            std::copy(frame.begin(), frame.begin() + NFFT, fftRe.begin());
            std::fill(fftIm.begin(), fftIm.end(), 0.0);
            if (fft.ComputeFft(fftRe.data(), fftIm.data(), NFFT, 0, fftRe.data(), fftIm.data()) !=
                0)
                continue;
            for (int k = 0; k < NFFT; ++k) {
                S.re[m + 1][k + 1] = fftRe[k];
                S.im[m + 1][k + 1] = fftIm[k];
            }
        }
        ++frameInBlock;
    }
    ReleaseBusy(busy);
}

void MicArray::LocalizeBlockAt(int r) {
    if (BLOCK_LENGTH <= 0 || r > nstotal / BLOCK_LENGTH) return;
    if (locMode != 1 && locMode != 3) return;
    LocalizeBlock(r);
}

void MicArray::LocalizeBlock(int r) {
    TakeBusy(busy, 2);
    frameInBlock = 0;
    const int N = N_SENSORS;
    const int B = static_cast<int>(blockSpectra.size());
    const int K = static_cast<int>(binIndex.size());
    const bool haveState = K > 0 && B > 0 && snapshots.re != nullptr;
    const bool haveResults =
        r >= 0 && r < static_cast<int>(sourceCount.size()) &&
        r < static_cast<int>(blockSourceCount.size()) && r < static_cast<int>(musicRows.size()) &&
        r < static_cast<int>(azimuth.size()) && r < static_cast<int>(elevation.size()) &&
        r < static_cast<int>(range.size()) && r < static_cast<int>(power.size());
    if (!haveState || !haveResults) {
        ReleaseBusy(busy);
        if (haveState) std::fprintf(stderr, "[LocalizeBlock] block %d has no result row\n", r);
        return;
    }
    // The block's spectra are needed only to build the correlation matrices; the
    // next frames may be analysed while the rest of the block runs.
    // Only the upper triangle of each sum of x x^H is formed; the lower one is
    // its conjugate.
    for (int j = 0; j < K; ++j) {
        const int col = binIndex[j] + 1;
        double sumRe[kMaxArraySensors * kMaxArraySensors] = {};
        double sumIm[kMaxArraySensors * kMaxArraySensors] = {};
        for (int f = 0; f < B; ++f) {
            double xr[kMaxArraySensors], xi[kMaxArraySensors];
            for (int m = 0; m < N; ++m) {
                xr[m] = blockSpectra[f].re[m + 1][col];
                xi[m] = blockSpectra[f].im[m + 1][col];
            }
            linalg::AddOuterProductUpper(N, xr, xi, sumRe, sumIm);
        }
        linalg::Matrix& R = corrMatrix[j];
        for (int i = 0; i < N; ++i) {
            R.re[i + 1][i + 1] = sumRe[i * N + i];
            R.im[i + 1][i + 1] = 0.0;
            for (int c = i + 1; c < N; ++c) {
                R.re[i + 1][c + 1] = R.re[c + 1][i + 1] = sumRe[i * N + c];
                R.im[i + 1][c + 1] = sumIm[i * N + c];
                R.im[c + 1][i + 1] = -sumIm[i * N + c];
            }
        }
    }
    ReleaseBusy(busy);

    for (int j = 0; j < K; ++j) {
        linalg::Matrix& R = corrMatrix[j];
        for (int i = 1; i <= N; ++i) {
            for (int c = 1; c <= N; ++c) {
                R.re[i][c] /= B;
                R.im[i][c] /= B;
            }
        }
        linalg::HermitianEigen(R, eigVectors[j], eigValues[j].data(), svdWork);
        const double largest = eigValues[j][0];
        for (int i = 0; i < N; ++i)
            normEigValues[j][i] = largest > 0.0 ? eigValues[j][i] / largest : 0.0;
    }

    if (fix_nos > 0)
        nos = fix_nos;
    else if (fix_nos == 0)
        nos = blockSourceCount[r];
    else
        nos = blockSourceCount[r] - fix_nos;
    if (nos <= 0) return;

    ComputeGridResponses(*this);
    const int Ndir = arraysetup.Ndir;
    if (th_response < 0.0) {
        // The threshold then applies to the spectrum's rise above its mean.
        for (int b = 0; b < 3; ++b) {
            double mean = 0.0;
            for (int d = 0; d < Ndir; ++d) mean += bandSpectra[b][d];
            mean /= Ndir;
            for (int d = 0; d < Ndir; ++d) bandSpectra[b][d] -= mean;
        }
    }
    BandRowsInDb(bandSpectra, binSpectra, K, Ndir);
    if (locRunState.load() != 0) {
        std::vector<int16_t>& row = musicRows[r];
        const int n = std::min(Ndir, static_cast<int>(row.size()));
        for (int d = 0; d < n; ++d) row[d] = ClipSample(binSpectra[K][d] * 100.0);
    }
    SearchPeaks(r);
}

void MicArray::MusicResponse(const ArraySetup& mesh, int d,
                             std::vector<std::vector<double>>& bandRows,
                             std::vector<std::vector<double>>& binRows, SteeringNorm normMode) {
    const int N = N_SENSORS;
    EigenBasis basis;
    double aRe[kMaxArraySensors], aIm[kMaxArraySensors];
    for (int b = 0; b < kBandCount; ++b) bandRows[b][d] = 0.0;
    const linalg::Matrix& A = mesh.A[d];
    for (size_t j = 0; j < binIndex.size(); ++j) {
        const int k = binIndex[j];
        double norm = 0.0;
        for (int m = 0; m < N; ++m) {
            aRe[m] = A.re[m + 1][k + 1];
            aIm[m] = A.im[m + 1][k + 1];
            norm += aRe[m] * aRe[m] + aIm[m] * aIm[m];
        }
        if (normMode == SteeringNorm::kCached) norm = steeringNorm[k][d];
        LoadEigenBasis(eigVectors[j], N, nos, basis);
        const double P = Response(norm, NoiseProjection(basis, aRe, aIm));
        binRows[j][d] = Db(P);
        if (&mesh == &arraysetup) responseSum[j][d] += P;
        AddToBands(bandRows, d, k, fmidBin, fhighBin, P);
    }
    FinishBands(bandRows, d, CountBandBins(*this));
}

namespace {

// Steering vectors of every direction of a fine or range mesh around the
// centre direction, for the response bins, laid out in chunks as the grid's
// (a.meshSteering, with their norms a^H a in each chunk's row of norms). Direction d lies at
// (centre + the mesh's offsets of d) and at range(d) metres. The elements follow from one bin to
// the next by a turn of the phase, anchored every kAnchorBins bins on the cosine and sine
// themselves.
template <class Range>
void FillMeshSteering(MicArray& a, const ArraySetup& mesh, double centreAzimuth,
                      double centreElevation, Range range) {
    constexpr int kAnchorBins = 32;
    const int N = a.N_SENSORS;
    const int K = static_cast<int>(a.binIndex.size());
    const double w = BinFrequency(a.NFFT);
    // Lanes past the mesh's last direction keep whatever they held; their
    // responses are never read.
    for (int d = 0; d < mesh.Ndir; ++d) {
        double distance[kMaxArraySensors];
        SensorPathDifferences(a.sensorgeometry, N, range(d), centreAzimuth + mesh.angles[0][d],
                              centreElevation + mesh.angles[1][d], distance);
        const size_t chunk = static_cast<size_t>(d / kDirectionChunk) * K;
        const int i = d % kDirectionChunk;
        for (int m = 0; m < N; ++m) {
            const double delay = distance[m] / a.soundVelocity;
            const double stepRe = std::cos(-delay * w), stepIm = -std::sin(-delay * w);
            double re = 0.0, im = 0.0;
            for (int j = 0; j < K; ++j) {
                if (j % kAnchorBins == 0) {
                    const double theta = -delay * (a.binIndex[j] * w);
                    re = std::cos(theta);
                    im = -std::sin(theta);
                } else {
                    const double r = re * stepRe - im * stepIm;
                    im = re * stepIm + im * stepRe;
                    re = r;
                }
                double* values = a.meshSteering.data() + (chunk + j) * ChunkValues(N);
                values[m * kDirectionChunk + i] = re;
                values[(N + m) * kDirectionChunk + i] = im;
            }
        }
        for (int j = 0; j < K; ++j) {
            double* values = a.meshSteering.data() + (chunk + j) * ChunkValues(N);
            double norm = 0.0;
            for (int m = 0; m < N; ++m) {
                const double re = values[m * kDirectionChunk + i];
                const double im = values[(N + m) * kDirectionChunk + i];
                norm += re * re + im * im;
            }
            values[NormRow(N) + i] = norm;
        }
    }
}

// Responses of every direction of a fine or range mesh, whose steering vectors
// FillMeshSteering has laid out; returns the direction with the largest
// whole-band response (the first on ties).
int RespondOnMesh(MicArray& a, const std::vector<EigenBasis>& bases, const ArraySetup& mesh,
                  ResponseRows& rows) {
    const int K = static_cast<int>(a.binIndex.size());
    RespondOnChunks(a, bases,
                    StoredSteering(a.meshSteering.data(), a.N_SENSORS, K, Chunks(mesh.Ndir)),
                    mesh.Ndir, rows.bands, rows.bins, nullptr);
    BandRowsInDb(rows.bands, rows.bins, K, mesh.Ndir);
    int best = 0;
    for (int d = 0; d < mesh.Ndir; ++d)
        if (rows.bands[0][d] > rows.bands[0][best]) best = d;
    return best;
}

// Peaks to search in block r: max_nos, or from the reference count (0: the
// count, -10: the count stored before, other negative values: the count minus
// max_nos), never more than the block's result row holds.
int PeakBudget(const MicArray& a, int r) {
    int p;
    if (a.max_nos > 0)
        p = a.max_nos;
    else if (a.max_nos == 0)
        p = a.blockSourceCount[r];
    else if (a.max_nos == -10)
        p = a.sourceCount[r];
    else
        p = a.blockSourceCount[r] - a.max_nos;
    return std::min({p, a.N_SENSORS, kMaxPeaks, static_cast<int>(a.azimuth[r].size()),
                     static_cast<int>(a.elevation[r].size()), static_cast<int>(a.range[r].size()),
                     static_cast<int>(a.power[r].size())});
}

// Subtracts from the whole-band spectrum a Gaussian bump of `height` centred on
// grid direction `peak`, in a frame turned so that the peak lies at (0, 0).
void DeflatePeak(MicArray& a, int peak, double height) {
    const double* az = a.arraysetup.angles[0].data();
    const double* el = a.arraysetup.angles[1].data();
    const std::vector<double>* u = a.gridUnitVectors;
    linalg::SubtractTurnedBump(u[0].data(), u[1].data(), u[2].data(), a.arraysetup.Ndir, az[peak],
                               -el[peak], a.gaussWidth[0], a.gaussWidth[1], height,
                               a.bandSpectra[0].data());
}

// The meshes can be filled only from sensor positions, which a grid read from a
// set-up file does not come with.
bool CanRefinePeaks(const MicArray& a) {
    const int N = a.N_SENSORS;
    const int lastBin = a.binIndex.empty() ? 0 : a.binIndex.back();
    return a.sensorgeometry.Nsensor == N && HasSteering(a.arrayfine, N, lastBin) &&
           HasSteering(a.arrayfine2, N, lastBin) && HasSteering(a.arrayfine3, N, lastBin) &&
           HasSteering(a.arrayfinerange, N, lastBin) &&
           static_cast<int>(a.ranges.size()) >= a.arrayfinerange.Ndir;
}

// A peak's direction (radians), range (m; negative when unknown) and linear
// whole-band response.
struct PeakEstimate {
    double azimuth = 0.0;
    double elevation = 0.0;
    double range = -1.0;
    double value = 0.0;
};

// Refines a grid peak: the +-7 degree mesh at the configured range, the range
// mesh, then the +-5 and +-3 degree meshes at the range found; each mesh moves
// the direction by its best offset.
PeakEstimate RefinePeak(MicArray& a, const std::vector<EigenBasis>& bases, int slot, double azimuth,
                        double elevation) {
    PeakEstimate e{azimuth, elevation, -1.0, 0.0};
    auto step = [&](const ArraySetup& mesh, ResponseRows& rows, float range) {
        FillMeshSteering(a, mesh, e.azimuth, e.elevation, [range](int) { return range; });
        const int best = RespondOnMesh(a, bases, mesh, rows);
        e.azimuth += mesh.angles[0][best];
        e.elevation += mesh.angles[1][best];
        e.value = rows.bands[0][best];
    };
    step(a.arrayfine3, a.fine3Spectra, a.sourceRange);
    FillMeshSteering(a, a.arrayfinerange, e.azimuth, e.elevation,
                     [&a](int r) { return a.ranges[r]; });
    const float range = a.ranges[RespondOnMesh(a, bases, a.arrayfinerange, a.rangeSpectra[slot])];
    e.range = range;
    step(a.arrayfine2, a.fine2Spectra, range);
    step(a.arrayfine, a.fineSpectra, range);
    return e;
}

bool IsDuplicatePeak(const MicArray& a, int slot) {
    for (int k = 0; k < slot; ++k) {
        if (std::abs(a.peakDeg10[slot][0] - a.peakDeg10[k][0]) < kDuplicatePeakDistance &&
            std::abs(a.peakDeg10[slot][1] - a.peakDeg10[k][1]) < kDuplicatePeakDistance)
            return true;
    }
    return false;
}

}  // namespace

void MicArray::SearchPeaks(int r) {
    const int p = PeakBudget(*this, r);
    const double threshold = std::fabs(th_response);
    sourceCount[r] = 0;
    const int Ndir = arraysetup.Ndir;
    if (p <= 0 || Ndir <= 0) return;
    const bool refine = CanRefinePeaks(*this);
    const std::vector<EigenBasis>& bases = LoadBlockBases(*this);
    const std::vector<double>& spectrum = bandSpectra[0];
    // A peak that lands on an earlier one is searched again on the deflated
    // spectrum; a spectrum that deflation cannot change (every direction alike)
    // would do so for ever, so the retries end after one per direction.
    // Each peak is deflated only when the next one is searched: the spectrum
    // after the last search is read by nothing.
    int retries = 0;
    int deflate = -1;
    double deflateHeight = 0.0;
    for (int i = 0; i < p;) {
        if (deflate >= 0) DeflatePeak(*this, deflate, deflateHeight);
        const auto [low, high] = std::minmax_element(spectrum.begin(), spectrum.end());
        const int peak = static_cast<int>(high - spectrum.begin());
        const double peakValue = *high;
        deflate = peak;
        deflateHeight = *high - *low;

        const double roughAzimuth = linalg::WrapAngleDifference(arraysetup.angles[0][peak], 0.0);
        const double roughElevation = linalg::WrapAngleDifference(arraysetup.angles[1][peak], 0.0);
        peakAngles[i][0] = roughAzimuth;
        peakAngles[i][1] = roughElevation;
        // A grid from a set-up file keeps its grid peak, with the peak's
        // whole-band response and no range.
        const PeakEstimate e = refine ? RefinePeak(*this, bases, i, roughAzimuth, roughElevation)
                                      : PeakEstimate{roughAzimuth, roughElevation, -1.0, peakValue};
        peakDeg10[i][0] = Deg10(e.azimuth);
        peakDeg10[i][1] = Deg10(e.elevation);

        if (IsDuplicatePeak(*this, i)) {
            if (++retries > Ndir) break;
            continue;
        }
        if (Db(e.value) < threshold) break;
        const double elevationDeg = peakDeg10[i][1] / 10.0;
        if (elevationDeg > elevationRange[0] && elevationDeg < elevationRange[1]) {
            const int c = sourceCount[r]++;
            azimuth[r][c] = peakDeg10[i][0];
            elevation[r][c] = peakDeg10[i][1];
            power[r][c] = ClipSample(std::log10(e.value) * 1000.0);
            range[r][c] = e.range < 0.0 ? int16_t{-10000} : ClipSample(e.range * 1000.0);
        }
        ++i;
    }
}

}  // namespace kelvora
