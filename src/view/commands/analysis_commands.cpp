// Frame feature extraction of the open recording, the segmentation commands
// and the per-segment analyses of the current tier.
#include "view/commands/analysis_commands.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/frame/frame_analysis.h"
#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/segment/segment_analysis.h"
#include "analysis/segment/utterance_segmentation.h"
#include "analysis/segment/utterance_segmentation_file.h"
#include "analysis/track/post_process.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "base/c_file.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/process.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/initial_update.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Callbacks shared by the commands here and replaced as a set by SetAnalysisCommandWorkers. A
// member may be empty, so OnSegmentEyeBlink tests each one before calling it.
AnalysisCommandWorkers workers;

// Pause after each extraction thread starts, ms, so that the threads of an
// array do not all begin their first frames at once.
constexpr int kThreadStartPauseMs = 200;
// The longest view that a tier read without a signal opens with, s.
constexpr float kTierOnlyViewSeconds = 25.0f;
// Rows of the track groups a sized record holds (ResizeFrameArrays).
constexpr size_t kF0CandidateTracks = 16;
constexpr int kFrameMargin = 10;  // frames a track holds beyond the frame count

constexpr char kNoWaveForExtraction[] = "No waveforms opened for Feature Extraction!";
constexpr char kExtractionStillRunning[] = "Feature extraction is still running.";
constexpr char kCalculating[] = "Calculating parameters ...";
constexpr char kNoWaveForSegmentation[] =
    "No waveform opened for automatic utterance segmentation!";
constexpr char kCannotSaveUtterances[] = "Can't save utterance segmentation file!!";
constexpr char kNoWaveForFrame[] = "No waveform opened for saving frame feature!";
constexpr char kNoFaceData[] = "No face data available for automatic eye blink segmentation!";
constexpr char kTooManyTiers[] = "No more label tiers can be opened.";

using File = CFile;

FeatExtr& CurrentRecord() {
    return AnalysisRecord(CurrentRecordIndex());
}

// The current microphone array while arrays are loaded, else null.
const MicArray* LoadedArray() {
    // Null also covers an array index out of range; OnFrameFeatureExtraction then works on record
    // 0 alone.
    if (numArrays < 1 || !myMicArray.Exists() || curArray < 0 || curArray >= kMicArrays)
        return nullptr;
    return &myMicArray[curArray];
}

// Frames every per-frame track of the record holds (0 before its first sizing).
int FramesHeld(const DisplayRecord& rec) {
    // Guards the access to f0cand[0] below and reports a record that was never sized as holding
    // nothing, which makes the caller size it.
    if (rec.f0cand.size() < kF0CandidateTracks) return 0;
    // The shortest track decides, and vfflags has five entries per frame. Tracks of 1010 entries
    // with 5050 flags hold 1010 - 10 = 1000 frames.
    const size_t held = std::min(
        {rec.power.size(), rec.frameState.size(), rec.f0cand[0].size(), rec.vfflags.size() / 5});
    return std::max(static_cast<int>(held) - kFrameMargin, 0);
}

// A frame index as seconds.
double FrameSeconds(const DisplayRecord& rec, int frame) {
    // frameshift is in samples: frame 100 with a shift of 80 at 16000 Hz is at 0.5 s. The cast
    // comes first so that the whole expression is computed in double.
    return static_cast<double>(frame) * rec.frameshift / rec.sampfreq;
}

// Frames 1 .. frames - 2 of the state track can be scanned.
int ScannableFrames(const DisplayRecord& rec, int frames) {
    // The caller's frame count may exceed the track, and the scan reads one frame ahead, so the
    // smaller of the two limits it.
    return std::min(frames, static_cast<int>(rec.frameState.size()));
}

bool WriteText(const std::string& path, const std::string& text) {
    // Binary mode keeps each "\n" a single byte on any platform.
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    return std::fwrite(text.data(), 1, text.size(), f.get()) == text.size();
}

// Writes one "syllsegm" row per stretch between the boundaries and the last
// stretch up to the end of the signal.
int WriteBoundaryRows(const std::string& path, const DisplayRecord& rec,
                      const std::vector<int>& boundaries, const char* rowFormat) {
    // The boundaries must ascend. Each row starts where the previous one ended, so N boundaries
    // give N + 1 rows: 0.5 and 1.2 in a signal of 2 s give 0 to 0.5, 0.5 to 1.2 and 1.2 to 2.
    // Without boundaries one row spans the whole signal.
    std::string text;
    char row[128];
    double previous = 0.0;
    for (int frame : boundaries) {
        const double t = FrameSeconds(rec, frame);
        std::snprintf(row, sizeof row, rowFormat, previous, t);
        text += row;
        previous = t;
    }
    // The last end comes from the sample count, not from the frames, so the rows reach the true
    // end of the signal.
    std::snprintf(row, sizeof row, rowFormat, previous,
                  static_cast<double>(rec.nstotal) / rec.sampfreq);
    text += row;
    return WriteText(path, text) ? 0 : 1;
}

// Each command that adds a tier needs a free place for it.
bool TierPlaceFree() {
    // nLabelTiers doubles as the index of the next free tier, so this test is also the bounds
    // check for labelTiers[nLabelTiers].
    return nLabelTiers >= 0 && nLabelTiers < kLabelTierCount;
}

}  // namespace

void SetAnalysisCommandWorkers(AnalysisCommandWorkers w) {
    workers = std::move(w);
}
const AnalysisCommandWorkers& GetAnalysisCommandWorkers() {
    // A reference to the shared set, so a later SetAnalysisCommandWorkers changes what its holder
    // sees.
    return workers;
}

short AnalysisFrameLength(int spinMs, float fs) {
    // Rounded to the nearest sample and limited to what a short holds: 25 ms at 16000 Hz is 400,
    // while 1000 ms at 48000 Hz is cut from 48000 to 32767. A negative setting gives 0.
    const long samples = std::lround(static_cast<double>(spinMs) * fs / 1000.0);
    return static_cast<short>(std::clamp<long>(samples, 0, SHRT_MAX));
}

int WriteSyllableSegmentation(const std::string& path, const FeatExtr& record, int frames) {
    const DisplayRecord rec(record);
    const FrameTrack& code = rec.frameState;
    const int n = ScannableFrames(rec, frames);
    // A code of exactly 5 is neither inside nor outside a syllable.
    constexpr int kMid = 5;
    std::vector<int> boundaries;
    // Both neighbours are read, so the first and last frames are left out; fewer than three frames
    // give no boundary.
    for (int i = 1; i <= n - 2; ++i) {
        // The boundaries are the first and the last frame above the middle code. Codes 0 0 9 9 9 0
        // give frames 2 and 4, while a rise through the middle, 0 5 9, gives none.
        const bool begins = code[i] > kMid && code[i - 1] < kMid;
        const bool ends = code[i + 1] < kMid && code[i] > kMid;
        // A syllable one frame long begins and ends at once but adds a single boundary, which
        // avoids an empty row.
        if (begins || ends) boundaries.push_back(i);
    }
    return WriteBoundaryRows(path, rec, boundaries, "syllsegm\t%.3f\t%.3f\t\n");
}

int WriteSpectralChangeSegmentation(const std::string& path, const FeatExtr& record, int frames) {
    const DisplayRecord rec(record);
    constexpr int kBoundaryMark = 10;
    // The marks must already be in specPeaks; OnSpectralChangeSegmentation runs
    // ComputeSpectralChange before it calls this.
    const int n = std::min(frames, static_cast<int>(rec.specPeaks.size()));
    std::vector<int> boundaries;
    for (int i = 1; i <= n - 2; ++i) {
        if (rec.specPeaks[i] == kBoundaryMark) boundaries.push_back(i);
    }
    return WriteBoundaryRows(path, rec, boundaries, "syllsegm\t%.4f\t%.4f\t\n");
}

void OnFrameFeatureExtraction(CKelvoraView& view) {
    // Record 0 stands for the whole view: without channels there, nothing is started, even with an
    // array loaded.
    if (ShownRecord(0).nChannels == 0) {
        ui::MessageBox(kNoWaveForExtraction);
        return;
    }
    const int spinMs = view.PanelSpin(kSpinAnalysisWindow).GetPos();
    const MicArray* array = LoadedArray();
    // `k` indexes the array's signals as well as the shown records, so the smaller count limits
    // it.
    const int records = array != nullptr
                            ? std::min(static_cast<int>(array->signals.size()), ShownRecordCount())
                            : 1;
    std::vector<WorkerId> started;
    bool skippedBusy = false;
    for (int k = 0; k < records; ++k) {
        FeatExtr& rec = AnalysisRecord(k);
        const DisplayRecord shown(rec);
        // A second thread writing the same tracks would corrupt them.
        if (shown.busy != 0 || (k < 2 && RecordBusy(view, k))) {
            // A busy record does not hold back the others; the flag only chooses the status text
            // at the end.
            skippedBusy = true;
            continue;
        }
        // A negative length clears nothing.
        if (array == nullptr && shown.nstotal > 0) ClearResidual(rec);
        // The window is set in milliseconds, so its length in samples is worked out anew from each
        // record's own sampling rate.
        SetF0WindowSetting(rec, AnalysisFrameLength(spinMs, shown.sampfreq));
        SetAnalysisMode(rec, 2);
        if (array != nullptr && shown.samples.empty()) ResizeSignal(rec, shown.nstotal);
        const int frames = FrameCount(shown);
        if (array != nullptr) SetFrameCount(rec, frames);
        // Sizing has to be finished before the thread starts writing to these tracks. A record
        // that already holds enough frames is left as it is.
        if (FramesHeld(shown) < frames) ResizeFrameArrays(rec, frames);

        // Busy from now on, so that timer 2 and a second press see the record
        // as worked on before the thread has begun.
        SetBusy(rec, 1);
        const WorkerId id = StartFrameFeatureExtractionThread(k);
        if (id == 0) {
            // No thread will clear the mark in this case, and a record left busy would be skipped
            // at each later press.
            SetBusy(rec, 0);
            continue;
        }
        started.push_back(id);
        // The pause blocks this handler: eight started records take 1.6 s before the panels are
        // laid out.
        sys::SleepMs(kThreadStartPauseMs);
        // List mode: the caller uses the features as soon as this returns.
        if (array == nullptr && view.noFileDialog == 1) JoinWorker(id);
        // Valid from the start, so that the panels appear at once and fill
        // while the thread runs.
        MarkExtractedFamiliesValid(RecordOptions(rec));
    }
    // When nothing was started, the view, its panels and its list of threads stay as they were.
    if (started.empty()) {
        if (skippedBusy) view.ShowStatus(kExtractionStillRunning);
        return;
    }
    view.extractionThreads = std::move(started);

    view.StartExtractionTimer();
    // These three panels follow their settings in both directions, so a setting of 0 hides the
    // panel. The two below are only ever switched on: one already shown stays.
    view.showF0 = view.panelPitchSetting;
    view.showAutocorrelation = view.panelAutocorrSetting;
    view.showPower = view.panelPowerSetting;
    if (view.showMcepSpectrogram == 0) view.showMcepSpectrogram = view.panelMcepSetting;
    if (view.showFrame == 0) view.showFrame = view.panelFrameSetting;
    view.ClearView();
    view.UpdateLayout();
    // If some records started and others were busy, the busy message wins.
    view.ShowStatus(skippedBusy ? kExtractionStillRunning : kCalculating);
}

void OnSaveCurrentFrame(CKelvoraView& view) {
    const DisplayRecord rec = ShownRecord(CurrentRecordIndex());
    if (rec.nChannels == 0) {
        view.ShowStatus(kNoWaveForFrame);
        return;
    }
    // The stored cursor value counts hundredths of the time printed: 12345 gives
    // "-123.450-frm.txt" as the name ending and 123.45 in the first row. The cursor only labels
    // the file; it does not choose the frame.
    const double t = view.cursorSample / 100.0;
    char name[64];
    std::snprintf(name, sizeof name, "-%.3f-frm.txt", t);
    const std::string path = paramDir + rec.wavBase + name;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        std::fprintf(stderr, "Can't open file: %s!\n", path.c_str());
        return;
    }
    // The last frame the record's analysis worked on: its raw window with the
    // LPC residual, and its spectrum with the residual's normalised
    // autocorrelation.
    const FrameAnalysis& a = rec.analysis;
    // Limits the loops below to the analysis buffers; a negative frame length gives no rows.
    const int rows = std::clamp<int>(rec.framelength, 0, FrameAnalysis::kBuffer);
    double signalEnergy = 0.0;
    double residualEnergy = 0.0;
    for (int j = 0; j < rows; ++j) {
        signalEnergy += a.f0Frame[j] * a.f0Frame[j];
        residualEnergy += a.residualCopy[j] * a.residualCopy[j];
    }
    std::FILE* out = f.get();
    std::fprintf(out, "%s\t%.2f\n", rec.wavBase.c_str(), t);
    std::fprintf(out, "%.2f\t", a.powerDb);
    // The ratio of signal to residual energy in dB: 1000 against 10 gives 20.00. Both must be
    // positive for the division and the logarithm, so a silent frame gets the fixed -90.00.
    if (signalEnergy > 0.0 && residualEnergy > 0.0)
        std::fprintf(out, "%.2f\n", 10.0 * std::log10(signalEnergy / residualEnergy));
    else
        std::fprintf(out, "-90.00\n");
    for (int j = 0; j < rows; ++j)
        std::fprintf(out, "%.2f\t%.2f\n", a.f0Frame[j], a.residualCopy[j]);
    std::fprintf(out, "\n");
    // The same number of rows as in the block above, but here the index is a spectrum bin and an
    // autocorrelation lag instead of a sample.
    for (int j = 0; j < rows; ++j)
        std::fprintf(out, "%.3f\t%.3f\n", a.spectrumDb[j], a.residualAcf[j]);
    std::fprintf(out, "\n");
}

void OnUtteranceSegmentation(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (shown.nChannels == 0 || shown.frameshift <= 0) {
        view.ShowStatus(kNoWaveForSegmentation);
        return;
    }
    const DisplayRecord::Options& o = shown.options;
    const int frames = FrameCount(shown);
    // The options are divided by 1000, so a stored 300 is passed as 0.3. The after-roll goes first
    // and the pre-roll last; all four are plain numbers, so the compiler would not notice a swap.
    SegmentUtterances(rec, frames, o.afterRoll / 1000.0, o.pauseDur / 1000.0,
                      o.minUtteranceDur / 1000.0, o.preRoll / 1000.0);
    const std::string path = shown.wavDir + shown.wavBase + "-autoseg.ctr";
    // A failed write returns before the view is touched, so the label command below never runs on
    // a file that was not written.
    if (WriteUtteranceSegmentation(path, rec, frames, globalStartTime, shown.wavDir) != 0) {
        ui::MessageBox(kCannotSaveUtterances);
        return;
    }
    view.showUtteranceStates = 1;
    // The result comes in through the ordinary label command instead of ReadSegmentationTier, so
    // the path and its flag must be set before the call.
    dlgFilePath = path;
    view.openLabelFromPath = 1;
    view.OnOpenLabel();
}

void OnFixUtteranceSegmentation(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (shown.nChannels == 0 || shown.frameshift <= 0) {
        view.ShowStatus(kNoWaveForSegmentation);
        return;
    }
    // Changes the record and redraws; unlike OnUtteranceSegmentation, this command does not itself
    // write a label file or open a tier.
    FixUtteranceSegmentation(rec, FrameCount(shown));
    view.redrawAll = 1;
    view.DrawPanels();
}

// Reads a segmentation file just written into the next free tier, which
// becomes the current one.
bool ReadSegmentationTier(CKelvoraView& view, const std::string& path) {
    if (!TierPlaceFree()) {
        view.ShowStatus(kTooManyTiers);
        return false;
    }
    LabelTier& tier = labelTiers[nLabelTiers];
    // The file is read into the place just past the last tier, which is counted only after
    // success. A failed read leaves the count alone, and the next command uses the place again.
    if (tier.ReadLabelFile(path, 0, 0.0) != 0) return false;
    view.paintReason = kPaintSegmentationTier;
    ++view.tierPanelCount;
    // Taken before the count goes up: with two tiers open, the new one has index 2 and the count
    // becomes 3.
    curLabelTier = nLabelTiers;
    ++nLabelTiers;
    // Row, segment and column referred to the previous tier and may not exist in this one.
    view.firstListRow = 0;
    view.selectedSegment = 0;
    view.editColumn = 0;
    if (view.showEditPanels == 0) view.showEditPanels = 1;
    const DisplayRecord first = ShownRecord(0);
    // Without a signal the last label sets the visible range. At 16000 Hz an end of 12.3 s shows
    // 196800 samples, and anything beyond 25 s is held to 400000; the 0.5 rounds to the nearest
    // sample.
    if (first.nChannels == 0 && tier.nLabels > 0) {
        const float fs = first.sampfreq;
        const float end = tier.tf[static_cast<size_t>(tier.nLabels - 1)];
        view.viewStart = 0;
        view.viewEnd = static_cast<int>(std::min(end, kTierOnlyViewSeconds) * fs + 0.5f);
        view.viewLength = view.viewEnd;
    }
    view.ClearView();
    view.UpdateLayout();
    return true;
}

void OnSyllableSegmentation(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    // Tested before the analysis, so that a full tier list costs no computing and leaves a
    // segmentation file from an earlier run alone. ReadSegmentationTier repeats the test for
    // itself.
    if (!TierPlaceFree()) {
        view.ShowStatus(kTooManyTiers);
        return;
    }
    // The order is fixed: the analysis fills the state track, the writer turns it into rows, and
    // the tier is read back from that file.
    SegmentSyllables(rec, shown.nframes);
    const std::string path = shown.wavBase + "-syllseg.ctr";
    if (WriteSyllableSegmentation(path, rec, shown.nframes) != 0) return;
    ReadSegmentationTier(view, path);
}

void OnSpectralChangeSegmentation(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    const DisplayRecord shown(rec);
    if (!TierPlaceFree()) {
        view.ShowStatus(kTooManyTiers);
        return;
    }
    // Has to precede the writer, which only looks for marks in the record and computes nothing
    // itself.
    ComputeSpectralChange(rec, shown.nframes);
    const std::string path = shown.wavBase + "-syllseg.ctr";
    if (WriteSpectralChangeSegmentation(path, rec, shown.nframes) != 0) return;
    ReadSegmentationTier(view, path);
}

void OnProcessLastSyllableTone(CKelvoraView& view) {
    // Works on record 0, whichever record is current.
    FeatExtr& rec = AnalysisRecord(0);
    const DisplayRecord shown(rec);
    if (shown.nChannels == 0 || nLabelTiers < 1) return;
    if (!TierPlaceFree()) {
        view.ShowStatus(kTooManyTiers);
        return;
    }
    // The current index may lie outside the open tiers, so it is clamped. The source thus always
    // lies below nLabelTiers and can never be the same tier as the target.
    const LabelTier& current = labelTiers[std::clamp(curLabelTier, 0, nLabelTiers - 1)];
    LabelTier& target = labelTiers[nLabelTiers];
    // A tier read from a file may hold more than 4000 labels: the new tier
    // gets room for all of them.
    constexpr int kLastSyllableCapacity = 4000;
    target.CreateNew(shown.wavBase + "-ls", shown.wavDir, globalStartTime,
                     std::max(kLastSyllableCapacity, current.nLabels));
    // Set before the processing, so the target has one row for each source label.
    target.nLabels = current.nLabels;
    ProcessLastSyllableTones(rec, current, target);
    ++view.tierPanelCount;
    // Only the count changes: curLabelTier still points at the source tier, unlike after
    // ReadSegmentationTier.
    ++nLabelTiers;
    view.ClearView();
    view.UpdateLayout();
}

void OnBestF0PathPerSegment(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    constexpr short kMotionRowMs = 10;
    // Set before PostProcessFeatures runs, and also when no recording is open.
    SetMotionFrameInterval(rec, kMotionRowMs);
    if (DisplayRecord(rec).nChannels > 0) PostProcessFeatures(rec);
    view.DrawEditPanels();
    view.redrawAll = 1;
    // The reason applies to this one drawing only. It is put back afterwards, or the next paint
    // would still be taken for a segment F0 update.
    view.paintReason = kPaintSegmentF0;
    view.DrawPanels();
    view.paintReason = kPaintDrawingEntry;
}

void OnSegmentFeatureExtraction(CKelvoraView& view) {
    FeatExtr& rec = CurrentRecord();
    if (DisplayRecord(rec).nChannels > 0) {
        // The switch has to stay on through both the extraction and the saving of the labels, and
        // is cleared at once so that later commands run in the normal mode.
        SetRecordSwitch(rec, RecordSwitch::kPerSegmentMode, 1);
        ExtractSegmentFeatures(rec);
        view.OnSaveLabel();
        SetRecordSwitch(rec, RecordSwitch::kPerSegmentMode, 0);
    }
    view.panelDirty.fill(1);
    view.DrawEditPanels();
    // The main panels are drawn here only when no other paint reason is pending; the reason is
    // reset below in either case.
    if (view.paintReason == kPaintDrawingEntry) {
        view.redrawAll = 1;
        view.paintReason = kPaintSegmentFeatures;
        view.DrawPanels();
    }
    view.paintReason = kPaintDrawingEntry;
}

void OnSegmentEyeBlink(CKelvoraView& view) {
    const int device = CurrentRecordIndex();
    // The order matters: calling an empty std::function throws, so both members are tested before
    // the frame count is asked for.
    if (!workers.skeletonFrameCount || !workers.segmentEyeBlinks ||
        workers.skeletonFrameCount(device) <= 0) {
        view.ShowStatus(kNoFaceData);
        return;
    }
    if (!TierPlaceFree()) {
        view.ShowStatus(kTooManyTiers);
        return;
    }
    // The tier counters go up only after the worker reports 0; on failure the tier list stays as
    // it was.
    if (workers.segmentEyeBlinks(device) != 0) return;
    ++view.tierPanelCount;
    ++nLabelTiers;
    view.redrawAll = 1;
    view.DrawPanels();
}

}  // namespace kelvora
