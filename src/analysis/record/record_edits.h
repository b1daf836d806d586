// Small edits of the analysis records for the layers above that read them
// through the display model (paint/, view/) and do not include the record:
// each routine changes the few fields one caller used to write itself.
//
//   FeatExtr& rec = AnalysisRecord(nSignal - 1);
//   SetDisplayWords(rec, 512, 512, 80);   // the spectrogram's FFT, window, step
//
// The record stays owned by the global array; the reference lives as long as
// the program.
#pragma once

#include <string>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

struct FeatExtr;
struct FeatExtrOptions;
struct NoiseSuppressor;

// Element `index` of myFeatExtr (0 .. kAnalysisRecords - 1, unchecked).
FeatExtr& AnalysisRecord(int index);

// The spectrogram words of the record's options: FFT size, window length and
// step between computed columns, all in samples.
void SetDisplayWords(FeatExtr& rec, short fftSize, short windowLength, short step);

// The F0 analysis window of the record's options, samples.
void SetF0WindowSetting(FeatExtr& rec, short samples);

// The signal's length in samples, its buffers left as they are.
void SetSignalLength(FeatExtr& rec, int samples);

// The signal's length in samples with its sample buffers sized to it (zeros).
void SizeSignal(FeatExtr& rec, int samples);

// The signal's sample buffers sized to `samples` (zeros added), its length
// left as it is.
void ResizeSignal(FeatExtr& rec, int samples);

// Where the signal comes from: its channel count and its file's folder (with
// its separator), base name and extension (without the dot).
void SetSignalSource(FeatExtr& rec, int channels, const std::string& dir, const std::string& base,
                     const std::string& ext);

// The robot the record's motion drives (its type code), actuators unchanged.
void SetRobotType(FeatExtr& rec, int code);

// The idle-blink interval of the record's lip-sync settings.
void SetBlinkInterval(FeatExtr& rec, int interval);

// Asks a frame loop running over the record to stop.
void RequestStop(FeatExtr& rec);

// The record's first and second channel, for commands that edit samples in
// place (the lengths stay the record's business).
FrameTrack& EditedSamples(FeatExtr& rec);
FrameTrack& EditedSamples2(FeatExtr& rec);

// The signal's folder (with its separator) and base name.
void SetSignalName(FeatExtr& rec, const std::string& dir, const std::string& base);

// The record as a live buffer of `samples` zeros in one channel, its frame
// tracks sized to the whole frames they hold (none without a frame shift).
void MakeLiveBuffer(FeatExtr& rec, int samples);

// The frame count from the signal's length (FrameCount), or as given.
void UpdateFrameCount(FeatExtr& rec);
void SetFrameCount(FeatExtr& rec, int frames);

// Settings of the record read from the main configuration: the sub-band
// powers switch and the F0 method (an F0Method, checked by the caller); the
// parameter-file format is set as a RecordSwitch.
void SetCalcSubBands(FeatExtr& rec, int on);
void SetF0Method(FeatExtr& rec, short method);

// The text parameter files a run with a parameter folder writes, switched on
// (SwitchOnTextParameterFiles).
void UseTextParameterFiles(FeatExtr& rec);

// The folders (with their separator) of the waves and of the parameter files
// the record writes.
void SetWavOutDir(FeatExtr& rec, const std::string& dir);
void SetParamOutDir(FeatExtr& rec, const std::string& dir);

// The signal's folder alone, with its separator; its base name alone.
void SetSignalFolder(FeatExtr& rec, const std::string& dir);
void SetSignalBase(FeatExtr& rec, const std::string& base);

// The channel count: 0 nothing loaded, 1 mono, 2 stereo.
void SetChannelCount(FeatExtr& rec, int channels);

// The four frame-analysis families (F0 candidates, power, autocorrelation,
// PARCOR), on (1) or off (0) together.
void SetFrameAnalysis(FeatExtr& rec, int on);

// Track families marked as filled: 1 computed or read, 0 none.
void SetF0candState(FeatExtr& rec, int state);
void SetAngleState(FeatExtr& rec, int state);

// The vowel map's centre F1 of the lip-sync settings, Hz.
void SetCenterF1(FeatExtr& rec, float hz);

// All four power thresholds moved by `step` (dB x 100), each kept in 16 bits.
void MovePowerThresholds(FeatExtr& rec, int step);

// The balance of the echo and noise suppression gain, 0.01 dB.
void SetEchoGainBalance(FeatExtr& rec, int value);

// The record's options, for the routines that mark track families filled.
FeatExtrOptions& RecordOptions(FeatExtr& rec);

// The frame analysis' mode (0 offline batch, 1 cursor display, 2 extraction from
// the view, 5 sub-band pass).
void SetAnalysisMode(FeatExtr& rec, short mode);

// The LPC residual reads zeros until the next extraction from the view.
void ClearResidual(FeatExtr& rec);

// A wave file into the record (FeatExtr::ReadWaveFile, same results).
int ReadWave(FeatExtr& rec, const std::string& path, bool asSecond, int minimumSamples);

// Samples first..last of `v` written as a wave of the record's rate and
// format (FeatExtr::WriteWaveFile, same results).
int WriteWave(const FeatExtr& rec, const std::string& path, const FrameTrack& v, int first,
              int last);

// The on/off settings of a record that the menus switch: the parameter files
// written, analysis options and lip-sync options.
enum class RecordSwitch {
    kParamFormat,  // 1 text, 0 binary
    kSaveF0Candidates,
    kSaveRms,
    kSaveParcor,
    kSaveLpc,
    kSaveLpcCepstrum,
    kSaveLsp,
    kSaveNormAcf,
    kSaveFry,
    kSaveSubBandRms,
    kSaveFormant,
    kPerSegmentMode,
    kOctaveJumpCorrection,
    kMelFormantScale,
    kLipModeJawOnly,
    kLipModeJawCorner,
    kLipModeJawCornerProtrusion,
    kEndLaughBlink,
};

// A switch's value in the record, and the switch set to `value` (the options
// of 16 bits keep its low 16 bits).
int RecordSwitchValue(const FeatExtr& rec, RecordSwitch which);
void SetRecordSwitch(FeatExtr& rec, RecordSwitch which, int value);

// The record's accumulated noise power spectrum (512 values) cleared.
void ClearNoiseSpectrum(FeatExtr& rec);

// The record's analysis geometry (frame shift and lengths, LPC order) for a
// sampling rate in Hz (SetAnalysisGeometry).
void SetAnalysisRate(FeatExtr& rec, float hz);

// The record marked as worked on by a thread (1) or free again (0).
void SetBusy(FeatExtr& rec, int busy);

// Marks the families an extraction fills as valid: F0 candidates, power and
// PARCOR, and LSP when its files are saved.
void MarkExtractedFamiliesValid(FeatExtrOptions& o);

// The interval between rows of the record's motion tracks, ms.
void SetMotionFrameInterval(FeatExtr& rec, short ms);

// The record's noise suppressor, for commands that reset it or fill its noise
// estimate.
NoiseSuppressor& EditedNoiseSuppressor(FeatExtr& rec);

// The record's warped LPC cepstra (lpcmcep), for commands that change them in
// place.
std::vector<FloatTrack>& EditedLpcCepstra(FeatExtr& rec);

}  // namespace kelvora
