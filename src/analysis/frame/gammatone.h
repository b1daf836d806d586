// The gammatone filterbank: magnitude responses of 512-tap fourth-order
// gammatone filters whose centres are spaced evenly on the ERB-rate scale.
//
//   BuildGammatoneFilterbank(rec.filterbankFft, 50, 100.0, 8000.0, 16000.0,
//                            rec.analysis.bandResponse);
#pragma once

#include <vector>

#include "dsp/fft.h"

namespace kelvora {

constexpr int kGammatoneTaps = 512;
constexpr int kGammatoneBins = kGammatoneTaps / 2 + 1;  // 257

// Centre frequency in Hz of band k of nBands spaced evenly on the ERB-rate
// scale from fLow to fHigh Hz.
double GammatoneCentre(int k, int nBands, double fLow, double fHigh);

// Fills bands[k][0 .. 256] (k < nBands; the table grows to nBands rows of 257
// when smaller) with |FFT| of the 512-sample impulse response of band k at fs
// Hz, on the given (built) tables. Temporary arrays are its own. Returns 0;
// 1 with nothing changed when nBands < 1 or fs is not positive.
int BuildGammatoneFilterbank(const FftTables& fft, int nBands, double fLow, double fHigh, double fs,
                             std::vector<std::vector<double>>& bands);

}  // namespace kelvora
