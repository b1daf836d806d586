// Two list-driven tools built on the separation and suppression jobs.
//
// CreateBeamformerContextWav takes a list of labelled segments of array
// recordings (the first line names the recordings' folder, every further line
// is a label row: filebase, ti, tf, text1, ..., label1 = azimuth and label2 =
// elevation of the speaker in 0.1 degree), beamforms each segment with
// `context` seconds before and after it towards its speaker, and appends the
// result to one stereo wave "<list>-context.wav" with four label files that
// locate every segment in it: "-context.ctr" (the whole stretch),
// "-context1.ctr" (the labelled segment), "-c01.ctr" (the recording's own
// labels inside the stretch) and "-c02.ctr" (header only).
//
// BatchInterChannelSuppression runs the inter-channel suppression over the
// jobs of a JSON-like job list (job_list.h): "in_dir", "out_dir", "gain" and
// "mask_threshold" (two values each), "noise_spectrum" and "wav" (lists of
// quoted names). Two names go through the dual-channel Wiener filter, more
// through the array suppression; the outputs go into out_dir.
//
//   CreateBeamformerContextWav(listPath, 5.0, paramDir);
//   if (BatchInterChannelSuppression(jobListPath) == 0) ... finished ...
#pragma once

#include <string>

namespace kelvora {

constexpr size_t kContextLineMax = 2047;  // characters of a segment list line
constexpr int kContextWaveRate = 16000;   // Hz of the context wave
constexpr int kJobNamesMax = 16;          // names of one "wav" or "noise_spectrum" line
constexpr size_t kNoiseNameMax = 63;      // characters of a noise-spectrum name

// Builds the context wave and its label files next to the list (named after
// the list without its extension). Returns 0, or -1 when the list cannot be
// opened (then nothing is created) or an output cannot be created.
int CreateBeamformerContextWav(const std::string& listPath, double context,
                               const std::string& paramDir);

// Runs the suppression jobs of the list. -1 when it cannot be opened, else 0.
int BatchInterChannelSuppression(const std::string& listPath);

}  // namespace kelvora
