#include "view/window/main_config.h"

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
#include "paint/state/view_state.h"
#include "platform/audio/audio_backend.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The view fields' defaults: MainConfigView's member initialisers.
constexpr MainConfigView kViewDefaults{};

// The keys of the main configuration file, each with its default and its
// range; a value outside the range is held at the nearer limit unless its
// entry says otherwise. The view's fields take their defaults from
// MainConfigView, the globals below from here.
struct MainConfigTable {
    // Folders: wave output, parameters and temporary files start at
    // folderDefault, the dialogs' first folders empty.
    const char* folderDefault = "./";
    std::string_view wavOutDir = "[wavoutdir]";
    std::string_view paramDir = "[paramdir]";
    std::string_view tempDir = "[tempdir]";
    std::string_view initLabDir = "[initlabdir]";
    std::string_view initWavDir = "[initwavdir]";
    std::string_view initVideoDir = "[initvideodir]";
    std::string_view initHumanDir = "[inithumandir]";
    std::string_view initHeadDir = "[initheaddir]";
    std::string_view initFaceBodyDir = "[initfacebodydir]";
    std::string_view audioDevice = "[audio device]";  // the sound-card player's device name
    std::string_view uttSearchDatabase = "[utt search database]";
    std::string_view uttSearchWaveDir = "[utt search wave dir]";
    // Recorder hosts whose names follow "array_2_" and "array_1_" in the partner
    // folders of "Open Multiple Mic Arrays"; empty by default.
    std::string_view arrayHost1 = "[array host 1]";
    std::string_view arrayHost2 = "[array host 2]";
    // Switches, held at 0 or 1.
    Setting<short> panelPitch{"[panel pitch]", kViewDefaults.panelPitchSetting, 0, 1};
    Setting<short> panelPower{"[panel power]", kViewDefaults.panelPowerSetting, 0, 1};
    Setting<short> panelFrame{"[panel frame]", kViewDefaults.panelFrameSetting, 0, 1};
    Setting<short> panelAutocorr{"[panel autocorr]", kViewDefaults.panelAutocorrSetting, 0, 1};
    Setting<short> panelMcep{"[panel mcepspec]", kViewDefaults.panelMcepSetting, 0, 1};
    Setting<short> panelSpec{"[panel spec]", kViewDefaults.panelSpecSetting, 0, 1};
    Setting<short> panelMaskedSpec{"[panel masked spec]", kViewDefaults.panelMaskedSpecSetting, 0,
                                   1};
    Setting<short> showLastSyllable{"[panel lastsyll]",
                                    static_cast<short>(kViewDefaults.showLastSyllable), 0, 1};
    Setting<short> showFormant{"[panel formant]", static_cast<short>(kViewDefaults.showFormant), 0,
                               1};
    Setting<short> loadParameters{"[load parameters]", kViewDefaults.loadParameters, 0, 1};
    Setting<int> autoHiragana{"[auto hiragana]", kViewDefaults.autoHiragana, 0, 1};
    Setting<int> autoWavSelection{"[auto wav selection]", kViewDefaults.autoWavSelection, 0, 1};
    Setting<int> textInputMode{"[text input mode]", kViewDefaults.textInputMode, 0, 1};
    Setting<int> autoPlay{"[auto play]", kViewDefaults.autoPlay, 0, 1};
    Setting<int> playerAutoGain{"[player auto gain]", 0, 0, 1};
    Setting<int> teleopMode{"[teleop mode]", kViewDefaults.teleopMode, 0, 1};
    Setting<int> soundlocView{"[soundloc view]", kViewDefaults.showAzimuthPerElevation, 0, 1};
    Setting<int> playContinuous{"[play continuous mode]", kViewDefaults.playContinuous, 0, 1};
    Setting<int> playRepeat{"[play repeat mode]", kViewDefaults.playRepeat, 0, 1};
    Setting<int> labelList{"[label list]", kViewDefaults.showLabelList, 0, 1};
    Setting<int> labelListAlign{"[label list align]", kViewDefaults.alignRight, 0, 1};
    Setting<int> multiLabelMode{"[multi label mode]", kViewDefaults.multiLabelMode, 0, 1};

    // Outside the range: the default.
    Setting<int> wavOutFormat{"[wavoutformat]", kViewDefaults.wavOutFormat, 0, 3};
    // Samples. The FFT size is rounded up to a power of two, below the range
    // it reads as the default. A frame length outside the range or above the
    // FFT size reads as the FFT size. A frame shift below the range reads as
    // the default.
    Setting<short> nfftSpec{"[NFFTSpec]", kViewDefaults.nfftSpec, 128, 4096};
    Setting<short> nframeSpec{"[NFrameSpec]", kViewDefaults.nframeSpec, 32, 4096};
    Setting<short> nframeShiftSpec{"[NFrameShiftSpec]", kViewDefaults.nframeShiftSpec, 0, 320};
    Setting<int> skeletonFrames{"[panel skeleton frames]", kViewDefaults.skeletonFrames, 0};
    // Pixels and lines. An edit height above the range reads as
    // editHeightOfTooLarge, not the highest: kept as stored files expect.
    Setting<short> labelWidth{"[label width]", kViewDefaults.labelWidth, 10, 200};
    Setting<short> editHeight{"[edit height]", kViewDefaults.editHeightSetting, 40, 2048};
    short editHeightOfTooLarge = 2000;
    Setting<int> editLines{"[edit multiple lines]", kViewDefaults.editLines, 0, 5};
    Setting<short> textHeight{"[text height]", kViewDefaults.textHeight, 10, 100};
    Setting<short> specHeight{"[spec height]", kViewDefaults.specHeightSetting, 40, 2000};
    // Below the range: the default.
    Setting<int> playChannelMode{"[play channel mode]", 1, 1, 4};
    // s; -1 all, 0 20 s.
    Setting<short> panelTimeInterval{"[panel time interval]", kViewDefaults.panelTimeInterval, -1};
    Setting<int> videoPlayerDelay{"[video player delay]", kViewDefaults.videoPlayerDelay};  // ms
    Setting<int> autoStartMode{"[auto start mode]", kViewDefaults.autoStartMode, 0};
    Setting<int> audioPlayerDevice{"[audio player device]", -1, -1};  // -1 the system's default
    Setting<int> playerBalance{"[audio player balance]", 0, -100, 100};
    // s.
    Setting<double> pauseDuration{"[pause duration]", 0.0, 0.0};
    Setting<double> marginBoth{"[margin duration]", kViewDefaults.marginLeft, 0.0};
    Setting<double> marginLeft{"[margin duration left]", kViewDefaults.marginLeft, 0.0};
    Setting<double> marginRight{"[margin duration right]", kViewDefaults.marginRight, 0.0};
    Setting<int> audioPlayerDelay{"[audio player delay]", 0};  // ms
    // Look direction of each array on the sound-localisation map, tenths of a
    // degree; no key sets them.
    short clickAzimuth = kDefaultClickAzimuth;
    short clickElevation = kDefaultClickElevation;
};
constexpr MainConfigTable kMainConfig;

}  // namespace

std::string wavOutDir = kMainConfig.folderDefault;
std::string paramDir = kMainConfig.folderDefault;
std::string tempDir = kMainConfig.folderDefault;
std::string initLabDir;
std::string initWavDir;
std::string arrayHost1;
std::string arrayHost2;
std::string initVideoDir;
std::string initHumanDir;
std::string initHeadDir;
std::string initFaceBodyDir;
std::string uttSearchDatabase;
std::string uttSearchWaveDir;
int playerAutoGain = kMainConfig.playerAutoGain.defaultValue;
int playChannelMode = kMainConfig.playChannelMode.defaultValue;
int audioPlayerDevice = kMainConfig.audioPlayerDevice.defaultValue;
int playerBalance = kMainConfig.playerBalance.defaultValue;
int audioPlayerDelay = kMainConfig.audioPlayerDelay.defaultValue;
float pauseDuration = static_cast<float>(kMainConfig.pauseDuration.defaultValue);

namespace {

namespace fs = std::filesystem;

// Analysis records that take the folder and file switches of this file.
constexpr int kConfiguredRecords = 16;

// Spectrogram FFT sizes: a size between two powers of two is rounded up.
short NfftSpecOf(short n) {
    const Setting<short>& key = kMainConfig.nfftSpec;
    if (n < key.low) return key.defaultValue;
    for (int size = key.low; size < key.high; size *= 2) {
        if (n <= size) return static_cast<short>(size);
    }
    return key.high;
}

// Seconds as the view holds them; below the range: its lowest.
float SecondsOf(const Setting<double>& key, const std::string& s) {
    return static_cast<float>(key.Held(ParseDouble(s)));
}

void SetDefaults(ViewState& v) {
    const MainConfigTable& t = kMainConfig;
    static_cast<MainConfigView&>(v) = kViewDefaults;
    for (int r = 0; r < kConfiguredRecords; ++r) {
        myFeatExtr[r].calcSubBands = kSigprocSettings.calcSubBands.defaultValue;
        myFeatExtr[r].options.paramFormat = kSigprocSettings.paramFormat.defaultValue;
    }
    wavOutDir = paramDir = tempDir = t.folderDefault;
    myFeatExtr[0].wavOutDir = wavOutDir;
    initLabDir.clear();
    initVideoDir.clear();
    initHumanDir.clear();
    initHeadDir.clear();
    initFaceBodyDir.clear();
    uttSearchDatabase.clear();
    uttSearchWaveDir.clear();
    arrayHost1.clear();
    arrayHost2.clear();
    playerAutoGain = t.playerAutoGain.defaultValue;
    playChannelMode = t.playChannelMode.defaultValue;
    audioPlayerDevice = t.audioPlayerDevice.defaultValue;
    audio::SetDeviceSetting("");
    playerBalance = t.playerBalance.defaultValue;
    pauseDuration = static_cast<float>(t.pauseDuration.defaultValue);
    audioPlayerDelay = t.audioPlayerDelay.defaultValue;

    // Reset although no key sets them.
    monitorOutput = kDefaultMonitorOutput;
    clickAzimuth.fill(t.clickAzimuth);
    clickElevation.fill(t.clickElevation);
}

struct KeyRule {
    std::string_view key;
    std::function<void(const std::string& value)> apply;
};

// Rules that hold a value inside its key's range, read as a real number's
// 16-bit integer part, as a 16-bit integer or as an integer.
template <class Field>
KeyRule HeldReal16(const Setting<short>& k, Field& field) {
    return {k.key, [&k, &field](const std::string& s) { field = k.Held(ParseRealInt16(s)); }};
}
KeyRule HeldInt16(const Setting<short>& k, short& field) {
    return {k.key, [&k, &field](const std::string& s) { field = k.Held(ParseInt16(s)); }};
}
KeyRule HeldInt(const Setting<int>& k, int& field) {
    return {k.key, [&k, &field](const std::string& s) { field = k.Held(ParseInt(s)); }};
}

// The keys in the order in which a line is tested against them.
std::vector<KeyRule> Rules(ViewState& v) {
    const MainConfigTable& t = kMainConfig;
    const SigprocSettingsTable& sigproc = kSigprocSettings;
    FeatExtr& rec0 = myFeatExtr[0];
    auto withSeparator = [](std::string_view key, std::string& folder) {
        return KeyRule{key,
                       [&folder](const std::string& s) { folder = sys::WithTrailingSeparator(s); }};
    };
    auto asWritten = [](std::string_view key, std::string& folder) {
        return KeyRule{key, [&folder](const std::string& s) { folder = s; }};
    };
    return {
        withSeparator(t.wavOutDir, wavOutDir),
        {t.wavOutFormat.key,
         [&v, &t](const std::string& s) {
             v.wavOutFormat = t.wavOutFormat.OrDefault(ParseInt(s));
         }},
        {t.paramDir,
         [](const std::string& s) {
             paramDir = sys::WithTrailingSeparator(s);
             for (int r = 0; r < kConfiguredRecords; ++r)
                 SwitchOnTextParameterFiles(myFeatExtr[r].options);
         }},
        withSeparator(t.tempDir, tempDir),
        asWritten(t.initLabDir, initLabDir),
        asWritten(t.initWavDir, initWavDir),
        withSeparator(t.initVideoDir, initVideoDir),
        withSeparator(t.initHumanDir, initHumanDir),
        withSeparator(t.initHeadDir, initHeadDir),
        withSeparator(t.initFaceBodyDir, initFaceBodyDir),
        asWritten(t.uttSearchDatabase, uttSearchDatabase),
        asWritten(t.uttSearchWaveDir, uttSearchWaveDir),
        asWritten(t.arrayHost1, arrayHost1),
        asWritten(t.arrayHost2, arrayHost2),
        {t.nfftSpec.key, [&v](const std::string& s) { v.nfftSpec = NfftSpecOf(ParseInt16(s)); }},
        {t.nframeSpec.key,
         [&v, &t](const std::string& s) {
             short n = ParseInt16(s);
             v.nframeSpec = (n < t.nframeSpec.low || n > v.nfftSpec) ? v.nfftSpec : n;
         }},
        {t.nframeShiftSpec.key,
         [&v, &t](const std::string& s) {
             v.nframeShiftSpec = t.nframeShiftSpec.DefaultIfBelow(ParseInt16(s));
         }},
        HeldReal16(t.panelPitch, v.panelPitchSetting),
        HeldReal16(t.panelPower, v.panelPowerSetting),
        HeldReal16(t.panelFrame, v.panelFrameSetting),
        HeldReal16(t.panelAutocorr, v.panelAutocorrSetting),
        HeldReal16(t.panelMcep, v.panelMcepSetting),
        HeldReal16(t.panelSpec, v.panelSpecSetting),
        HeldReal16(t.panelMaskedSpec, v.panelMaskedSpecSetting),
        HeldReal16(t.showLastSyllable, v.showLastSyllable),
        HeldReal16(t.showFormant, v.showFormant),
        HeldInt(t.skeletonFrames, v.skeletonFrames),
        HeldReal16(t.loadParameters, v.loadParameters),
        {sigproc.calcSubBands.key,
         [&rec0, &sigproc](const std::string& s) {
             rec0.calcSubBands = sigproc.calcSubBands.Held(ParseRealInt16(s));
         }},
        HeldInt16(sigproc.paramFormat, rec0.options.paramFormat),
        {sigproc.f0Estimation.key,
         [&rec0](const std::string& s) { rec0.options.f0Method = ValidF0Method(ParseInt16(s)); }},
        HeldInt(t.autoHiragana, v.autoHiragana),
        HeldInt(t.autoWavSelection, v.autoWavSelection),
        HeldInt(t.textInputMode, v.textInputMode),
        HeldInt(t.autoPlay, v.autoPlay),
        HeldInt(t.playerAutoGain, playerAutoGain),
        HeldInt16(t.labelWidth, v.labelWidth),
        {t.editHeight.key,
         [&v, &t](const std::string& s) {
             short n = ParseInt16(s);
             v.editHeightSetting =
                 n > t.editHeight.high ? t.editHeightOfTooLarge : t.editHeight.Held(n);
         }},
        HeldInt(t.editLines, v.editLines),
        HeldInt16(t.textHeight, v.textHeight),
        HeldInt16(t.specHeight, v.specHeightSetting),
        HeldInt(t.teleopMode, v.teleopMode),
        HeldInt(t.soundlocView, v.showAzimuthPerElevation),
        {t.playChannelMode.key,
         [&t](const std::string& s) {
             playChannelMode = t.playChannelMode.DefaultIfBelow(ParseInt(s));
         }},
        HeldInt(t.playContinuous, v.playContinuous),
        HeldInt(t.playRepeat, v.playRepeat),
        HeldInt(t.labelList, v.showLabelList),
        HeldInt(t.labelListAlign, v.alignRight),
        HeldInt(t.multiLabelMode, v.multiLabelMode),
        HeldInt16(t.panelTimeInterval, v.panelTimeInterval),
        HeldInt(t.videoPlayerDelay, v.videoPlayerDelay),
        HeldInt(t.autoStartMode, v.autoStartMode),
        HeldInt(t.audioPlayerDevice, audioPlayerDevice),
        {t.audioDevice, [](const std::string& s) { audio::SetDeviceSetting(s); }},
        HeldInt(t.playerBalance, playerBalance),
        {t.pauseDuration.key,
         [&t](const std::string& s) { pauseDuration = SecondsOf(t.pauseDuration, s); }},
        {t.marginBoth.key,
         [&v, &t](const std::string& s) {
             v.marginLeft = v.marginRight = SecondsOf(t.marginBoth, s);
         }},
        {t.marginLeft.key,
         [&v, &t](const std::string& s) {
             v.marginLeft = v.marginRight = SecondsOf(t.marginLeft, s);
         }},
        {t.marginRight.key,
         [&v, &t](const std::string& s) { v.marginRight = SecondsOf(t.marginRight, s); }},
        HeldInt(t.audioPlayerDelay, audioPlayerDelay),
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
    myFeatExtr[0].wavOutDir = wavOutDir;
    CheckFolders(view);
    return 0;
}

}  // namespace kelvora
