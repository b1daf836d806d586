#include "view/commands/view_file_commands.h"

#include <algorithm>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "array/files/array_open.h"
#include "array/files/room_tables.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"
#include "view/commands/batch_commands.h"
#include "view/window/initial_update.h"
#include "view/window/kelvora_view.h"
#include "view/window/workspace_files.h"

namespace kelvora {

namespace {

FileCommandWorkers workers;

// Default length of the displayed window, samples (4 s at 16 kHz).
constexpr int kDefaultViewLength = 64000;

// The period of the parameter-loading timer after a varmolen recording opened, ms.
constexpr int kLoadTimerPeriod = 3000;

bool ShiftWorkersReady() {
    return static_cast<bool>(workers.shiftLabelTimesFromList);
}
// Record 0 is refilled and its tracks resized: not while a loading or
// extraction thread still works on it.
bool AvDataWorkersReady() {
    return workers.openAvVadData && workers.closeLabel && ShownRecord(0).busy == 0;
}
bool RoomWorkersReady() {
    return workers.readRoomGeometry && workers.readRoomSensors && workers.applyRoomSensorPoses;
}
bool AlwaysReady() {
    return true;
}

// Asks where the sensor table goes and writes it there; nothing on Cancel.
void SaveSensorTableAs(const std::string& folder) {
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = "sensor file (*.txt)|*.TXT|All files(*,*)|*.*||";
    request.initialFolder = folder;
    request.initialName = "roomsensors.txt";
    ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    WriteRoomSensors(*myAudioTracker, dlgFilePath);
}

// The segment list starts again with no segment selected.
void ForgetSelectedSegment(CKelvoraView& view) {
    view.firstListRow = 0;
    lastSelectedSegment = 0;
    view.selectedSegment = kNoSegment;
}

// Every microphone array's localisation state is let go, the last first.
void UnloadArrays() {
    ReleaseMicArrays();
}

// Reads "<base>-segm.ctr" into the next free tier, which becomes current.
void OpenSegmentTier(CKelvoraView& view, const std::string& basePath) {
    dlgFilePath = basePath + "-segm.ctr";
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) return;
    LabelTier& tier = labelTiers[nLabelTiers];
    if (tier.ReadLabelFile(dlgFilePath, 0, 0.0) != 0) return;
    // The exporter closes the file with an empty row that ends at 0.
    const int last = tier.nLabels - 1;
    if (last >= 0 && last < static_cast<int>(tier.tf.size()) && tier.tf[last] == 0.0f)
        --tier.nLabels;
    tier.labelFolder = CutSjisCopy(ShownRecord(0).wavDir, kLabelFolderMax);
    ++view.tierPanelCount;
    curLabelTier = nLabelTiers;
    ++nLabelTiers;
    ForgetSelectedSegment(view);
    view.editColumn = 0;
    view.showEditPanels = 1;
}

// The whole signal is shown and selected, unless the recording's workspace
// file says otherwise.
void RestoreVarmolenWorkspace(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(0);
    const int n = rec.nstotal;
    view.selection.start = 0;
    view.selection.end = n;
    view.selection.markStart = 0;
    view.selection.markEnd = n;
    view.viewStart = 0;
    view.viewEnd = n;
    SavedWorkspace saved;
    if (!ReadSavedWorkspace(rec.wavBase, saved)) return;
    int* fields[4] = {&view.viewStart, &view.viewEnd, &view.selection.start, &view.selection.end};
    for (int k = 0; k < saved.count; ++k) *fields[k] = saved.values[k];
    ClampVarmolenWorkspace(view.viewStart, view.viewEnd, view.selection.start, view.selection.end,
                           n);
}

// The display spins as a newly opened recording has them.
void ResetDisplaySpins(CKelvoraView& view) {
    static constexpr std::pair<int, int> kPositions[] = {
        {kSpinWaveZoom, 2},  {kSpinF0Upper, 81},        {kSpinF0Lower, 33},
        {kSpinAcfUpper, 50}, {kSpinAcfLower, -50},      {kSpinSpecUpper, 60},
        {kSpinSpecLower, 0}, {kSpinAnalysisWindow, 32}, {kSpinSmoothing, 1}};
    view.zoomSpin.SetPos(0);
    for (auto [id, position] : kPositions) view.PanelSpin(id).SetPos(position);
}

void RegisterFileCommand(CKelvoraView& view, int id, void (*command)(CKelvoraView&),
                         bool (*ready)()) {
    view.Commands().On(id, [&view, command] { command(view); });
    view.Commands().OnUpdate(id, [ready](ui::CommandUi& ui) { ui.Enable(ready()); });
}

}  // namespace

void SetFileCommandWorkers(FileCommandWorkers w) {
    workers = std::move(w);
}
const FileCommandWorkers& GetFileCommandWorkers() {
    return workers;
}

VarmolenPaths SplitVarmolenPath(const std::string& chosen) {
    VarmolenPaths p;
    p.basePath = chosen;
    while (!p.basePath.empty() && !sys::IsSeparator(p.basePath.back()) && p.basePath.back() != '-')
        p.basePath.pop_back();
    if (!p.basePath.empty() && p.basePath.back() == '-') p.basePath.pop_back();

    const size_t sep = p.basePath.find_last_of("/\\");
    if (sep == std::string::npos) {
        p.wavBase = p.basePath;
        p.wavDir = "./";
    } else {
        p.wavBase = p.basePath.substr(sep + 1);
        p.wavDir = p.basePath.substr(0, sep + 1);
    }
    return p;
}

void ClampVarmolenWorkspace(int& viewStart, int& viewEnd, int& selStart, int& selEnd, int n) {
    // A negative selection would later serve as a sample index: it becomes 0.
    if (selStart > n || selStart < 0) selStart = 0;
    if (selEnd > n) selEnd = n - 1;
    if (selEnd < 0) selEnd = 0;
    if (viewStart > n || viewStart < 0) viewStart = 0;
    if (viewEnd > n) {
        viewEnd = kDefaultViewLength;
    } else if (viewEnd <= 0) {
        viewEnd = n;
    }
}

void OnShiftLabelTimesFromList(CKelvoraView& view) {
    if (!ShiftWorkersReady()) return;
    ui::FileDialogResult chosen = ui::OpenFileDialog(
        "Label file list(*-labeltimeshift.txt)|*-labeltimeshift.txt|All files(*,*)|*.*||");
    if (!chosen.ok) return;
    // The dialog made the chosen folder the current one: the list, and the
    // label files it names without a folder, are opened there.
    dlgFilePath = chosen.name;
    BatchJob job;
    job.list = job.leftPath = dlgFilePath;
    job.progress = [&view](int n, int entries) { ShowEntryProgress(view, n, entries); };
    workers.shiftLabelTimesFromList(job);
    if (!job.status.empty()) view.SetStatusMessage(job.status);
}

void OnOpenAvData(CKelvoraView& view) {
    if (!AvDataWorkersReady()) return;
    // The recording being left goes before the dialog, and stays gone when
    // the user cancels.
    for (int t = nLabelTiers - 1; t >= 0; --t) {
        curLabelTier = t;
        workers.closeLabel(view);
    }
    segListCount = 0;
    ForgetSelectedSegment(view);
    view.lastListRow = 0;
    UnloadArrays();
    WriteWorkspace(view, WorkspaceWriter::kOpenCommand);

    ui::FileDialogResult chosen =
        ui::OpenFileDialog("Varmolen data (*-audio.raw)|*-audio.raw|All files(*,*)|*.*||");
    if (!chosen.ok) return;
    const VarmolenPaths paths = SplitVarmolenPath(chosen.path);
    dlgFilePath = paths.basePath;
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(paths.basePath);
    SetSignalName(AnalysisRecord(0), paths.wavDir, paths.wavBase);
    const DisplayRecord rec = ShownRecord(0);

    workers.openAvVadData(paths.basePath);
    if (rec.nChannels <= 0) return;

    if (nLabelTiers > 0) {  // the voice-activity tier
        ++view.tierPanelCount;
        ForgetSelectedSegment(view);
        view.editColumn = 0;
        view.showEditPanels = 0;
    }
    OpenSegmentTier(view, paths.basePath);
    RestoreVarmolenWorkspace(view);
    ResetDisplaySpins(view);
    if (view.loadParameters == 1) {
        StartParameterLoading(view);
        view.SetTimer(kLoadTimer, kLoadTimerPeriod);
    }

    view.showWaveform = view.showLabelTiers = view.showSpectrogram = view.showFrame = 1;
    view.showAvData = 1;
    view.ClearView();
    view.UpdateLayout();
}

void OnReadRoomGeometry(CKelvoraView& view) {
    if (!RoomWorkersReady()) return;
    // The files the audio tracker used are offered first once it has run.
    std::string folder = sys::ProgramDir() + "config/";
    if (view.RoomStatus().RoomSensorCount() > 0 && workers.trackerSaveFolder)
        folder = workers.trackerSaveFolder();

    ui::FileDialogResult geometry = ui::OpenFileDialog(
        "room geometry (*.txt)|*.TXT;|All files(*,*)|*.*||", folder, "roomgeometry*.txt");
    if (!geometry.ok) return;
    dlgFilePath = geometry.path;
    workers.readRoomGeometry(dlgFilePath);

    ui::FileDialogResult sensors = ui::OpenFileDialog(
        "room sensors (*.txt)|*.TXT;|All files(*,*)|*.*||", folder, "roomsensors*.txt");
    if (!sensors.ok) return;  // the geometry stays read; nothing is laid out again
    dlgFilePath = sensors.path;
    workers.readRoomSensors(dlgFilePath);
    workers.applyRoomSensorPoses();

    view.showRoom = 1;
    view.ClearView();
    view.UpdateLayout();
}

void OnSaveSensorPosition(CKelvoraView&) {
    const AudioTracker& tracker = *myAudioTracker;
    if (tracker.numRoomSensors == 0) return;
    // The program's table, then the copy of the last online start's settings.
    SaveSensorTableAs(sys::ProgramDir() + "config/");
    SaveSensorTableAs(tracker.configCopyDir);
}

void RegisterFileCommands(CKelvoraView& view) {
    RegisterFileCommand(view, kIdShiftLabelTimes, OnShiftLabelTimesFromList, ShiftWorkersReady);
    RegisterFileCommand(view, kIdOpenAvData, OnOpenAvData, AvDataWorkersReady);
    RegisterFileCommand(view, kIdReadRoomGeometry, OnReadRoomGeometry, RoomWorkersReady);
    RegisterFileCommand(view, kIdSaveSensorPosition, OnSaveSensorPosition, AlwaysReady);
}

}  // namespace kelvora
