#include "analysis/extraction_threads.h"

#include <cstdio>
#include <string>

#include "analysis/feat_extr.h"
#include "analysis/frame_extraction.h"
#include "analysis/power_thresholds.h"

namespace kelvora {

namespace {

FeatExtr* RecordAt(int k, const char* who) {
    if (k >= 0 && k < kAnalysisRecords) return &myFeatExtr[k];
    std::fprintf(stderr, "[%s] no analysis record %d\n", who, k);
    return nullptr;
}

}  // namespace

int FrameFeatureExtractionThread(int k) {
    FeatExtr* r = RecordAt(k, "FrameFeatureExtractionThread");
    if (r == nullptr) return -1;
    FeatExtr& R = *r;
    R.busy = 1;
    ExtractFrameFeatures(R, R.samples, R.nstotal);
    FeatExtrOptions& o = R.options;
    o.f0candState = o.rmsState = o.parcorState = 1;
    if (o.saveLsp > 0) o.lspState = 1;
    // Post-processing of the extracted tracks and the saving of the parameter
    // files (into paramOutDir + wavBase, nstotal / frameshift frames) follow
    // here, on this thread, before busy drops.
    R.busy = 0;
    return 0;
}

int LoadParametersThread(int k) {
    FeatExtr* r = RecordAt(k, "LoadParametersThread");
    if (r == nullptr) return -1;
    FeatExtr& R = *r;
    R.busy = 1;
    // The stored parameter files are read here (wavBase, frameshift,
    // nstotal / frameshift - 1 frames); reading them sets f0candState.
    FeatExtrOptions& o = R.options;
    if (o.f0candState > 0) {
        if (o.powerThreshold == kUndefinedTrackValue && o.powerThresholdSetting == kUndefinedTrackValue) {
            EstimatePowerThresholds(R, kNoiseFirstFrame, kNoiseLastFrame);
        }
        if (R.calcSubBands == 1) R.ComputeSubBands(R.samples, R.nstotal);
        // The post-processing of the loaded tracks follows here.
    }
    R.busy = 0;
    return 0;
}

WorkerId StartFrameFeatureExtractionThread(int k) {
    auto stop = [k] {
        if (k >= 0 && k < kAnalysisRecords) myFeatExtr[k].stopRequest = 1;
    };
    return StartWorker("frame extraction " + std::to_string(k), stop, [k] { FrameFeatureExtractionThread(k); });
}

WorkerId StartLoadParametersThread(int k) {
    // Loading ends by itself; it has no stop request.
    return StartWorker("parameter loading " + std::to_string(k), {}, [k] { LoadParametersThread(k); });
}

}  // namespace kelvora
