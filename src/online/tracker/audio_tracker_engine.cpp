// The audio tracker's engine: start, run and stop of the tracker's workers.
#include "online/tracker/audio_tracker_engine.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "base/user_message.h"
#include "online/tracker/audio_out_clients.h"
#include "online/tracker/audio_out_server.h"
#include "online/tracker/gaze_output.h"
#include "online/tracker/human_soundloc_sender.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker/sensor_manager_client.h"
#include "online/tracker/speaker_service.h"
#include "online/tracker/speech_activity_thread.h"
#include "online/tracker/tracker_renderer.h"
#include "online/tracker/tracker_result_files.h"
#include "online/tracker/tracker_servers.h"
#include "platform/clock/clock.h"
#include "platform/net/tcp_endpoint.h"

namespace kelvora {

// Starts the tracker's workers as the configured ports ask, keeps the session clock, reads the
// console keys and takes everything down in order. AudioTrackerMain allocates the buffers, clears
// the peers, starts the threads and waits for quit, which the console or the program's exit can
// set. StopTracker then announces the stop and shuts the sockets, so that blocked workers wake.
// The result writers are stopped after that, and the files and buffers go only once the workers
// have been joined.
AudioTrackerEngine audioTrackerEngine;
// Must not be null: AudioTrackerMain calls it untested, whereas the callers of the two hooks below
// skip a null pointer. The default reports success.
bool (*trackerStartSocketLibrary)() = [] { return true; };
int (*trackerOpenResultFiles)() = &OpenResultFiles;
void (*trackerRotateSelectedHuman)() = &RotateSelectedHumanLog;

namespace {

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sends the line's text length to every controller client, then to every
// SoundLoc client.
void SendToAllClients(const std::string& line) {
    audioTrackerEngine.controllerClients.SendToAll(line.data(), line.size());
    audioTrackerEngine.soundLocClients.SendToAll(line.data(), line.size());
}

// Polls quit every 10 ms: the body of a worker whose module is not built yet.
void WaitForQuit() {
    while (myAudioTracker->quit.load() == 0) SleepMs(10);
}

// Starts a worker of the tracker; the program's exit asks it to stop with
// `stop`, by default the tracker's quit flag.
WorkerId StartTrackerWorker(
    const std::string& name, std::function<void()> body,
    std::function<void()> stop = [] { myAudioTracker->quit.store(1); }) {
    WorkerId id = StartWorker("audio tracker " + name, std::move(stop), std::move(body));
    // An id of 0 means that no worker was started; it stays out of the two lists, whose equal
    // indices belong to the same worker.
    if (id == 0) return 0;
    audioTrackerEngine.workers.push_back(id);
    audioTrackerEngine.workerNames.push_back(name);
    return id;
}

// Raises the writers' stop requests and waits, polling every 10 ms, until
// each writer that runs has acknowledged its own.
void StopResultWriters() {
    AudioTracker& tracker = *myAudioTracker;
    // All requests go up before the first wait, so that the writers finish side by side. A writer
    // acknowledges by setting its word back to 0; the wait also ends when its worker is not
    // running.
    for (auto& request : tracker.writerStop) request.store(1);
    for (int k = 0; k < 3; ++k) {
        const WorkerId writer = audioTrackerEngine.writerWorkers[k];
        while (tracker.writerStop[k].load() != 0 && writer != 0 && WorkerRunning(writer))
            SleepMs(10);
        tracker.writerStop[k].store(0);  // a writer that never ran has nothing to acknowledge
    }
}

}  // namespace

// The word START with 1000 s and 7 ms gives START, 1000 and 007, separated by tabs and ended by a
// newline.
std::string TrackerTimeLine(const char* word, int64_t seconds, int ms) {
    char line[64];
    std::snprintf(line, sizeof line, "%s\t%d\t%03d\n", word, static_cast<int>(seconds), ms);
    return line;
}

// Gives the first multiple of the interval strictly after the start, so sessions change at round
// clock times: a start of 1000 with an interval of 300 gives 300 * (3 + 1) = 1200, and a start of
// 900 also gives 1200. The interval must not be 0.
int64_t FirstSessionBoundary(int64_t startSeconds, int64_t intervalSeconds) {
    return intervalSeconds * (startSeconds / intervalSeconds + 1);
}

int StartControllerTime() {
    clock::WallTime now = clock::NowWall();
    AudioTracker& tracker = *myAudioTracker;
    {
        // Seconds and milliseconds change under one lock, so a reader that holds it gets a
        // matching pair. The lock is released before the clients are sent to, so a slow send does
        // not hold up its other users.
        std::lock_guard lock(tracker.resultFileMutex);
        tracker.recordingStartTime = now.seconds;
        tracker.recordingStartMs = static_cast<int16_t>(now.ms);
    }
    std::printf("[AudioTracker] Controller start time <%d.%03d>\n", static_cast<int>(now.seconds),
                now.ms);
    std::fflush(stdout);
    SendToAllClients(TrackerTimeLine("START", now.seconds, now.ms));
    return 0;
}

void RunSessionIntervals() {
    AudioTracker& tracker = *myAudioTracker;
    StartControllerTime();
    int64_t startSeconds = 0;
    {
        std::lock_guard lock(tracker.resultFileMutex);
        startSeconds = tracker.recordingStartTime;
        for (int64_t& start : tracker.periodStart) start = startSeconds;
    }
    // Milliseconds to whole seconds: 300000 gives 300, while anything under 1000 gives 0 and so a
    // single session without boundaries.
    int64_t interval = tracker.saveInterval / 1000;
    if (interval <= 0) {
        WaitForQuit();
        return;
    }
    int64_t boundary = FirstSessionBoundary(startSeconds, interval);
    while (tracker.quit.load() == 0) {
        if (clock::NowWall().seconds >= boundary) {
            StartControllerTime();
            // Steps from the old boundary, not from the present time, so lateness does not add up.
            // If the clock jumps over two boundaries, the next passes handle them one by one, each
            // with its own START line.
            boundary += interval;
            if (tracker.humanTrackSave > 0 && trackerRotateSelectedHuman != nullptr)
                trackerRotateSelectedHuman();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void SessionIntervalThread() {
    WorkerId id = StartWorker(
        "audio tracker session intervals", [] { myAudioTracker->quit.store(1); },
        RunSessionIntervals);
    // Kept outside the workers list; AudioTrackerMain joins it through this field.
    audioTrackerEngine.sessionIntervalWorker = id;
}

void MarkConsoleTime() {
    AudioTracker& tracker = *myAudioTracker;
    std::lock_guard lock(tracker.ctrFileMutex);
    if (tracker.running.load() != 1 || !tracker.ctrFile) return;
    // 32-bit ticks: the difference holds across their wrap.
    const uint32_t elapsed = static_cast<uint32_t>(clock::NowMs()) - tracker.periodTick;
    // For example, a start tick of 4294967000 and a present tick of 500 give 296 + 500 = 796 ms,
    // printed as 0.7960.
    const double seconds = static_cast<double>(elapsed) / 1000.0;
    std::printf("%.4f\n", seconds);
    std::fflush(stdout);
    // Guards fileBase. Code that needs both mutexes has to take ctrFileMutex first, as here, or
    // two threads could block each other.
    std::lock_guard names(tracker.resultFileMutex);
    std::fprintf(tracker.ctrFile.get(), "%s\t%.4f\t", tracker.fileBase.c_str(), seconds);
}

void RunTrackerConsole(std::istream& keys) {
    AudioTracker& tracker = *myAudioTracker;
    std::printf("[AudioTracker] Type <s> to start.\n");
    std::printf("[AudioTracker] Type <q> to stop.\n");
    std::fflush(stdout);
    tracker.running = 0;
    while (tracker.quit.load() == 0) {
        // Blocks until a key arrives, so a quit set by another thread is noticed only after the
        // next key or at the end of the input.
        const int key = keys.get();
        if (key == std::char_traits<char>::eof() || key == 'q') break;
        if (key == 's' && tracker.running.load() == 0) {
            SessionIntervalThread();
            // Gives the session thread 10 ms to stamp the start time before the result files are
            // opened; the delay alone orders the two.
            SleepMs(10);
            if (trackerOpenResultFiles != nullptr) trackerOpenResultFiles();
        } else if (key == ' ') {
            MarkConsoleTime();
        }
    }
    tracker.quit = 1;
}

int StartTrackerThreads() {
    AudioTracker& tracker = *myAudioTracker;
    // The always-running bodies. The three result writers end on their stop
    // requests, the others on quit.
    const struct {
        const char* name;
        void (*body)();
    } writers[] = {{"WriteSoundLocResults", WriteSoundLocResults},
                   {"WriteHumanDataResults", WriteHumanDataResults},
                   {"FollowSpeechActivity", FollowSpeechActivity}};
    // Index k ties the table to writerStop and writerWorkers, so its order must match the request
    // word that each body watches. The stop function replaces the default one because these bodies
    // end on their own word, not on quit.
    for (int k = 0; k < 3; ++k)
        audioTrackerEngine.writerWorkers[k] = StartTrackerWorker(
            writers[k].name, writers[k].body, [k] { myAudioTracker->writerStop[k].store(1); });
    StartTrackerWorker("RunSpeechActivity", [] { RunSpeechActivity(); });
    StartTrackerWorker("SendHumanSoundLoc", SendHumanSoundLoc);
    StartTrackerWorker("RunHrtfRenderer", [] { RunHrtfRenderer(); });
    if (tracker.soundLoc.port > 0) {
        const auto port = static_cast<uint16_t>(tracker.soundLoc.port);
        StartTrackerWorker("ServeSoundLocClients", [port] {
            ServeTrackerClients(true, port, audioTrackerEngine.soundLocListen);
        });
        StartTrackerWorker("ReceiveSoundLoc", [] { ReceiveTrackerClients(true); });
    }
    if (tracker.controller.port > 0) {
        const auto port = static_cast<uint16_t>(tracker.controller.port);
        StartTrackerWorker("ServeControllerClients", [port] {
            ServeTrackerClients(false, port, audioTrackerEngine.controllerListen);
        });
        StartTrackerWorker("ReceiveControllerCommands", [] { ReceiveTrackerClients(false); });
    }
    if (tracker.sensorManager.port > 0)
        StartTrackerWorker("RunSensorManagerClient", RunSensorManagerClient);
    if (tracker.audioTrack.port > 0) {
        StartTrackerWorker("ServeAudioTrackClients", ServeAudioTrackClients);
        StartTrackerWorker("ReceiveAudioTrackCommands", ReceiveAudioTrackCommands);
        StartTrackerWorker("SendAudioTrack", SendAudioTrack);
    }
    if (tracker.gazeOutput.port > 0 && tracker.gazeOutputFormat > 0) {
        // Comes before either gaze thread exists, so that the reset cannot cut into their work.
        ResetGazeOutput();
        StartTrackerWorker("RunGazeOutputClient", RunGazeOutputClient);
        StartTrackerWorker("SendGazeCommands", SendGazeCommands);
    }
    if (tracker.humanTracker.port > 0)
        StartTrackerWorker("RunHumanTrackClient", [] { RunHumanTrackClient(); });
    if (tracker.personFace.port > 0) StartTrackerWorker("RunPersonFaceClient", RunPersonFaceClient);
    for (int i = 0; i < tracker.audioOut.count && i < kTrackerAudioOutClients; ++i) {
        if (tracker.audioOut.port[i] <= 0) continue;
        // Each per-entry body holds its own index by value.
        StartTrackerWorker("RunAudioServerClient", [i] { RunAudioServerClient(i); });
        StartTrackerWorker("SendAudioOut", [i] { SendAudioOut(i); });
        // Spaces out the entries' starts: three entries with a port add 900 ms, and
        // AudioTrackerMain begins to watch quit only after all the starts.
        SleepMs(300);
    }
    // No key sets the prosody ports: they come from the spare peers.
    for (int j = 0; j < kTrackerSparePorts; ++j) {
        if (tracker.sparePeers[j].port <= 0) continue;
        StartTrackerWorker("RunProsodyClient", [j] { RunProsodyClient(j); });
        SleepMs(100);
    }
    if (tracker.unnamedPort > 0) {
        StartTrackerWorker("ServeAudioOutClients", ServeAudioOutClients);
        StartTrackerWorker("WatchAudioOutClients", WatchAudioOutClients);
    }
    // Stays 0 even if a worker could not be started; such a worker is merely absent from the list.
    return 0;
}

namespace {

// Shuts a peer's connection down (waking its worker) and closes it.
void ClosePeerSocket(TrackerPeerSocket& peer) {
    net::ShutdownField(peer.socket);
    net::CloseField(peer.socket);
}

// Closes one server: its clients, then a wake of its accept call, which
// closes the listening socket itself.
void CloseServer(ClientTable& clients, const std::atomic<int>& listenSocket) {
    clients.Clear();
    net::ShutdownWhenListening(listenSocket, 0);
}

}  // namespace

// Has to run before the workers start, since it closes sockets and clears flags that they would be
// using.
void ResetTrackerPeers() {
    AudioTrackerEngine& e = audioTrackerEngine;
    e.controllerClients.Clear();
    e.soundLocClients.Clear();
    e.audioTrackClients.Clear();
    for (TrackerPeerSocket* peer : {&e.humanTracker, &e.sensorManager, &e.gazeOutput}) {
        net::CloseField(peer->socket);
        peer->connected = 0;
    }
    // The audio-out slots keep their connection flag in the tracker's state words, cleared further
    // down, not in `connected`.
    for (TrackerPeerSocket& peer : e.audioOut) net::CloseField(peer.socket);
    for (TrackerPeerSocket& peer : e.prosody) {
        net::CloseField(peer.socket);
        peer.connected = 0;
    }
    for (TrackerPeerSocket& listen : e.audioOutListen) net::CloseField(listen.socket);
    for (TrackerPeerSocket& listen : e.prosodyListen) net::CloseField(listen.socket);
    net::CloseField(e.sensorManagerListen.socket);
    net::CloseField(e.audioOutServerListen.socket);
    for (auto& state : myAudioTracker->audioOut.state) state = 0;
    myAudioTracker->numSoundLocClients = 0;
}

int StopTracker() {
    AudioTrackerEngine& e = audioTrackerEngine;
    AudioTracker& tracker = *myAudioTracker;
    clock::WallTime now = clock::NowWall();
    SendToAllClients(TrackerTimeLine("STOP", now.seconds, now.ms));
    if (e.humanTracker.connected.load() != 0)
        net::SendBytes(e.humanTracker.socket.load(), "Q\n", 2);
    // Leaves the STOP line and the human tracker's Q command a second to go out before the
    // connections are closed.
    SleepMs(1000);
    CloseServer(e.controllerClients, e.controllerListen);
    CloseServer(e.soundLocClients, e.soundLocListen);
    CloseServer(e.audioTrackClients, e.audioTrackListen);
    if (e.humanTracker.connected.load() != 0) ClosePeerSocket(e.humanTracker);
    // The person-face client closes its own sockets once woken.
    net::ShutdownField(e.personFaceListen);
    net::ShutdownField(e.personFace.socket);
    // So do the audio-out, prosody and sensor-manager clients that wait for
    // their peer, and the audio-out server.
    for (TrackerPeerSocket& listen : e.audioOutListen) net::ShutdownField(listen.socket);
    for (TrackerPeerSocket& listen : e.prosodyListen) net::ShutdownField(listen.socket);
    net::ShutdownField(e.sensorManagerListen.socket);
    net::ShutdownField(e.audioOutServerListen.socket);
    // The gaze client, when it waits for its consumer to connect.
    net::ShutdownWhenListening(e.gazeOutputListen, 200);
    // Each sender sees its slot disconnected before the socket goes.
    for (int i = 0; i < kTrackerAudioOutClients; ++i) {
        if (e.audioOut[i].socket.load() < 0) continue;
        tracker.audioOut.state[i] = 0;
        // A round that read the word before it was cleared may still be under way; the pause gives
        // it time to end while the socket is open. Slots without a socket are skipped and cost no
        // wait.
        SleepMs(100);
        ClosePeerSocket(e.audioOut[i]);
    }
    for (TrackerPeerSocket& prosody : e.prosody) {
        if (prosody.socket.load() < 0) continue;
        prosody.connected = 0;
        SleepMs(100);
        ClosePeerSocket(prosody);
    }
    if (e.sensorManager.connected.load() != 0) {
        e.sensorManager.connected = 0;
        ClosePeerSocket(e.sensorManager);
    }
    {
        // The count is shared with the SoundLoc server's threads, hence their mutex.
        std::lock_guard lock(e.soundLocMutex);
        tracker.numSoundLocClients = 0;
    }
    // Cleared this late because the Q command and the closing above both test it.
    e.humanTracker.connected = 0;
    e.gazeOutput.connected = 0;
    std::fputs("closing fds.\n", stderr);
    std::fputs("sockets closed.\n", stderr);
    return 0;
}

int AudioTrackerMain() {
    AudioTracker& tracker = *myAudioTracker;
    tracker.AllocBuffers();
    ResetTrackerPeers();
    if (!trackerStartSocketLibrary()) {
        std::fputs("Error at WSAStartup()\n", stderr);
        return -2;
    }
    SleepMs(200);
    // Ids left from an earlier run would be joined a second time at the end.
    audioTrackerEngine.workers.clear();
    audioTrackerEngine.workerNames.clear();
    for (WorkerId& writer : audioTrackerEngine.writerWorkers) writer = 0;
    StartTrackerThreads();
    while (tracker.quit.load() == 0) SleepMs(10);
    // Quit alone does not wake a worker that blocks in a socket call; the shutdowns in here do, so
    // this has to come before the joins.
    StopTracker();
    SleepMs(500);
    // The writers do not react to quit, so they keep running while the sockets close and are asked
    // to stop only now; without this request the joins below would wait for them.
    StopResultWriters();
    // Every other worker ends on quit; joining replaces the closing of their handles.
    for (WorkerId id : audioTrackerEngine.workers) JoinWorker(id);
    JoinWorker(audioTrackerEngine.sessionIntervalWorker);
    audioTrackerEngine.sessionIntervalWorker = 0;
    const struct {
        ResultFile& file;
        std::mutex& mutex;
    } files[] = {{tracker.ctrFile, tracker.ctrFileMutex},
                 {tracker.soundLocFile, tracker.soundLocFileMutex},
                 {tracker.humanDataFile, tracker.humanDataFileMutex},
                 {tracker.speakerActivityFile, tracker.resultFileMutex},
                 {tracker.humanTrackLog, tracker.humanTrackLogMutex}};
    // The locks are needed even after the joins: the console thread is not in the list and may be
    // writing to ctrFile in MarkConsoleTime.
    for (const auto& [file, mutex] : files) {
        std::lock_guard lock(mutex);
        file.reset();
    }
    // Comes last, because the workers use these buffers until they are joined.
    tracker.FreeBuffers();
    return 0;
}

void MultiControllerThread() {
    int result = AudioTrackerMain();
    if (result == -2) ShowUserMessage("[MultiControllerThread] Error at WSAStartup()");
    // After a failed start no engine is running, so quit is set to let the console loop end as
    // well.
    if (result != 0) myAudioTracker->quit.store(1);
}

}  // namespace kelvora
