// The real executable driving robots with formats of their own: a spoken
// vowel is analysed, "Connect2Robot" connects the main engine to the test's
// robot peer and "Set first motion" sends the frame at the selection's start,
// inside the vowel. A lip-height robot gets the open mouth as a fraction, a
// layer2 robot the frame's prosody line in a 1460-byte block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "robot_run.h"

namespace kelvora {
namespace {

TEST(RobotFormatsRun, ALipHeightRobotGetsTheOpenMouthAsAFraction) {
    const std::string received = testing::RunSetFirstMotion("lipheight");
    // One line "d.ddd\n" above 0 and at most 1.
    ASSERT_EQ(received.size(), 6u) << received;
    EXPECT_EQ(received[1], '.');
    EXPECT_EQ(received.back(), '\n');
    const double open = std::atof(received.c_str());
    EXPECT_GT(open, 0.0) << received;
    EXPECT_LE(open, 1.0) << received;
}

TEST(RobotFormatsRun, ALayerTwoRobotGetsTheProsodyLineInABlock) {
    const std::string received = testing::RunSetFirstMotion("layer2");
    // The greeting block, then the frame's block.
    ASSERT_GE(received.size(), 2u * 1460u) << received.size();
    const std::string block = received.substr(1460, 1460);
    const size_t end = block.find('\n');
    ASSERT_NE(end, std::string::npos);
    const std::string line = block.substr(0, end);
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 37) << line;
    EXPECT_EQ(line.find(' '), std::string::npos) << line;
    EXPECT_EQ(block.find_first_not_of('\0', end + 1), std::string::npos);
    // Inside the vowel the lip height (field 12) is open.
    size_t at = 0;
    for (int field = 1; field < 12; ++field) at = line.find(',', at) + 1;
    EXPECT_GT(std::atoi(line.c_str() + at), 0) << line;
}

}  // namespace
}  // namespace kelvora
