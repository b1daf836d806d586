// The label editor's backup and one-step undo. Each tier t keeps three ".ctr"
// files in tempDir (names in label_file_commands.h): the current state, the
// backup (the state before the last edit) and the swap copy an undo passes
// through. After every edit the current file holds the new state and the
// backup the one before; an undo swaps the two, so a second undo redoes.
#include <algorithm>
#include <cstring>
#include <string>

#include "analysis/tracker/audio_tracker.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "speechfiles/label_tier.h"
#include "view/labels/label_file_commands.h"
#include "view/window/kelvora_view.h"

namespace kelvora {

namespace {

bool TierOpen(int t) {
    return t >= 0 && t < std::min(nLabelTiers, kLabelTierCount);
}

// The backup path `backup` with its "-backup.ctr" replaced by `suffix`.
std::string SiblingOfBackup(const std::string& backup, const char* suffix) {
    return backup.substr(0, backup.size() - std::strlen(kLabelBackupSuffix)) + suffix;
}

// True while the audio tracker holds the start time of its data.
bool TrackerHasStartTime() {
    return myAudioTracker.Exists() && myAudioTracker->recordingStartTime > 0;
}

}  // namespace

void BackupLabelTier(CKelvoraView& view, int tier, int /*segment*/, std::string_view /*editKind*/) {
    if (view.backupPending == 0 || !TierOpen(tier)) return;
    LabelTier& labels = labelTiers[tier];
    labels.modified = 1;
    std::string current = LabelCopyPath(labels.baseName, tier, kLabelCurrentSuffix);
    view.lastBackupPath = LabelCopyPath(labels.baseName, tier, kLabelBackupSuffix);
    // The written files carry the recording's global time.
    if (TrackerHasStartTime()) labels.globaltime = globalStartTime;

    // The first backup of a run is the file the tier was opened from. A copy
    // that fails (a tier read from another format has no ".ctr" source) leaves
    // no backup; the current state is written all the same.
    const std::string source = sys::IsRegularFile(current)
                                   ? current
                                   : labels.labelFolder + labels.baseName + kLabelCurrentSuffix;
    sys::CopyFile(source, view.lastBackupPath, true);
    view.lastBackupTier = tier;
    labels.WriteCtrFile(current, 0, 0);
    view.backupPending = 0;
}

int UndoLabelEdit(CKelvoraView& view) {
    const int t = view.lastBackupTier;
    if (!TierOpen(t) || view.lastBackupPath.empty()) return -1;
    LabelTier& labels = labelTiers[t];
    // The backup is a ".ctr" file whatever the tier was read from, so it is
    // read back as one; names, extension, capacity and what is known of the
    // tier's source file stay.
    if (!labels.file.Open(view.lastBackupPath)) return -1;
    const int droppedRows = labels.droppedRows;
    const int skippedRows = labels.skippedRows;
    labels.ReadCtrFile(0.0);
    labels.droppedRows = droppedRows;
    labels.skippedRows = skippedRows;
    // The tier now differs from what the last save wrote, whichever way it went.
    labels.modified = 1;

    const std::string current = SiblingOfBackup(view.lastBackupPath, kLabelCurrentSuffix);
    const std::string swap = SiblingOfBackup(view.lastBackupPath, kLabelSwapSuffix);
    sys::CopyFile(view.lastBackupPath, swap, true);
    sys::CopyFile(current, view.lastBackupPath, true);
    sys::CopyFile(swap, current, true);

    view.redrawAll = 1;
    view.DrawEditPanels();
    view.DrawPanels();
    return 0;
}

}  // namespace kelvora
