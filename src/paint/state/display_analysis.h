// The frame-analysis engine of the spectral displays: one stand-alone
// FrameAnalysis, `displayAnalysis`, shared by the spectrogram panels and the
// frame display at the cursor, so that painting never disturbs the analysis
// records that feature extraction uses. It reads its geometry (rate, frame
// shift and length, LPC order) from `displayGeometry`, which it owns.
//
//   InitDisplayAnalysis();          // once, when the view starts
//   ComputeFrameSpectrum(displayAnalysis, rec.samples, centre, column, 0,
//                        displayAnalysis.specWindow, displayAnalysis.fftSize);
#pragma once

#include "analysis/frame/analysis_geometry.h"
#include "analysis/frame/frame_analysis.h"
#include "dsp/fft.h"
#include "paint/state/display_model.h"

namespace kelvora {

extern AnalysisGeometry displayGeometry;
extern FrameAnalysis displayAnalysis;
// The FFT tables the display's gammatone filterbank is built on.
extern FftTables displayFilterbankFft;

// Sets the display engine up from the first analysis record: its frame shift,
// rate, frame length and LPC order; FFT size and both windows = the frame
// length; half overlap (length - shift) / 2; no pre-emphasis; voicing
// threshold 0.4; the residual autocorrelations cleared; both FFT tables
// built; 50 gammatone bands between 100 and 8000 Hz, always at 16 kHz, whose
// responses hold max(257, length / 2 + 1) values (257 filled) and whose work
// buffers hold `length` values.
void InitDisplayAnalysis();

// Points the display engine at a newly opened recording `rec`: its rate, a
// frame shift of 10 ms of that rate (rounded half away from zero), its frame
// length as window and FFT size, and its LPC order. The filterbank stays as
// built; the band work buffers grow when the FFT size outgrows them.
void FollowRecordingInDisplayAnalysis(const DisplayRecord& rec);

}  // namespace kelvora
