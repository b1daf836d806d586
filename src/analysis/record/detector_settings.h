// The settings of the vocal-fry and breathiness detectors of one analysis
// record, read from "config-vocalfry.txt" and "config-breathy.txt"
// (feat_extr_config.h). The record owns them (`vocalFryConfig`,
// `breathyConfig`); the member initialisers are the defaults.
//
//   ReadVocalFryConfig(rec, configDir + "config-vocalfry.txt");
//   bool loud = rec.breathpow[f] > rec.breathyConfig.breathpowThreshold;
#pragma once

namespace kelvora {

// Settings of the breathiness measures.
struct BreathyConfig {
    int f1f3synThreshold = 500;      // "[F1F3syn threshold]" x 1000
    int breathpowThreshold = -2000;  // "[breathpow threshold]", dB x 100
    int fixedThreshold1 = -1500;     // fixed thresholds that no key sets
    int fixedThreshold2 = 2500;
    int fixedThreshold3 = 300;
    int breathpowWeight = 400;  // "[breathpow weight]" x 100
};

// Settings of the vocal-fry detector.
struct VocalFryConfig {
    short powerThreshold[3] = {600, 600, 600};  // "[power threshold]", dB x 100
    short fixedValue = 2500;
    short periodicityThreshold[2] = {600, 600};  // "[periodicity threshold]" x 1000
    short peakSearchRange = 120;                 // "[peak search range]"
    short similarityRange = 240;                 // "[similarity range]", samples
    float similarityThreshold = 0.5f;            // "[similarity threshold]"
};

}  // namespace kelvora
