#include "analysis/workers/extraction_threads.h"

#include <cstdio>
#include <memory>
#include <string>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/power_thresholds.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/fry_similarity_follower.h"
#include "analysis/track/post_process.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

FeatExtr* RecordAt(int k, const char* who) {
    if (k >= 0 && k < kAnalysisRecords) return &myFeatExtr[k];
    std::fprintf(stderr, "[%s] no analysis record %d\n", who, k);
    return nullptr;
}

}  // namespace

void ExtractAndPostProcess(FeatExtr& R, TrackUse use) {
    // Over the whole signal the vocal-fry similarity search follows the frame
    // loop and the band signal goes as it passes. The window's record keeps
    // the similarities and what it takes to compute the band signal again
    // (fry_band_signal.h) for its later post-processing.
    R.keptFry.Forget();
    std::unique_ptr<FrySimilarityFollower> follower;
    if (!PostProcessesPerSegment(R))
        follower = std::make_unique<FrySimilarityFollower>(R, R.options.estimateVocalFry >= 1);
    if (use == TrackUse::kParameterFiles) {
        ExtractFrameFeaturesReleasingSamples(R, follower.get());
        ResizeMotionArrays(R, R.nframes, use);  // left unsized by the resize before the loop
    } else {
        int analysed = ExtractFrameFeatures(R, R.samples, R.nstotal, follower.get());
        if (follower) {
            R.bandSignalSource = std::make_shared<const BandSignalSource>(
                BandSignalPass::kFrameLoop, R.analysis, R, analysed, R.nstotal);
            if (follower->Found() != nullptr)
                R.keptFry.Keep(*follower->Found(), R.subframePowerLow);
        }
    }
    FeatExtrOptions& o = R.options;
    o.f0candState = o.rmsState = o.parcorState = 1;
    if (o.saveLsp > 0) o.lspState = 1;
    PostProcessFeatures(R, follower ? follower->Found() : nullptr);
}

int FrameFeatureExtractionThread(int k, const LabelTier* labels,
                                 std::vector<ParameterFileFailure>* failures, TrackUse use) {
    FeatExtr* r = RecordAt(k, "FrameFeatureExtractionThread");
    if (r == nullptr) return -1;
    FeatExtr& R = *r;
    R.busy = 1;
    ExtractAndPostProcess(R, use);
    constexpr size_t kPathMax = 1023;
    std::string prefix = (R.paramOutDir + R.wavBase).substr(0, kPathMax);
    SaveFrameParameters(R, prefix, FrameCount(R), labels, failures);
    R.busy = 0;
    return 0;
}

int LoadParametersThread(int k) {
    FeatExtr* r = RecordAt(k, "LoadParametersThread");
    if (r == nullptr) return -1;
    FeatExtr& R = *r;
    R.busy = 1;
    const bool storedFry = LoadFrameParameters(R, R.wavBase, FrameCount(R) - 1);
    FeatExtrOptions& o = R.options;
    if (o.f0candState > 0) {
        if (o.powerThreshold == kUndefinedTrackValue &&
            o.powerThresholdSetting == kUndefinedTrackValue) {
            EstimatePowerThresholds(R, kNoiseFirstFrame, kNoiseLastFrame);
        }
        if (R.calcSubBands == 1) ComputeSubBandsFor(R, SubBandReader::kPostProcessing);
        // The detector reads the band signal, which no file holds: without the
        // sub-band pass it would find no pulse and wipe the regions the
        // extraction found and stored, which stand as they were found.
        const short detect = o.estimateVocalFry;
        if (storedFry && R.calcSubBands != 1) o.estimateVocalFry = 0;
        PostProcessFeatures(R);
        o.estimateVocalFry = detect;
    }
    R.busy = 0;
    return 0;
}

WorkerId StartFrameFeatureExtractionThread(int k) {
    auto stop = [k] {
        if (k >= 0 && k < kAnalysisRecords) myFeatExtr[k].stopRequest = 1;
    };
    // The label cells of the "-nacf" file come from a copy of the current tier
    // taken here, so that the window may edit the tier while the thread runs.
    std::shared_ptr<const LabelTier> labels;
    if (curLabelTier >= 0 && curLabelTier < kLabelTierCount)
        labels = std::make_shared<LabelTier>(labelTiers[curLabelTier]);
    return StartWorker("frame extraction " + std::to_string(k), stop,
                       [k, labels] { FrameFeatureExtractionThread(k, labels.get()); });
}

WorkerId StartLoadParametersThread(int k) {
    // Loading ends by itself; it has no stop request.
    return StartWorker("parameter loading " + std::to_string(k), {},
                       [k] { LoadParametersThread(k); });
}

}  // namespace kelvora
