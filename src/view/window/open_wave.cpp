// The view's commands that bring a recording into analysis record 0 (and
// record 1): "Open wave", "Open second wave", "Open next" and "Open previous"
// with their continued forms, and "Open waves from list".
//
// Other parts of the program open a wave without a dialog:
//   dlgFilePath = path;  view.noFileDialog = 1;  view.OnOpenWave();  view.noFileDialog = 0;
#include "view/window/open_wave.h"

#include <filesystem>
#include <string>

#include "analysis/files/wave_list_joining.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/signal/signal_buffers.h"
#include "analysis/tracker/audio_tracker.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "base/ui_codes.h"
#include "batch/time_stamped_names.h"
#include "online/common/dated_file_name.h"
#include "online/engine/rec_sound.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_time_stamp.h"
#include "view/window/array_opener_link.h"
#include "view/window/initial_update.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"
#include "view/window/workspace_files.h"

namespace kelvora {

void (*openAdjacentArray)(CKelvoraView& view) = nullptr;

namespace {

constexpr char kOpenWaveFilter[] = "wave file (*.wav,*.raw)|*.WAV;*.RAW|All files(*,*)|*.*||";
constexpr char kSecondWaveFilter[] = "wave file (*.wav,*.raw)|*.wav;*.raw|All files(*,*)|*.*||";
constexpr char kUtteranceListFilter[] =
    "utt. list file (*.esp,*.txt)|*.ESP;*.txt;*.TXT|All files(*,*)|*.*||";
constexpr char kLoadingText[] = "Loading parameters...";
constexpr char kBusyText[] = "Wait loading parameter or finishing feature extraction";
constexpr char kNoStampText[] =
    "Can't open next or previous: the recording's name holds no time stamp.";

// Recordings saved one after another are this many seconds apart.
constexpr int kRecordingStep = 300;
// The first view of a recording when "[panel time interval]" is 0, s.
constexpr int kDefaultFirstView = 20;

// The base name without a channel suffix ("-c" and two characters) at its end.
std::string WithoutChannelSuffix(const std::string& base) {
    const size_t n = base.size();
    if (n >= 4 && base[n - 4] == '-' && base[n - 3] == 'c') return base.substr(0, n - 4);
    return base;
}

}  // namespace

void CKelvoraView::CloseAllLabelTiers() {
    for (int t = nLabelTiers - 1; t >= 0; --t) {
        curLabelTier = t;
        OnCloseLabel();
    }
}

void ResetSegmentList(CKelvoraView& view) {
    segListCount = 0;
    lastSelectedSegment = 0;
    view.selectedSegment = kNoSegment;
    view.firstListRow = 0;
    view.lastListRow = 0;
}

void ForgetOldRecording(CKelvoraView& view) {
    view.statusNotice.clear();
    globalStartTime = 0.0;
    ResetSegmentList(view);
    nSignal = 1;
    if (view.continuationMode != CKelvoraView::kNotContinued) return;
    SetSignalLength(AnalysisRecord(0), 0);
    SetChannelCount(AnalysisRecord(0), 0);
    SetChannelCount(AnalysisRecord(1), 0);
    // Every array's localisation state is let go, the last first.
    ReleaseMicArrays();
    view.showSoundLocPanel = view.showMusicSpectrogram = view.showDetectedSources = 0;
    view.showSoundLocFrame = view.showRoom = view.showDirectionLines = 0;
    myAudioTracker->numSoundLocRecords = 0;
}

void CKelvoraView::OnOpenWave() {
    if (RecordBusy(*this, 0) || RecordBusy(*this, 1)) {
        ui::MessageBox(kBusyText);
        return;
    }
    WriteWorkspace(*this, WorkspaceWriter::kOpenCommand);
    if (noFileDialog != 1) {
        const ui::FileDialogResult chosen =
            ui::OpenFileDialog(kOpenWaveFilter, InitialWaveFolder());
        if (!chosen.ok) return;
        dlgFilePath = chosen.path;
    }
    // Closing the tiers may use dlgFilePath for their save dialogs.
    const std::string path = dlgFilePath;
    if (continuationMode == kNotContinued) {
        CloseAllLabelTiers();
        myAudioTracker->recordingStartTime = 0;
        myAudioTracker->recordingStartMs = 0;
    }
    ForgetOldRecording(*this);

    dlgFilePath = path;
    if (ReadWave(AnalysisRecord(0), path, false, 0) != 0) {
        ReportUnreadableWave(mainFrame, path);
    } else if (!RefuseWaveWithoutSamples(mainFrame, AnalysisRecord(0), path)) {
        OpenReadRecording(*this, path);
        // Last, so that the routine texts of the opening do not hide it.
        ReportWaveNotice(*this, path);
    }
    if (loadParameters == 1) StartLoadTimer();
    paintReason = kPaintAfterLayout;
}

// The steps of Open wave after record 0 has read the file at `path`.
void OpenReadRecording(CKelvoraView& view, const std::string& path) {
    FeatExtr& rec0 = AnalysisRecord(0);
    const DisplayRecord shown(rec0);
    // A running main engine works at the recording's rate from now on.
    if (recsound.Exists() && recsound->runFlag > 0) {
        recsound->sampleRate = shown.sampfreq;
        recsound->ResetSession(1);
    }
    AudioTracker& tracker = *myAudioTracker;
    ParseDatedFileName(shown.wavBase, tracker.recordingStartTime, tracker.recordingStartMs);
    globalStartTime =
        static_cast<double>(tracker.recordingStartTime) + tracker.recordingStartMs / 1000.0;
    tracker.dataStartTime = globalStartTime;
    tracker.dataEndTime = globalStartTime + shown.nstotal / shown.sampfreq;

    view.showAvData = 0;
    ClearNoiseSpectrum(rec0);
    ShiftSignal(rec0, ReadTimeShift(rec0));
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(path);

    const int firstView = view.panelTimeInterval > 0    ? view.panelTimeInterval
                          : view.panelTimeInterval == 0 ? kDefaultFirstView
                                                        : -1;
    SetUpOpenedRecording(view, firstView);
    // The motion data loaded for the recording left behind follow the new one.
    view.ReloadMotionData(false);
    StartParameterLoading(view);

    view.OpenLabelsOfRecording();
}

void OnOpenSecondWave(CKelvoraView& view) {
    FeatExtr& rec0 = AnalysisRecord(0);
    FeatExtr& rec1 = AnalysisRecord(1);
    const DisplayRecord shown0(rec0);
    if (RecordBusy(view, 0) || RecordBusy(view, 1)) {
        ui::MessageBox(kBusyText);
        return;
    }
    const std::string base = WithoutChannelSuffix(shown0.wavBase);
    const ui::FileDialogResult chosen = ui::OpenFileDialog(
        kSecondWaveFilter, shown0.wavDir, base.empty() ? std::string() : base + "*");
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    if (ReadWave(rec1, chosen.path, false, shown0.nstotal) != 0) {
        ReportUnreadableWave(view.mainFrame, chosen.path);
        return;
    }
    if (RefuseWaveWithoutSamples(view.mainFrame, rec1, chosen.path)) return;
    CrossLinkSecondChannels(rec0, rec1);
    UpdateFrameCount(rec1);
    // The shift comes before the loading thread, which may read the samples.
    ShiftSignal(rec1, ReadTimeShift(rec1));
    if (view.loadParameters == 1) {
        ResizeFrameArrays(rec1, DisplayRecord(rec1).nframes);
        view.loadThread2 = StartLoadParametersThread(1);
        view.ShowStatus(kLoadingText);
    }
    view.panelDirty[kDirtyWaveform] = 1;
    view.showMaskedSpectrogram = 1;
    view.ClearView();
    view.UpdateLayout();
    ReportWaveNotice(view, chosen.path);
}

// Opens the recording stamped stepSeconds after the open one (before it for a
// negative step) through Open wave without a dialog.
void OpenNeighbour(CKelvoraView& view, int stepSeconds) {
    const DisplayRecord rec0 = ShownRecord(0);
    if (rec0.nChannels == 0) return;
    const int64_t start = myAudioTracker->recordingStartTime;
    // An undated recording (start 0) has no neighbour; neither has one whose
    // neighbour would lie before 1970.
    if (start <= 0 || start + stepSeconds <= 0) {
        view.ShowStatus(kNoStampText);
        return;
    }
    std::string name = FormatTimeStampedName(static_cast<double>(start + stepSeconds));
    if (rec0.wavBase.size() > kTimeStampLength) name += rec0.wavBase.substr(kTimeStampLength);
    view.noFileDialog = 1;
    dlgFilePath = rec0.wavDir + name + "." + rec0.wavExt;
    if (openAdjacentArray != nullptr && numArrays > 0 && myMicArray.Exists() &&
        myMicArray[0].N_arraysignals > 1)
        openAdjacentArray(view);
    else
        view.OnOpenWave();
    view.noFileDialog = 0;
}

void OnOpenNext(CKelvoraView& view) {
    OpenNeighbour(view, kRecordingStep);
}
void OnOpenPrevious(CKelvoraView& view) {
    OpenNeighbour(view, -kRecordingStep);
}

void OnOpenNextContinued(CKelvoraView& view) {
    view.continuationMode = CKelvoraView::kContinueNext;
    OpenNeighbour(view, kRecordingStep);
    view.continuationMode = CKelvoraView::kNotContinued;
}

void OnOpenPreviousContinued(CKelvoraView& view) {
    view.continuationMode = CKelvoraView::kContinuePrevious;
    OpenNeighbour(view, -kRecordingStep);
    view.continuationMode = CKelvoraView::kNotContinued;
}

void OnOpenWavesFromList(CKelvoraView& view) {
    FeatExtr& rec0 = AnalysisRecord(0);
    const DisplayRecord shown(rec0);
    if (RecordBusy(view, 0)) {
        ui::MessageBox(kBusyText);
        return;
    }
    const ui::FileDialogResult chosen = ui::OpenFileDialog(kUtteranceListFilter, shown.wavDir);
    if (!chosen.ok) return;

    view.CloseAllLabelTiers();
    ResetSegmentList(view);
    ReleaseMicArrays();

    view.ShowStatus("Reading list wave file.");
    dlgFilePath = chosen.path;
    if (OpenWavesFromList(rec0, chosen.path) == -1) return;

    view.ShowStatus("Creating list wave file.");
    const sys::PathParts parts = sys::SplitPath(chosen.path);
    if (WriteWave(rec0, parts.folder + parts.base + ".wav", shown.samples, 0, shown.nstotal - 1) !=
        0) {
        ui::MessageBox("Can't save file!");
    }
}

}  // namespace kelvora
