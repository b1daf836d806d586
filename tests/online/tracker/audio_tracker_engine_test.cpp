// The audio tracker engine: its workers, its controller start time, its
// session boundaries and its stop.
#include "online/tracker/audio_tracker_engine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/user_message.h"
#include "online/tracker/tracker_result_files.h"
#include "online/tracker_client_pair.h"
#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Drives the engine, its stop, its console and its session intervals, and checks the workers
// started, the lines sent to peers and the connections closed. Each test gets a newly constructed
// tracker, but audioTrackerEngine and the replaceable tracker function pointers outlive a test, so
// whatever a test changes there has to be put back. Client pairs give the engine one end of a
// connection and leave the test the other, and manual clocks make the times in the expected text
// exact.
std::vector<std::string> shownMessages;
// Stores a copy, since a string_view does not own its text and may not outlast the call.
void RecordMessage(std::string_view text) {
    shownMessages.emplace_back(text);
}

class AudioTrackerEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->ReadConfig("");  // every peer at its default
        audioTrackerEngine.controllerClients.Clear();
        audioTrackerEngine.soundLocClients.Clear();
    }
    // The socket-library hook is restored here so that a test that makes it fail cannot affect the
    // next one. The client lists belong to the engine, not the tracker, and would otherwise carry
    // their connections over.
    void TearDown() override {
        trackerStartSocketLibrary = [] { return true; };
        audioTrackerEngine.controllerClients.Clear();
        audioTrackerEngine.soundLocClients.Clear();
        ResetTrackerPeers();
        myAudioTracker.Destroy();
    }
};

// Runs the engine until `workers` of its workers run (at most five seconds),
// then quits it: every worker has ended and the writers have acknowledged
// their stop requests themselves. What the engine printed on standard error.
std::string RunEngineUntilWorkers(int workers) {
    testing::CapturedStderr err;
    std::thread engine(MultiControllerThread);
    // Gives up after 500 waits of 10 ms and quits the engine anyway, so a missing worker shows up
    // in the caller's name check and not as a hang.
    for (int i = 0; i < 500 && RunningWorkerCount() < workers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    myAudioTracker->quit.store(1);
    engine.join();
    for (WorkerId id : audioTrackerEngine.workers) EXPECT_FALSE(WorkerRunning(id));
    for (auto& request : myAudioTracker->writerStop) EXPECT_EQ(request.load(), 0);
    return err.Take();
}

TEST_F(AudioTrackerEngineTest, DefaultPortsStartTheSixAlwaysRunningWorkersAndStopCleanly) {
    // Set to a nonzero value so that the 0 read at the end proves the run resets it.
    audioTrackerMode.store(1);
    AudioTracker& t = *myAudioTracker;
    testing::TempFolder folder;
    // Open files are put in place beforehand so that the null pointers after the stop show that
    // the engine closed them.
    ResultFile* files[] = {&t.ctrFile, &t.soundLocFile, &t.humanDataFile, &t.speakerActivityFile,
                           &t.humanTrackLog};
    for (size_t i = 0; i < std::size(files); ++i)
        files[i]->reset(std::fopen(folder.Write("period " + std::to_string(i), "").c_str(), "w"));
    const std::string text = RunEngineUntilWorkers(6);
    for (ResultFile* file : files) EXPECT_EQ(file->get(), nullptr);
    // The names stay in start order after the workers have ended, which is why they can still be
    // compared here.
    EXPECT_EQ(audioTrackerEngine.workerNames,
              (std::vector<std::string>{"WriteSoundLocResults", "WriteHumanDataResults",
                                        "FollowSpeechActivity", "RunSpeechActivity",
                                        "SendHumanSoundLoc", "RunHrtfRenderer"}));
    EXPECT_NE(text.find("closing fds.\nsockets closed.\n"), std::string::npos);
    EXPECT_EQ(audioTrackerMode.load(), 0);
}

TEST_F(AudioTrackerEngineTest, AnAudioOutEntryAndAProsodyPortStartTheirOwnWorkers) {
    // Servers that nobody runs: the clients keep trying until the stop.
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    myAudioTracker->audioOut.count = 1;
    myAudioTracker->audioOut.port[0] = port;
    myAudioTracker->audioOut.host[0] = "127.0.0.1";
    myAudioTracker->sparePeers[2] = {port, "127.0.0.1"};
    // Six workers always run; the audio-out entry adds two and the prosody port one, which makes
    // nine.
    RunEngineUntilWorkers(9);
    const std::vector<std::string>& names = audioTrackerEngine.workerNames;
    // Must be an ASSERT: with fewer than six names, begin() + 6 below would step past the end of
    // the vector.
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(
        std::vector<std::string>(names.begin() + 6, names.end()),
        (std::vector<std::string>{"RunAudioServerClient", "SendAudioOut", "RunProsodyClient"}));
}

TEST_F(AudioTrackerEngineTest, AFailedSocketLibraryShowsTheBoxAndStartsNoWorker) {
    shownMessages.clear();
    InstallUserMessageHandler(&RecordMessage);
    trackerStartSocketLibrary = [] { return false; };
    // Names from an earlier test would still be here; clearing them makes the final check speak
    // for this run alone.
    audioTrackerEngine.workerNames.clear();
    // Called on the test's own thread, as a failed library start makes it return without anyone
    // setting quit.
    MultiControllerThread();
    InstallUserMessageHandler(nullptr);
    EXPECT_EQ(shownMessages,
              std::vector<std::string>{"[MultiControllerThread] Error at WSAStartup()"});
    // ready is set on failure too, together with quit.
    EXPECT_EQ(myAudioTracker->ready.load(), 1);
    EXPECT_EQ(myAudioTracker->quit.load(), 1);
    EXPECT_TRUE(audioTrackerEngine.workerNames.empty());
}

TEST_F(AudioTrackerEngineTest, StartGoesToEveryClientWithThreeDigitMilliseconds) {
    // Seven milliseconds is stored as the number 7 but sent padded as "007".
    clock::ManualWallClock wall(1600000000, 7);
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    testing::ClientPair soundLoc(audioTrackerEngine.soundLocClients);
    StartControllerTime();
    EXPECT_EQ(myAudioTracker->recordingStartTime, 1600000000);
    EXPECT_EQ(myAudioTracker->recordingStartMs, 7);
    // Dropping the clients closes the engine's ends, so the reads below reach the end of the
    // stream.
    audioTrackerEngine.controllerClients.Clear();
    audioTrackerEngine.soundLocClients.Clear();
    EXPECT_EQ(controller.ReadAll(), "START\t1600000000\t007\n");
    EXPECT_EQ(soundLoc.ReadAll(), "START\t1600000000\t007\n");
}

TEST_F(AudioTrackerEngineTest, StopSendsStopThenClosesEveryConnection) {
    clock::ManualWallClock wall(1600000001, 42);
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    testing::CapturedStderr err;
    StopTracker();
    EXPECT_EQ(controller.ReadAll(), "STOP\t1600000001\t042\n");
    EXPECT_EQ(audioTrackerEngine.controllerClients.Count(), 0u);
}

TEST_F(AudioTrackerEngineTest, StopTellsTheHumanTrackerToQuitAndClosesEveryPeerConnection) {
    AudioTrackerEngine& e = audioTrackerEngine;
    testing::ClientPair humanTracker(e.humanTracker.socket);
    // The pair supplies only a socket. The connected flag is set by hand because the stop goes by
    // it when deciding whether to send the quit.
    e.humanTracker.connected = 1;
    testing::ClientPair audioOut(e.audioOut[3].socket);
    myAudioTracker->audioOut.state[3] = 1;
    testing::ClientPair prosody(e.prosody[2].socket);
    e.prosody[2].connected = 1;
    testing::ClientPair sensorManager(e.sensorManager.socket);
    e.sensorManager.connected = 1;
    testing::ClientPair audioTrack(e.audioTrackClients);
    // Only the flag is set here, with no socket behind it; the stop must clear it all the same.
    e.gazeOutput.connected = 1;
    testing::CapturedStderr err;
    StopTracker();
    struct Peer {
        const char* name;
        const testing::ClientPair& pair;
        std::string received;
    } peers[] = {{"human tracker", humanTracker, "Q\n"},
                 {"audio out 3", audioOut, ""},
                 {"prosody 2", prosody, ""},
                 {"sensor manager", sensorManager, ""},
                 {"AudioTrack client", audioTrack, ""}};  // STOP goes to controllers and arrays
    for (const Peer& p : peers) {
        // An empty read alone could also mean a timeout. The closed flag tells a peer that was
        // closed without a word from one that was left open.
        bool closed = false;
        EXPECT_EQ(testing::ReadUntilClosed(p.pair.peer, 5000, &closed), p.received) << p.name;
        EXPECT_TRUE(closed) << p.name;
    }
    for (const std::atomic<int>* field : {&e.humanTracker.socket, &e.audioOut[3].socket,
                                          &e.prosody[2].socket, &e.sensorManager.socket})
        EXPECT_EQ(field->load(), net::kNoSocket);
    EXPECT_EQ(myAudioTracker->audioOut.state[3].load(), 0);
    for (const std::atomic<int>* flag : {&e.humanTracker.connected, &e.prosody[2].connected,
                                         &e.sensorManager.connected, &e.gazeOutput.connected})
        EXPECT_EQ(flag->load(), 0);
    EXPECT_EQ(e.audioTrackClients.Count(), 0u);
    EXPECT_EQ(err.Take(), "closing fds.\nsockets closed.\n");
}

TEST_F(AudioTrackerEngineTest, AHumanTrackerThatIsNotConnectedGetsNoQuit) {
    // The socket is valid but connected stays 0, so this shows that the flag decides, not the
    // descriptor.
    testing::ClientPair humanTracker(audioTrackerEngine.humanTracker.socket);
    testing::CapturedStderr err;
    StopTracker();
    // Neither told nor closed: its own client leaves it.
    EXPECT_EQ(testing::ReadUntilClosed(humanTracker.peer, 100), "");
    EXPECT_GE(audioTrackerEngine.humanTracker.socket.load(), 0);
    // The stop left this socket open and the engine outlives the test, so it is closed here.
    net::CloseField(audioTrackerEngine.humanTracker.socket);
}

// The result-file module's opening of a period, as the console test sees it:
// ".ctr" in a test folder, the period's tick at 1000 ms.
int openedPeriods = 0;
// Kept at file scope because OpenTestPeriod is installed as a plain function pointer and can
// capture nothing.
std::string ctrPath;
// Takes both file mutexes in one scoped_lock, which avoids a deadlock whatever order other threads
// lock them in. The tick of 1000 is the zero point from which console marks are measured.
int OpenTestPeriod() {
    ++openedPeriods;
    AudioTracker& t = *myAudioTracker;
    std::scoped_lock lock(t.ctrFileMutex, t.resultFileMutex);
    t.ctrFile.reset(std::fopen(ctrPath.c_str(), "w"));
    t.fileBase = "20200913-120007-250";
    t.periodTick = 1000;
    t.running = 1;
    return 0;
}

TEST_F(AudioTrackerEngineTest, TheConsoleOpensAPeriodMarksTimesInTheCtrFileAndQuits) {
    testing::TempFolder folder;
    ctrPath = folder / "mark ä.ctr";
    openedPeriods = 0;
    trackerOpenResultFiles = &OpenTestPeriod;
    // The mark is the time since the period's tick: 3500 - 1000 = 2500 ms, printed as 2.5000.
    clock::ManualClock tick(3500);
    clock::ManualWallClock wall(1599966007, 250);
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    ::testing::internal::CaptureStdout();
    // A space before the period marks nothing; the second 's' finds the
    // period open; nothing after 'q' is read.
    std::istringstream keys(" s ssq s");
    RunTrackerConsole(keys);
    // Joined before the captured output is taken and the hook restored, so the worker cannot still
    // be printing or running.
    JoinWorker(audioTrackerEngine.sessionIntervalWorker);  // it ends on quit
    const std::string out = ::testing::internal::GetCapturedStdout();
    trackerOpenResultFiles = &OpenResultFiles;
    EXPECT_EQ(out.rfind("[AudioTracker] Type <s> to start.\n[AudioTracker] Type <q> to stop.\n", 0),
              0u);
    EXPECT_NE(out.find("[AudioTracker] Controller start time <1599966007.250>\n"),
              std::string::npos);
    EXPECT_NE(out.find("\n2.5000\n"), std::string::npos) << out;
    EXPECT_EQ(openedPeriods, 1);
    EXPECT_EQ(myAudioTracker->quit.load(), 1);
    EXPECT_EQ(myAudioTracker->running.load(), 1);
    // The same sum for a direct call: 4750 - 1000 = 3750 ms, so the file gains 3.7500.
    tick.Set(4750);
    MarkConsoleTime();
    {
        std::lock_guard lock(myAudioTracker->ctrFileMutex);
        // Closing the file flushes both marks to disk for the read below. The mutex is held
        // because the file may be changed only under it.
        myAudioTracker->ctrFile.reset();
    }
    MarkConsoleTime();  // the file is closed: nothing
    EXPECT_EQ(testing::TempFolder::Read(ctrPath),
              "20200913-120007-250\t2.5000\t20200913-120007-250\t3.7500\t");
    audioTrackerEngine.controllerClients.Clear();
    // Three 's' keys were typed, yet the controller gets a single START, because only the first
    // opened a period.
    EXPECT_EQ(controller.ReadAll(), "START\t1599966007\t250\n");
}

TEST_F(AudioTrackerEngineTest, TheConsoleEndsWithItsKeysAndClearsTheRunningFlag) {
    myAudioTracker->running = 1;
    ::testing::internal::CaptureStdout();
    std::istringstream keys("");
    RunTrackerConsole(keys);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(myAudioTracker->quit.load(), 1);
    // Running out of keys sets quit as 'q' does, but also clears running, which 'q' leaves at 1 in
    // the test above.
    EXPECT_EQ(myAudioTracker->running.load(), 0);
}

// Reads one line from a peer, waiting at most five seconds.
std::string ReadLine(int peer) {
    // Without the timeout a missing line would block the test for good; with it recv fails and the
    // loop ends.
    timeval wait{5, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string line;
    char c = 0;
    // Reads a byte at a time so that whatever follows the newline stays in the socket for the next
    // call. The 64-character limit bounds a stream that never sends a newline.
    while (line.size() < 64 && ::recv(peer, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

// Raised on the session thread by a lambda without captures, so it has to be a global and atomic.
std::atomic<int> selectedHumanRotations{0};

TEST_F(AudioTrackerEngineTest, TheControllerTimeRestartsAtEveryBoundaryOfTheSaveInterval) {
    const int64_t noonAndSeven = 1599966007;  // 2020-09-13 12:00:07 in Tokyo
    clock::ManualWallClock wall(noonAndSeven, 250);
    // In milliseconds: 10000 puts the boundaries at 12:00:10, 12:00:20 and so on, not ten seconds
    // after the start at 12:00:07.
    myAudioTracker->saveInterval = 10000;
    myAudioTracker->humanTrackSave = 1;
    selectedHumanRotations = 0;
    trackerRotateSelectedHuman = [] { ++selectedHumanRotations; };
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    std::thread sessions(RunSessionIntervals);
    // Reading the first START before moving the clock makes sure the worker has taken 12:00:07 as
    // its start.
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966007\t250\n");
    // A START sent too early would carry 1599966009 and 999, and the next read would fail on it.
    wall.Set(noonAndSeven + 2, 999);  // 12:00:09.999: no boundary yet
    wall.Set(noonAndSeven + 3, 1);    // 12:00:10.001
    // The line carries the clock's time when the boundary is noticed, hence 001 and not 000.
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966010\t001\n");
    // Landing exactly on the boundary counts as reaching it.
    wall.Set(noonAndSeven + 13, 0);  // 12:00:20
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966020\t000\n");
    myAudioTracker->quit.store(1);
    sessions.join();
    trackerRotateSelectedHuman = &RotateSelectedHumanLog;
    EXPECT_EQ(selectedHumanRotations.load(), 2);  // "-selectedhuman.txt" at each boundary
    // Boundaries restart the controller time only; the period starts keep the time at which the
    // session began.
    for (int64_t start : myAudioTracker->periodStart) EXPECT_EQ(start, noonAndSeven);
    audioTrackerEngine.controllerClients.Clear();
    EXPECT_EQ(controller.ReadAll(), "");  // one line per boundary
}

TEST_F(AudioTrackerEngineTest, AConnectedControllerGetsStopAndItsConnectionCloses) {
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    myAudioTracker->controller.port = port;
    ::testing::internal::CaptureStdout();
    std::thread engine(MultiControllerThread);
    testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, port));
    EXPECT_GE(peer.fd, 0);
    // A connection can complete at the peer before the engine has accepted it. STOP goes to listed
    // clients, so quit has to wait until this one is in the list.
    for (int i = 0; i < 500 && audioTrackerEngine.controllerClients.Count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    myAudioTracker->quit.store(1);
    engine.join();
    ::testing::internal::GetCapturedStdout();
    std::string text;
    char buffer[256];
    for (int i = 0; i < 100; ++i) {
        long n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        // Ends when the engine closes the connection, so the text holds everything it sent.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(text.rfind("STOP\t", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    // The controller port adds two workers to the six that always run.
    EXPECT_EQ(audioTrackerEngine.workerNames.size(), 8u);
}

TEST(AudioTrackerSessionBoundary, TheFirstBoundaryIsTheNextMultipleOfTheInterval) {
    // The boundary lies strictly after the start: 43207 with interval 10 gives 43210, but 43210,
    // already a multiple, moves on to 43220. A start of 5 with interval 60 gives 60.
    struct Case {
        int64_t start, interval, boundary;
    } cases[] = {{43207, 10, 43210}, {43210, 10, 43220}, {43219, 10, 43220}, {5, 60, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(FirstSessionBoundary(c.start, c.interval), c.boundary) << c.start;
}

}  // namespace
}  // namespace kelvora
