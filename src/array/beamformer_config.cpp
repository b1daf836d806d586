// The separation settings of a beamformer ("config-soundseparation.txt") and
// their lookup in the recording's, its parent's and the program's "config" folder.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "array/beamformer.h"
#include "array/localization_settings.h"
#include "base/settings_file.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The work spectra hold 512 bins, and the ring and the low-bin taper need a
// transform of at least 64 points.
bool IsSupportedFftSize(int n) {
    // A power of two shares no bit with the number below it; 384 & 383 leaves 256, so 384 is
    // refused.
    return n >= kBeamformerMinFft && n <= kBeamformerMaxFft && (n & (n - 1)) == 0;
}

// N_sensors is left alone here, so the count set before the lookup holds unless a geometry is
// read.
void SetDefaults(Beamformer& b) {
    b.soundVelocity = 340.0f;
    b.sourceRange = 0.0f;
    b.rangeTag = "FAR";
    b.NFFT = 512;
    b.frameLength = 512;
    b.frameShift = 128;
    b.type = kDelayAndSum;
    b.rangeNormalization = 0;
    b.sensorGeometry = SensorGeometry{};
    b.geometryName.clear();
}

// A real value truncated towards zero; values beyond the int range saturate.
int TruncatedInt(double value) {
    // NaN fails both comparisons and yields INT_MIN, which the reader of the beamformer type then
    // raises to 0.
    if (!(value > INT_MIN)) return value > 0.0 ? INT_MAX : INT_MIN;  // NaN and below the range
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// A value of 0 or below becomes 64, while an unsupported one such as 100 leaves the size from
// SetDefaults in force.
void ReadFftSize(const SettingsFile& file, Beamformer& b) {
    int nfft;
    if (!file.GetInt("[NFFT]", nfft)) return;
    if (nfft <= 0) nfft = 64;
    if (IsSupportedFftSize(nfft)) {
        b.NFFT = nfft;
        return;
    }
    std::fprintf(stderr,
                 "[ReadBeamformerConfig] [NFFT] %d refused: a power of two from %d to %d is "
                 "needed; %d is used\n",
                 nfft, kBeamformerMinFft, kBeamformerMaxFft, b.NFFT);
}

// The sensor count and name are taken over only after a successful read.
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
    if (file.GetString("[sensor geometry]", text)) geometryPath = ConfigRelativePath(folder, text);
    ReadFftSize(file, b);
    // The negated comparison also catches NaN, which a plain test for <= 0 would let through.
    if (file.GetFloat("[sound velocity]", b.soundVelocity) && !(b.soundVelocity > 0.0f))
        b.soundVelocity = 340.0f;
    double value;
    if (file.GetDouble("[source range]", value)) SetSourceRange(value, b.sourceRange, b.rangeTag);
    if (file.GetDouble("[beamformer type]", value)) b.type = std::max(TruncatedInt(value), 0);
    if (file.GetInt("[range normalization]", b.rangeNormalization) && b.rangeNormalization < 0)
        b.rangeNormalization = 0;
    if (!geometryPath.empty()) ReadGeometry(b, geometryPath);
    // Both lengths follow from the FFT size finally in force, whether or not the file named one:
    // 256 gives frames of 256 samples and a shift of 64.
    b.frameLength = b.NFFT;
    b.frameShift = b.NFFT / 4;
    return 0;
}

// The first folder whose file opens wins, and settings are not merged across folders. The caller
// sets `folder` and ringLength beforehand, since the lookup and the allocation use them.
int Beamformer::InitSoundSeparation() {
    NFFT = 512;
    N_sensors = kMaxArraySensors;
    // An empty folder stays empty, because adding a separator would turn it into the root
    // directory.
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    for (const std::string& f : LocalizationSettingsFolders(folder))
        if (ReadBeamformerConfig(*this, f, sys::JoinPath(f, kSoundSeparationSettingsFile)) == 0)
            break;
    // Allocation comes last because the buffer sizes depend on the FFT size, frame shift and
    // sensor count just read.
    Allocate();
    return 0;
}

}  // namespace kelvora
