// The settings of the vocal-fry and breathiness detectors of one analysis
// record, read from "config-vocalfry.txt" and "config-breathy.txt"
// (feat_extr_config.h). The record owns them (`vocalFryConfig`,
// `breathyConfig`); the fields start from the defaults of the files' tables.
//
//   ReadVocalFryConfig(rec, configDir + "config-vocalfry.txt");
//   bool loud = rec.breathpow[f] > rec.breathyConfig.breathpowThreshold;
#pragma once

#include "base/settings_file.h"

namespace kelvora {

// The keys of "config-breathy.txt" (it also reads "[double pre-emphasis]" and
// "[lpc dimension]" of the analysis file's table), in the fields' units.
struct BreathySettingsTable {
    // x 1000; a value outside the range reads as the default.
    Setting<int> f1f3synThreshold{"[F1F3syn threshold]", 500, 0, 1000};
    // x 100; below the range reads as its lowest.
    Setting<int> breathpowWeight{"[breathpow weight]", 400, 0};
    // dB x 100.
    Setting<int> breathpowThreshold{"[breathpow threshold]", -2000};
};
inline constexpr BreathySettingsTable kBreathySettings;

// The keys of "config-vocalfry.txt", in the fields' units; a value outside
// its range reads as the default.
struct VocalFrySettingsTable {
    Setting<int> powerThreshold{"[power threshold]", 600, 0, 3000};              // dB x 100
    Setting<int> periodicityThreshold{"[periodicity threshold]", 600, 0, 1000};  // x 1000
    Setting<double> similarityThreshold{"[similarity threshold]", 0.5, 0.0, 1.0};
    Setting<int> similarityRange{"[similarity range]", 240, 0, 512};  // samples; the file gives ms
    Setting<int> peakSearchRange{"[peak search range]", 120, 0, 200};
};
inline constexpr VocalFrySettingsTable kVocalFrySettings;

// Settings of the breathiness measures.
struct BreathyConfig {
    int f1f3synThreshold = kBreathySettings.f1f3synThreshold.defaultValue;
    int breathpowThreshold = kBreathySettings.breathpowThreshold.defaultValue;
    int fixedThreshold1 = -1500;  // fixed thresholds that no key sets
    int fixedThreshold2 = 2500;
    int fixedThreshold3 = 300;
    int breathpowWeight = kBreathySettings.breathpowWeight.defaultValue;
};

// Settings of the vocal-fry detector.
struct VocalFryConfig {
    static constexpr short kPowerThreshold = kVocalFrySettings.powerThreshold.defaultValue;
    static constexpr short kPeriodicityThreshold =
        kVocalFrySettings.periodicityThreshold.defaultValue;

    short powerThreshold[3] = {kPowerThreshold, kPowerThreshold, kPowerThreshold};
    short fixedValue = 2500;
    short periodicityThreshold[2] = {kPeriodicityThreshold, kPeriodicityThreshold};
    short peakSearchRange = kVocalFrySettings.peakSearchRange.defaultValue;
    short similarityRange = kVocalFrySettings.similarityRange.defaultValue;
    float similarityThreshold =
        static_cast<float>(kVocalFrySettings.similarityThreshold.defaultValue);
};

}  // namespace kelvora
