// The frame-by-frame spectral noise suppressor: a noise power spectrum, a
// single-channel Wiener-type filter against it, and the suppression of
// cross-talk between up to 32 channels, on 512-sample frames at a hop of 160.
//
// Every analysis record embeds one, and more stand alone (the offline batch job,
// the online array engine, the audio tracker's inter-channel suppression); the
// record is several megabytes, so instances are global or heap-held and never
// copied. Value-initialising an instance (a global, or `new NoiseSuppressor()`)
// zeroes every buffer; the settings start at their defaults.
//
// A Wiener run on one signal (channel 0):
//   ns.ReadConfig(configDir + "config-noisesuppression.txt");   // once, at start-up
//   ns.Reset(1);
//   for each 512-sample noise frame f: ns.AccumulateNoiseSpectrum(f, ns.noiseSpectrum[0]);
//   divide noiseSpectrum[0][0..511] by the number of noise frames;
//   for each frame starting at s = 0, 160, 320, ...:
//       ns.WienerFilterFrame(frame);   // wfOutput[0][0..159] are samples s-64 .. s+95
//
// Inter-channel suppression over n channels:
//   ns.Reset(n); set active[], coupling[][], channelLevel[] (and channelTag[]);
//   per hop: fill icsInput[ch][0..511] for the frame starting at s, then
//       ns.SuppressInterChannelFrame(n, mode, taper);
//       icsOutput[ch][0..159] are samples s+96 .. s+255 of each active channel.
// The callers scale, round and clip the finished values to 16 bits themselves.
#pragma once

#include <string>

#include "base/global_record.h"
#include "base/settings_file.h"
#include "dsp/fft.h"

namespace kelvora {

// The keys of "config-noisesuppression.txt": the suppressor's own and the
// array engine's background-noise keys. A value outside its range reads as
// the default, with two exceptions kept as stored settings expect: "[gain]"
// not above 0 reads as the "[bns gain]" default (2.0, not its own 1.0), and
// "[ics angle]" is held at the nearer limit (not-a-number reads as 0).
struct NoiseSuppressionSettingsTable {
    Setting<double> alpha{"[alpha]", 1.0, kAboveZero<double>};  // noise over-subtraction
    Setting<double> beta{"[beta]", 0.001, kAboveZero<double>};  // spectral floor
    Setting<double> gain{"[gain]", 1.0, kAboveZero<double>};    // output gain
    Setting<double> icsAngle{"[ics angle]", 20.0, 0.0, 180.0};  // degrees
    Setting<double> bnsAlpha{"[bns alpha]", alpha.defaultValue, kAboveZero<double>};
    Setting<double> bnsBeta{"[bns beta]", beta.defaultValue, kAboveZero<double>};
    Setting<double> bnsGain{"[bns gain]", 2.0, kAboveZero<double>};
    std::string_view bnsFile = "[bns file]";  // a noise table, relative to the program folder
};
inline constexpr NoiseSuppressionSettingsTable kNoiseSuppressionSettings;

struct NoiseSuppressor {
    static constexpr int kChannels = 32;
    static constexpr int kBins = 512;  // bins of the 512-point transform
    static constexpr int kFrameBuffer = 4096;
    static constexpr int kFrameLength = 512;  // samples per frame
    static constexpr int kHop = 160;          // samples between frames
    static constexpr int kTaper = 96;         // tapered samples at each end of a frame
    static constexpr int kMiddle = 320;       // resynthesised samples kept: 96 .. 415

    NoiseSuppressor() = default;
    NoiseSuppressor(const NoiseSuppressor&) = delete;
    NoiseSuppressor& operator=(const NoiseSuppressor&) = delete;

    // Sets alpha, beta, gain and icsAngle to their defaults, then reads "[alpha]",
    // "[beta]", "[gain]" and "[ics angle]" from the file (a key line, its value on
    // the next line; the last occurrence wins). Values outside their ranges
    // are replaced as kNoiseSuppressionSettings says. 0 read, -1 the file
    // cannot be opened (the defaults stay).
    int ReadConfig(const std::string& path);

    // The settings of analysis record `recordIndex`: "config-noisesuppression.txt"
    // for record 0, "config-noisesuppression<N>.txt" for record N, falling back
    // to the unnumbered file when the numbered one is missing. configDir ends in
    // "/". The result of the last ReadConfig.
    int ReadRecordConfig(const std::string& configDir, int recordIndex);

    // The background-noise settings of the online array engine: sets bnsAlpha,
    // bnsBeta, bnsGain, an empty bnsFile and noiseTableLoaded 0, then reads
    // "[bns alpha]", "[bns beta]", "[bns gain]" (0 or less keeps the default) and
    // "[bns file]" from the file. A named table, relative to the program folder,
    // fills noiseTable: a header line, then one line per bin of a frequency
    // followed by tab-separated noise powers of channels 1 .. `channels` (the
    // array engine's channel count, held to 0 .. kBnsChannels; columns beyond
    // it are ignored, missing ones read 0); a table shorter than 512 bins
    // repeats its last line, and noiseTableLoaded becomes 1. Returns 0, also
    // when a file is missing.
    int ReadBnsConfig(const std::string& path, int channels = kDefaultBnsColumns);

    // Prepares a run on channels 0 .. n-1 (n from 1 to 32): windows, overlap-add
    // buffers, smoothing histories, the noise spectra (unless noiseFromFile), and
    // for all 32 channels the coupling rows, levels, active flags and floor
    // divisors. Builds the FFT tables when the owner has not. 0, or -1 for an n
    // outside 1 .. 32 (nothing changed, a diagnostic on standard error).
    int Reset(int n);

    // Tapers and transforms a 512-sample frame, overwrites it with its power
    // spectrum (512 bins) and adds that power to `accumulator` (512 values).
    void AccumulateNoiseSpectrum(double* frame, double* accumulator);

    // Filters the 512-sample frame starting at input sample s against
    // noiseSpectrum[0]. Afterwards wfOutput[0][0..159] are the finished output
    // samples s-64 .. s+95.
    void WienerFilterFrame(const double* frame);

    // One frame of inter-channel suppression on the icsInput frames of channels
    // 0 .. n-1 that are active. mode: 1 accumulate the noise spectra, -1 turn the
    // sums into means (once) and suppress with them, 0 clear them, other values
    // leave them. taper 1: channels whose tag is positive get a low-frequency
    // taper. Afterwards icsOutput[ch][0..159] are the finished output samples
    // s+96 .. s+255 of each active channel. 0, or -1 for an n outside 1 .. 32
    // (nothing processed, a diagnostic on standard error).
    int SuppressInterChannelFrame(int n, int mode, int taper);

    FftTables fft;                 // built by the owner before the first frame
    int noiseFromFile = 0;         // noise spectra loaded from a file: a reset keeps them
    double frameRe[kFrameBuffer];  // transform work arrays (first 512 used)
    double frameIm[kFrameBuffer];
    double hann192[192];                    // end taper, 96 samples each side
    double hann320[320];                    // weighting of the resynthesised middle
    double wfHistory[kChannels][3][kBins];  // power/3 of the last three frames
    int wfReadIndex[kChannels];
    int wfWriteIndex[kChannels];
    // "[alpha]": noise over-subtraction.
    double alpha = kNoiseSuppressionSettings.alpha.defaultValue;
    double beta = kNoiseSuppressionSettings.beta.defaultValue;  // "[beta]": spectral floor
    // "[gain]": output gain of the inter-channel callers.
    double gain = kNoiseSuppressionSettings.gain.defaultValue;
    double wfOutput[kChannels][kBins];   // overlap-add buffer of the single-channel filter
    double icsOutput[kChannels][kBins];  // overlap-add buffer of the inter-channel suppression
    double noiseSpectrum[kChannels][kFrameBuffer];  // running sum, then mean (512 used)
    double noiseMax[kChannels][kBins];              // per-bin maximum of the noise power
    double diffSpectrum[kChannels][kBins];          // dB; channel 1: compensation curve
    double wfSmoothed[kChannels][kBins];            // smoothed power of the single-channel filter
    double icsInput[kChannels][kBins];              // current input frames, filled by the caller
    double icsHistory[kChannels][3][kBins];
    double icsSmoothed[kChannels][kBins];
    double coupling[kChannels]
                   [kChannels];  // weight of channel j's power in channel c's interference
    double channelLevel[kChannels];
    int active[kChannels];  // 1: the channel takes part
    int icsFlag[kChannels];
    int noiseFrames[kChannels];  // noise frames accumulated
    double floorDivisor[kChannels];
    int channelTag[kChannels];
    double icsAngle = kNoiseSuppressionSettings.icsAngle.defaultValue;  // "[ics angle]", degrees

    // Background-noise suppression of the array beamformers (ReadBnsConfig).
    // Channels of the noise table: as many as the array engine receives, more
    // than the 32 of the suppressor's own per-channel arrays.
    static constexpr int kBnsChannels = 64;
    // Columns read by the commands that load a table without a running engine.
    static constexpr int kDefaultBnsColumns = 16;
    // "[bns alpha]": noise over-subtraction.
    double bnsAlpha = kNoiseSuppressionSettings.bnsAlpha.defaultValue;
    // "[bns beta]": spectral floor (power ratio).
    double bnsBeta = kNoiseSuppressionSettings.bnsBeta.defaultValue;
    double bnsGain = kNoiseSuppressionSettings.bnsGain.defaultValue;  // "[bns gain]"
    std::string bnsFile;       // "[bns file]", relative to the program folder
    int noiseTableLoaded = 0;  // 1 once a noise table was read
    // Noise power per channel and bin, from a "[bns file]" table or from the
    // background-noise estimate; zero until one of them has run.
    double noiseTable[kBnsChannels][kBins];

    // Work state of the inter-channel suppression, per channel: this frame's
    // power per bin, the cosine and sine of its phase, and the suppressed
    // magnitude last output (the interference of a target tagged -1 uses it;
    // zero after a reset).
    double icsPower[kChannels][kBins];
    double icsPhaseCos[kChannels][kBins];
    double icsPhaseSin[kChannels][kBins];
    double icsMagnitude[kChannels][kBins];
    double icsInterference[kBins];  // interference estimate of the current target

  private:
    void TransformFrame(const double* frame);
    void ResynthesiseFrame();
    void AnalyseChannel(int ch, int mode);
    void SuppressChannel(int c, int n, int mode, int taper);
};

// The stand-alone suppressors: the offline multi-channel suppression job's, and
// the online array engine's background-noise suppression. Both are built by the
// program's global-records object; the start-up loader reads their settings
// from "config-noisesuppression.txt" and builds their FFT tables.
extern GlobalRecord<NoiseSuppressor> batchNoiseSuppressor;
extern GlobalRecord<NoiseSuppressor> arrayNoiseSuppressor;

// The framing every suppressor shares: a 512-sample frame is tapered over
// its 96 end samples by the rising half of the 192-point Hann window; after
// the inverse transform samples 96 .. 415 are weighted by the 320-point Hann
// window, and frames at a hop of 160 are overlap-added into 480 values, of
// which the first 160 are then finished.
void TaperFrameEnds(const double* hann192, double* re);
void WeightResynthesisedMiddle(const double* hann320, double* re);
void OverlapAddAtHop(double* buffer, const double* result);

}  // namespace kelvora
