#include "view/main_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/record/f0_method.h"
#include "analysis/record/feat_extr.h"
#include "base/settings_file.h"
#include "paint/view_state.h"
#include "platform/audio/audio_backend.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

std::string wavOutDir = "./";
std::string paramDir = "./";
std::string tempDir = "./";
std::string initLabDir;
std::string initWavDir;
std::string initVideoDir;
std::string initHumanDir;
std::string initHeadDir;
std::string initFaceBodyDir;
int playerAutoGain = 0;
int playChannelMode = 1;
int audioPlayerDevice = -1;
int playerBalance = 0;
int audioPlayerDelay = 0;
float pauseDuration = 0.0f;
std::array<short, 10> clickAzimuth{};
std::array<short, 10> clickElevation{900, 900, 900, 900, 900, 900, 900, 900, 900, 900};

namespace {

namespace fs = std::filesystem;

// Analysis records that take the folder and file switches of this file.
constexpr int kConfiguredRecords = 16;

// "int16": the low 16 bits of the number.
short Int16Of(const std::string& value) {
    return static_cast<int16_t>(ParseInt(value));
}

// "real to int16": the low 16 bits of the integer part of a real number.
short RealToInt16(const std::string& value) {
    double v = std::trunc(ParseDouble(value));
    if (std::isnan(v)) return 0;
    v = std::clamp(v, -2147483648.0, 2147483647.0);
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

template <class T>
T Clamp(T v, T low, T high) {
    return std::clamp(v, low, high);
}

// Spectrogram FFT sizes: a size between two powers of two is rounded up.
short NfftSpecOf(short n) {
    if (n < 128) return 512;
    for (int size : {128, 256, 512, 1024, 2048}) {
        if (n <= size) return static_cast<short>(size);
    }
    return 4096;
}

float NonNegative(double seconds) {
    return seconds < 0.0 ? 0.0f : static_cast<float>(seconds);
}

void SetDefaults(ViewState& v) {
    myFeatExtr[0].options.paramFormat = 0;
    for (int r = 0; r < kConfiguredRecords; ++r) {
        myFeatExtr[r].calcSubBands = 0;
        myFeatExtr[r].options.paramFormat = 0;
    }
    wavOutDir = "./";
    v.wavOutFormat = 0;
    paramDir = "./";
    tempDir = "./";
    initLabDir.clear();
    initVideoDir.clear();
    initHumanDir.clear();
    initHeadDir.clear();
    initFaceBodyDir.clear();
    v.nfftSpec = 512;
    v.nframeSpec = 512;
    v.nframeShiftSpec = 160;
    v.panelPitchSetting = v.panelPowerSetting = v.panelFrameSetting = 0;
    v.panelAutocorrSetting = v.panelMcepSetting = v.panelSpecSetting = 0;
    v.panelMaskedSpecSetting = 0;
    v.showLastSyllable = v.showFormant = 0;
    v.skeletonFrames = 0;
    v.loadParameters = 1;
    v.autoHiragana = v.autoWavSelection = v.textInputMode = v.autoPlay = 0;
    playerAutoGain = 0;
    v.labelWidth = 50;
    v.editHeightSetting = 200;
    v.editLines = 0;
    v.textHeight = 25;
    v.specHeightSetting = 200;
    v.teleopMode = 0;
    v.showAzimuthPerElevation = 0;
    playChannelMode = 1;
    v.playContinuous = v.playRepeat = 0;
    v.showLabelList = v.alignRight = v.multiLabelMode = 0;
    v.panelTimeInterval = 20;
    v.videoPlayerDelay = 0;
    v.autoStartMode = 0;
    audioPlayerDevice = -1;
    audio::SetDeviceSetting("");
    playerBalance = 0;
    pauseDuration = 0.0f;
    v.marginLeft = v.marginRight = 0.02f;
    audioPlayerDelay = 0;

    // Reset although no key sets them.
    v.showBarkSpectrogram = 0;
    v.showAccumulatedMusic = 0;
    monitorOutput = 1;
    clickAzimuth.fill(0);
    clickElevation.fill(900);
}

struct KeyRule {
    std::string_view key;
    std::function<void(const std::string& value)> apply;
};

// The keys in the order in which a line is tested against them.
std::vector<KeyRule> Rules(ViewState& v) {
    FeatExtr& rec0 = myFeatExtr[0];
    auto zeroOne = [](short& field) {
        return [&field](const std::string& s) { field = Clamp<short>(RealToInt16(s), 0, 1); };
    };
    auto zeroOneInt = [](int& field) {
        return [&field](const std::string& s) { field = Clamp(ParseInt(s), 0, 1); };
    };
    auto withSeparator = [](std::string& folder) {
        return [&folder](const std::string& s) { folder = sys::WithTrailingSeparator(s); };
    };
    auto asWritten = [](std::string& folder) {
        return [&folder](const std::string& s) { folder = s; };
    };
    return {
        {"[wavoutdir]", withSeparator(wavOutDir)},
        {"[wavoutformat]",
         [&v](const std::string& s) {
             int n = ParseInt(s);
             v.wavOutFormat = (n < 0 || n > 3) ? 0 : n;
         }},
        {"[paramdir]",
         [](const std::string& s) {
             paramDir = sys::WithTrailingSeparator(s);
             for (int r = 0; r < kConfiguredRecords; ++r) {
                 FeatExtrOptions& o = myFeatExtr[r].options;
                 o.saveParcor = o.saveNormAcf = o.saveF0Candidates = 1;
                 o.saveRms = o.saveSubBandRms = o.saveFry = 1;
             }
         }},
        {"[tempdir]", withSeparator(tempDir)},
        {"[initlabdir]", asWritten(initLabDir)},
        {"[initwavdir]", asWritten(initWavDir)},
        {"[initvideodir]", withSeparator(initVideoDir)},
        {"[inithumandir]", withSeparator(initHumanDir)},
        {"[initheaddir]", withSeparator(initHeadDir)},
        {"[initfacebodydir]", withSeparator(initFaceBodyDir)},
        {"[NFFTSpec]", [&v](const std::string& s) { v.nfftSpec = NfftSpecOf(Int16Of(s)); }},
        {"[NFrameSpec]",
         [&v](const std::string& s) {
             short n = Int16Of(s);
             v.nframeSpec = (n < 32 || n > v.nfftSpec) ? v.nfftSpec : n;
         }},
        {"[NFrameShiftSpec]",
         [&v](const std::string& s) {
             short n = Int16Of(s);
             v.nframeShiftSpec = n < 0 ? 160 : std::min<short>(n, 320);
         }},
        {"[panel pitch]", zeroOne(v.panelPitchSetting)},
        {"[panel power]", zeroOne(v.panelPowerSetting)},
        {"[panel frame]", zeroOne(v.panelFrameSetting)},
        {"[panel autocorr]", zeroOne(v.panelAutocorrSetting)},
        {"[panel mcepspec]", zeroOne(v.panelMcepSetting)},
        {"[panel spec]", zeroOne(v.panelSpecSetting)},
        {"[panel masked spec]", zeroOne(v.panelMaskedSpecSetting)},
        {"[panel lastsyll]",
         [&v](const std::string& s) { v.showLastSyllable = Clamp<short>(RealToInt16(s), 0, 1); }},
        {"[panel formant]",
         [&v](const std::string& s) { v.showFormant = Clamp<short>(RealToInt16(s), 0, 1); }},
        {"[panel skeleton frames]",
         [&v](const std::string& s) { v.skeletonFrames = std::max(ParseInt(s), 0); }},
        {"[load parameters]", zeroOne(v.loadParameters)},
        {"[calc sub-bands]",
         [&rec0](const std::string& s) { rec0.calcSubBands = Clamp<short>(RealToInt16(s), 0, 1); }},
        {"[parameter format]",
         [&rec0](const std::string& s) {
             rec0.options.paramFormat = Clamp<short>(Int16Of(s), 0, 1);
         }},
        {"[f0 estimation]",
         [&rec0](const std::string& s) { rec0.options.f0Method = ValidF0Method(Int16Of(s)); }},
        {"[auto hiragana]", zeroOneInt(v.autoHiragana)},
        {"[auto wav selection]", zeroOneInt(v.autoWavSelection)},
        {"[text input mode]", zeroOneInt(v.textInputMode)},
        {"[auto play]", zeroOneInt(v.autoPlay)},
        {"[player auto gain]", zeroOneInt(playerAutoGain)},
        {"[label width]",
         [&v](const std::string& s) { v.labelWidth = Clamp<short>(Int16Of(s), 10, 200); }},
        {"[edit height]",
         [&v](const std::string& s) {
             short n = Int16Of(s);
             // Above 2048 becomes 2000, not 2048: kept as stored files expect.
             v.editHeightSetting = n < 40 ? 40 : (n > 2048 ? 2000 : n);
         }},
        {"[edit multiple lines]",
         [&v](const std::string& s) { v.editLines = Clamp(ParseInt(s), 0, 5); }},
        {"[text height]",
         [&v](const std::string& s) { v.textHeight = Clamp<short>(Int16Of(s), 10, 100); }},
        {"[spec height]",
         [&v](const std::string& s) { v.specHeightSetting = Clamp<short>(Int16Of(s), 40, 2000); }},
        {"[teleop mode]", zeroOneInt(v.teleopMode)},
        {"[soundloc view]", zeroOneInt(v.showAzimuthPerElevation)},
        {"[play channel mode]",
         [](const std::string& s) {
             int n = ParseInt(s);
             playChannelMode = n <= 0 ? 1 : std::min(n, 4);
         }},
        {"[play continuous mode]", zeroOneInt(v.playContinuous)},
        {"[play repeat mode]", zeroOneInt(v.playRepeat)},
        {"[label list]", zeroOneInt(v.showLabelList)},
        {"[label list align]", zeroOneInt(v.alignRight)},
        {"[multi label mode]", zeroOneInt(v.multiLabelMode)},
        {"[panel time interval]",
         [&v](const std::string& s) {
             short n = Int16Of(s);
             v.panelTimeInterval = n < 0 ? -1 : n;
         }},
        {"[video player delay]", [&v](const std::string& s) { v.videoPlayerDelay = ParseInt(s); }},
        {"[auto start mode]",
         [&v](const std::string& s) { v.autoStartMode = std::max(ParseInt(s), 0); }},
        {"[audio player device]",
         [](const std::string& s) { audioPlayerDevice = std::max(ParseInt(s), -1); }},
        {"[audio device]", [](const std::string& s) { audio::SetDeviceSetting(s); }},
        {"[audio player balance]",
         [](const std::string& s) { playerBalance = Clamp(ParseInt(s), -100, 100); }},
        {"[pause duration]",
         [](const std::string& s) { pauseDuration = NonNegative(ParseDouble(s)); }},
        {"[margin duration]",
         [&v](const std::string& s) {
             v.marginLeft = v.marginRight = NonNegative(ParseDouble(s));
         }},
        {"[margin duration left]",
         [&v](const std::string& s) {
             v.marginLeft = v.marginRight = NonNegative(ParseDouble(s));
         }},
        {"[margin duration right]",
         [&v](const std::string& s) { v.marginRight = NonNegative(ParseDouble(s)); }},
        {"[audio player delay]", [](const std::string& s) { audioPlayerDelay = ParseInt(s); }},
    };
}

// Applies the key lines in file order: a key line's value is the next line
// that does not begin with "#"; a value line is never read as a key line.
void ApplyKeyLines(const std::vector<std::string>& lines, const std::vector<KeyRule>& rules) {
    for (size_t i = 0; i < lines.size(); ++i) {
        auto rule = std::find_if(rules.begin(), rules.end(), [&](const KeyRule& r) {
            return lines[i].compare(0, r.key.size(), r.key) == 0;
        });
        if (rule == rules.end()) continue;
        size_t v = i + 1;
        while (v < lines.size() && !lines[v].empty() && lines[v][0] == '#') ++v;
        if (v >= lines.size()) return;  // the file ended while comments were skipped
        rule->apply(lines[v]);
        i = v;
    }
}

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// A folder that cannot be entered is replaced by `name` under the current
// folder, created on the spot (its creation is not checked).
void ReplaceByLocalFolder(std::string& folder, const std::string& cwd, const char* name) {
    folder = cwd + "/" + name + "/";
    sys::CreateFolder(folder);
}

// Makes sure the parameter and temporary folders exist. A relative temporary
// folder is looked for inside the parameter folder when that exists; when it is
// found there (and the parameter folder is not the current one), it is kept as
// an absolute path, so that the workspace files and backups go where it was
// found. The current folder itself is never changed.
void CheckFolders(ViewState& v) {
    std::error_code ec;
    v.savedCwd = fs::current_path(ec).string();
    bool paramFound = IsFolder(paramDir);
    if (!paramFound) ReplaceByLocalFolder(paramDir, v.savedCwd, "param");

    fs::path temp(tempDir);
    bool tempFound = false;
    if (temp.is_absolute() || !paramFound) {
        tempFound = IsFolder(temp);
    } else if (!tempDir.empty()) {
        fs::path inParam = fs::path(paramDir) / temp;
        tempFound = IsFolder(inParam);
        if (tempFound && !fs::equivalent(fs::path(paramDir), fs::path("."), ec)) {
            tempDir =
                sys::WithTrailingSeparator(fs::absolute(inParam, ec).lexically_normal().string());
        }
    }
    if (!tempFound) ReplaceByLocalFolder(tempDir, v.savedCwd, "temp");

    for (int r = 0; r < kConfiguredRecords; ++r) myFeatExtr[r].paramOutDir = paramDir;
}

}  // namespace

int ReadMainConfig(ViewState& view, const std::string& path) {
    SetDefaults(view);
    SettingsFile file;
    if (!file.Open(path, SettingsFile::kSkipComments)) return 1;
    ApplyKeyLines(file.Lines(), Rules(view));
    CheckFolders(view);
    return 0;
}

}  // namespace kelvora
