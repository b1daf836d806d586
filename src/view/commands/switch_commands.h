// The switch commands of the menus: about 120 items that turn a panel, a
// display option, an analysis option, a playback mode or a robot-send option on
// or off, each with an update handler that shows the setting as a check mark.
//
// The commands come in groups. Each group is one table of rows (command id,
// the setting, how it is set) and one refresh kind shared by its rows; the
// handlers are registered from the rows:
//
//   RegisterSwitchCommands(view);          // once, when the view is built
//   frame->RouteCommand(kIdWaveform);            // "Waveform": flip, then re-lay out
//   frame->QueryCommand(kIdWaveform).check;      // the check mark shows showWaveform
//
// To flip a setting means 0 becomes 1 and anything else becomes 0. Settings
// of the analysis records are written into records 0 to 15 and shown from
// record 0. No command saves its setting, shows a message or fails.
#pragma once

namespace kelvora {

class CKelvoraView;

// Analysis records the switch commands write (0 .. kSwitchRecords - 1).
constexpr int kSwitchRecords = 16;

// What a command does after it has changed its setting.
enum class SwitchRefresh {
    kNone,        // the change shows at the next repaint anything else causes
    kLayout,      // ClearView, then UpdateLayout
    kRepaint,     // redrawAll = 1, then DrawPanels
    kEditPanels,  // DrawEditPanels
};

// Runs the refresh of one kind on the view.
void RefreshView(CKelvoraView& view, SwitchRefresh refresh);

// Registers the command and update handlers of every switch group on the
// view's command map.
void RegisterSwitchCommands(CKelvoraView& view);

}  // namespace kelvora
