// "Read Cuda Pose data": the pose keypoint tables of each camera of the open
// recording, found by the recording's dated start (motion/pose_recording.h);
// "Read Hand Motion Labels" (motion/hand_labels.h) and "Set segment as
// neutral pose" (motion/neutral_pose.h).
#include "view/commands/pose_commands.h"

#include <algorithm>
#include <array>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "base/settings_file.h"
#include "base/ui_codes.h"
#include "motion/hand_labels.h"
#include "motion/neutral_pose.h"
#include "motion/pose_recording.h"
#include "motion/video_frame_size.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/commands/video_panel.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kPoseFilter[] = "cuda pose file (*.txt,*.bin)|*.TXT|*.BIN|All files(*,*)|*.*||";
constexpr int kMostPoseDevices = 3;
constexpr int kHandLabelChannels = 3;
constexpr int kNeutralPoseDevices = 3;
constexpr char kNoNeutralSegment[] = "Select a segment for the neutral pose!";

// Whole seconds plus the millisecond part as a fraction, so 250 ms adds 0.25. The sum is kept in
// double because a float cannot hold a present-day epoch time to the millisecond.
double RecordingStart() {
    const AudioTracker& t = *myAudioTracker;
    return static_cast<double>(t.recordingStartTime) + t.recordingStartMs / 1000.0;
}

// Length of the first shown record in seconds. A rate of 0 or below gives 0, which leaves the
// minute loop in ReadHandLabelMinutes without a single pass.
double RecordingDuration() {
    const DisplayRecord rec0 = ShownRecord(0);
    return rec0.sampfreq > 0.0f ? rec0.nstotal / rec0.sampfreq : 0.0;
}

// One camera per open video group when one or two are open, else three.
int PoseDeviceCount() {
    // No open group, or more than two, gives three cameras.
    return videoGroupCount == 1 || videoGroupCount == 2 ? videoGroupCount : kMostPoseDevices;
}

// Shared by a completed reading and by one cancelled after at least one camera. The flags are set
// before UpdateLayout so that the new layout sees them.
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
    // The second test keeps d inside the global per-device arrays. The view's own vectors can be
    // shorter, so they are checked separately below.
    if (videoGroupCount != 0 || d >= kVideoDevices) return;
    ReadVideoFrameSize(PoseVideoIndexPath(found, d), d);
    if (d < static_cast<int>(view.videoWidths.size())) {
        view.videoWidths[d] = videoFrameWidth[d];
        view.videoHeights[d] = videoFrameHeight[d];
    }
}

// Reads a label file into tier `tier` with the recording's start as its
// time base; true when it was read.
bool ReadHandTier(int tier, const std::string& path) {
    // The tier passed in is the next free one, which lies just past the array once all tiers are
    // taken. The test must therefore come before labelTiers is indexed.
    if (tier < 0 || tier >= kLabelTierCount) return false;
    return labelTiers[tier].ReadLabelFile(path, 0, RecordingStart()) == 0;
}

// Adds the next tier to the tier list.
void AddTier(CKelvoraView& view) {
    // Called only after the tier at index nLabelTiers was read, so a failed read leaves that slot
    // free for the next channel.
    ++nLabelTiers;
    ++view.tierPanelCount;
}

// The minute files of a channel after its first pair, appended to its tiers.
void ReadHandLabelMinutes(const std::string& folder, int channel, int left, int right) {
    const long long start = myAudioTracker->recordingStartTime;
    const double end = static_cast<double>(start) + RecordingDuration();
    // The first minute belongs to the first pair, so the steps begin 60 s in. A recording of 150 s
    // tries +60 and +120; one of exactly 120 s tries only +60, as the end is excluded.
    for (long long t = start + 60; static_cast<double>(t) < end; t += 60) {
        const std::array<std::string, 2> names = MinuteHandLabelNames(folder, t, channel);
        std::string read;
        for (const std::string& name : names) {
            if (sys::IsRegularFile(name)) {
                read = name;
                break;
            }
        }
        // A missing or unreadable minute is skipped and later ones are still tried. The right-hand
        // file is read only after its left-hand partner, whose name it is derived from, and its
        // own failure is ignored.
        if (read.empty() || !ReadHandTier(left, read)) continue;
        ReadHandTier(right, RightHandLabelName(read));
    }
}

// The first pair of one channel and its minutes.
void ReadHandLabelsOfChannel(CKelvoraView& view, const std::string& folder, int channel) {
    std::string first;
    for (const std::string& name :
         FirstHandLabelNames(folder, myAudioTracker->recordingStartTime, channel)) {
        if (sys::IsRegularFile(name)) {
            first = name;
            break;
        }
    }
    // The tier count doubles as the index of the next free tier. With 2 tiers open, left is 2,
    // AddTier raises the count to 3, and right becomes 3.
    const int left = nLabelTiers;
    if (first.empty() || !ReadHandTier(left, first)) return;
    AddTier(view);
    const int right = nLabelTiers;
    // On failure the left-hand tier stays in the list, but no minute files are read for this
    // channel.
    if (!ReadHandTier(right, RightHandLabelName(first))) return;
    AddTier(view);
    if (myAudioTracker->recordingStartTime > 0) ReadHandLabelMinutes(folder, channel, left, right);
}

}  // namespace

void OnReadCudaPoseData(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    const bool keep = view.continuationMode != CKelvoraView::kNotContinued;
    // nSignal counts from 1, so it is clamped to the shown records before 1 is taken off for the
    // index.
    const DisplayRecord current = ShownRecord(std::clamp(nSignal, 1, ShownRecordCount()) - 1);
    const int devices = PoseDeviceCount();
    for (int d = 0; d < devices; ++d) {
        PoseFileSearch found =
            LocatePoseFile({rec0.wavDir, d, initFaceBodyDir, RecordingStart(), current.wavBase});
        if (!found.opens) {
            const ui::FileDialogResult chosen = ui::OpenFileDialog(kPoseFilter, {}, found.path);
            // Cancelling at camera d leaves cameras 0 to d-1 read. At d = 0 nothing was read and
            // the view stays untouched; at d = 2 the panels are shown and cameras 0 and 1 are
            // shifted, each by the first video entry of its own group.
            if (!chosen.ok) {
                if (d > 0) ShowPosePanels(view);
                for (int k = 0; k < d; ++k)
                    ShiftSkeletonTimesBack(k, videoPanel.videoShiftMs[k * kVideoFilesPerGroup]);
                return;
            }
            // Stored back into the search result because MinuteFolderOf below works from it, so
            // the minute files follow the chosen file.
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

void OnReadHandMotionLabels(CKelvoraView& view) {
    const std::string folder = FindHandLabelFolder(ShownRecord(0).wavDir);
    if (!folder.empty()) {
        for (int c = 1; c <= kHandLabelChannels; ++c) ReadHandLabelsOfChannel(view, folder, c);
    }
    // The count includes tiers that were open before this command, so they are shown even when no
    // hand label file was found.
    if (nLabelTiers > 0) view.showLabelTiers = 1;
    view.vowelMapDirty = 1;
    view.showHeadMotion = 1;
    view.redrawAll = 1;
    view.ClearView();
    view.UpdateLayout();
}

void OnSetNeutralPose(CKelvoraView& view) {
    // An end before the start means that nothing is marked. Equal marks pass and give an interval
    // of zero length.
    if (view.selection.markEnd < view.selection.markStart) {
        ui::MessageBox(kNoNeutralSegment);
        return;
    }
    const DisplayRecord rec0 = ShownRecord(0);
    // Written as a negation so that a NaN rate is turned away along with 0 and negative ones,
    // before the divisions below.
    if (!(rec0.sampfreq > 0.0f)) return;
    const double start = myAudioTracker->dataStartTime;
    // Marks are sample positions: at 16000 Hz a mark of 8000 lies 0.5 s after dataStartTime. This
    // base is the tracker's data start, not the RecordingStart used for reading files.
    const double from = view.selection.markStart / rec0.sampfreq + start;
    const double to = view.selection.markEnd / rec0.sampfreq + start;
    for (int d = 0; d < kNeutralPoseDevices; ++d) {
        SetNeutralHeadPose(d, from, to);
        CentreTorsoOnSegment(d, from, to);
    }
}

void RegisterPoseCommands(CKelvoraView& view) {
    // The handlers hold the view by reference, so they must not run after it is destroyed.
    view.Commands().On(kIdReadCudaPose, [&view] { OnReadCudaPoseData(view); });
    view.Commands().On(kIdReadHandMotionLabels, [&view] { OnReadHandMotionLabels(view); });
    view.Commands().On(kIdSetNeutralPose, [&view] { OnSetNeutralPose(view); });
}

}  // namespace kelvora
