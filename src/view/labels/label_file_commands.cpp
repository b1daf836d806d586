// "Close Label (&C)": closes the current label tier, asking first whether a
// modified tier is saved, and moves the tiers after it down one place.
#include "view/labels/label_file_commands.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "analysis/record/record_edits.h"
#include "paint/state/display_model.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/ui/dialogs.h"
#include "speechfiles/label_tier.h"
#include "view/window/kelvora_view.h"
#include "view/window/main_config.h"

namespace kelvora {

namespace {

// Place `to` takes over the labels, names and state of `from`; the global time
// stays with the place.
void MoveTierDown(LabelTier& to, LabelTier& from) {
    const double placeTime = to.globaltime;
    to = std::move(from);
    to.globaltime = placeTime;
}

}  // namespace

std::string LabelCopyPath(const std::string& baseName, int tier, const char* suffix) {
    // A "/" in the tier's name must not reach into a sub-folder of tempDir:
    // each copy stays one file there.
    std::string name = baseName;
    std::replace(name.begin(), name.end(), '/', '\\');
    return tempDir + name + "-" + std::to_string(tier) + "-" + runStamp + suffix;
}

void DeleteLabelCopies(const std::string& baseName, int tier) {
    sys::DeleteFile(LabelCopyPath(baseName, tier, kLabelSwapSuffix));
    sys::DeleteFile(LabelCopyPath(baseName, tier, kLabelBackupSuffix));
}

void CKelvoraView::OnCloseLabel() {
    KillTimer(kLoadTimer);
    const int open = std::min(nLabelTiers, kLabelTierCount);
    if (open <= 0 || curLabelTier < 0 || curLabelTier >= open) return;
    const int t = curLabelTier;
    LabelTier& tier = labelTiers[t];
    // The editor's copies carry the name the tier has now; saving may rename it.
    const std::string copiesName = tier.baseName;

    if (tier.modified != 0) {
        const int answer = ui::MessageBox("Do you want to save the label file? " + tier.baseName,
                                          ui::kMbYesNoCancel);
        if (answer == ui::kIdCancel) return;
        if (answer == ui::kIdYes) {
            OnSaveLabel();
            // A save that was cancelled or failed leaves the edits unsaved: the
            // tier stays open, as after Cancel.
            if (labelTiers[t].modified != 0) return;
        }
        tier.nLabels = 0;
    }

    // The working folder becomes the temporary folder and stays so.
    std::error_code ec;
    std::filesystem::current_path(tempDir, ec);
    DeleteLabelCopies(copiesName, t);

    for (int k = t; k + 1 < open; ++k) MoveTierDown(labelTiers[k], labelTiers[k + 1]);
    labelTiers[open - 1].Free();

    tierPanelCount = std::max(tierPanelCount - 1, 0);
    firstListRow = 0;
    selectedSegment = 0;
    editColumn = 0;
    const bool signalLoaded = ShownRecord(0).nChannels > 0;
    if (!signalLoaded) {
        if (open == 1) SetSignalLength(AnalysisRecord(0), 0);
        selection.start = selection.end = 0;
    }

    nLabelTiers = open - 1;
    curLabelTier = 0;
    if (nLabelTiers == 0) {
        showEditPanels = 0;
        if (!signalLoaded) showLabelTiers = 0;
    }
    ClearView();
    UpdateLayout();
}

}  // namespace kelvora
