// The commands that read the head, torso and face/body motion recorded
// beside the open recording: "Read Head Motion Data (.txt)", "Read Head
// Motion Cuda Data (.csv)", "Read Torso Motion Data (.txt)" and "Read
// Face/Body motion data (.csv)". Each finds the files of its devices by the
// recording's dated start (array/files/companion_files.h, motion/face_body_files.h),
// asks for a file only where a device's file is missing with three devices,
// reads the minutes that follow and shows the motion panels.
#include "view/commands/motion_data_commands.h"

#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/files/companion_files.h"
#include "base/settings_file.h"
#include "motion/face_body_files.h"
#include "motion/head_motion_files.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/line_reader.h"
#include "platform/ui/dialogs.h"
#include "view/commands/pose_commands.h"
#include "view/commands/video_panel.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr int kThreeDevices = 3;
// A recording's base name "YYYYMMDD-HHMMSS-mmm-cNN": the channel's device number.
constexpr size_t kChannelMark = 19;

struct MotionCommand {
    MotionFileKind kind;
    const char* fileKind;  // the device folders' name
    const char* suffix;
    const char* filter;
};

constexpr MotionCommand kHeadText{MotionFileKind::kHeadText, "head", "",
                                  "head motion file (*.txt)|*.TXT;|All files(*,*)|*.*||"};
constexpr MotionCommand kHeadCsv{MotionFileKind::kHeadCsv, "head", "c",
                                 "head motion file (*.csv)|*.CSV;|All files(*,*)|*.*||"};
constexpr MotionCommand kTorsoText{MotionFileKind::kTorsoText, "body", "",
                                   "torso motion file (*.txt)|*.TXT;|All files(*,*)|*.*||"};
constexpr char kFaceBodyFilter[] = "facebody motion file (*.csv)|*.CSV;|All files(*,*)|*.*||";

double RecordingStart() {
    const AudioTracker& t = *myAudioTracker;
    return static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0;
}

bool CanOpen(const std::string& path) {
    return sys::LineReader().Open(path);
}

// The device number of a single recording: from "-cNN" after its stamp, else 0.
int SingleDeviceNumber(const std::string& base) {
    if (base.size() > kChannelMark + 1 && base[kChannelMark] == '-' &&
        base[kChannelMark + 1] == 'c')
        return ParseInt(base.substr(kChannelMark + 2, 2)) - 1;
    return 0;
}

// Asks for a device's file starting at `located`; false when cancelled.
bool AskForMotionFile(const char* filter, const std::string& located) {
    ui::FileDialogRequest request;
    request.filter = filter;
    request.initialName = located;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return false;
    dlgFilePath = chosen.path;
    return true;
}

// Reads the devices of a head or torso command: 0 when a question was
// cancelled, else the number of devices read (1 or 3).
int ReadMotionDevices(const CKelvoraView& view, const MotionCommand& command) {
    const DisplayRecord rec0 = ShownRecord(0);
    const bool keep = view.continuationMode != CKelvoraView::kNotContinued;
    const std::string configured = command.kind == MotionFileKind::kTorsoText ? "" : initHeadDir;
    CompanionRequest request{command.fileKind, 0,          command.suffix,
                             rec0.wavDir,      configured, RecordingStart()};
    // A plain recording (no array of more than two channels) has one device.
    if (numArrays <= 0 || myMicArray[0].N_arraysignals <= 2) {
        request.device = SingleDeviceNumber(rec0.wavBase);
        dlgFilePath = LocateCompanionDataFile(request).path;
        PrepareMotionDevice(command.kind, 0, keep);
        ReadMotionFile(command.kind, dlgFilePath, 0);
        ReadMotionMinutes(command.kind, dlgFilePath, 0);
        return 1;
    }
    for (int d = 0; d < kThreeDevices; ++d) {
        request.device = d;
        dlgFilePath = LocateCompanionDataFile(request).path;
        if (!CanOpen(dlgFilePath) && !AskForMotionFile(command.filter, dlgFilePath)) return 0;
        PrepareMotionDevice(command.kind, d, keep);
        ReadMotionFile(command.kind, dlgFilePath, d);
        ReadMotionMinutes(command.kind, dlgFilePath, d);
        if (command.kind != MotionFileKind::kTorsoText) UnwrapHeadAngles(d);
    }
    return kThreeDevices;
}

void ShowMotionPanels(CKelvoraView& view) {
    view.redrawAll = 1;
    view.ClearView();
    view.UpdateLayout();
}

void RunMotionCommand(CKelvoraView& view, const MotionCommand& command) {
    const int devices = ReadMotionDevices(view, command);
    if (devices == 0) {
        // A cancelled torso question still shows what device 0 holds.
        if (command.kind == MotionFileKind::kTorsoText && myAudioTracker->torsoMotionCount[0] > 0) {
            view.showHeadMotion = 1;
            ShowMotionPanels(view);
        }
        return;
    }
    for (int d = 0; d < devices; ++d) FinishMotionDevice(command.kind, d);
    if (command.kind == MotionFileKind::kHeadText) view.headMotionFromCsv = 0;
    if (command.kind == MotionFileKind::kHeadCsv) view.headMotionFromCsv = 1;
    view.showHeadMotion = 1;
    ShowMotionPanels(view);
}

}  // namespace

void OnReadHeadMotionData(CKelvoraView& view) {
    RunMotionCommand(view, kHeadText);
}

void OnReadHeadMotionCudaData(CKelvoraView& view) {
    RunMotionCommand(view, kHeadCsv);
}

void OnReadTorsoMotionData(CKelvoraView& view) {
    RunMotionCommand(view, kTorsoText);
}

void OnReadFaceBodyMotionData(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    const bool keep = view.continuationMode != CKelvoraView::kNotContinued;
    for (int d = 0; d < kThreeDevices; ++d) {
        dlgFilePath = LocateFaceBodyFile(rec0.wavDir, d, initFaceBodyDir, RecordingStart()).path;
        if (!CanOpen(dlgFilePath) && !AskForMotionFile(kFaceBodyFilter, dlgFilePath)) return;
        PrepareSkeletonDevice(d, keep);
        ReadFaceBodyMotionFile(dlgFilePath, d);
        ReadFaceBodyMinutes(dlgFilePath, d);
        CentreFaceBodyAngles(d);
    }
    view.showHeadMotionKinect = 1;
    view.showBodyMotionKinect = 1;
    ShowMotionPanels(view);
}

void ReloadMotionData(CKelvoraView& view, bool csvHeadData) {
    if (myAudioTracker->headMotionCount[0] > 0) {
        if (csvHeadData && view.headMotionFromCsv == 1)
            OnReadHeadMotionCudaData(view);
        else
            OnReadHeadMotionData(view);
    }
    if (myAudioTracker->torsoMotionCount[0] > 0) OnReadTorsoMotionData(view);
    if (view.showVideo > 0) OnReadVideo(view);
    if (view.showBodyMotionKinect > 0) OnReadCudaPoseData(view);
}

void CKelvoraView::ReloadMotionData(bool csvHeadData) {
    kelvora::ReloadMotionData(*this, csvHeadData);
}

}  // namespace kelvora
