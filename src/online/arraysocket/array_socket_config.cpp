// ArraySocket::ReadConfig and ExtractToken: the array engine's settings file
// "config-arraysocket.txt".
//
// The file is read line by line in order: a line that begins with a key takes
// the very next line as its value, whatever it holds, and reading goes on
// after that value line; lines with other keys are skipped. Every read starts
// from the defaults. Value names are compared with the whole value line.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/member_copy.h"
#include "base/port_setting.h"
#include "base/settings_file.h"
#include "base/sjis.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_socket.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// One accepted spelling of a setting and the code stored for it. No table may use 0 as a code,
// because NameCode returns 0 for an unknown name.
struct ValueName {
    std::string_view name;
    int code;
};

// Has no "bin", unlike the table for the received stream, so "bin" as a save format gives 0.
constexpr ValueName kSaveFormats[] = {{"fsync", 5}, {"raw", 3}, {"wav", 4}, {"txt", 2}};
constexpr ValueName kAudioFormats[] = {
    {"fsync", 5}, {"raw", 3}, {"bin", 1}, {"wav", 4}, {"txt", 2}};
constexpr ValueName kParamFormats[] = {{"txt", 2}, {"bin", 1}};
constexpr ValueName kSoundLocFormats[] = {{"data", 2}};
constexpr ValueName kSoundSepSendFormats[] = {{"data", 10}, {"julius", 7}};
constexpr ValueName kControllerFormats[] = {{"head", 1}, {"data", 2}, {"hark", 3}, {"control", 4}};
// Names are compared exactly, so both spellings are listed; a mixed "Ds" matches neither and gives
// 0.
constexpr ValueName kSendModes[] = {{"ds", -1}, {"DS", -1}, {"wfds", -2}, {"WFDS", -2}};
// Two names share code 1. An unknown name gives 0 here, not the record's default of 1.
constexpr ValueName kAudioOutFormats[] = {{"array", 1}, {"bin", 1}, {"wav16", 11}};

constexpr size_t kHostWidth = 63;         // host fields hold 64 characters
constexpr int kMinSaveInterval = 10000;   // ms: shorter periods become this
constexpr int kMinPlayerDelay = 50;       // ms: shorter delays become the default
constexpr int kDefaultPlayerDelay = 300;  // ms
constexpr size_t kChannelEntryWidth = 7;  // characters of one "[selected channels]" entry

int NameCode(const std::string& value, std::span<const ValueName> names) {
    // The whole value must match, including case: "wav" gives 4 from the save formats, "WAV" gives
    // 0.
    for (const ValueName& n : names)
        if (value == n.name) return n.code;
    return 0;
}

// A folder with a trailing separator; an empty value stays empty.
std::string Folder(const std::string& value) {
    std::string folder = value;
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    return folder;
}

// The user's home folder stands for the Windows drive folder of the recordings.
std::string HomeFolder() {
    // An unset and an empty HOME both fall back to /tmp, so the default recording folders always
    // have an absolute base in that case.
    const char* home = std::getenv("HOME");
    return sys::WithTrailingSeparator(home != nullptr && home[0] != '\0' ? home : "/tmp");
}

// A port setting: 1-65535, or -1 for none (and for a refused value).
int Port(const std::string& value) {
    return ParsePort(value).port;
}

int NegativeTo(int value, int replacement) {
    // Zero passes unchanged. For "[soundsep channels]", -3 becomes 1, 0 stays 0, and 12 is then
    // held to 10 by the caller's std::min.
    return value < 0 ? replacement : value;
}

// "[selected channels]": comma-separated 1-based channel numbers. Every
// entry counts (one of 0 or less leaves its slot 0); an empty text after
// the last comma is no entry. At most 64 entries of at most 7 characters are
// kept; what is cut is reported on one line.
void ReadSelectedChannels(ArraySocket& s, const std::string& value) {
    s.selectedChannels.fill(0);
    int entries = 0;
    int dropped = 0;
    bool cut = false;
    size_t start = 0;
    // The comparison is <= so that the empty text after a final comma is still visited. For
    // "3,0,5," the last round starts at 6, the size of the value, and ends at the break below,
    // leaving slots 3, 0, 5 and a count of 3. Without a final comma, start becomes size + 1 and
    // the loop ends there.
    while (start <= value.size()) {
        size_t end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string entry = value.substr(start, end - start);
        const bool last = end == value.size();
        // The test on entries makes a wholly empty value count as one entry; only empty text after
        // a comma is left out.
        if (last && entry.empty() && entries > 0) break;
        if (entry.size() > kChannelEntryWidth) {
            entry.resize(kChannelEntryWidth);
            cut = true;
        }
        if (entries < ArraySocket::kMaxChannels) {
            const int channel = ParseInt(entry);
            // A channel of 0 or less still uses up its slot, so the entries after it keep their
            // position in the list.
            s.selectedChannels[static_cast<size_t>(entries)] = channel > 0 ? channel : 0;
            ++entries;
        } else {
            // Entries past the 64th are only counted, so that the report below can give their
            // number while the array is never written beyond its end.
            ++dropped;
        }
        start = end + 1;
    }
    // Also sets the channel count, as "[audio channels]" does. Values are applied one after the
    // other, so whichever of the two keys is applied last decides both the count and the
    // selection.
    s.Sock_NChannels = entries;
    if (dropped > 0 || cut) {
        std::fprintf(stderr,
                     "[ArraySocket] [selected channels]: %d entries kept (at most %d), %d dropped; "
                     "entries are cut at %zu characters\n",
                     entries, ArraySocket::kMaxChannels, dropped, kChannelEntryWidth);
    }
}

// The settings the file sets that start from the record's initialisers.
using A = ArraySocket;
// The record holds atomics and mutexes and its copy is deleted, so defaults are copied member by
// member through this list. A new setting that relies on its initialiser belongs here; otherwise a
// second ReadConfig keeps the value of the previous one when the file no longer names it.
constexpr std::tuple kSettingFields{
    &A::paramDir,           &A::audioFormat,          &A::audioHost,           &A::audioPort,
    &A::Sock_NChannels,     &A::selectedChannels,     &A::playerChannels,      &A::controllerHost,
    &A::controllerPort,     &A::controllerFormat,     &A::controllerAuthToken, &A::debugLevel,
    &A::audioPlayerOn,      &A::audioPlayerChannel,   &A::audioPlayerGain,     &A::audioPlayerDelay,
    &A::sensorId,           &A::soundLocPort,         &A::soundLocFormat,      &A::soundSepPort,
    &A::soundSepSendFormat, &A::soundSepSaveChannels, &A::soundSepChannels,    &A::audioOutHost,
    &A::audioOutPort,       &A::audioOutFormat,       &A::allowedPeers};

void SetDefaults(ArraySocket& s, const std::string& home) {
    // A record built once, only to supply the initialisers from the header; its buffers stay empty
    // because AllocBuffers is not called on it.
    static const ArraySocket kDefaults;
    CopyMembers(s, kDefaults, kSettingFields);
    // Reset by hand, as it is an atomic and not in the copied list.
    s.soundSepSendMode = 0;
    s.audioFiles.files.options.saveDir = home;
    s.audioFiles.files.options.subfolder.clear();
    s.audioFiles.files.options.format = kRecordNone;
    s.audioFiles.saveInterval = 0;
    s.audioFiles.paramFormat = 0;
    // Goes over all 16 entries of both tables, not just those in use. If an earlier read set up 4
    // channels and this one sets up 2, the other two return to kRecordNone here.
    for (size_t i = 0; i < s.separatedFiles.size(); ++i) {
        for (auto [set, folder] : {std::pair{&s.separatedFiles[i], home + "ds/"},
                                   std::pair{&s.separatedFiles2[i], home + "wfds/"}}) {
            set->files.options.saveDir = folder;
            set->files.options.format = kRecordNone;
            set->files.options.channels = 1;
        }
    }
}

// The separated-output settings the file gives, before they go into the tables.
struct SeparatedSettings {
    // Kept aside until the whole file is applied, because "[soundsep save channels]", which says
    // how many table entries receive them, may come after the folders and formats.
    std::string dir, dir2;  // first and second output
    int format = 0, format2 = 0;
};

// A new setting needs its key both here and in Apply. Keys that Apply ignores are listed too, so
// that the line after them is taken as their value and not examined as a key.
const std::vector<std::string_view>& Keys() {
    static const std::vector<std::string_view> keys = {
        "[save audio dir]",
        "[save audio folder]",
        "[save audio format]",
        "[save time interval]",
        "[param dir]",
        "[save param format]",
        "[audio format]",
        "[audio host]",
        "[audio port]",
        "[audio channels]",
        "[player channels]",
        "[selected channels]",
        "[controller host]",
        "[controller port]",
        "[controller format]",
        "[controller auth token]",
        "[debug]",
        "[audio player channel]",
        "[audio player gain]",
        "[audio player delay]",
        "[audio player]",
        "[sensor id]",
        "[soundloc port]",
        "[soundloc format]",
        "[soundsep port]",
        "[soundsep send format]",
        "[soundsep save dir]",
        "[soundsep save format]",
        "[soundsep2 save dir]",
        "[soundsep2 save format]",
        "[soundsep3 save dir]",
        "[soundsep3 save format]",
        "[soundsep4 save dir]",
        "[soundsep4 save format]",
        "[soundsep send mode]",
        "[soundsep save channels]",
        "[soundsep channels]",
        "[audio out port]",
        "[audio out format]",
        "[allowed peers]",
    };
    return keys;
}

// One key's value into the record (or into the separated-output settings).
void Apply(ArraySocket& s, SeparatedSettings& sep, std::string_view key, const std::string& v) {
    if (key == "[save audio dir]") {
        s.audioFiles.files.options.saveDir = Folder(v);
    } else if (key == "[save audio folder]") {
        s.audioFiles.files.options.subfolder = Folder(v);
    } else if (key == "[save audio format]") {
        s.audioFiles.files.options.format = NameCode(v, kSaveFormats);
    } else if (key == "[save time interval]") {
        const int ms = ParseInt(v);
        // Any negative value becomes -1, the setting for periods begun only by a controller START.
        // Others are raised to at least 10 s: 0 and 3000 become 10000, while 60000 stays.
        s.audioFiles.saveInterval = ms < 0 ? -1 : std::max(ms, kMinSaveInterval);
    } else if (key == "[param dir]") {
        s.paramDir = Folder(v);
    } else if (key == "[save param format]") {
        s.audioFiles.paramFormat = NameCode(v, kParamFormats);
    } else if (key == "[audio format]") {
        s.audioFormat = NameCode(v, kAudioFormats);
    } else if (key == "[audio host]") {
        // Cut to 63 characters, leaving room for the terminator in a 64-character field.
        s.audioHost = v.substr(0, kHostWidth);
    } else if (key == "[audio port]") {
        s.audioPort = Port(v);
    } else if (key == "[audio channels]") {
        // A count outside 0 .. 64 cannot index the rings: 1 above, 0 below.
        int n = ParseInt(v);
        n = n > ArraySocket::kMaxChannels ? 1 : std::max(n, 0);
        s.Sock_NChannels = n;
        // Clears an earlier selection first, then selects channels 1 to n in order: 4 gives 1, 2,
        // 3, 4 and 60 empty slots.
        s.selectedChannels.fill(0);
        for (int c = 0; c < n; ++c) s.selectedChannels[static_cast<size_t>(c)] = c + 1;
    } else if (key == "[player channels]") {
        const int n = ParseInt(v);
        // A count out of range turns the player channels off instead of being held to the limit:
        // 16 is kept, 17 gives 0. The value enters the packet size, so it must match what the
        // audio server sends.
        s.playerChannels = n > ArraySocket::kMaxPlayerChannels || n < 0 ? 0 : n;
    } else if (key == "[selected channels]") {
        ReadSelectedChannels(s, v);
    } else if (key == "[controller host]") {
        s.controllerHost = v.substr(0, kHostWidth);
    } else if (key == "[controller port]") {
        s.controllerPort = Port(v);
    } else if (key == "[controller format]") {
        s.controllerFormat = NameCode(v, kControllerFormats);
    } else if (key == "[controller auth token]") {
        s.controllerAuthToken = v;
    } else if (key == "[debug]") {
        // Takes a letter or a level: "y" gives 1, "n" gives 0, "3" gives 3, and "-2" is raised to
        // 0.
        s.debugLevel = v == "y" ? 1 : (v == "n" ? 0 : std::max(ParseInt(v), 0));
    } else if (key == "[audio player channel]") {
        s.audioPlayerChannel = ParseInt(v);
    } else if (key == "[audio player gain]") {
        const float gain = static_cast<float>(ParseDouble(v));
        // A negative gain falls back to unity; 0 is kept.
        s.audioPlayerGain = gain < 0.0f ? 1.0f : gain;
    } else if (key == "[audio player delay]") {
        const int ms = ParseInt(v);
        // A delay that is too short becomes the default, not the minimum: 49 gives 300, while 50
        // stays 50.
        s.audioPlayerDelay = ms < kMinPlayerDelay ? kDefaultPlayerDelay : ms;
    } else if (key == "[audio player]") {
        // Looks at the first character only, so "yes" and "1" turn the player on; an upper-case
        // "Y" does not.
        s.audioPlayerOn = !v.empty() && (v[0] == 'y' || v[0] == '1') ? 1 : 0;
    } else if (key == "[sensor id]") {
        const int id = ParseInt(v);
        // Ids start at 1; 0 and negative numbers become -1, which means that no id is set.
        s.sensorId = id < 1 ? -1 : id;
    } else if (key == "[soundloc port]") {
        s.soundLocPort = Port(v);
    } else if (key == "[soundloc format]") {
        s.soundLocFormat = NameCode(v, kSoundLocFormats);
    } else if (key == "[soundsep port]") {
        s.soundSepPort = Port(v);
    } else if (key == "[soundsep send format]") {
        s.soundSepSendFormat = NameCode(v, kSoundSepSendFormats);
    } else if (key == "[soundsep save dir]") {
        sep.dir = Folder(v);
    } else if (key == "[soundsep save format]") {
        sep.format = NameCode(v, kSaveFormats);
    } else if (key == "[soundsep3 save dir]") {
        // The "soundsep3" keys feed the second output of each separation channel, as the plain
        // "soundsep" keys feed the first.
        sep.dir2 = Folder(v);
    } else if (key == "[soundsep3 save format]") {
        sep.format2 = NameCode(v, kSaveFormats);
    } else if (key == "[soundsep send mode]") {
        s.soundSepSendMode = NameCode(v, kSendModes);
    } else if (key == "[soundsep save channels]") {
        // Held to the tables' 16 entries.
        s.soundSepSaveChannels =
            std::min(NegativeTo(ParseInt(v), 1), ArraySocket::kSeparationChannels);
    } else if (key == "[soundsep channels]") {
        // One beamformer per channel: at most 10.
        s.soundSepChannels =
            std::min(NegativeTo(ParseInt(v), 1), ArraySocket::kMaxSeparationChannels);
    } else if (key == "[audio out port]") {
        s.audioOutPort = Port(v);
    } else if (key == "[audio out format]") {
        s.audioOutFormat = NameCode(v, kAudioOutFormats);
    } else if (key == "[allowed peers]") {
        std::vector<std::string> rejected;
        // The parsed list replaces the current one instead of adding to it. Texts that are
        // rejected are reported one by one, and reading goes on with the next setting.
        s.allowedPeers = net::AllowedPeers::Parse(v, &rejected);
        for (const std::string& r : rejected)
            std::fprintf(stderr, "[ArraySocket] [allowed peers]: \"%s\" is no address\n",
                         r.c_str());
    }
    // "[soundsep2 ...]" and "[soundsep4 ...]" are read and dropped.
}

}  // namespace

// Works in three steps: defaults, then the file's entries in order, then the values that depend on
// several entries together. When the file cannot be opened it returns after the first step, so
// settings of an earlier read do not survive a failed one.
int ArraySocket::ReadConfig(const std::string& path) {
    const std::string home = HomeFolder();
    SetDefaults(*this, home);
    // Starts with the same folders as SetDefaults, because the loop below overwrites the folders
    // of the saved channels even when the file names none.
    SeparatedSettings sep{home + "ds/", home + "wfds/"};
    SettingsFile file;
    if (!file.OpenSequential(path, Keys())) return -1;
    // Port keeps only the number, so in the record a refused port looks the same as an absent one;
    // the refusal has to be reported from the entries themselves.
    ReportRefusedPorts(path, file.Entries());
    for (const SettingsFile::Entry& e : file.Entries()) Apply(*this, sep, e.key, e.value);

    ArrayFileSet& audio = audioFiles;
    // Taken only now, since two different keys can set the channel count.
    audio.files.options.channels = Sock_NChannels;
    // Apply holds the count to 0 .. 16, so k stays inside both tables. With 0 no entry is touched
    // and all keep the kRecordNone of the defaults.
    for (int i = 0; i < soundSepSaveChannels; ++i) {
        const auto k = static_cast<size_t>(i);
        for (auto [set, dir, format] : {std::tuple{&separatedFiles[k], sep.dir, sep.format},
                                        std::tuple{&separatedFiles2[k], sep.dir2, sep.format2}}) {
            // The separated files have no period key of their own; they follow the period of the
            // received channels.
            set->saveInterval = audio.saveInterval;
            set->files.options.saveDir = dir;
            set->files.options.format = format;
            set->selectedChannel = i;
            set->files.options.channels = 1;
        }
    }
    // Runs after formats and channel counts are final, and over every table entry, including those
    // beyond the saved channels.
    SetArrayFileVariant(audio);
    for (auto* table : {&separatedFiles, &separatedFiles2})
        for (ArrayFileSet& set : *table) SetArrayFileVariant(set);
    return 0;
}

// Meant to be called repeatedly, each call starting at the position the last one returned. For
// "ab" tab "cd" with length 5, the first call gives "ab" and returns 3, the second gives "cd" and
// returns 5, the length. Two tabs in a row give an empty field and still move on by one.
int ExtractToken(const char* line, int start, std::string& out, int length) {
    constexpr size_t kWidth = 1023;
    out.clear();
    int i = start;
    while (i < length && line[i] != '\t' && line[i] != '\n' && line[i] != '\0') {
        const bool lead = IsSjisLeadByte(static_cast<unsigned char>(line[i]));
        // A lead byte takes its trail byte, unless that is the line's end.
        const bool trail = i + 1 < length && line[i + 1] != '\0' && line[i + 1] != '\n';
        const int width = lead && trail ? 2 : 1;
        // Bytes past the limit are dropped but still scanned, so the returned position is right
        // for overlong fields too. A two-byte character is kept or dropped whole: at 1022 bytes it
        // would make 1024 and is left out.
        if (out.size() + static_cast<size_t>(width) <= kWidth) out.append(line + i, width);
        i += width;
    }
    // Steps over the delimiter only if one was found before length; the result never exceeds
    // length when start does not.
    return i < length ? i + 1 : i;
}

}  // namespace kelvora
