#include "app/motion_file_workers.h"

#include <string>
#include <utility>

#include "motion/android_motion.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/export_commands.h"

namespace kelvora {

void InstallMotionFileWorkers() {
    // Both hooks hand over a frame count; the writer takes the last frame.
    AnalysisCommandWorkers analysis = GetAnalysisCommandWorkers();
    analysis.saveAndroidMotion = [](FeatExtr& rec, const std::string& path, int frames) {
        return SaveAndroidMotion(rec, path, frames - 1);
    };
    SetAnalysisCommandWorkers(std::move(analysis));
    ExportWorkers exports = GetExportWorkers();
    exports.saveAndroidMotion = [](FeatExtr& rec, const std::string& path, size_t, int frames) {
        return SaveAndroidMotion(rec, path, frames - 1);
    };
    SetExportWorkers(std::move(exports));
}

}  // namespace kelvora
