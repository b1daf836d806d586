// The view's commands that open, create and save label tiers: "Open Label",
// "New Label", "Save all" and "Save Label Selection" (label_files.cpp), and
// the names Open Label proposes for a recording's label files.
//
//   view.OnOpenLabel();                       // dialog in LabelDialogFolder(...)
//   if (view.labelOpenResult == 1) ...        // -1 cancelled, -2 unreadable
//
//   dlgFilePath = "/data/rec.ctr";            // a caller that knows the file
//   view.openLabelFromPath = 1;
//   view.OnOpenLabel();
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;

struct LabelTier;

// Tiers get this many labels when "New Label" makes them.
constexpr int kNewTierCapacity = 4000;

// The first folder of Open Label's dialog for a wave in `waveFolder` (with its
// trailing separator): "[initlabdir]" when that folder exists; else "label/"
// beside the wave's folder, else "label/" one level further up; else the
// wave's folder; else "" (the current folder).
std::string LabelDialogFolder(const std::string& waveFolder);

// The part of a recording's base name that its label files begin with: a
// trailing "headset" or "context" goes with the character before it, then a
// trailing channel suffix ("-c" and two characters).
std::string LabelNameStem(const std::string& base);

// A tier that holds only the first rows of the file it was read from is saved
// over that file (`path`, before ".ctr" is appended) only when the user
// agrees: the other rows would be lost.
bool ConfirmSavingOverShortenedFile(const LabelTier& tier, const std::string& path);

void OnSaveAllLabels(CKelvoraView& view);       // every modified tier over its own file
void OnSaveLabelSelection(CKelvoraView& view);  // each tier's labels within the selection
// Label file steps (label_files.cpp).
bool ReadLabelIntoNewTier(CKelvoraView& view, const std::string& path, const std::string& folder,
                          signed char channel);
void FinishOpeningLabels(CKelvoraView& view);
void ShowLabelsWithoutWave(CKelvoraView& view);

}  // namespace kelvora
