// "Read Cuda Pose data": the pose keypoint tables of each camera of the open
// recording, found by the recording's dated start (motion/pose_recording.h).
#include "view/commands/pose_commands.h"

#include <algorithm>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/settings_file.h"
#include "base/ui_codes.h"
#include "motion/pose_recording.h"
#include "motion/video_frame_size.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "view/commands/video_panel.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kPoseFilter[] = "cuda pose file (*.txt,*.bin)|*.TXT|*.BIN|All files(*,*)|*.*||";
constexpr int kMostPoseDevices = 3;

double RecordingStart() {
    const AudioTracker& t = *myAudioTracker;
    return static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0;
}

double RecordingDuration() {
    const FeatExtr& rec0 = myFeatExtr[0];
    return rec0.sampfreq > 0.0f ? rec0.nstotal / rec0.sampfreq : 0.0;
}

// One camera per open video group when one or two are open, else three.
int PoseDeviceCount() {
    return videoGroupCount == 1 || videoGroupCount == 2 ? videoGroupCount : kMostPoseDevices;
}

void ShowPosePanels(CKelvoraView& view) {
    view.showHeadMotionKinect = 1;
    view.showBodyMotionKinect = 1;
    view.showFormant = 0;
    view.redrawAll = 1;
    view.ClearView();
    view.UpdateLayout();
}

// The frame index gives the camera's picture size while no video shows it.
void TakeVideoSize(CKelvoraView& view, const PoseFileSearch& found, int d) {
    if (videoGroupCount != 0 || d >= kVideoDevices) return;
    ReadVideoFrameSize(PoseVideoIndexPath(found, d), d);
    if (d < static_cast<int>(view.videoWidths.size())) {
        view.videoWidths[d] = videoFrameWidth[d];
        view.videoHeights[d] = videoFrameHeight[d];
    }
}

}  // namespace

void OnReadCudaPoseData(CKelvoraView& view) {
    const FeatExtr& rec0 = myFeatExtr[0];
    const bool keep = view.continuationMode != CKelvoraView::kNotContinued;
    const FeatExtr& current = myFeatExtr[std::clamp(nSignal, 1, kAnalysisRecords) - 1];
    const int devices = PoseDeviceCount();
    for (int d = 0; d < devices; ++d) {
        PoseFileSearch found =
            LocatePoseFile({rec0.wavDir, d, initFaceBodyDir, RecordingStart(), current.wavBase});
        if (!found.opens) {
            const ui::FileDialogResult chosen = ui::OpenFileDialog(kPoseFilter, {}, found.path);
            if (!chosen.ok) {
                if (d > 0) ShowPosePanels(view);
                for (int k = 0; k < d; ++k)
                    ShiftSkeletonTimesBack(k, videoPanel.videoShiftMs[k * kVideoFilesPerGroup]);
                return;
            }
            found.path = chosen.path;
        }
        dlgFilePath = found.path;
        PreparePoseDevice(d, keep);
        TakeVideoSize(view, found, d);
        ReadPoseTable(found.path, d);
        ReadPoseMinutes(MinuteFolderOf(found), d, RecordingStart(), RecordingDuration());
    }
    ShowPosePanels(view);
}

void RegisterPoseCommands(CKelvoraView& view) {
    view.Commands().On(kIdReadCudaPose, [&view] { OnReadCudaPoseData(view); });
}

}  // namespace kelvora
