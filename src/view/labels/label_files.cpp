// "Open Label", "New Label", "Save all" and "Save Label Selection": label
// tiers read from files, made empty, written back as ".ctr" files, or written
// for the selected stretch only.
#include "view/labels/label_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/record_edits.h"
#include "analysis/tracker/audio_tracker.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/initial_update.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"
#include "view/window/view_coordinates.h"

namespace kelvora {

namespace {

constexpr char kOpenLabelFilter[] = "Label(*.ctr),(*.lab)|*.ctr;*.lab|All files(*,*)|*.*||";
constexpr char kSaveLabelFilter[] = "output file (*.ctr)|*.ctr|All files(*,*)|*.*||";
constexpr char kTransSuffix[] = ".trans.txt";
// The view a label file opens with when no wave is open and "[panel time
// interval]" is 0, s.
constexpr int kDefaultLabelView = 20;

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The signal the commands work on: record nSignal - 1.
DisplayRecord CurrentSignal() {
    return ShownRecord(CurrentRecordIndex());
}

bool SignalLoaded() {
    return ShownRecord(0).nChannels > 0;
}

// The name a tier is saved under: its own, or the current signal's.
std::string SaveName(const LabelTier& tier) {
    return tier.baseName.empty() ? CurrentSignal().wavBase : tier.baseName;
}

// The time the written files carry while the audio tracker holds the
// recording's start.
void StampGlobalTime(LabelTier& tier) {
    if (myAudioTracker.Exists() && myAudioTracker->recordingStartTime > 0) {
        tier.globaltime = globalStartTime;
    }
}

}  // namespace

std::string LabelDialogFolder(const std::string& waveFolder) {
    if (IsFolder(initLabDir)) return sys::WithTrailingSeparator(initLabDir);
    std::filesystem::path wave(waveFolder);
    if (!wave.empty() && !wave.has_filename()) wave = wave.parent_path();  // drop the last "/"
    std::filesystem::path up = wave.parent_path();
    for (int level = 0; level < 2 && !up.empty(); ++level) {
        const std::string label = (up / "label").string() + "/";
        if (IsFolder(label)) return label;
        up = up.parent_path();
    }
    if (IsFolder(waveFolder)) return waveFolder;
    return {};
}

std::string LabelNameStem(const std::string& base) {
    std::string stem = base;
    if ((EndsWith(stem, "headset") || EndsWith(stem, "context")) && stem.size() >= 8) {
        stem.resize(stem.size() - 8);
    }
    const size_t n = stem.size();
    if (n >= 4 && stem[n - 4] == '-' && stem[n - 3] == 'c') stem.resize(n - 4);
    return stem;
}

bool ConfirmSavingOverShortenedFile(const LabelTier& tier, const std::string& path) {
    if (tier.droppedRows <= 0) return true;
    const bool hasExt = EndsWith(path, ".ctr");
    if (!sys::SameFile(hasExt ? path : path + ".ctr", tier.readPath)) return true;
    const std::string question =
        "The label file " + tier.readPath + " has " + std::to_string(tier.droppedRows) +
        " more rows than the " + std::to_string(tier.capacity) +
        " labels that were read. Saving over it keeps only those labels and loses "
        "the other rows. Save anyway?";
    return ui::MessageBox(question, ui::kMbYesNo) == ui::kIdYes;
}

// Reads `path` into the next free tier with `channel`, its folder `folder`.
// False (labelOpenResult -2) when the file cannot be read or all 32 tiers are
// in use.
bool ReadLabelIntoNewTier(CKelvoraView& view, const std::string& path, const std::string& folder,
                          signed char channel) {
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) {
        view.labelOpenResult = -2;
        return false;
    }
    LabelTier& tier = labelTiers[nLabelTiers];
    if (tier.ReadLabelFile(path, channel, globalStartTime) != 0) {
        view.labelOpenResult = -2;
        return false;
    }
    view.labelOpenResult = 1;
    ReportShortenedTier(view, tier);
    // A last label without an end (0) lasts to the end of the signal.
    const DisplayRecord& rec = CurrentSignal();
    if (rec.nstotal > 0 && rec.sampfreq > 0.0f && tier.nLabels > 0 &&
        tier.tf[tier.nLabels - 1] == 0.0f) {
        tier.tf[tier.nLabels - 1] = static_cast<float>(rec.nstotal) / rec.sampfreq;
    }
    tier.labelFolder = folder;
    ++view.tierPanelCount;
    ++nLabelTiers;
    return true;
}

void CKelvoraView::OnOpenLabel() {
    const DisplayRecord rec = CurrentSignal();
    const bool fromPath = openLabelFromPath == 1;
    openLabelFromPath = 0;
    if (fromPath) {
        if (!ReadLabelIntoNewTier(*this, dlgFilePath, rec.wavDir, 'L')) return;
    } else {
        const std::string folder = LabelDialogFolder(rec.wavDir);
        const std::string stem = LabelNameStem(rec.wavBase);
        if (noFileDialog == 1) {
            // Callers without dialogs get the label file's path and read it themselves.
            dlgFilePath = folder + stem + ".ctr";
        } else {
            dlgFilePath = folder + stem + "*.ctr";
            ui::FileDialogRequest request;
            request.filter = kOpenLabelFilter;
            request.initialFolder = folder;
            request.initialName = stem + "*.ctr";
            request.multiple = true;
            const ui::FileDialogResult chosen = ui::FileDialog(request);
            if (!chosen.ok) {
                labelOpenResult = -1;
                return;
            }
            for (const std::string& path : chosen.paths) {
                dlgFilePath = path;
                std::string labelFolder;
                GetFolderOfPath(path, labelFolder);
                // Tiers read before an unreadable file stay open.
                if (!ReadLabelIntoNewTier(*this, path, labelFolder, 'L')) return;
            }
        }
    }
    FinishOpeningLabels(*this);
}

// What every Open Label ends with: the right side of a ".trans.txt", the view
// of a label file opened without a wave, the edit grid and the layout.
void FinishOpeningLabels(CKelvoraView& view) {
    if (EndsWith(dlgFilePath, kTransSuffix) && nLabelTiers > 0) {
        std::string folder = labelTiers[nLabelTiers - 1].labelFolder;
        ReadLabelIntoNewTier(view, dlgFilePath, folder, 'R');
        curLabelTier = 0;
    }
    if (nLabelTiers == 1) {
        if (!SignalLoaded()) ShowLabelsWithoutWave(view);
        curLabelTier = 0;
        view.firstListRow = 0;
        view.selectedSegment = 0;
        view.editColumn = 0;
    }
    view.showEditPanels = 1;
    view.showLabelTiers = 1;
    view.vowelMapDirty = 1;
    view.ClearView();
    view.UpdateLayout();
    if (nLabelTiers > 0 && view.selectedSegment >= 0 && view.selectedSegment < segListCount) {
        const int t = segListTier[view.selectedSegment];
        const int k = segListSeg[view.selectedSegment];
        if (t >= 0 && t < nLabelTiers && k >= 0 && k < labelTiers[t].nLabels) {
            view.kanaBuffer = labelTiers[t].text1[k];
        }
    }
    if (nLabelTiers > 0 && CurrentSignal().wavBase.find("-list") != std::string::npos) {
        view.labelOriginalSegmentMode = 1;
    }
    view.labelOpenResult = 1;
}

// A recording named "...context" has two label files of its own name, read
// without a dialog; any other recording's label files are offered in Open
// Label's dialog (with noFileDialog: none is read). Without a tier opened, the
// panels are laid out for the wave alone.
void CKelvoraView::OpenLabelsOfRecording() {
    const DisplayRecord rec0 = ShownRecord(0);
    const std::string stem = rec0.wavDir + rec0.wavBase;
    if (EndsWith(rec0.wavBase, "context")) {
        for (const char* tail : {".ctr", "1.ctr"}) {
            dlgFilePath = stem + tail;
            openLabelFromPath = 1;
            labelOriginalSegmentMode = 1;
            OnOpenLabel();
        }
    } else {
        dlgFilePath = stem;
        OnOpenLabel();
    }
    if (labelOpenResult != 1) {
        vowelMapDirty = 1;
        ClearView();
        UpdateLayout();
    }
}

// Without a wave, record 0 takes the length of the only tier and the view
// shows its start ("[panel time interval]" s; 0: 20 s; negative: all of it).
void ShowLabelsWithoutWave(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    const LabelTier& tier = labelTiers[0];
    if (rec0.nstotal == 0 && tier.nLabels > 0) {
        SetSignalLength(AnalysisRecord(0),
                        std::max(TimeToSample(tier.tf[tier.nLabels - 1], rec0.sampfreq), 0));
    }
    const int count = rec0.nstotal;
    const int seconds = view.panelTimeInterval == 0 ? kDefaultLabelView : view.panelTimeInterval;
    view.viewStart = 0;
    view.viewEnd =
        seconds < 0
            ? count
            : std::min(count, static_cast<int>(rec0.sampfreq * static_cast<float>(seconds)));
    view.viewLength = view.viewEnd - view.viewStart;
    view.selection.start = 0;
    view.selection.end = count;
    view.lastPaint.viewEnd = 0;  // the next paint draws the new view anew
}

void CKelvoraView::OnNewLabel() {
    const DisplayRecord rec = CurrentSignal();
    // A record marked loaded for a live run counts as a signal before its
    // samples arrive: the run's labels need their tier from the start.
    if (rec.nstotal <= 0 && nLabelTiers <= 0 && !SignalLoaded()) return;
    if (nLabelTiers < 0 || nLabelTiers >= kLabelTierCount) return;
    curLabelTier = nLabelTiers;
    if (!SignalLoaded() || rec.nstotal <= 0)
        SetSignalBase(AnalysisRecord(CurrentRecordIndex()), "newlabel");
    labelTiers[curLabelTier].CreateNew(rec.wavBase, rec.wavDir, globalStartTime, kNewTierCapacity);
    ++tierPanelCount;
    ++nLabelTiers;
    firstListRow = 0;
    selectedSegment = 0;
    editColumn = 0;
    showEditPanels = 1;
    editSelStart = editSelEnd = 0;
    if (teleopMode != 1) {
        ClearView();
        UpdateLayout();
    }
}

void OnSaveAllLabels(CKelvoraView& /*view*/) {
    const int featureColumns = ShownRecord(0).options.perSegmentMode;
    for (int t = 0; t < std::min(nLabelTiers, kLabelTierCount); ++t) {
        LabelTier& tier = labelTiers[t];
        if (tier.modified == 0) continue;
        std::string path = tier.labelFolder + SaveName(tier) + ".ctr";
        if (!ConfirmSavingOverShortenedFile(tier, path)) continue;
        StampGlobalTime(tier);
        if (tier.WriteCtrFile(path, featureColumns, 0) != 0) {
            ui::MessageBox("Can't save: " + tier.labelFolder + SaveName(tier) + ".ctr");
            continue;
        }
        tier.modified = 0;
    }
}

void OnSaveLabelSelection(CKelvoraView& view) {
    const DisplayRecord rec0 = ShownRecord(0);
    if (rec0.sampfreq <= 0.0f) return;
    const float from = static_cast<float>(view.selection.start) / rec0.sampfreq;
    const float to = static_cast<float>(view.selection.end) / rec0.sampfreq;
    char range[64];
    std::snprintf(range, sizeof range, "-%.03f-%.03f.ctr", from, to);
    const int featureColumns = rec0.options.perSegmentMode;
    for (int t = 0; t < std::min(nLabelTiers, kLabelTierCount); ++t) {
        const LabelTier& tier = labelTiers[t];
        if (tier.nLabels <= 0) break;
        ui::FileDialogRequest request;
        request.open = false;
        request.filter = kSaveLabelFilter;
        request.defaultExt = "ctr";
        request.initialFolder = tier.labelFolder;
        request.initialName = SaveName(tier) + range;
        view.inFileDialog = 1;
        const ui::FileDialogResult chosen = ui::FileDialog(request);
        view.inFileDialog = 0;
        if (!chosen.ok) continue;
        dlgFilePath = chosen.path;
        // The range writer clips the times of what it writes: it works on a
        // copy, so that the open tier keeps its times and its edits stay
        // marked for saving.
        LabelTier part = tier;
        std::string path = chosen.path;
        if (part.WriteCtrRange(path, featureColumns, from, to) != 0) {
            ui::MessageBox("Can't save file!");
        }
    }
}

}  // namespace kelvora
