/*
 * Loads the settings of one analysis record from three key/value text files. Each reader writes
 * its defaults into the record, opens its file and then overwrites the fields whose keys it can
 * read, checking ranges in the wider type before narrowing. The signal-processing and breathiness
 * readers both write the double pre-emphasis and the LPC order, so the one called last decides.
 * The vocal-fry reader uses the record's sampling rate, which has to be set before it runs.
 */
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
bool GetTruncated16(const SettingsFile& f, std::string_view key, double scale, int& out) {
    if (!f.GetTruncated(key, scale, out)) return false;
    // Scaling comes before the wrap, so a large setting can change sign: 40 at scale 1000 gives
    // 40000, which becomes -25536. Callers apply their range rules to the wrapped number.
    out = static_cast<int16_t>(out);
    return true;
}

// Keys shared by the analysis and breathiness files.
void ReadDoublePreEmphasis(const SettingsFile& f, FeatExtr& rec) {
    const Setting<int>& key = kSigprocSettings.doublePreEmphasis;
    int v = 0;
    if (f.GetInt16(key.key, v)) rec.analysis.doublePreEmphasis = key.Held(v);
}

// Without the key the record keeps its present order; neither caller sets a default. The order
// goes through SetAnalysisLpcOrder rather than a plain assignment because the PARCOR and
// mel-cepstrum groups are sized by it.
void ReadLpcDimension(const SettingsFile& f, FeatExtr& rec) {
    int v = 0;
    if (!f.GetInt16(kSigprocSettings.lpcDimension.key, v)) return;
    SetAnalysisLpcOrder(rec, ClampLpcOrder(v));
}

// A 16-bit setting held at the lowest of its range.
void ReadAtLeast(const SettingsFile& f, const Setting<short>& key, short& field) {
    int v = 0;
    if (f.GetInt16(key.key, v)) field = key.Held(static_cast<short>(v));
}

// A 16-bit option of the analysis file: an on/off switch (a real number below
// 1 is off) or a duration held at the lowest of its range.
enum class OptionRead { kSwitch, kAtLeast };
struct OptionKey {
    const Setting<short>* setting;
    short FeatExtrOptions::*field;
    OptionRead read;
};

constexpr const SigprocSettingsTable& kSigproc = kSigprocSettings;
// ReadSigprocConfig walks this table twice, once for the defaults and once for the file, so a new
// row gives an option both.
constexpr OptionKey kOptionKeys[] = {
    {&kSigproc.estimateVocalFry, &FeatExtrOptions::estimateVocalFry, OptionRead::kSwitch},
    {&kSigproc.estimateSpeechRate, &FeatExtrOptions::estimateSpeechRate, OptionRead::kSwitch},
    {&kSigproc.estimateLastSyll, &FeatExtrOptions::estimateLastSyll, OptionRead::kSwitch},
    {&kSigproc.preRoll, &FeatExtrOptions::preRoll, OptionRead::kAtLeast},
    {&kSigproc.afterRoll, &FeatExtrOptions::afterRoll, OptionRead::kAtLeast},
    {&kSigproc.pauseDur, &FeatExtrOptions::pauseDur, OptionRead::kAtLeast},
    {&kSigproc.minUtteranceDur, &FeatExtrOptions::minUtteranceDur, OptionRead::kAtLeast},
};

void ReadOption(const SettingsFile& f, const OptionKey& k, FeatExtrOptions& o) {
    if (k.read == OptionRead::kSwitch) {
        f.GetSwitch(k.setting->key, o.*k.field);
    } else {
        ReadAtLeast(f, *k.setting, o.*k.field);
    }
}

// The file gives whole dB; the options hold dB x 100.
void ReadPowerThreshold(const SettingsFile& f, FeatExtrOptions& o) {
    const SigprocSettingsTable& t = kSigprocSettings;
    int v = 0;
    if (!f.GetInt16(t.powerThreshold.key, v)) return;
    // Tested before the scaling, because both markers are compared with the number as it stands in
    // the file.
    if (v == t.powerThresholdEstimateDb || v == kEstimatedPowerThreshold) {
        o.powerThresholdSetting = kEstimatedPowerThreshold;  // estimated from the signal
        return;
    }
    // Computed and range-checked as int: -35 gives -3500, while 400 gives 40000, which a short
    // could not hold. A refused value gets its own substitute, not the default.
    const int hundredths = v * 100;
    o.powerThresholdSetting = static_cast<short>(
        t.powerThreshold.Accepts(hundredths) ? hundredths : t.powerThresholdOfBadValue);
}

}  // namespace

int ReadSigprocConfig(FeatExtr& rec, const std::string& path) {
    const SigprocSettingsTable& t = kSigprocSettings;
    FeatExtrOptions& o = rec.options;
    // The LPC order, the sub-band switch and the parameter format get no default here, so with a
    // missing file they keep what the record held.
    o.powerThresholdSetting = static_cast<short>(t.powerThreshold.defaultValue);
    o.f0Estimation = t.f0Estimation.defaultValue;
    rec.analysis.doublePreEmphasis = t.doublePreEmphasis.defaultValue;
    for (const OptionKey& k : kOptionKeys) o.*k.field = k.setting->defaultValue;
    o.voicingThreshold = t.voicingThreshold.defaultValue;

    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return -1;

    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    ReadPowerThreshold(f, o);
    int v = 0;
    if (f.GetInt16(t.f0Estimation.key, v)) o.f0Estimation = ValidF0Method(v);
    short calcSubBands = 0;
    if (f.GetSwitch(t.calcSubBands.key, calcSubBands)) rec.calcSubBands = calcSubBands;
    f.GetClamped(t.paramFormat, o.paramFormat);
    for (const OptionKey& k : kOptionKeys) ReadOption(f, k, o);
    float threshold = 0.0f;
    // "nan" and "inf" read as numbers; they count as out of range.
    if (f.GetFloat(t.voicingThreshold.key, threshold))
        o.voicingThreshold = t.voicingThreshold.OrDefault(threshold);

    // When the threshold is to be estimated, the three working thresholds are left as they were;
    // otherwise all start from the one setting.
    if (o.powerThresholdSetting != kEstimatedPowerThreshold) {
        o.powerThreshold = o.powerThresholdSetting;
        o.powerHfThreshold = o.powerThresholdSetting;
        o.powerAfThreshold = o.powerThresholdSetting;
    }
    o.f0Method = o.f0Estimation;
    return 0;
}

int ReadVocalFryConfig(FeatExtr& rec, const std::string& path) {
    const VocalFrySettingsTable& t = kVocalFrySettings;
    VocalFryConfig& c = rec.vocalFryConfig;
    // Replacing the whole struct keeps values of an earlier read from surviving where this file
    // lacks a key.
    c = VocalFryConfig{};
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    // The fraction left after scaling is dropped, not rounded: 12.345 becomes 1234.
    if (f.GetTruncated(t.powerThreshold.key, 100.0, v)) {
        const short s = static_cast<short>(t.powerThreshold.OrDefault(v));
        c.powerThreshold[0] = c.powerThreshold[1] = c.powerThreshold[2] = s;
    }
    if (f.GetTruncated(t.periodicityThreshold.key, 1000.0, v)) {
        const short s = static_cast<short>(t.periodicityThreshold.OrDefault(v));
        c.periodicityThreshold[0] = c.periodicityThreshold[1] = s;
    }
    double d = 0.0;
    if (f.GetDouble(t.similarityThreshold.key, d))
        c.similarityThreshold = static_cast<float>(t.similarityThreshold.OrDefault(d));
    // Milliseconds to samples at the work area's rate.
    if (f.GetTruncated(t.similarityRange.key, rec.sampfreq / 1000.0, v))
        c.similarityRange = static_cast<short>(t.similarityRange.OrDefault(v));
    // Scale 1 means no conversion from milliseconds, unlike the similarity range: at 16000 Hz a
    // range of 15 there becomes 240 samples.
    if (f.GetTruncated(t.peakSearchRange.key, 1.0, v))
        c.peakSearchRange = static_cast<short>(t.peakSearchRange.OrDefault(v));
    return 0;
}

int ReadBreathyConfig(FeatExtr& rec, const std::string& path) {
    const BreathySettingsTable& t = kBreathySettings;
    BreathyConfig& c = rec.breathyConfig;
    c = BreathyConfig{};
    // Done before the file is opened, so the value ReadSigprocConfig stored is replaced even when
    // this file is missing.
    rec.analysis.doublePreEmphasis = kSigprocSettings.doublePreEmphasis.defaultValue;
    SettingsFile f;
    if (!f.Open(path, SettingsFile::kSkipComments)) return 1;

    int v = 0;
    if (GetTruncated16(f, t.f1f3synThreshold.key, 1000.0, v))
        c.f1f3synThreshold = t.f1f3synThreshold.OrDefault(v);
    if (GetTruncated16(f, t.breathpowWeight.key, 100.0, v))
        c.breathpowWeight = t.breathpowWeight.Held(v);
    // No range rule applies here; only the 16-bit wrap bounds the value.
    if (GetTruncated16(f, t.breathpowThreshold.key, 100.0, v)) c.breathpowThreshold = v;
    ReadDoublePreEmphasis(f, rec);
    ReadLpcDimension(f, rec);
    return 0;
}

}  // namespace kelvora
