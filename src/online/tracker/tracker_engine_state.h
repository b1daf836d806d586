// The audio tracker engine's state beside the record `myAudioTracker`: the
// servers' client tables, the peer connections, the workers it started, and
// the few engine routines the services call back. audio_tracker_engine.cpp,
// which starts the services, defines all of it; the services include this
// header, so that none of them includes the engine that starts them.
#pragma once

#include <atomic>
#include <cstdint>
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

// The routines of the result-file module that the engine calls: the opening
// of a result period, and the replacement of "-selectedhuman.txt" at a
// session boundary. OpenResultFiles and RotateSelectedHumanLog
// (tracker_result_files.h); a test may put its own in their place.
extern int (*trackerOpenResultFiles)();
extern void (*trackerRotateSelectedHuman)();

// "START\t%d\t%03d\n" / "STOP\t%d\t%03d\n" of a time.
std::string TrackerTimeLine(const char* word, int64_t seconds, int ms);
// The first multiple of `intervalSeconds` after `startSeconds`.
int64_t FirstSessionBoundary(int64_t startSeconds, int64_t intervalSeconds);
// Starts RunSessionIntervals (audio_tracker_engine.h) on its own worker.
void SessionIntervalThread();

}  // namespace kelvora
