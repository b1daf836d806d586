// The beamformer records: the global array myBeamformer of 10 `Beamformer`
// records, one per microphone array at the same index. A beamformer separates
// the sound of one direction from an array's channels: it cuts tapered frames
// from the input rings, keeps their spectra in a ring of 250 frames (optionally
// with background-noise suppression), averages and inverts spatial correlation
// matrices, and overlap-adds the weighted spectrum of each frame into a 16-bit
// output ring. Every computation runs at 16000 Hz.
//
// A record starts zero-filled with the defaults below; its FFT tables are built
// by the start-up loader (or by InitSoundSeparation when they are missing). A
// separation run:
//
//   Beamformer& b = myBeamformer[i];
//   b.folder = recordingFolder; b.ringLength = samples;
//   b.inputs[c] = ring of channel c; b.inputEnabled[c] = 1;       // per channel
//   b.InitSoundSeparation();             // "config-soundseparation.txt", allocation
//   b.AverageCorrMatrices(s1, s2);       // MVDR: correlation of a stretch already analysed
//   b.ComputeDsWeights(az, el, 1000.0f); // or ComputeMvdrWeights; again when the target moves
//   for (p = first; p < last; p += b.frameShift) {
//       b.CutArrayFrames(p, b.N_sensors);
//       b.AnalyzeArrayBlock(p, 0, 0);
//       b.ApplyBeamformer(p, b.outRing.data(), 1.0f);   // finishes p - shift .. p - 1
//   }
//   b.FinalizeBeamformer();
//
// Positions are sample indices into the rings. Everything is allocated by
// InitSoundSeparation; a frame allocates nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "array/core/localization_settings.h"
#include "array/core/mic_array.h"
#include "array/core/sensor_geometry.h"
#include "base/global_record.h"
#include "dsp/fft.h"
#include "linalg/blas_level1.h"
#include "linalg/hermitian_batch.h"
#include "linalg/matrix.h"

namespace kelvora {

// A ring position wrapped into 0 .. length - 1 (positions may be negative).
inline int Wrap(int position, int length) {
    const int p = position % length;
    return p < 0 ? p + length : p;
}

// Path of the separation settings below a settings folder.
inline constexpr const char* kSoundSeparationSettingsFile = "config/config-soundseparation.txt";

constexpr int kSpectralRingFrames = 250;  // frames kept in the spectral ring
constexpr int kBeamformerMaxFft = 512;    // largest FFT size (the work spectra)
constexpr int kBeamformerMinFft = 64;     // smallest FFT size accepted from the settings
constexpr int kBeamformerInputs = 32;     // input channels
constexpr int kOnlineAverageFrames = 60;  // frames averaged by AverageCorrMatricesOnline
constexpr int kOutputClip = 32000;        // output samples are clipped to +-32000

// "[beamformer type]".
enum BeamformerType {
    kDelayAndSum = 0,  // delay-and-sum weights
    kMvdr = 1,         // MVDR with a correlation from a chosen stretch
    kMvdrOnline = 2,   // MVDR with a correlation that follows the input
};

// The keys of the separation settings, in the fields' units. An FFT size
// not above 0 reads as the lowest; a size that is no power of two inside the
// range is refused with a message and the size in force stays. The other
// values outside their ranges read as the default (sound velocity) or as the
// lowest (type, range normalisation).
struct BeamformerSettingsTable {
    std::string_view sensorGeometry = "[sensor geometry]";
    // Samples, m/s and m; the last two as the localisation settings have them.
    Setting<int> nfft{"[NFFT]", kBeamformerMaxFft, kBeamformerMinFft, kBeamformerMaxFft};
    Setting<float> soundVelocity{
        "[sound velocity]", kLocalizationSettings.soundVelocity.defaultValue, kAboveZero<float>};
    Setting<double> sourceRange{"[source range]", kLocalizationSettings.sourceRange.defaultValue};
    Setting<int> type{"[beamformer type]", kDelayAndSum, kDelayAndSum};  // BeamformerType
    Setting<int> rangeNormalization{"[range normalization]", 0, 0};
};
inline constexpr BeamformerSettingsTable kBeamformerSettings;

// Frames overlap by this factor: the frame shift is NFFT / kFrameOverlap.
constexpr int kFrameOverlap = 4;

// Noise modes of AnalyzeArrayBlock that suppress the background noise.
constexpr int kSuppressNoiseMode = -2;
constexpr int kSuppressNoiseModeAlt = -4;

// The correlation sums of the last window averaged with every sensor in use,
// kept so that a window overlapping it, as the per-block MVDR's windows do, only
// adds the slots that came in and takes out those that left. The sums are
// formed afresh, from zero over the window in order, on the first use, when
// the window does not overlap, when a slot inside it was rewritten, once
// kRunningRefreshSlots slots have come and gone, and per bin when the power of
// the slots that came and went exceeds kRunningPowerRatio times the window's:
// the rounding of a running sum then stays below a few 1e-12 of the window's
// power, and a window that has fallen silent sums to exactly zero.
constexpr int kRunningRefreshSlots = 2 * kSpectralRingFrames;
constexpr double kRunningPowerRatio = 100.0;

struct RunningCorrelation {
    // Per bin, kMaxArraySensors^2 real parts then as many imaginary ones, in
    // rows of kMaxArraySensors: the upper triangle of the sums of x x^H.
    std::vector<double> sums;
    std::vector<double> churn;  // per bin: power of the slots added or taken out since formed
    int sensors = 0;            // the order the sums are for
    int first = 0;              // the window the sums hold: slots first .. first + count - 1
    int count = 0;              // 0: the sums hold nothing
    int moved = 0;              // slots added or taken out since the sums were formed
};

// Work storage of InvertHermitian for matrices of one order.
struct HermitianInverseWork {
    std::vector<linalg::Complex> factors;  // n x n column-major: LU factors, then the inverse
    std::vector<int32_t> pivots;           // n row exchanges of the factorisation
    linalg::Matrix U, V;                   // singular vectors of the pseudo-inverse
    std::vector<double> values;            // singular values of the pseudo-inverse
    int order = 0;

    HermitianInverseWork() = default;
    ~HermitianInverseWork();
    HermitianInverseWork(const HermitianInverseWork&) = delete;
    HermitianInverseWork& operator=(const HermitianInverseWork&) = delete;
    void Resize(int n);  // allocates for order n (once per order)
    void Release();
};

// Inverse of a complex Hermitian matrix R (order R.rows) into both parts of
// `inverse`, by LU factorisation with partial pivoting. Returns 0; 1 when R is
// singular, `inverse` then holding the pseudo-inverse over R's non-negligible
// singular values. A matrix whose estimated reciprocal condition number is
// below n^2 eps (or with a zero pivot) goes the pseudo-inverse way, which then
// returns 0 when it finds every singular value usable after all.
int InvertHermitian(const linalg::Matrix& R, linalg::Matrix& inverse, HermitianInverseWork& work);

struct Beamformer {
    FftTables fft;             // built at start-up
    std::atomic<int> busy{0};  // 2 while an offline job uses the beamformer; set by the callers
    int type = kBeamformerSettings.type.defaultValue;  // BeamformerType
    // Kept, used by no operation.
    int rangeNormalization = kBeamformerSettings.rangeNormalization.defaultValue;
    SensorGeometry sensorGeometry;
    int NFFT = kBeamformerSettings.nfft.defaultValue;  // FFT size, samples: 64, 128, 256 or 512
    int N_sensors = 16;  // sensors; Nsensor of the geometry once one is read
    // m; 0 far field.
    float sourceRange = static_cast<float>(kBeamformerSettings.sourceRange.defaultValue);
    float soundVelocity = kBeamformerSettings.soundVelocity.defaultValue;  // m/s
    int frameLength = NFFT;                                                // samples
    int frameShift = NFFT / kFrameOverlap;                                 // samples

    double specRe[kMaxArraySensors][kBeamformerMaxFft];  // spectrum of the current frame per sensor
    double specIm[kMaxArraySensors][kBeamformerMaxFft];
    std::vector<double> outRe,
        outIm;  // NFFT values: the beamformed spectrum, then the output frame
    // Spectral ring: bins 0 .. NFFT/2 of the last 250 frames per sensor,
    // element RingIndex(sensor, bin, slot). One frame's spectra lie together,
    // the sensors of a bin side by side, so that a frame is written and read in
    // one block and a bin's snapshots are read in order.
    std::vector<double> ringRe, ringIm;
    std::vector<int16_t> outRing;        // ringLength separated samples
    std::vector<int16_t> auxRing;        // ringLength samples, filled by the online engine
    std::string rangeTag{kFarFieldTag};  // "FAR" or "NEAR%.1f"
    std::string geometryName;            // name of the sensor geometry, at most 31 characters

    linalg::Matrix steering;     // N x NFFT: steering vectors of the MVDR target
    linalg::Matrix dsWeights;    // N x NFFT: delay-and-sum weights
    linalg::Matrix mvdrWeights;  // N x NFFT: MVDR weights
    // Column k + 1 holds bin k; columns NFFT/2 + 2 .. NFFT hold the conjugates of
    // bins NFFT/2 - 1 .. 1.
    std::vector<linalg::Matrix> corr;  // per bin (NFFT of them, 0 .. NFFT/2 used) N x N, averaged
    std::vector<linalg::Matrix> corrInv;  // their inverses

    std::vector<std::vector<double>>
        frames;                 // 2N frames of frameLength; N .. 2N-1 reference channels
    std::vector<double> taper;  // 2 x frameShift: 0.5 - 0.5 cos(2 pi i / (2 frameShift - 1))
    const int16_t* inputs[kBeamformerInputs] =
        {};  // input ring per channel, ringLength samples; set by the caller
    int inputEnabled[kBeamformerInputs] = {};   // per channel 1 = used; set by the caller
    uint8_t sensorFlag[kMaxArraySensors] = {};  // per sensor 1 = takes part
    std::string folder;                         // its "config" folder is searched first
    int ringLength = 0;           // samples of the input and output rings; set by the caller
    int sep_id = 0;               // its index among the online engine's separation channels
    std::atomic<int> running{0};  // 1 while the online engine's separation runs it
    // Output ring position up to which the online engine's sender has sent.
    int sendPosition = 0;
    float targetAzimuth =
        0.0f;  // current target, radians; set by the room view and the online engine
    float targetElevation = 0.0f;  // radians
    float targetGain = 1.0f;       // linear gain of the look direction; set by the polar map
    float targetRange = 1.0f;      // m, passed to the weight routines by the online engine

    // Frame counter of the per-frame MVDR type, shared by all beamformers;
    // counts 0 .. 16000 / frameShift - 1.
    static std::atomic<int> frameCounter;

    // Work state (allocated with the rest).
    std::vector<double> powerThirds;     // noise suppression: a third of the power of the last
                                         // three frames, element (sensor * bins + bin) * 3 + j
    std::vector<int> powerSlot;          // per sensor, the history slot written last
    std::vector<double> referencePower;  // per bin, the largest reference-channel power
    std::vector<double> workRe, workIm;  // NFFT values
    std::vector<double> snapshotRe, snapshotIm;  // correlation snapshot, element bin * N + sensor
    std::vector<double> accumRe, accumIm;        // sums of one bin, rows of kMaxArraySensors
    std::vector<double> stackRe, stackIm;        // snapshots of one bin, rows of kMaxArraySensors
    std::unique_ptr<linalg::HermitianBatch> inverseBatch;  // correlation inverses, a batch of bins
    HermitianInverseWork inverseWork;
    RunningCorrelation runningCorrelation;  // allocated by the first average that uses it

    Beamformer() = default;
    ~Beamformer();
    Beamformer(const Beamformer&) = delete;
    Beamformer& operator=(const Beamformer&) = delete;

    // Reads the settings from the "config" folder of `folder`, of its parent or of
    // the program folder (NFFT 512 and 16 sensors before the lookup), then
    // allocates the matrices, windows and rings, all zeroed; a previous
    // allocation is released first. Returns 0.
    int InitSoundSeparation();
    // Frees everything InitSoundSeparation allocated, with three lines on
    // standard output.
    void FinalizeBeamformer();
    // Rebuilds the FFT tables. Returns 0, or 1 after a failed allocation.
    int RebuildFftTables();

    // Fills frames[0 .. n-1] (n at most 2N) with frameLength samples of the input
    // rings centred on `position` (no scaling) and tapers both outer quarters.
    // Returns 0.
    int CutArrayFrames(int position, int n);
    // Analyses the frames of the enabled sensors into the ring slot of
    // `position`. noiseMode -2 or -4 suppresses the background noise of
    // arrayNoiseSuppressor's table ("[bns alpha]", "[bns beta]"); references > 0
    // raises the noise estimate to the power of the reference channels in
    // frames[N .. N + references - 1]. Returns frameCounter.
    int AnalyzeArrayBlock(int position, int noiseMode, int references);
    // Averages x x^H over the ring slots from the slot of firstSample up to, not
    // including, that of lastSample (wrapping at 250) and inverts the averages.
    // Returns 0, or -2 when lastSample < firstSample.
    int AverageCorrMatrices(int firstSample, int lastSample);
    // Averages x x^H over the 60 ring slots frame, frame + 1, ... (wrapping at 250)
    // and inverts each bin's average. Returns 0, or -1 when frame is outside
    // 0 .. 16000 / frameShift - 1 and outside the ring's slots 0 .. 249.
    int AverageCorrMatricesOnline(int frame);

    // Delay-and-sum weights for the direction (radians) at `range` m (> 0 near
    // field, 0 far field). Returns 0.
    int ComputeDsWeights(float azimuth, float elevation, float range);
    // MVDR weights for the direction from corrInv; a bin whose a^H R^-1 a is not
    // positive keeps its previous weights. Returns 0.
    int ComputeMvdrWeights(float azimuth, float elevation, float range);
    // Weights the ring spectra of `position`, returns them to the time domain and
    // overlap-adds them into `ring` (ringLength samples): samples position - shift
    // .. position - 1 are completed, position .. position + shift - 1 started.
    // gain multiplies the output. Returns 0.
    int ApplyBeamformer(int position, int16_t* ring, float gain);

    // Every writer of ringRe / ringIm other than AnalyzeArrayBlock calls this for
    // the slot it wrote, so that kept correlation sums that hold it are formed
    // afresh.
    void SlotWritten(int slot);

    bool Allocated() const { return !frames.empty(); }
    int Bins() const { return NFFT / 2 + 1; }
    // The spectral ring slot of a sample position.
    int SlotOf(int position) const;
    size_t RingIndex(int sensor, int bin, int slot) const {
        return (static_cast<size_t>(slot) * Bins() + bin) * N_sensors + sensor;
    }

  private:
    void Allocate();
    void Release();
    void SuppressNoise(int sensor, int slot);
    void AccumulateCorrelation(int firstSlot, int count);
    void AverageAndInvertBins(int count);
};

// The settings reader of "config-soundseparation.txt": sets the defaults, then
// reads the file; a geometry is named relative to `folder` + "config/". Returns
// 0, or -1 when the file cannot be opened (the defaults and an empty geometry
// stay).
int ReadBeamformerConfig(Beamformer& beamformer, const std::string& folder,
                         const std::string& path);

extern GlobalRecordArray<Beamformer, kMicArrays> myBeamformer;

}  // namespace kelvora
