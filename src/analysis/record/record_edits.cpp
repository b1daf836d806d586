/*
 * Changes single fields or small groups of fields of an analysis record for callers that know
 * FeatExtr only as a declared name. A caller takes a record from AnalysisRecord and hands it to
 * the setters, most of which store the value as given. The routines around the signal's size
 * differ in whether they touch nstotal, nframes or the buffers, so the choice among them decides
 * whether these stay in step. The menu switches go through one lookup, FieldOf, that serves
 * reading and writing alike. Buffer sizing, wave files and the analysis geometry are passed on to
 * the record's other routines.
 */
#include "analysis/record/record_edits.h"

#include <algorithm>
#include <cstdint>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora {

FeatExtr& AnalysisRecord(int index) {
    return myFeatExtr[index];
}

void SetDisplayWords(FeatExtr& rec, short fftSize, short windowLength, short step) {
    rec.options.displayFftSize = fftSize;
    rec.options.displayWindowLength = windowLength;
    rec.options.displayStep = step;
}

void SetF0WindowSetting(FeatExtr& rec, short samples) {
    rec.options.f0WindowSetting = samples;
}

void SetSignalLength(FeatExtr& rec, int samples) {
    rec.nstotal = samples;
}

void SizeSignal(FeatExtr& rec, int samples) {
    rec.nstotal = samples;
    ResizeSignalBuffers(rec, samples);
}

void ResizeSignal(FeatExtr& rec, int samples) {
    ResizeSignalBuffers(rec, samples);
}

void SetSignalSource(FeatExtr& rec, int channels, const std::string& dir, const std::string& base,
                     const std::string& ext) {
    rec.nChannels = channels;
    rec.wavDir = dir;
    rec.wavBase = base;
    rec.wavExt = ext;
}

void SetRobotType(FeatExtr& rec, int code) {
    rec.robotType = code;
}

void SetBlinkInterval(FeatExtr& rec, int interval) {
    rec.options.lipsync.blinkInterval = interval;
}

// Raises the flag and returns without waiting, so the loop may still be running over the record
// when this comes back.
void RequestStop(FeatExtr& rec) {
    rec.stopRequest = 1;
}

FrameTrack& EditedSamples(FeatExtr& rec) {
    return rec.samples;
}

FrameTrack& EditedSamples2(FeatExtr& rec) {
    return rec.samples2;
}

void SetSignalName(FeatExtr& rec, const std::string& dir, const std::string& base) {
    rec.wavDir = dir;
    rec.wavBase = base;
}

// The frame shift must be set beforehand (SetAnalysisRate), since the frame count is derived from
// it. A negative length counts as 0.
void MakeLiveBuffer(FeatExtr& rec, int samples) {
    SizeSignal(rec, std::max(samples, 0));
    // Uses the nstotal that SizeSignal has just stored, and must come before the frame arrays are
    // sized by it. The division drops a partial frame: 16100 samples at a shift of 160 give 100
    // frames, and the last 100 samples belong to none. Without a shift the count is 0, which also
    // avoids dividing by zero.
    rec.nframes = rec.frameshift > 0 ? rec.nstotal / rec.frameshift : 0;
    ResizeFrameArrays(rec, rec.nframes);
    rec.nChannels = 1;
}

// Stores the count alone; the frame arrays are not resized here, unlike in MakeLiveBuffer.
void UpdateFrameCount(FeatExtr& rec) {
    rec.nframes = FrameCount(rec);
}

void SetFrameCount(FeatExtr& rec, int frames) {
    rec.nframes = frames;
}

void SetCalcSubBands(FeatExtr& rec, int on) {
    rec.calcSubBands = on;
}

void SetF0Method(FeatExtr& rec, short method) {
    rec.options.f0Method = method;
}

void UseTextParameterFiles(FeatExtr& rec) {
    SwitchOnTextParameterFiles(rec.options);
}

void SetWavOutDir(FeatExtr& rec, const std::string& dir) {
    rec.wavOutDir = dir;
}

void SetParamOutDir(FeatExtr& rec, const std::string& dir) {
    rec.paramOutDir = dir;
}

void SetSignalFolder(FeatExtr& rec, const std::string& dir) {
    rec.wavDir = dir;
}

void SetSignalBase(FeatExtr& rec, const std::string& base) {
    rec.wavBase = base;
}

void SetChannelCount(FeatExtr& rec, int channels) {
    rec.nChannels = channels;
}

// These are the same state words that SetF0candState and MarkExtractedFamiliesValid write, so
// passing 0 also takes back a mark they set.
void SetFrameAnalysis(FeatExtr& rec, int on) {
    rec.options.f0candState = on;
    rec.options.rmsState = on;
    rec.options.nacfState = on;
    rec.options.parcorState = on;
}

void SetF0candState(FeatExtr& rec, int state) {
    rec.options.f0candState = state;
}

void SetAngleState(FeatExtr& rec, int state) {
    rec.options.angleState = state;
}

void SetCenterF1(FeatExtr& rec, float hz) {
    rec.options.lipsync.centerF1 = hz;
}

void MovePowerThresholds(FeatExtr& rec, int step) {
    FeatExtrOptions& o = rec.options;
    for (short* threshold :
         {&o.powerAfThreshold, &o.powerThreshold, &o.powerMfThreshold, &o.powerHfThreshold}) {
        *threshold = static_cast<short>(std::clamp(*threshold + step, INT16_MIN, INT16_MAX));
    }
}

void SetEchoGainBalance(FeatExtr& rec, int value) {
    rec.options.echoGainBalance = value;
}

FeatExtrOptions& RecordOptions(FeatExtr& rec) {
    return rec.options;
}

void SetAnalysisMode(FeatExtr& rec, short mode) {
    rec.analysis.mode = mode;
}

void ClearResidual(FeatExtr& rec) {
    ForgetResidual(rec.residual);
}

int ReadWave(FeatExtr& rec, const std::string& path, bool asSecond, int minimumSamples) {
    return rec.ReadWaveFile(path, asSecond, minimumSamples);
}

int WriteWave(const FeatExtr& rec, const std::string& path, const FrameTrack& v, int first,
              int last) {
    return rec.WriteWaveFile(path, v, first, last);
}

namespace {

// Where a switch lives: a 16-bit option or a 32-bit lip-sync setting.
struct SwitchField {
    // FieldOf sets exactly one of the two pointers. Callers test only this one and apply the other
    // when it is null, so an entry with neither set would apply a null member pointer.
    short FeatExtrOptions::*option = nullptr;
    int LipsyncSettings::*lipsync = nullptr;
};

// The switch has no default; a new RecordSwitch needs its own case here, or it falls through to
// the field returned at the end.
SwitchField FieldOf(RecordSwitch which) {
    switch (which) {
        case RecordSwitch::kParamFormat:
            return {.option = &FeatExtrOptions::paramFormat};
        case RecordSwitch::kSaveF0Candidates:
            return {.option = &FeatExtrOptions::saveF0Candidates};
        case RecordSwitch::kSaveRms:
            return {.option = &FeatExtrOptions::saveRms};
        case RecordSwitch::kSaveParcor:
            return {.option = &FeatExtrOptions::saveParcor};
        case RecordSwitch::kSaveLpc:
            return {.option = &FeatExtrOptions::saveLpc};
        case RecordSwitch::kSaveLpcCepstrum:
            return {.option = &FeatExtrOptions::saveLpcCepstrum};
        case RecordSwitch::kSaveLsp:
            return {.option = &FeatExtrOptions::saveLsp};
        case RecordSwitch::kSaveNormAcf:
            return {.option = &FeatExtrOptions::saveNormAcf};
        case RecordSwitch::kSaveFry:
            return {.option = &FeatExtrOptions::saveFry};
        case RecordSwitch::kSaveSubBandRms:
            return {.option = &FeatExtrOptions::saveSubBandRms};
        case RecordSwitch::kSaveFormant:
            return {.option = &FeatExtrOptions::saveFormant};
        case RecordSwitch::kPerSegmentMode:
            return {.option = &FeatExtrOptions::perSegmentMode};
        case RecordSwitch::kOctaveJumpCorrection:
            return {.option = &FeatExtrOptions::octaveJumpCorrection};
        case RecordSwitch::kMelFormantScale:
            return {.lipsync = &LipsyncSettings::melFormantScale};
        case RecordSwitch::kLipModeJawOnly:
            return {.lipsync = &LipsyncSettings::lipModeJawOnly};
        case RecordSwitch::kLipModeJawCorner:
            return {.lipsync = &LipsyncSettings::lipModeJawCorner};
        case RecordSwitch::kLipModeJawCornerProtrusion:
            return {.lipsync = &LipsyncSettings::lipModeJawCornerProtrusion};
        case RecordSwitch::kEndLaughBlink:
            return {.lipsync = &LipsyncSettings::endLaughBlink};
    }
    // Reached only by a value that matches no case; returning a real field keeps the callers'
    // member pointer non-null.
    return {.lipsync = &LipsyncSettings::endLaughBlink};
}

}  // namespace

int RecordSwitchValue(const FeatExtr& rec, RecordSwitch which) {
    const SwitchField f = FieldOf(which);
    // A 16-bit option is widened with its sign, so one set to 65535 reads back as -1.
    return f.option != nullptr ? rec.options.*f.option : rec.options.lipsync.*f.lipsync;
}

void SetRecordSwitch(FeatExtr& rec, RecordSwitch which, int value) {
    const SwitchField f = FieldOf(which);
    if (f.option != nullptr) {
        // Only the low 16 bits survive: 65537 is stored as 1, and 65536 as 0, which reads as off.
        // The lip-sync settings below keep the whole int.
        rec.options.*f.option = static_cast<short>(value);
    } else {
        rec.options.lipsync.*f.lipsync = value;
    }
}

void ClearNoiseSpectrum(FeatExtr& rec) {
    for (double& v : rec.noiseSuppressor.noiseSpectrum[0]) v = 0.0;
}

void SetAnalysisRate(FeatExtr& rec, float hz) {
    SetAnalysisGeometry(rec, hz);
}

void SetBusy(FeatExtr& rec, int busy) {
    rec.busy = busy;
}

// Marks are only added: with saveLsp at 0, lspState keeps its earlier value, and nacfState is left
// alone in either case.
void MarkExtractedFamiliesValid(FeatExtrOptions& o) {
    o.f0candState = o.rmsState = o.parcorState = 1;
    if (o.saveLsp > 0) o.lspState = 1;
}

void SetMotionFrameInterval(FeatExtr& rec, short ms) {
    rec.options.lipsync.motionFrameInterval = ms;
}

NoiseSuppressor& EditedNoiseSuppressor(FeatExtr& rec) {
    return rec.noiseSuppressor;
}

std::vector<FloatTrack>& EditedLpcCepstra(FeatExtr& rec) {
    return rec.lpcmcep;
}

}  // namespace kelvora
