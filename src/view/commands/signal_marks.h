// Two commands on the samples of the current signal: "Reverse Amplitude" turns
// the waveform upside down, and "Detect peaks and valleys" marks the large
// valleys ("o") and peaks ("c") of a differentiated electroglottograph trace in
// the current label tier by splitting the label that contains each of them.
//
//   ReverseAmplitude(rec.samples.data(), rec.nstotal);
//   int marks = MarkPeaksAndValleys(rec.samples.data(), rec.nstotal, rec.sampfreq,
//                                   selStart, selEnd, labelTiers[curLabelTier], rec.wavBase);
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kelvora {

class CKelvoraView;

struct LabelTier;

// Every sample s becomes -s; -32768 stays -32768, so applying it twice gives
// back every sample.
void ReverseAmplitude(int16_t* samples, int n);

// Walks samples selStart + 2 .. selEnd - 2 (the selection clamped to the n
// samples first) and splits the tier's label around each event: a valley below
// -100 followed by a positive sample splits at the valley's first lowest sample
// with label2 "o", a peak above 50 followed by a negative sample at the peak's
// first highest sample with "c". The label before the split point is the new
// one, with `filebase` as its file base. An event in no label, or one the full
// tier cannot take, changes nothing. Marks the tier modified when it split a
// label; returns the number of splits. `inserted`, when given, is called with
// the index of each new label once its split is complete.
int MarkPeaksAndValleys(const int16_t* samples, int n, float sampfreq, int selStart, int selEnd,
                        LabelTier& tier, const std::string& filebase,
                        const std::function<void(int)>& inserted = {});

// Signal commands (signal_marks.cpp).
void OnReverseAmplitude(CKelvoraView& view);
void OnDetectPeaksAndValleys(CKelvoraView& view);

}  // namespace kelvora
