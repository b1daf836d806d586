// The separation settings of a beamformer ("config-soundseparation.txt") and
// their lookup in the recording's, its parent's and the program's "config" folder.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "array/core/beamformer.h"
#include "array/core/localization_settings.h"
#include "base/settings_file.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The work spectra hold 512 bins, and the ring and the low-bin taper need a
// transform of at least 64 points.
bool IsSupportedFftSize(int n) {
    return kBeamformerSettings.nfft.Accepts(n) && (n & (n - 1)) == 0;
}

void SetDefaults(Beamformer& b) {
    const BeamformerSettingsTable& t = kBeamformerSettings;
    b.soundVelocity = t.soundVelocity.defaultValue;
    b.sourceRange = static_cast<float>(t.sourceRange.defaultValue);
    b.rangeTag = kFarFieldTag;
    b.NFFT = t.nfft.defaultValue;
    b.frameLength = b.NFFT;
    b.frameShift = b.NFFT / kFrameOverlap;
    b.type = t.type.defaultValue;
    b.rangeNormalization = t.rangeNormalization.defaultValue;
    b.sensorGeometry = SensorGeometry{};
    b.geometryName.clear();
}

// A real value truncated towards zero; values beyond the int range saturate.
int TruncatedInt(double value) {
    if (!(value > INT_MIN)) return value > 0.0 ? INT_MAX : INT_MIN;  // NaN and below the range
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

void ReadFftSize(const SettingsFile& file, Beamformer& b) {
    const Setting<int>& key = kBeamformerSettings.nfft;
    int nfft;
    if (!file.GetInt(key.key, nfft)) return;
    if (nfft <= 0) nfft = key.low;
    if (IsSupportedFftSize(nfft)) {
        b.NFFT = nfft;
        return;
    }
    std::fprintf(stderr,
                 "[ReadBeamformerConfig] [NFFT] %d refused: a power of two from %d to %d is "
                 "needed; %d is used\n",
                 nfft, key.low, key.high, b.NFFT);
}

void ReadGeometry(Beamformer& b, const std::string& path) {
    b.sensorGeometry = SensorGeometry{};
    sys::LineReader in;
    if (!in.Open(path) || ReadSensorGeometry(in, b.sensorGeometry) != 0) return;
    b.N_sensors = b.sensorGeometry.Nsensor;
    b.geometryName = b.sensorGeometry.name.substr(0, kArrayNameLength);
}

}  // namespace

int ReadBeamformerConfig(Beamformer& b, const std::string& folder, const std::string& path) {
    SetDefaults(b);
    SettingsFile file;
    if (!file.Open(path)) return -1;
    std::string text;
    std::string geometryPath;
    const BeamformerSettingsTable& t = kBeamformerSettings;
    if (file.GetString(t.sensorGeometry, text)) geometryPath = ConfigRelativePath(folder, text);
    ReadFftSize(file, b);
    // A range check also catches a value that reads as not-a-number.
    if (file.GetFloat(t.soundVelocity.key, b.soundVelocity))
        b.soundVelocity = t.soundVelocity.OrDefault(b.soundVelocity);
    double value;
    if (file.GetDouble(t.sourceRange.key, value)) SetSourceRange(value, b.sourceRange, b.rangeTag);
    if (file.GetDouble(t.type.key, value)) b.type = t.type.Held(TruncatedInt(value));
    if (file.GetInt(t.rangeNormalization.key, b.rangeNormalization))
        b.rangeNormalization = t.rangeNormalization.Held(b.rangeNormalization);
    if (!geometryPath.empty()) ReadGeometry(b, geometryPath);
    b.frameLength = b.NFFT;
    b.frameShift = b.NFFT / kFrameOverlap;
    return 0;
}

int Beamformer::InitSoundSeparation() {
    NFFT = kBeamformerSettings.nfft.defaultValue;
    N_sensors = kMaxArraySensors;
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    for (const std::string& f : LocalizationSettingsFolders(folder))
        if (ReadBeamformerConfig(*this, f, sys::JoinPath(f, kSoundSeparationSettingsFile)) == 0)
            break;
    Allocate();
    return 0;
}

}  // namespace kelvora
