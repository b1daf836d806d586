// The keys of an array's localisation settings and of its placement file, with
// their defaults and ranges: the array record (mic_array.h) starts from these
// defaults, and the readers (localization_settings.h) check each value read
// against them.
#pragma once

#include <string_view>

#include "base/settings_file.h"

namespace kelvora {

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

}  // namespace kelvora
