// The beamformer records, their allocation at set-up and their release.
#include "array/core/beamformer.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace kelvora {

GlobalRecordArray<Beamformer, kMicArrays> myBeamformer{"myBeamformer"};

std::atomic<int> Beamformer::frameCounter{0};

namespace {

void FreeMatrices(std::vector<linalg::Matrix>& matrices) {
    for (linalg::Matrix& m : matrices) linalg::FreeComplexMatrix(m, m.rows);
    matrices.clear();
}

std::vector<linalg::Matrix> NewMatrices(int count, int rows, int cols) {
    std::vector<linalg::Matrix> matrices(count);
    for (linalg::Matrix& m : matrices) m = linalg::NewComplexMatrix(rows, cols);
    return matrices;
}

}  // namespace

Beamformer::~Beamformer() {
    Release();
}

int Beamformer::RebuildFftTables() {
    return fft.FFTof1Dim();
}

int Beamformer::SlotOf(int position) const {
    // Floor division, so that positions before the ring's start map into it too.
    int frame = position / frameShift;
    // Division truncates towards zero, so without this step positions -127 to 127 would share
    // frame 0 at a shift of 128. Position -1 becomes frame -1, whose negative remainder is then
    // lifted to slot 249.
    if (position % frameShift != 0 && position < 0) --frame;
    const int slot = frame % kSpectralRingFrames;
    return slot < 0 ? slot + kSpectralRingFrames : slot;
}

// Sizes every buffer from NFFT, N_sensors, the frame lengths and ringLength, so a change to one of
// them needs a new allocation before frames are processed.
void Beamformer::Allocate() {
    Release();
    // Tables are looked up by the exponent of the size, 9 for 512 points. Release leaves them in
    // place, so a repeated set-up normally finds them.
    if (fft.Table(static_cast<int>(std::log2(NFFT))) == nullptr) fft.FFTof1Dim();
    const int n = N_sensors;
    const int bins = Bins();
    steering = linalg::NewComplexMatrix(n, NFFT);
    dsWeights = linalg::NewComplexMatrix(n, NFFT);
    mvdrWeights = linalg::NewComplexMatrix(n, NFFT);
    corr = NewMatrices(NFFT, n, n);
    corrInv = NewMatrices(NFFT, n, n);
    inverseWork.Resize(n);

    taper.resize(2 * frameShift);
    // Dividing by one less than the point count brings both ends to zero: with a shift of 128, i
    // runs to 255 and the last cosine is that of a full turn.
    const double period = 2.0 * frameShift - 1.0;
    for (int i = 0; i < 2 * frameShift; ++i)
        taper[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / period);
    frames.assign(2 * n, std::vector<double>(frameLength, 0.0));
    outRe.assign(NFFT, 0.0);
    outIm.assign(NFFT, 0.0);
    workRe.assign(NFFT, 0.0);
    workIm.assign(NFFT, 0.0);
    // A negative length would convert to a huge unsigned size, so it is raised to 0.
    outRing.assign(std::max(ringLength, 0), 0);
    auxRing.assign(std::max(ringLength, 0), 0);
    // The cast makes the product run in size_t; 16 sensors, 257 bins and 250 slots need 1,028,000
    // values in each part.
    const size_t ringSize = static_cast<size_t>(n) * bins * kSpectralRingFrames;
    ringRe.assign(ringSize, 0.0);
    ringIm.assign(ringSize, 0.0);
    powerThirds.assign(static_cast<size_t>(n) * bins * 3, 0.0);
    powerSlot.assign(n, 0);
    referencePower.assign(bins, 0.0);
    snapshotRe.assign(static_cast<size_t>(n) * bins, 0.0);
    snapshotIm.assign(static_cast<size_t>(n) * bins, 0.0);
    // Sized for the largest array whatever n is, because the summing code steps from row to row by
    // kMaxArraySensors.
    accumRe.assign(static_cast<size_t>(kMaxArraySensors) * kMaxArraySensors, 0.0);
    accumIm.assign(static_cast<size_t>(kMaxArraySensors) * kMaxArraySensors, 0.0);
    stackRe.assign(static_cast<size_t>(kMaxArraySensors) * kSpectralRingFrames, 0.0);
    stackIm.assign(static_cast<size_t>(kMaxArraySensors) * kSpectralRingFrames, 0.0);
    inverseBatch = std::make_unique<linalg::HermitianBatch>();

    // Every sensor takes part until a caller says otherwise, so that MVDR
    // weights act without delay-and-sum weights having been computed first.
    for (int i = 0; i < kMaxArraySensors; ++i) sensorFlag[i] = i < n ? 1 : 0;
    targetAzimuth = 0.0f;
    targetElevation = 0.0f;
    targetRange = 1.0f;
}

// Runs from Allocate, FinalizeBeamformer and the destructor, possibly several times on one record,
// so each member is left empty once its storage is gone. Settings and input pointers stay.
void Beamformer::Release() {
    linalg::FreeComplexMatrix(steering, steering.rows);
    linalg::FreeComplexMatrix(dsWeights, dsWeights.rows);
    linalg::FreeComplexMatrix(mvdrWeights, mvdrWeights.rows);
    // Emptied so that a later Release does not see rows that were already freed.
    steering = dsWeights = mvdrWeights = linalg::Matrix{};
    FreeMatrices(corr);
    FreeMatrices(corrInv);
    inverseWork.Release();
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    for (std::vector<double>* v :
         {&taper, &outRe, &outIm, &workRe, &workIm, &ringRe, &ringIm, &powerThirds, &referencePower,
          &snapshotRe, &snapshotIm, &accumRe, &accumIm, &stackRe, &stackIm})
        std::vector<double>().swap(*v);
    inverseBatch.reset();
    runningCorrelation = RunningCorrelation{};
    // Empty frames make Allocated() false, which turns the analysis and averaging calls into early
    // returns.
    std::vector<std::vector<double>>().swap(frames);
    std::vector<int16_t>().swap(outRing);
    std::vector<int16_t>().swap(auxRing);
    std::vector<int>().swap(powerSlot);
}

void Beamformer::FinalizeBeamformer() {
    std::printf("finalizing beamformer.\n");
    std::printf("N_sensors=%d\n", N_sensors);
    Release();
    std::printf("finished finalizing beamformer.\n");
}

}  // namespace kelvora
