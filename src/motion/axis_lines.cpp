// The axis command line and the actuator value rules.
#include "motion/axis_lines.h"

#include <algorithm>
#include <cstdio>

#include "motion/robot_type.h"

namespace kelvora {

std::string AxisLine(const std::string& header, int actuator, int value, int priority, int keep) {
    // Four ints of at most 11 characters each, four spaces and "\r\n" make 50 characters, so the
    // buffer holds every combination.
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " %d %d %d %d\r\n", actuator, value, priority, keep);
    return header + numbers;
}

int WireActuator(int robotType, int actuator) {
    // For that type actuator 6 goes out as 5.
    return robotType == kRobotBimmo1 ? actuator - 1 : actuator;
}

int CutToByte(int value, int top) {
    return std::clamp(value, 0, top);
}

}  // namespace kelvora
