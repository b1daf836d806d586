#include "analysis/record/feat_extr_config.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"
#include "base/settings_file.h"

namespace kelvora {

namespace {

// An integer setting as the 16-bit field receives it.
bool GetInt16(const SettingsFile& f, const char* key, int& out) {
    int v = 0;
    if (!f.GetInt(key, v)) return false;
    out = static_cast<int16_t>(v);
    return true;
}

// A real setting truncated toward zero (saturating at the int range).
int TruncateToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(v);
}

bool GetTruncated(const SettingsFile& f, const char* key, double scale, int& out) {
    double v = 0.0;
    if (!f.GetDouble(key, v)) return false;
    out = TruncateToInt(v * scale);
    return true;
}

// The same, then taken as a 16-bit number.
bool GetTruncated16(const SettingsFile& f, const char* key, double scale, int& out) {
    if (!GetTruncated(f, key, scale, out)) return false;
    out = static_cast<int16_t>(out);
    return true;
}

// Keys shared by the analysis and breathiness files.
void ReadDoublePreEmphasis(const SettingsFile& f, FeatExtr& rec) {
    int v = 0;
    if (GetInt16(f, "[double pre-emphasis]", v)) rec.analysis.doublePreEmphasis = v < 0 ? 0 : v;
}

void ReadLpcDimension(const SettingsFile& f, FeatExtr& rec) {
    int v = 0;
    if (!GetInt16(f, "[lpc dimension]", v)) return;
    SetAnalysisLpcOrder(rec, ClampLpcOrder(v));
}

// "[estimate ...]" switches: a real number, below 1 off, otherwise on.
void ReadSwitch(const SettingsFile& f, const char* key, short& field) {
    int v = 0;
    if (GetTruncated(f, key, 1.0, v)) field = v < 1 ? 0 : 1;
}

void ReadAtLeast(const SettingsFile& f, const char* key, int minimum, int fallback, short& field) {
    int v = 0;
    if (GetInt16(f, key, v)) field = static_cast<short>(v < minimum ? fallback : v);
}

}  // namespace

int ReadSigprocConfig(FeatExtr& rec, const std::string& path) {
    FeatExtrOptions& o = rec.options;
    o.powerThresholdSetting = -10000;
    o.f0Estimation = 0;
    rec.analysis.doublePreEmphasis = 0;
    o.estimateVocalFry = 1;
    o.estimateSpeechRate = 0;
    o.estimateLastSyll = 0;
    o.preRoll = 200;
    o.afterRoll = 200;
    o.minUtteranceDur = 100;
    o.pauseDur = 400;
    o.voicingThreshold = 0.4f;

    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return -1;

    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    int v = 0;
    if (GetInt16(f, "[power threshold]", v)) {
        if (v == -100 || v == -10000) {
            o.powerThresholdSetting = -10000;  // estimated from the signal
        } else {
            if (v < -90 || v > 90) v = 0;
            o.powerThresholdSetting = static_cast<short>(v * 100);
        }
    }
    if (GetInt16(f, "[f0 estimation]", v)) {
        o.f0Estimation = ValidF0Method(v);
    }
    if (GetTruncated(f, "[calc sub-bands]", 1.0, v)) rec.calcSubBands = v < 0 ? 0 : (v > 1 ? 1 : v);
    if (GetInt16(f, "[parameter format]", v)) o.paramFormat = static_cast<short>(v < 0 ? 0 : (v > 1 ? 1 : v));
    ReadSwitch(f, "[estimate vocal fry]", o.estimateVocalFry);
    ReadSwitch(f, "[estimate speech rate]", o.estimateSpeechRate);
    ReadSwitch(f, "[estimate last syll]", o.estimateLastSyll);
    ReadAtLeast(f, "[pre roll]", 0, 0, o.preRoll);
    ReadAtLeast(f, "[after roll]", 0, 0, o.afterRoll);
    ReadAtLeast(f, "[pause dur]", 30, 30, o.pauseDur);
    ReadAtLeast(f, "[min utterance dur]", 30, 30, o.minUtteranceDur);
    float threshold = 0.0f;
    // "nan" and "inf" read as numbers; they count as out of range.
    if (f.GetFloat("[voicing threshold]", threshold))
        o.voicingThreshold = threshold < 0.0f || !std::isfinite(threshold) ? 0.4f : threshold;

    if (o.powerThresholdSetting != -10000) {
        o.powerThreshold = o.powerThresholdSetting;
        o.powerHfThreshold = o.powerThresholdSetting;
        o.powerAfThreshold = o.powerThresholdSetting;
    }
    o.f0Method = o.f0Estimation;
    return 0;
}

int ReadVocalFryConfig(FeatExtr& rec, const std::string& path) {
    VocalFryConfig& c = rec.vocalFryConfig;
    c = VocalFryConfig{};
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    if (GetTruncated(f, "[power threshold]", 100.0, v)) {
        short s = static_cast<short>(v < 0 || v > 3000 ? 600 : v);
        c.powerThreshold[0] = c.powerThreshold[1] = c.powerThreshold[2] = s;
    }
    if (GetTruncated(f, "[periodicity threshold]", 1000.0, v)) {
        short s = static_cast<short>(v < 0 || v > 1000 ? 600 : v);
        c.periodicityThreshold[0] = c.periodicityThreshold[1] = s;
    }
    double d = 0.0;
    if (f.GetDouble("[similarity threshold]", d)) c.similarityThreshold = d >= 0.0 && d <= 1.0 ? static_cast<float>(d) : 0.5f;
    // Milliseconds to samples at the work area's rate.
    if (GetTruncated(f, "[similarity range]", rec.sampfreq / 1000.0, v)) {
        c.similarityRange = static_cast<short>(v < 0 || v > 512 ? 240 : v);
    }
    if (GetTruncated(f, "[peak search range]", 1.0, v)) c.peakSearchRange = static_cast<short>(v < 0 || v > 200 ? 120 : v);
    return 0;
}

int ReadBreathyConfig(FeatExtr& rec, const std::string& path) {
    BreathyConfig& c = rec.breathyConfig;
    c = BreathyConfig{};
    rec.analysis.doublePreEmphasis = 0;
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    if (GetTruncated16(f, "[F1F3syn threshold]", 1000.0, v)) c.f1f3synThreshold = (v < 0 || v > 1000) ? 500 : v;
    if (GetTruncated16(f, "[breathpow weight]", 100.0, v)) c.breathpowWeight = v < 0 ? 0 : v;
    if (GetTruncated16(f, "[breathpow threshold]", 100.0, v)) c.breathpowThreshold = v;
    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    return 0;
}

}  // namespace kelvora
