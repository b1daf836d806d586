// The main window's menu bar as one data table: every menu, nested popup, item
// (command id and text) and separator in the order the window shows them, with
// the status-bar prompts of the string table beside them. The frame builds its
// menu from it; whether an item can be chosen follows the command handlers
// registered along the route view, document, frame, application.
//
//   frame.SetMenu(MainMenuBar());    // at creation, and again when the analysis
//                                    // view returns from the teleoperation view
#pragma once

#include <string>
#include <vector>

#include "platform/ui/frame.h"

namespace kelvora {

// The menu bar, with each item's prompt filled from MenuPrompt.
std::vector<ui::MenuItem> MainMenuBar();

// The status-bar prompt of a command id (Shift_JIS); empty when the string
// table has none, and the message pane then shows its idle text.
std::string MenuPrompt(int id);

}  // namespace kelvora
