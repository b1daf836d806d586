// The work area that analyses one frame of speech, in two stages:
//   1. AnalyzeFrameF0Candidates on the F0 window (N samples): LPC of the
//      pre-emphasised window, the residual of the raw window, its normalised
//      autocorrelation and up to four F0-candidate lags with their lobe widths;
//   2. AnalyzeFrameSpectralFeatures on the spectral window (L samples, centred
//      on the same sample): LPC envelope, formants, band powers, sub-band
//      autocorrelations, band signals and voice-quality measures.
// StoreFrameResults (analysis/extract/store_frame_results.h) then turns the
// work area into track values.
//
//   a.mode = 0;                               // set by the caller; kept otherwise
//   AnalyzeFrameF0Candidates(a, f0Buffer);    // N = f0Window samples
//   AnalyzeFrameSpectralFeatures(a, specBuf); // L = specWindow samples, same centre
//   StoreFrameResults(rec, frame);
//
// The Hann windows f0Hann (2 floor(N/2) points) and specHann (2 floor(L/2)
// points) are built by the caller; a stage that finds its window built for
// another length (or not at all) builds it itself.
//
// Every analysis record begins with one, which reads the record's geometry
// (rate, LPC order, frame shift) through `geometry`; a stand-alone one reads
// the 16 kHz defaults until its owner points it at a geometry it keeps.
// All arrays are fixed-size members, so the stages allocate nothing per frame.
// Value-initialising an instance zeroes every array.
//
// Notation of the fields: N = f0Window, L = specWindow, F = fftSize,
// p = geometry->lpcorder.
#pragma once

#include <memory>
#include <vector>

#include "analysis/frame/analysis_geometry.h"
#include "dsp/fft.h"
#include "dsp/lpc.h"

namespace kelvora {

// Magnitude responses of gammatone bands: one row of bins per band.
using BandResponses = std::vector<std::vector<double>>;

struct FrameAnalysis {
    static constexpr int kMaxLpcOrder = 64;  // limit of parcor, lpc and the PARCOR tracks
    static constexpr int kBuffer = 4096;     // length of each work array below, in doubles
    static constexpr int kUnbiasedLength = 2048;
    static constexpr int kBandAcfCount = 6;  // summary ACF and five sub-bands

    // Value-initialised (FrameAnalysis{}, new FrameAnalysis()), the work area
    // starts zero-filled. The form for a record's geometry writes only the
    // members with initialisers, so that the records in static storage
    // (zero from the start) are not written page by page when the program
    // starts; a record built by value-initialisation is zero-filled first.
    FrameAnalysis() = default;
    explicit FrameAnalysis(const AnalysisGeometry* g) : geometry(g) {}

    FftTables fft;                         // tables of the two stages
    LpcWorkMatrix levinsonWork;            // work matrix of LevinsonDurbin and ReflectionToLpc
    FftTables fftDisplay;                  // tables of the display spectra
    int formantBin[4] = {-1, -1, -1, -1};  // F1..F4 as FFT bins of the LPC envelope; -1 not found
    double tiltCoef = 0.0;                 // -max(0, r1) of the raw F0 window
    double acf[kMaxLpcOrder + 1];          // normalised autocorrelation of the LPC window, 0..p

    // Scratch words: crossing counters of the candidate search (Z: upward zero
    // crossings seen, R: length of the current positive run) and envelope means.
    int zeroCrossings = 0;
    int positiveRun = 0;
    double envelopeMeans[8];

    double parcor[kMaxLpcOrder + 1];  // k1..kp at 1..p
    double lpc[kMaxLpcOrder + 1];     // a0..ap; after the analysis a0 holds the residual power
    // The windowed F0 window whose LPC (acf .. lpc, meanPower, normError,
    // residualPowerDb) the F0 stage left, kept until the spectral stage of the
    // same frame, which reuses that LPC when its own window is the same.
    double lpcWindow[kBuffer];
    int lpcWindowLength = -1;  // samples; -1 when none is kept
    int lpcWindowOrder = 0;    // p of the kept analysis
    double lpcCepstrum[193];   // display (mode 1): c0..cp
    double workA[kBuffer];     // pre-emphasised window, residual; after stage 2 the power spectrum
    double spectralFrame[kBuffer];  // copy of the spectral window
    double workRe[kBuffer];
    double workIm[kBuffer];
    double specRe[kBuffer];  // complex spectrum of the pre-emphasised spectral window
    double specIm[kBuffer];

    // Powers in dB.
    double powerDb = 0.0;          // 0-8000 Hz
    double residualPowerDb = 0.0;  // 10 log10 of the residual power, 0 when not positive
    double sonorantPowerDb = 0.0;  // 100-3000 Hz
    double highPowerDb = 0.0;      // 3000-8000 Hz
    double midPowerDb = 0.0;       // voiced upper edge .. top of the 500-4000 Hz band
    double lowPowerDb = 0.0;       // 100 Hz .. voiced upper edge
    double power1000to2500Db = 0.0;
    double subframePower[2][5];  // sub-frame powers of the 100-1500 and 500-4000 Hz signals

    // The record's geometry (sampfreq, lpcorder, frameshift), read, never copied.
    const AnalysisGeometry* geometry = &kDefaultAnalysisGeometry;

    // Mode and the windows of the frame being analysed.
    short mode =
        0;  // 0 offline batch, 1 cursor display, 2 extraction from the view, 5 sub-band pass
    short f0WindowUsed = 0;    // N of the last frame
    short f0Window = 512;      // N, samples
    short specWindow = 512;    // L, samples
    short fftSize = 512;       // F
    short subframeLen2 = 0;    // 2 x frameshift/5, samples
    short subframeLen = 0;     // frameshift/5, samples
    float subframeDur = 0.0f;  // s
    float frameDur = 0.0f;     // s
    short subbandWord = 0;     // used by the sub-band pass
    short halfWindow = 176;    // half of the window being analysed, samples
    static constexpr int kDefaultDoublePreEmphasis = 0;  // "[double pre-emphasis]"
    int doublePreEmphasis =
        kDefaultDoublePreEmphasis;  // 1: the spectral window is pre-emphasised twice

    double specHann[kBuffer];         // Hann window of length L
    int specHannLength = 0;           // length the window was built for (0: not built)
    double f0Frame[kBuffer];          // copy of the raw F0 window
    double spectrumDb[kBuffer];       // display: power spectrum in dB minus residualPowerDb
    double lpcEnvelopeDb[kBuffer];    // display (mode 1): -10 log10 |A|^2, bins 0..F/2
    double lpcInversePower[kBuffer];  // |A|^2, bins 0..F/2 (whitens the band signals)
    double residualSpectrumDb[kBuffer];
    double smoothedSpectrumDb[kBuffer];
    double cepstralSpectrum[kBuffer];  // display (mode 1): 4 x real FFT of the LPC cepstrum
    double barkSpectrumDb[kBuffer];
    double residualCopy[kBuffer];  // the residual of the last window (modes 1 and 2)
    double residualAcf[kBuffer];   // normalised residual autocorrelation, lags 0..399
    double peakAcf[kBuffer];       // copy of residualAcf used by the candidate search
    static constexpr float kDefaultPeakVoicingThreshold = 0.4f;  // restored at the record's reset
    float peakVoicingThreshold = kDefaultPeakVoicingThreshold;

    // Gammatone filterbank: nBands magnitude responses of 257 bins, set at the
    // record's reset. They depend only on the band settings, so every work
    // area with the same bands shares one read-only table (null: none).
    // The work table, nBands buffers of kBandWorkLength floats, is made by
    // ComputeGammatoneAutocorrelation on its first call, unless the owner
    // made it before with buffers of another length.
    static constexpr int kBandWorkLength = 512;
    int nBands = 50;
    std::shared_ptr<const BandResponses> bandResponse;
    std::vector<std::vector<float>> bandWork;

    float bandAcf[kBandAcfCount][kBuffer];  // summary ACF (0) and sub-band ACFs 1..5
    int bandLo[kBandAcfCount];              // sub-band edges as bins, after the move to valleys
    int bandHi[kBandAcfCount];
    int bandLag[kBandAcfCount];  // lag of the largest peak of each bandAcf, 0 when none
    float hnr[kBandAcfCount];    // harmonics-to-noise ratios of bands 1..5, dB; hnr[0] stays 0

    float displayPreEmphasis = 0.0f;  // pre-emphasis coefficient of the display spectra
    // Work buffers of the display spectra, so that a display column never
    // disturbs the results of the last analysed frame.
    double displayHann[kBuffer];
    int displayHannLength = 0;
    double displayRe[kBuffer];
    double displayIm[kBuffer];
    double meanPower = 0.0;  // mean power of the LPC window
    double normError = 0.0;  // normalised prediction error
    double f1f3syn = 0.0;    // envelope synchrony 100-1500 Hz / 500-4000 Hz, -1..1
    double f1f4syn = 0.0;    // envelope synchrony 100-1500 Hz / 4000-8000 Hz, -1..1

    // Spectral amplitudes (power, linear): maxima A1..A5 of their bands, the
    // largest low peak A1peak and the first harmonic H1; the peak values R500,
    // R1500 and R2500 of the band autocorrelations.
    double A1 = 0.0, A2 = 0.0, A3 = 0.0, A4 = 0.0, A5 = 0.0;
    double A1peak = 0.0;
    double H1 = 0.0;
    double R500 = 0.0, R1500 = 0.0, R2500 = 0.0;

    // Band signals of the LPC-flattened spectrum (first L samples of each).
    double band500Acf[kBuffer];       // ACF of the 100-500 Hz signal
    double lowBandSignal[kBuffer];    // 100-1500 Hz signal (per-sample track lowBandWave)
    double lowBandEnvelope[kBuffer];  // its Hilbert envelope
    double lowBandAcf[kBuffer];       // ACF of the 100-1500 Hz signal
    int lowBandLag = 0;               // lag of its largest peak (F0 candidate pair 2)
    double f3BandEnvelope[kBuffer];   // Hilbert envelope of 1500-2500 Hz
    double f3EnvelopeAcf[kBuffer];    // ACF of that envelope minus its mean
    int f3EnvelopeLag = 0;            // best lag of the weighted search
    double midBandSignal[kBuffer];    // 500-4000 Hz signal
    double midEnvelope[kBuffer];      // its Hilbert envelope (per-sample track midBandEnvelope)
    double midBandAcf[kBuffer];       // ACF of the 500-4000 Hz signal
    int midBandLag = 0;               // best lag (F0 candidate pair 3)
    double midBandWeightedMax = 0.0;  // largest weighted peak value
    double highEnvelope[kBuffer];     // Hilbert envelope of 4000-8000 Hz

    double f0Hann[kBuffer];               // Hann window of length N
    int f0HannLength = 0;                 // length the window was built for (0: not built)
    double unbiasedAcf[kUnbiasedLength];  // u[i] = peakAcf[i] N / (N - i), u[0] = 1
    int cand[4];                          // candidate lags, best first
    int mainLag = 0;                      // c0; negative flags a best lag whose multiples failed
    int secondLag = 0;                    // c1
    int halfLag = 0;                      // h, 0 when none
    int fourthLag = 0;
    int mainWidth = 0;  // widths of the positive ACF lobes around c0, c1 and h
    int secondWidth = 0;
    int halfWidth = 0;
};

// Windows longer than this are analysed on their centred kMaxF0Window samples:
// the unbiased autocorrelation holds kUnbiasedLength lags.
constexpr int kMaxF0Window = FrameAnalysis::kUnbiasedLength;

// First stage. x: f0Window samples centred on the frame's centre, zero outside
// the signal. Leaves the LPC of the pre-emphasised window, the residual of the
// raw window and its autocorrelation, the F0 candidates (cand, mainLag ..
// fourthLag), the unbiased autocorrelation, the lobe widths and tiltCoef.
void AnalyzeFrameF0Candidates(FrameAnalysis& a, const double* x);

// Second stage. y: specWindow samples centred on the same sample. Runs, in this
// order, AnalyzeSpectralLpc (not in mode 5), ComputeSubbandAutocorrelations,
// ComputeBandPowers and ComputeVoiceQualityMeasures; each reads what the
// earlier ones left in the work area.
void AnalyzeFrameSpectralFeatures(FrameAnalysis& a, const double* y);

// The four operations of the second stage, on spectralFrame.
void AnalyzeSpectralLpc(FrameAnalysis& a);  // parcor, lpc, envelope, formants, cepstra, residual
void ComputeSubbandAutocorrelations(FrameAnalysis& a);  // bandAcf, bandLo/Hi, bandLag, hnr
void ComputeBandPowers(FrameAnalysis& a);  // power spectrum in workA, band powers, display spectra
void ComputeVoiceQualityMeasures(
    FrameAnalysis& a);  // band signals, envelopes, synchrony, A1..A5, H1

// Variant of ComputeSubbandAutocorrelations over the gammatone bands: the band
// autocorrelations go into bandWork (made on the first call), their sums over all bands and over
// bands 0-16, 17-30, 31-40 and 41 up into bandAcf 0..4 (bandAcf 5 is cleared); lags and
// harmonics-to-noise ratios follow as for the sub-bands.
void ComputeGammatoneAutocorrelation(FrameAnalysis& a);

}  // namespace kelvora
