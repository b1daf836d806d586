/*
 * Checks how a head socket turns a settings file into its fields: the defaults, the limits on
 * numbers, the names of formats and the handling of repeated keys. The tests write a small text of
 * bracketed keys, each followed by its value on the next line, and read it into a fresh
 * HeadSocket. ReadConfig returns 0 for a file it could read, even when a value in it is refused or
 * unknown, and -1 when the file is missing.
 */
#include <gtest/gtest.h>

#include <string>

#include "online/robot/head_socket.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// Reads `text` as a settings file into the relay.
int Read(HeadSocket& s, const std::string& text) {
    // The file name holds a blank and a non-ASCII letter, so each test that reads through here
    // also covers such a path.
    TempFolder tmp;
    return s.ReadConfig(tmp.Write("config-headsocket 1.é.txt", text));
}

// Failure still writes the defaults, so a relay that is read again does not keep settings from its
// earlier file. A port of -1 stands for no link.
TEST(HeadSocketConfig, AMissingFileKeepsEveryDefault) {
    HeadSocket s;
    s.saveFormat = 2;  // a value from an earlier reading is reset
    s.comPort = "/dev/ttyUSB0";
    TempFolder tmp;
    EXPECT_EQ(s.ReadConfig(tmp.Path() + "/no such file.txt"), -1);
    EXPECT_EQ(s.saveHeadDir, "");
    EXPECT_EQ(s.saveFormat, 0);
    EXPECT_EQ(s.saveInterval, 0);
    EXPECT_EQ(s.controllerPort, -1);
    EXPECT_EQ(s.controllerHost, "");
    EXPECT_EQ(s.controllerFormat, 0);
    EXPECT_EQ(s.debug, 0);
    EXPECT_EQ(s.headOutputPort, -1);
    EXPECT_EQ(s.headOutputFormat, 0);
    EXPECT_EQ(s.headInputPort, -1);
    EXPECT_EQ(s.headInputFormat, 0);
    EXPECT_EQ(s.comPort, "COM3");
    EXPECT_EQ(s.saveMotionData, 0);
    EXPECT_EQ(s.recorder.options.saveDir, "");
    EXPECT_EQ(s.recorder.options.format, 0);
}

// An interval below 10000 is raised to 10000, and that includes 0 and -1. The setting -1 is
// reached through -5 instead, and a file without the key leaves 0.
TEST(HeadSocketConfig, SaveIntervalRules) {
    struct Case {
        const char* text;
        int interval;
    } cases[] = {
        {"[save time interval]\n-1\n", 10000},    {"[save time interval]\n-5\n", -1},
        {"[save time interval]\n0\n", 10000},     {"[save time interval]\n9999\n", 10000},
        {"[save time interval]\n60000\n", 60000}, {"[debug]\nyes\n", 0},
    };
    for (const Case& c : cases) {
        HeadSocket s;
        EXPECT_EQ(Read(s, c.text), 0);
        EXPECT_EQ(s.saveInterval, c.interval) << c.text;
    }
}

TEST(HeadSocketConfig, PortsHostsAndFormats) {
    HeadSocket s;
    ASSERT_EQ(
        Read(
            s,
            "[controller port]\n70000\n[head output port]\n40000\n[head input port]\n5001\n"
            "[controller host]\n127.0.0.1\n[head input host]\nkept.example\n[head input host]\nno\n"
            "[controller format]\nsync\n[head output format]\nhalvinexJ5\n"
            "[head input format]\nserial\n[debug]\nyes\n[headangle com]\n/dev/pts/7\n"
            "[headangle save]\ny\n[save head dir]\n/tmp/head data\n[save head format]\ntxt\n"),
        0);
    EXPECT_EQ(s.controllerPort, -1);  // 70000 is refused: no controller link
    EXPECT_EQ(s.headOutputPort, 40000);
    EXPECT_EQ(s.headInputPort, 5001);
    EXPECT_EQ(s.controllerHost, "127.0.0.1");
    // The later value "no" does not replace the host read before it.
    EXPECT_EQ(s.headInputHost, "kept.example");
    EXPECT_EQ(s.controllerFormat, 4);
    EXPECT_EQ(s.headOutputFormat, 12);
    EXPECT_EQ(s.headInputFormat, 1);
    EXPECT_EQ(s.debug, 1);
    EXPECT_EQ(s.comPort, "/dev/pts/7");
    EXPECT_EQ(s.saveMotionData, 1);
    // A separator is added when the folder lacks one, and the recorder receives the same completed
    // path and format code.
    EXPECT_EQ(s.saveHeadDir, "/tmp/head data/");
    EXPECT_EQ(s.saveFormat, 2);
    EXPECT_EQ(s.recorder.options.saveDir, "/tmp/head data/");
    EXPECT_EQ(s.recorder.options.format, 2);
}

// A name that is not known exactly gives code 0 without an error: "tomsa2" is not taken for
// "tomsa", nor "Android" for a lower-case name. Each key has its own list, so "data" is 2 for the
// head input but 0 for the controller, and [headangle save] takes "1" but not "yes".
TEST(HeadSocketConfig, ValueNamesAreMatchedExactly) {
    struct Case {
        const char* key;
        const char* value;
        // A pointer to member lets one table check different fields of the relay.
        int32_t HeadSocket::*field;
        int code;
    } cases[] = {
        {"[head output format]", "tomsa2", &HeadSocket::headOutputFormat, 0},
        {"[head output format]", "tomsa", &HeadSocket::headOutputFormat, 9},
        {"[head output format]", "androidn", &HeadSocket::headOutputFormat, 20},
        {"[head output format]", "Android", &HeadSocket::headOutputFormat, 0},
        {"[controller format]", "control", &HeadSocket::controllerFormat, 4},
        {"[controller format]", "data", &HeadSocket::controllerFormat, 0},
        {"[head input format]", "data", &HeadSocket::headInputFormat, 2},
        {"[save head format]", "bin", &HeadSocket::saveFormat, 1},
        {"[save head format]", "wav", &HeadSocket::saveFormat, 0},
        {"[headangle save]", "1", &HeadSocket::saveMotionData, 1},
        {"[headangle save]", "yes", &HeadSocket::saveMotionData, 0},
        {"[debug]", "no", &HeadSocket::debug, 0},
    };
    for (const Case& c : cases) {
        HeadSocket s;
        ASSERT_EQ(Read(s, std::string(c.key) + "\n" + c.value + "\n"), 0);
        EXPECT_EQ(s.*c.field, c.code) << c.key << " " << c.value;
    }
}

// The folder already ends in a backslash, which counts as a separator, so no slash is added.
TEST(HeadSocketConfig, TheLastOccurrenceWinsAndAFolderKeepsItsSeparator) {
    HeadSocket s;
    ASSERT_EQ(
        Read(s, "[headangle com]\nCOM1\n[save head dir]\nD:\\data\\\n[headangle com]\nCOM4\n"), 0);
    EXPECT_EQ(s.comPort, "COM4");
    EXPECT_EQ(s.saveHeadDir, "D:\\data\\");
}

}  // namespace
}  // namespace kelvora
