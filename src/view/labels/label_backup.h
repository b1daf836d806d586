// Backup copies of the label tiers and the undo of the last edit
// (label_backup.cpp).
#pragma once

#include <string_view>

namespace kelvora {

class CKelvoraView;

// Every edit of a tier sets
// backupPending and calls BackupLabelTier, which keeps the tier's previous
// temporary state as its backup and writes the new one; UndoLabelEdit swaps
// the last tier backed up with its backup (again: redoes).
//   view.backupPending = 1;
//   BackupLabelTier(view, curLabelTier, segment, "text1");
//   if (UndoLabelEdit(view) != 0) ...;   // -1: no backup to read
// `segment` and `editKind` name the edit for the caller's sake only.
void BackupLabelTier(CKelvoraView& view, int tier, int segment, std::string_view editKind);
int UndoLabelEdit(CKelvoraView& view);

}  // namespace kelvora
