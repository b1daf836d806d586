// The analysis commands that work through lists: the two wave-list
// extractions, which run as list jobs off the window's thread and record
// unreadable waves in "errorlist.txt" in the parameter folder. Also the registration of every
// analysis command.
#include <cstdio>
#include <functional>
#include <string>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/power_thresholds.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/post_process.h"
#include "base/c_file.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "batch/job_ledger.h"
#include "dsp/signal_filters.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/ui/dialogs.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/window/kelvora_view.h"
#include "view/window/list_job.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

constexpr char kWaveListFilter[] = "wav list file (*.txt)|*.txt|All files(*,*)|*.*||";
constexpr char kErrorListName[] = "errorlist.txt";
constexpr char kListExtractionFinished[] = "List's parameter calculation finished!";
constexpr char kListBestPathFinished[] = "List's best path processing finished!";

using File = CFile;

bool EndsWith(const std::string& s, const char* suffix) {
    const std::string_view tail(suffix);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Appends one unreadable wave to an error list; a list that cannot be opened
// loses the line and the run goes on.
void RecordUnreadable(std::FILE* errors, const std::string& wave) {
    if (errors != nullptr) std::fprintf(errors, "%s\n", wave.c_str());
}

// The steps both list commands take after a wave is read: the analysis
// settings of a list run (the analysis window from the panel's spin, read
// before the job) and the frame count.
void PrepareListRecord(FeatExtr& rec, int analysisWindowSpin) {
    SetAnalysisMode(rec, 0);
    SetF0WindowSetting(rec, AnalysisFrameLength(analysisWindowSpin, DisplayRecord(rec).sampfreq));
    UpdateFrameCount(rec);
}

// Runs `each` on every wave of the list as a list job in record 0: a wave
// that cannot be read goes into the error list (appended when `appendErrors`)
// and is skipped with a line on stderr; the job ends with the counting status
// and `finished` in a box.
void RunWaveListJob(CKelvoraView& view, const char* name, const WaveList& list, bool appendErrors,
                    const char* finished, std::function<void(FeatExtr&)> each) {
    const int spin = view.PanelSpin(kSpinAnalysisWindow).GetPos();
    BatchJob job;
    const BatchWorker worker = [list, appendErrors, spin, name, each](BatchJob& job) {
        File errors(std::fopen((paramDir + kErrorListName).c_str(), appendErrors ? "a" : "w"));
        FeatExtr& rec = AnalysisRecord(0);
        JobLedger ledger(name);
        for (size_t i = 0; i < list.waves.size(); ++i) {
            ReportEntry(job, i + 1, list.waves.size());
            const std::string& wave = list.waves[i];
            if (ReadWave(rec, wave, false, 0) != 0) {
                RecordUnreadable(errors.get(), wave);
                ledger.Skipped(wave, WhyUnreadable(wave));
                continue;
            }
            PrepareListRecord(rec, spin);
            each(rec);
            ledger.Written();
        }
        ledger.Close(job);
        return 0;
    };
    StartListJob(view, name, std::move(job), worker, [&view, finished](BatchJob& done, int result) {
        view.SetStatusMessage(done.status);
        if (result != kListJobStopped) ui::MessageBox(finished);
    });
}

}  // namespace

bool ReadWaveList(const std::string& path, WaveListFolder rule, WaveList& list) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    list = WaveList{};
    std::string line;
    std::string first;
    in.ReadLine(first);
    const bool firstIsWave = rule == WaveListFolder::kFirstLineOrList &&
                             (EndsWith(first, ".wav") || EndsWith(first, ".raw"));
    // The list's own folder is "" (the current one) for a list named without one.
    list.folder = firstIsWave ? sys::SplitPath(path).folder : first;
    if (!list.folder.empty() && !sys::IsSeparator(list.folder.back())) list.folder += '/';
    auto add = [&list](const std::string& name) {
        if (name.empty()) return;
        list.waves.push_back(list.folder + name + (EndsWith(name, ".wav") ? "" : ".wav"));
    };
    if (firstIsWave) add(first);
    while (in.ReadLine(line)) add(line);
    return true;
}

void OnListFrameFeatureExtraction(CKelvoraView& view) {
    const std::string listPath = AskForList(kWaveListFilter);
    if (listPath.empty()) return;
    WaveList list;
    if (!ReadWaveList(listPath, WaveListFolder::kFirstLine, list)) return;
    RunWaveListJob(view, "frame parameters", list, false, kListExtractionFinished,
                   [](FeatExtr& rec) {
                       const DisplayRecord shown(rec);
                       ClearResidual(rec);
                       // Hum and DC would raise the power of every frame.
                       FrameTrack& samples = EditedSamples(rec);
                       CutDcAndLowFrequency(shown.nstotal, samples.data(), samples.data());
                       ResizeFrameArrays(rec, shown.nframes);
                       ExtractFrameFeatures(rec, shown.samples, shown.nstotal);
                       MarkExtractedFamiliesValid(RecordOptions(rec));
                       PostProcessFeatures(rec);
                       const std::string prefix = paramDir + shown.wavBase;
                       SaveFrameParameters(rec, prefix, shown.nframes);
                       const AnalysisCommandWorkers& w = GetAnalysisCommandWorkers();
                       if (w.saveAndroidMotion)
                           w.saveAndroidMotion(rec, prefix + "-motion.txt", shown.nframes);
                   });
}

void OnListBestF0Path(CKelvoraView& view) {
    const std::string listPath = AskForList(kWaveListFilter);
    if (listPath.empty()) return;
    WaveList list;
    if (!ReadWaveList(listPath, WaveListFolder::kFirstLineOrList, list)) return;
    RunWaveListJob(view, "best F0 path", list, true, kListBestPathFinished, [](FeatExtr& rec) {
        const DisplayRecord shown(rec);
        ResizeFrameArrays(rec, shown.nframes);
        LoadFrameParameters(rec, shown.wavBase, shown.nframes - 1);
        if (shown.options.f0candState > 0) {
            SetConfiguredPowerThresholds(rec);
            ComputeSubBandsFor(rec, SubBandReader::kPostProcessing);
            PostProcessFeatures(rec);
        }
        SaveFrameParameters(rec, paramDir + shown.wavBase, shown.nframes);
    });
}

}  // namespace kelvora
