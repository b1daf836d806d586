// UI scripts: drive the running program as a person would, for end-to-end
// tests. The environment variable KELVORA_UI_SCRIPT names a script file, read
// only when it is set; Application::Run starts it once the main frame is up.
// What the program asked (message boxes, dialogs) and how each step went are
// written beside the script, to "<script>.log".
//
// One step per line (UTF-8; "#" starts a comment; coordinates are client
// coordinates of the view; relative files are relative to the script's folder):
//   answer yes|no|ok|cancel           the next message box or dialog
//   answer file PATH                  the next file dialog (PATH relative to its folder;
//                                     the rest of the line, so it may hold blanks)
//   answer files PATH PATH ...        several files, for a dialog that allows them
//   answer file-match N               the N-th file (from 0) its filter shows
//   answer folder PATH                the next folder picker
//   answer dialog ok|cancel [ID=TEXT ...]   the next dialog, after setting controls
//   command ID                        sends a command id as the menu does
//   key [ctrl+][shift+][alt+]KEY      presses and releases a key (F1, Enter, Tab, Up, A, ...)
//   type TEXT                         types the text into the focused control
//   compose [TEXT]                    the input method shows TEXT as the focused
//                                     control's composition (nothing: clears it)
//   commit TEXT                       the input method commits TEXT to the focused control
//   click X Y [right] | dblclick X Y | drag X1 Y1 X2 Y2 | wheel X Y DELTA
//   pen X Y                           a pen touches the tablet at X Y (pressure 0.5) and lifts
//   pinch X Y VALUE                   a touchpad zoom gesture at X Y (VALUE x 1000)
//   wait MS
//   wait-title TEXT [TIMEOUT_MS]      until the title contains TEXT (default 5000 ms)
//   wait-text ID TEXT [TIMEOUT_MS]    until control ID's text contains TEXT
//   wait-status TEXT [TIMEOUT_MS]     until the status bar's message contains TEXT
//   wait-file PATH [TIMEOUT_MS]       until the file exists (default 5000 ms): a test
//                                     peer tells the script that its part is done
//   wait-idle [TIMEOUT_MS]            until no background work runs (default 30000 ms;
//                                     the program says what runs, SetScriptBusyCheck)
//   dump FILE                         title, status text and the visible controls
//   png FILE                          the main window as a PNG image
//   close                             closes the main window
//
// While the program runs a job that holds the window (SetScriptJobCheck), every
// step but answer, png and the waits waits for it to end, as a person would.
//
//   KELVORA_UI_SCRIPT=/tmp/t/open.txt build/kelvora
#pragma once

#include <functional>
#include <string>

namespace kelvora::ui {

class FrameWindow;

// What "wait-idle" asks: true while the program has background work running
// (its worker threads). Without a check, "wait-idle" goes on at once.
void SetScriptBusyCheck(std::function<bool()> busy);

// What a step asks before it acts on the window: true while a job runs that
// the window takes no commands during (a list job). Without a check no step waits.
void SetScriptJobCheck(std::function<bool()> running);

// Reads a script file and runs it on the window's thread while the message loop
// runs (asynchronously). False when the file cannot be read.
bool StartScript(const std::string& path);

// Runs a script to its end on the given frame, processing window messages
// meanwhile. `baseFolder` resolves relative files; the log goes to `logPath`
// (nothing when empty). False when a step failed (an unknown line, a wait that
// timed out, a file that could not be written).
bool RunScript(const std::string& script, const std::string& baseFolder, const std::string& logPath,
               FrameWindow* frame);

}  // namespace kelvora::ui
