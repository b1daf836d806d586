/*
 * Commands for microphone-array recordings: batch jobs and evaluations driven by a chosen list,
 * tables of spectra and source activity, and a repair of zeroed samples. RegisterArrayCommands
 * ties the handlers to their command ids. The handlers work on shared state: dlgFilePath carries
 * the chosen list to a job, paramDir is where the batch jobs are pointed, and myMicArray,
 * labelTiers and the analysis records supply the data. A command that asks for a list ends quietly
 * when none is chosen, and the array commands check that the arrays exist before they index them.
 */
#include "view/commands/array_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>

#include "analysis/record/record_edits.h"
#include "analysis/segment/long_term_measures.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/files/localisation_evaluation.h"
#include "array/jobs/batch_jobs.h"
#include "array/jobs/offline_jobs.h"
#include "base/c_file.h"
#include "base/ui_codes.h"
#include "dsp/noise_suppressor.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/commands/batch_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Each filter string is a chain of label|pattern pairs closed by a double bar; the first pattern
// is the one offered for the command's own kind of list.
constexpr char kIntervalListFilter[] = "Array File List(*list.txt)|*list.txt|All files(*,*)|*.*||";
constexpr char kArrayListFilter[] = "Array File List(*list*.txt)|*list*.txt|All files(*,*)|*.*||";
constexpr char kIntervalEvaluationFilter[] =
    "Sound interval detection result list(*batch-vad.txt)|*batch-vad.txt|All files(*,*)|*.*||";
constexpr char kHeadEvaluationFilter[] =
    "Sound interval detection result list(*batch-headdir.txt)|*batch-headdir.txt|All "
    "files(*,*)|*.*||";
constexpr char kCompileFilter[] =
    "Sound localization result list(*batch-soundlocresult.txt)|*batch-soundlocresult.txt|All "
    "files(*,*)|*.*||";
constexpr char kHumanTrackerFilter[] =
    "human tracker file (*.txt,*.csv)|*.TXT;*.CSV;|All files(*,*)|*.*||";

constexpr size_t kEvaluationLineMax = 1024;  // bytes of an evaluation list line
constexpr int kFirstExtraChannel = 15;       // channels after the fourteenth carry source power
// Rows of the array spectrum table. Each row indexes a buffer of kLongTermSpectrumSize values, so
// this must not exceed that size. Rows lie fs / 512 apart, which puts the last, row 255, just
// below half the sampling rate.
constexpr int kLtasArrayLines = 256;

FeatExtr& CurrentRecord() {
    return AnalysisRecord(CurrentRecordIndex());
}

// The selection lies in the current signal and is not empty.
bool SelectionUsable(const CKelvoraView& view) {
    // The end may equal the sample count: in a signal of 1000 samples 0 to 1000 passes, while 500
    // to 500 is empty and fails. A record without channels fails whatever the selection holds.
    const DisplayRecord& rec = CurrentRecord();
    return rec.nChannels > 0 && view.selection.start >= 0 &&
           view.selection.start < view.selection.end && view.selection.end <= rec.nstotal;
}

void SetTitle(CKelvoraView& view, const std::string& text) {
    if (view.mainFrame != nullptr) view.mainFrame->SetWindowText(text);
}

// The list chosen for a batch job into dlgFilePath; false when cancelled or
// while an offline job holds array 0.
bool ChooseBatchList(const char* filter) {
    // Tested before the dialog opens, so a busy array never leads to a question whose answer is
    // then dropped. dlgFilePath changes only once a list is really chosen.
    if (OfflineArrayJobRunning(0)) return false;
    const std::string list = AskForList(filter);
    if (list.empty()) return false;
    dlgFilePath = list;
    return true;
}

// Runs `evaluate` for every line of the list chosen with `filter`.
template <typename Evaluate>
void RunEvaluationList(const char* filter, Evaluate evaluate) {
    const std::string list = AskForList(filter);
    if (list.empty()) return;
    dlgFilePath = list;
    sys::LineReader in;
    if (!in.Open(list)) return;
    std::string line;
    while (in.ReadLine(line)) {
        // The tail of an overlong line is dropped before parsing, so numbers beyond the cut count
        // as missing and keep their presets.
        if (line.size() > kEvaluationLineMax) line.resize(kEvaluationLineMax);
        EvaluationLine e;
        // Lines without two names, empty ones included, are skipped and the run continues with the
        // next line.
        if (ParseEvaluationLine(line, e)) evaluate(e);
    }
}

// Levels are held as integers in hundredths: 1234 is written as 12.34. Every value is followed by
// a tab, the last one too; the caller ends the row.
void WriteLevels(std::FILE* f, const int16_t* spectrum, int count) {
    for (int i = 0; i < count; ++i) std::fprintf(f, "%.2f\t", spectrum[i] / 100.0);
}

// The long-term spectrum of every channel of the current array over the selection.
void WriteArraySpectra(std::FILE* f, const CKelvoraView& view) {
    // Record 0 supplies the sampling rate for the frequency column, whichever array is current.
    FeatExtr& first = AnalysisRecord(0);
    const MicArray& a = myMicArray[std::clamp(curArray, 0, kMicArrays - 1)];
    // The declared channel count is limited to the signals actually held, since the loop below
    // indexes signals directly.
    const int channels = std::min(a.N_arraysignals, static_cast<int>(a.signals.size()));
    std::vector<std::array<int16_t, kLongTermSpectrumSize>> spectra(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        ComputeLongTermSpectrum(first, a.signals[c], view.selection.start, view.selection.end,
                                spectra[c].data());
    if (f == nullptr) return;
    for (int i = 0; i < kLtasArrayLines; ++i) {
        // The first column is the frequency of the row: at 16 kHz row 1 is 31.25 Hz and row 2 is
        // 62.5 Hz. One column per channel follows.
        std::fprintf(f, "%.2f\t", i * DisplayRecord(first).sampfreq / 512.0);
        for (const auto& s : spectra) std::fprintf(f, "%.2f\t", s[i] / 100.0);
        std::fputs("\n", f);
    }
}

// One spectrum of the current signal over the selection, or one per label of tier 0.
void WriteSignalSpectra(std::FILE* f, const CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    const double sr = shown.sampfreq;
    int16_t spectrum[kLongTermSpectrumSize];
    const LabelTier& tier = labelTiers[0];
    // Without labels the table runs downwards, one frequency and its level per row, over the
    // selection. With labels it is turned round: frequencies across the top, one row per label,
    // and the selection's limits no longer matter.
    if (tier.nLabels <= 0) {
        ComputeLongTermSpectrum(rec, shown.samples, view.selection.start, view.selection.end,
                                spectrum);
        if (f == nullptr) return;
        for (int i = 0; i < kLongTermSpectrumBins; ++i)
            std::fprintf(f, "%.2f\t%.2f\n", i * sr / 512.0, spectrum[i] / 100.0);
        return;
    }
    if (f != nullptr) {
        // The leading tab leaves the cell above the label names empty, so that the frequencies
        // line up with the levels below them.
        std::fputs("\t", f);
        for (int i = 0; i < kLongTermSpectrumBins; ++i) std::fprintf(f, "%.2f\t", i * sr / 512.0);
        std::fputs("\n", f);
    }
    // The label count is capped at the tier's capacity to keep the index within its arrays.
    const int labels = std::min(tier.nLabels, tier.capacity);
    for (int k = 0; k < labels; ++k) {
        // Label times are in seconds and become sample positions, with the fraction cut off: 0.25
        // s at 16 kHz is sample 4000.
        const int first = static_cast<int>(tier.ti[k] * sr);
        const int last = static_cast<int>(tier.tf[k] * sr);
        ComputeLongTermSpectrum(rec, shown.samples, first, last, spectrum);
        if (f == nullptr) continue;
        std::fprintf(f, "%s %s\t", tier.labelColumns[k][1].c_str(),
                     tier.labelColumns[k][2].c_str());
        WriteLevels(f, spectrum, kLongTermSpectrumBins);
        std::fputs("\n", f);
    }
}

// The source-power table and the source activity table of the extra channels.
void WriteSourceFiles(const std::string& path, const std::string& activityPath, int channels,
                      int blocks) {
    const MicArray& a = myMicArray[0];
    // Channels may hold fewer blocks than the table has rows; a block outside the vector reads as
    // 0, so the rows keep their full width. The channel index itself is not checked here: the
    // caller must ensure that extraPower and extraThreshold hold `channels` entries.
    auto value = [&a](int c, int b) -> int16_t {
        const std::vector<int16_t>& v = a.extraPower[c];
        return b >= 0 && static_cast<size_t>(b) < v.size() ? v[b] : 0;
    };
    // Opens a table and writes its threshold line; null (after the message) when it cannot.
    auto open = [&](const std::string& file, const char* message) {
        CFile f(std::fopen(file.c_str(), "w"));
        if (!f) {
            ui::MessageBox(message);
            return f;
        }
        for (int c = 0; c < channels; ++c) std::fprintf(f.get(), "%d\t", a.extraThreshold[c]);
        std::fputs("\n", f.get());
        return f;
    };
    {
        CFile f = open(path, "Can't open -sourcepow.txt file.");
        // When the first table cannot be opened the second is not attempted, so the user sees one
        // message at most.
        if (!f) return;
        for (int b = 0; b < blocks; ++b) {
            for (int c = 0; c < channels; ++c) std::fprintf(f.get(), "%d\t", value(c, b));
            std::fputs("\n", f.get());
        }
    }
    CFile f = open(activityPath, "Can't open -source.txt file.");
    if (!f) return;
    for (int b = 0; b < blocks; ++b) {
        int active = 0;
        for (int c = 0; c < channels; ++c) {
            // A source is active only strictly above its threshold. With thresholds 50 and 50, the
            // values 50 and 51 give the row 0, 1 and then the count 1.
            const bool on = value(c, b) > a.extraThreshold[c];
            active += on ? 1 : 0;
            std::fputs(on ? "1\t" : "0\t", f.get());
        }
        std::fprintf(f.get(), "%d\n", active);
    }
}

}  // namespace

// Needs two names separated by white space, so a name cannot contain a space itself; the three
// numbers after them are optional, in order. "ref.txt det.txt 3 0.5" sets code 3 and start 0.5 and
// leaves the end at its preset.
bool ParseEvaluationLine(const std::string& line, EvaluationLine& out) {
    std::istringstream in(line);
    out = EvaluationLine{};
    if (!(in >> out.reference >> out.detected)) return false;
    // Like the list's scanf: what is missing keeps its preset.
    int code = 0;
    // A failed extraction can store 0 in its target, so each number goes through a local and is
    // copied only on success. Reading straight into `out` would wipe the preset.
    if (!(in >> code)) return true;
    out.code = code;
    double start = 0.0;
    if (!(in >> start)) return true;
    out.start = start;
    double end = 0.0;
    if (in >> end) out.end = end;
    return true;
}

// Replaces each run of zeros that follows a non-zero sample by a straight line, in place. The last
// sample before the run is redrawn too, the line starting one sample earlier: 100, 90, 0, 0, 60
// has its run at 2 to 3, anchor 0 and 4 steps, and becomes 100, 90, 80, 70, 60. Zeros at the very
// start of the signal have nothing before them and stay.
void FixCaptureErrors(FrameTrack& q, int n) {
    n = std::min(n, static_cast<int>(q.size()));
    int j = 1;
    while (j < n) {
        if (q[j] != 0 || q[j - 1] == 0) {
            ++j;
            continue;
        }
        int i = j + 1;
        while (i < n && q[i] == 0) ++i;
        // At the signal's start the line is anchored at the first sample; a run
        // reaching the end heads for the value before it.
        const int anchor = std::max(j - 2, 0);
        // Both ends are read before the loop, which overwrites q[j - 1] and, for a run starting at
        // sample 1, the anchor as well.
        const float from = q[anchor];
        // For a run up to the end, 100, 90, 0, 0 heads for 90 in 4 steps and becomes 100, 97, 95,
        // 92, fractions being cut off.
        const float to = i < n ? q[i] : q[j - 1];
        // At least 2, because i is beyond j and the anchor is before it, so the division is always
        // defined.
        const float steps = static_cast<float>(i - anchor);
        for (int k = j - 1; k < i; ++k)
            q[k] =
                static_cast<int16_t>(from + static_cast<float>(k - anchor) * (to - from) / steps);
        // Sample i is non-zero and ended the run, so the next run can start at i + 1 at the
        // earliest.
        j = i + 1;
    }
}

void OnBatchSoundIntervalDetection(CKelvoraView& view) {
    if (!ChooseBatchList(kIntervalListFilter)) return;
    SetTitle(view, "Batch direction-based sound interval detection...");
    if (BatchDirectionSoundIntervalDetection(dlgFilePath, paramDir) == 0)
        ui::MessageBox("Batch finished!");
}

void OnSaveArraySignalsWav(CKelvoraView&) {
    if (numArrays <= 0 || !myMicArray.Exists()) return;
    const int k = std::clamp(curArray, 0, kMicArrays - 1);
    const MicArray& a = myMicArray[k];
    SaveArraySignalsWav(a.folder, a.baseName + "-s", k);
}

void OnMultiSoundLocalization(CKelvoraView&) {
    if (numArrays <= 1 || !myMicArray.Exists()) return;
    const MicArray& a = myMicArray[0];
    // The block length divides the sample count below, so an array that has none set must stop
    // here.
    if (a.BLOCK_LENGTH <= 0) return;
    EvaluateMultiArrayLocalization(a.nstotal / a.BLOCK_LENGTH);
}

void OnSaveSourceInfoOld(CKelvoraView&) {
    const DisplayRecord first = ShownRecord(0);
    if (first.nChannels < kFirstExtraChannel || !myMicArray.Exists()) return;
    // The fifteenth channel is the first extra one: 16 channels give 2 extra, stored at indices 0
    // and 1 of the array's extra vectors.
    const int channels = first.nChannels - (kFirstExtraChannel - 1);
    MicArray& a = myMicArray[0];
    // The loader fills no extra channels: without their values nothing is written.
    if (static_cast<int>(a.extraPower.size()) < channels ||
        static_cast<int>(a.extraThreshold.size()) < channels || a.BLOCK_LENGTH <= 0)
        return;
    // Only whole blocks count: 1000 samples in blocks of 160 give 6 rows. Record 0 takes this
    // number as its frame count as well.
    const int blocks = a.nstotal / a.BLOCK_LENGTH;
    SetFrameCount(AnalysisRecord(0), blocks);
    a.soundlocDir = paramDir + "soundloc/SOURCE/";
    // The parent folder is created before the one inside it.
    sys::CreateFolder(paramDir + "soundloc/");
    sys::CreateFolder(a.soundlocDir);
    const std::string stem = a.soundlocDir + first.wavBase;
    WriteSourceFiles(stem + "-sourcepow.txt", stem + "-source.txt", channels, blocks);
}

void OnBatchSoundLocalization(CKelvoraView& view) {
    if (!ChooseBatchList(kArrayListFilter)) return;
    // The window keeps the title of the recording it shows.
    BatchCounts counts;
    view.ShowStatus("Batch sound localization running ...");
    if (BatchSoundLocalization(dlgFilePath, paramDir, &counts) != 0) return;
    view.ShowStatus("Batch sound localization finished: " + std::to_string(counts.done) +
                    " recordings localised, " + std::to_string(counts.skipped) +
                    " entries skipped (named on standard error).");
    ui::MessageBox("Batch array list file finished!");
}

void OnBatchSoundSeparation(CKelvoraView& view) {
    if (OfflineArrayJobRunning(0)) return;
    const std::string list = AskForList(kArrayListFilter);
    if (list.empty()) return;
    // Reached only with a list in hand, so cancelling leaves the suppressor's settings and the
    // tracker's buffers untouched. Otherwise the settings are read again from the configuration
    // file and the buffers are renewed before the job starts.
    if (arrayNoiseSuppressor.Exists())
        arrayNoiseSuppressor->ReadBnsConfig(sys::ConfigDir() + "config-noisesuppression.txt");
    if (myAudioTracker.Exists()) {
        myAudioTracker->FreeBuffers();
        myAudioTracker->AllocBuffers();
    }
    dlgFilePath = list;
    SetTitle(view, dlgFilePath);
    if (BatchSoundSeparationByDirection(dlgFilePath, paramDir) == 0)
        ui::MessageBox("Batch array list file finished!");
}

void OnEvaluateSoundIntervalDetection(CKelvoraView&) {
    RunEvaluationList(kIntervalEvaluationFilter, [](const EvaluationLine& e) {
        EvaluateSoundIntervalDetection(e.reference, e.detected, e.code, e.start, e.end);
    });
}

void OnEvaluateHeadOrientation(CKelvoraView&) {
    RunEvaluationList(kHeadEvaluationFilter, [](const EvaluationLine& e) {
        EvaluateHeadOrientation(e.reference, e.detected, e.code, e.start, e.end);
    });
}

void OnCompileSoundLocResults(CKelvoraView&) {
    const std::string list = AskForList(kCompileFilter);
    if (list.empty()) return;
    dlgFilePath = list;
    if (CompileSoundLocResults(dlgFilePath) == 0)
        ui::MessageBox("Compilation of sound localization results finished!");
    else
        ui::MessageBox("Error during compiling list of sound localization results!");
}

void OnLongTermAvgSpectrum(CKelvoraView& view) {
    // Without the file the spectra are still computed.
    CFile out(std::fopen("ltas.txt", "w"));
    if (!SelectionUsable(view)) return;
    if (numArrays > 0 && myMicArray.Exists())
        WriteArraySpectra(out.get(), view);
    else
        WriteSignalSpectra(out.get(), view);
}

void OnLongTermPowerPitch(CKelvoraView& view) {
    CFile out(std::fopen("ltp.txt", "w"));
    if (!SelectionUsable(view)) return;
    // Both results are in hundredths, so 6012 is written as 60.12; power goes on the first line
    // and pitch on the second.
    int16_t power = 0;
    int16_t pitch = 0;
    const int tier = std::clamp(curLabelTier, 0, kLabelTierCount - 1);
    ComputeLongTermPowerPitch(CurrentRecord(), labelTiers[tier], view.selection.start,
                              view.selection.end, power, pitch);
    if (out) std::fprintf(out.get(), "%.2f\n%.2f\n", power / 100.0, pitch / 100.0);
}

void OnFixCaptureErrors(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    if (DisplayRecord(rec).nChannels <= 0) return;
    FixCaptureErrors(EditedSamples(rec), DisplayRecord(rec).nstotal);
    // The samples have changed, so the spectrogram is marked stale along with the panels. The
    // flags must be set before DrawPanels, which does the painting.
    view.spectrogramDirty = 1;
    view.redrawAll = 1;
    view.paintReason = kPaintCaptureErrorsFixed;
    view.DrawPanels();
}

void OnMusicFrame(CKelvoraView&) {}

// The room geometry is read before the dialog, so it is refreshed even when the user cancels. The
// cleared area starts below the frame panel when that is shown: with displaysTop 40, showFrame 1
// and a height of 120 it starts at 170, with showFrame 0 at 40.
void OnOpenHumanTrackerFile(CKelvoraView& view) {
    ReadRoomGeometry(sys::ConfigDir() + "roomgeometry.txt");
    const ui::FileDialogResult chosen =
        ui::OpenFileDialog(kHumanTrackerFilter, std::string_view{}, "*");
    if (!chosen.ok) return;
    dlgFilePath = chosen.path;
    if (ReadFrameHumanTrack(dlgFilePath) == 0) return;
    // Nothing read: the area below the top displays is cleared.
    view.layoutY = view.displaysTop + view.showFrame * (view.panelRects[kSlotFrame].height + 10);
    view.clientRect = view.GetClientRect();
    gdi::Dc& dc = view.ClientDc();
    // Pen and brush both have the background colour, so the rectangle leaves no visible outline.
    dc.SelectPen(&view.penBackground);
    dc.SelectBrush(&view.brushBackground);
    dc.Rectangle(view.clientRect.left, view.layoutY, view.clientRect.right, view.clientRect.bottom);
}

void RegisterArrayCommands(CKelvoraView& view) {
    struct Entry {
        int id;
        void (*run)(CKelvoraView&);
    };
    static constexpr Entry kCommands[] = {
        {kIdBatchSoundIntervalDetection, OnBatchSoundIntervalDetection},
        {kIdSaveArraySignals, OnSaveArraySignalsWav},
        {kIdMultiSoundLocalization, OnMultiSoundLocalization},
        {kIdSaveSourceInfo, OnSaveSourceInfoOld},
        {kIdBatchSoundLocalization, OnBatchSoundLocalization},
        {kIdBatchSoundSeparation, OnBatchSoundSeparation},
        {kIdEvaluateSoundIntervalDetection, OnEvaluateSoundIntervalDetection},
        {kIdEvaluateHeadOrientation, OnEvaluateHeadOrientation},
        {kIdCompileSoundLocResults, OnCompileSoundLocResults},
        {kIdLongTermAvgSpectrum, OnLongTermAvgSpectrum},
        {kIdLongTermPowerPitch, OnLongTermPowerPitch},
        {kIdFixCaptureErrors, OnFixCaptureErrors},
        {kIdSaveMusicFrame, OnMusicFrame},
        {kIdOpenHumanTrackerFile, OnOpenHumanTrackerFile},
    };
    ui::CommandMap& c = view.Commands();
    // The function pointer is copied into each handler, while the view is held by reference and
    // must outlive the command map.
    for (const Entry& e : kCommands) c.On(e.id, [&view, run = e.run] { run(view); });
}

}  // namespace kelvora
