// The view's part of the program's end, and the Save Label command that it
// offers for every modified tier.
#include <algorithm>
#include <cctype>
#include <string>

#include "base/worker_registry.h"
#include "online/streams/recogniser_sender.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"
#include "platform/timer/periodic_timer.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/labels/label_file_commands.h"
#include "view/labels/label_files.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"
#include "view/window/workspace_files.h"

namespace kelvora {

namespace {

constexpr char kSaveLabelFilter[] = "output file (*.ctr)|*.ctr|All files(*,*)|*.*||";

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The signal the commands work on: record nSignal - 1.
DisplayRecord CurrentSignal() {
    return ShownRecord(CurrentRecordIndex());
}

}  // namespace

void CKelvoraView::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    closing = 1;
    // Every worker is asked to stop and joined before anything it works on
    // goes: the records outlive the view, but not the program's end. The
    // engines' timers stop first, and the recogniser is disconnected.
    timer::StopAll();
    StopAndJoinAllWorkers();
    CloseRecognizer();
    KillRecognizerTools();
    loadThread = loadThread2 = 0;
    // The players' decode threads end too; their files stay open.
    videoPlayers.PauseAll();

    for (int t = std::min(nLabelTiers, kLabelTierCount) - 1; t >= 0; --t) {
        LabelTier& tier = labelTiers[t];
        // The editor's temporary copies of this run go; its last backup stays.
        DeleteLabelCopies(tier.baseName, t);
        if (tier.modified > 0) {
            const int answer = ui::MessageBox(
                "Do you want to save the label file? " + tier.baseName, ui::kMbYesNoCancel);
            // Cancel cannot stop the end any more: like No, it saves nothing.
            if (answer == ui::kIdYes) {
                curLabelTier = t;
                OnSaveLabel();
            }
        }
        tier.Free();
    }
    nLabelTiers = 0;
    curLabelTier = 0;
    WriteWorkspace(*this, WorkspaceWriter::kShutdown);
    WriteWorkDirectory();
}

void CKelvoraView::OnSaveLabel() {
    if (curLabelTier < 0 || curLabelTier >= nLabelTiers || curLabelTier >= kLabelTierCount) return;
    LabelTier& tier = labelTiers[curLabelTier];
    // A tier without labels is saved too, as the header row alone: the file
    // then holds what the tier shows (the user may have deleted every segment).
    const int featureColumns = ShownRecord(0).options.perSegmentMode;
    const std::string name = tier.baseName.empty() ? CurrentSignal().wavBase : tier.baseName;

    if (noFileDialog == 1) {
        std::string path = "output-param.ctr";
        if (tier.WriteCtrFile(path, featureColumns, 1) != 0) {
            ui::MessageBox("Can't save file!");
            return;
        }
        tier.modified = 0;
        return;
    }

    ui::FileDialogRequest request;
    request.open = false;
    request.filter = kSaveLabelFilter;
    request.defaultExt = "ctr";
    request.initialFolder = tier.labelFolder;
    request.initialName = name + ".ctr";
    const ui::FileDialogResult chosen = ui::FileDialog(request);
    if (!chosen.ok) return;
    const sys::PathParts parts = sys::SplitPath(chosen.path);
    // The tier now stands for the file written: its name and extension.
    if (Lower(parts.ext) == "ctr") {
        tier.baseName = parts.base;
        tier.ext = parts.ext;
    }
    dlgFilePath = chosen.path;
    std::string path = chosen.path;
    if (!ConfirmSavingOverShortenedFile(tier, path)) return;
    // A failed write leaves the tier marked, so that the end of the program
    // still asks about it.
    if (tier.WriteCtrFile(path, featureColumns, 0) != 0) {
        ui::MessageBox("Can't save file!");
        return;
    }
    tier.modified = 0;
    if (sys::SameFile(path, tier.readPath)) tier.droppedRows = 0;  // the file now holds the tier
}

}  // namespace kelvora
