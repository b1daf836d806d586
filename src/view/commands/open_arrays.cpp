#include "view/commands/open_arrays.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/core/time_shift.h"
#include "array/files/array_open.h"
#include "array/files/array_recording.h"
#include "array/files/room_tables.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "online/common/dated_file_name.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_tier.h"
#include "view/window/array_opener_link.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kArrayFilter[] =
    "array file (*.wav,*.raw,*.dat)|*.WAV;*.RAW;*.DAT;|All files(*,*)|*.*||";
constexpr char kCannotOpenArray[] =
    "Can't open mic array files. Check [sensor geometry] configuration!";
constexpr char kCannotOpenActivity[] =
    "Can't open config file <config-multiarrayspeechactivity.txt>!";
constexpr char kLoadingText[] = "Loading parameters...";
// The first view of an array recording when "[panel time interval]" is 0, s.
constexpr int kDefaultFirstView = 20;
// Parameter files are loaded only for arrays of fewer channels.
constexpr int kMaxLoadedChannels = 5;
// Arrays of fewer channels show the masked spectrogram instead of the room.
constexpr int kMinRoomChannels = 4;
constexpr int kLoadTimerPeriod = 5000;

// "[initwavdir]" when it is a folder, else the folder of the open recording.
void ShowMessage(CKelvoraView& view, const std::string& text) {
    if (view.mainFrame != nullptr) view.mainFrame->SetStatusText(ui::kPaneMessage, text);
}

// Every label tier is closed, the last first, each made current before.
void CloseTiersLastFirst(CKelvoraView& view) {
    for (int t = nLabelTiers - 1; t >= 0; --t) {
        curLabelTier = t;
        view.OnCloseLabel();
    }
}

// The tracker tables of the recording left behind go.
void ForgetTrackerTables(AudioTracker& tracker) {
    tracker.soundLocRecords.clear();
    tracker.rayResults.clear();
    tracker.numSoundLocRecords = 0;
    tracker.roomSensors.clear();
    tracker.numRoomSensors = 0;
    tracker.humanTrack.clear();
    tracker.numHumanTrack = 0;
    tracker.humans.clear();
    tracker.numHumans = 0;
    for (int d = 0; d < kTrackerMotionDevices; ++d) {
        tracker.skeletonFrames[d].clear();
        tracker.skeletonFrameCount[d] = 0;
    }
}

// The first record and the tracker start afresh before an array is read.
void ResetForNewArrays() {
    ReleaseMicArrays();
    SetSignalLength(AnalysisRecord(0), 0);
    SetChannelCount(AnalysisRecord(0), 0);
    SetChannelCount(AnalysisRecord(1), 0);
    nSignal = 1;
    myAudioTracker->FreeBuffers();
    myAudioTracker->AllocBuffers();
    audioTrackerMode = 0;
}

// The recording's times from the dated name of the first record.
void SetRecordingTimes() {
    const DisplayRecord rec0 = ShownRecord(0);
    AudioTracker& tracker = *myAudioTracker;
    ParseDatedFileName(rec0.wavBase, tracker.recordingStartTime, tracker.recordingStartMs);
    globalStartTime =
        static_cast<double>(tracker.recordingStartTime) + tracker.recordingStartMs / 1000.0;
    tracker.dataStartTime = globalStartTime;
    tracker.dataEndTime =
        globalStartTime + (rec0.sampfreq > 0 ? rec0.nstotal / rec0.sampfreq : 0.0);
}

// Array k's channel file of channel c, as the loader names it.
std::string ArrayChannelPath(const MicArray& a, int c) {
    char name[32];
    std::snprintf(name, sizeof name, "-c%02d.", c);
    return a.folder + a.baseName + name + a.extension;
}

void SetTitle(CKelvoraView& view, const std::string& text) {
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(text);
}

// The stored results of array k: 1 when the detected sources can be shown.
void ReadStoredResults(CKelvoraView& view, int k) {
    const StoredResults found = ReadArrayStoredResults(k, paramDir);
    if (found.sources) view.showDetectedSources = 1;
    if (found.music) {
        view.showMusicSpectrogram = 1;
        view.showSoundLocPanel = 1;
    } else {
        view.showMusicSpectrogram = 0;
        view.showDetectedSources = 0;
    }
}

// The view range and selection of a freshly opened array recording.
void SetFirstView(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    const int n = rec0.nstotal;
    view.viewStart = 0;
    view.viewEnd = n;
    const int seconds = view.panelTimeInterval == 0 ? kDefaultFirstView : view.panelTimeInterval;
    if (seconds > 0) view.viewEnd = static_cast<int>(std::min<double>(n, seconds * rec0.sampfreq));
    view.selection.start = 0;
    view.selection.end = n;
    view.selection.markStart = view.selection.markEnd = 0;
}

// Response bins by thirds in red, blue and green, then the four 2-px pens.
void RebuildResponsePens(CKelvoraView& view) {
    const int bins =
        std::clamp(myMicArray[0].TOTAL_NUMBER_OF_BINS_FOR_RESPONSE, 0, kSoundLocPens - 4);
    for (int i = 0; i < bins; ++i) {
        const gdi::Colour colour = 3 * i < bins       ? gdi::Rgb(255, 0, 0)
                                   : 3 * i < 2 * bins ? gdi::Rgb(0, 0, 255)
                                                      : gdi::Rgb(0, 150, 0);
        view.soundLocPens[i] = gdi::Pen{gdi::PenStyle::kSolid, 1, colour};
    }
    const gdi::Colour thick[] = {gdi::Rgb(0, 0, 0), gdi::Rgb(255, 0, 0), gdi::Rgb(0, 0, 255),
                                 gdi::Rgb(255, 0, 255)};
    for (int i = 0; i < 4; ++i)
        view.soundLocPens[bins + i] = gdi::Pen{gdi::PenStyle::kSolid, 2, thick[i]};
}

// The ten display spins an opened recording starts from.
void ResetDisplaySpins(CKelvoraView& view) {
    struct SpinPos {
        int id, pos;
    };
    const SpinPos start[] = {{kSpinWaveZoom, 2},        {kSpinF0Upper, 81},   {kSpinF0Lower, 33},
                             {kSpinAcfUpper, 50},       {kSpinAcfLower, -50}, {kSpinSpecLower, 0},
                             {kSpinAnalysisWindow, 32}, {kSpinSmoothing, 1}};
    view.TimeSpin().SetPos(0);
    for (const SpinPos& s : start) view.PanelSpin(s.id).SetPos(s.pos);
    view.PanelSpin(kSpinSpecUpper).SetPos(static_cast<int>(ShownRecord(0).sampfreq / 200.0f));
}

// One loading thread per channel, each watched by timer 3.
void StartChannelLoading(CKelvoraView& view, int channels) {
    for (int j = 0; j < channels && j < ShownRecordCount(); ++j) {
        FeatExtr& rec = AnalysisRecord(j);
        const DisplayRecord shown(rec);
        if (view.continuationMode == CKelvoraView::kNotContinued && shown.frameshift > 0)
            ResizeFrameArrays(rec, shown.nstotal / shown.frameshift);
        const WorkerId id = StartLoadParametersThread(j);
        if (j == 0) view.loadThread = id;
        if (j == 1) view.loadThread2 = id;
        view.SetTimer(kLoadTimer, kLoadTimerPeriod);
        view.SetTimer(kWorkerEndTimer, 250);
        ShowMessage(view, kLoadingText);
    }
}

void ReadSpeechActivity(const std::string& folder) {
    if (ReadArraySpeechActivity(*myAudioTracker, folder, sys::ProgramDir()) != 0)
        ui::MessageBox(kCannotOpenActivity);
}

}  // namespace

void OnOpenMicArrayFile(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    if (view.noFileDialog == 0) {
        const ui::FileDialogResult chosen =
            ui::OpenFileDialog(kArrayFilter, InitialWaveFolder(), "*-c01.*");
        if (!chosen.ok) return;
        dlgFilePath = chosen.path;
    }
    // Closing tiers overwrites dlgFilePath.
    const std::string path = dlgFilePath;
    const sys::PathParts parts = sys::SplitPath(path);
    view.selectedSegment = kNoSegment;
    const bool fresh = view.continuationMode == CKelvoraView::kNotContinued;
    if (parts.base != rec0.wavBase && fresh) {
        CloseTiersLastFirst(view);
        ForgetTrackerTables(*myAudioTracker);
        view.showRoom = 0;
    }
    SetSignalFolder(AnalysisRecord(0), parts.folder);

    if (fresh) {
        ResetForNewArrays();
        std::string loaded = path;
        std::string problem;
        if (ReadMicArrayFiles(loaded, 0, 0, -1, paramDir, &problem) == 0) {
            // A refused recording is named in the status bar; a chosen file that is not
            // there, or one that cannot be read at all, also gets the message box.
            if (!problem.empty()) view.ShowStatus(problem);
            if (problem.empty() || !sys::FileExists(path)) ui::MessageBox(kCannotOpenArray);
            return;
        }
        if (!problem.empty()) view.ShowStatus(problem);
        numArrays = 1;
        SetRecordingTimes();
        ReadArrayRoomFiles(rec0.wavDir, sys::ProgramDir());
        view.showHeadMotionKinect = 0;
    }
    ReadStoredResults(view, 0);
    MicArray& first = myMicArray[0];
    if (fresh) {
        first.timeShift = 0;
        ApplyArrayTimeShift(ReadArrayTimeShift(0), 0);
    }
    BuildSoundLocRecords(*myAudioTracker, rec0.sampfreq, !fresh);
    if (fresh) ReadSpeechActivity(rec0.wavDir);

    const bool room = first.N_arraysignals >= kMinRoomChannels;
    view.showRoom = view.showDirectionLines = room ? 1 : 0;
    view.showMaskedSpectrogram = room ? 0 : 1;
    nSignal = 1;
    curArray = 0;
    view.showWaveform = 0;
    view.showSpectrogram = 1;
    if (fresh) {
        dlgFilePath = ArrayChannelPath(first, 1);
        SetTitle(view, dlgFilePath);
    }
    view.ReloadMotionData(true);
    if (first.N_arraysignals < kMaxLoadedChannels && view.loadParameters == 1)
        StartChannelLoading(view, first.N_arraysignals);
    if (nLabelTiers == 0) SetFirstView(view);
    view.ReadWorkspace();
    if (fresh) {
        RebuildResponsePens(view);
        ResetDisplaySpins(view);
        view.showWaveform = 1;
        if (view.showMusicSpectrogram > 0) view.showSoundLocFrame = 1;
    }
    view.spectrogramDirty = 1;
    view.showAccumulatedMusic = 0;
    view.ClearView();
    view.UpdateLayout();
}

namespace {

// Labels, time shift and stored results of the array just read into slot
// numArrays, which then counts it.
void TakeOpenedArray(CKelvoraView& view) {
    const int k = numArrays;
    MicArray& a = myMicArray[k];
    const std::string labels = a.folder + a.baseName + "*.ctr";
    if (!sys::ListWildcard(labels).empty()) {
        dlgFilePath = labels;
        view.OnOpenLabel();
    }
    a.timeShift = 0;
    const int shift = ReadArrayTimeShift(k);
    const StoredResults found = ReadArrayStoredResults(k, paramDir);
    if (found.sources)
        view.showDetectedSources = 1;
    else if (k == 0)
        view.showDetectedSources = 0;
    view.showMusicSpectrogram = view.showDetectedSources = found.music ? 1 : 0;
    ApplyArrayTimeShift(shift, k);
    ++numArrays;
}

// Offers the arrays placed beside the last one, one dialog each, until the
// user cancels, an array cannot be read or every array slot is taken.
void OpenPartnerArrays(CKelvoraView& view, std::string last) {
    while (numArrays < kMicArrays) {
        const PartnerProposal proposal = ProposePartnerFile(last, arrayHost1, arrayHost2);
        SetSignalBase(AnalysisRecord(0), sys::SplitPath(last).base);
        const ui::FileDialogResult chosen =
            ui::OpenFileDialog(kArrayFilter, proposal.folder, proposal.fileName);
        if (!chosen.ok) break;
        std::string path = chosen.path;
        std::string problem;
        const int channels = ReadMicArrayFiles(path, numArrays, 0, -1, paramDir, &problem);
        if (!problem.empty()) view.ShowStatus(problem);
        if (channels == 0) break;
        TakeOpenedArray(view);
        last = chosen.path;
        dlgFilePath = last;
    }
}

void ReadProgramRoomFiles() {
    const std::string config = sys::ProgramDir() + "config/";
    ReadRoomGeometry(config + "roomgeometry.txt");
    ReadReflectorPlanes(config + "reflectorplanes.txt");
    ApplyRoomSensorPoses(config + "roomsensors.txt");
    ReadRoomSources(*myAudioTracker, config + "roomsources.txt");
    ReadPriorityArea(*myAudioTracker, config + "roompriorityarea.txt");
}

}  // namespace

void OnOpenMultipleMicArrays(CKelvoraView& view) {
    const ui::FileDialogResult chosen =
        ui::OpenFileDialog(kArrayFilter, InitialWaveFolder(), "*-c01.*");
    if (!chosen.ok) return;
    ResetForNewArrays();
    view.showSpectrogram = view.showRoom = 0;
    dlgFilePath = chosen.path;
    const std::string first = chosen.path;
    std::string path = first;
    std::string problem;
    const int channels = ReadMicArrayFiles(path, numArrays, 0, -1, paramDir, &problem);
    if (!problem.empty()) view.ShowStatus(problem);
    if (channels == 0) return;
    SetRecordingTimes();
    dlgFilePath = ArrayChannelPath(myMicArray[0], nSignal);
    SetTitle(view, dlgFilePath);
    TakeOpenedArray(view);
    dlgFilePath = first;
    OpenPartnerArrays(view, first);

    ReadProgramRoomFiles();
    RebuildResponsePens(view);
    BuildSoundLocRecords(*myAudioTracker, ShownRecord(0).sampfreq, false);
    ReadSpeechActivity(ShownRecord(0).wavDir);

    nSignal = 1;
    view.showWaveform = 0;
    view.showSoundLocPanel = 0;
    SetFirstView(view);
    ResetDisplaySpins(view);
    view.showDirectionLines = view.showSoundLocFrame = view.showRoom = 1;
    // In multi-spectrogram mode the switch holds the number of arrays.
    view.showSpectrogram = numArrays;
    view.spectrogramDirty = 1;
    view.redrawAll = 1;
    view.showAccumulatedMusic = 0;
    view.ClearView();
    view.UpdateLayout();
}

void RegisterOpenArrayCommands(CKelvoraView& view) {
    openAdjacentArray = OnOpenMicArrayFile;
    view.Commands().On(kIdOpenMicArray, [&view] { OnOpenMicArrayFile(view); });
    view.Commands().On(kIdOpenMultipleMicArrays, [&view] { OnOpenMultipleMicArrays(view); });
}

}  // namespace kelvora
