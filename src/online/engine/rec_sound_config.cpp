// RecSound::ReadConfig: the online engine's configuration file.
//
// The file is read line by line in order: a line that begins with a key takes
// the very next line as its value, whatever it holds (no trimming, no comment
// syntax), and reading goes on after that value line. Every read starts from
// the defaults below, except for the keys marked "kept", which keep what the
// previous read or the configuration dialog left.
//
// Value kinds: int (decimal prefix, 0 without digits), int16 and int8 (the
// low 16 or 8 bits of that), real, port (1-65535; "0", "none" or "-1" is no
// port, which the output ports replace by 8000 and the others keep as 0; any
// other value is refused with one line and turns that link off), name (the whole line compared
// exactly with the key's value names; no match is 0), socket ("udp" 1, else
// 0), host (cut at 65 characters; "no" keeps the host), folder (a "/" is
// added when the path ends in no separator) and text.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/port_setting.h"
#include "base/settings_file.h"
#include "motion/robot_type.h"
#include "online/common/allowed_peers_setting.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/paths.h"

namespace kelvora {

namespace {

// ---- The settings with a default and a range: key, default, [low, high]. ----
// What becomes of a value outside the range is the key's rule in kKeyRules.

constexpr Setting<int> kSaveInterval{"[save time interval ms]", 300000, 10000, kNoHighLimit<int>};
constexpr Setting<int> kSaveParam{"[save param]", 0, -1, 1};  // kept
constexpr Setting<int> kSaveMotionCommand{"[save motion command]", 0, -1, 1};
constexpr Setting<int> kOutputPort{"[output port]", 8020, 0, 65535};
constexpr Setting<int> kOutput2Port{"[output2 port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kOutputDevice{"[output device]", -1, -1, 32767};
constexpr Setting<int> kOutputActiveSegment{"[output active segment]", 0, 0, 32767};
// 0 channels would divide the frame count by zero: at least 1.
constexpr Setting<int> kOutputChannels{"[output channels]", 1, 1, 16};
constexpr Setting<int> kInputDevice{"[input device]", -1, -1, 32767};
constexpr Setting<int> kInputFormat{"[input format]", 4};
constexpr Setting<int> kInputPort{"[input port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kSensorId{"[sensor id]", -1, -1, 32767};
// 0 Hz would make the frame length 0, a divisor everywhere: like a negative rate.
constexpr Setting<int> kInputSampfreq{"[input sampfreq]", 16000, 1, kNoHighLimit<int>};
constexpr Setting<int> kInputChannels{"[input channels]", 1, 1, 16};
constexpr Setting<int> kInputSourceChannel{"[input source channel]", 1, 1, kNoHighLimit<int>};
constexpr Setting<int> kInputTarget{"[input target]", 1, -1, 1};
constexpr Setting<int> kInputIcsType{"[input ics type]", 0, -2, 1};
constexpr Setting<int> kInputDelay{"[input delay]", 0, -2000, 2000};
constexpr Setting<int> kInputAsynchronous{"[input asynchronous]", 1, -1, kNoHighLimit<int>};
constexpr Setting<float> kInputGain{"[input gain]", 1.0f, 0.0f};
constexpr Setting<int> kInputChannelSelector{"[input channel selector]", 0, 0};
// The ring must hold the 20-s clock phase that every writer uses as position.
constexpr Setting<int> kRingBufferDur{"[ring buffer dur]", 20, 20, 32767};
constexpr Setting<int> kProcessSegment{"[process segment]", 0, 0};
constexpr Setting<int> kInputPlayer{"[input player]", 0, 0, 32767};
constexpr Setting<int> kInputPlayerDelay{"[input player delay]", 100, 0, 2000};
constexpr Setting<int> kInputPlayerDelayEnable{"[input player delay enable]", 0, 0, 32767};
constexpr Setting<int> kInputPlayerBalance{"[input player balance]", 0, -100, 100};
constexpr Setting<float> kInputPlayerGain{"[input player gain]", 1.0f, kAboveZero<float>};
constexpr Setting<int> kInputPlayerMode{"[input player mode]", 0, 0, 2};
constexpr Setting<int> kEchoCanceller{"[echo canceller]", 0, 0, 32767};
constexpr Setting<int> kEchoGainBalance{"[echo gain balance]", 0, -60, 60};
constexpr Setting<int> kEchoDelayBalance{"[echo delay balance]", 0, -2000, 2000};
constexpr Setting<int> kNoiseSuppressionGain{"[noise suppression gain]", 0, 0, 100};
constexpr Setting<int> kPowerThreshold{"[power threshold]", 30, 0, 80};
constexpr Setting<int> kAsrPort{"[asr port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kRobotPort{"[robot port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kMotionDelay{"[motion delay]", 6, 0, 3276};  // frames of 10 ms
constexpr Setting<int> kMotionAsynchronous{"[motion asynchronous]", 0, -1, kNoHighLimit<int>};
constexpr Setting<int> kSendMotion{"[send head motion]", 0, 0};  // and the other send switches
constexpr Setting<int> kSendEyeMotion{"[send eye motion]", 1, 0};
constexpr Setting<int> kMotionInputPort{"[motion input port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kControllerPort{"[controller port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kSensorManagerPort{"[sensor manager port]", -1, 0, 65535, kSpecialDefault};
constexpr Setting<int> kDebug{"[debug]", 0, 0, 32767};

// Text widths of the fields a value is cut to.
constexpr size_t kFolderWidth = 1023;
constexpr size_t kSubfolderWidth = 127;
constexpr size_t kShortTextWidth = 63;  // motion command header, database name
constexpr char kMotionCommandHeader[] = "moveaxis";
constexpr char kRobotAuthToken[] = "QUINTAR";  // the word of the robot greeting

// ---- Value names. ----

struct ValueName {
    std::string_view name;
    int code;
};
using ValueNames = std::span<const ValueName>;

constexpr ValueName kSaveFormats[] = {{"fsync", 5}, {"raw", 3}, {"wav", 4}, {"txt", 2}};
constexpr ValueName kOutputFormats[] = {
    {"fsync", 5},  {"raw", 3},    {"txt", 2},    {"julius", 7},   {"wav", 4},   {"speex", 8},
    {"wav16", 11}, {"array", 12}, {"wav38", 10}, {"textwav", 13}, {"wav80", 16}};
constexpr ValueName kOutput2Formats[] = {{"fsync", 5}, {"raw", 3},   {"txt", 2},    {"julius", 7},
                                         {"wav", 4},   {"speex", 8}, {"wav16", 11}, {"array", 12}};
constexpr int kFsyncFormat = 5;
constexpr ValueName kInputFormats[] = {{"mic", 6},    {"fsync", 5},  {"julius", 7},   {"speex", 8},
                                       {"wav", 4},    {"wav16", 11}, {"textwav", 13}, {"array", 12},
                                       {"wav48", 14}, {"ssep", 15},  {"wav80", 16}};
constexpr ValueName kAsrFormats[] = {{"zelk", 9}, {"julius", 7}, {"lurva", 15}};
constexpr ValueName kProsodyFormats[] = {{"f0", 7}, {"layer2", 10}};
constexpr ValueName kControllerFormats[] = {{"sync", 2}};
constexpr ValueName kFaceTrackFormats[] = {{"ostrel", 21}};
// The robot types of "[motion input format]"; "[robot format]" adds "command".
constexpr ValueName kRobotTypes[] = {
    {"quintar", kRobotQuintar},       {"android", kRobotAndroid},
    {"pendrock", kRobotPendrock},     {"halvinexF", kRobotHalvinexF},
    {"halvinexJ2", kRobotHalvinexJ2}, {"f0", kRobotF0},
    {"halvinexJ4", kRobotHalvinexJ4}, {"tomsa", kRobotTomsa},
    {"layer2", kRobotLayer2},         {"lipheight", kRobotLipHeight},
    {"halvinexJ5", kRobotHalvinexJ5}, {"bimmo", kRobotBimmo},
    {"bimmo1", kRobotBimmo1},         {"lurva", kRobotLurva},
    {"lurva2", kRobotLurva2},         {"dremin", kRobotDremin},
    {"tomsa2", kRobotTomsa2},         {"lurva3", kRobotLurva3},
    {"androidN", kRobotAndroidN},     {"androidn", kRobotAndroidN},
    {"ostrel", kRobotCommand},        {"beaglebone", kRobotBeaglebone}};
constexpr std::string_view kRobotCommandName = "command";

// ---- Conversions by kind. ----

int NameCode(const std::string& value, ValueNames names) {
    for (const ValueName& n : names) {
        if (value == n.name) return n.code;
    }
    return 0;
}

int RobotType(const std::string& value) {
    return value == kRobotCommandName ? kRobotCommand : NameCode(value, kRobotTypes);
}

int16_t Int16(const std::string& value) {
    return static_cast<int16_t>(ParseInt(value));
}

// A port the reader has checked; no port becomes `none` (0 keeps the link
// without a port).
uint16_t Port(const std::string& value, int none = 0) {
    const PortRead p = ParsePort(value);
    return static_cast<uint16_t>(p.port == kNoPort ? none : p.port);
}

int SocketType(const std::string& value) {
    return value == "udp" ? kUdpSocket : 0;
}

void SetHost(std::string& host, const std::string& value) {
    if (value == "no") return;
    host = value.substr(0, SocketEndpoint::kHostWidth);
}

// A folder with a trailing separator; an empty value stays empty.
std::string Folder(const std::string& value, size_t width) {
    std::string folder = value.substr(0, width);
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    return folder;
}

// The user's home folder stands for the Windows drive folder of the recordings.
std::string DefaultSaveAudioDir() {
    const char* home = std::getenv("HOME");
    return sys::WithTrailingSeparator(home != nullptr && home[0] != '\0' ? home : "/tmp");
}

int NegativeTo(int value, int replacement) {
    return value < 0 ? replacement : value;
}

// The elements of a list value, split at commas; a trailing comma adds none.
std::vector<std::string> ListElements(const std::string& value) {
    std::vector<std::string> elements;
    size_t start = 0;
    for (;;) {
        size_t comma = value.find(',', start);
        if (comma == std::string::npos) {
            if (start < value.size()) elements.push_back(value.substr(start));
            return elements;
        }
        elements.push_back(value.substr(start, comma - start));
        start = comma + 1;
    }
}

// A list over the 64 channel entries: element i sets entry i, an empty element
// leaves it, entries after the last element keep their values; elements past
// the 64 entries are ignored.
template <class T, class Convert>
void ApplyList(std::array<T, RecSound::kInputChannelSlots>& entries, const std::string& value,
               Convert convert) {
    const std::vector<std::string> elements = ListElements(value);
    for (size_t i = 0; i < elements.size() && i < entries.size(); ++i) {
        if (!elements[i].empty()) entries[i] = convert(elements[i]);
    }
}

float InputGain(const std::string& text) {
    const float g = static_cast<float>(ParseDouble(text));
    return g < 0.0f ? kInputGain.defaultValue : g;
}

void SetInputGain(RecSound& r, const std::string& v) {
    if (v.find(',') != std::string::npos) {
        ApplyList(r.inputGain, v, InputGain);
    } else {
        r.inputGain.fill(InputGain(v));
    }
}

void SetInputChannelSelector(RecSound& r, const std::string& v) {
    if (v.find(',') != std::string::npos) {
        // 1-based in the file, 0-based in the entries.
        ApplyList(r.inputChannelSelector, v,
                  [](const std::string& e) { return std::max(ParseInt(e) - 1, 0); });
    } else {
        // A single value is stored as it stands in every entry.
        r.inputChannelSelector.fill(NegativeTo(ParseInt(v), 1));
    }
}

// ---- The 16-bit settings bound to their fields: key, default and range come
// from the Setting, the field from the member pointer, and the rule says what
// becomes of the value. A read starts each such field from its default. ----

enum class Int16Rule {
    kNonNegative,  // a negative value gives the default
    kHeld,         // held inside the range
    kOrDefault,    // outside the range: the default
};
struct Int16Binding {
    const Setting<int>* setting;
    int16_t RecSound::*field;
    Int16Rule rule;
};

constexpr Int16Binding kInt16Bindings[] = {
    {&kOutputDevice, &RecSound::outputDevice, Int16Rule::kNonNegative},
    {&kOutputActiveSegment, &RecSound::outputActiveSegment, Int16Rule::kNonNegative},
    {&kInputDevice, &RecSound::inputDevice, Int16Rule::kNonNegative},
    {&kSensorId, &RecSound::sensorId, Int16Rule::kNonNegative},
    {&kInputDelay, &RecSound::inputDelayMs, Int16Rule::kHeld},
    {&kInputPlayer, &RecSound::inputPlayer, Int16Rule::kNonNegative},
    {&kInputPlayerDelay, &RecSound::inputPlayerDelayMs, Int16Rule::kHeld},
    {&kInputPlayerDelayEnable, &RecSound::inputPlayerDelayEnable, Int16Rule::kNonNegative},
    {&kInputPlayerBalance, &RecSound::inputPlayerBalance, Int16Rule::kOrDefault},
    {&kInputPlayerMode, &RecSound::inputPlayerMode, Int16Rule::kOrDefault},
    {&kEchoCanceller, &RecSound::echoCanceller, Int16Rule::kNonNegative},
    {&kEchoGainBalance, &RecSound::echoGainBalance, Int16Rule::kHeld},
    {&kEchoDelayBalance, &RecSound::echoDelayBalance, Int16Rule::kHeld},
    {&kDebug, &RecSound::debugLevel, Int16Rule::kNonNegative},
};

void ApplyBinding(const Int16Binding& b, RecSound& r, const std::string& v) {
    const Setting<int>& s = *b.setting;
    const int16_t value = Int16(v);
    int stored = value;
    switch (b.rule) {
        case Int16Rule::kNonNegative:
            stored = NegativeTo(value, s.defaultValue);
            break;
        case Int16Rule::kHeld:
            stored = s.Held(value);
            break;
        case Int16Rule::kOrDefault:
            stored = s.OrDefault(value);
            break;
    }
    r.*b.field = static_cast<int16_t>(stored);
}

// ---- The keys and what each does with its value. ----

using Apply = void (*)(RecSound&, const std::string&);
struct KeyRule {
    std::string_view key;
    Apply apply;
};

const KeyRule kKeyRules[] = {
    // Recording and saving.
    {"[save audio dir]", [](RecSound& r, const std::string& v) { r.saveAudioDir = Folder(v, kFolderWidth); }},
    {"[save audio subfolder]",
     [](RecSound& r, const std::string& v) { r.saveAudioSubfolder = Folder(v, kSubfolderWidth); }},
    {"[save audio format]",
     [](RecSound& r, const std::string& v) { r.saveAudioFormat = NameCode(v, kSaveFormats); }},
    {"[save output format]",
     [](RecSound& r, const std::string& v) { r.saveOutputFormat = NameCode(v, kSaveFormats); }},
    {kSaveInterval.key,
     [](RecSound& r, const std::string& v) {
         const int ms = ParseInt(v);
         r.saveIntervalMs = ms < 0 ? -1 : kSaveInterval.Held(ms);
     }},
    {"[save param dir]", [](RecSound& r, const std::string& v) { r.saveParamDir = Folder(v, kFolderWidth); }},
    {kSaveParam.key,
     [](RecSound& r, const std::string& v) { r.saveParam = kSaveParam.OrDefault(ParseInt(v)); }},
    {kSaveMotionCommand.key,
     [](RecSound& r, const std::string& v) {
         r.saveMotionCommand = kSaveMotionCommand.OrDefault(ParseInt(v));
     }},
    // Output peer and local player device.
    {"[output format]",
     [](RecSound& r, const std::string& v) { r.output.format = NameCode(v, kOutputFormats); }},
    {"[output host]", [](RecSound& r, const std::string& v) { SetHost(r.output.host, v); }},
    {kOutputPort.key, [](RecSound& r, const std::string& v) { r.output.port = Port(v, 8000); }},
    {"[output socket]", [](RecSound& r, const std::string& v) { r.output.socketType = SocketType(v); }},
    {"[input player device]",
     [](RecSound& r, const std::string& v) { r.outputDevice = NegativeTo(Int16(v), -1); }},
    {kOutputChannels.key,
     [](RecSound& r, const std::string& v) { r.outputChannels = kOutputChannels.OrDefault(ParseInt(v)); }},
    // Second output peer.
    {"[output2 format]",
     [](RecSound& r, const std::string& v) { r.output2.format = NameCode(v, kOutput2Formats); }},
    {"[output2 host]", [](RecSound& r, const std::string& v) { SetHost(r.output2.host, v); }},
    {kOutput2Port.key, [](RecSound& r, const std::string& v) { r.output2.port = Port(v, 8000); }},
    {"[output2 socket]", [](RecSound& r, const std::string& v) { r.output2.socketType = SocketType(v); }},
    // Audio input.
    {kInputFormat.key, [](RecSound& r, const std::string& v) { r.input.format = NameCode(v, kInputFormats); }},
    {"[input socket]", [](RecSound& r, const std::string& v) { r.input.socketType = SocketType(v); }},
    {"[input host]", [](RecSound& r, const std::string& v) { SetHost(r.input.host, v); }},
    {kInputPort.key, [](RecSound& r, const std::string& v) { r.input.port = Port(v); }},
    {kInputSampfreq.key,
     [](RecSound& r, const std::string& v) {
         r.sampleRate = static_cast<float>(kInputSampfreq.OrDefault(ParseInt(v)));
     }},
    {kInputChannels.key,
     [](RecSound& r, const std::string& v) { r.inputChannels = kInputChannels.OrDefault(ParseInt(v)); }},
    {kInputSourceChannel.key,
     [](RecSound& r, const std::string& v) { r.inputSourceChannel = std::max(ParseInt(v), 1); }},
    {kInputTarget.key,
     [](RecSound& r, const std::string& v) {
         r.markState = static_cast<int8_t>(kInputTarget.Held(static_cast<int8_t>(ParseInt(v))));
     }},
    {kInputIcsType.key,
     [](RecSound& r, const std::string& v) {
         const int t = ParseInt(v);
         r.inputIcsType = t < kInputIcsType.low ? -1 : (t > kInputIcsType.high ? 0 : t);
     }},
    {kInputAsynchronous.key,
     [](RecSound& r, const std::string& v) {
         const int a = ParseInt(v);
         r.inputAsynchronous = a < kInputAsynchronous.low ? 0 : a;
     }},
    {kInputGain.key, SetInputGain},
    {kInputChannelSelector.key, SetInputChannelSelector},
    {kRingBufferDur.key,
     [](RecSound& r, const std::string& v) {
         // Negative: the default; shorter than the clock phase: held at 20 s.
         const int16_t d = Int16(v);
         r.ringBufferDur = d < 0 ? kRingBufferDur.defaultValue : kRingBufferDur.Held(d);
     }},
    {kProcessSegment.key,
     [](RecSound& r, const std::string& v) { r.processSegment = NegativeTo(ParseInt(v), 0); }},
    // Local player of the input.
    {kInputPlayerGain.key,
     [](RecSound& r, const std::string& v) {
         r.inputPlayerGain = kInputPlayerGain.OrDefault(static_cast<float>(ParseDouble(v)));
     }},
    // Echo canceller and levels.
    {kNoiseSuppressionGain.key,
     [](RecSound& r, const std::string& v) {
         const int16_t g = static_cast<int16_t>(TruncateToInt(ParseDouble(v) * 10.0));
         r.noiseSuppressionGain = kNoiseSuppressionGain.Held(g);
     }},
    {kPowerThreshold.key,
     [](RecSound& r, const std::string& v) {
         r.powerThreshold = static_cast<float>(kPowerThreshold.OrDefault(Int16(v)));
     }},
    // Speech recogniser.
    {"[asr format]", [](RecSound& r, const std::string& v) { r.asr.format = NameCode(v, kAsrFormats); }},
    {"[asr host]", [](RecSound& r, const std::string& v) { SetHost(r.asr.host, v); }},
    {kAsrPort.key, [](RecSound& r, const std::string& v) { r.asr.port = Port(v); }},
    // Robot, under three names each.
    {"[quintar format]", [](RecSound& r, const std::string& v) { r.robot.format = RobotType(v); }},
    {"[robot format]", [](RecSound& r, const std::string& v) { r.robot.format = RobotType(v); }},
    {"[motion format]", [](RecSound& r, const std::string& v) { r.robot.format = RobotType(v); }},
    {"[quintar host]", [](RecSound& r, const std::string& v) { SetHost(r.robot.host, v); }},
    {"[robot host]", [](RecSound& r, const std::string& v) { SetHost(r.robot.host, v); }},
    {"[motion host]", [](RecSound& r, const std::string& v) { SetHost(r.robot.host, v); }},
    {"[quintar port]", [](RecSound& r, const std::string& v) { r.robot.port = Port(v); }},
    {kRobotPort.key, [](RecSound& r, const std::string& v) { r.robot.port = Port(v); }},
    {"[motion port]", [](RecSound& r, const std::string& v) { r.robot.port = Port(v); }},
    {"[motion socket]", [](RecSound& r, const std::string& v) { r.robot.socketType = SocketType(v); }},
    {"[robot auth token]",
     [](RecSound& r, const std::string& v) {
         if (!v.empty()) r.robotAuthToken = v.substr(0, kShortTextWidth);
     }},
    {kMotionDelay.key,
     [](RecSound& r, const std::string& v) {
         r.motionDelay = static_cast<int16_t>(NegativeTo(Int16(v) / 10, 0));
     }},
    {kMotionAsynchronous.key,
     [](RecSound& r, const std::string& v) {
         const int a = ParseInt(v);
         r.motionAsynchronous = a < kMotionAsynchronous.low ? 0 : a;
     }},
    {"[motion command header]",
     [](RecSound& r, const std::string& v) {
         if (v != "no") r.motionCommandHeader = v.substr(0, kShortTextWidth);
     }},
    {"[send idle motion]",
     [](RecSound& r, const std::string& v) { r.sendIdleMotion = NegativeTo(ParseInt(v), 0); }},
    {kSendMotion.key, [](RecSound& r, const std::string& v) { r.sendHeadMotion = NegativeTo(ParseInt(v), 0); }},
    {"[send torso motion]",
     [](RecSound& r, const std::string& v) { r.sendTorsoMotion = NegativeTo(ParseInt(v), 0); }},
    {"[send hand motion]",
     [](RecSound& r, const std::string& v) { r.sendHandMotion = NegativeTo(Int16(v), 0); }},
    {kSendEyeMotion.key,
     [](RecSound& r, const std::string& v) { r.sendEyeMotion = NegativeTo(Int16(v), 0); }},
    {"[angry motion]", [](RecSound& r, const std::string& v) { r.angryMotion = NegativeTo(Int16(v), 0); }},
    {"[send read head motion]",
     [](RecSound& r, const std::string& v) { r.sendReadHeadMotion = NegativeTo(ParseInt(v), 0); }},
    {"[send read torso motion]",
     [](RecSound& r, const std::string& v) { r.sendReadTorsoMotion = NegativeTo(ParseInt(v), 0); }},
    // Prosody.
    {"[prosody format]",
     [](RecSound& r, const std::string& v) { r.prosody.format = NameCode(v, kProsodyFormats); }},
    {"[prosody host]", [](RecSound& r, const std::string& v) { SetHost(r.prosody.host, v); }},
    {"[prosody port]", [](RecSound& r, const std::string& v) { r.prosody.port = Port(v); }},
    // Motion input: the robot types without "command".
    {"[motion input format]",
     [](RecSound& r, const std::string& v) { r.motionInput.format = NameCode(v, kRobotTypes); }},
    {"[motion input host]", [](RecSound& r, const std::string& v) { SetHost(r.motionInput.host, v); }},
    {kMotionInputPort.key, [](RecSound& r, const std::string& v) { r.motionInput.port = Port(v); }},
    {"[motion input socket]",
     [](RecSound& r, const std::string& v) { r.motionInput.socketType = SocketType(v); }},
    // Controller, sensor manager and face tracker; "no" is a host name here.
    {"[controller format]",
     [](RecSound& r, const std::string& v) { r.controller.format = NameCode(v, kControllerFormats); }},
    {"[controller host]",
     [](RecSound& r, const std::string& v) { r.controller.host = v.substr(0, SocketEndpoint::kHostWidth); }},
    {kControllerPort.key, [](RecSound& r, const std::string& v) { r.controller.port = Port(v); }},
    {kSensorManagerPort.key,
     [](RecSound& r, const std::string& v) { r.sensorManager.port = Port(v); }},
    {"[sensor manager host]",
     [](RecSound& r, const std::string& v) {
         r.sensorManager.host = v.substr(0, SocketEndpoint::kHostWidth);
     }},
    {"[sensor manager database name]",
     [](RecSound& r, const std::string& v) { r.sensorManagerDatabaseName = v.substr(0, kShortTextWidth); }},
    {"[facetrack format]",
     [](RecSound& r, const std::string& v) { r.faceTrack.format = NameCode(v, kFaceTrackFormats); }},
    {"[facetrack host]", [](RecSound& r, const std::string& v) { SetHost(r.faceTrack.host, v); }},
    {"[facetrack port]", [](RecSound& r, const std::string& v) { r.faceTrack.port = Port(v); }},
    // Position in the room and diagnostics.
    {"[pos_x]", [](RecSound& r, const std::string& v) { r.roomPosition[0] = ParseInt(v); }},
    {"[pos_y]", [](RecSound& r, const std::string& v) { r.roomPosition[1] = ParseInt(v); }},
    {"[pos_z]", [](RecSound& r, const std::string& v) { r.roomPosition[2] = ParseInt(v); }},
};

const std::vector<std::string_view>& AllKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all = KeysWithAllowedPeers(kKeyRules);
        for (const Int16Binding& b : kInt16Bindings) all.push_back(b.setting->key);
        return all;
    }();
    return keys;
}

// The link each port key belongs to.
struct PortLink {
    std::string_view key;
    SocketEndpoint RecSound::*endpoint;
};

const PortLink kPortLinks[] = {
    {kOutputPort.key, &RecSound::output},
    {kOutput2Port.key, &RecSound::output2},
    {kInputPort.key, &RecSound::input},
    {kAsrPort.key, &RecSound::asr},
    {"[quintar port]", &RecSound::robot},
    {kRobotPort.key, &RecSound::robot},
    {"[motion port]", &RecSound::robot},
    {"[prosody port]", &RecSound::prosody},
    {kMotionInputPort.key, &RecSound::motionInput},
    {kControllerPort.key, &RecSound::controller},
    {kSensorManagerPort.key, &RecSound::sensorManager},
    {"[facetrack port]", &RecSound::faceTrack},
};

// A link whose port was refused stays off: no format, no port.
void TurnLinkOff(RecSound& r, std::string_view key) {
    for (const PortLink& l : kPortLinks) {
        if (l.key != key) continue;
        SocketEndpoint& e = r.*l.endpoint;
        e.format = 0;
        e.port = 0;
    }
}

// The file's values in file order, each by its binding or its rule; the
// links whose port value is refused are turned off after the whole file.
void ApplyEntries(const SettingsFile& file, const std::string& path, RecSound& r) {
    std::vector<std::string_view> refused;
    for (const SettingsFile::Entry& entry : file.Entries()) {
        if (IsPortKey(entry.key) && ReadPortSetting(path, entry.key, entry.value).refused) {
            refused.push_back(entry.key);
            continue;
        }
        const auto bound =
            std::find_if(std::begin(kInt16Bindings), std::end(kInt16Bindings),
                         [&](const Int16Binding& b) { return b.setting->key == entry.key; });
        if (bound != std::end(kInt16Bindings)) {
            ApplyBinding(*bound, r, entry.value);
            continue;
        }
        for (const KeyRule& rule : kKeyRules) {
            if (rule.key == entry.key) {
                rule.apply(r, entry.value);
                break;
            }
        }
    }
    for (std::string_view key : refused) TurnLinkOff(r, key);
}

// An endpoint whose format, host, port and socket keys all have defaults; a
// default of no port (-1) is 0.
uint16_t DefaultPort(int port) {
    return static_cast<uint16_t>(port < 0 ? 0 : port);
}

void ResetEndpoint(SocketEndpoint& e, int format, int port) {
    e.format = format;
    e.host.clear();
    e.port = DefaultPort(port);
    e.socketType = 0;
}

// Every setting with a default back to it, and the fields without a key;
// the "kept" settings are left alone.
void ResetSettings(RecSound& r) {
    for (const Int16Binding& b : kInt16Bindings)
        r.*b.field = static_cast<int16_t>(b.setting->defaultValue);
    r.saveAudioDir = DefaultSaveAudioDir();
    r.saveAudioSubfolder.clear();
    r.saveAudioFormat = 0;
    r.saveOutputFormat = 0;
    r.saveIntervalMs = kSaveInterval.defaultValue;
    r.saveParamDir = "./";
    r.saveMotionCommand = kSaveMotionCommand.defaultValue;

    ResetEndpoint(r.output, 0, kOutputPort.defaultValue);
    r.outputChannels = kOutputChannels.defaultValue;
    ResetEndpoint(r.output2, 0, kOutput2Port.defaultValue);

    ResetEndpoint(r.input, kInputFormat.defaultValue, kInputPort.defaultValue);
    r.sampleRate = static_cast<float>(kInputSampfreq.defaultValue);
    r.inputChannels = kInputChannels.defaultValue;
    r.inputSourceChannel = kInputSourceChannel.defaultValue;
    r.markState = static_cast<int8_t>(kInputTarget.defaultValue);
    r.inputIcsType = kInputIcsType.defaultValue;
    r.inputAsynchronous = kInputAsynchronous.defaultValue;
    r.inputGain.fill(kInputGain.defaultValue);
    for (int i = 0; i < RecSound::kInputChannelSlots; ++i) r.inputChannelSelector[i] = i;
    r.ringBufferDur = static_cast<int16_t>(kRingBufferDur.defaultValue);
    r.processSegment = kProcessSegment.defaultValue;

    r.inputPlayerGain = kInputPlayerGain.defaultValue;
    r.noiseSuppressionGain = static_cast<int16_t>(kNoiseSuppressionGain.defaultValue);
    r.powerThreshold = static_cast<float>(kPowerThreshold.defaultValue);

    r.asr.host.clear();
    r.asr.port = DefaultPort(kAsrPort.defaultValue);

    ResetEndpoint(r.robot, 0, kRobotPort.defaultValue);
    r.motionDelay = static_cast<int16_t>(kMotionDelay.defaultValue);
    r.motionAsynchronous = kMotionAsynchronous.defaultValue;
    r.motionCommandHeader = kMotionCommandHeader;
    r.robotAuthToken = kRobotAuthToken;
    r.sendIdleMotion = kSendMotion.defaultValue;
    r.sendHeadMotion = kSendMotion.defaultValue;
    r.sendTorsoMotion = kSendMotion.defaultValue;
    r.sendHandMotion = kSendMotion.defaultValue;
    r.sendEyeMotion = kSendEyeMotion.defaultValue;
    r.angryMotion = 0;
    r.sendReadHeadMotion = kSendMotion.defaultValue;
    r.sendReadTorsoMotion = kSendMotion.defaultValue;

    ResetEndpoint(r.motionInput, 0, kMotionInputPort.defaultValue);

    r.controller.port = DefaultPort(kControllerPort.defaultValue);
    r.sensorManager.port = DefaultPort(kSensorManagerPort.defaultValue);
    r.sensorManager.host.clear();
    r.sensorManagerDatabaseName.clear();
    r.faceTrack.host.clear();

    for (int32_t& p : r.roomPosition) p = 0;

    // Fields without a key.
    r.motionOn = 1;
    r.gazeMotionOn = 1;
    r.faceMotionOn = 1;
    r.lipMotionOn = 1;
    r.paralinguisticMode = 0;
    r.playerBuffers = 4;
    r.peerMarkState = 0;
    for (float& a : r.roomAngles) a = 0.0f;
    r.roomSelected = 0;
}

}  // namespace

int RecSound::ReadConfig(const std::string& path) {
    ResetSettings(*this);
    SettingsFile file;
    if (!file.OpenSequential(path, AllKeys())) {
        ConfigurePeerCheck(allowedPeers, file, path);
        return -1;
    }
    ApplyEntries(file, path, *this);
    ConfigurePeerCheck(allowedPeers, file, path);
    // Rules over several keys, after the whole file.
    if (input.format == kFsyncFormat) paralinguisticMode = 1;
    if (echoCanceller == 1 && inputChannels <= 1) echoCanceller = 0;
    return 0;
}

}  // namespace kelvora
