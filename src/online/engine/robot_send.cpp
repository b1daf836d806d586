// Locked sends on the robot link.
#include "online/engine/robot_send.h"

#include <mutex>

#include "online/engine/rec_sound.h"

namespace kelvora {

// The batch form takes robotSendMutex itself, while the single send leaves locking to its caller.
void SendRobotLines(RecSound& engine, const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::lock_guard lock(engine.robotSendMutex);
    for (const std::string& line : lines) SendToConnectedRobot(engine, line.data(), line.size());
}

// Tested per line, so with the link down each line of a batch returns -1 and is dropped.
long SendToConnectedRobot(RecSound& engine, const void* data, size_t size) {
    if (engine.robot.connected <= 0) return -1;
    return SendToEndpoint(engine.robot, data, size);
}

}  // namespace kelvora
