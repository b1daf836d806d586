#include "analysis/record/feat_extr_config.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"
#include "base/settings_file.h"

namespace kelvora {

namespace {

// A real setting times `scale`, truncated, then taken as a 16-bit number.
bool GetTruncated16(const SettingsFile& f, const char* key, double scale, int& out) {
    if (!f.GetTruncated(key, scale, out)) return false;
    out = static_cast<int16_t>(out);
    return true;
}

// Keys shared by the analysis and breathiness files.
void ReadDoublePreEmphasis(const SettingsFile& f, FeatExtr& rec) {
    int v = 0;
    if (f.GetInt16("[double pre-emphasis]", v)) rec.analysis.doublePreEmphasis = v < 0 ? 0 : v;
}

void ReadLpcDimension(const SettingsFile& f, FeatExtr& rec) {
    int v = 0;
    if (!f.GetInt16("[lpc dimension]", v)) return;
    SetAnalysisLpcOrder(rec, ClampLpcOrder(v));
}

void ReadAtLeast(const SettingsFile& f, const char* key, int minimum, int fallback, short& field) {
    int v = 0;
    if (f.GetInt16(key, v)) field = static_cast<short>(v < minimum ? fallback : v);
}

}  // namespace

int ReadSigprocConfig(FeatExtr& rec, const std::string& path) {
    // The keys of this file start from the options' own defaults.
    static const FeatExtrOptions kDefaults;
    FeatExtrOptions& o = rec.options;
    o.powerThresholdSetting = kDefaults.powerThresholdSetting;
    o.f0Estimation = kDefaults.f0Estimation;
    rec.analysis.doublePreEmphasis = FrameAnalysis::kDefaultDoublePreEmphasis;
    o.estimateVocalFry = kDefaults.estimateVocalFry;
    o.estimateSpeechRate = kDefaults.estimateSpeechRate;
    o.estimateLastSyll = kDefaults.estimateLastSyll;
    o.preRoll = kDefaults.preRoll;
    o.afterRoll = kDefaults.afterRoll;
    o.minUtteranceDur = kDefaults.minUtteranceDur;
    o.pauseDur = kDefaults.pauseDur;
    o.voicingThreshold = kDefaults.voicingThreshold;

    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return -1;

    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    int v = 0;
    if (f.GetInt16("[power threshold]", v)) {
        if (v == -100 || v == kEstimatedPowerThreshold) {
            o.powerThresholdSetting = kEstimatedPowerThreshold;  // estimated from the signal
        } else {
            if (v < -90 || v > 90) v = 0;
            o.powerThresholdSetting = static_cast<short>(v * 100);
        }
    }
    if (f.GetInt16("[f0 estimation]", v)) {
        o.f0Estimation = ValidF0Method(v);
    }
    short calcSubBands = 0;
    if (f.GetSwitch("[calc sub-bands]", calcSubBands)) rec.calcSubBands = calcSubBands;
    f.GetClamped("[parameter format]", 0, 1, o.paramFormat);
    f.GetSwitch("[estimate vocal fry]", o.estimateVocalFry);
    f.GetSwitch("[estimate speech rate]", o.estimateSpeechRate);
    f.GetSwitch("[estimate last syll]", o.estimateLastSyll);
    ReadAtLeast(f, "[pre roll]", 0, 0, o.preRoll);
    ReadAtLeast(f, "[after roll]", 0, 0, o.afterRoll);
    ReadAtLeast(f, "[pause dur]", 30, 30, o.pauseDur);
    ReadAtLeast(f, "[min utterance dur]", 30, 30, o.minUtteranceDur);
    float threshold = 0.0f;
    // "nan" and "inf" read as numbers; they count as out of range.
    if (f.GetFloat("[voicing threshold]", threshold))
        o.voicingThreshold =
            threshold < 0.0f || !std::isfinite(threshold) ? kDefaults.voicingThreshold : threshold;

    if (o.powerThresholdSetting != kEstimatedPowerThreshold) {
        o.powerThreshold = o.powerThresholdSetting;
        o.powerHfThreshold = o.powerThresholdSetting;
        o.powerAfThreshold = o.powerThresholdSetting;
    }
    o.f0Method = o.f0Estimation;
    return 0;
}

int ReadVocalFryConfig(FeatExtr& rec, const std::string& path) {
    const VocalFryConfig defaults;
    VocalFryConfig& c = rec.vocalFryConfig;
    c = defaults;
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    if (f.GetTruncated("[power threshold]", 100.0, v)) {
        short s = static_cast<short>(v < 0 || v > 3000 ? defaults.powerThreshold[0] : v);
        c.powerThreshold[0] = c.powerThreshold[1] = c.powerThreshold[2] = s;
    }
    if (f.GetTruncated("[periodicity threshold]", 1000.0, v)) {
        short s = static_cast<short>(v < 0 || v > 1000 ? defaults.periodicityThreshold[0] : v);
        c.periodicityThreshold[0] = c.periodicityThreshold[1] = s;
    }
    double d = 0.0;
    if (f.GetDouble("[similarity threshold]", d))
        c.similarityThreshold =
            d >= 0.0 && d <= 1.0 ? static_cast<float>(d) : defaults.similarityThreshold;
    // Milliseconds to samples at the work area's rate.
    if (f.GetTruncated("[similarity range]", rec.sampfreq / 1000.0, v)) {
        c.similarityRange = static_cast<short>(v < 0 || v > 512 ? defaults.similarityRange : v);
    }
    if (f.GetTruncated("[peak search range]", 1.0, v))
        c.peakSearchRange = static_cast<short>(v < 0 || v > 200 ? defaults.peakSearchRange : v);
    return 0;
}

int ReadBreathyConfig(FeatExtr& rec, const std::string& path) {
    const BreathyConfig defaults;
    BreathyConfig& c = rec.breathyConfig;
    c = defaults;
    rec.analysis.doublePreEmphasis = FrameAnalysis::kDefaultDoublePreEmphasis;
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    if (GetTruncated16(f, "[F1F3syn threshold]", 1000.0, v))
        c.f1f3synThreshold = (v < 0 || v > 1000) ? defaults.f1f3synThreshold : v;
    if (GetTruncated16(f, "[breathpow weight]", 100.0, v)) c.breathpowWeight = v < 0 ? 0 : v;
    if (GetTruncated16(f, "[breathpow threshold]", 100.0, v)) c.breathpowThreshold = v;
    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    return 0;
}

}  // namespace kelvora
