// The real executable driving a robot from an opened recording: a spoken
// vowel is analysed, "Connect2Robot" connects the main engine to the test's
// robot peer and "Set first motion" sends the motion frame at the selection's
// start, inside the vowel: the jaw line opens the mouth.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "robot_run.h"

namespace kelvora {
namespace {

// The values of the "moveaxis <actuator> <value> 5 50\r\n" lines in `text`.
std::vector<int> AxisValues(const std::string& text, int actuator) {
    std::vector<int> values;
    const std::string head = "moveaxis " + std::to_string(actuator) + " ";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        int value = 0, priority = 0, keep = 0, used = 0;
        const std::string rest = text.substr(at + head.size());
        if (std::sscanf(rest.c_str(), "%d %d %d%n", &value, &priority, &keep, &used) == 3 &&
            priority == 5 && keep == 50 && rest.compare(static_cast<size_t>(used), 2, "\r\n") == 0)
            values.push_back(value);
    }
    return values;
}

TEST(RobotMotionRun, SetFirstMotionSendsTheJawOfTheSelectionsFirstFrame) {
    const std::string received = testing::RunSetFirstMotion("tomsa");
    const std::vector<int> jaw = AxisValues(received, 6);
    ASSERT_EQ(jaw.size(), 1u) << received;
    EXPECT_GT(jaw[0], 0) << received;
    EXPECT_LE(jaw[0], 255);
}

}  // namespace
}  // namespace kelvora
