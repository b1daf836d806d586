// The view's noise-suppression commands: spectral subtraction of a noise
// estimate taken from the marked interval ("Manual SS") or from the quietest
// frames ("Automatic SS"), Wiener filtering against the marked interval,
// two-channel filtering and masking, the compensation curve, the
// noise-spectrum files, and the front ends of two array jobs.
//
// Without microphone arrays the commands work on signal 1 (myFeatExtr[0]) and,
// when loaded, signal 2; with arrays several of them work on every channel of
// the current array, channel c going with analysis record c. The noise
// estimate of a record is kept in channel 0 of its noise suppressor's
// noiseSpectrum (512 bins), which opening a wave clears:
//
//   int frames = EstimateNoise(rec, samples, markStart, kSignalNoiseHop,
//                              NoiseFrameCount(markStart, markEnd, kSignalNoiseHop));
//   if (frames > 0) SpectralSubtraction(rec, n, samples, samples, NoiseEstimate(rec));
//
// The members of CKelvoraView are in noise_commands.cpp. The array workers
// belong to the array subsystem and are installed as workers; a command whose
// worker is not installed stays disabled:
//
//   NoiseCommandWorkers w;
//   w.averageMusicSpectrum = [](int start, int end) { AverageMusicSpectrum(start, end); };
//   SetNoiseCommandWorkers(std::move(w));
//   RegisterNoiseCommands(view);        // once, when the view is built
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kelvora {

class CKelvoraView;
struct FeatExtr;
struct MicArray;

// Frame hop of the noise estimate, samples: signals, and array channels.
constexpr int kSignalNoiseHop = 160;
constexpr int kArrayNoiseHop = 256;
// The frames "Automatic SS" looks at start here and end before this one at most.
constexpr int kAutoNoiseFirstFrame = 2;
constexpr int kAutoNoiseFrameLimit = 300;
// A frame is quiet when its sonorant power lies below the quietest one's by less
// than this, dB x 100.
constexpr int kQuietFrameMargin = 200;

struct NoiseCommandWorkers {
    // Runs the inter-channel suppression jobs of the list named in dlgFilePath;
    // 0 on success, -1 when the list cannot be opened.
    std::function<int()> batchInterChannelSuppression;
    // The current array's MUSIC spectrum averaged over the blocks of a sample
    // range.
    std::function<void(int start, int end)> averageMusicSpectrum;
};

void SetNoiseCommandWorkers(NoiseCommandWorkers workers);
const NoiseCommandWorkers& GetNoiseCommandWorkers();

// The record's noise estimate: 512 power values, one per bin.
double* NoiseEstimate(FeatExtr& rec);

// Frames of the marked interval markStart .. markEnd at `hop`: 0 when it is
// shorter than one hop.
int NoiseFrameCount(int markStart, int markEnd, int hop);

// Clears the record's noise estimate and averages into it the power spectra
// of the frames centred on first + hop k, k = 0 .. frames - 1, of `samples`
// (rec.nstotal of them). Returns the frames averaged; with none the estimate
// stays cleared.
int EstimateNoise(FeatExtr& rec, const int16_t* samples, int first, int hop, int frames);

// The frames "Automatic SS" takes as noise for a record of nstotal samples and
// its sonorant power track (dB x 100): those of frames 2 up to, not including,
// the smaller of nstotal / 512 and 300 (and the track's length) whose power
// lies below the quietest of them plus 2 dB.
std::vector<int> QuietNoiseFrames(int nstotal, const std::vector<int16_t>& sonorantPower);

// The current microphone array while arrays are loaded, else null.
MicArray* LoadedMicArray();
// The channels of an array that have an analysis record: at most 32.
int RecordChannels(const MicArray& array);

// Registers the noise-suppression commands; the two array jobs are enabled
// only while their workers are installed.
void RegisterNoiseCommands(CKelvoraView& view);

// Noise-suppression commands (noise_commands.cpp). Without arrays they
// work on signal 1 and, when loaded, signal 2; with arrays several work on
// every channel of the current array. The noise of Manual SS and Manual WF
// is the marked interval's; with no noise frame nothing is subtracted.
void OnRightChannelSS(CKelvoraView& view);
void OnManualSS(CKelvoraView& view);
void OnAutomaticSS(CKelvoraView& view);
void OnManualWF(CKelvoraView& view);
void OnDualChannelWF(CKelvoraView& view);
void OnLeftByRightWF(CKelvoraView& view);
void OnChannelDistortionCompensation(CKelvoraView& view);
void OnNoiseSpectrum(CKelvoraView& view);
void OnBatchInterChannelSuppression(CKelvoraView& view);
void OnManualMusicSS(CKelvoraView& view);
// The end of most noise commands: every panel recomputed and laid out anew.
void RepaintChangedSignals(CKelvoraView& view);

}  // namespace kelvora
