// The five motion-generator switches of the main online engine: all motion,
// idle blinking, gaze, face and lip motion. The menu "Motion" > "Motion
// generation options" flips four of them and the check boxes 7150 to 7154 of
// the online view flip all five. Each flip re-lays out the view, which sets the
// boxes' checks from the switches, and tells every connected motion-input
// client the new state in one line such as "/gazemotion state off\n".
//
//   RegisterMotionSwitchCommands(view);   // once, when the view is built
//   frame->RouteCommand(kIdSendGazeMotion);           // "send gaze motion", as box 7152
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// MotionStateLine and NotifyMotionInputClients, shared with the motion-input server.
#include "online/robot/motion_input.h"

namespace kelvora {

class CKelvoraView;

// Registers the five switch commands (menu ids and box ids) and the four
// menu update handlers on the view's command map.
void RegisterMotionSwitchCommands(CKelvoraView& view);

}  // namespace kelvora
