// Speech rate: the position of the strongest peak in the modulation spectrum
// of the 1000-2500 Hz band power over the 128 frames before each frame.
//
//   EstimateSpeechRate(rec, 0, rec.nframes - 1);
//   int index = rec.speechRate[i];   // 0, or the peak's bin 2 .. 63 (bin k: k / 1.28 per second)
#pragma once

namespace kelvora {

struct FeatExtr;

// Writes speechRate for frames startFrame + 128 .. endFrame (within the
// tracks): the bin of the strongest peak above 40 dB, else 0. Nothing without
// F0 candidates (f0candState 0), for a negative start, or when endFrame -
// startFrame is below 128.
void EstimateSpeechRate(FeatExtr& rec, int startFrame, int endFrame);

}  // namespace kelvora
