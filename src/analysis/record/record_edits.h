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

namespace kelvora {

struct FeatExtr;

// Element `index` of myFeatExtr (0 .. kAnalysisRecords - 1, unchecked).
FeatExtr& AnalysisRecord(int index);

// The spectrogram words of the record's options: FFT size, window length and
// step between computed columns, all in samples.
void SetDisplayWords(FeatExtr& rec, short fftSize, short windowLength, short step);

// The F0 analysis window of the record's options, samples.
void SetF0WindowSetting(FeatExtr& rec, short samples);

}  // namespace kelvora
