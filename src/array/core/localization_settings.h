// The localisation settings of a microphone array ("config-soundlocalization.txt")
// and its placement in the room ("sensorposition.txt"-style files).
//
// The settings are looked up in the "config" folder of the recording's folder, then
// of its parent, then of the program folder; set-up and geometry files named in
// them are relative to the "config" folder of the folder that held the settings:
//
//   for (const std::string& f : LocalizationSettingsFolders(recordingFolder))
//       if (ReadLocalizationSetup(array, f, f + kLocalizationSettingsFile) == 0) break;
//
// The reader sets every default first, reads, clamps, builds the grid (from a
// sensor geometry, or from a binary set-up file when no geometry is named) and
// derives the frame, block and band values, which it reports on standard error.
#pragma once

#include <string>
#include <vector>

#include "array/core/localization_keys.h"

namespace kelvora {

struct MicArray;

// Path of the settings file below a settings folder.
inline constexpr const char* kLocalizationSettingsFile = "config/config-soundlocalization.txt";

// The folders searched for the settings, in order: the recording folder (a "/"
// appended when it ends without a separator), its parent (cut after the last
// separator before its final character; left out when there is none) and the
// program folder. Each ends with a separator.
std::vector<std::string> LocalizationSettingsFolders(const std::string& recordingFolder);

// The parent of a folder: cut after its last separator that is not its final
// character; "" when there is none.
std::string ParentFolderOf(const std::string& folder);

// A file name read from settings found in `folder`: relative to folder + "config/".
std::string ConfigRelativePath(const std::string& folder, const std::string& name);

// A "[source range]" value in m: at most farFieldRange is the far field
// (range 0, tag "FAR"), any other is kept with the tag "NEAR%.1f" of it.
void SetSourceRange(double range, float& sourceRange, std::string& rangeTag);

// Reads the settings file `path` into the array; names in it are relative to
// `folder` + "config/". 0 when read; -1 when the file cannot be opened (the defaults
// are then set and nothing is derived).
int ReadLocalizationSetup(MicArray& array, const std::string& folder, const std::string& path);

// Reads the array's pose: "[id]", "[pos_x]", "[pos_y]", "[pos_z]" (mm), "[rot_z]",
// "[rot_x]", "[rot_y]" (degrees); absent keys keep their fields. The room-view mark
// is cleared first. 0, or -1 when the file cannot be opened.
int ReadArrayPlacement(MicArray& array, const std::string& path);

}  // namespace kelvora
