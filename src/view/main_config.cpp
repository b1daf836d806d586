/*
 * Reads the main settings file into the view and into this file's globals. ReadMainConfig first
 * puts defaults in place, then lets ApplyKeyLines match the file's lines against the table built
 * by Rules, and last has CheckFolders settle the parameter and temporary folders. A key line is
 * followed by its value line, and each rule parses and limits its own value, so a bad number ends
 * in a range or a default and not in an error. Results land in three places: the ViewState, the
 * globals below and the first 16 analysis records. Keys take effect in file order, which matters
 * where one rule reads or overwrites what another has set.
 */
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

namespace {

// Defaults of the globals below; the reader restores them before each read.
struct GlobalDefaults {
    const char* folder = "./";  // wave output, parameter and temporary folders
    int playerAutoGain = 0;
    int playChannelMode = 1;
    int audioPlayerDevice = -1;  // the system's default device
    int playerBalance = 0;
    int audioPlayerDelay = 0;
    float pauseDuration = 0.0f;
    short clickAzimuth = 0;
    short clickElevation = 900;
};
constexpr GlobalDefaults kGlobalDefaults;

// Written as a loop because std::array::fill is constexpr only from C++20 on.
constexpr std::array<short, 10> Filled(short value) {
    std::array<short, 10> a{};
    for (short& x : a) x = value;
    return a;
}

}  // namespace

// These start from the same constants that SetDefaults uses, so a default changed in
// GlobalDefaults reaches both the start value and the reset.
std::string wavOutDir = kGlobalDefaults.folder;
std::string paramDir = kGlobalDefaults.folder;
std::string tempDir = kGlobalDefaults.folder;
std::string initLabDir;
std::string initWavDir;
std::string initVideoDir;
std::string initHumanDir;
std::string initHeadDir;
std::string initFaceBodyDir;
int playerAutoGain = kGlobalDefaults.playerAutoGain;
int playChannelMode = kGlobalDefaults.playChannelMode;
int audioPlayerDevice = kGlobalDefaults.audioPlayerDevice;
int playerBalance = kGlobalDefaults.playerBalance;
int audioPlayerDelay = kGlobalDefaults.audioPlayerDelay;
float pauseDuration = kGlobalDefaults.pauseDuration;
std::array<short, 10> clickAzimuth = Filled(kGlobalDefaults.clickAzimuth);
std::array<short, 10> clickElevation = Filled(kGlobalDefaults.clickElevation);

namespace {

namespace fs = std::filesystem;

// Analysis records that take the folder and file switches of this file.
constexpr int kConfiguredRecords = 16;

// Spectrogram FFT sizes: a size between two powers of two is rounded up.
short NfftSpecOf(short n) {
    // A size below 128, zero and negatives included, gives the default rather than 128. Otherwise
    // the first size not below n wins: 300 passes 128 and 256 and becomes 512, while 512 stays
    // 512. Anything above 2048 ends at 4096.
    if (n < 128) return MainConfigView{}.nfftSpec;
    for (int size : {128, 256, 512, 1024, 2048}) {
        if (n <= size) return static_cast<short>(size);
    }
    return 4096;
}

// Negative durations become 0, so -0.5 gives 0 and 0.25 stays 0.25.
float NonNegative(double seconds) {
    return seconds < 0.0 ? 0.0f : static_cast<float>(seconds);
}

void SetDefaults(ViewState& v) {
    // Assigns only the MainConfigView part of the view; the other members of ViewState keep their
    // values across a new read.
    static_cast<MainConfigView&>(v) = MainConfigView{};
    static const FeatExtrOptions kOptionDefaults;
    for (int r = 0; r < kConfiguredRecords; ++r) {
        myFeatExtr[r].calcSubBands = FeatExtr::kDefaultCalcSubBands;
        myFeatExtr[r].options.paramFormat = kOptionDefaults.paramFormat;
    }
    wavOutDir = paramDir = tempDir = kGlobalDefaults.folder;
    initLabDir.clear();
    initVideoDir.clear();
    initHumanDir.clear();
    initHeadDir.clear();
    initFaceBodyDir.clear();
    playerAutoGain = kGlobalDefaults.playerAutoGain;
    playChannelMode = kGlobalDefaults.playChannelMode;
    audioPlayerDevice = kGlobalDefaults.audioPlayerDevice;
    audio::SetDeviceSetting("");
    playerBalance = kGlobalDefaults.playerBalance;
    pauseDuration = kGlobalDefaults.pauseDuration;
    audioPlayerDelay = kGlobalDefaults.audioPlayerDelay;

    // Reset although no key sets them.
    monitorOutput = 1;
    clickAzimuth = Filled(kGlobalDefaults.clickAzimuth);
    clickElevation = Filled(kGlobalDefaults.clickElevation);
}

// A key and what to do with its value. The value arrives as the raw text line, so parsing and
// range checks belong in apply. The key is only a view, so it must point at text that outlives the
// rule, as the string literals in Rules do.
struct KeyRule {
    std::string_view key;
    std::function<void(const std::string& value)> apply;
};

// The keys in the order in which a line is tested against them.
std::vector<KeyRule> Rules(ViewState& v) {
    // The sub-band, parameter format and F0 keys write to record 0 alone, whereas [paramdir]
    // reaches all 16 configured records.
    FeatExtr& rec0 = myFeatExtr[0];
    // The helpers return rules that hold references to the field itself, so the list from Rules
    // must not outlive the view. Values are clamped, not rejected: 7 becomes 1 and -3 becomes 0.
    auto zeroOne = [](short& field) {
        return
            [&field](const std::string& s) { field = std::clamp<short>(ParseRealInt16(s), 0, 1); };
    };
    auto zeroOneInt = [](int& field) {
        return [&field](const std::string& s) { field = std::clamp(ParseInt(s), 0, 1); };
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
             // An unknown format falls back to 0 instead of the nearest limit: 5 gives 0, not 3.
             v.wavOutFormat = (n < 0 || n > 3) ? 0 : n;
         }},
        {"[paramdir]",
         [](const std::string& s) {
             // Naming a parameter folder also changes the options of every configured record, even
             // if the folder later turns out not to exist.
             paramDir = sys::WithTrailingSeparator(s);
             for (int r = 0; r < kConfiguredRecords; ++r)
                 SwitchOnTextParameterFiles(myFeatExtr[r].options);
         }},
        {"[tempdir]", withSeparator(tempDir)},
        {"[initlabdir]", asWritten(initLabDir)},
        {"[initwavdir]", asWritten(initWavDir)},
        {"[initvideodir]", withSeparator(initVideoDir)},
        {"[inithumandir]", withSeparator(initHumanDir)},
        {"[initheaddir]", withSeparator(initHeadDir)},
        {"[initfacebodydir]", withSeparator(initFaceBodyDir)},
        {"[NFFTSpec]", [&v](const std::string& s) { v.nfftSpec = NfftSpecOf(ParseInt16(s)); }},
        {"[NFrameSpec]",
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             // The limit is the FFT size known at this moment, so [NFFTSpec] has to come earlier
             // in the file to count here. With an FFT size of 1024, a frame of 400 is kept, while
             // 20 and 1500 both become 1024.
             v.nframeSpec = (n < 32 || n > v.nfftSpec) ? v.nfftSpec : n;
         }},
        {"[NFrameShiftSpec]",
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             // A negative shift gives the default, and one above 320 is cut to 320.
             v.nframeShiftSpec = n < 0 ? MainConfigView{}.nframeShiftSpec : std::min<short>(n, 320);
         }},
        {"[panel pitch]", zeroOne(v.panelPitchSetting)},
        {"[panel power]", zeroOne(v.panelPowerSetting)},
        {"[panel frame]", zeroOne(v.panelFrameSetting)},
        {"[panel autocorr]", zeroOne(v.panelAutocorrSetting)},
        {"[panel mcepspec]", zeroOne(v.panelMcepSetting)},
        {"[panel spec]", zeroOne(v.panelSpecSetting)},
        {"[panel masked spec]", zeroOne(v.panelMaskedSpecSetting)},
        {"[panel lastsyll]",
         [&v](const std::string& s) {
             v.showLastSyllable = std::clamp<short>(ParseRealInt16(s), 0, 1);
         }},
        {"[panel formant]",
         [&v](const std::string& s) {
             v.showFormant = std::clamp<short>(ParseRealInt16(s), 0, 1);
         }},
        {"[panel skeleton frames]",
         [&v](const std::string& s) { v.skeletonFrames = std::max(ParseInt(s), 0); }},
        {"[load parameters]", zeroOne(v.loadParameters)},
        {"[calc sub-bands]",
         [&rec0](const std::string& s) {
             rec0.calcSubBands = std::clamp<short>(ParseRealInt16(s), 0, 1);
         }},
        {"[parameter format]",
         [&rec0](const std::string& s) {
             rec0.options.paramFormat = std::clamp<short>(ParseInt16(s), 0, 1);
         }},
        {"[f0 estimation]",
         [&rec0](const std::string& s) { rec0.options.f0Method = ValidF0Method(ParseInt16(s)); }},
        {"[auto hiragana]", zeroOneInt(v.autoHiragana)},
        {"[auto wav selection]", zeroOneInt(v.autoWavSelection)},
        {"[text input mode]", zeroOneInt(v.textInputMode)},
        {"[auto play]", zeroOneInt(v.autoPlay)},
        {"[player auto gain]", zeroOneInt(playerAutoGain)},
        {"[label width]",
         [&v](const std::string& s) { v.labelWidth = std::clamp<short>(ParseInt16(s), 10, 200); }},
        {"[edit height]",
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             // Above 2048 becomes 2000, not 2048: kept as stored files expect.
             v.editHeightSetting = n < 40 ? 40 : (n > 2048 ? 2000 : n);
         }},
        {"[edit multiple lines]",
         [&v](const std::string& s) { v.editLines = std::clamp(ParseInt(s), 0, 5); }},
        {"[text height]",
         [&v](const std::string& s) { v.textHeight = std::clamp<short>(ParseInt16(s), 10, 100); }},
        {"[spec height]",
         [&v](const std::string& s) {
             v.specHeightSetting = std::clamp<short>(ParseInt16(s), 40, 2000);
         }},
        {"[teleop mode]", zeroOneInt(v.teleopMode)},
        {"[soundloc view]", zeroOneInt(v.showAzimuthPerElevation)},
        {"[play channel mode]",
         [](const std::string& s) {
             int n = ParseInt(s);
             // Zero and negatives select the default mode 1, and larger numbers stop at 4, so the
             // result lies in 1 to 4.
             playChannelMode = n <= 0 ? kGlobalDefaults.playChannelMode : std::min(n, 4);
         }},
        {"[play continuous mode]", zeroOneInt(v.playContinuous)},
        {"[play repeat mode]", zeroOneInt(v.playRepeat)},
        {"[label list]", zeroOneInt(v.showLabelList)},
        {"[label list align]", zeroOneInt(v.alignRight)},
        {"[multi label mode]", zeroOneInt(v.multiLabelMode)},
        {"[panel time interval]",
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             // All negative values are folded into -1, so -20 is stored as -1; zero and above are
             // kept.
             v.panelTimeInterval = n < 0 ? -1 : n;
         }},
        {"[video player delay]", [&v](const std::string& s) { v.videoPlayerDelay = ParseInt(s); }},
        {"[auto start mode]",
         [&v](const std::string& s) { v.autoStartMode = std::max(ParseInt(s), 0); }},
        {"[audio player device]",
         [](const std::string& s) { audioPlayerDevice = std::max(ParseInt(s), -1); }},
        {"[audio device]", [](const std::string& s) { audio::SetDeviceSetting(s); }},
        {"[audio player balance]",
         [](const std::string& s) { playerBalance = std::clamp(ParseInt(s), -100, 100); }},
        {"[pause duration]",
         [](const std::string& s) { pauseDuration = NonNegative(ParseDouble(s)); }},
        {"[margin duration]",
         [&v](const std::string& s) {
             v.marginLeft = v.marginRight = NonNegative(ParseDouble(s));
         }},
        {"[margin duration left]",
         [&v](const std::string& s) {
             // Sets both sides, like the plain margin key. A [margin duration right] line
             // therefore counts only when it comes later: left 0.5 then right 0.2 gives 0.5 and
             // 0.2, but the reverse order gives 0.5 on both sides.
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
            // Only the start of the line is compared, so text after the closing bracket is
            // ignored. The bracket is part of the key and keeps "[label list]" from matching
            // "[label list align]".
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
    // With an error code the test does not throw on a file system error; such a path simply counts
    // as no folder.
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// A folder that cannot be entered is replaced by `name` under the current
// folder, created on the spot (its creation is not checked).
void ReplaceByLocalFolder(std::string& folder, const std::string& cwd, const char* name) {
    // Built from the absolute current folder, so the result does not depend on a later change of
    // directory. The trailing "/" is kept because folder values carry one.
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
    // Must come first, since both replacements below are built from savedCwd.
    v.savedCwd = fs::current_path(ec).string();
    bool paramFound = IsFolder(paramDir);
    if (!paramFound) ReplaceByLocalFolder(paramDir, v.savedCwd, "param");

    fs::path temp(tempDir);
    bool tempFound = false;
    // paramFound still describes the configured folder, even after its replacement. If that one
    // was missing, a relative temporary folder is tested against the current folder instead.
    if (temp.is_absolute() || !paramFound) {
        tempFound = IsFolder(temp);
    } else if (!tempDir.empty()) {
        fs::path inParam = fs::path(paramDir) / temp;
        tempFound = IsFolder(inParam);
        // equivalent compares the folders themselves, not their spelling, so "./" and the full
        // path of the current folder count as the same and tempDir stays as written. Otherwise,
        // with "/work" as current folder, "data/" and "tmp/" give "/work/data/tmp/".
        if (tempFound && !fs::equivalent(fs::path(paramDir), fs::path("."), ec)) {
            tempDir =
                sys::WithTrailingSeparator(fs::absolute(inParam, ec).lexically_normal().string());
        }
    }
    if (!tempFound) ReplaceByLocalFolder(tempDir, v.savedCwd, "temp");

    // Done last so that the records receive the folder finally chosen, including a local
    // replacement.
    for (int r = 0; r < kConfiguredRecords; ++r) myFeatExtr[r].paramOutDir = paramDir;
}

}  // namespace

// Returns 0 after a read and 1 when the file cannot be opened. In that case the defaults are
// already in place, but the folder check has not run, so savedCwd and the records' output folders
// are left as they were.
int ReadMainConfig(ViewState& view, const std::string& path) {
    SetDefaults(view);
    SettingsFile file;
    if (!file.Open(path, SettingsFile::kSkipComments)) return 1;
    ApplyKeyLines(file.Lines(), Rules(view));
    CheckFolders(view);
    return 0;
}

}  // namespace kelvora
