#include "analysis/record/record_edits.h"

#include "analysis/record/feat_extr.h"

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

void RequestStop(FeatExtr& rec) {
    rec.stopRequest = 1;
}

}  // namespace kelvora
