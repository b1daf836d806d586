// The band signal the vocal-fry detector reads, on a record whose band signal
// was given back behind the frame loop (lowBandWave.GivenBack()): the
// similarities kept from the search that followed the extraction answer when
// they serve; otherwise the band signal of the stretch the detector reads is
// computed again with the loop's own stages (RestoreBandSignal), searched, and
// given back when the detector is done.
//
//   FryBandSignal band(rec);
//   known = band.Answers(search.s, from, to, known);   // null: search the band signal
//   ... search.Best(k, isPulse) ...
//   // ~FryBandSignal gives back what it computed again
//
// A record that holds its band signal is left alone: the detector searches it
// as it is.
//
// The sub-band pass gives its band signal back the same way when the
// detector is all that reads it afterwards:
//
//   ComputeSubBandsFor(rec, SubBandReader::kPostProcessing);
//   PostProcessFeatures(rec);   // takes the similarities the record kept
#pragma once

#include "analysis/record/pulse_similarities.h"

namespace kelvora {

struct FeatExtr;

class FryBandSignal {
  public:
    explicit FryBandSignal(FeatExtr& rec) : rec_(rec) {}
    ~FryBandSignal();
    FryBandSignal(const FryBandSignal&) = delete;
    FryBandSignal& operator=(const FryBandSignal&) = delete;

    // The similarities for a detector with settings `s` testing sub-frames
    // from .. to: `given` when it serves, else the record's kept ones when
    // they serve; else, when the band signal reads 0 everywhere, none at all
    // (every one 0) without touching its pages. Otherwise, with the band
    // signal given back and its source kept: over the whole signal, the band
    // signal is computed again front to back with a search behind it that
    // gives it back as it goes, and the record keeps and returns its answers;
    // over a shorter range, the stretch the search reads is computed again and
    // null returned.
    const PulseSimilarities* Answers(const PulseSearchSettings& s, int from, int to,
                                     const PulseSimilarities* given);

  private:
    FeatExtr& rec_;
    bool restored_ = false;
    PulseSimilarities none_;  // the answers over a band signal of zeros
};

// What reads the band signal after a sub-band pass.
enum class SubBandReader {
    kPostProcessing,  // PostProcessFeatures(rec)
    kFryDetector,     // the vocal-fry detector over every frame, whatever the options
};

// ComputeSubBands(rec, rec.samples, rec.nstotal) for a caller whose next
// reader of the band signal is `next`. The band signal is given back behind
// the pass, the similarity search following it when the detector will run
// over the whole signal (and the sub-frame powers cover every frame it
// tests); the record keeps the similarities (keptFry) and the pass
// (bandSignalSource), so later detectors give what the whole band signal
// gives. Post-processing per segment keeps the whole band signal, as the
// extraction does.
void ComputeSubBandsFor(FeatExtr& rec, SubBandReader next);

}  // namespace kelvora
