// The audio tracker's two settings files: "config-controllersocket.txt"
// (peers, save switches and folders, audio-out clients, output gains) and
// "config-multiarrayspeechactivity.txt" (the ray and mouth limits of the
// speaker-activity decision).
//
// Both take a key's value from the very next line, whatever it holds; a key
// matches any line that begins with its text and the last occurrence wins,
// except "[audio out info]", which adds one client each time.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/port_setting.h"
#include "base/settings_file.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"

namespace kelvora {

namespace {

constexpr const char* kPrefix = "[AudioTracker]";

// Lines are read in pieces of at most this many characters, as a line buffer
// of 1024 bytes takes them.
constexpr size_t kLineWidth = 1023;
// Longest field of an "[audio out info]" line, characters.
constexpr size_t kAudioOutFieldMax = 31;

constexpr int16_t kNoJuliusPort = -10000;

// The lines of a settings file, each line longer than kLineWidth cut into
// pieces of that width. False when the file cannot be opened.
bool ReadSettingLines(const std::string& path, std::vector<std::string>& lines) {
    sys::LineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.ReadLine(line)) {
        size_t pos = 0;
        do {
            lines.push_back(line.substr(pos, kLineWidth));
            pos += kLineWidth;
        } while (pos < line.size());
    }
    return true;
}

bool StartsWith(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key;
}

// `text` cut to `max` characters; a cut is reported once with what it was for.
std::string Bounded(std::string_view text, size_t max, const char* what) {
    if (text.size() <= max) return std::string(text);
    std::fprintf(stderr, "%s %s longer than %zu characters; cut\n", kPrefix, what, max);
    return std::string(text.substr(0, max));
}

// A port 1-65535, or -1 (off) for none and for a refused value.
int32_t Port(std::string_view value) {
    return ParsePort(value).port;
}

int NegativeTo(int value, int replacement) {
    return value < 0 ? replacement : value;
}

double NegativeToZero(double value) {
    return value < 0.0 ? 0.0 : value;
}

bool EndsWithSeparator(std::string_view text) {
    return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// A folder setting with its separator, within `max` characters. An empty
// value stays empty: appending "/" would make it the root folder.
std::string FolderSetting(std::string_view value, size_t max, const char* what) {
    if (value.empty()) return {};
    if (EndsWithSeparator(value)) return Bounded(value, max, what);
    return Bounded(value, max - 1, what) + "/";
}

// "[save interval]": periods shorter than 10 s become 10 s; 0 means never.
int SaveInterval(int ms) {
    if (ms < 0) return 0;
    if (ms > 0 && ms < 10000) return 10000;
    return ms;
}

int GazeOutputFormat(std::string_view value) {
    if (value == "lurva") return 15;
    if (value == "tomsa") return 9;
    if (value == "bimmo") return 13;
    return 0;
}

int AudioOutFormat(std::string_view value) {
    if (value == "WAV" || value == "wav") return 4;
    if (value == "JULIUS" || value == "julius") return 7;
    if (value == "WAV16" || value == "wav16") return 11;
    return 0;
}

constexpr int kJuliusFormat = 7;

// The fields of an "[audio out info]" value: blanks dropped, fields ended by
// a tab, a comma or the end of the line.
std::vector<std::string> AudioOutFields(std::string_view value) {
    std::vector<std::string> fields(1);
    bool cut = false;
    for (char c : value) {
        if (c == ' ') continue;
        if (c == '\t' || c == ',' || c == '\n') {
            fields.emplace_back();
        } else if (fields.back().size() < kAudioOutFieldMax) {
            fields.back() += c;
        } else {
            cut = true;
        }
    }
    if (cut) {
        std::fprintf(stderr,
                     "%s a field of \"[audio out info]\" is longer than %zu characters; cut\n",
                     kPrefix, kAudioOutFieldMax);
    }
    return fields;
}

// Fills the next free client slot from one value line; the slot is counted
// only when its port is on, otherwise the next line reuses it.
void AddAudioOutClient(AudioTracker& t, const std::string& path, std::string_view value) {
    std::vector<std::string> fields = AudioOutFields(value);
    fields.resize(5);
    AudioOutClients& out = t.audioOut;
    const int n = out.count;
    out.port[n] = ReadPortSetting(path, "[audio out info]", fields[0]).port;
    out.host[n] = fields[1] == "no" ? std::string() : fields[1];
    const int channel = ParseInt(fields[2]) - 1;  // the file counts channels from 1
    out.channel[n] = channel < -1 || channel > 9 ? -1 : channel;
    out.format[n] = AudioOutFormat(fields[3]);
    const int flag = ParseInt(fields[4]);
    out.flag[n] = flag < 0 ? 0 : (flag > 1 ? 1 : flag);
    if (out.port[n] <= 0) return;
    if (out.format[n] == kJuliusFormat) t.juliusPorts[out.channel[n] + 1] = out.port[n];
    ++out.count;
}

void ResetAudioOut(AudioTracker& t) {
    AudioOutClients& out = t.audioOut;
    out.count = 0;
    for (int i = 0; i < kTrackerAudioOutClients; ++i) {
        out.state[i] = 0;
        out.flag[i] = 0;
        out.format[i] = 0;
        out.channel[i] = 0;
        out.host[i].clear();
        out.port[i] = -1;
        t.juliusPorts[i] = kNoJuliusPort;
    }
    for (TrackerPeer& spare : t.sparePeers) spare = TrackerPeer{};
    t.unnamedPort = -1;
}

void ResetControllerSettings(AudioTracker& t) {
    for (TrackerPeer* peer : {&t.sensorManager, &t.controller, &t.soundLoc, &t.audioTrack,
                              &t.humanTracker, &t.personFace, &t.gazeOutput})
        *peer = TrackerPeer{};
    t.soundLocSave = 0;
    t.humanTrackSave = 0;
    t.audioTrackSave = 0;
    t.debugLevel = 0;
    t.gazeOutputFormat = 0;
    t.gazeType = 1;
    t.smileLevel = 0;
    t.humanTrackType = 0;
    t.saveDir = "./";
    t.saveSubfolder.clear();
    t.saveInterval = 0;
    t.autoHumanId = 0;
    t.trackerFormat = 1;
    t.outputGain = t.outputLeftGain = t.outputRightGain = t.outputCompression = 1.0;
    t.numPrioritySources = 2;
    t.priorityFront = 1;
    t.backgroundGain = -18;
    t.frontGain = 3;
    t.allowedPeers = net::AllowedPeers::LoopbackOnly();
    ResetAudioOut(t);
}

// A host that "no" or an empty value leaves as it was.
void SetHostUnlessNo(std::string& host, std::string_view value) {
    if (value.empty() || value == "no") return;
    host = Bounded(value, kTrackerHostMax, "a host name");
}

void SetHost(std::string& host, std::string_view value) {
    host = Bounded(value, kTrackerHostMax, "a host name");
}

void SetAllowedPeers(AudioTracker& t, std::string_view value) {
    std::vector<std::string> rejected;
    t.allowedPeers = net::AllowedPeers::Parse(value, &rejected);
    for (const std::string& entry : rejected) {
        std::fprintf(stderr,
                     "%s \"%s\" of \"[allowed peers]\" in config-controllersocket.txt is no "
                     "address or address range; ignored\n",
                     kPrefix, entry.c_str());
    }
}

using Apply = void (*)(AudioTracker&, const std::string&);
struct KeyRule {
    std::string_view key;
    Apply apply;
};

// "[audio out info]" is read apart: it may refuse its value line.
constexpr std::string_view kAudioOutInfoKey = "[audio out info]";

const KeyRule kControllerKeys[] = {
    {"[controller port]",
     [](AudioTracker& t, const std::string& v) { t.controller.port = Port(v); }},
    {"[soundloc port]", [](AudioTracker& t, const std::string& v) { t.soundLoc.port = Port(v); }},
    {"[soundloc save]",
     [](AudioTracker& t, const std::string& v) { t.soundLocSave = NegativeTo(ParseInt(v), -1); }},
    {"[audio track port]",
     [](AudioTracker& t, const std::string& v) { t.audioTrack.port = Port(v); }},
    {"[debug]",
     [](AudioTracker& t, const std::string& v) { t.debugLevel = NegativeTo(ParseInt(v), 0); }},
    {"[gaze output port]",
     [](AudioTracker& t, const std::string& v) { t.gazeOutput.port = Port(v); }},
    {"[gaze output format]",
     [](AudioTracker& t, const std::string& v) { t.gazeOutputFormat = GazeOutputFormat(v); }},
    {"[gaze output host]",
     [](AudioTracker& t, const std::string& v) { SetHostUnlessNo(t.gazeOutput.host, v); }},
    {"[gaze type]",
     [](AudioTracker& t, const std::string& v) {
         const int type = ParseInt(v);
         t.gazeType = type < 0 || type > 3 ? 1 : type;
     }},
    {"[smile level]",
     [](AudioTracker& t, const std::string& v) { t.smileLevel = NegativeTo(ParseInt(v), 0); }},
    {"[human track port]",
     [](AudioTracker& t, const std::string& v) { t.humanTracker.port = Port(v); }},
    {"[human track type]",
     [](AudioTracker& t, const std::string& v) { t.humanTrackType = NegativeTo(ParseInt(v), 0); }},
    {"[human track host]",
     [](AudioTracker& t, const std::string& v) { SetHost(t.humanTracker.host, v); }},
    {"[human track save]",
     [](AudioTracker& t, const std::string& v) { t.humanTrackSave = NegativeTo(ParseInt(v), -1); }},
    {"[person face port]",
     [](AudioTracker& t, const std::string& v) { t.personFace.port = Port(v); }},
    {"[person face host]",
     [](AudioTracker& t, const std::string& v) {
         if (v != "no") SetHost(t.personFace.host, v);
     }},
    {"[sensor manager port]",
     [](AudioTracker& t, const std::string& v) { t.sensorManager.port = Port(v); }},
    {"[sensor manager host]",
     [](AudioTracker& t, const std::string& v) { SetHost(t.sensorManager.host, v); }},
    {"[audio track save]",
     [](AudioTracker& t, const std::string& v) { t.audioTrackSave = NegativeTo(ParseInt(v), -1); }},
    {"[save dir]",
     [](AudioTracker& t, const std::string& v) {
         t.saveDir = FolderSetting(v, kTrackerSaveDirMax, "\"[save dir]\"");
         if (t.saveDir.empty()) t.saveDir = "./";
     }},
    {"[save subfolder]",
     [](AudioTracker& t, const std::string& v) {
         t.saveSubfolder = FolderSetting(v, kTrackerSubfolderMax, "\"[save subfolder]\"");
     }},
    {"[save interval]",
     [](AudioTracker& t, const std::string& v) { t.saveInterval = SaveInterval(ParseInt(v)); }},
    {"[auto human id]",
     [](AudioTracker& t, const std::string& v) {
         const int id = ParseInt(v);
         t.autoHumanId = id < 0 ? 0 : (id > 1 ? 1 : id);
     }},
    {"[audio tracker format]",
     [](AudioTracker& t, const std::string& v) { t.trackerFormat = NegativeTo(ParseInt(v), 0); }},
    {"[audio output left gain]",
     [](AudioTracker& t, const std::string& v) {
         t.outputLeftGain = NegativeToZero(ParseDouble(v));
     }},
    {"[audio output right gain]",
     [](AudioTracker& t, const std::string& v) {
         t.outputRightGain = NegativeToZero(ParseDouble(v));
     }},
    {"[audio output compression]",
     [](AudioTracker& t, const std::string& v) {
         t.outputCompression = NegativeToZero(ParseDouble(v));
     }},
    {"[audio output gain]",
     [](AudioTracker& t, const std::string& v) { t.outputGain = NegativeToZero(ParseDouble(v)); }},
    {"[number of priority sources]",
     [](AudioTracker& t, const std::string& v) {
         t.numPrioritySources = NegativeTo(ParseInt(v), 2);
     }},
    {"[priority front]",
     [](AudioTracker& t, const std::string& v) { t.priorityFront = NegativeTo(ParseInt(v), 0); }},
    {"[background gain]",
     [](AudioTracker& t, const std::string& v) { t.backgroundGain = ParseInt(v); }},
    {"[front gain]", [](AudioTracker& t, const std::string& v) { t.frontGain = ParseInt(v); }},
    {"[allowed peers]", [](AudioTracker& t, const std::string& v) { SetAllowedPeers(t, v); }},
};

const KeyRule* FindKey(std::string_view line) {
    for (const KeyRule& rule : kControllerKeys)
        if (StartsWith(line, rule.key)) return &rule;
    return nullptr;
}

// One key of "config-multiarrayspeechactivity.txt": its field, default and
// what a negative value becomes.
struct SpeechActivityKey {
    std::string_view key;
    int SpeechActivitySettings::*field;
    int defaultValue;
    int negativeValue;
};

constexpr SpeechActivityKey kSpeechActivityKeys[] = {
    {"[ray max range]", &SpeechActivitySettings::rayMaxRange, 20000, 20000},
    {"[ray-human max distance]", &SpeechActivitySettings::rayHumanMaxDistance, 200, 300},
    {"[ray max distance]", &SpeechActivitySettings::rayMaxDistance, 200, 300},
    {"[mouth min height]", &SpeechActivitySettings::mouthMinHeight, 800, 800},
    {"[mouth max height]", &SpeechActivitySettings::mouthMaxHeight, 1700, 1700},
    {"[mouth range from height]", &SpeechActivitySettings::mouthRangeFromHeight, 300, 0},
    {"[min pause]", &SpeechActivitySettings::minPause, 500, 500},
    {"[pre roll]", &SpeechActivitySettings::preRoll, 200, 200},
    {"[after roll]", &SpeechActivitySettings::afterRoll, 200, 200},
};
constexpr std::string_view kDetectionTypeKey = "[detection type]";
constexpr int kDefaultDetectionType = 1;

}  // namespace

int AudioTracker::ReadConfig(const std::string& path) {
    ResetControllerSettings(*this);
    std::vector<std::string> lines;
    if (!ReadSettingLines(path, lines)) return -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, kAudioOutInfoKey)) {
            if (audioOut.count >= kTrackerAudioOutClients) {
                // The next line is looked at as a key line.
                std::fprintf(stderr, "Maximum number of audio out clients is %d!!\n",
                             kTrackerAudioOutClients);
                continue;
            }
            if (i + 1 < lines.size()) AddAudioOutClient(*this, path, lines[++i]);
            continue;
        }
        const KeyRule* rule = FindKey(line);
        if (rule == nullptr || i + 1 >= lines.size()) continue;
        const std::string& value = lines[++i];
        if (IsPortKey(rule->key)) ReadPortSetting(path, rule->key, value);
        rule->apply(*this, value);
    }
    // The results go to the save folder only when it exists; the working
    // folder is the whole process's, so the folder is probed, not entered.
    if (!sys::IsDirectory(saveDir)) saveDir = "./";
    return 0;
}

int AudioTracker::ReadSpeechActivityConfig(const std::string& path) {
    for (const SpeechActivityKey& k : kSpeechActivityKeys) speechActivity.*k.field = k.defaultValue;
    detectionType = kDefaultDetectionType;
    std::vector<std::string> lines;
    if (!ReadSettingLines(path, lines)) return -1;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (StartsWith(line, kDetectionTypeKey)) {
            const int type = ParseInt(lines[++i]);
            detectionType = type < 2 ? kDefaultDetectionType : type;
            continue;
        }
        for (const SpeechActivityKey& k : kSpeechActivityKeys) {
            if (!StartsWith(line, k.key)) continue;
            const int value = ParseInt(lines[++i]);
            speechActivity.*k.field = value < 0 ? k.negativeValue : value;
            break;
        }
    }
    return 0;
}

}  // namespace kelvora
