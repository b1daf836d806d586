// The robot connection commands of the view: "Connect2Robot" runs the main
// engine in play-selection mode around the opened waveform (or reports the
// state of its robot and player links when it already runs), "Set first
// motion" puts the robot into the pose of the selection's first frame, and
// "Disconnect2Robot" ends the session.
//
//   RegisterRobotConnectionCommands(view);   // once, when the view is built
#pragma once

#include <string>

namespace kelvora {

class CKelvoraView;
struct RecSound;

void RegisterRobotConnectionCommands(CKelvoraView& view);

void OnConnect2Robot(CKelvoraView& view);
void OnSetFirstMotion(CKelvoraView& view);
void OnDisconnect2Robot(CKelvoraView& view);

// The report of a running engine's robot and player links.
std::string RobotConnectionState(const RecSound& engine);

}  // namespace kelvora
