// "Read config file" (kIdReadConfigFile): reads the main configuration file and a
// subset of the module files again while the program runs, then lays the view
// out again. It reads fewer records than start-up does and measures each
// engine's motion delay by its own analysis record:
//   "config-kelvora.txt"                    the view and analysis records 0 to 15
//   "config-lipsync.txt"                    analysis records 0 to 15 (no
//                                           numbered files)
//   "config-sigproc.txt", "config-vocalfry.txt", "config-breathy.txt"
//                                           analysis records 0 and 1
//   "config-recsound.txt"                   the main engine; its echo gain
//                                           balance into records 0 and 1, its
//                                           robot type into record 0
//   "config-recsound<N>.txt"                engines 1 to 15, motion delay raised
//                                           to record N's minimum utterance
//                                           duration / 10
// The noise suppressors, the audio tracker and the sound-separation sockets
// are not read again. With no main configuration file it says "Can't open
// config file." and reads nothing else.
//
//   RegisterReadConfigCommand(app.Commands(), [&] { return TheView(); });
#pragma once

#include <functional>
#include <string>

#include "platform/ui/commands.h"

namespace kelvora {

class CKelvoraView;

// The command's work; `programDir` has its trailing separator. Returns 0, or 1
// when the main configuration file cannot be opened.
int ReadConfigFileAgain(CKelvoraView& view, const std::string& programDir);

// Registers the command; `findView` gives the view of the main frame (nullptr
// while there is none, when the command does nothing).
void RegisterReadConfigCommand(ui::CommandMap& commands, std::function<CKelvoraView*()> findView);

}  // namespace kelvora
