// "Array Socket" (menu command 32969, also "Online sound localization" of the
// Array menu, and the start-up command of "[auto start mode]" 2): the view
// becomes the live view of one microphone array and the array engine starts.
//
//   RegisterArraySocketCommands(view);  // once, when the view is built
//   OnArraySocket(view);                // timer 6 follows the engine until Stop
#pragma once

namespace kelvora {

class CKelvoraView;

// Does nothing while the engine runs. Otherwise closes every label tier,
// releases the loaded arrays, starts the engine (going on whatever the start
// returns), sizes the first two analysis records to the engine's ring,
// titles the window, rebuilds the localisation pens, sets the live layout
// and starts timer 6.
void OnArraySocket(CKelvoraView& view);

void RegisterArraySocketCommands(CKelvoraView& view);

}  // namespace kelvora
