#include "app/motion_file_workers.h"

#include <string>
#include <utility>

#include "analysis/tracker/audio_tracker.h"
#include "motion/android_motion.h"
#include "motion/eye_blinks.h"
#include "motion/pose_batch.h"
#include "paint/state/view_globals.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"

namespace kelvora {

void InstallMotionFileWorkers() {
    // Both hooks hand over a frame count; the writer takes the last frame.
    AnalysisCommandWorkers analysis = GetAnalysisCommandWorkers();
    analysis.saveAndroidMotion = [](FeatExtr& rec, const std::string& path, int frames) {
        return SaveAndroidMotion(rec, path, frames - 1);
    };
    // "Segment eye blink" works on the pose frames of the record's device.
    analysis.skeletonFrameCount = [](int device) {
        return device >= 0 && device < kTrackerMotionDevices
                   ? myAudioTracker->skeletonFrameCount[device]
                   : 0;
    };
    analysis.segmentEyeBlinks = [](int signal) {
        return SegmentEyeBlinks(signal, globalStartTime);
    };
    SetAnalysisCommandWorkers(std::move(analysis));
    // "Batch Process Cuda" and "Batch Convert Cuda Txt to Bin".
    BatchCommandWorkers batch = GetBatchCommandWorkers();
    batch.runOpenPoseBatch = [](BatchJob& job) {
        return RunOpenPoseBatch(job.list,
                                [&job](int n, int entries) { ReportEntry(job, n, entries); });
    };
    batch.convertPoseTxtToBinBatch = [](BatchJob& job) {
        return ConvertPoseTxtToBinBatch(
            job.list, [&job](int n, int entries) { ReportEntry(job, n, entries); });
    };
    SetBatchCommandWorkers(std::move(batch));
    ExportWorkers exports = GetExportWorkers();
    exports.saveAndroidMotion = [](FeatExtr& rec, const std::string& path, size_t, int frames) {
        return SaveAndroidMotion(rec, path, frames - 1);
    };
    SetExportWorkers(std::move(exports));
}

}  // namespace kelvora
