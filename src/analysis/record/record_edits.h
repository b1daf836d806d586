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

namespace kelvora {

struct FeatExtr;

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

}  // namespace kelvora
