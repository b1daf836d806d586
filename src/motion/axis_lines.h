// The robot's axis command and the value rules of the motion frames: one
// text line per actuator, "<header> <actuator> <value> <priority> <keep>\r\n",
// and the conversions that turn tracks and gaze angles into actuator values.
//
//   AxisLine("moveaxis", 6, 127, 5, 50)   // "moveaxis 6 127 5 50\r\n"
//   CutToByte(300)                        // 255
#pragma once

#include <string>

namespace kelvora {

// The axis line with the engine's "[motion command header]".
std::string AxisLine(const std::string& header, int actuator, int value, int priority, int keep);

// The actuator number on the wire: robot type 14 numbers its axes one lower.
int WireActuator(int robotType, int actuator);

// `value` cut to 0..`top` (an actuator value, 0..255 by default).
int CutToByte(int value, int top = 255);

}  // namespace kelvora
