// The controller, sensor-manager and face-track clients against loopback test peers.
#include "online/tracker/controller_clients.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/output_stream_engine.h"
#include "platform/clock/clock.h"

namespace kelvora::testing {
namespace {

// Tests that need a connection run one engine client on the engine's thread and script the peer's
// side through `server_`; the others call the command and line parsers directly.
class ControllerClientsTest : public OutputStreamEngine {
  protected:
    void SetUp() override {
        OutputStreamEngine::SetUp();
        RecSound& r = engine();
        // No recognition output is wanted here. The WAV format and the folder give a period start
        // a file name to build, which tests read back from `firstFilePath`.
        r.output.format = kFormatNone;
        r.saveAudioFormat = kFormatWav;
        r.saveAudioDir = folder.Path();
        r.ResetSession(0);
    }
    void TearDown() override {
        RecSound& r = engine();
        // The flag is cleared before the endpoints are shut down, so a client woken from a blocked
        // read finds the run over instead of connecting again.
        r.runFlag = 0;
        for (SocketEndpoint* e : {&r.controller, &r.sensorManager, &r.faceTrack})
            ShutDownEndpoint(*e);
        OutputStreamEngine::TearDown();
    }
    // Points `e` at the test server and runs `body` on the engine's thread.
    void RunClient(SocketEndpoint& e, int (RecSound::*body)()) {
        // Host and port must be in place before `Start`, because the new thread reads them without
        // waiting for the test.
        e.host = "127.0.0.1";
        e.port = server_.Port();
        // `body` is captured by value: this function returns while the thread may still be
        // starting, so a reference to the parameter would dangle.
        Start([body] { (engine().*body)(); });
    }
    static bool PeriodOpen() { return engine().processingActive == 1; }
    // The face value the client thread stores (atomically) while it runs.
    static int FaceValue() { return std::atomic_ref(myFeatExtr[0].trackedFaceValue).load(); }

    // Lives as long as the test, so a client that loses its peer can come back to the same port
    // for a second `Accept`.
    LoopbackAcceptor server_;
};

TEST_F(ControllerClientsTest, AControllerStartNamesTheFilesAfterItsTimeAndStopEndsThePeriod) {
    RecSound& r = engine();
    // Format 2 is the one whose blocks are obeyed; the next test sends the same start under format
    // 1 and no period opens.
    r.controller.format = 2;
    RunClient(r.controller, &RecSound::ReceiveControllerCommands);
    ScriptedPeer controller = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(controller.Connected());
    ASSERT_TRUE(controller.Send("start 1700000000 250"));
    // The path is written on the client's thread, so it is read only once the period is seen open.
    ASSERT_TRUE(WaitFor(PeriodOpen));
    // 2023-11-15 07:13:20.250 in Tokyo.
    EXPECT_NE(r.firstFilePath.find("20231115-071320-250"), std::string::npos) << r.firstFilePath;
    ASSERT_TRUE(controller.Send("STOP"));
    EXPECT_TRUE(WaitFor([] { return !PeriodOpen(); }));
}

TEST_F(ControllerClientsTest, AControllerOfAnotherFormatReadsAndIgnoresItsBlocks) {
    RecSound& r = engine();
    r.controller.format = 1;
    RunClient(r.controller, &RecSound::ReceiveControllerCommands);
    ScriptedPeer first = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(first.Send("start 1700000000 250"));
    first.Close();
    // The engine comes back only after it has read the block and the close.
    ScriptedPeer second = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(second.Connected());
    EXPECT_FALSE(PeriodOpen());
}

TEST_F(ControllerClientsTest, TheSensorManagerIsToldTheStatusAndStartsWithTheCurrentTime) {
    RecSound& r = engine();
    // Start carries no time of its own here, so the clock is fixed before the client runs. It
    // stands 3600 s after the controller test's time, hence 08:13:20, and its 5 ms appear padded
    // as 005.
    clock::ManualWallClock wall(1700003600, 5);
    RunClient(r.sensorManager, &RecSound::ServeSensorManager);
    ScriptedPeer manager = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(manager.Connected());
    ASSERT_TRUE(manager.Send("Request Status"));
    const std::string stopped = "id audiotracker\nTYPE audiotracker\nSTATUS Stopped\n";
    EXPECT_EQ(manager.ReadBytes(stopped.size()), stopped);
    ASSERT_TRUE(manager.Send("Start"));
    // Waiting here keeps the next status request from being answered while the period is still
    // closed.
    ASSERT_TRUE(WaitFor(PeriodOpen));
    EXPECT_NE(r.firstFilePath.find("20231115-081320-005"), std::string::npos) << r.firstFilePath;
    ASSERT_TRUE(manager.Send("Request Status"));
    const std::string recording = "id audiotracker\nTYPE audiotracker\nSTATUS Recording\n";
    EXPECT_EQ(manager.ReadBytes(recording.size()), recording);
    ASSERT_TRUE(manager.Send("Stop"));
    ASSERT_TRUE(WaitFor([] { return !PeriodOpen(); }));
    ASSERT_TRUE(manager.Send("Request Status"));
    EXPECT_EQ(manager.ReadBytes(stopped.size()), stopped);
    // Start and Stop get no reply: the three status texts were read to their exact length, and
    // nothing may follow them.
    EXPECT_TRUE(manager.ExpectSilence(30));
}

TEST_F(ControllerClientsTest, WithoutAnIntervalAStartAlsoRequestsAPeriodCut) {
    RecSound& r = engine();
    r.saveIntervalMs = 0;
    // No client thread runs in this test, so the flag is set by hand, and cleared again at the
    // end.
    r.runFlag = 1;
    ApplyPeerCommand(r, "start 1700000000 250", PeerKind::kController);
    EXPECT_TRUE(PeriodOpen());
    EXPECT_EQ(r.recording.periodCutRequest, 1);
    // A start while the period runs only renews the period start.
    r.recording.periodCutRequest = 0;
    ApplyPeerCommand(r, "start 1700000100 0", PeerKind::kController);
    EXPECT_EQ(r.recording.periodStartSec, 1700000100);
    EXPECT_EQ(r.recording.periodCutRequest, 1);
    ApplyPeerCommand(r, "Start", PeerKind::kController);  // not a controller's word
    // Stop also withdraws the cut request that the second start left pending at 1.
    ApplyPeerCommand(r, "stop", PeerKind::kController);
    EXPECT_FALSE(PeriodOpen());
    EXPECT_EQ(r.recording.periodCutRequest, 0);
    r.runFlag = 0;
}

TEST_F(ControllerClientsTest, FaceTrackLinesGiveTheirHexValue) {
    struct Case {
        const char* line;
        bool ok;
        int value = 0;
        double x = 0.0, y = 0.0;
    };
    // Forty digits are more than the parser takes for one number, so the whole line is refused
    // rather than cut.
    const std::string longNumber(40, '1');
    const std::string tooLong = "W 1A a b " + longNumber + " 0.25";
    // The value is read as hex: 1A is 26 and ff is 255, while 0z stops at the z and gives 0. Tabs
    // separate as blanks do and a trailing carriage return is harmless. Another first letter or a
    // missing last number refuses the line.
    for (const Case c : {Case{"W 1A a b 0.5 0.25", true, 26, 0.5, 0.25},
                         Case{"W\tff x y -3 7\r", true, 255, -3.0, 7.0},
                         Case{"W 0z a b 1 2", true, 0, 1.0, 2.0}, Case{"V 1A a b 0.5 0.25", false},
                         Case{"W 1A a b 0.5", false}, Case{tooLong.c_str(), false}}) {
        SCOPED_TRACE(c.line);
        FaceTrackLine face;
        ASSERT_EQ(ParseFaceTrackLine(c.line, face), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(face.value, c.value);
        EXPECT_DOUBLE_EQ(face.x, c.x);
        EXPECT_DOUBLE_EQ(face.y, c.y);
    }
}

TEST_F(ControllerClientsTest, AFaceTrackerLineSplitAcrossBlocksIsReassembled) {
    RecSound& r = engine();
    r.faceTrack.format = 21;
    // A planted value that no line below yields, so the change to -1 shows that the client itself
    // clears it before any line arrives.
    myFeatExtr[0].trackedFaceValue = 3;
    RunClient(r.faceTrack, &RecSound::ReceiveFaceTrack);
    ScriptedPeer tracker = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(tracker.Connected());
    EXPECT_TRUE(WaitFor([] { return FaceValue() == -1; }));
    ASSERT_TRUE(tracker.Send("noise line\nW 1A a b 0."));
    // The pause lets the client read the first block alone, ending in the middle of a number.
    sys::SleepMs(20);
    // Joined, the pieces read "W 1A a b 0.5 0.25" and give 26. The 2B line has an overlong number
    // and must not give its 43.
    ASSERT_TRUE(tracker.Send("5 0.25\nW 2B a b " + std::string(40, '9') + " 1\n"));
    EXPECT_TRUE(WaitFor([] { return FaceValue() == 26; }));
    // A good line after the refused one shows that reading goes on: 0c is 12.
    ASSERT_TRUE(tracker.Send("W 0c a b 1 1\n"));
    EXPECT_TRUE(WaitFor([] { return FaceValue() == 12; }));
}

}  // namespace
}  // namespace kelvora::testing
