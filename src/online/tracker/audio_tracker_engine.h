// The audio tracker's engine: the tracker's lifetime on `myAudioTracker`
// (buffers, worker threads, controller start time, stop of every peer) and
// the state it keeps beside the record (tracker_engine_state.h): the servers'
// client tables and the workers it started.
//
//   audioTrackerEngine.controllerClients.Add(acceptedSocket);
//   StartControllerTime();          // "START\t<s>\t<ms>\n" to every client
//   MultiControllerThread();        // runs until myAudioTracker->quit is 1
#pragma once

#include <istream>

#include "online/tracker/tracker_engine_state.h"

namespace kelvora {

// Starts the socket library; replaceable so a test can make it fail.
extern bool (*trackerStartSocketLibrary)();

// Forgets the sockets, client counts and connected flags of a previous run
// (the engine's part of AllocBuffers).
void ResetTrackerPeers();
// The tracker's whole lifetime: 0 after a normal stop, -2 when the socket
// library cannot start.
int AudioTrackerMain();
// Thread body of the engine: runs AudioTrackerMain, shows the socket-library
// box for -2 and sets quit for any failure.
void MultiControllerThread();
// Starts the worker threads of the configured peers and tasks. Returns 0.
int StartTrackerThreads();
// Sends STOP to every client, then closes every connection. Returns 0.
int StopTracker();
// Takes the controller start time and sends START to every client. Returns 0.
int StartControllerTime();
// The controller time's restarts at every save interval, until quit.
void RunSessionIntervals();

// A console control of the tracker that nothing starts: 's' opens a result
// period, a space marks the time, 'q' (or the end of `keys`) ends the loop
// and sets quit.
void RunTrackerConsole(std::istream& keys);
// While a period and its ".ctr" file are open: the seconds since the files
// were opened, "%.4f\n" on standard output and "<file base>\t%.4f\t" in ".ctr".
void MarkConsoleTime();

}  // namespace kelvora
