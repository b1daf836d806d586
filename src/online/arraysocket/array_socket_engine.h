// Start and stop of the array engine `myArraySocket`.
//
//   if (StartArraySocket() == 0) { ... the engine and its workers run ... }
//   StopArraySocket();   // the view's Stop: flags raised, the engine closes
//                        // in its fixed order, every engine thread joined
//
// StartArraySocket runs on the window's thread and waits (10 ms polls) until
// the engine thread has started its own workers and localisation runs.
#pragma once

#include <string>

namespace kelvora {

// Reads "config-arraysocket.txt" and the background-noise keys, starts the
// engine thread, then the localisation workers and, as configured, the
// background-noise, relay and separation workers. 0 when the engine runs;
// -1 when "config-arraysocket.txt" is missing (a message box tells so; the
// run flag stays 1 until Stop); -2 when the engine thread failed at the
// socket library (the run flag is 0 again).
int StartArraySocket();

// The engine thread's body: runs ArraySocket::main; a failure at the socket
// library shows "[ArraySocketThread] Error at WSAStartup()", and any failure
// raises stopRequest and sets startState 0.
void ArraySocketThread();

// The array engine's part of the view's Stop: when the engine runs, sets
// numArrays 0, stopRequest 1 and the run flags 0; then joins the engine
// thread (which closes sockets and files in order) and every engine worker.
void StopArraySocket();

// The view's Stop for the arrays: each loaded array's online localisation
// flag (and its beamformer's while separated audio is served) is cleared,
// then StopArraySocket.
void StopArrayServices();

// The socket library's start: 0 when it starts. POSIX sockets need no start,
// so the default always succeeds; tests install a failing one (null
// restores the default).
using SocketLibraryStart = int (*)();
void SetSocketLibraryStart(SocketLibraryStart start);

// The program's parameter folder, under which the localisation results go
// when "[param dir]" is not set; the application installs it (null: the
// working folder). Asked once per start, on the start command's thread.
using MainParamDirSource = std::string (*)();
void SetMainParamDirSource(MainParamDirSource source);

}  // namespace kelvora
