// Lines on an engine's robot link. Every sender (motion timer, idle-blink
// timer, motion-input relay, view commands) writes the link under the
// engine's robotSendMutex, so lines of different senders never interleave.
//
//   SendRobotLines(engine, {AxisLine(h, 3, 255, 6, 80), AxisLine(h, 4, 255, 6, 80)});
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kelvora {

struct RecSound;

// Sends each line with one send, all of them under one hold of
// robotSendMutex, while the robot is connected; send results are not
// looked at.
void SendRobotLines(RecSound& engine, const std::vector<std::string>& lines);

// One send on the robot link, to be called with robotSendMutex held: nothing
// goes out once the link is down or the robot's end command has gone
// (the goodbye clears `connected` under the same mutex).
long SendToConnectedRobot(RecSound& engine, const void* data, size_t size);

}  // namespace kelvora
