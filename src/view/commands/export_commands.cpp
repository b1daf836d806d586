// The wave, raw, text, parameter and motion exports of the view, and the
// registration of every command of this group (resynthesis, exports, head
// motion and label alignment).
#include "view/commands/export_commands.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "analysis/files/parameter_files.h"
#include "analysis/record/motion_track_sizing.h"
#include "analysis/record/record_edits.h"
#include "analysis/record/wave_writers.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

ExportWorkers workers;

// The current record R: record nSignal (counted from 1).
FeatExtr& CurrentRecord() {
    return AnalysisRecord(CurrentRecordIndex());
}

// Seconds of a sample position at the record's rate (0 without a rate).
double SecondsOf(int sample, const DisplayRecord& rec) {
    return rec.sampfreq > 0.0f ? sample / rec.sampfreq : 0.0;
}

// The right channel of the stereo exports: record 1's signal when one is
// open, else record 0's second channel.
const FrameTrack& StereoRight() {
    return ShownRecord(1).nChannels > 0 ? ShownRecord(1).samples : ShownRecord(0).samples2;
}

// Opens `path` for binary writing and writes samples first..last of `v`
// most significant byte first; nothing when the file cannot be created.
void SaveRawBigEndian(const std::string& path, const FrameTrack& v, int first, int last) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr) WriteRawBigEndian(v, first, last, f);
}

// The save dialog proposing `name` in `folder`; the proposal and then the
// chosen path are left in dlgFilePath. With ignoreCommands the view ignores
// commands while the dialog is open. False when the dialog is cancelled.
bool AskSavePath(CKelvoraView& view, const std::string& folder, const std::string& name,
                 const char* filter, const char* defaultExt, bool ignoreCommands) {
    dlgFilePath = folder + name;
    ui::FileDialogRequest request;
    request.open = false;
    request.filter = filter;
    request.defaultExt = defaultExt;
    request.initialFolder = folder;
    request.initialName = name;
    if (ignoreCommands) view.inFileDialog = 1;
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (ignoreCommands) view.inFileDialog = 0;
    if (!chosen.ok) return false;
    dlgFilePath = chosen.path;
    return true;
}

// The record's wave-output folder becomes the signal's own folder (it stays
// so for later commands, also when the dialog is cancelled); the dialog
// proposes `name` there.
bool AskExportPath(CKelvoraView& view, FeatExtr& rec, const std::string& name, const char* filter,
                   bool ignoreCommands) {
    const DisplayRecord shown(rec);
    SetWavOutDir(rec, shown.wavDir);
    return AskSavePath(view, shown.wavOutDir, name, filter, "", ignoreCommands);
}

}  // namespace

void SetExportWorkers(ExportWorkers w) {
    workers = std::move(w);
}
const ExportWorkers& GetExportWorkers() {
    return workers;
}

std::string TimeRangeName(const std::string& base, double fromSeconds, double toSeconds,
                          const char* tail) {
    char range[700];  // room for any two doubles
    std::snprintf(range, sizeof range, "-%.03f-%.03f", fromSeconds, toSeconds);
    return base + range + tail;
}

void OnSaveWav(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (!AskExportPath(view, rec, shown.wavBase + "-s.wav", kWaveFilter, false)) return;
    WriteWave(rec, dlgFilePath, shown.samples, 0, shown.nstotal - 1);
}

void OnSaveWaveStereo(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (!AskExportPath(view, rec, shown.wavBase + "-s.wav", kStereoWaveFilter, false)) return;
    WriteStereoWaveFile(dlgFilePath, shown.samples, StereoRight(), 0, shown.nstotal - 1);
}

void OnSaveSelectionWav(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    const std::string name = TimeRangeName(shown.wavBase, SecondsOf(view.selection.start, shown),
                                           SecondsOf(view.selection.end, shown), ".wav");
    if (!AskExportPath(view, rec, name, kWaveFilter, true)) return;
    WriteWave(rec, dlgFilePath, shown.samples, view.selection.start, view.selection.end);
}

void OnSaveSelectionWavStereo(CKelvoraView& view) {
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (!AskExportPath(view, rec, shown.wavBase + "-sel.wav", kStereoWaveFilter, false)) return;
    WriteStereoWaveFile(dlgFilePath, shown.samples, StereoRight(), view.selection.start,
                        view.selection.end);
}

void OnSaveArraySelectionWav(CKelvoraView& view) {
    if (numArrays < 1 || !myMicArray.Exists()) return;
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    const std::string name =
        TimeRangeName(shown.wavBase, SecondsOf(view.selection.markStart, shown),
                      SecondsOf(view.selection.markEnd, shown), "");
    if (!AskExportPath(view, rec, name, kWaveFilter, false)) return;
    const std::string chosen = dlgFilePath;
    const MicArray& array = myMicArray[0];
    const int channels =
        std::min<int>(array.N_arraysignals, static_cast<int>(array.signals.size()));
    // Each channel passes through record 0, which keeps the last one; the
    // record grows to the array's length first when it is shorter.
    for (int c = 1; c <= channels; ++c) {
        const std::vector<int16_t>& signal = array.signals[c - 1];
        const size_t m = std::min(signal.size(), static_cast<size_t>(std::max(array.nstotal, 0)));
        FrameTrack& samples = EditedSamples(rec);
        if (samples.size() < m) samples.resize(m, 0);
        std::copy_n(signal.begin(), m, samples.begin());
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "-c%02d.wav", c);
        dlgFilePath = chosen + suffix;
        WriteWave(rec, dlgFilePath, shown.samples, view.selection.markStart,
                  view.selection.markEnd);
    }
}

void OnSaveAllSegmentsWav(CKelvoraView&) {
    if (workers.saveSegmentWavs) workers.saveSegmentWavs(CurrentRecord());
}

void OnSaveRawBigEndian(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (!AskExportPath(view, rec, shown.wavBase + ".raw", kRawFilter, false)) return;
    SaveRawBigEndian(dlgFilePath, shown.samples, 0, shown.nstotal - 1);
}

void OnSaveSelectionRawBigEndian(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    const std::string name = TimeRangeName(shown.wavBase, SecondsOf(view.selection.start, shown),
                                           SecondsOf(view.selection.end, shown), ".raw");
    if (!AskExportPath(view, rec, name, kRawFilter, false)) return;
    SaveRawBigEndian(dlgFilePath, shown.samples, view.selection.start, view.selection.end);
}

void OnSaveSamplesText(CKelvoraView& view) {
    const FeatExtr& rec = CurrentRecord();
    WriteSelectionSamples(rec, paramDir + DisplayRecord(rec).wavBase, view.selection.markStart,
                          view.selection.markEnd);
}

void OnSaveVeryShortTermPower(CKelvoraView&) {
    const DisplayRecord rec = CurrentRecord();
    const std::string path = paramDir + rec.wavBase + "-vstpow.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (f == nullptr) {
        ReportCannotOpen(path);
        return;
    }
    auto valueAt = [](const FrameTrack& t, int i) {
        return i >= 0 && i < static_cast<int>(t.size()) ? t[i] : kUndefinedTrackValue;
    };
    const double frameSeconds = rec.sampfreq > 0.0f ? rec.frameshift / rec.sampfreq : 0.0;
    // Five sub-frames a frame: the frame's power beside the sub-frame's two
    // very-short-term powers.
    for (int j = 0; j < 5 * rec.nframes; ++j) {
        std::fprintf(f, "%.4f\t%.2f\t%.2f\t%.2f\n", j / 5.0 * frameSeconds,
                     valueAt(rec.power, j / 5) / 100.0, valueAt(rec.subframePowerLow, j) / 100.0,
                     valueAt(rec.subframePowerMid, j) / 100.0);
    }
    std::fclose(f);
}

void OnSaveParameters(CKelvoraView&) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    SaveFrameParameters(rec, paramDir + shown.wavBase, shown.nframes);
}

void OnSaveAndroidMotion(CKelvoraView&) {
    if (!workers.saveAndroidMotion || nSignal < 1) return;
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (shown.frameshift <= 0) return;
    const std::string stem = shown.wavDir + shown.wavBase;
    workers.saveAndroidMotion(rec, stem + "-motion.txt", stem.size(), shown.nframes);
}

void OnSaveRotationAngleSelection(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(0);
    const MotionTracks& m = rec.motion;
    if (m.motionKind != 2 || rec.frameshift <= 0) return;
    const std::string name = TimeRangeName(rec.wavBase, SecondsOf(view.selection.start, rec),
                                           SecondsOf(view.selection.end, rec), "-ang.txt");
    if (!AskSavePath(view, rec.wavOutDir, name, kTextFilter, "txt", false)) return;
    std::FILE* f = std::fopen(dlgFilePath.c_str(), "w");
    if (f == nullptr) {
        ReportCannotOpen(dlgFilePath);
        return;
    }
    // The second signal's angles are the second device row.
    const size_t row = nSignal == 2 ? 1 : 0;
    auto track = [&](const std::vector<FrameTrack>& group) {
        return ViewMotionTrack(m, group, static_cast<int>(row));
    };
    const MotionTrackView tracks[4] = {track(m.angleTracks[0]), track(m.angleTracks[1]),
                                       track(m.angleTracks[2]), track(m.angleAux1)};
    // Rows stop at the last frame every track holds.
    int frames = 0;
    if (std::all_of(std::begin(tracks), std::end(tracks), [](auto& t) { return t.exists(); })) {
        frames = static_cast<int>(tracks[0].size());
        for (const MotionTrackView& t : tracks)
            frames = std::min(frames, static_cast<int>(t.size()));
    }
    std::fprintf(f, "%d\tx\n", m.motionFrameRate);
    const int firstFrame = view.selection.start / rec.frameshift;
    const int lastFrame = std::min(view.selection.end / rec.frameshift, frames - 1);
    for (int fr = std::max(firstFrame, 0); fr <= lastFrame; ++fr) {
        std::fprintf(f, "%.03f\t%.01f\t%.01f\t%.01f\t%.01f\n", (fr - firstFrame) * 0.01,
                     tracks[0][fr] / 10.0, tracks[1][fr] / 10.0, tracks[2][fr] / 10.0,
                     (tracks[3][fr] - 150) / 10.0);
    }
    std::fclose(f);
}

void RegisterExportCommands(CKelvoraView& view) {
    ui::CommandMap& c = view.Commands();
    // The two writers of other subsystems: disabled until installed.
    c.OnUpdate(kIdSaveAllSegmentsWav,
               [](ui::CommandUi& ui) { ui.Enable(static_cast<bool>(workers.saveSegmentWavs)); });
    c.OnUpdate(kIdSaveAndroidMotion,
               [](ui::CommandUi& ui) { ui.Enable(static_cast<bool>(workers.saveAndroidMotion)); });
}

}  // namespace kelvora
