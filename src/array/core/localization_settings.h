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
#include <string_view>
#include <vector>

#include "base/settings_file.h"

namespace kelvora {

struct MicArray;

// Range tag of a far-field source (no "[source range]", or one at most
// kLocalizationSettings.farFieldRange).
inline constexpr std::string_view kFarFieldTag = "FAR";

// The keys of the localisation settings, in the fields' units, each with the
// rule for a value outside its range. The array records start from these
// defaults and ReadLocalizationSetup restores them before each read.
struct LocalizationSettingsTable {
    std::string_view setupFile = "[setup file]";
    std::string_view sensorGeometry = "[sensor geometry]";
    // Samples at 16 kHz (the file gives ms); below the range: the lowest.
    Setting<int> blockLength{"[block length]", 1600, 320};
    // Hz. The low edge is held at its lowest and the middle inside its range;
    // a high edge below its range reads as the default, above it as the
    // highest. Edges out of order all return to their defaults.
    Setting<int> freqLow{"[freq low]", 1000, 100};
    Setting<int> freqMid{"[freq mid]", 3000, 1000, 6000};
    Setting<int> freqHigh{"[freq high]", 6000, 100, 8000};
    // Source counts, held at the highest.
    Setting<int> fixNos{"[fix_nos]", 2, kNoLowLimit<int>, 14};
    Setting<int> maxNos{"[max_nos]", 3, kNoLowLimit<int>, 14};
    // Peak threshold, dB: from 0 up to the lowest reads as the lowest; a
    // negative one is kept (the peak search then normalises the spectra).
    Setting<double> thResponse{"[th_response]", 1.8, 1.0};
    // Frame length and FFT size, samples; below the range: the default.
    Setting<int> nfft{"[NFFT]", 64, 1};
    // Grid step, degrees; not above 0 reads as angleStepOfBadValue.
    Setting<float> angleStep{"[angle step]", 2.0f, kAboveZero<float>};
    float angleStepOfBadValue = 5.0f;
    // Degrees, each held at its own limit.
    Setting<float> azimuthMin{"[azimuth min]", 0.0f, 0.0f};
    Setting<float> azimuthMax{"[azimuth max]", 360.0f, kNoLowLimit<float>, 360.0f};
    Setting<float> elevationMin{"[elevation min]", 5.0f, -90.0f};
    Setting<float> elevationMax{"[elevation max]", 80.0f, kNoLowLimit<float>, 90.0f};
    // m/s; not above 0 reads as the default.
    Setting<float> soundVelocity{"[sound velocity]", 340.0f, kAboveZero<float>};
    // m; a range at most farFieldRange is the far field (0).
    Setting<double> sourceRange{"[source range]", 0.0};
    double farFieldRange = 0.001;
};
inline constexpr LocalizationSettingsTable kLocalizationSettings;

// The keys of an array's placement file; a read leaves absent keys as they
// are. A sensor id below the range reads as the default, -1 (none).
struct ArrayPlacementTable {
    Setting<int> sensorId{"[id]", -1, 0, kNoHighLimit<int>, kSpecialDefault};
    Setting<int> posX{"[pos_x]", 0};  // mm
    Setting<int> posY{"[pos_y]", 0};
    Setting<int> posZ{"[pos_z]", 0};
    Setting<float> rotZ{"[rot_z]", 0.0f};  // degrees
    Setting<float> rotX{"[rot_x]", 0.0f};
    Setting<float> rotY{"[rot_y]", 0.0f};
};
inline constexpr ArrayPlacementTable kArrayPlacement;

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
