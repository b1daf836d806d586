// The robot's axis line and the actuator value rules.
#include "motion/axis_lines.h"

#include <gtest/gtest.h>

#include "motion/robot_type.h"

namespace kelvora {
namespace {

// AxisLine neither cuts values nor checks the header: -3 and 256 pass unchanged, and an empty
// header still leaves its space. The line must end in a carriage return and newline.
TEST(AxisLines, TheLineCarriesHeaderActuatorValuePriorityAndKeepTime) {
    EXPECT_EQ(AxisLine("moveaxis", 6, 127, 5, 50), "moveaxis 6 127 5 50\r\n");
    EXPECT_EQ(AxisLine("servo", 12, -3, 6, 80), "servo 12 -3 6 80\r\n");
    EXPECT_EQ(AxisLine("", 1, 256, 0, 0), " 1 256 0 0\r\n");
}

TEST(AxisLines, OnlyTheSecondBimmoNumbersItsAxesOneLower) {
    EXPECT_EQ(WireActuator(kRobotBimmo1, 7), 6);
    for (int type : {kRobotTomsa, kRobotBimmo, kRobotAndroidN, kRobotPendrock})
        EXPECT_EQ(WireActuator(type, 7), 7) << type;
}

// The range runs from 0 to the given top, both included. The top depends on the caller: 200 stays
// below 255 but is cut to 100 when that is the top.
TEST(AxisLines, ValuesAreCutToTheActuatorRange) {
    struct Case {
        int value, top, expected;
    };
    for (const Case& c : {Case{-5, 255, 0}, Case{300, 255, 255}, Case{128, 255, 128},
                          Case{200, 100, 100}, Case{0, 100, 0}}) {
        EXPECT_EQ(CutToByte(c.value, c.top), c.expected) << c.value << " " << c.top;
    }
}

// Type numbers are spelled out, with gaps such as 7 and 15 to 17 tested from outside the families.
TEST(AxisLines, RobotFamilies) {
    for (int type : {9, 12, 13, 14, 18, 20}) EXPECT_TRUE(TakesAxisLines(type)) << type;
    for (int type : {0, 1, 3, 15, 17, 19, 21}) EXPECT_FALSE(TakesAxisLines(type)) << type;
    for (int type : {3, 4, 5, 6, 8}) EXPECT_TRUE(IsAndroidFamily(type)) << type;
    for (int type : {7, 9, 11, 17}) EXPECT_FALSE(IsAndroidFamily(type)) << type;
}

}  // namespace
}  // namespace kelvora
