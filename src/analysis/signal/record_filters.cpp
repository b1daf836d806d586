#include "analysis/signal/record_filters.h"

#include "analysis/record/feat_extr.h"
#include "dsp/signal_filters.h"

namespace kelvora {

void FftBandFilter(int n, const int16_t* in, int16_t* out, float lowHz, float highHz) {
    const FeatExtr& first = myFeatExtr[0];
    FftBandFilter(first.analysis.fft, first.sampfreq, n, in, out, lowHz, highHz);
}

}  // namespace kelvora
