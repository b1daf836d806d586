// The audio tracker engine: its workers, its controller start time, its
// session boundaries and its stop.
#include "online/audio_tracker_engine.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/user_message.h"
#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "tracker_client_pair.h"

namespace kelvora {
namespace {

// RecordMessage is a plain function with no state of its own, so it leaves the texts here. The
// test that installs it clears the list first.
std::vector<std::string> shownMessages;
void RecordMessage(std::string_view text) {
    // The view does not own its characters, so they are copied into a string that outlasts the
    // call.
    shownMessages.emplace_back(text);
}

// The tests work on global objects. The tracker is built anew for each test, but
// audioTrackerEngine is not, so its client lists are cleared both before and after.
class AudioTrackerEngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Construct has to come first, since the next line already dereferences the tracker.
        myAudioTracker.Construct();
        myAudioTracker->ReadConfig("");  // every peer at its default
        audioTrackerEngine.controllerClients.Clear();
        audioTrackerEngine.soundLocClients.Clear();
    }
    void TearDown() override {
        // One test swaps this hook for a failing one. Restoring it here also covers a test that
        // returns early.
        trackerStartSocketLibrary = [] { return true; };
        audioTrackerEngine.controllerClients.Clear();
        audioTrackerEngine.soundLocClients.Clear();
        myAudioTracker.Destroy();
    }
};

TEST_F(AudioTrackerEngineTest, DefaultPortsStartTheSixAlwaysRunningWorkersAndStopCleanly) {
    audioTrackerMode.store(1);
    testing::CapturedStderr err;
    std::thread engine(MultiControllerThread);
    // Waits up to 500 x 10 ms = 5 s. Running out of time does not fail here; the comparison of
    // worker names below would show the missing ones.
    for (int i = 0; i < 500 && RunningWorkerCount() < 6; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    myAudioTracker->quit.store(1);
    // The engine thread has to be finished before its names, workers and flags are read below.
    engine.join();
    EXPECT_EQ(audioTrackerEngine.workerNames,
              (std::vector<std::string>{"WriteSoundLocResults", "WriteHumanDataResults",
                                        "FollowSpeechActivity", "RunSpeechActivity",
                                        "SendHumanSoundLoc", "RunHrtfRenderer"}));
    for (WorkerId id : audioTrackerEngine.workers) EXPECT_FALSE(WorkerRunning(id));
    std::string text = err.Take();
    EXPECT_NE(text.find("closing fds.\nsockets closed.\n"), std::string::npos);
    EXPECT_EQ(audioTrackerMode.load(), 0);
    for (auto& request : myAudioTracker->writerStop) EXPECT_EQ(request.load(), 0);
}

TEST_F(AudioTrackerEngineTest, AFailedSocketLibraryShowsTheBoxAndStartsNoWorker) {
    shownMessages.clear();
    InstallUserMessageHandler(&RecordMessage);
    trackerStartSocketLibrary = [] { return false; };
    // The engine object outlives a single test, so names from an earlier run could remain and
    // spoil the check for an empty list.
    audioTrackerEngine.workerNames.clear();
    // Runs on the test's own thread, which works because the failed library start makes it return
    // without anyone setting quit; it sets quit itself.
    MultiControllerThread();
    InstallUserMessageHandler(nullptr);
    EXPECT_EQ(shownMessages,
              std::vector<std::string>{"[MultiControllerThread] Error at WSAStartup()"});
    EXPECT_EQ(myAudioTracker->ready.load(), 1);
    EXPECT_EQ(myAudioTracker->quit.load(), 1);
    EXPECT_TRUE(audioTrackerEngine.workerNames.empty());
}

TEST_F(AudioTrackerEngineTest, StartGoesToEveryClientWithThreeDigitMilliseconds) {
    // The manual clock stands at 7 ms, so the stored value is 7 while the line sent must read 007.
    clock::ManualWallClock wall(1600000000, 7);
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    testing::ClientPair soundLoc(audioTrackerEngine.soundLocClients);
    StartControllerTime();
    EXPECT_EQ(myAudioTracker->recordingStartTime, 1600000000);
    EXPECT_EQ(myAudioTracker->recordingStartMs, 7);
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

// Reads one line from a peer, waiting at most five seconds.
std::string ReadLine(int peer) {
    // When the wait runs out, recv returns -1 and the loop ends, so a missing line shows up as a
    // failed comparison and not as a hang.
    timeval wait{5, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string line;
    char c = 0;
    // One byte is taken at a time so that nothing after the newline is consumed; the next call
    // then starts at the following line.
    while (line.size() < 64 && ::recv(peer, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    return line;
}

TEST_F(AudioTrackerEngineTest, TheControllerTimeRestartsAtEveryBoundaryOfTheSaveInterval) {
    const int64_t noonAndSeven = 1599966007;  // 2020-09-13 12:00:07 in Tokyo
    clock::ManualWallClock wall(noonAndSeven, 250);
    // The interval is in milliseconds: 10000 puts the boundaries at :10, :20 and so on, not 10 s
    // after the start at :07.
    myAudioTracker->saveInterval = 10000;
    testing::ClientPair controller(audioTrackerEngine.controllerClients);
    std::thread sessions(RunSessionIntervals);
    // Reading this line first makes sure the session thread has taken its start time before the
    // clock is moved on.
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966007\t250\n");
    wall.Set(noonAndSeven + 2, 999);  // 12:00:09.999: no boundary yet
    wall.Set(noonAndSeven + 3, 1);    // 12:00:10.001
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966010\t001\n");
    wall.Set(noonAndSeven + 13, 0);  // 12:00:20
    EXPECT_EQ(ReadLine(controller.peer), "START\t1599966020\t000\n");
    myAudioTracker->quit.store(1);
    sessions.join();
    // The later START lines do not move the period starts: they keep the first time, 12:00:07.
    for (int64_t start : myAudioTracker->periodStart) EXPECT_EQ(start, noonAndSeven);
    audioTrackerEngine.controllerClients.Clear();
    EXPECT_EQ(controller.ReadAll(), "");  // one line per boundary
}

TEST_F(AudioTrackerEngineTest, AConnectedControllerGetsStopAndItsConnectionCloses) {
    // A free port below 32768: the tracker's ports are 16-bit signed.
    uint16_t port = 0;
    for (int i = 0; i < 200 && port == 0; ++i) {
        // Candidates run from 20000 to 31999, which fits the cast to int16_t below. The process id
        // shifts the first one, and each further try moves on by 13.
        const auto candidate = static_cast<uint16_t>(20000 + (::getpid() * 7 + i * 13) % 12000);
        int probe = net::CreateSocket(net::SocketKind::kTcp);
        if (net::Bind(probe, {testing::kLoopback1, candidate})) port = candidate;
        // The probe must give the port up again, because the tracker binds it itself.
        net::Close(probe);
    }
    ASSERT_NE(port, 0);
    myAudioTracker->controller.port = static_cast<int16_t>(port);
    ::testing::internal::CaptureStdout();
    std::thread engine(MultiControllerThread);
    testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, port));
    // This is an EXPECT because the engine thread is already running: returning here would destroy
    // a joinable std::thread and end the whole program.
    EXPECT_GE(peer.fd, 0);
    // STOP goes to the clients in this list, so quit must wait until the connection has been
    // entered there.
    for (int i = 0; i < 500 && audioTrackerEngine.controllerClients.Count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    myAudioTracker->quit.store(1);
    engine.join();
    ::testing::internal::GetCapturedStdout();
    std::string text;
    char buffer[256];
    for (int i = 0; i < 100; ++i) {
        long n = ::recv(peer.fd, buffer, sizeof buffer, 0);
        // A result of 0 means that the tracker's end has closed and everything sent before has
        // been read.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // Only the prefix is compared, as this test runs without a manual clock and the time varies.
    EXPECT_EQ(text.rfind("STOP\t", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    // With a controller port set, two workers join the six that run with the default ports.
    EXPECT_EQ(audioTrackerEngine.workerNames.size(), 8u);
}

TEST(AudioTrackerSessionBoundary, TheFirstBoundaryIsTheNextMultipleOfTheInterval) {
    struct Case {
        int64_t start, interval, boundary;
    } cases[] = {{43207, 10, 43210}, {43210, 10, 43220}, {43219, 10, 43220}, {5, 60, 60}};
    // The boundary lies strictly after the start: 43210 is itself a multiple of 10 and still gives
    // 43220, while 43219 gives 43220 one second later.
    for (const Case& c : cases)
        EXPECT_EQ(FirstSessionBoundary(c.start, c.interval), c.boundary) << c.start;
}

}  // namespace
}  // namespace kelvora
