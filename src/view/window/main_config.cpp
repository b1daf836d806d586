#include "view/window/main_config.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

#include "analysis/record/f0_method.h"
#include "analysis/record/record_edits.h"
#include "analysis/record/sigproc_settings.h"
#include "base/settings_file.h"
#include "online/streams/recogniser_sender.h"
#include "paint/state/display_model.h"
#include "paint/state/view_state.h"
#include "platform/audio/audio_backend.h"
#include "platform/sys/files.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// The view fields' defaults: MainConfigView's member initialisers.
constexpr MainConfigView kViewDefaults{};

// How a key's value line is read before it is held inside the key's range:
// as a real number's 16-bit integer part, as a 16-bit integer or as an integer.
enum class ValueRead { kReal16, kInt16, kInt };

constexpr int kNoLow = std::numeric_limits<int>::min();
constexpr int kNoHigh = std::numeric_limits<int>::max();

// A key that fills a field of the view: the field's own initialiser in
// MainConfigView is the key's default; a value outside [low, high] is held at
// the nearer limit. Exactly one of the two fields is set.
struct ViewKey {
    std::string_view key;
    short MainConfigView::*shortField = nullptr;
    int MainConfigView::*intField = nullptr;
    ValueRead read = ValueRead::kInt;
    int low = kNoLow;
    int high = kNoHigh;
};

constexpr int DefaultOf(const ViewKey& k) {
    return k.shortField != nullptr ? kViewDefaults.*k.shortField : kViewDefaults.*k.intField;
}

// True when every default lies inside its own range.
template <size_t N>
constexpr bool DefaultsInRange(const ViewKey (&keys)[N]) {
    for (const ViewKey& k : keys) {
        if (DefaultOf(k) < k.low || DefaultOf(k) > k.high) return false;
    }
    return true;
}

using V = MainConfigView;

// The view's keys held inside their ranges. Switches are held at 0 or 1.
constexpr ViewKey kViewKeys[] = {
    {"[panel pitch]", &V::panelPitchSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel power]", &V::panelPowerSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel frame]", &V::panelFrameSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel autocorr]", &V::panelAutocorrSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel mcepspec]", &V::panelMcepSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel spec]", &V::panelSpecSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel masked spec]", &V::panelMaskedSpecSetting, nullptr, ValueRead::kReal16, 0, 1},
    {"[panel lastsyll]", nullptr, &V::showLastSyllable, ValueRead::kReal16, 0, 1},
    {"[panel formant]", nullptr, &V::showFormant, ValueRead::kReal16, 0, 1},
    {"[load parameters]", &V::loadParameters, nullptr, ValueRead::kReal16, 0, 1},
    {"[auto hiragana]", nullptr, &V::autoHiragana, ValueRead::kInt, 0, 1},
    {"[auto wav selection]", nullptr, &V::autoWavSelection, ValueRead::kInt, 0, 1},
    {"[text input mode]", nullptr, &V::textInputMode, ValueRead::kInt, 0, 1},
    {"[auto play]", nullptr, &V::autoPlay, ValueRead::kInt, 0, 1},
    {"[teleop mode]", nullptr, &V::teleopMode, ValueRead::kInt, 0, 1},
    {"[soundloc view]", nullptr, &V::showAzimuthPerElevation, ValueRead::kInt, 0, 1},
    {"[play continuous mode]", nullptr, &V::playContinuous, ValueRead::kInt, 0, 1},
    {"[play repeat mode]", nullptr, &V::playRepeat, ValueRead::kInt, 0, 1},
    {"[label list]", nullptr, &V::showLabelList, ValueRead::kInt, 0, 1},
    {"[label list align]", nullptr, &V::alignRight, ValueRead::kInt, 0, 1},
    {"[multi label mode]", nullptr, &V::multiLabelMode, ValueRead::kInt, 0, 1},
    // Skeleton frames the cursor displays draw.
    {"[panel skeleton frames]", nullptr, &V::skeletonFrames, ValueRead::kInt, 0, kNoHigh},
    // Pixels and lines.
    {"[label width]", &V::labelWidth, nullptr, ValueRead::kInt16, 10, 200},
    {"[edit multiple lines]", nullptr, &V::editLines, ValueRead::kInt, 0, 5},
    {"[text height]", &V::textHeight, nullptr, ValueRead::kInt16, 10, 100},
    {"[spec height]", &V::specHeightSetting, nullptr, ValueRead::kInt16, 40, 2000},
    // s; -1 all, 0 20 s.
    {"[panel time interval]", &V::panelTimeInterval, nullptr, ValueRead::kInt16, -1, kNoHigh},
    {"[video player delay]", nullptr, &V::videoPlayerDelay, ValueRead::kInt, kNoLow, kNoHigh},
    {"[auto start mode]", nullptr, &V::autoStartMode, ValueRead::kInt, 0, kNoHigh},
};
static_assert(DefaultsInRange(kViewKeys), "a view key's default lies outside its range");

// A global integer setting: its key, default and range; a value outside the
// range is held at the nearer limit, or with defaultIfBelow, one below it
// reads as the default.
struct GlobalIntKey {
    Setting<int> setting;
    int* global;
    bool defaultIfBelow = false;
};

// A folder setting: its key, its default, and whether a read gives it a
// trailing separator. The dialogs' first wave folder keeps its value when
// the file is read again without it; every other folder is reset.
struct FolderKey {
    std::string_view key;
    std::string* folder;
    const char* initial = "";
    bool withSeparator = true;
    bool resetOnRead = true;
    void (*afterRead)() = nullptr;  // what else the key does
};

// The keys with rules of their own, each with its default and its range.
struct MainConfigTable {
    std::string_view audioDevice = "[audio device]";  // the sound-card player's device name
    // Outside the range: the default.
    Setting<int> wavOutFormat{"[wavoutformat]", kViewDefaults.wavOutFormat, 0, 3};
    // Samples. The FFT size is rounded up to a power of two, below the range
    // it reads as the default. A frame length outside the range or above the
    // FFT size reads as the FFT size. A frame shift below the range reads as
    // the default.
    Setting<short> nfftSpec{"[NFFTSpec]", kViewDefaults.nfftSpec, 128, 4096};
    Setting<short> nframeSpec{"[NFrameSpec]", kViewDefaults.nframeSpec, 32, 4096};
    Setting<short> nframeShiftSpec{"[NFrameShiftSpec]", kViewDefaults.nframeShiftSpec, 0, 320};
    // Pixels. An edit height above the range reads as editHeightOfTooLarge,
    // not the highest: kept as stored files expect.
    Setting<short> editHeight{"[edit height]", kViewDefaults.editHeightSetting, 40, 2048};
    short editHeightOfTooLarge = 2000;
    // s.
    Setting<double> pauseDuration{"[pause duration]", 0.0, 0.0};
    Setting<double> marginBoth{"[margin duration]", kViewDefaults.marginLeft, 0.0};
    Setting<double> marginLeft{"[margin duration left]", kViewDefaults.marginLeft, 0.0};
    Setting<double> marginRight{"[margin duration right]", kViewDefaults.marginRight, 0.0};
    // Look direction of each array on the sound-localisation map, tenths of a
    // degree; no key sets them.
    short clickAzimuth = kDefaultClickAzimuth;
    short clickElevation = kDefaultClickElevation;
};
constexpr MainConfigTable kMainConfig;

}  // namespace

// Defined without initialisers: ResetGlobals gives them the defaults of the
// tables below when the program starts.
std::string wavOutDir;
std::string paramDir;
std::string tempDir;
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
int playerAutoGain;
int playChannelMode;
int audioPlayerDevice;
int playerBalance;
int audioPlayerDelay;
float pauseDuration;

std::string InitialWaveFolder() {
    std::error_code ec;
    if (!initWavDir.empty() && std::filesystem::is_directory(initWavDir, ec)) return initWavDir;
    return ShownRecord(0).wavDir;
}

namespace {

const GlobalIntKey kGlobalIntKeys[] = {
    {{"[player auto gain]", 0, 0, 1}, &playerAutoGain},
    {{"[play channel mode]", 1, 1, 4}, &playChannelMode, true},
    {{"[audio player device]", -1, -1}, &audioPlayerDevice},  // -1 the system's default
    {{"[audio player balance]", 0, -100, 100}, &playerBalance},
    {{"[audio player delay]", 0}, &audioPlayerDelay},  // ms
};

// Analysis records that take the folder and file switches of this file.
constexpr int kConfiguredRecords = 16;

// A parameter folder given in the file switches the records to text
// parameter files.
void SwitchRecordsToTextFiles() {
    for (int r = 0; r < kConfiguredRecords; ++r) UseTextParameterFiles(AnalysisRecord(r));
}

// Wave output, parameters and temporary files start at the current folder.
constexpr const char* kFolderDefault = "./";
const FolderKey kFolderKeys[] = {
    {"[wavoutdir]", &wavOutDir, kFolderDefault},
    {"[paramdir]", &paramDir, kFolderDefault, true, true, SwitchRecordsToTextFiles},
    {"[tempdir]", &tempDir, kFolderDefault},
    {"[initlabdir]", &initLabDir, "", false},
    {"[initwavdir]", &initWavDir, "", false, false},
    {"[initvideodir]", &initVideoDir},
    {"[inithumandir]", &initHumanDir},
    {"[initheaddir]", &initHeadDir},
    {"[initfacebodydir]", &initFaceBodyDir},
    // The utterance search: the corpus database and the wave folder written
    // at the head of every list it makes; as written, empty by default.
    {"[utt search database]", &uttSearchDatabase, "", false},
    {"[utt search wave dir]", &uttSearchWaveDir, "", false},
    // Recorder hosts whose names follow "array_2_" and "array_1_" in the
    // partner folders of "Open Multiple Mic Arrays"; as written, empty by default.
    {"[array host 1]", &arrayHost1, "", false},
    {"[array host 2]", &arrayHost2, "", false},
};

// The globals' values when no file was read.
void ResetGlobals() {
    for (const FolderKey& f : kFolderKeys) {
        if (f.resetOnRead) *f.folder = f.initial;
    }
    for (const GlobalIntKey& g : kGlobalIntKeys) *g.global = g.setting.defaultValue;
    pauseDuration = static_cast<float>(kMainConfig.pauseDuration.defaultValue);
    // The recogniser's tool programs: none until the file names them; its
    // port the usual one.
    SetRecognizerTools(1, {});
    SetRecognizerTools(2, {});
    SetRecognizerPort(kRecognizerPort);
}

// The globals hold their defaults from the start of the program.
const bool kGlobalsAtDefaults = (ResetGlobals(), true);

namespace fs = std::filesystem;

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
    // Static, so that the rules read the tables without capturing them.
    static const MainConfigTable& t = kMainConfig;
    static_cast<MainConfigView&>(v) = kViewDefaults;
    for (int r = 0; r < kConfiguredRecords; ++r) {
        SetCalcSubBands(AnalysisRecord(r), kSigprocSettings.calcSubBands.defaultValue);
        SetRecordSwitch(AnalysisRecord(r), RecordSwitch::kParamFormat,
                        kSigprocSettings.paramFormat.defaultValue);
    }
    ResetGlobals();
    SetWavOutDir(AnalysisRecord(0), wavOutDir);
    audio::SetDeviceSetting("");

    // Reset although no key sets them.
    monitorOutput = kDefaultMonitorOutput;
    clickAzimuth.fill(t.clickAzimuth);
    clickElevation.fill(t.clickElevation);
}

struct KeyRule {
    std::string_view key;
    std::function<void(const std::string& value)> apply;
};

int ValueOf(ValueRead read, const std::string& s) {
    switch (read) {
        case ValueRead::kReal16:
            return ParseRealInt16(s);
        case ValueRead::kInt16:
            return ParseInt16(s);
        case ValueRead::kInt:
            break;
    }
    return ParseInt(s);
}

KeyRule RuleOf(const ViewKey& k, ViewState& v) {
    return {k.key, [&k, &v](const std::string& s) {
                const int held = std::clamp(ValueOf(k.read, s), k.low, k.high);
                if (k.shortField != nullptr) {
                    v.*k.shortField = static_cast<short>(held);
                } else {
                    v.*k.intField = held;
                }
            }};
}

KeyRule RuleOf(const GlobalIntKey& g) {
    return {g.setting.key, [&g](const std::string& s) {
                const int n = ParseInt(s);
                *g.global = g.defaultIfBelow ? g.setting.DefaultIfBelow(n) : g.setting.Held(n);
            }};
}

KeyRule RuleOf(const FolderKey& f) {
    return {f.key, [&f](const std::string& s) {
                *f.folder = f.withSeparator ? sys::WithTrailingSeparator(s) : s;
                if (f.afterRead != nullptr) f.afterRead();
            }};
}

// Every key of the file. Each key matches only lines that begin with its own
// bracketed text, so at most one rule applies to a line.
std::vector<KeyRule> Rules(ViewState& v) {
    const MainConfigTable& t = kMainConfig;
    static const SigprocSettingsTable& sigproc = kSigprocSettings;
    FeatExtr& rec0 = AnalysisRecord(0);
    std::vector<KeyRule> rules = {
        // Repeated keys: one recogniser tool command line each, in starting order.
        {"[recognizer tool 1]", [](const std::string& s) { AddRecognizerTool(1, s); }},
        {"[recognizer tool 2]", [](const std::string& s) { AddRecognizerTool(2, s); }},
        {"[recognizer port]", [](const std::string& s) { SetRecognizerPort(ParseInt(s)); }},
        {t.wavOutFormat.key,
         [&v](const std::string& s) { v.wavOutFormat = t.wavOutFormat.OrDefault(ParseInt(s)); }},
        {t.nfftSpec.key, [&v](const std::string& s) { v.nfftSpec = NfftSpecOf(ParseInt16(s)); }},
        {t.nframeSpec.key,
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             v.nframeSpec = (n < t.nframeSpec.low || n > v.nfftSpec) ? v.nfftSpec : n;
         }},
        {t.nframeShiftSpec.key,
         [&v](const std::string& s) {
             v.nframeShiftSpec = t.nframeShiftSpec.DefaultIfBelow(ParseInt16(s));
         }},
        {sigproc.calcSubBands.key,
         [&rec0](const std::string& s) {
             SetCalcSubBands(rec0, sigproc.calcSubBands.Held(ParseRealInt16(s)));
         }},
        {sigproc.paramFormat.key,
         [&rec0](const std::string& s) {
             SetRecordSwitch(rec0, RecordSwitch::kParamFormat,
                             sigproc.paramFormat.Held(ParseInt16(s)));
         }},
        {sigproc.f0Estimation.key,
         [&rec0](const std::string& s) { SetF0Method(rec0, ValidF0Method(ParseInt16(s))); }},
        {t.editHeight.key,
         [&v](const std::string& s) {
             short n = ParseInt16(s);
             v.editHeightSetting =
                 n > t.editHeight.high ? t.editHeightOfTooLarge : t.editHeight.Held(n);
         }},
        {t.audioDevice, [](const std::string& s) { audio::SetDeviceSetting(s); }},
        {t.pauseDuration.key,
         [](const std::string& s) { pauseDuration = SecondsOf(t.pauseDuration, s); }},
        {t.marginBoth.key,
         [&v](const std::string& s) { v.marginLeft = v.marginRight = SecondsOf(t.marginBoth, s); }},
        {t.marginLeft.key,
         [&v](const std::string& s) { v.marginLeft = v.marginRight = SecondsOf(t.marginLeft, s); }},
        {t.marginRight.key,
         [&v](const std::string& s) { v.marginRight = SecondsOf(t.marginRight, s); }},
    };
    for (const ViewKey& k : kViewKeys) rules.push_back(RuleOf(k, v));
    for (const GlobalIntKey& g : kGlobalIntKeys) rules.push_back(RuleOf(g));
    for (const FolderKey& f : kFolderKeys) rules.push_back(RuleOf(f));
    return rules;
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

// The first read of the configuration happens at start-up: its current folder
// is the folder the program was started from.
void NoteStartFolder(ViewState& v) {
    std::error_code ec;
    if (v.startFolder.empty()) v.startFolder = fs::current_path(ec).string();
}

// A relative temporary folder taken in the folder the program was started
// from, once, so that no later change of the current folder moves it.
void ResolveTempFolder(ViewState& v) {
    NoteStartFolder(v);
    if (!fs::path(tempDir).is_relative() || v.startFolder.empty()) return;
    tempDir =
        sys::WithTrailingSeparator((fs::path(v.startFolder) / tempDir).lexically_normal().string());
}

// Makes sure the parameter and temporary folders exist. A relative temporary
// folder is looked for inside the parameter folder when that exists; when it is
// found there (and the parameter folder is not the current one), it is kept as
// an absolute path, so that the workspace files and backups go where it was
// found. Any other relative temporary folder is resolved once, against the
// folder the program was started from: "workspace.txt" and the workspace files
// never follow the current folder that a dialog or a job changed. The current
// folder itself is never changed.
void CheckFolders(ViewState& v) {
    std::error_code ec;
    v.savedCwd = fs::current_path(ec).string();
    NoteStartFolder(v);
    bool paramFound = IsFolder(paramDir);
    if (!paramFound) ReplaceByLocalFolder(paramDir, v.savedCwd, "param");

    fs::path temp(tempDir);
    bool tempFound = false;
    if (temp.is_absolute() || !paramFound) {
        tempFound = IsFolder(temp.is_absolute() ? temp : fs::path(v.startFolder) / temp);
    } else if (!tempDir.empty()) {
        fs::path inParam = fs::path(paramDir) / temp;
        tempFound = IsFolder(inParam);
        if (tempFound && !fs::equivalent(fs::path(paramDir), fs::path("."), ec)) {
            tempDir =
                sys::WithTrailingSeparator(fs::absolute(inParam, ec).lexically_normal().string());
        }
    }
    if (!tempFound) ReplaceByLocalFolder(tempDir, v.startFolder, "temp");
    ResolveTempFolder(v);

    for (int r = 0; r < kConfiguredRecords; ++r) SetParamOutDir(AnalysisRecord(r), paramDir);
}

}  // namespace

int ReadMainConfig(ViewState& view, const std::string& path) {
    SetDefaults(view);
    SettingsFile file;
    if (!file.Open(path, SettingsFile::kSkipComments)) {
        ResolveTempFolder(view);
        return 1;
    }
    ApplyKeyLines(file.Lines(), Rules(view));
    SetWavOutDir(AnalysisRecord(0), wavOutDir);
    CheckFolders(view);
    return 0;
}

}  // namespace kelvora
