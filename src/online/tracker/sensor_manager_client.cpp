// The sensor-manager client of the audio tracker.
#include "online/tracker/sensor_manager_client.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/tracker/audio_out_clients.h"
#include "online/tracker/controller_clients.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/tracker_engine_state.h"
#include "online/tracker/tracker_servers.h"
#include "platform/net/socket.h"

namespace kelvora {

namespace {

constexpr char kStopped[] = "Stopped";
constexpr char kStatusRequest[] = "Request Status";
constexpr int kReconnectMs = 2000;
constexpr int kSessionStartMs = 10;  // lets the session thread take the controller time
constexpr int kSessionWaitMs = 1000;

// Compares only the beginning of the block, so "start" followed by a newline or further text
// matches too. Case matters: "sTART" matches none of the listed spellings.
bool StartsWithAny(const char* block, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (std::strncmp(block, word, std::strlen(word)) == 0) return true;
    return false;
}

void SetStatus(const char* text) {
    std::snprintf(audioTrackerEngine.statusText, sizeof audioTrackerEngine.statusText, "%s", text);
}

// Adds a newline when the block has none, an empty block included, so that the next console output
// starts on its own line.
void PrintReceived(const char* block) {
    const size_t length = std::strlen(block);
    const bool ended = length > 0 && block[length - 1] == '\n';
    std::printf("Received from controller: %s%s", block, ended ? "" : "\n");
    std::fflush(stdout);
}

long SendStatus(int socket) {
    const std::string reply = SensorStatusReply(audioTrackerEngine.statusText);
    return net::SendBytes(socket, reply.data(), reply.size());
}

// Joins seconds and milliseconds into one number: 12 s and 345 ms give 12345. Both are read under
// one lock, so they belong to the same start.
int64_t ControllerStartMs() {
    AudioTracker& t = *myAudioTracker;
    std::lock_guard lock(t.resultFileMutex);
    return t.recordingStartTime * 1000 + t.recordingStartMs;
}

// A result period as the console's 's' opens one, with the separation mode
// sent to the arrays in between. The files are named after the controller
// start time that the session thread takes first: a thread that starts late
// is waited for (at most 1 s), so that the period is not named after an old
// time.
void StartResultPeriod() {
    // Must be read before the session thread starts; the wait below recognises the new start time
    // only by its difference from this value.
    const int64_t before = ControllerStartMs();
    SessionIntervalThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSessionStartMs));
    const WorkerId sessions = audioTrackerEngine.sessionIntervalWorker;
    // Besides a changed start time, a session worker that has ended also stops the wait, as no new
    // time would come from it. Otherwise it gives up after 1000 sleeps of 1 ms.
    for (int waited = 0;
         waited < kSessionWaitMs && ControllerStartMs() == before && WorkerRunning(sessions);
         ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    SendSepMode();
    // The hook may be unset; the period then opens without this step.
    if (trackerOpenResultFiles != nullptr) trackerOpenResultFiles();
}

// The whole tracker ends: its threads on quit, the separation sockets on
// their own stop.
void StopEverything() {
    AudioTracker& t = *myAudioTracker;
    // Also ends the sensor-manager client that called this: its receive returns -1 and its loop
    // stops, so a "stop" block is the last one obeyed.
    t.quit = 1;
    if (mySoundSepSocket.Exists())
        for (int s = 0; s < kSoundSepSockets; ++s) StopSoundSepSocket(mySoundSepSocket[s]);
    SetStatus(kStopped);
    t.running = 0;
    audioTrackerMode = 0;
}

}  // namespace

// One block gives at most one command, chosen by its first characters. A block that matches
// nothing is dropped without a reply.
void HandleSensorManagerBlock(const char* block, int socket) {
    if (StartsWithAny(block, {"start", "START", "Start"})) {
        PrintReceived(block);
        // While a period is open, a repeated start is printed but changes nothing, so the running
        // period keeps its files.
        if (myAudioTracker->running.load() == 0) StartResultPeriod();
    } else if (StartsWithAny(block, {"stop", "STOP", "Stop"})) {
        PrintReceived(block);
        StopEverything();
    } else if (StartsWithAny(block, {kStatusRequest})) {
        SendStatus(socket);
    }
}

long SendTrackerStatus() {
    const TrackerPeerSocket& peer = audioTrackerEngine.sensorManager;
    // Loaded once, so that the test and the send use the same socket value even if the client
    // thread changes the field in between.
    const int socket = peer.socket.load();
    if (peer.connected.load() == 0 || socket < 0) return -1;
    return SendStatus(socket);
}

void RunSensorManagerClient() {
    AudioTracker& t = *myAudioTracker;
    AudioTrackerEngine& e = audioTrackerEngine;
    TrackerPeerSocket& peer = e.sensorManager;
    const std::string host = t.sensorManager.host;
    const int port = t.sensorManager.port;
    net::PeerCheck& check = TrackerClientPeerCheck();
    SetStatus(kStopped);
    peer.connected = 0;
    // The extra byte leaves room for the zero written behind a block of the full
    // kTrackerBlockBytes.
    char block[kTrackerBlockBytes + 1];
    while (t.quit.load() == 0) {
        if (OpenTrackerPeer(host, static_cast<uint16_t>(port), e.sensorManagerListen.socket,
                            peer.socket, check, net::TcpProgress::kFourLines)) {
            peer.connected = 1;
            long n;
            while ((n = ReceiveUnlessQuit(peer.socket, block, kTrackerBlockBytes)) > 0) {
                block[n] = '\0';
                HandleSensorManagerBlock(block, peer.socket.load());
            }
            // A receive that ended because of quit is not reported as a disconnection by the
            // manager.
            if (t.quit.load() == 0) {
                std::printf("[AudioTracker] Disconnected by SensorManager <%s:%d>\n", host.c_str(),
                            port);
                std::fflush(stdout);
            }
            peer.connected = 0;
        }
        // Runs after a failed open as well as after a lost connection, so every attempt begins
        // with both fields closed.
        CloseTrackerPeer(e.sensorManagerListen.socket, peer.socket);
        SleepUnlessQuit(kReconnectMs);
    }
    SetStatus(kStopped);
    t.quit = 1;
}

}  // namespace kelvora
