/*
 * Feeds small configuration texts to the engine's reader and checks the fields that result. Each
 * text is written to a temporary folder and read into a new RecSound, except where a test is about
 * what a second read keeps or resets and therefore reuses one engine. Tables pair a text with an
 * accessor and an expected number, which covers ranges, defaults, refused ports and the
 * line-by-line reading. Where whole configurations are compared, as for the two line endings and
 * the shipped file, a text snapshot of the settings stands in for the engine.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "online/engine/rec_sound.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using Field = std::function<double(const RecSound&)>;

// Every setting of the configuration file, one "name=value" line each.
std::string Snapshot(const RecSound& r) {
    // Both sides of a comparison go through the same formatting, so equal settings give equal
    // strings, and a difference shows up in the failure output under the name of its group.
    std::ostringstream s;
    auto endpoint = [&s](const char* name, const SocketEndpoint& e) {
        s << name << '=' << e.format << ',' << e.host << ',' << e.port << ',' << e.socketType
          << '\n';
    };
    endpoint("output", r.output);
    endpoint("output2", r.output2);
    endpoint("input", r.input);
    endpoint("asr", r.asr);
    endpoint("robot", r.robot);
    endpoint("prosody", r.prosody);
    endpoint("motionInput", r.motionInput);
    endpoint("controller", r.controller);
    endpoint("sensorManager", r.sensorManager);
    endpoint("faceTrack", r.faceTrack);
    s << "save=" << r.saveAudioDir << ',' << r.saveAudioSubfolder << ',' << r.saveAudioFormat << ','
      << r.saveOutputFormat << ',' << r.saveIntervalMs << ',' << r.saveParamDir << ','
      << r.saveParam << ',' << r.saveMotionCommand << '\n';
    s << "devices=" << r.outputDevice << ',' << r.outputActiveSegment << ',' << r.outputChannels
      << ',' << r.inputDevice << '\n';
    // The mark state is an 8-bit value, which a stream would print as a character; the cast prints
    // it as a number. The peer's mark state below is treated the same way.
    s << "input=" << r.sensorId << ',' << r.sampleRate << ',' << r.inputChannels << ','
      << r.inputSourceChannel << ',' << int(r.markState) << ',' << r.inputIcsType << ','
      << r.inputDelayMs << ',' << r.inputAsynchronous << ',' << r.ringBufferDur << ','
      << r.processSegment << '\n';
    s << "gain=";
    for (float g : r.inputGain) s << g << ' ';
    s << "\nselector=";
    for (int c : r.inputChannelSelector) s << c << ' ';
    s << "\nplayer=" << r.inputPlayer << ',' << r.inputPlayerDelayMs << ','
      << r.inputPlayerDelayEnable << ',' << r.inputPlayerBalance << ',' << r.inputPlayerGain << ','
      << r.inputPlayerMode << ',' << r.playerBuffers << '\n';
    s << "echo=" << r.echoCanceller << ',' << r.echoGainBalance << ',' << r.echoDelayBalance << ','
      << r.noiseSuppressionGain << ',' << r.powerThreshold << '\n';
    // The switches that are atomic are read with load(), each for itself, so the snapshot is meant
    // for an engine on which nothing else is running.
    s << "motion=" << r.motionDelay << ',' << r.motionAsynchronous << ',' << r.motionCommandHeader
      << ',' << r.robotAuthToken << ',' << r.sendIdleMotion.load() << r.sendHeadMotion.load()
      << r.sendTorsoMotion.load() << r.sendHandMotion.load() << r.sendEyeMotion.load()
      << r.angryMotion << r.sendReadHeadMotion.load() << r.sendReadTorsoMotion.load() << ','
      << r.motionOn.load() << r.gazeMotionOn.load() << r.faceMotionOn.load() << r.lipMotionOn.load()
      << '\n';
    s << "other=" << r.sensorManagerDatabaseName << ',' << r.roomPosition[0] << ','
      << r.roomPosition[1] << ',' << r.roomPosition[2] << ',' << r.debugLevel << ','
      << r.paralinguisticMode.load() << ',' << r.roomSelected << ',' << int(r.peerMarkState.load())
      << ',' << r.roomAngles[0] << '\n';
    return s.str();
}

class RecSoundConfigTest : public ::testing::Test {
  protected:
    // Reads `text` as a configuration file into a fresh engine.
    RecSound& Read(const std::string& text) {
        // Replaces the engine of the previous call. A reference returned earlier is dangling from
        // here on, so finish with one result, or copy what is needed, before reading the next
        // text.
        engine = std::make_unique<RecSound>();
        // A return of 0 means the file was found and read; a missing file gives -1.
        EXPECT_EQ(engine->ReadConfig(tmp.Write("config-recsound.txt", text)), 0);
        return *engine;
    }
    testing::TempFolder tmp;
    std::unique_ptr<RecSound> engine;
};

// Out-of-range values take one of two paths. Some are clamped to the nearest limit: an input
// player delay of 5000 becomes 2000, an echo delay balance of -3000 becomes -2000. Others fall
// back to a fixed value: a balance of 150 becomes 0, a power threshold of 81 becomes 30. Some
// change their unit: a motion delay of 95 ms is kept as 9 frames, and a noise suppression gain of
// 2.57 as 25 tenths, both cut and not rounded, while a gain of 12 ends at the limit of 100.
TEST_F(RecSoundConfigTest, ValuesFollowTheirKindsAndRanges) {
    // Format names must match exactly: mic is known, but Mic and mic followed by a space leave the
    // format 0. Numbers tolerate a leading blank and a carriage return, yet a port with more text
    // after it is refused. The same word can also be valid under one key and unknown under
    // another: wav38 is a format of the first output and not of the second.
    struct Case {
        // A key line takes the line after it as its value, whatever that line holds. In the text
        // where the output host is followed directly by the port key, the key becomes the host's
        // value, and 9000 then belongs to no key, so the port stays 8020. A key at the end of the
        // file has no value line and changes nothing, whereas an empty value line is a value and
        // is refused.
        const char* text;
        // Reads one field and returns it as a double, so integers, floats and atomics fit into one
        // table.
        Field field;
        // The fractional values in the table, such as 0.5, are exact in binary, so a float field
        // compares equal to them as a double.
        double expected;
    } cases[] = {
        // Ports are 1-65535; "no port" is 8000 for the output ports and 0 for
        // the others; a refused value leaves the port 0 (the link is off).
        {"[output port]\n65535\n", [](auto& r) { return r.output.port; }, 65535},
        {"[output port]\n40000\n", [](auto& r) { return r.output.port; }, 40000},
        {"[output port]\n-1\n", [](auto& r) { return r.output.port; }, 8000},
        {"[output port]\n70000\n", [](auto& r) { return r.output.port; }, 0},
        {"[output port]\n-5\n", [](auto& r) { return r.output.port; }, 0},
        {"[input port]\n-5\n", [](auto& r) { return r.input.port; }, 0},
        {"[input port]\nnone\n", [](auto& r) { return r.input.port; }, 0},
        {"[input port]\n 9001\r\n", [](auto& r) { return r.input.port; }, 9001},
        {"[input port]\n9001 and more\n", [](auto& r) { return r.input.port; }, 0},
        {"[input format]\nmic \n", [](auto& r) { return r.input.format; }, 0},
        {"[input format]\nmic\n", [](auto& r) { return r.input.format; }, 6},
        {"[input format]\nMic\n", [](auto& r) { return r.input.format; }, 0},
        {"[input format]\nfsync\n", [](auto& r) { return r.paralinguisticMode.load(); }, 1},
        {"[input format]\nwav\n", [](auto& r) { return r.paralinguisticMode.load(); }, 0},
        {"[echo canceller]\n1\n[input channels]\n1\n", [](auto& r) { return r.echoCanceller; }, 0},
        {"[echo canceller]\n1\n[input channels]\n2\n", [](auto& r) { return r.echoCanceller; }, 1},
        {"[echo canceller]\n2\n", [](auto& r) { return r.echoCanceller; }, 2},
        {"[save time interval ms]\n0\n", [](auto& r) { return r.saveIntervalMs; }, 10000},
        {"[save time interval ms]\n-7\n", [](auto& r) { return r.saveIntervalMs; }, -1},
        {"[save time interval ms]\n20000\n", [](auto& r) { return r.saveIntervalMs; }, 20000},
        {"[motion delay]\n95\n", [](auto& r) { return r.motionDelay; }, 9},
        {"[motion delay]\n-15\n", [](auto& r) { return r.motionDelay; }, 0},
        {"[input player balance]\n150\n", [](auto& r) { return r.inputPlayerBalance; }, 0},
        {"[input player balance]\n-100\n", [](auto& r) { return r.inputPlayerBalance; }, -100},
        {"[input ics type]\n-5\n", [](auto& r) { return r.inputIcsType; }, -1},
        {"[input ics type]\n-2\n", [](auto& r) { return r.inputIcsType; }, -2},
        {"[input ics type]\n3\n", [](auto& r) { return r.inputIcsType; }, 0},
        {"[noise suppression gain]\n2.57\n", [](auto& r) { return r.noiseSuppressionGain; }, 25},
        {"[noise suppression gain]\n12\n", [](auto& r) { return r.noiseSuppressionGain; }, 100},
        {"[noise suppression gain]\n-1\n", [](auto& r) { return r.noiseSuppressionGain; }, 0},
        {"[robot format]\nandroidn\n", [](auto& r) { return r.robot.format; }, 20},
        {"[robot format]\nandroidN\n", [](auto& r) { return r.robot.format; }, 20},
        {"[robot format]\nostrel\n", [](auto& r) { return r.robot.format; }, 21},
        {"[robot format]\ncommand\n", [](auto& r) { return r.robot.format; }, 21},
        {"[quintar format]\nbeaglebone\n", [](auto& r) { return r.robot.format; }, 22},
        {"[motion format]\nquintar\n", [](auto& r) { return r.robot.format; }, 1},
        {"[motion input format]\ncommand\n", [](auto& r) { return r.motionInput.format; }, 0},
        {"[motion input format]\nlurva2\n", [](auto& r) { return r.motionInput.format; }, 16},
        {"[output format]\nwav38\n", [](auto& r) { return r.output.format; }, 10},
        {"[output2 format]\nwav38\n", [](auto& r) { return r.output2.format; }, 0},
        {"[output socket]\nudp\n", [](auto& r) { return r.output.socketType; }, 1},
        {"[output socket]\nUDP\n", [](auto& r) { return r.output.socketType; }, 0},
        {"[input target]\n-9\n", [](auto& r) { return r.markState; }, -1},
        {"[input target]\n257\n", [](auto& r) { return r.markState; }, 1},  // 8 bits: 1
        {"[input target]\n0\n", [](auto& r) { return r.markState; }, 0},
        {"[input player delay]\n5000\n", [](auto& r) { return r.inputPlayerDelayMs; }, 2000},
        {"[input player delay]\n-1\n", [](auto& r) { return r.inputPlayerDelayMs; }, 0},
        {"[input player gain]\n0\n", [](auto& r) { return r.inputPlayerGain; }, 1.0},
        {"[input player gain]\n0.5\n", [](auto& r) { return r.inputPlayerGain; }, 0.5},
        {"[input player mode]\n3\n", [](auto& r) { return r.inputPlayerMode; }, 0},
        {"[echo gain balance]\n150\n", [](auto& r) { return r.echoGainBalance; }, 60},
        {"[echo delay balance]\n-3000\n", [](auto& r) { return r.echoDelayBalance; }, -2000},
        {"[power threshold]\n81\n", [](auto& r) { return r.powerThreshold; }, 30},
        {"[power threshold]\n70\n", [](auto& r) { return r.powerThreshold; }, 70},
        {"[input delay]\n-2500\n", [](auto& r) { return r.inputDelayMs; }, -2000},
        {"[input asynchronous]\n-2\n", [](auto& r) { return r.inputAsynchronous; }, 0},
        {"[input asynchronous]\n-1\n", [](auto& r) { return r.inputAsynchronous; }, -1},
        {"[input source channel]\n0\n", [](auto& r) { return r.inputSourceChannel; }, 1},
        {"[output device]\n-7\n", [](auto& r) { return r.outputDevice; }, -1},
        {"[input player device]\n3\n", [](auto& r) { return r.outputDevice; }, 3},
        {"[sensor id]\n-4\n", [](auto& r) { return r.sensorId; }, -1},
        {"[send eye motion]\n-1\n", [](auto& r) { return r.sendEyeMotion.load(); }, 0},
        {"[send head motion]\n2\n", [](auto& r) { return r.sendHeadMotion.load(); }, 2},
        {"[save param]\n2\n", [](auto& r) { return r.saveParam; }, 0},
        {"[save param]\n-1\n", [](auto& r) { return r.saveParam; }, -1},
        {"[save audio format]\nwav\n", [](auto& r) { return r.saveAudioFormat; }, 4},
        {"[pos_y]\n-1500\n", [](auto& r) { return r.roomPosition[1]; }, -1500},
        {"[debug]\n-3\n", [](auto& r) { return r.debugLevel; }, 0},
        {"[asr format]\nzelk\n", [](auto& r) { return r.asr.format; }, 9},
        {"[controller format]\nsync\n", [](auto& r) { return r.controller.format; }, 2},
        {"[facetrack format]\nostrel\n", [](auto& r) { return r.faceTrack.format; }, 21},
        {"[prosody format]\nlayer2\n", [](auto& r) { return r.prosody.format; }, 10},
        // Values that would divide by zero or make the ring shorter than the clock phase.
        {"[input sampfreq]\n0\n", [](auto& r) { return r.sampleRate; }, 16000},
        {"[input sampfreq]\n-8000\n", [](auto& r) { return r.sampleRate; }, 16000},
        {"[input sampfreq]\n48000\n", [](auto& r) { return r.sampleRate; }, 48000},
        {"[input channels]\n0\n", [](auto& r) { return r.inputChannels; }, 1},
        {"[input channels]\n17\n", [](auto& r) { return r.inputChannels; }, 1},
        {"[input channels]\n16\n", [](auto& r) { return r.inputChannels; }, 16},
        {"[output channels]\n0\n", [](auto& r) { return r.outputChannels; }, 1},
        {"[ring buffer dur]\n5\n", [](auto& r) { return r.ringBufferDur; }, 20},
        {"[ring buffer dur]\n-5\n", [](auto& r) { return r.ringBufferDur; }, 20},
        {"[ring buffer dur]\n60\n", [](auto& r) { return r.ringBufferDur; }, 60},
        // Sequential reading.
        {"[output port]\n9000\n[output port]\n9100\n", [](auto& r) { return r.output.port; }, 9100},
        {"[output port]\n9000\n[output port]", [](auto& r) { return r.output.port; }, 9000},
        {"[output port]", [](auto& r) { return r.output.port; }, 8020},
        {"[output port] the output peer\n9000\n", [](auto& r) { return r.output.port; }, 9000},
        {"[output host]\n[output port]\n9000\n", [](auto& r) { return r.output.port; }, 8020},
        {"# [output port]\n9000\n", [](auto& r) { return r.output.port; }, 8020},
        {"[Output port]\n9000\n", [](auto& r) { return r.output.port; }, 8020},
        {"[output port]\n\n[output port]\n", [](auto& r) { return r.output.port; }, 0},
    };
    // Each row reads into its own engine, so the rows are independent and may be reordered or
    // extended freely. The trace prints the configuration text of a failing row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(c.field(Read(c.text)), c.expected);
    }
}

// A port value that is no port is refused with one line naming the file,
// the key and the value, and that link stays off whatever its format says.
TEST_F(RecSoundConfigTest, PortsAreNumbersUpTo65535AndOtherValuesTurnTheirLinkOff) {
    // Three kinds of value end with port 0 but differ otherwise: 0, none and -1 are accepted ways
    // to say that there is no port and keep the format, while 70000, abc, 80x and an empty line
    // are refused, print a message and clear the format.
    struct Case {
        const char* value;
        int port;      // kept in the endpoint
        bool refused;  // a line, and no format
    } cases[] = {
        {"65535", 65535, false}, {"40000", 40000, false}, {"0", 0, false},
        {"none", 0, false},      {"-1", 0, false},        {"70000", 0, true},
        {"abc", 0, true},        {"", 0, true},           {"80x", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Capturing has to begin before the read, because the messages are printed during it.
        testing::CapturedStderr err;
        // The format stands before the port for the motion input and after it for the robot. A
        // refused port has to turn the link off in both orders, so a format line that comes later
        // must not switch it on again.
        RecSound& r =
            Read(std::string("[motion input format]\ntomsa\n[motion input port]\n") + c.value +
                 "\n[robot port]\n" + c.value + "\n[robot format]\nbeaglebone\n");
        const std::string out = err.Take();
        EXPECT_EQ(r.motionInput.port, c.port);
        EXPECT_EQ(r.robot.port, c.port);
        // Format 0 is the sign of a link that is off.
        EXPECT_EQ(r.motionInput.format == 0, c.refused);
        EXPECT_EQ(r.robot.format == 0, c.refused);
        // The same file name that Read writes to, since the message quotes the full path.
        const std::string file = tmp / "config-recsound.txt";
        for (const char* key : {"[motion input port]", "[robot port]"}) {
            const std::string line = file + ": " + key + " \"" + c.value +
                                     "\" is not a port (1-65535); that link stays off.\n";
            EXPECT_EQ(testing::CountOf(out, line), c.refused ? 1u : 0u) << out;
        }
        // Counts line ends as well, so a refused value prints exactly its two lines and an
        // accepted one prints nothing at all.
        EXPECT_EQ(testing::CountOf(out, "\n"), c.refused ? 2u : 0u) << out;
    }
}

// Each bound 16-bit key, with a value inside its range that differs from its
// default, lands in its own field and in no other of them.
TEST_F(RecSoundConfigTest, EveryBoundKeyReachesItsOwnField) {
    struct Case {
        const char* key;
        const char* value;
        Field field;
        double expected;
    };
    // A new key belongs here together with a value that is inside its range and not its default.
    // Each row is also checked against the fields of all the other rows, so a key bound to the
    // wrong field fails twice: its own field keeps the default, and the other one changes.
    const Case cases[] = {
        {"[output device]", "3", [](auto& r) { return r.outputDevice; }, 3},
        {"[output active segment]", "4", [](auto& r) { return r.outputActiveSegment; }, 4},
        {"[input device]", "5", [](auto& r) { return r.inputDevice; }, 5},
        {"[sensor id]", "6", [](auto& r) { return r.sensorId; }, 6},
        {"[input delay]", "-150", [](auto& r) { return r.inputDelayMs; }, -150},
        {"[input player]", "7", [](auto& r) { return r.inputPlayer; }, 7},
        {"[input player delay]", "250", [](auto& r) { return r.inputPlayerDelayMs; }, 250},
        {"[input player delay enable]", "8", [](auto& r) { return r.inputPlayerDelayEnable; }, 8},
        {"[input player balance]", "-40", [](auto& r) { return r.inputPlayerBalance; }, -40},
        {"[input player mode]", "2", [](auto& r) { return r.inputPlayerMode; }, 2},
        {"[echo canceller]", "2", [](auto& r) { return r.echoCanceller; }, 2},
        {"[echo gain balance]", "-12", [](auto& r) { return r.echoGainBalance; }, -12},
        {"[echo delay balance]", "300", [](auto& r) { return r.echoDelayBalance; }, 300},
        {"[debug]", "9", [](auto& r) { return r.debugLevel; }, 9},
    };
    // Taken from an empty configuration before any key is set, in the order of the table, so that
    // index i means the same key in both.
    std::vector<double> defaults;
    for (const Case& c : cases) defaults.push_back(c.field(Read("")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        RecSound& r = Read(std::string(c.key) + "\n" + c.value + "\n");
        for (size_t i = 0; i < std::size(cases); ++i) {
            // Compares addresses, which works because c refers to an element of the table and is
            // not a copy.
            const bool own = &cases[i] == &c;
            if (own) {
                // With an expected value equal to the default, the row would pass even if the key
                // were ignored.
                ASSERT_NE(defaults[i], c.expected) << "the default already equals the value";
            }
            EXPECT_DOUBLE_EQ(cases[i].field(r), own ? c.expected : defaults[i]) << cases[i].key;
        }
    }
}

// "[input player device]" names the same field as "[output device]": the later line wins.
TEST_F(RecSoundConfigTest, TheTwoPlayerDeviceKeysTakeTheLaterLine) {
    // Both orders are read, since a fixed preference for one of the keys would pass one of these
    // checks and fail the other.
    EXPECT_EQ(Read("[input player device]\n3\n[output device]\n5\n").outputDevice, 5);
    EXPECT_EQ(Read("[output device]\n5\n[input player device]\n3\n").outputDevice, 3);
}

TEST_F(RecSoundConfigTest, HostsAndTexts) {
    // The long values of 80, 70 and 130 characters exceed what their fields keep: 65 for a host,
    // 63 for the database name and 127 for the subfolder.
    RecSound& r = Read(
        "[output host]\nmixer.local\n[output host]\nno\n[controller host]\nno\n"
        "[input host]\n\n[motion command header]\nno\n[asr host]\n" +
        std::string(80, 'h') + "\n[sensor manager database name]\n" + std::string(70, 'd') +
        "\n[save audio subfolder]\n" + std::string(130, 's') + "\n");
    EXPECT_EQ(r.output.host, "mixer.local");  // "no" keeps the host named before
    EXPECT_EQ(r.controller.host, "no");       // "no" is a name here
    EXPECT_EQ(r.input.host, "");
    // For this key the word no is not stored, and the field holds its default.
    EXPECT_EQ(r.motionCommandHeader, "moveaxis");
    EXPECT_EQ(r.asr.host, std::string(65, 'h'));
    EXPECT_EQ(r.sensorManagerDatabaseName, std::string(63, 'd'));
    // The separator is added after the cut, so the stored text is 128 characters long.
    EXPECT_EQ(r.saveAudioSubfolder, std::string(127, 's') + "/");
}

TEST_F(RecSoundConfigTest, TheRobotAuthTokenIsASettingWithTheGreetingsWordAsDefault) {
    EXPECT_EQ(Read("").robotAuthToken, "QUINTAR");
    EXPECT_EQ(Read("[robot auth token]\nXYZ\n").robotAuthToken, "XYZ");
    // An empty value line counts as no token here and leaves the default, unlike an empty host
    // line, which empties the host.
    EXPECT_EQ(Read("[robot auth token]\n\n").robotAuthToken, "QUINTAR");
}

TEST_F(RecSoundConfigTest, FoldersEndInASeparator) {
    RecSound& r = Read("[save audio dir]\nD:\\rec\n[save param dir]\n/data/params\n");
    // The separator added is a forward slash even after a path written with backslashes.
    EXPECT_EQ(r.saveAudioDir, "D:\\rec/");
    EXPECT_EQ(r.saveParamDir, "/data/params/");
    // This read destroys the engine behind r, so the checks on r have to stand above it.
    RecSound& d = Read("");
    const char* home = std::getenv("HOME");
    // Building a string from a null pointer is undefined, so the test ends here if the variable is
    // not set.
    ASSERT_NE(home, nullptr);
    // The default folder is the home folder with one separator at its end; the condition covers a
    // home that already ends in one, such as the root.
    EXPECT_EQ(d.saveAudioDir, std::string(home) + (std::string(home).back() == '/' ? "" : "/"));
    EXPECT_EQ(d.saveParamDir, "./");
    EXPECT_EQ(d.saveAudioSubfolder, "");
    // A value that already ends in a separator does not get a second one.
    EXPECT_EQ(Read("[save audio dir]\n/srv/rec/\n").saveAudioDir, "/srv/rec/");
}

TEST_F(RecSoundConfigTest, ListsSetTheirEntriesAndASingleValueSetsAll) {
    // Built by hand instead of through Read, so that wrong values can be planted before the file
    // is read.
    engine = std::make_unique<RecSound>();
    RecSound& r = *engine;
    // Neither 7 nor 9 is a default or occurs in the file, so an entry that the reset skipped would
    // keep it and be noticed.
    r.inputGain.fill(7.0f);
    r.inputChannelSelector.fill(9);
    // Within one file: the first list sets, the second leaves its empty entries.
    ASSERT_EQ(r.ReadConfig(tmp.Write("c.txt",
                                     "[input gain]\n3,3,3\n[input gain]\n2,,0.5\n"
                                     "[input channel selector]\n3, 1\n")),
              0);
    // The first list gives 3, 3, 3 and the second replaces entries 0 and 2, while its empty middle
    // element leaves the 3 in entry 1.
    EXPECT_FLOAT_EQ(r.inputGain[0], 2.0f);
    EXPECT_FLOAT_EQ(r.inputGain[1], 3.0f);
    EXPECT_FLOAT_EQ(r.inputGain[2], 0.5f);
    EXPECT_FLOAT_EQ(r.inputGain[3], 1.0f);  // the default of the reset
    // Lists count channels from 1 and the field counts from 0, so 3 and 1 are stored as 2 and 0.
    // Entries the list does not reach hold their own index.
    EXPECT_EQ(r.inputChannelSelector[0], 2);
    EXPECT_EQ(r.inputChannelSelector[1], 0);
    EXPECT_EQ(r.inputChannelSelector[2], 2);
    EXPECT_EQ(r.inputChannelSelector[63], 63);

    // A value without a comma is no list and fills every slot. The selector stores it as it
    // stands, 3 and not 2, and a negative gain is replaced by 1.
    RecSound& single = Read("[input gain]\n-3\n[input channel selector]\n3\n");
    for (int i = 0; i < RecSound::kInputChannelSlots; ++i) {
        EXPECT_FLOAT_EQ(single.inputGain[i], 1.0f) << i;
        EXPECT_EQ(single.inputChannelSelector[i], 3) << i;
    }
    // A single negative selector is stored as 1 in all slots.
    EXPECT_EQ(Read("[input channel selector]\n-2\n").inputChannelSelector[5], 1);
    // In a list, a negative gain becomes 1 for its own entry, and selectors of 0 or below end at
    // index 0 and never become negative. The comma at the end of the gains adds no value.
    RecSound& signs = Read("[input gain]\n-2,0.25,\n[input channel selector]\n0,-4\n");
    EXPECT_FLOAT_EQ(signs.inputGain[0], 1.0f);
    EXPECT_FLOAT_EQ(signs.inputGain[1], 0.25f);
    EXPECT_EQ(signs.inputChannelSelector[0], 0);
    EXPECT_EQ(signs.inputChannelSelector[1], 0);
    // Elements beyond the 64 entries are ignored.
    std::string many;
    // Element i is i + 2 and is stored as i + 1, so the last slot, 63, receives 65 - 1 = 64, and
    // the six elements after it have nowhere to go.
    for (int i = 0; i < 70; ++i) many += std::to_string(i + 2) + ",";
    RecSound& longList = Read("[input channel selector]\n" + many + "\n");
    EXPECT_EQ(longList.inputChannelSelector[0], 1);
    EXPECT_EQ(longList.inputChannelSelector[63], 64);
}

TEST_F(RecSoundConfigTest, KeptSettingsSurviveAReadThatOmitsThem) {
    engine = std::make_unique<RecSound>();
    RecSound& r = *engine;
    // Both reads go into this one engine. The first file sets values of both kinds, those that a
    // later read keeps and one, the output format, that it resets.
    ASSERT_EQ(r.ReadConfig(tmp.Write("a.txt",
                                     "[asr format]\njulius\n[save param]\n1\n[prosody host]\np1\n"
                                     "[controller host]\nctl\n[facetrack port]\n7100\n"
                                     "[output format]\nwav\n")),
              0);
    // Changed directly and not through a file, to show that the second read restores them as well.
    r.motionOn = 0;
    r.roomSelected = 1;
    ASSERT_EQ(r.ReadConfig(tmp.Write("b.txt", "[input format]\nmic\n")), 0);
    // These five settings have no line in the second file and keep what the first one gave them.
    EXPECT_EQ(r.asr.format, 7);
    EXPECT_EQ(r.saveParam, 1);
    EXPECT_EQ(r.prosody.host, "p1");
    EXPECT_EQ(r.controller.host, "ctl");
    EXPECT_EQ(r.faceTrack.port, 7100);
    EXPECT_EQ(r.output.format, 0);  // settings with a default are reset
    EXPECT_EQ(r.motionOn.load(), 1);
    EXPECT_EQ(r.roomSelected, 0);
    // A missing file resets too and reads nothing.
    r.output.port = 1;
    // The reset comes before the file is opened successfully or not: the port returns to 8020
    // although the call reports -1, and the kept format is still there.
    EXPECT_EQ(r.ReadConfig(tmp.Path() + "missing.txt"), -1);
    EXPECT_EQ(r.output.port, 8020);
    EXPECT_EQ(r.asr.format, 7);
}

TEST_F(RecSoundConfigTest, WindowsLineEndsGiveTheSameSettings) {
    const std::string text =
        "[output format]\nwav\n[output host]\n192.168.0.9\n[input format]\nmic\n"
        "[input gain]\n2,,0.5\n[save audio dir]\n/srv/rec\n[robot format]\nlurva2\n"
        "[motion command header]\nmove\n[allowed peers]\n10.0.0.0/8\n";
    std::string crlf;
    // Puts a carriage return before every line end and leaves the other characters as they are.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The snapshot is a string of its own, so it survives the next Read, which replaces the engine
    // it was taken from.
    const std::string unix = Snapshot(Read(text));
    EXPECT_EQ(Snapshot(Read(crlf)), unix);
    // Guards the comparison above: if neither text had been understood, both snapshots would show
    // the defaults and still be equal.
    EXPECT_THAT(unix, ::testing::HasSubstr("output=4,192.168.0.9,8020,0"));
}

TEST_F(RecSoundConfigTest, LongLinesCountInPiecesOf1023Characters) {
    // The first 1023 characters are one line, the rest the next: here a key.
    RecSound& r = Read(std::string(1023, 'x') + "[output port]\n9000\n");
    // The 1023 characters are taken as a line that is no key, so the text behind them starts a new
    // line and is recognized as the port key.
    EXPECT_EQ(r.output.port, 9000);
    // The same split inside a value: the host receives the 1023 characters and is then cut to 65,
    // and the key after them is not swallowed by it.
    RecSound& v = Read("[output host]\n" + std::string(1023, 'h') + "[output port]\n9000\n");
    EXPECT_EQ(v.output.port, 9000);
    EXPECT_EQ(v.output.host, std::string(65, 'h'));
}

// Keeps the shipped file and the defaults in the code in step: a default changed in one place has
// to be changed in the other.
TEST_F(RecSoundConfigTest, TheShippedFileHoldsTheDefaults) {
    const std::string defaults = Snapshot(Read(""));
    engine = std::make_unique<RecSound>();
    ASSERT_EQ(engine->ReadConfig(KELVORA_SOURCE_DIR "/config/config-recsound.txt"), 0);
    EXPECT_EQ(Snapshot(*engine), defaults);
    // The list of allowed peers is not part of the snapshot, so it is checked on its own: the
    // shipped file has to admit the loopback address.
    EXPECT_TRUE(engine->allowedPeers.Admit(*net::PeerAddress::Parse("127.0.0.1")));
}

}  // namespace
}  // namespace kelvora
