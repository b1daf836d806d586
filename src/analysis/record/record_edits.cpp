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

}  // namespace kelvora
