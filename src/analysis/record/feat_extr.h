// The per-signal analysis record. Every signal the program analyses (a wave
// file, one channel of a stereo or array recording, one online stream) lives in
// one element of the global array myFeatExtr of 32 records: its samples, its
// geometry (rate, frame shift, frame length, LPC order), its file-name parts,
// the frame-analysis work area, the noise suppressor, the per-frame feature
// tracks, the options and state flags, the per-segment prosody results and the
// settings of the vocal-fry and breathiness detectors.
//
// Typical use:
//   ReadStartupConfigFiles(sys::ProgramDir());   // app/: reset + settings files
//   FeatExtr& rec = myFeatExtr[0];
//   if (rec.ReadWaveFile(path, false, 0) == 0) {
//       rec.nframes = rec.nstotal / rec.frameshift;
//       ResizeFrameArrays(rec, rec.nframes);
//       ... per frame: the two analysis stages, then StoreFrameResults(rec, i)
//   }
//
// The record is large (megabytes): the 32 records are static, and any other
// instance is heap-held and value-initialised (std::make_unique<FeatExtr>()),
// which zeroes every fixed array.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/frame/track_values.h"
#include "analysis/record/audio_visual_block.h"
#include "analysis/record/band_signal_source.h"
#include "analysis/record/band_signal_track.h"
#include "analysis/record/detector_evaluation_counters.h"
#include "analysis/record/detector_settings.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/lipsync_settings.h"
#include "analysis/record/motion_tracks.h"
#include "analysis/record/pulse_similarities.h"
#include "analysis/record/residual_source.h"
#include "analysis/record/segment_prosody.h"
#include "analysis/record/sigproc_settings.h"
#include "analysis/record/wave_writers.h"
#include "base/made_on_first_use.h"
#include "dsp/fft.h"
#include "dsp/lpc.h"
#include "dsp/noise_suppressor.h"

namespace kelvora {

struct LabelTier;
struct ParameterFileFailure;

// Highest LPC order the frame analysis holds. Orders from settings files and
// from the sampling rate are clamped to it in one place (ClampLpcOrder).
constexpr int kMaxLpcOrder = FrameAnalysis::kMaxLpcOrder;

// Orders below 1 become 19; orders above 64 become 64.
short ClampLpcOrder(int order);

// The options and state block of a record. Power values are dB x 100.
struct FeatExtrOptions {
    // Which track families are valid: 0 none, 1 computed or read from the binary
    // file, 2 read from the text file.
    int f0candState = 0;
    int formantState = 0;
    int rmsState = 0;
    int sbrmsState = 0;
    int nacfState = 0;
    int lspState = 0;
    int parcorState = 0;
    int angleState = 0;  // rotation-angle data loaded

    // Parameter-file switches.
    short paramFormat = kSigprocSettings.paramFormat.defaultValue;  // 1 text, 0 binary
    short saveParcor = 0;
    short saveLpc = 0;
    short saveLpcCepstrum = 0;
    short saveLpcMelCepstrum = 0;
    short saveLsp = 0;  // also makes the extraction compute the LSP tracks
    short saveFormant = 1;
    short saveDat = 0;
    short saveNormAcf = 0;
    short saveF0Candidates = 0;
    short saveRms = 0;
    short saveSubBandRms = 0;
    short saveFry = 0;

    short perSegmentMode = 0;  // post-processing per segment of the current tier
    short estimateVocalFry = kSigprocSettings.estimateVocalFry.defaultValue;
    short estimateSpeechRate = kSigprocSettings.estimateSpeechRate.defaultValue;
    short estimateLastSyll = kSigprocSettings.estimateLastSyll.defaultValue;
    short octaveJumpCorrection = 1;
    short f0Method = 0;  // an F0Method (f0_method.h)

    // Motion generator flags carried between its calls.
    int laughActive = 0;
    int surpriseActive = 0;
    int angerActive = 0;
    int sadnessActive = 0;
    int happinessActive = 0;
    int fearActive = 0;

    short segmentStats[8] = {};  // counts and power statistics of the last segment

    // Power thresholds (dB x 100). The working thresholds are -10000 until
    // fixed by "[power threshold]" or estimated from background frames.
    short sonorantNoiseLevel = 0;
    short powerThreshold = -10000;  // sonorant band (100-3000 Hz)
    short powerThresholdSetting = kSigprocSettings.powerThreshold.defaultValue;
    short f0Estimation = kSigprocSettings.f0Estimation.defaultValue;  // as read
    short powerAfThreshold = -10000;                                  // whole band
    short powerNoiseLevel = 0;
    short powerMfThreshold = -10000;  // mid band
    short midNoiseLevel = 0;
    short powerHfThreshold = -10000;  // high band
    short highNoiseLevel = 0;

    short f0WindowSetting = 512;    // samples; the frame length after a wave is read
    short frameHalfWindow = 0;      // half of the window being analysed, samples
    short displayWindowLength = 0;  // spectrogram window, step and FFT size, samples
    short displayStep = 0;
    short displayFftSize = 0;
    short preRoll = kSigprocSettings.preRoll.defaultValue;                  // ms
    short afterRoll = kSigprocSettings.afterRoll.defaultValue;              // ms
    short minUtteranceDur = kSigprocSettings.minUtteranceDur.defaultValue;  // ms
    short pauseDur = kSigprocSettings.pauseDur.defaultValue;                // ms
    int echoGainBalance = 0;  // the main online engine's echo gain balance x 100 (set at start-up)
    float voicingThreshold = kSigprocSettings.voicingThreshold.defaultValue;

    double longTermMeasures[4] = {};  // long-term spectra, power and pitch
    int longTermCount = 0;

    LipsyncSettings lipsync;
    AudioVisualBlock avBlock;  // side files of an audio-video recording (first record)
};

// The geometry (sampfreq, lpcorder, frameshift, framelength, framelength2,
// halfframelength) is the record's base, written only by SetAnalysisGeometry
// and SetAnalysisLpcOrder.
struct FeatExtr : AnalysisGeometry {
    // The frame-analysis work area, reading this record's geometry; its other
    // members keep their own initialisers (a value-initialised record zeroes them).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
    FrameAnalysis analysis{this};
#pragma GCC diagnostic pop
    // Defined once in feat_extr.cpp: the record holds about a hundred tracks,
    // and an inline destructor is compiled again in every file that ends one.
    ~FeatExtr();
    FftTables filterbankFft;          // tables used to build the gammatone filterbank
    NoiseSuppressor noiseSuppressor;  // noise spectrum and Wiener state of this signal
    FftTables workerFft;              // noise-suppression workers
    FftTables speechRateFft;          // speech-rate estimator
    LpcWorkMatrix warpWork;           // state of the warping network (lpcmcep)

    std::string paramOutDir;  // folder (with "/") of the extraction's parameter files
    // Folder (with "/") where the export commands propose wave files; the first
    // record's starts as "[wavoutdir]", a command may move it to the signal's folder.
    std::string wavOutDir;
    int robotType =
        0;  // robot type of the online engine with this record's number (set at start-up)
    // The face a face tracker reports for this record's engine (two hex digits of
    // its lines); -1 when none. Written by the engine's face-track thread.
    int16_t trackedFaceValue = -1;

    int nstotal = 0;      // samples of the signal
    int nframes = 0;      // nstotal / frameshift
    std::string wavBase;  // base name: no folder, no extension
    std::string wavExt;   // extension without the dot
    std::string wavDir;   // folder with its last separator; "./" when none
    std::string recordingName;
    std::string wavBase2;  // the same three parts of a second signal
    std::string wavExt2;
    std::string wavDir2;

    // Per-sample arrays (nstotal + 100).
    FrameTrack samples;               // first channel
    FrameTrack samples2;              // second channel
    FrameTrack samples3;              // interleave buffer of stereo reads and writes
    ResidualSource residual;          // what the LPC residual is computed from (no samples)
    BandSignalTrack lowBandWave;      // 100-1500 Hz band signal
    BandSignalTrack midBandEnvelope;  // Hilbert envelope of 500-4000 Hz
    // While lowBandWave is given back: the pass that wrote it (frame loop or
    // sub-band pass), to compute stretches again; null when the samples went.
    std::shared_ptr<const BandSignalSource> bandSignalSource;
    // The vocal-fry similarities found over the whole signal behind the frame
    // loop or the sub-band pass, for later post-processing of the same powers.
    KeptPulseSimilarities keptFry;

    // Per-frame tracks, N + 10 frames, fill -10000; dB x 100 unless noted.
    FrameTrack power;          // 0-8000 Hz
    FrameTrack sonorantPower;  // 100-3000 Hz
    FrameTrack highPower;      // 3000-8000 Hz
    FrameTrack midPower;       // voiced upper edge .. ~4000 Hz
    FrameTrack lowPower;       // 100 Hz .. voiced upper edge
    FrameTrack deltaPower;     // sonorantPower[i+2] - sonorantPower[i-2]
    FrameTrack power1000to2500;
    FrameTrack chosenLag;         // lag chosen by the F0 post-processing
    FrameTrack f0semitone;        // semitones x 100
    FrameTrack deltaF0;           // semitones x 100
    FrameTrack motionAux1;        // speech-motion values: lip voiced flag,
    FrameTrack motionAux2;        //   mouth opening x 1000,
    FrameTrack motionAux3;        //   lip spreading x 1000
    FrameTrack periodicity;       // x 1000
    FrameTrack f0Lag;             // samples; negative when flagged
    FrameTrack peakRatio;         // x 1000
    FrameTrack halfLagDeviation;  // samples
    FrameTrack lobeWidthRatio;    // x 1000
    FrameTrack bestPeakValue;     // x 1000
    FrameTrack bestLag;           // samples
    FrameTrack bestLobeWidth;     // samples
    FrameTrack tilt;              // x 1000
    FrameTrack a1a3;              // -9000 when undefined
    FrameTrack f1f3syn;           // x 1000
    FrameTrack f1f4syn;           // x 1000
    FrameTrack h1a1;
    FrameTrack h1a3;
    FrameTrack breathpow;
    FrameTrack a1Level, a2Level, a3Level, a4Level, a5Level;
    FrameTrack ips;                   // x 100
    std::vector<FrameTrack> f0cand;   // 16: 8 x (lag in samples, score x 1000)
    std::vector<FrameTrack> formant;  // 4: F1..F4 as FFT bins, -1 not found
    std::vector<FrameTrack> hnr;      // 6: harmonics-to-noise ratios
    std::vector<FrameTrack> parcor;   // p + 1 (at least): k1..kp x 32768 in tracks 1..p
    std::vector<FloatTrack> lpcmcep;  // 2p + 2 (at least): warped LPC cepstrum c0..cp, fill
                                      //   -10000.0; the tracks after cp hold no entries

    // Per-frame tracks, N + 10 frames, fill 0.
    FrameTrack spectralChange;
    FrameTrack spectralChangeLong;
    FrameTrack f0reliability;  // code 0..13
    FrameTrack frameState;     // utterance, syllable and F0 state marks
    FrameTrack midActivity;    // work tracks of the post-processing,
    FrameTrack voicingMarks;   //   the segmentation and the voice-quality
    FrameTrack specPeaks;      //   measures
    FrameTrack segmentWork1;
    FrameTrack segmentWork2;
    FrameTrack aspirationFlags;  // 1 aspirated frame
    FrameTrack speechRate;       // modulation-spectrum index 0 or 2..63
    FrameTrack voiceActivity;    // the online engine's utterance codes (0, 4, 6, 7, 9)

    // Five values per frame.
    FrameTrack vfflags;           // 5 (N + 10), vocal-fry flags
    FrameTrack subframePowerLow;  // 5 (N + 2), 100-1500 Hz sub-frame powers
    FrameTrack subframePowerMid;  // 5 (N + 2), 500-4000 Hz sub-frame powers

    MotionTracks motion;
    short motionState = -1;

    int nChannels = 0;  // 0 nothing loaded, 1 mono, 2 stereo
    FeatExtrOptions options;
    std::atomic<short> stopRequest{0};  // 1 asks a running frame loop to stop
    std::atomic<int> busy{0};  // 1 while an extraction or loading thread works on the record
    int calcSubBands = kSigprocSettings.calcSubBands.defaultValue;
    int timeShift = 0;  // samples shifted since the wave was read
    // Mean power of the signal's speech (linear, squared sample units); 0 while
    // unknown: nothing computes it yet, and the commands that scale by it refuse.
    double meanSpeechPower = 0.0;
    SegmentProsody prosody;
    BreathyConfig breathyConfig;
    VocalFryConfig vocalFryConfig;
    // Counters of the detector evaluations (236 KB), made when an evaluation
    // first runs on the record.
    MadeOnFirstUse<DetectorEvaluationCounters> evaluation;

    // Wave files (wave_io.cpp). ReadWaveFile: 0 loaded, 1 no extension, -1 the
    // file cannot be opened or is not a 16-bit PCM file with a rate of at least
    // 100 Hz ("Can't open wavefile!" on standard output), -3 a channel count
    // other than 1 or 2. A refused file changes nothing in the record. With
    // TrackUse::kParameterFiles the signal buffers are sized as
    // ResizeSignalBuffers says for that use (`samples2` still takes the right
    // channel of a stereo file).
    int ReadWaveFile(const std::string& path, bool asSecond, int minimumSamples,
                     TrackUse use = TrackUse::kAll);
    // Samples first..last inclusive as a mono wave at this record's rate: 0, or 1
    // when the file cannot be created.
    int WriteWaveFile(const std::string& path, const FrameTrack& v, int first, int last) const;
    // A file into the second channel at 16 kHz (48 and 32 kHz files are reduced
    // by averaging): 0, 1 no extension, -1 cannot open, -2 another rate, -3 not mono.
    int ReadSecondSignal16k(const std::string& path);

    // Hook of the speech-motion generator (see speech_motion_hook.h).
    void GenerateSpeechMotion(int firstFrame, int lastFrame);
};

// The 32 analysis records and the 1-based index of the current one.
constexpr int kAnalysisRecords = 32;
extern FeatExtr myFeatExtr[kAnalysisRecords];
extern int nSignal;

// Puts a record into its defaults and takes its FFT tables and band responses.
void InitFeatExtr(FeatExtr& rec);

// Switches on the text parameter files that a run with a parameter folder writes
// (PARCOR, normalised autocorrelation, F0 candidates, power, sub-band power, fry).
void SwitchOnTextParameterFiles(FeatExtrOptions& o);

// Band count 50 and the band responses, as at the end of InitFeatExtr: the
// starting table, built once and shared by every record (a record whose FFT
// tables are missing gets a table of its own, failed as the build fails). The
// band work table is given back; ComputeGammatoneAutocorrelation makes it.
void InitFilterbank(FeatExtr& rec);

// Sets the record's sampling rate and derives its geometry from it: LPC order
// fs/1000 + 3 (clamped), frame shift 10 ms, frame length 512 up to 16 kHz, 1024
// up to 48 kHz, 2048 above. The work area's windows (f0Window, specWindow,
// fftSize, halfWindow) and the options' f0WindowSetting start from it; the
// PARCOR and mel-cepstrum groups gain the tracks a higher order reads.
void SetAnalysisGeometry(FeatExtr& rec, float fs);

// Replaces the record's LPC order alone ("[lpc dimension]", a parameter
// file's order), adding the PARCOR and mel-cepstrum tracks a higher order
// reads; the caller has checked it. It holds until the next
// SetAnalysisGeometry, which the wave reader runs for every wave it reads:
// an order from "[lpc dimension]" does not outlive the next wave read.
void SetAnalysisLpcOrder(FeatExtr& rec, short order);

// Sets `samples` and `samples2` to n + 100 zero samples and the residual
// signal (computed when asked for, residual_source.h) to n + 100 samples of 0;
// with TrackUse::kParameterFiles only `samples`, the second channel being
// given back and the residual left without samples (a parameter-file run
// reads the first channel and plays no residual).
void ResizeSignalBuffers(FeatExtr& rec, int n, TrackUse use = TrackUse::kAll);

// Fills samples start..end-1 of the first record's vectors from a stretch of one
// file of a multi-channel recording set ("%s%s-c%02d%s" with folder, base name,
// channel, extension including its dot; channel < 1: no channel suffix),
// starting `offsetSeconds` into the file (negative: counted from its end). With
// mixOthers, channels 1..3 other than the own one add half their samples into
// the second channel. Positions outside the vectors are skipped. 0, or -1 when
// the file cannot be opened.
int ReadChannelSegment(const std::string& folder, const std::string& base, int channel,
                       const std::string& ext, int start, int end, bool mixOthers,
                       double offsetSeconds);

// Reads samples first..last of a 16 kHz mono file into the first record (its
// count becomes last - first + 1): 0, 2 another rate, 3 not mono.
int ReadWaveRange(int first, int last, std::FILE* f);

}  // namespace kelvora
