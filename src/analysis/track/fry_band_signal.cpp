#include "analysis/track/fry_band_signal.h"

#include <algorithm>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/track/fry_pulse_search.h"
#include "analysis/track/fry_similarity_follower.h"
#include "analysis/track/post_process.h"

namespace kelvora {

namespace {

// Frames computed again at a time before the search follows: 10 s at 10 ms
// frames, enough for every thread's share.
constexpr int kRestoreStep = 1024;

// The band signal computed again front to back in steps, the follower
// searching each step behind and giving the signal back; its answers.
const PulseSimilarities* SearchWhileRestoring(FeatExtr& rec, const BandSignalSource& source) {
    FrySimilarityFollower follower(rec, true);
    for (int f = 0; f < source.frames; f += kRestoreStep) {
        int end = std::min(f + kRestoreStep, source.frames);
        RestoreBandSignal(rec, source, f, end);
        follower.Passed(end);
    }
    follower.Finished();
    rec.keptFry.Keep(*follower.Found(), rec.subframePowerLow);
    return rec.keptFry.For(rec.subframePowerLow);
}

// Whether the sub-frame powers reach every sub-frame a detector over the
// whole signal reads (up to 5 past the last it tests).
bool PowersCoverEveryFrame(const FeatExtr& rec) {
    return rec.subframePowerLow.size() >= 5 * static_cast<size_t>(std::max(FrameCount(rec), 0));
}

}  // namespace

void ComputeSubBandsFor(FeatExtr& rec, SubBandReader next) {
    if (next == SubBandReader::kPostProcessing && PostProcessesPerSegment(rec)) {
        ComputeSubBands(rec, rec.samples, rec.nstotal);
        return;
    }
    bool detects = next == SubBandReader::kFryDetector || rec.options.estimateVocalFry >= 1;
    FrySimilarityFollower follower(rec, detects && PowersCoverEveryFrame(rec));
    ComputeSubBands(rec, rec.samples, rec.nstotal, &follower);
    if (follower.Found() != nullptr) rec.keptFry.Keep(*follower.Found(), rec.subframePowerLow);
}

FryBandSignal::~FryBandSignal() {
    if (restored_) rec_.lowBandWave.GiveBack(rec_.lowBandWave.size());
}

const PulseSimilarities* FryBandSignal::Answers(const PulseSearchSettings& s, int from, int to,
                                                const PulseSimilarities* given) {
    if (given != nullptr && given->Serves(s, from, to)) return given;
    const PulseSimilarities* kept = rec_.keptFry.For(rec_.subframePowerLow);
    if (kept != nullptr && kept->Serves(s, from, to)) return kept;
    // Over zeros no window has energy, so every similarity is 0.
    if (rec_.lowBandWave.ReadsZero()) {
        none_.settings = s;
        none_.last = to;
        return &none_;
    }
    if (!rec_.lowBandWave.GivenBack() || rec_.bandSignalSource == nullptr) return nullptr;

    const BandSignalSource& source = *rec_.bandSignalSource;
    // A detector up to the last frame: the search over the whole signal.
    if (from == kFryFirstTested && to >= 5 * (FrameCount(rec_) - 1) - 1)
        return SearchWhileRestoring(rec_, source);

    FryPulseSearch search(rec_);
    int lo = std::max(search.LowestSampleRead(from), 0);
    int hi = search.HighestSampleRead(to);
    int shift = std::max<int>(source.geometry.frameshift, 1);
    // A frame writes the samples within half a shift of its centre.
    RestoreBandSignal(rec_, source, lo / shift - 1, hi / shift + 2);
    restored_ = true;
    return nullptr;
}

}  // namespace kelvora
