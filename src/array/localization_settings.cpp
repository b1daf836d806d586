/*
 * Turns a localisation settings file into the block, band, threshold and direction-grid values of
 * one MicArray, and reads an array's placement from a separate file. ReadLocalizationSetup runs
 * the stages in a fixed order: defaults, keys with their clamps, then either a grid built from a
 * sensor geometry or a ready setup file, and last the values derived from the rest. The grid stage
 * needs the FFT size, angle step, ranges and sound velocity already read. Paths named inside a
 * settings file are resolved below the "config" folder of the folder passed in.
 */
#include "array/localization_settings.h"

#include <climits>
#include <cstdio>
#include <optional>

#include "array/mic_array.h"
#include "base/settings_file.h"
#include "platform/sys/line_reader.h"
#include "platform/sys/paths.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

// The defaults of every key; the member initialisers of MicArray hold them.
void SetDefaults(MicArray& a) {
    // Built once, on the first call. Fields are copied one by one because assigning the whole
    // object would also replace what the record holds besides its settings.
    static const MicArray defaults;
    a.setupFile.clear();
    a.BLOCK_LENGTH = defaults.BLOCK_LENGTH;
    a.FLOW = defaults.FLOW;
    a.FMID = defaults.FMID;
    a.FHIH = defaults.FHIH;
    a.fix_nos = defaults.fix_nos;
    a.max_nos = defaults.max_nos;
    a.th_response = defaults.th_response;
    a.NFFT = defaults.NFFT;
    a.angleStep = defaults.angleStep;
    a.azimuthRange[0] = defaults.azimuthRange[0];
    a.azimuthRange[1] = defaults.azimuthRange[1];
    a.elevationRange[0] = defaults.elevationRange[0];
    a.elevationRange[1] = defaults.elevationRange[1];
    a.soundVelocity = defaults.soundVelocity;
    a.sourceRange = defaults.sourceRange;
    a.rangeTag = defaults.rangeTag;
}

// A block length in ms as samples at 16000 Hz, in single precision; blocks
// shorter than 20 ms become 20 ms. Saturates instead of overflowing.
int BlockLengthOfMs(int ms) {
    // 20 ms is 320 samples at 16000 Hz; 100 ms gives 1600. INT_MAX has no exact float value, so
    // the limit is tested against 2^31, which 134217728 ms reaches.
    if (ms < 20) return 320;
    const float samples = static_cast<float>(ms) * 16000.0f / 1000.0f;
    return samples >= 2147483648.0f ? INT_MAX : static_cast<int>(samples);
}

// Reads and clamps every key; returns the geometry path when one is named.
std::optional<std::string> ReadKeys(const SettingsFile& file, MicArray& a,
                                    const std::string& folder) {
    std::string text;
    if (file.GetString("[setup file]", text)) a.setupFile = ConfigRelativePath(folder, text);
    int ms;
    // `ms` has no initial value and is used only when the key was read.
    if (file.GetInt("[block length]", ms)) a.BLOCK_LENGTH = BlockLengthOfMs(ms);
    if (file.GetInt("[freq low]", a.FLOW) && a.FLOW < 100) a.FLOW = 100;
    if (file.GetInt("[freq mid]", a.FMID)) {
        if (a.FMID < 1000) a.FMID = 1000;
        if (a.FMID > 6000) a.FMID = 6000;
    }
    if (file.GetInt("[freq high]", a.FHIH)) {
        // Too low a value falls back to 6000 rather than to the limit of 100. The upper limit of
        // 8000 is half the 16000 Hz sampling rate.
        if (a.FHIH < 100) a.FHIH = 6000;
        if (a.FHIH > 8000) a.FHIH = 8000;
    }
    if (file.GetInt("[fix_nos]", a.fix_nos) && a.fix_nos > 14) a.fix_nos = 14;
    if (file.GetInt("[max_nos]", a.max_nos) && a.max_nos > 14) a.max_nos = 14;
    // A negative threshold is kept: the peak search then normalises the spectra.
    if (file.GetDouble("[th_response]", a.th_response) && a.th_response >= 0.0 &&
        a.th_response < 1.0)
        a.th_response = 1.0;
    // Stays empty unless the key is present; the caller chooses between geometry and setup file by
    // that.
    std::optional<std::string> geometryPath;
    if (file.GetString("[sensor geometry]", text)) geometryPath = ConfigRelativePath(folder, text);
    if (file.GetInt("[NFFT]", a.NFFT) && a.NFFT < 1) a.NFFT = 64;
    if (file.GetFloat("[angle step]", a.angleStep) && a.angleStep <= 0.0f) a.angleStep = 5.0f;
    if (file.GetFloat("[azimuth min]", a.azimuthRange[0]) && a.azimuthRange[0] < 0.0f)
        a.azimuthRange[0] = 0.0f;
    if (file.GetFloat("[azimuth max]", a.azimuthRange[1]) && a.azimuthRange[1] > 360.0f)
        a.azimuthRange[1] = 360.0f;
    if (file.GetFloat("[elevation min]", a.elevationRange[0]) && a.elevationRange[0] < -90.0f)
        a.elevationRange[0] = -90.0f;
    if (file.GetFloat("[elevation max]", a.elevationRange[1]) && a.elevationRange[1] > 90.0f)
        a.elevationRange[1] = 90.0f;
    if (file.GetFloat("[sound velocity]", a.soundVelocity) && a.soundVelocity <= 0.0f)
        a.soundVelocity = 340.0f;
    // Read as double, so that the far-field limit is tested before the value is narrowed to float.
    double range;
    if (file.GetDouble("[source range]", range)) SetSourceRange(range, a.sourceRange, a.rangeTag);
    return geometryPath;
}

// Reads the geometry and builds the grid with its steering vectors; a geometry
// that cannot be read leaves no grid and N_SENSORS as it was.
void BuildGridFromGeometry(MicArray& a, const std::string& path) {
    // Cleared before opening, so that a file that cannot be opened leaves no sensors of an earlier
    // geometry behind.
    a.sensorgeometry.name.clear();
    a.sensorgeometry.Nsensor = 0;
    sys::LineReader in;
    if (!in.Open(path) || ReadSensorGeometry(in, a.sensorgeometry) != 0) return;
    a.N_SENSORS = a.sensorgeometry.Nsensor;
    a.geometryName = a.sensorgeometry.name.substr(0, kArrayNameLength);
    MakeDirectionGrid(a.angleStep, a.arraysetup, a.azimuthRange, a.elevationRange);
    // A real signal's spectrum has NFFT / 2 + 1 distinct bins, both ends included: 257 for 512.
    a.nBins = a.NFFT / 2 + 1;
    SteeringVector(a.arraysetup, a.NFFT, a.soundVelocity, a.sensorgeometry, a.sourceRange);
}

// Frame shift in samples for the supported FFT sizes; 0 for any other.
int FrameShiftOf(int nfft) {
    // Sizes 64 and 128 advance by half a frame; 256 and 512 both advance by 80 samples, 5 ms at
    // 16000 Hz.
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
    // The three edges must rise strictly. One edge out of order replaces all three: 1000, 3000,
    // 2000 becomes 1000, 3000, 6000.
    if (!(a.FLOW < a.FMID && a.FMID < a.FHIH)) {
        a.FLOW = 1000;
        a.FMID = 3000;
        a.FHIH = 6000;
    }
    a.frameLength = a.NFFT;
    // Another FFT size keeps the shift it had (none on a fresh record), and the
    // block is then not divided by it.
    if (int shift = FrameShiftOf(a.NFFT); shift > 0) a.frameShift = shift;
    // Whole frames only: 1600 samples with a shift of 80 give 20. The test also keeps a zero shift
    // out of the division.
    if (a.frameShift > 0) a.framesPerBlock = a.BLOCK_LENGTH / a.frameShift;
    // Edges are truncated to bins. With NFFT 512 and 1000, 3000, 6000 Hz the bins are 32, 96 and
    // 192; the whole band then has 161 bins, split into 65 and 96. The middle bin counts in the
    // lower part only, so the two parts add up to the total.
    a.flowBin = static_cast<int>(a.NFFT * (a.FLOW / 16000.0));
    a.fmidBin = static_cast<int>(a.FMID / 16000.0 * a.NFFT);
    a.fhighBin = static_cast<int>(a.FHIH / 16000.0 * a.NFFT);
    a.nBinsTop = a.fhighBin + 1;
    a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = a.fhighBin - a.flowBin + 1;
    a.NUMBER_OF_BINS_FOR_RESPONSE1 = a.fmidBin - a.flowBin + 1;
    a.NUMBER_OF_BINS_FOR_RESPONSE2 = a.fhighBin - a.fmidBin;
}

double Milliseconds(int samples) {
    // The cast keeps the fraction; integer division would give 0 for anything shorter than a
    // second.
    return samples / static_cast<double>(kArraySampleRate) * 1000.0;
}

}  // namespace

std::string ConfigRelativePath(const std::string& folder, const std::string& name) {
    return sys::JoinPath(folder, "config/" + sys::ToNativeSeparators(name));
}

void SetSourceRange(double range, float& sourceRange, std::string& rangeTag) {
    // Zero, negative and tiny ranges all mean a far source, stored as 0.
    if (range <= 0.001) {
        sourceRange = 0.0f;
        rangeTag = "FAR";
        return;
    }
    sourceRange = static_cast<float>(range);
    char tag[64];
    // The tag is rounded to one decimal while sourceRange keeps the value, so 1.52 and 1.48 both
    // give "NEAR1.5". The buffer size bounds the text of a huge range.
    std::snprintf(tag, sizeof tag, "NEAR%.1f", range);
    rangeTag = std::string(tag).substr(0, kRangeTagLength);
}

std::string ParentFolderOf(const std::string& folder) {
    // Also keeps size() - 2 below from wrapping around.
    if (folder.size() < 2) return "";
    // The search starts before the last character, which skips a trailing separator: "/data/rec/"
    // gives "/data/". A name with no other separator, such as "rec/", has no parent here.
    const size_t cut = folder.find_last_of("/\\", folder.size() - 2);
    return cut == std::string::npos ? "" : folder.substr(0, cut + 1);
}

std::vector<std::string> LocalizationSettingsFolders(const std::string& recordingFolder) {
    std::vector<std::string> folders;
    if (!recordingFolder.empty()) {
        // "/data/rec" yields "/data/rec/", then "/data/", then the program folder. An empty
        // recording folder leaves the program folder alone.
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
    // Comes before the file is opened, so a return of -1 leaves the settings at their defaults;
    // the derived values are not computed then.
    SetDefaults(array);
    SettingsFile file;
    if (!file.Open(path)) return -1;
    std::optional<std::string> geometryPath = ReadKeys(file, array, folder);
    // A named geometry takes precedence, and the setup file is then not read. Failure to read the
    // geometry is not reported: the call still goes on to return 0.
    if (geometryPath)
        BuildGridFromGeometry(array, *geometryPath);
    else
        array.ReadSetupFile(array.setupFile, array.arraysetup);
    DeriveFrameValues(array);
    PrintLocalizationValues(array);
    return 0;
}

void PrintLocalizationValues(const MicArray& a, bool setupFileSpelling) {
    // The flag changes the first label only; the odd spelling is output text, not a slip to tidy
    // up.
    std::fprintf(stderr, "%s = %.1f ms\nFrame shift = %.1f ms\nBlock length = %.1f ms\n",
                 setupFileSpelling ? "Frame lenght" : "Frame length", Milliseconds(a.frameLength),
                 Milliseconds(a.frameShift), Milliseconds(a.BLOCK_LENGTH));
    std::fprintf(stderr, "Number of frames per block = %d frames/block\n", a.framesPerBlock);
    std::fprintf(stderr, "FLOW = %d Hz\nFMID = %d Hz\nFHIH = %d Hz\n", a.FLOW, a.FMID, a.FHIH);
    std::fprintf(
        stderr,
        "TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = %d bins\nNUMBER_OF_BINS_FOR_RESPONSE1 = %d bins\n"
        "NUMBER_OF_BINS_FOR_RESPONSE2 = %d bins\n",
        a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE, a.NUMBER_OF_BINS_FOR_RESPONSE1,
        a.NUMBER_OF_BINS_FOR_RESPONSE2);
}

int ReadArrayPlacement(MicArray& array, const std::string& path) {
    // Reset even when the file cannot be opened.
    array.selectedInRoom = 0;
    SettingsFile file;
    if (!file.Open(path)) return -1;
    // Every negative id becomes -1. The results of the reads below are not checked, so absent
    // position or rotation keys do not make the call fail.
    if (file.GetInt("[id]", array.sensorId) && array.sensorId < 0) array.sensorId = -1;
    file.GetInt("[pos_x]", array.posX);
    file.GetInt("[pos_y]", array.posY);
    file.GetInt("[pos_z]", array.posZ);
    file.GetFloat("[rot_z]", array.rotZ);
    file.GetFloat("[rot_x]", array.rotX);
    file.GetFloat("[rot_y]", array.rotY);
    return 0;
}

}  // namespace kelvora
