// The tracker's sensor-manager client: a scripted sensor manager on loopback
// drives the running tracker engine through status, start and stop.
#include "online/tracker/sensor_manager_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "analysis/tracker/audio_tracker.h"
#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "online/tracker_scene.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

// Plays the sensor manager on a loopback socket: commands go to the tracker, and its status
// replies, files, printed lines and worker states are checked. One test runs the engine through
// MultiControllerThread, from a status request to STOP, with the separation workers alongside; the
// other runs RunSensorManagerClient alone and drops its connection. Other threads set the states,
// so WaitForManager polls for them. The engine or client thread must be joined before TearDown
// destroys the tracker and the separation sockets.
constexpr char kStoppedReply[] = "id audiotracker\nTYPE audiotracker\nSTATUS Stopped\n";
constexpr char kRecordingReply[] = "id audiotracker\nTYPE audiotracker\nSTATUS Recording\n";

template <class Condition>
bool WaitForManager(Condition done, int timeoutMs = 5000) {
    // The final call to done() decides, so a condition met during the last sleep still counts. It
    // is called again after it was true and so must not change anything.
    for (int waited = 0; waited < timeoutMs && !done(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

class SensorManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->ReadConfig("");
        mySoundSepSocket.Construct();
        for (int s = 0; s < kSoundSepSockets; ++s) mySoundSepSocket[s].ReadConfig("");
    }
    void TearDown() override {
        // The workers use the sockets, so they are stopped and joined before Destroy. A test that
        // starts none leaves the ids at 0.
        for (int s = 0; s < kSoundSepSockets; ++s) {
            StopSoundSepSocket(mySoundSepSocket[s]);
            JoinWorker(separation_[s]);
        }
        mySoundSepSocket.Destroy();
        ResetTrackerPeers();
        myAudioTracker.Destroy();
        audioTrackerMode = 0;
    }

    WorkerId separation_[kSoundSepSockets] = {};
};

// Standard output of a test body; what was captured is printed again when
// the test has failed, so that the failure messages written meanwhile show.
class CapturedStdout {
  public:
    CapturedStdout() { ::testing::internal::CaptureStdout(); }
    // Ends the capture even when an ASSERT leaves the test early; after an explicit Take it
    // changes nothing, because taken_ is set.
    ~CapturedStdout() { Take(); }
    std::string Take() {
        if (taken_) return text_;
        taken_ = true;
        text_ = ::testing::internal::GetCapturedStdout();
        if (::testing::Test::HasFailure()) std::fputs(text_.c_str(), stdout);
        return text_;
    }

  private:
    bool taken_ = false;
    std::string text_;
};

// A block as the sensor manager sends it: the command and its terminator.
std::string Command(const std::string& text) {
    // The one-character string is needed: adding the literal "\0" would append nothing.
    return text + std::string(1, '\0');
}

TEST_F(SensorManagerTest, StatusStartAndStopDriveTheWholeTracker) {
    testing::TimeZone tz("Asia/Tokyo");
    testing::TempFolder folder;
    AudioTracker& t = *myAudioTracker;
    t.saveDir = folder / "results ä.x/";
    t.soundLocSave = 1;
    testing::LoopbackAcceptor manager;
    ASSERT_NE(manager.Port(), 0);
    t.sensorManager = {manager.Port(), "127.0.0.1"};
    for (int s = 0; s < kSoundSepSockets; ++s) separation_[s] = StartSoundSepSocket(s);
    // Waited for before the engine starts, or the checks at the end could pass on workers that
    // never ran.
    ASSERT_TRUE(WaitForManager([] {
        return mySoundSepSocket[0].running.load() == 1 && mySoundSepSocket[1].running.load() == 1;
    }));
    audioTrackerMode = 1;
    // Noon in Tokyo is 1599966000, so the START line carries 1599966007 and 250, and the files are
    // dated 20200913.
    clock::ManualWallClock wall(testing::kNoonTokyo + 7, 250);
    CapturedStdout captured;
    testing::CapturedStderr err;
    std::thread engine(MultiControllerThread);
    testing::ScriptedPeer peer(manager.TakeClient(5000));
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(
        WaitForManager([] { return audioTrackerEngine.sensorManager.connected.load() == 1; }));

    ASSERT_TRUE(peer.Send(Command("Request Status")));
    // The - 1 leaves out the literal's terminating NUL, which is not part of the expected reply.
    EXPECT_EQ(peer.ReadBytes(sizeof kStoppedReply - 1), kStoppedReply);

    testing::ClientPair soundLoc(audioTrackerEngine.soundLocClients);
    ASSERT_TRUE(peer.Send(Command("start\n")));
    EXPECT_TRUE(WaitForManager([&] { return t.running.load() == 1; }));
    // The session thread's START line and the separation mode in a whole
    // block, in whichever order the two threads sent them.
    const std::string start = "START\t1599966007\t250\n";
    const std::string sepMode = TrackerBlock("SEPMODE\t0\n");
    const std::string sent = testing::ReadBytes(soundLoc.peer, start.size() + sepMode.size());
    EXPECT_TRUE(sent == start + sepMode || sent == sepMode + start) << sent.substr(0, 40);
    ASSERT_TRUE(peer.Send(Command("Request Status")));
    EXPECT_EQ(peer.ReadBytes(sizeof kRecordingReply - 1), kRecordingReply);
    const WorkerId sessions = audioTrackerEngine.sessionIntervalWorker;
    EXPECT_NE(sessions, 0u);
    // A second start finds the period open.
    ASSERT_TRUE(peer.Send(Command("Start")));
    ASSERT_TRUE(peer.Send(Command("Request Status")));
    // The reply also shows that the Start sent ahead of it on this connection was handled; the
    // unchanged worker id then means that no second session began.
    EXPECT_EQ(peer.ReadBytes(sizeof kRecordingReply - 1), kRecordingReply);
    EXPECT_EQ(audioTrackerEngine.sessionIntervalWorker, sessions);
    const std::vector<std::string> files = testing::FilesUnder(t.saveDir);
    EXPECT_EQ(files.size(), 2u);  // ".ctr" and "-soundloc.txt"
    for (const std::string& f : files) EXPECT_EQ(f.rfind("20200913/20200913-", 0), 0u) << f;

    ASSERT_TRUE(peer.Send(Command("STOP")));
    // STOP alone makes the engine return; the test does not set quit itself.
    engine.join();
    EXPECT_EQ(t.quit.load(), 1);
    EXPECT_EQ(t.running.load(), 0);
    EXPECT_EQ(audioTrackerMode.load(), 0);
    EXPECT_STREQ(audioTrackerEngine.statusText, "Stopped");
    for (WorkerId id : audioTrackerEngine.workers) EXPECT_FALSE(WorkerRunning(id));
    EXPECT_FALSE(WorkerRunning(sessions));
    for (int s = 0; s < kSoundSepSockets; ++s) {
        EXPECT_EQ(mySoundSepSocket[s].active.load(), 0);
        // The separation workers may still be ending when the engine has returned, so they are
        // waited for, unlike the engine's own workers.
        EXPECT_TRUE(WaitForManager([&] { return !WorkerRunning(separation_[s]); })) << s;
    }
    EXPECT_TRUE(testing::PeerClosed(peer.Socket()));
    const std::string out = captured.Take();
    size_t starts = 0;
    for (size_t at = out.find("Received from controller: "); at != std::string::npos;
         at = out.find("Received from controller: ", at + 1))
        ++starts;
    // The three status requests print no such line. The commands are recognised in differing
    // letter case, and "start" with a trailing newline.
    EXPECT_EQ(starts, 3u) << out;  // both starts and the stop
    EXPECT_NE(out.find("Received from controller: STOP\n"), std::string::npos);
}

TEST_F(SensorManagerTest, ALostManagerIsReportedAndConnectedAgain) {
    AudioTracker& t = *myAudioTracker;
    // No engine thread runs here, so the test itself allocates the buffers and frees them once the
    // client is joined.
    t.AllocBuffers();
    testing::LoopbackAcceptor manager;
    ASSERT_NE(manager.Port(), 0);
    t.sensorManager = {manager.Port(), "127.0.0.1"};
    CapturedStdout captured;
    testing::CapturedStderr err;
    std::thread client(RunSensorManagerClient);
    {
        // Leaving this block destroys the peer and so ends the connection, which is the loss that
        // the client has to report and recover from.
        testing::ScriptedPeer first(manager.TakeClient(5000));
        ASSERT_TRUE(first.Connected());
        ASSERT_TRUE(
            WaitForManager([] { return audioTrackerEngine.sensorManager.connected.load() == 1; }));
        EXPECT_EQ(SendTrackerStatus(), static_cast<long>(sizeof kStoppedReply - 1));
        EXPECT_EQ(first.ReadBytes(sizeof kStoppedReply - 1), kStoppedReply);
    }
    testing::ScriptedPeer second(manager.TakeClient(5000));  // after 2 s
    EXPECT_TRUE(second.Connected());
    t.quit = 1;
    client.join();
    // With the client gone there is no connection, and the status call gives -1 instead of a byte
    // count.
    EXPECT_EQ(SendTrackerStatus(), -1);
    const std::string out = captured.Take();
    EXPECT_NE(out.find("[AudioTracker] Disconnected by SensorManager <127.0.0.1:" +
                       std::to_string(manager.Port()) + ">\n"),
              std::string::npos)
        << out;
    t.FreeBuffers();
}

}  // namespace
}  // namespace kelvora
