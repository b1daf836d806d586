// The settings of a sound-separation socket ("config-soundsepsocket.txt",
// "config-soundsepsocket2.txt") and the per-channel recorders they set up.
//
// A key matches a line that begins with it and takes the very next line as
// its value; the last occurrence wins. Every reading first sets the defaults
// and the shared "[soundsep mode]" back to 0, so the file read last decides.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/port_setting.h"
#include "base/settings_file.h"
#include "online/common/allowed_peers_setting.h"
#include "online/common/config_values.h"
#include "online/common/sound_sep_socket.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr size_t kFolderWidth = 1023;  // characters of a folder setting

// A Setting lists its key, its default, the lowest value and, where there is one, the highest.
// kSpecialDefault marks a default that lies outside those limits, such as -1 for a player device
// whose lowest value is 0.
constexpr Setting<int> kSaveInterval{"[save time interval]", 60000, 0};
// 0 channels (none received, saved or played) is kept; other values are held at 1..10.
constexpr Setting<int> kChannelCount{"[audio channels]", 0, 1, SoundSepSocket::kChannels,
                                     kSpecialDefault};
constexpr Setting<int> kInputDelay{"[audio input delay]", 0, -2000, 2000};
constexpr Setting<int> kPlayerDelay{"[audio player delay]", 200, 0};
constexpr Setting<double> kPlayerGain{"[audio player gain]", 1.0, 0.0};
constexpr Setting<int> kPlayerDevice{"[audio player device]", -1, 0, kNoHighLimit<int>,
                                     kSpecialDefault};  // -1: the default device
constexpr Setting<int> kHeadAngleBias{"[headangle bias]", 0, -180, 180};

using config::Code;
using config::CodeOf;
using config::Port;
using config::SetHost;

std::string Folder(const std::string& value) {
    return config::Folder(value, kFolderWidth);
}

constexpr Code kSaveFormats[] = {
    {"fsync", kRecordFsync}, {"raw", kRecordRaw}, {"wav", kRecordWav}, {"txt", kRecordTxt}};
// The stream may also be "bin", which the table of saving formats above does not offer.
constexpr Code kAudioFormats[] = {{"fsync", kRecordFsync},
                                  {"raw", kRecordRaw},
                                  {"bin", kRecordBin},
                                  {"wav", kRecordWav},
                                  {"txt", kRecordTxt}};
constexpr Code kParamFormats[] = {{"txt", 2}, {"bin", 1}};
constexpr Code kModes[] = {{"ds", -1}, {"wfds", -2}, {"dsbm", -3}, {"wfdsbm", -4}};
// No word in this table or the next gives 0, the value ResetPeer sets. StartThreads starts the
// controller and head-angle clients for any format other than 0.
constexpr Code kControllerFormats[] = {{"data", 2}, {"control", 4}};
constexpr Code kHeadAngleFormats[] = {{"data", 2}};
constexpr Code kHrtfModes[] = {{"kemar", 1}};
constexpr Code kYes[] = {{"y", 1}, {"1", 1}};

using Apply = void (*)(SoundSepSocket&, const std::string&);
// Ties a key to the function that stores its value. The functions are lambdas without captures,
// which convert to plain function pointers; a rule that needs more context has to reach it through
// the SoundSepSocket.
struct KeyRule {
    std::string_view key;
    Apply apply;
};

// A rule writes to the module it is given, except the one for "[soundsep mode]", which ignores the
// module and sets the global that both instances share. Rules backed by a Setting take their key
// from it, so key, default and limits stay together in one place.
const KeyRule kKeyRules[] = {
    {"[save audio dir]",
     [](SoundSepSocket& s, const std::string& v) { s.saveAudioDir = Folder(v); }},
    {"[save audio subfolder]",
     [](SoundSepSocket& s, const std::string& v) { s.saveAudioSubfolder = Folder(v); }},
    {"[save audio format]",
     [](SoundSepSocket& s, const std::string& v) { s.saveAudioFormat = CodeOf(v, kSaveFormats); }},
    {kSaveInterval.key,
     [](SoundSepSocket& s, const std::string& v) {
         s.saveInterval = kSaveInterval.Held(ParseInt(v));
     }},
    {"[param dir]", [](SoundSepSocket& s, const std::string& v) { s.paramDir = Folder(v); }},
    {"[save param format]",
     [](SoundSepSocket& s, const std::string& v) { s.saveParamFormat = CodeOf(v, kParamFormats); }},
    {"[audio format]",
     [](SoundSepSocket& s, const std::string& v) { s.audio.format = CodeOf(v, kAudioFormats); }},
    {"[audio host]", [](SoundSepSocket& s, const std::string& v) { SetHost(s.audio.host, v); }},
    {"[audio port]", [](SoundSepSocket& s, const std::string& v) { s.audio.port = Port(v); }},
    {kChannelCount.key,
     [](SoundSepSocket& s, const std::string& v) {
         const int n = ParseInt(v);
         // 0 has to bypass Held, whose lowest value is 1, or a configuration without channels
         // would turn into one with a channel. The upper limit matters too: channels bounds the
         // loops that index recorders and recorderLocks.
         s.channels = n == 0 ? 0 : kChannelCount.Held(n);
     }},
    {kInputDelay.key, [](SoundSepSocket& s,
                         const std::string& v) { s.inputDelay = kInputDelay.Held(ParseInt16(v)); }},
    {"[soundsep mode]",
     [](SoundSepSocket&, const std::string& v) { soundSepMode = CodeOf(v, kModes); }},
    {"[controller host]",
     [](SoundSepSocket& s, const std::string& v) { SetHost(s.controller.host, v); }},
    {"[controller port]",
     [](SoundSepSocket& s, const std::string& v) { s.controller.port = Port(v); }},
    {"[controller format]",
     [](SoundSepSocket& s, const std::string& v) {
         s.controller.format = CodeOf(v, kControllerFormats);
     }},
    {"[debug]",
     [](SoundSepSocket& s, const std::string& v) {
         // A value starting with 'y' counts as 1, and negative numbers become 0: "yes" gives 1,
         // "3" gives 3, "-2" gives 0. main() writes its trace at exactly 1, HeadAngleClient its
         // log at exactly 3.
         s.debug = !v.empty() && v[0] == 'y' ? 1 : std::max(ParseInt(v), 0);
     }},
    {"[audio player]",
     [](SoundSepSocket& s, const std::string& v) { s.audioPlayer = CodeOf(v, kYes); }},
    {kPlayerDelay.key,
     [](SoundSepSocket& s, const std::string& v) {
         s.playerDelay = kPlayerDelay.DefaultIfBelow(ParseInt(v));
     }},
    {kPlayerGain.key,
     [](SoundSepSocket& s, const std::string& v) {
         s.playerGain = static_cast<float>(kPlayerGain.DefaultIfBelow(ParseDouble(v)));
     }},
    {kPlayerDevice.key,
     [](SoundSepSocket& s, const std::string& v) {
         s.playerDevice = kPlayerDevice.DefaultIfBelow(ParseInt(v));
     }},
    {"[hrtf mode]",
     [](SoundSepSocket& s, const std::string& v) { s.hrtfMode = CodeOf(v, kHrtfModes); }},
    {"[headangle host]",
     [](SoundSepSocket& s, const std::string& v) { SetHost(s.headAngle.host, v); }},
    {"[headangle port]",
     [](SoundSepSocket& s, const std::string& v) { s.headAngle.port = Port(v); }},
    {"[headangle format]",
     [](SoundSepSocket& s, const std::string& v) {
         s.headAngle.format = CodeOf(v, kHeadAngleFormats);
     }},
    {kHeadAngleBias.key,
     [](SoundSepSocket& s, const std::string& v) {
         // HandleHeadLine adds this bias to the third angle of each line, and main() uses it as
         // the starting value of headAngles[2] before any line has arrived.
         s.headAngleBias = static_cast<int16_t>(kHeadAngleBias.OrDefault(ParseInt16(v)));
     }},
};

// Built once, on the first call. The allowed-peers key is not in kKeyRules because
// ConfigurePeerCheck reads it rather than a rule, so it has to be added here for the file reader
// to know it.
const std::vector<std::string_view>& AllKeys() {
    static const std::vector<std::string_view> keys = KeysWithAllowedPeers(kKeyRules);
    return keys;
}

// Format 0 keeps StartThreads from starting the stream's thread. An empty host marks the listening
// side for WakeSoundSepPeer, so a file that gives no host leaves the peer waiting for a connection
// rather than making one.
void ResetPeer(SoundSepPeer& peer) {
    peer.host.clear();
    peer.port = -1;
    peer.format = 0;
}

// Rules act on keys found in the file, so without this reset a key deleted from the file would
// keep its value from the previous reading. A new setting needs a line here as well as a rule. The
// allowed peers are not reset here; ConfigurePeerCheck handles them.
void ResetSettings(SoundSepSocket& s) {
    s.saveAudioDir.clear();
    s.saveAudioSubfolder.clear();
    s.saveAudioFormat = kRecordNone;
    s.saveInterval = kSaveInterval.defaultValue;
    s.saveParamFormat = 0;
    s.paramDir.clear();
    ResetPeer(s.audio);
    s.channels = kChannelCount.defaultValue;
    s.inputDelay = kInputDelay.defaultValue;
    ResetPeer(s.controller);
    s.debug = 0;
    s.audioPlayer = 0;
    s.playerDelay = kPlayerDelay.defaultValue;
    s.playerGain = static_cast<float>(kPlayerGain.defaultValue);
    s.playerDevice = kPlayerDevice.defaultValue;
    s.hrtfMode = 0;
    ResetPeer(s.headAngle);
    s.headAngleBias = static_cast<int16_t>(kHeadAngleBias.defaultValue);
    soundSepMode = 0;
}

// Recorder i saves channel i alone, in files numbered "-c%02d" from 1.
void SetUpRecorders(SoundSepSocket& s) {
    // Recorders from channels upward keep the options of an earlier reading. StartSaving stops at
    // the same bound, so it does not open them.
    for (int i = 0; i < s.channels; ++i) {
        std::lock_guard lock(s.recorderLocks[i]);
        RecordingFileOptions& o = s.recorders[i].options;
        o.saveDir = s.saveAudioDir;
        o.subfolder = s.saveAudioSubfolder;
        o.format = s.saveAudioFormat;
        o.channels = 1;
        o.rate = SoundSepSocket::kSampleRate;
        // All recorders get the same folder, subfolder and format, so among these options the
        // channel number is what tells their files apart: recorder 0 is numbered 1, recorder 9 is
        // numbered 10.
        o.alwaysNumbered = true;
        o.firstChannelNumber = i + 1;
        o.powerCompanion = false;
        o.outputFiles = 0;
        o.labelFiles = false;
        o.sqlList.clear();
        o.dropEmptyWaves = false;  // a period's files stay, even without samples
    }
}

}  // namespace

// The order matters: the reset comes first so that the file overrides the defaults, and the
// recorders come last because they copy the folders, format and channel count the rules have just
// stored. When the file cannot be opened the remaining steps still run on the defaults, and -1
// tells the caller.
int SoundSepSocket::ReadConfig(const std::string& path) {
    ResetSettings(*this);
    SettingsFile file;
    const bool opened = file.OpenSequential(path, AllKeys());
    ReportRefusedPorts(path, file.Entries());
    ApplyKeyRules(file, kKeyRules, *this);
    ConfigurePeerCheck(allowedPeers, file, path);
    SetUpRecorders(*this);
    return opened ? 0 : -1;
}

}  // namespace kelvora
