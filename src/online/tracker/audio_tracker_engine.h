// The audio tracker's engine: the tracker's lifetime on `myAudioTracker`
// (buffers, worker threads, controller start time, stop of every peer) and
// the state it keeps beside the record: the servers' client tables and the
// workers it started.
//
//   audioTrackerEngine.controllerClients.Add(acceptedSocket);
//   StartControllerTime();          // "START\t<s>\t<ms>\n" to every client
//   MultiControllerThread();        // runs until myAudioTracker->quit is 1
#pragma once

#include <atomic>
#include <cstdint>
#include <istream>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/worker_registry.h"
#include "online/common/client_table.h"
#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"

namespace kelvora {

// Length of the blocks the tracker sends to its peers.
constexpr size_t kTrackerBlockBytes = 1460;

// The socket of a peer connection that one worker owns and the stop closes,
// with its connected flag.
struct TrackerPeerSocket {
    std::atomic<int> socket{net::kNoSocket};
    std::atomic<int> connected{0};
};

struct AudioTrackerEngine {
    ClientTable controllerClients;
    ClientTable soundLocClients;
    std::vector<WorkerId> workers;         // started by StartTrackerThreads, joined by main
    std::vector<std::string> workerNames;  // the thread bodies, in the order they started
    // The three result writers (sound localisation, human data, speech
    // activity), whose stop requests main raises and waits for.
    WorkerId writerWorkers[3] = {};
    // Per SoundLoc client, the text of its unfinished line.
    std::string soundLocText[ClientTable::kCapacity];
    // Held by the SoundLoc accept and receive threads while they change the
    // clients with their room-sensor rows, texts and counts.
    std::mutex soundLocMutex;
    std::atomic<int> soundLocListen{-1};  // the servers' listening sockets
    std::atomic<int> controllerListen{-1};
    net::PeerCheck peerCheck;  // both servers' check of "[allowed peers]"
    // The AudioTrack server: its listening socket and clients.
    std::atomic<int> audioTrackListen{-1};
    ClientTable audioTrackClients;
    // The client connections of the other peers. The worker that connects
    // keeps its socket in the field (and reads it from there), sets the
    // flag, and leaves on quit; the stop shuts the socket down and closes it.
    // An audio-out slot's connected flag is the slot's state word
    // (myAudioTracker->audioOut.state).
    TrackerPeerSocket humanTracker;
    TrackerPeerSocket sensorManager;
    TrackerPeerSocket gazeOutput;
    std::atomic<int> gazeOutputListen{-1};  // its listening socket with an empty host
    TrackerPeerSocket audioOut[kTrackerAudioOutClients];
    TrackerPeerSocket prosody[kTrackerSparePorts];
    // The person-face client: its connection, the listening socket of its
    // server mode (empty "[person face host]") and that mode's peer check.
    TrackerPeerSocket personFace;
    std::atomic<int> personFaceListen{-1};
    net::PeerCheck personFacePeerCheck;
    // The listening sockets of the clients that wait for their peer (an
    // empty host: the peer connects, "[allowed peers]" checked) and of the
    // audio-out server; only `socket` is used. The stop wakes them, their
    // threads close them.
    TrackerPeerSocket audioOutListen[kTrackerAudioOutClients];
    TrackerPeerSocket prosodyListen[kTrackerSparePorts];
    TrackerPeerSocket sensorManagerListen;
    TrackerPeerSocket audioOutServerListen;
    WorkerId sessionIntervalWorker = 0;
    char statusText[10] = "Stopped";
};

extern AudioTrackerEngine audioTrackerEngine;

// Starts the socket library; replaceable so a test can make it fail.
extern bool (*trackerStartSocketLibrary)();
// The routines of the result-file module that the engine calls: the opening
// of a result period, and the replacement of "-selectedhuman.txt" at a
// session boundary. OpenResultFiles and RotateSelectedHumanLog
// (tracker_result_files.h); a test may put its own in their place.
extern int (*trackerOpenResultFiles)();
extern void (*trackerRotateSelectedHuman)();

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
// "START\t%d\t%03d\n" / "STOP\t%d\t%03d\n" of a time.
std::string TrackerTimeLine(const char* word, int64_t seconds, int ms);
// The first multiple of `intervalSeconds` after `startSeconds`.
int64_t FirstSessionBoundary(int64_t startSeconds, int64_t intervalSeconds);
// The controller time's restarts at every save interval, until quit.
void RunSessionIntervals();
// Starts RunSessionIntervals on its own worker.
void SessionIntervalThread();

// A console control of the tracker that nothing starts: 's' opens a result
// period, a space marks the time, 'q' (or the end of `keys`) ends the loop
// and sets quit.
void RunTrackerConsole(std::istream& keys);
// While a period and its ".ctr" file are open: the seconds since the files
// were opened, "%.4f\n" on standard output and "<file base>\t%.4f\t" in ".ctr".
void MarkConsoleTime();

}  // namespace kelvora
