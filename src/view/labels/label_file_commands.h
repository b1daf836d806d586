// The view's label-file commands ("Close Label (&C)" here) and the names of
// the temporary copies the label editor keeps of each tier in tempDir:
//   <base>-<tier>-<runStamp>.ctr         the tier's current state (kept after the run)
//   <base>-<tier>-<runStamp>-backup.ctr  the state before the last edit
//   <base>-<tier>-<runStamp>.ctrm        the swap copy of an undo
// The last two go when the tier is closed and at the end of the program.
//
//   curLabelTier = t;
//   view.OnCloseLabel();                                   // asks about a modified tier
//   std::string backup = LabelCopyPath("rec", 0, kLabelBackupSuffix);
#pragma once

#include <string>

namespace kelvora {

constexpr char kLabelCurrentSuffix[] = ".ctr";
constexpr char kLabelBackupSuffix[] = "-backup.ctr";
constexpr char kLabelSwapSuffix[] = ".ctrm";

// tempDir + baseName + "-" + tier + "-" + runStamp + suffix, with each "/" of
// baseName written as "\".
std::string LabelCopyPath(const std::string& baseName, int tier, const char* suffix);

// Deletes the backup and swap copies of tier `tier` named `baseName`.
void DeleteLabelCopies(const std::string& baseName, int tier);

}  // namespace kelvora
