#include "array/core/localization_settings.h"

#include <climits>
#include <cstdio>
#include <optional>

#include "array/core/localization_values.h"
#include "array/core/mic_array.h"
#include "base/settings_file.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

// What becomes of a value outside a key's range.
enum class OutOfRange { kHeld, kDefaultIfBelow, kDefault };

// An integer key of the array record and its field.
struct IntKey {
    const Setting<int>* setting;
    int MicArray::*field;
    OutOfRange rule = OutOfRange::kHeld;
};

// A degree limit of the search grid: one end of a range field, held inside
// the key's range.
struct GridLimitKey {
    const Setting<float>* setting;
    float (MicArray::*range)[2];
    int end;
};

constexpr const LocalizationSettingsTable& kKeys = kLocalizationSettings;

constexpr IntKey kIntKeys[] = {
    {&kKeys.freqLow, &MicArray::FLOW},
    {&kKeys.freqMid, &MicArray::FMID},
    {&kKeys.freqHigh, &MicArray::FHIH, OutOfRange::kDefaultIfBelow},
    {&kKeys.fixNos, &MicArray::fix_nos},
    {&kKeys.maxNos, &MicArray::max_nos},
    {&kKeys.nfft, &MicArray::NFFT, OutOfRange::kDefault},
};

constexpr GridLimitKey kGridLimitKeys[] = {
    {&kKeys.azimuthMin, &MicArray::azimuthRange, 0},
    {&kKeys.azimuthMax, &MicArray::azimuthRange, 1},
    {&kKeys.elevationMin, &MicArray::elevationRange, 0},
    {&kKeys.elevationMax, &MicArray::elevationRange, 1},
};

// The defaults of every key, from the settings table.
void SetDefaults(MicArray& a) {
    const LocalizationSettingsTable& t = kLocalizationSettings;
    a.setupFile.clear();
    a.BLOCK_LENGTH = t.blockLength.defaultValue;
    for (const IntKey& k : kIntKeys) a.*k.field = k.setting->defaultValue;
    a.th_response = t.thResponse.defaultValue;
    a.angleStep = t.angleStep.defaultValue;
    for (const GridLimitKey& k : kGridLimitKeys) (a.*k.range)[k.end] = k.setting->defaultValue;
    a.soundVelocity = t.soundVelocity.defaultValue;
    a.sourceRange = static_cast<float>(t.sourceRange.defaultValue);
    a.rangeTag = kFarFieldTag;
}

int Brought(const IntKey& k, int v) {
    switch (k.rule) {
        case OutOfRange::kHeld:
            return k.setting->Held(v);
        case OutOfRange::kDefaultIfBelow:
            return k.setting->DefaultIfBelow(v);
        case OutOfRange::kDefault:
            break;
    }
    return k.setting->OrDefault(v);
}

// A block length in ms as samples at 16000 Hz, in single precision; blocks
// shorter than the range become its lowest. Saturates instead of overflowing.
int BlockLengthOfMs(int ms) {
    const Setting<int>& key = kLocalizationSettings.blockLength;
    const float samples = static_cast<float>(ms) * static_cast<float>(kArraySampleRate) / 1000.0f;
    if (samples < static_cast<float>(key.low)) return key.low;
    return samples >= 2147483648.0f ? INT_MAX : static_cast<int>(samples);
}

// Reads and clamps every key; returns the geometry path when one is named.
std::optional<std::string> ReadKeys(const SettingsFile& file, MicArray& a,
                                    const std::string& folder) {
    const LocalizationSettingsTable& t = kLocalizationSettings;
    std::string text;
    if (file.GetString(t.setupFile, text)) a.setupFile = ConfigRelativePath(folder, text);
    int ms;
    if (file.GetInt(t.blockLength.key, ms)) a.BLOCK_LENGTH = BlockLengthOfMs(ms);
    for (const IntKey& k : kIntKeys) {
        int& field = a.*k.field;
        if (file.GetInt(k.setting->key, field)) field = Brought(k, field);
    }
    if (file.GetDouble(t.thResponse.key, a.th_response) && a.th_response >= 0.0 &&
        a.th_response < t.thResponse.low)
        a.th_response = t.thResponse.low;
    std::optional<std::string> geometryPath;
    if (file.GetString(t.sensorGeometry, text)) geometryPath = ConfigRelativePath(folder, text);
    // Below the range: not above 0; not-a-number is kept.
    if (file.GetFloat(t.angleStep.key, a.angleStep) && a.angleStep < t.angleStep.low)
        a.angleStep = t.angleStepOfBadValue;
    for (const GridLimitKey& k : kGridLimitKeys) {
        float& limit = (a.*k.range)[k.end];
        if (file.GetFloat(k.setting->key, limit)) limit = k.setting->Held(limit);
    }
    if (file.GetFloat(t.soundVelocity.key, a.soundVelocity) &&
        a.soundVelocity < t.soundVelocity.low)
        a.soundVelocity = t.soundVelocity.defaultValue;
    double range;
    if (file.GetDouble(t.sourceRange.key, range)) SetSourceRange(range, a.sourceRange, a.rangeTag);
    return geometryPath;
}

// Reads the geometry and builds the grid with its steering vectors; a geometry
// that cannot be read leaves no grid and N_SENSORS as it was.
void BuildGridFromGeometry(MicArray& a, const std::string& path) {
    a.sensorgeometry.name.clear();
    a.sensorgeometry.Nsensor = 0;
    sys::LineReader in;
    if (!in.Open(path) || ReadSensorGeometry(in, a.sensorgeometry) != 0) return;
    if (!a.sensorgeometry.fault.empty())
        a.sensorgeometry.fault = path + " " + a.sensorgeometry.fault;
    a.N_SENSORS = a.sensorgeometry.Nsensor;
    a.geometryName = a.sensorgeometry.name.substr(0, kArrayNameLength);
    MakeDirectionGrid(a.angleStep, a.arraysetup, a.azimuthRange, a.elevationRange);
    a.nBins = a.NFFT / 2 + 1;
    SteeringVector(a.arraysetup, a.NFFT, a.soundVelocity, a.sensorgeometry, a.sourceRange);
}

// Frame shift in samples for the supported FFT sizes; 0 for any other.
int FrameShiftOf(int nfft) {
    switch (nfft) {
        case 64:
            return 32;
        case 128:
            return 64;
        case 256:
        case 512:
            return 80;
        default:
            return 0;
    }
}

// Frame, block and band values that follow from the settings.
void DeriveFrameValues(MicArray& a) {
    if (!(a.FLOW < a.FMID && a.FMID < a.FHIH)) {
        a.FLOW = kLocalizationSettings.freqLow.defaultValue;
        a.FMID = kLocalizationSettings.freqMid.defaultValue;
        a.FHIH = kLocalizationSettings.freqHigh.defaultValue;
    }
    a.frameLength = a.NFFT;
    // Another FFT size keeps the shift it had (none on a fresh record), and the
    // block is then not divided by it.
    if (int shift = FrameShiftOf(a.NFFT); shift > 0) a.frameShift = shift;
    if (a.frameShift > 0) a.framesPerBlock = a.BLOCK_LENGTH / a.frameShift;
    a.flowBin = static_cast<int>(a.NFFT * (a.FLOW / 16000.0));
    a.fmidBin = static_cast<int>(a.FMID / 16000.0 * a.NFFT);
    a.fhighBin = static_cast<int>(a.FHIH / 16000.0 * a.NFFT);
    a.nBinsTop = a.fhighBin + 1;
    a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = a.fhighBin - a.flowBin + 1;
    a.NUMBER_OF_BINS_FOR_RESPONSE1 = a.fmidBin - a.flowBin + 1;
    a.NUMBER_OF_BINS_FOR_RESPONSE2 = a.fhighBin - a.fmidBin;
}

}  // namespace

std::string ConfigRelativePath(const std::string& folder, const std::string& name) {
    return sys::JoinPath(folder, "config/" + sys::ToNativeSeparators(name));
}

void SetSourceRange(double range, float& sourceRange, std::string& rangeTag) {
    if (range <= kLocalizationSettings.farFieldRange) {
        sourceRange = static_cast<float>(kLocalizationSettings.sourceRange.defaultValue);
        rangeTag = kFarFieldTag;
        return;
    }
    sourceRange = static_cast<float>(range);
    char tag[64];
    std::snprintf(tag, sizeof tag, "NEAR%.1f", range);
    rangeTag = std::string(tag).substr(0, kRangeTagLength);
}

std::string ParentFolderOf(const std::string& folder) {
    if (folder.size() < 2) return "";
    const size_t cut = folder.find_last_of("/\\", folder.size() - 2);
    return cut == std::string::npos ? "" : folder.substr(0, cut + 1);
}

std::vector<std::string> LocalizationSettingsFolders(const std::string& recordingFolder) {
    std::vector<std::string> folders;
    if (!recordingFolder.empty()) {
        std::string folder = recordingFolder;
        if (!sys::IsSeparator(folder.back())) folder += '/';
        folders.push_back(folder);
        const std::string parent = ParentFolderOf(folder);
        if (!parent.empty()) folders.push_back(parent);
    }
    folders.push_back(sys::ProgramDir());
    return folders;
}

int ReadLocalizationSetup(MicArray& array, const std::string& folder, const std::string& path) {
    SetDefaults(array);
    SettingsFile file;
    if (!file.Open(path)) return -1;
    std::optional<std::string> geometryPath = ReadKeys(file, array, folder);
    if (geometryPath)
        BuildGridFromGeometry(array, *geometryPath);
    else
        array.ReadSetupFile(array.setupFile, array.arraysetup);
    DeriveFrameValues(array);
    PrintLocalizationValues(array);
    return 0;
}

int ReadArrayPlacement(MicArray& array, const std::string& path) {
    array.selectedInRoom = 0;
    SettingsFile file;
    if (!file.Open(path)) return -1;
    const ArrayPlacementTable& t = kArrayPlacement;
    if (file.GetInt(t.sensorId.key, array.sensorId))
        array.sensorId = t.sensorId.OrDefault(array.sensorId);
    file.GetInt(t.posX.key, array.posX);
    file.GetInt(t.posY.key, array.posY);
    file.GetInt(t.posZ.key, array.posZ);
    file.GetFloat(t.rotZ.key, array.rotZ);
    file.GetFloat(t.rotX.key, array.rotX);
    file.GetFloat(t.rotY.key, array.rotY);
    return 0;
}

}  // namespace kelvora
