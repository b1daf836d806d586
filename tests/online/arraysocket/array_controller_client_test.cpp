// recvController against loopback fake controllers, and the handling of the
// controller's lines.
#include "online/arraysocket/array_controller_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_socket.h"
#include "platform/net/socket.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// The limit in milliseconds for a state change made by the client thread; the reconnect test
// allows twice this.
constexpr int kControllerWaitMs = 5000;

// Waits until `field` holds `value`.
bool WaitForField(const std::atomic<int>& field, int value) {
    // Polls every 2 ms and gives up with false, so a client that hangs fails the test instead of
    // blocking it. The sum counts sleeps, so the real wait can be somewhat longer.
    for (int waited = 0; waited < kControllerWaitMs; waited += 2) {
        if (field.load() == value) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// A command in a zero-padded block of its own, as a controller sends it.
std::string Block(const std::string& line) {
    std::string block = line;
    // The zeros after the newline are part of what is sent, so the tests using this also check
    // that the padding does not disturb the next command. A line longer than the block would be
    // cut.
    block.resize(kControllerBlockBytes, '\0');
    return block;
}

// Tests the controller's lines in two ways: Feed hands bytes to a parser on the test's own thread,
// while StartClient runs RecvController on client_ against a fake server. Both act on the global
// array socket, so their effects are read from its fields. Changes made by the client thread must
// be waited for.
class ArrayController : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        arrayNoiseSuppressor.Construct();
        // These arrays are globals outside the array socket, so constructing a new socket does not
        // clear what an earlier test left in them.
        for (size_t k = 0; k < targetAzimuth.size(); ++k) {
            targetAzimuth[k] = 0;
            targetElevation[k] = 0;
        }
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = 2;
        s.AllocBuffers();
        s.controllerHost = "127.0.0.1";
        parser_.emplace(s);
    }
    void TearDown() override {
        // The client thread uses both globals destroyed below, so it has to be joined first.
        StopClient();
        arrayNoiseSuppressor.Destroy();
        myArraySocket.Destroy();
    }
    // The size is passed along because a block contains zero bytes, which would end a plain C
    // string early.
    void Feed(const std::string& block) { parser_->Feed(block.data(), block.size()); }
    void StartClient(int format, uint16_t port) {
        myArraySocket->controllerFormat = format;
        myArraySocket->controllerPort = port;
        client_ = std::thread(RecvController);
    }
    void StopClient() {
        // A test may stop the client itself; TearDown's second call then finds nothing to join.
        if (!client_.joinable()) return;
        // Set before the socket is shut down and the listener woken, so that a client released
        // from a blocking call sees the request. It stays 1 afterwards, and a test that starts
        // another client must clear it.
        myArraySocket->stopRequest = 1;
        net::ShutdownField(myArraySocket->controllerSocket);
        WakeControllerListener();
        client_.join();
    }
    // The audio set records raw files of both channels into the save folder.
    void RecordRaw(int intervalMs) {
        ArraySocket& s = *myArraySocket;
        // The save folder has to exist before a recording starts, since a set whose files cannot
        // be opened is turned off. With interval -1 a recording stays one period until a new one
        // is requested.
        fs::create_directories(saveDir_);
        s.audioFiles.files.options.saveDir = saveDir_;
        s.audioFiles.files.options.format = kRecordRaw;
        s.audioFiles.files.options.channels = 2;
        s.audioFiles.saveInterval = intervalMs;
        SetArrayFileVariant(s.audioFiles);
    }
    // Second 1600000000 is 2020-09-13 12:26:40 UTC, hence the day folder's name. Before the first
    // recording the folder is missing and the count is 0.
    size_t FilesOfDay() const {
        size_t n = 0;
        if (fs::exists(saveDir_ + "20200913"))
            for ([[maybe_unused]] const auto& e : fs::directory_iterator(saveDir_ + "20200913"))
                ++n;
        return n;
    }

    testing::TempFolder tmp_;
    // File and folder names are built from local time, so the zone is fixed to make them the same
    // on any machine.
    testing::TimeZone tz_{"UTC"};
    // Uses tmp_, which must therefore be declared before it. The space and the non-ASCII letter
    // check that such paths work.
    std::string saveDir_ = tmp_.Path() + "sa ve.\xc3\xa9/";
    std::optional<ControllerLineParser> parser_;
    std::thread client_;
};

// Each field of an item against its expected value, in list order.
void ExpectFields(std::initializer_list<std::pair<double, double>> fields) {
    size_t k = 0;
    // Integers and fractions are compared as doubles, so the expected values must be exactly
    // representable, as 17.5 is.
    for (const auto& [got, expected] : fields) EXPECT_EQ(got, expected) << "field " << k++;
}

TEST(ControllerValues, TabsAndCommasEndValuesEmptyOnesAreNotCounted) {
    struct Case {
        std::string line;
        std::vector<std::string> values;
    };
    // A comma followed by a tab encloses an empty value, which is dropped: "12,\t250" gives 12 and
    // 250. A high byte at the end of the line has no partner and stays as it is.
    const Case cases[] = {
        {"SLOCM\t1\t2", {"SLOCM", "1", "2"}},
        {"SLOCM\t1\t\t2", {"SLOCM", "1", "2"}},
        {"START\t12,\t250", {"START", "12", "250"}},
        {"a,b,,c\t", {"a", "b", "c"}},
        // A byte with the high bit set takes the next one, even a tab.
        {"\x82\tx\ty", {"\x82\tx", "y"}},
        {"z\x81", {"z\x81"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitControllerValues(c.line), c.values) << c.line;
}

TEST_F(ArrayController, BgmsOnReadsAlphaAndBetaFromItsZeroPaddedBlock) {
    struct Case {
        const char* text;
        double alpha, beta;
    };
    // Each value out of range falls back on its own: alpha 20 or -3 becomes 1.0, beta 1.5 or 0
    // becomes 0.001, while the other value of the line is kept if it is valid. Alpha 10 is still
    // accepted.
    const Case cases[] = {{"BGMS ON 2.0 0.01", 2.0, 0.01},
                          {"BGMS ON 20 0.01", 1.0, 0.01},
                          {"BGMS ON 10 1.5", 10.0, 0.001},
                          {"BGMS ON -3 0", 1.0, 0.001}};
    const ArraySocket& s = *myArraySocket;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Back to 0 so that each case shows its own change to 1.
        myArraySocket->bgmsState = 0;
        testing::CapturedStderr err;
        Feed(Block(std::string(c.text) + "\n"));
        EXPECT_EQ(err.Take(), "Estimate Background MUSIC spectrum.\n");
        EXPECT_EQ(s.bgmsState, 1);
        EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsAlpha, c.alpha);
        EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsBeta, c.beta);
    }
    // Ends the estimation the last case left running, so the state goes from 1 to 2.
    Feed(Block("BGMS OFF\n"));
    EXPECT_EQ(s.bgmsState, 2);
    Feed(Block("BGMS OFF\n"));  // only an estimation in progress completes
    EXPECT_EQ(s.bgmsState, 2);
    Feed(Block("BGMS RESET\n"));
    EXPECT_EQ(s.bgmsState, 0);
}

TEST_F(ArrayController, SepmodeTakesMinusFourToZeroAndPrintsTheModeInForce) {
    ::testing::internal::CaptureStdout();
    Feed("SEPMODE\t-2\n");
    EXPECT_EQ(myArraySocket->soundSepSendMode, -2);
    Feed("SEPMODE\t3\n");
    // 3 is out of range, so the mode stays at -2, and the second printed line shows that mode and
    // not the received number.
    EXPECT_EQ(myArraySocket->soundSepSendMode, -2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Received SEPMODE: <-2>\nReceived SEPMODE: <-2>\n");
}

TEST_F(ArrayController, SlocmWithAnEmptyValueFillsTheSameFields) {
    const ArraySocket& s = *myArraySocket;
    Feed("SLOCM\t3\t1700000000\t250\t77\t2\t-450\t120\t1500\t88\t9\n");
    // The doubled tab holds an empty value; if it were counted, the time and all later fields
    // would shift by one.
    Feed("SLOCM\t3\t\t1700000000\t250\t77\t2\t-450\t120\t1500\t88\t9\n");
    ASSERT_EQ(s.slocWriteIndex, 2);
    SlocItem a = s.slocItems[0], b = s.slocItems[1];
    // The latency may differ between two lines handled one after the other, so it is left out of
    // the comparison.
    a.latencyMs = b.latencyMs = 0;
    // Compares the whole items, which also covers fields missing from the list below.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    ExpectFields({{a.reportSensorId, 3},
                  {a.timeSec, 1700000000},
                  {a.timeMs, 250},
                  {a.packetCounter, 77},
                  {a.sourceIndex, 2},
                  {a.azimuth, -450},
                  {a.elevation, 120},
                  {a.rangeMm, 1500},
                  {a.power, 88},
                  {a.targetNumber, 0},
                  {a.humanId, 0},
                  {a.slotHeld, 1}});
}

TEST_F(ArrayController, Sloc1h1FillsItsTwentyOneFieldsAndNeedsATimeStampToBeKept) {
    const ArraySocket& s = *myArraySocket;
    // Builds the same line with a chosen millisecond value, the one field that decides here
    // whether the item is kept.
    auto line = [](int ms) {
        return "SLOC1H1\t2\t41\t1700000000\t" + std::to_string(ms) +
               "\t5\t6\t-300\t70\t1900\t10\t11\t12\t13\t14\t15\t16\t17.5\t18.5\t19.5\t0.9\t1\n";
    };
    Feed(line(250));
    ASSERT_EQ(s.slocWriteIndex, 1);
    const SlocItem& item = s.slocItems[0];
    ExpectFields({{item.targetNumber, 2},
                  {item.humanId, 41},
                  {item.timeSec, 1700000000},
                  {item.timeMs, 250},
                  {item.reportSensorId, 5},
                  {item.packetCounter, 6},
                  {item.azimuth, -300},
                  {item.elevation, 70},
                  {item.rangeMm, 1900},
                  {item.personX, 10},
                  {item.personY, 11},
                  {item.personZ, 12},
                  {item.intersectionCount, 13},
                  {item.arrayX, 14},
                  {item.arrayY, 15},
                  {item.arrayZ, 16},
                  {item.arrayRotX, 17.5},
                  {item.arrayRotY, 18.5},
                  {item.arrayRotZ, 19.5},
                  {item.slotHeld, 1}});
    // The target number of the line, 2, is the index into both arrays; the entry of target 1 must
    // stay untouched.
    EXPECT_EQ(targetAzimuth[2], -300);
    EXPECT_EQ(targetElevation[2], 70);
    EXPECT_EQ(targetAzimuth[1], 0);

    Feed(line(0));
    // With 0 milliseconds the write index does not advance, so the item does not count as
    // received.
    EXPECT_EQ(s.slocWriteIndex, 1);
    EXPECT_EQ(s.slocItems[1].timeMs, 0);  // filled, and the next line overwrites it
}

TEST_F(ArrayController, DebugLevelsPrintTheReceivedReports) {
    ArraySocket& s = *myArraySocket;
    s.debugLevel = 3;
    {
        testing::CapturedStderr err;
        Feed("SLOCM\t3\t1700000000\t250\t77\t2\t-450\t120\t1500\t88\n");
        // rfind from position 0 tests for a prefix, so whatever the line prints after the range is
        // left unchecked.
        EXPECT_EQ(err.Take().rfind("[Received] SLOCM 7 0 0 1700000000 250 3 77 -450 120 1500 ", 0),
                  0u);
    }
    s.debugLevel = 4;
    ::testing::internal::CaptureStdout();
    // This line stops after the tenth value, far short of a full report, and its first nine are
    // still printed.
    Feed("SLOC1H1\t1\t41\t1700000000\t5\t5\t6\t-300\t70\t1900\t10\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Received: SLOC1H1 1 41 1700000000 5 5 6 -300 70 1900\n");
}

TEST_F(ArrayController, LinesMayArriveInPiecesAndLongLinesWrapInTheRing) {
    // Without a newline nothing is handled yet; the piece waits for the rest of its line.
    Feed("SEPM");
    // The length is given so that the appended zeros lie inside the line. They are dropped, and
    // the two pieces read as SEPMODE, a tab and -3.
    Feed(std::string("ODE\t", 4) + std::string(3, '\0') + "-3\n");
    EXPECT_EQ(myArraySocket->soundSepSendMode, -3);
    // A line longer than the ring keeps only what the ring holds of it.
    Feed(std::string(3000, 'x') + "\tSEPMODE\t-1\n");
    // The command at the end of the overlong line must not take effect, so the mode is still the
    // earlier -3.
    EXPECT_EQ(myArraySocket->soundSepSendMode, -3);
    // The newline ended the long line, so the next one starts fresh and is obeyed.
    Feed("SEPMODE\t-1\n");
    EXPECT_EQ(myArraySocket->soundSepSendMode, -1);
}

TEST_F(ArrayController, StartRecordsStartWhileRecordingRequestsAPeriodStopCloses) {
    ArraySocket& s = *myArraySocket;
    RecordRaw(-1);
    Feed(Block("START\t1600000000\t250\n"));
    EXPECT_EQ(s.recordingActive, 1);
    // One file for each of the two channels, opened by the START itself, as no saver thread runs
    // in this test.
    EXPECT_EQ(FilesOfDay(), 2u);
    EXPECT_TRUE(fs::exists(saveDir_ + "20200913/20200913-122640-250-c02.raw"));
    // Saves one hop by hand: 160 samples at 16 kHz are the 0.010 s that the list row shows below.
    SaveAudioHop(s, 0);

    Feed(Block("START\t1600000030\t500\n"));
    // While recording, START leaves just a request for the saver. Nothing here takes it, so it
    // stays 1 and no files are added.
    EXPECT_EQ(s.periodRestartRequest, 1);
    EXPECT_EQ(FilesOfDay(), 2u);  // the saver opens the next period

    ::testing::internal::CaptureStdout();
    Feed(Block("STOP\n"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Received stop time:<STOP>\n");
    EXPECT_EQ(s.recordingActive, 0);
    // The list gets a row for the first channel's file alone, although two files were recorded.
    EXPECT_EQ(testing::TempFolder::Read(saveDir_ + "soundsepdb.sql"),
              "INSERT INTO `arraydata` (`time`,`length`,`filename`,`bps`,`processed`) VALUES\n"
              "\t(1600000000.250, 0.010, \"20200913/20200913-122640-250-c01.raw\", 32000, 0),\n");
}

// A START that races the saver's period changes: both change the audio set
// under its lock (checked by the thread sanitizer).
TEST_F(ArrayController, StartsAndStopsRacingTheSaverKeepTheSetWhole) {
    ArraySocket& s = *myArraySocket;
    RecordRaw(-1);
    s.audioConnected = 1;
    std::atomic<int> feeding{1};
    std::thread feeder([&] {
        for (int h = 0; h < 3000 && feeding; ++h) {
            // Moves the write position without writing samples: the test is about the state of the
            // set, not the saved audio.
            s.ringWriteCounter = (s.ringWriteCounter + 160) % s.ringLength;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread saver(ArrayAudioSaverThread);
    for (int k = 0; k < 20; ++k) {
        // The seconds run from 1600000010 to 1600000029, so the files fall into the one day folder
        // that FilesOfDay counts.
        Feed(Block("START\t16000000" + std::to_string(10 + k) + "\t100\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // Stops after k = 4, 9, 14 and 19. The START after a stop begins a recording, and the
        // others request a new period from the running saver.
        if (k % 5 == 4) Feed(Block("STOP\n"));
    }
    // The loop's last round has already stopped the recording, so this STOP arrives with none
    // active.
    Feed(Block("STOP\n"));
    feeding = 0;
    feeder.join();
    s.stopRequest = 1;
    saver.join();
    EXPECT_EQ(s.recordingActive, 0);
    EXPECT_GE(FilesOfDay(), 2u);
    // A failed open would have switched the format to kRecordNone, so this shows that the set was
    // never turned off.
    EXPECT_EQ(s.audioFiles.files.options.format, kRecordRaw);
}

TEST_F(ArrayController, HeadDialectSendsItsTokenAndEnablesTheHeadAfterTheReply) {
    myArraySocket->controllerAuthToken = "X1";
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    ::testing::internal::CaptureStdout();
    StartClient(1, server.Port());
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    EXPECT_EQ(peer.ReadUntil("\n"), "AUTH X1\r\n");
    EXPECT_TRUE(peer.ExpectSilence(200));  // nothing before the reply
    ASSERT_TRUE(peer.Send("OK\r\n"));
    EXPECT_EQ(peer.ReadUntil("\n"), "MOVE HEAD ENABLE\r\n");
    // Stopped before the output is taken, so that everything the client thread prints is in it.
    StopClient();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Connected to Controller server <127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(out.find("AUTH ****"), std::string::npos) << out;
    EXPECT_EQ(out.find("X1"), std::string::npos) << out;
}

TEST_F(ArrayController, HeadDialectSendsTheDefaultTokenButNeverPrintsIt) {
    myArraySocket->controllerAuthToken = "QUINTAR";
    testing::LoopbackAcceptor server;
    ::testing::internal::CaptureStdout();
    StartClient(1, server.Port());
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    EXPECT_EQ(peer.ReadUntil("\n"), "AUTH QUINTAR\r\n");
    // No reply was sent, so the client is still waiting for one; StopClient has to release it from
    // that wait.
    StopClient();
    EXPECT_EQ(::testing::internal::GetCapturedStdout().find("QUINTAR"), std::string::npos);
}

TEST_F(ArrayController, HarkAndControlDialectsSendNothingAndStartAndStopRecordings) {
    ArraySocket& s = *myArraySocket;
    RecordRaw(0);
    for (int format : {3, 4}) {
        SCOPED_TRACE(format);
        // StopClient of the previous round left the request at 1, which would end the new client
        // at once.
        s.stopRequest = 0;
        testing::LoopbackAcceptor server;
        StartClient(format, server.Port());
        testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
        EXPECT_TRUE(peer.ExpectSilence(200));
        ASSERT_TRUE(peer.Send("START\t1600000000\t250\n"));
        // The line is handled on the client thread, so the field is polled; STOP is sent once the
        // recording is seen to run.
        EXPECT_TRUE(WaitForField(s.recordingActive, 1));
        ASSERT_TRUE(peer.Send("STOP\n"));
        EXPECT_TRUE(WaitForField(s.recordingActive, 0));
        StopClient();
    }
}

TEST_F(ArrayController, DataDialectWithoutSensorIdSendsAndReadsNothingUntilStop) {
    testing::LoopbackAcceptor server;
    StartClient(2, server.Port());
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    // The silence below means something only once the client has finished connecting.
    ASSERT_TRUE(WaitForField(myArraySocket->controllerConnected, 1));
    ASSERT_TRUE(peer.Send("SEPMODE\t-2\n"));
    EXPECT_TRUE(peer.ExpectSilence(300));
    // The mode would be -2 if the line had been read; with no sensor id set it keeps its initial
    // 0.
    EXPECT_EQ(myArraySocket->soundSepSendMode, 0);
    StopClient();
    EXPECT_TRUE(peer.WaitClosed());
}

TEST_F(ArrayController, DataDialectGreetsWithItsSensorAndObeysItsController) {
    ArraySocket& s = *myArraySocket;
    s.sensorId = 3;
    RecordRaw(-1);
    s.audioConnected = 1;
    // The acceptor outlives the first connection, so the client finds the same port when it comes
    // back.
    testing::LoopbackAcceptor server;
    StartClient(2, server.Port());
    testing::ScriptedPeer peer = testing::ScriptedPeer::Accept(server);
    ASSERT_TRUE(peer.Connected());
    EXPECT_EQ(peer.ReadUntil("\n"), "SENSOR\t3\t0\t0\t0\t0.000\t0.000\t0.000\n");
    EXPECT_TRUE(peer.ExpectSilence(100));  // its text only, no padding

    ASSERT_TRUE(peer.Send(Block("BGMS ON 2.0 0.01\n")));
    // Each command is waited for before the next is sent, so a failure points to the command that
    // caused it.
    ASSERT_TRUE(WaitForField(s.bgmsState, 1));
    EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsAlpha, 2.0);
    EXPECT_DOUBLE_EQ(arrayNoiseSuppressor->bnsBeta, 0.01);
    ASSERT_TRUE(peer.Send("SLOCM\t3\t1700000000\t250\t77\t2\t-450\t120\t1500\t88\n"));
    ASSERT_TRUE(WaitForField(s.slocWriteIndex, 1));
    ASSERT_TRUE(peer.Send(Block("START\t1600000000\t250\n")));
    ASSERT_TRUE(WaitForField(s.recordingActive, 1));
    // The controller goes away mid-recording: the recording ends, its sets close.
    peer.Close();
    ASSERT_TRUE(WaitForField(s.recordingActive, 0));
    ASSERT_TRUE(WaitForField(s.controllerConnected, 0));
    // Read after the connection field has fallen to 0, when the client is done with closing the
    // recording.
    EXPECT_FALSE(s.audioFiles.files.ChannelOpen(0));
    EXPECT_TRUE(fs::exists(saveDir_ + "20200913/20200913-122640-250-c01.raw"));

    // 2 s later the client connects again, with an empty target ring, and greets anew.
    testing::ScriptedPeer again = testing::ScriptedPeer::Accept(server, 2 * kControllerWaitMs);
    ASSERT_TRUE(again.Connected());
    EXPECT_EQ(again.ReadUntil("\n"), "SENSOR\t3\t0\t0\t0\t0.000\t0.000\t0.000\n");
    // The report received on the first connection had moved the index to 1 and filled slot 0; both
    // must be cleared for the new connection.
    EXPECT_EQ(s.slocWriteIndex, 0);
    EXPECT_EQ(s.slocItems[0].timeSec, 0);
}

}  // namespace
}  // namespace kelvora
