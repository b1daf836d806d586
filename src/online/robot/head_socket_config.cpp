// The settings of a head socket ("config-headsocket1.txt",
// "config-headsocket2.txt", "config-headsocket.txt").
//
// A key matches a line that begins with it and takes the very next line as
// its value; the last occurrence wins. Every reading first sets the defaults.
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/member_copy.h"
#include "base/port_setting.h"
#include "base/settings_file.h"
#include "online/common/allowed_peers_setting.h"
#include "online/common/config_values.h"
#include "online/robot/head_socket.h"

namespace kelvora {

namespace {

constexpr size_t kFolderWidth = 1023;     // characters of "[save head dir]"
constexpr size_t kPortNameWidth = 15;     // characters of "[headangle com]"
constexpr int kShortestInterval = 10000;  // ms: a file period is at least 10 s

// "[save time interval]": below -1 stays "-1"; -1 to 9999 become 10 s.
int SaveInterval(int value) {
    if (value < -1) return -1;
    return value < kShortestInterval ? kShortestInterval : value;
}

constexpr config::Code kSaveFormats[] = {{"txt", kRecordTxt}, {"bin", kRecordBin}};
constexpr config::Code kControllerFormats[] = {{"control", 4}, {"sync", 4}};
constexpr config::Code kInputFormats[] = {{"data", 2}, {"serial", 1}};
constexpr config::Code kYes[] = {{"y", 1}, {"1", 1}};
// The robot types a head output serves, with their codes in the online
// engine's robot table.
constexpr config::Code kOutputFormats[] = {
    {"data", 2},       {"android", 3}, {"pendrock", 4},    {"halvinexF", 5}, {"halvinexJ2", 6},
    {"halvinexJ4", 8}, {"tomsa", 9},   {"halvinexJ5", 12}, {"bimmo", 13},    {"bimmo1", 14},
    {"lurva", 15},     {"lurva2", 16}, {"lurva3", 19},     {"androidN", 20}, {"androidn", 20},
};

using Apply = void (*)(HeadSocket&, const std::string&);
struct KeyRule {
    std::string_view key;
    Apply apply;
};

const KeyRule kKeyRules[] = {
    {"[save head dir]",
     [](HeadSocket& s, const std::string& v) { s.saveHeadDir = config::Folder(v, kFolderWidth); }},
    {"[save head format]",
     [](HeadSocket& s, const std::string& v) { s.saveFormat = config::CodeOf(v, kSaveFormats); }},
    {"[save time interval]",
     [](HeadSocket& s, const std::string& v) { s.saveInterval = SaveInterval(ParseInt(v)); }},
    {"[controller host]",
     [](HeadSocket& s, const std::string& v) { config::SetHost(s.controllerHost, v); }},
    {"[controller port]",
     [](HeadSocket& s, const std::string& v) { s.controllerPort = config::Port(v); }},
    {"[controller format]",
     [](HeadSocket& s, const std::string& v) {
         s.controllerFormat = config::CodeOf(v, kControllerFormats);
     }},
    {"[debug]", [](HeadSocket& s, const std::string& v) { s.debug = !v.empty() && v[0] == 'y'; }},
    {"[head output host]",
     [](HeadSocket& s, const std::string& v) { config::SetHost(s.headOutputHost, v); }},
    {"[head output port]",
     [](HeadSocket& s, const std::string& v) { s.headOutputPort = config::Port(v); }},
    {"[head output format]",
     [](HeadSocket& s, const std::string& v) {
         s.headOutputFormat = config::CodeOf(v, kOutputFormats);
     }},
    {"[head input host]",
     [](HeadSocket& s, const std::string& v) { config::SetHost(s.headInputHost, v); }},
    {"[head input port]",
     [](HeadSocket& s, const std::string& v) { s.headInputPort = config::Port(v); }},
    {"[head input format]",
     [](HeadSocket& s, const std::string& v) {
         s.headInputFormat = config::CodeOf(v, kInputFormats);
     }},
    {"[headangle com]",
     [](HeadSocket& s, const std::string& v) { s.comPort = v.substr(0, kPortNameWidth); }},
    {"[headangle save]",
     [](HeadSocket& s, const std::string& v) { s.saveMotionData = config::CodeOf(v, kYes); }},
};

const std::vector<std::string_view>& AllKeys() {
    static const std::vector<std::string_view> keys = KeysWithAllowedPeers(kKeyRules);
    return keys;
}

// The fields the file sets; a reading first returns them to their initialisers.
constexpr std::tuple kSettingFields{&HeadSocket::saveHeadDir,     &HeadSocket::saveFormat,
                                    &HeadSocket::saveInterval,    &HeadSocket::controllerHost,
                                    &HeadSocket::controllerPort,  &HeadSocket::controllerFormat,
                                    &HeadSocket::debug,           &HeadSocket::headOutputHost,
                                    &HeadSocket::headOutputPort,  &HeadSocket::headOutputFormat,
                                    &HeadSocket::headInputHost,   &HeadSocket::headInputPort,
                                    &HeadSocket::headInputFormat, &HeadSocket::comPort,
                                    &HeadSocket::saveMotionData};

void ResetSettings(HeadSocket& s) {
    static const HeadSocket kDefaults;
    CopyMembers(s, kDefaults, kSettingFields);
}

}  // namespace

int HeadSocket::ReadConfig(const std::string& path) {
    ResetSettings(*this);
    SettingsFile file;
    const bool opened = file.OpenSequential(path, AllKeys());
    ReportRefusedPorts(path, file.Entries());
    ApplyKeyRules(file, kKeyRules, *this);
    ConfigurePeerCheck(allowedPeers, file, path, "[Headsocket]");
    // The head data files are single text or binary files in the save folder.
    recorder.options.saveDir = saveHeadDir;
    recorder.options.format = saveFormat;
    recorder.options.labelFiles = false;
    return opened ? 0 : -1;
}

}  // namespace kelvora
