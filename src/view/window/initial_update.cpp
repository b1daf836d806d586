// The view's start-up after the configuration files are read: the back
// buffers, the first place of the frame, the child controls with their ranges
// and formats, the start values of the view's state, and the opening of the
// file named on the command line with its companion recording and its label
// file.
#include "view/window/initial_update.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "analysis/record/frame_track.h"
#include "analysis/record/record_edits.h"
#include "analysis/workers/extraction_threads.h"
#include "array/core/mic_array.h"
#include "base/control_ids.h"
#include "base/ui_codes.h"
#include "paint/state/display_analysis.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/local_time.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/wave_file.h"
#include "view/window/draw_entry.h"
#include "view/window/kelvora_view.h"
#include "view/window/view_controls.h"

namespace kelvora {

namespace {

constexpr size_t kPairLineMax = 1023;  // characters of a pair-list line
constexpr size_t kPairNameMax = 127;   // characters of a file name in it
constexpr int kLongestFirstView = 25;  // s: the view of a start file without a workspace
constexpr char kLoadingText[] = "Loading parameters...";

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Range and start position of the panel spins 1401..1415, and whether a
// start file puts the position back (the position of 1408 follows the rate).
struct SpinStart {
    int first;
    int last;
    int pos;
    bool resetOnOpen;
};
constexpr SpinStart kPanelSpinStart[CKelvoraView::kPanelSpins] = {
    {1, 13, 2, true},       {84, 12, 81, true},     {84, 12, 33, true},    {200, -100, 50, true},
    {100, -200, -50, true}, {200, -100, 80, false}, {200, -100, 0, false}, {960, 0, 60, true},
    {960, 0, 0, true},      {80, 4, 32, true},      {-1, 1, 0, false},     {1, 3, 1, true},
    {1, 80, 20, false},     {10, 400, 30, false},   {40, 80, 48, false}};

ui::CharFormat ArialTwips(int twips) {
    return ui::CharFormat{"Arial", twips, gdi::Rgb(0, 0, 0), false};
}

void SetStatus(ui::FrameWindow* frame, const std::string& text) {
    if (frame != nullptr) frame->SetStatusText(ui::kPaneMessage, text);
}

}  // namespace

// A label file whose rows did not all become labels: how many were left out
// stands in the status bar before any later routine text (the reader has
// printed the same on standard error).
void ReportShortenedTier(CKelvoraView& view, const LabelTier& tier) {
    std::string text;
    if (tier.droppedRows > 0) {
        text = tier.readPath + ": only the first " + std::to_string(tier.capacity) +
               " labels were read; " + std::to_string(tier.droppedRows) + " rows were dropped";
    }
    if (tier.skippedRows > 0) {
        text += (text.empty() ? tier.readPath + ": " : "; ") + std::to_string(tier.skippedRows) +
                " rows with unusable times were skipped";
    }
    if (tier.fileEncoding == LabelFileEncoding::kUtf8 ||
        tier.fileEncoding == LabelFileEncoding::kUtf8WithBom) {
        text += (text.empty() ? tier.readPath + ": " : "; ") +
                std::string("read as UTF-8 and saved as UTF-8");
        if (tier.unmapped > 0) {
            text += "; " + std::to_string(tier.unmapped) +
                    " characters without a Shift_JIS form are held as \"?\"";
        }
    }
    if (!text.empty()) AddStatusNotice(view, text);
}

void AddStatusNotice(CKelvoraView& view, const std::string& text) {
    if (view.statusNotice.find(text) != std::string::npos) return;
    view.statusNotice = view.statusNotice.empty() ? text : view.statusNotice + "  " + text;
    SetStatus(view.mainFrame, view.statusNotice);
}

void ReportUnreadableWave(ui::FrameWindow* frame, const std::string& path) {
    std::string why = WaveFileProblem(path);
    if (why.empty()) why = "not a recording the analysis can use";
    const std::string line = "Can't read " + path + ": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    SetStatus(frame, line);
}

bool RefuseWaveWithoutSamples(ui::FrameWindow* frame, FeatExtr& rec, const std::string& path) {
    // The reader reads a file with an unset data size as (file length) / 2
    // samples, so the file itself is asked whether it holds any.
    if (WaveFileProblem(path).empty()) return false;
    ReportUnreadableWave(frame, path);
    SetChannelCount(rec, 0);
    SetSignalLength(rec, 0);
    return true;
}

void ReportWaveNotice(CKelvoraView& view, const std::string& path) {
    const std::string notice = WaveFileNotice(path);
    if (notice.empty()) return;
    const std::string line = path + ": " + notice;
    std::fprintf(stderr, "%s\n", line.c_str());
    AddStatusNotice(view, line);
}

void CrossLinkSecondChannels(FeatExtr& rec0, FeatExtr& rec1) {
    const DisplayRecord shown0(rec0);
    const DisplayRecord shown1(rec1);
    const size_t both =
        std::min({static_cast<size_t>(std::max(shown0.nstotal, 0)),
                  static_cast<size_t>(std::max(shown1.nstotal, 0)), shown0.samples.size(),
                  shown1.samples.size(), shown0.samples2.size(), shown1.samples2.size()});
    FrameTrack& second0 = EditedSamples2(rec0);
    FrameTrack& second1 = EditedSamples2(rec1);
    for (size_t i = 0; i < both; ++i) {
        second0[i] = shown1.samples[i];
        second1[i] = shown0.samples[i];
    }
}

std::string FindPairPartner(const std::string& listPath, const std::string& name) {
    sys::LineReader in;
    if (!in.Open(listPath)) return {};
    std::string line;
    while (in.ReadLine(line)) {
        if (line.size() > kPairLineMax) line.resize(kPairLineMax);
        std::istringstream fields(line);
        std::string first, second;
        if (!(fields >> first >> second)) continue;
        if (first.size() > kPairNameMax) first.resize(kPairNameMax);
        if (second.size() > kPairNameMax) second.resize(kPairNameMax);
        if (first == name) return second;
        if (second == name) return first;
    }
    return {};
}

std::string CompanionPath(const std::string& folder, const std::string& base,
                          const std::string& ext, const std::string& pairListPath,
                          bool* fromPairList) {
    if (fromPairList != nullptr) *fromPairList = false;
    const std::string dotExt = "." + ext;
    if (EndsWith(base, "c01")) return folder + base.substr(0, base.size() - 3) + "c02" + dotExt;
    if (EndsWith(base, "c02")) return folder + base.substr(0, base.size() - 3) + "c01" + dotExt;
    if (EndsWith(base, "-egg") || EndsWith(base, ".egg")) {
        return folder + base.substr(0, base.size() - 4) + dotExt;
    }
    if (EndsWith(base, "-L")) return folder + base.substr(0, base.size() - 2) + "-R" + dotExt;
    if (EndsWith(base, "-R")) return folder + base.substr(0, base.size() - 2) + "-L" + dotExt;
    std::string partner = FindPairPartner(pairListPath, sys::FileNameOf(base) + dotExt);
    if (partner.empty()) return {};
    if (fromPairList != nullptr) *fromPairList = true;
    return folder + partner;
}

std::string ChannelTextLabelPath(const std::string& folder, const std::string& base) {
    if (base.size() < 4 || base.compare(base.size() - 4, 2, "-c") != 0) return {};
    return folder + base.substr(0, base.size() - 4) + "-text.ctr";
}

void SetUpWindow(CKelvoraView& view) {
    // Ten back buffers; their pixels are allocated only when first drawn.
    for (int i = 0; i < kBackBuffers; ++i) {
        view.memBitmaps[i].Create(gdi::Bitmap::kMaxSide, gdi::Bitmap::kMaxSide);
        view.memDC[i].SelectBitmap(&view.memBitmaps[i]);
    }
    view.vowelMapDirty = 1;
    view.hollowBrush = gdi::HollowBrush();

    const sys::LocalTime now = sys::NowLocal();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    runStamp = stamp;

    if (view.mainFrame != nullptr) view.mainFrame->MoveWindow(0, 30, 1200, 150);
    view.penGrey100 = gdi::Pen{gdi::PenStyle::kSolid, 1, gdi::Rgb(100, 100, 100)};
    view.brushGrey100 = gdi::SolidBrush(gdi::Rgb(100, 100, 100));

    CreateChildControls(view);
    MakeFirstPaintObjects(view);
    view.timeScrollInfo = ui::ScrollInfo{0, 1000, 1000, 0};
    view.timeScrollBar.SetScrollInfo(view.timeScrollInfo);
    view.zoomSpin.SetRange(-1, 1);
    view.zoomSpin.SetPos(0);
    for (int i = 0; i < CKelvoraView::kPanelSpins; ++i) {
        view.panelSpins[i].SetRange(kPanelSpinStart[i].first, kPanelSpinStart[i].last);
        view.panelSpins[i].SetPos(kPanelSpinStart[i].pos);
    }
    view.ShowCenterF1(AnalysisRecord(0));
    for (ui::RichEdit& field : view.infoFields) field.SetCharFormat(ArialTwips(150));
    view.sepGainSpins[0].SetRange(-40, 40);
    view.sepGainSpins[1].SetRange(0, 20);
    view.InfoField(kBoxSeparationGain1).SetCharFormat(ArialTwips(220));
    view.InfoField(kBoxSeparationGain2).SetCharFormat(ArialTwips(220));
    view.panelScrollBar.SetScrollInfo(ui::ScrollInfo{-6000, 6000, 300, 0});

    // The label-editor cells tell the view only of focus changes.
    const ui::CharFormat cellFormat = ArialTwips(view.textHeight * 8);
    auto setUpCell = [&cellFormat](ui::RichEdit& cell) {
        cell.SetCharFormat(cellFormat);
        cell.SetEventMask(0);
        cell.SetModify(false);
    };
    for (auto& column : view.textCells) std::for_each(column.begin(), column.end(), setUpCell);
    for (auto& column : view.labelCells) std::for_each(column.begin(), column.end(), setUpCell);
    for (ui::RichEdit& cell : view.textFilterCells) {
        setUpCell(cell);
        cell.SetBackColour(gdi::Rgb(255, 255, 255));
    }
    for (ui::RichEdit& cell : view.labelFilterCells) {
        setUpCell(cell);
        cell.SetBackColour(gdi::Rgb(255, 255, 255));
    }

    // Start values of the view's state.
    view.paintReason = kPaintNone;
    view.firstPaint = 1;
    view.selection.start = view.selection.end = view.viewStart = view.viewEnd = view.viewLength = 0;
    view.selection.markStart = view.selection.markEnd = 0;
    segListTier[kSegmentListSize - 1] = -1;
    segListTier[kSegmentListSize - 2] = -2;
    view.tierColumnShown = {1, 0, 1, 1, 1, 1, 0, 0};
    view.showLipHeight = view.showDeltaLipHeight = view.showSmoothedDeltaLip = 1;
    view.selectedSegment = kNoSegment;
    view.editColumn = view.firstListRow = 0;
    view.editSelStart = view.editSelEnd = 0;
    view.showRobotTalking = 0;
    nLabelTiers = 0;
    curLabelTier = 0;
    nSignal = 1;
    curArray = 0;
    MakeViewColours(view);
    globalStartTime = 0.0;
}

void OpenStartFile(CKelvoraView& view) {
    for (int r = 0; r < ShownRecordCount(); ++r) SetSignalFolder(AnalysisRecord(r), "./");
    view.statusNotice.clear();
    FeatExtr& rec0 = AnalysisRecord(0);
    FeatExtr& rec1 = AnalysisRecord(1);
    const DisplayRecord shown0(rec0);
    const DisplayRecord shown1(rec1);
    const std::string ext =
        view.startFile.kind == kStartLabel ? std::string("wav") : view.startFile.ext;
    dlgFilePath = view.startFile.folder + shown0.wavBase + "." + ext;
    if (ReadWave(rec0, dlgFilePath, false, 0) != 0) {
        ReportUnreadableWave(view.mainFrame, dlgFilePath);
        return;
    }
    if (RefuseWaveWithoutSamples(view.mainFrame, rec0, dlgFilePath)) return;
    const std::string wavePath = dlgFilePath;

    nSignal = 1;
    if (view.mainFrame != nullptr)
        view.mainFrame->SetWindowText(shown0.wavBase + "." + shown0.wavExt);
    ClearNoiseSpectrum(rec0);
    globalStartTime = 0.0;
    SetUpOpenedRecording(view, kLongestFirstView);

    // The label file of a channel recording: "name-c01" reads "name-text.ctr".
    view.showEditPanels = 0;
    const std::string labelPath = ChannelTextLabelPath(shown0.wavDir, shown0.wavBase);
    if (!labelPath.empty() && nLabelTiers < kLabelTierCount) {
        dlgFilePath = labelPath;
        LabelTier& tier = labelTiers[nLabelTiers];
        if (tier.ReadLabelFile(dlgFilePath, 0, globalStartTime) == 0) {
            ReportShortenedTier(view, tier);
            tier.labelFolder = shown0.wavDir;
            view.firstListRow = 0;
            view.selectedSegment = 0;
            view.editColumn = 0;
            ++view.tierPanelCount;
            curLabelTier = nLabelTiers;
            ++nLabelTiers;
            view.showEditPanels = 1;
            view.editPaintReason = kPaintEditPanelsOn;
        }
    }

    // The companion recording: record 0's second signal and record 1.
    if (shown0.nChannels == 1) {
        bool fromPairList = false;
        dlgFilePath = CompanionPath(shown0.wavDir, shown0.wavBase, shown0.wavExt,
                                    sys::ConfigDir() + "database-pair-wavlist.txt", &fromPairList);
        // Without a companion nothing is read (the folder alone names no wave).
        // A companion that cannot be read is reported once: reading it again
        // into record 1 would fail the same way and change nothing.
        if (!dlgFilePath.empty()) {
            const int asSecond = ReadWave(rec0, dlgFilePath, true, 0);
            if (asSecond == 0 && fromPairList)
                view.showMaskedSpectrogram = view.panelMaskedSpecSetting;
            if (asSecond == 0) {
                ReadWave(rec1, dlgFilePath, false, shown0.nstotal);
            } else {
                ReportUnreadableWave(nullptr, dlgFilePath);
            }
        }
    }
    // Record 0 is loaded only now: reading the companion into its second
    // channel resizes its tracks, which no loading thread may be using.
    UpdateFrameCount(rec0);
    StartParameterLoading(view);
    if (view.loadParameters == 1) view.StartLoadTimer();

    // A second signal is in place (the stereo file's right channel, or the
    // companion just read): record 1 gets record 0's signal as its second.
    if (shown0.nChannels == 2 && shown1.nChannels > 0) {
        view.showMaskedSpectrogram = view.panelMaskedSpecSetting;
        dlgFilePath = shown1.wavBase + "." + shown1.wavExt;
        ClearNoiseSpectrum(rec1);
        UpdateFrameCount(rec1);
        CrossLinkSecondChannels(rec0, rec1);
        if (view.loadParameters == 1) {
            ResizeFrameArrays(rec1, shown1.nframes);
            view.loadThread2 = StartLoadParametersThread(1);
            view.ShowStatus(kLoadingText);
        }
    }
    // Last, so that the routine texts above do not hide it.
    ReportWaveNotice(view, wavePath);
}

void SetUpOpenedRecording(CKelvoraView& view, int firstViewSeconds) {
    FeatExtr& rec0 = AnalysisRecord(0);
    FeatExtr& rec1 = AnalysisRecord(1);
    const DisplayRecord shown0(rec0);
    const int n = shown0.nstotal;
    const bool stereo = shown0.nChannels == 2;
    // The spectrogram and the frame display analyse at the new recording's rate.
    FollowRecordingInDisplayAnalysis(shown0);
    if (stereo) {
        // Record 1 takes the right channel as a signal of its own.
        view.showMaskedSpectrogram = view.panelMaskedSpecSetting;
        ResizeSignal(rec1, n);
        std::copy_n(shown0.samples2.begin(), n, EditedSamples(rec1).begin());
        SetSignalLength(rec1, n);
        SetSignalSource(rec1, 1, shown0.wavDir, shown0.wavBase + "-R", shown0.wavExt);
        SetAnalysisRate(rec1, shown0.sampfreq);
    }

    view.showWaveform = 1;
    view.showLabelTiers = 1;
    if (nLabelTiers == 0) {
        view.selection.start = view.selection.end = 0;
        view.selection.markStart = view.selection.markEnd = 0;
        view.viewStart = 0;
        view.viewEnd = n;
        if (firstViewSeconds >= 0) {
            view.viewEnd = static_cast<int>(
                std::min<long long>(n, static_cast<long long>(firstViewSeconds * shown0.sampfreq)));
        }
        view.viewLength = view.viewEnd - view.viewStart;
        view.redrawAll = 1;  // nothing painted before belongs to this recording
    }
    view.ReadWorkspace();

    if (view.continuationMode == CKelvoraView::kNotContinued) {
        // The feature tracks of the recording left behind go.
        SetFrameCount(rec0, n / shown0.frameshift);
        ResizeFrameArrays(rec0, 0);
        if (stereo) {
            UpdateFrameCount(rec1);
            ResizeFrameArrays(rec1, 0);
        }
    }
    for (int i = 0; i < CKelvoraView::kPanelSpins; ++i) {
        if (kPanelSpinStart[i].resetOnOpen) view.panelSpins[i].SetPos(kPanelSpinStart[i].pos);
    }
    view.PanelSpin(kSpinSpecUpper)
        .SetPos(static_cast<int>(shown0.sampfreq / 200.0f));  // half the rate, 100 Hz steps
    view.zoomSpin.SetPos(0);

    SetFrameAnalysis(rec0, 0);
    if (view.showFrame == 0) view.showFrame = view.panelFrameSetting;
    view.showSpectrogram = view.panelSpecSetting;
    view.showMaskedSpectrogram = stereo ? view.panelMaskedSpecSetting : 0;
    view.spectrogramDirty = 1;
}

void StartParameterLoading(CKelvoraView& view) {
    FeatExtr& rec0 = AnalysisRecord(0);
    const DisplayRecord shown0(rec0);
    if (view.loadParameters != 1) return;
    if (view.continuationMode == CKelvoraView::kNotContinued)
        ResizeFrameArrays(rec0, shown0.nframes);
    view.loadThread = StartLoadParametersThread(0);
    view.ShowStatus(kLoadingText);
    // The families a loading that has already ended marked valid show their
    // panels; the end of a loading still running shows them later.
    if (WorkerRunning(view.loadThread)) return;
    const DisplayRecord::Options& o = shown0.options;
    if (o.f0candState > 0) view.showF0 = view.panelPitchSetting;
    if (o.nacfState > 0) view.showAutocorrelation = view.panelAutocorrSetting;
    if (o.rmsState > 0) view.showPower = view.panelPowerSetting;
    if (o.parcorState > 0) view.showMcepSpectrogram = view.panelMcepSetting;
}

void CKelvoraView::ShowStatus(const std::string& text) {
    // A standing notice about the recording (rows of a label file left out,
    // samples missing, no RIFF header) keeps its place in front of routine
    // texts until another recording is opened.
    if (statusNotice.empty() || text == statusNotice) {
        SetStatus(mainFrame, text);
    } else {
        SetStatus(mainFrame, statusNotice + "  " + text);
    }
}

bool RecordBusy(const CKelvoraView& view, int k) {
    const WorkerId loader = k == 0 ? view.loadThread : k == 1 ? view.loadThread2 : 0;
    // A loading thread just started has not yet marked its record busy.
    return ShownRecord(k).busy != 0 || WorkerRunning(loader);
}

}  // namespace kelvora
