/*
 * Checks the exact text that a head sample and a robot axis command turn into, and which axis
 * commands each robot format yields for three angles. Samples are built by MakeHeadSample from
 * seconds, milliseconds and the angles, then passed to the line functions or to HeadAxisCommands.
 * Separators, padding, line ends and the order of commands are all compared literally, so a change
 * to any of them fails here.
 */
#include "online/robot/head_output_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/head_samples.h"

namespace kelvora {
namespace {

using testing::MakeHeadSample;

// The block has a fixed size of 1460 bytes whatever the length of its line. Milliseconds stand
// here as a plain number, 7 and not 007.
TEST(HeadOutputLines, TheHeadBlockIsTheLineFollowedByZeros) {
    const HeadSample s = MakeHeadSample(1584022503, 7, 3, -45, -12);
    EXPECT_EQ(HeadDataLine(s), "HEAD\t1584022503\t7\t3\t-45\t-12\n");
    const std::string block = HeadDataBlock(s);
    ASSERT_EQ(block.size(), 1460u);
    const std::string line = HeadDataLine(s);
    EXPECT_EQ(block.substr(0, line.size()), line);
    EXPECT_EQ(block.find_first_not_of('\0', line.size()), std::string::npos);
}

// Milliseconds are padded to three digits because they follow a decimal point: 5 ms must read
// .005, since .5 would mean half a second.
TEST(HeadOutputLines, TheTextLineHoldsTheTimeAndTheThreeAngles) {
    EXPECT_EQ(HeadSampleTextLine(MakeHeadSample(1584022503, 5, 3, -45, -12)),
              "1584022503.005\t3\t-45\t-12\n");
    EXPECT_EQ(HeadSampleTextLine(MakeHeadSample(1584022503, 250, 0, 0, 180)),
              "1584022503.250\t0\t0\t180\n");
}

// The line ends in a carriage return and a line feed, unlike the sample lines, and the closing 5
// and 50 do not depend on the command.
TEST(HeadOutputLines, AnAxisCommandIsOneMoveaxisLine) {
    EXPECT_EQ(AxisCommandLine({15, 190}), "moveaxis 15 190 5 50\r\n");
    EXPECT_EQ(AxisCommandLine({13, 0}), "moveaxis 13 0 5 50\r\n");
}

struct AxisCase {
    const char* what;
    int format;
    int a1, a2, a3;
    std::vector<std::pair<int, int>> commands;  // axis, value in sending order
};

TEST(HeadOutputLines, EachRobotHeadGetsItsAxesInOrder) {
    // In the android rows, angle 1 drives axes 14 and 15 in opposite directions (12 gives 254 and
    // 0) and angle 2 drives them together (6 gives 190 and 190). Angle 3 moves axis 16 alone, and
    // axis 17 stays at 100.
    const AxisCase cases[] = {
        {"tomsa level", 9, 0, 0, 0, {{15, 190}, {16, 127}, {14, 127}}},
        {"tomsa angle 2 = 30 cut to 255", 9, 0, 30, 0, {{15, 255}, {16, 127}, {14, 127}}},
        {"tomsa truncated toward zero", 9, 1, 1, 1, {{15, 196}, {16, 131}, {14, 139}}},
        {"tomsa below 0 cut to 0", 9, -20, -31, -31, {{15, 0}, {16, 0}, {14, 0}}},
        {"halvinexJ5 as tomsa", 12, 0, 0, 0, {{15, 190}, {16, 127}, {14, 127}}},
        {"bimmo as tomsa", 13, 0, 30, 0, {{15, 255}, {16, 127}, {14, 127}}},
        {"bimmo1 on axes 14 15 13", 14, 0, 0, 0, {{14, 190}, {15, 127}, {13, 127}}},
        {"android angle 1 = 12", 3, 12, 0, 0, {{17, 100}, {16, 127}, {14, 254}, {15, 0}}},
        {"android angle 3 = 10", 3, 0, 0, 10, {{17, 100}, {16, 166}, {14, 127}, {15, 127}}},
        {"halvinexF as android", 5, 12, 0, 0, {{17, 100}, {16, 127}, {14, 254}, {15, 0}}},
        {"halvinexJ2 as android", 6, 0, 6, 0, {{17, 100}, {16, 127}, {14, 190}, {15, 190}}},
        {"halvinexJ4 as android", 8, -12, 0, 0, {{17, 100}, {16, 127}, {14, 0}, {15, 254}}},
        {"data sends no axis", 2, 1, 2, 3, {}},
        {"pendrock sends nothing", 4, 1, 2, 3, {}},
        {"lurva sends nothing", 15, 1, 2, 3, {}},
        {"lurva2 sends nothing", 16, 1, 2, 3, {}},
        {"lurva3 sends nothing", 19, 1, 2, 3, {}},
        {"androidN sends nothing", 20, 1, 2, 3, {}},
        {"no format", 0, 1, 2, 3, {}},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Collected as pairs so that one comparison covers axis, value, count and sending order.
        std::vector<std::pair<int, int>> got;
        for (const HeadAxisCommand& a :
             HeadAxisCommands(c.format, MakeHeadSample(1, 0, c.a1, c.a2, c.a3)))
            got.emplace_back(a.axis, a.value);
        EXPECT_EQ(got, c.commands);
    }
}

}  // namespace
}  // namespace kelvora
