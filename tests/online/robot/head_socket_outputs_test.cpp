// A running head socket against scripted loopback peers: its head output in
// each format, the connection keepers, the controller and the dated head
// data files. The sensor is a pseudo-terminal (it opens the port); the ring
// is filled by ticking the sampling timer under a manual driver with angles
// the test sets, at times of a manual wall clock.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/worker_registry.h"
#include "online/head_samples.h"
#include "online/robot/head_output_lines.h"
#include "online/robot/head_socket.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/timer/manual_timer_driver.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"
#include "support/loopback_peers.h"
#include "support/pseudo_terminal.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CountOf, testing::kPeerWaitMs, testing::LoopbackAcceptor, testing::ScriptedPeer;

// 2020-03-12 14:15:03 UTC.
constexpr int64_t kOutputsStart = 1584022503;

std::mutex waitsMutex;
std::vector<int> waits;

// Records a reconnection wait instead of sleeping through it.
void RecordWait(HeadSocket&, int ms) {
    {
        std::lock_guard lock(waitsMutex);
        waits.push_back(ms);
    }
    sys::SleepMs(1);
}

std::vector<int> WaitsSoFar() {
    std::lock_guard lock(waitsMutex);
    return waits;
}

bool WaitForOutputs(const std::function<bool()>& done) {
    for (int waited = 0; waited < kPeerWaitMs && !done(); waited += 2) sys::SleepMs(2);
    return done();
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The text of a head data file holds only whole sample lines: each reads
// back as seconds, milliseconds and three angles and prints back the same.
bool AllSampleLines(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;
        const std::string line = text.substr(at, end + 1 - at);
        unsigned seconds = 0;
        int ms = 0, a1 = 0, a2 = 0, a3 = 0;
        if (std::sscanf(line.c_str(), "%u.%d\t%d\t%d\t%d", &seconds, &ms, &a1, &a2, &a3) != 5)
            return false;
        if (HeadSampleTextLine(testing::MakeHeadSample(seconds, ms, a1, a2, a3)) != line)
            return false;
        at = end + 1;
    }
    return true;
}

class HeadSocketOutputs : public ::testing::Test {
  protected:
    void SetUp() override {
        myHeadSocket.Construct();
        workersBefore_ = RunningWorkerCount();
        savedWait_ = headSocketWait;
        headSocketWait = RecordWait;
        std::lock_guard lock(waitsMutex);
        waits.clear();
    }
    void TearDown() override {
        StopHeadSocket(0);
        headSocketWait = savedWait_;
        EXPECT_EQ(RunningWorkerCount(), workersBefore_);
        myHeadSocket.Destroy();
    }
    static HeadSocket& s() { return myHeadSocket[0]; }

    // Starts relay 0 with `settings`, the sensor on the pseudo-terminal, and
    // returns once its port is open.
    void Start(const std::string& settings) {
        ASSERT_TRUE(pty_.Ok());
        const std::string config = folder_.Write(
            "config-headsocket1.txt",
            "[head input format]\nserial\n[headangle com]\n" + pty_.SlavePath() + "\n" + settings);
        ASSERT_EQ(StartHeadSocket(0, config), 0);
        ASSERT_EQ(pty_.ReadMaster(1, kPeerWaitMs), "S");
        ASSERT_TRUE(WaitForOutputs([] { return s().serialOpen == 1 && s().timerId != 0; }));
    }
    // One sampling tick with these angles.
    void Sample(int a1, int a2, int a3) {
        s().angles[0] = a1;
        s().angles[1] = a2;
        s().angles[2] = a3;
        ASSERT_TRUE(driver_.Tick(s().timerId));
    }
    // Ticks (angles 0, 0, 0) until the peer gets a sample's `bytes`: from
    // then on the sender reads every new slot.
    bool PrimeSender(ScriptedPeer& peer, size_t bytes) {
        for (int i = 0; i < 250; ++i) {
            Sample(0, 0, 0);
            if (peer.ReadBytes(bytes, 20)) return true;
        }
        return false;
    }
    // Ticks (angles 0, 0, 0) until the file has a line: from then on the
    // saver writes every new slot.
    bool PrimeSaver(const std::string& file) {
        for (int i = 0; i < 250; ++i) {
            Sample(0, 0, 0);
            if (WaitForText(
                    file, [](const std::string& t) { return !t.empty(); }, 20))
                return true;
        }
        return false;
    }
    template <class Done>
    static bool WaitForText(const std::string& file, Done done, int timeoutMs = kPeerWaitMs) {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            if (done(testing::TempFolder::Read(file))) return true;
            sys::SleepMs(2);
        }
        return done(testing::TempFolder::Read(file));
    }
    // Starts relay 0 saving `format` files of one minute without a
    // controller at 10:15:42.500 (UTC); the first file's path without its
    // extension is returned once it is open.
    std::string StartMinuteSaving(const std::string& format) {
        const std::string dir = SaveDir();
        wall_.Set(1584008142, 500);
        // Without a controller, saving starts when the sensor's port opens.
        Start("[save head format]\n" + format + "\n[save head dir]\n" + dir +
              "\n[save time interval]\n60000\n");
        EXPECT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
        return dir + "20200312/20200312-101542-500";
    }
    // Samples `last` (the last line of `first`), then `next`, which opens
    // `second` as its first line.
    void ExpectFileChange(const std::string& first, const HeadSample& last,
                          const std::string& second, const HeadSample& next) {
        const std::string lastLine = HeadSampleTextLine(last);
        const std::string nextLine = HeadSampleTextLine(next);
        wall_.Set(last.seconds, last.ms);
        Sample(last.yaw, last.pitch, last.roll);
        ASSERT_TRUE(
            WaitForText(first, [&](const std::string& t) { return EndsWith(t, lastLine); }));
        wall_.Set(next.seconds, next.ms);
        Sample(next.yaw, next.pitch, next.roll);
        EXPECT_TRUE(WaitForText(second, [&](const std::string& t) { return t == nextLine; }));
        EXPECT_TRUE(EndsWith(testing::TempFolder::Read(first), lastLine));
    }
    // The save folder, with a blank, a dot and a non-ASCII letter.
    std::string SaveDir() {
        const std::string dir = folder_.Path() + "head d\xc3\xa4ta.x/";
        fs::create_directories(dir);
        return dir;
    }
    // Starts relay 0 sending `format` (with `settings`) to the test's head
    // output server; the server's side is returned once the output connected.
    ScriptedPeer StartWithOutput(const std::string& format, const std::string& settings = "") {
        EXPECT_NE(output_.Port(), 0);
        Start("[head output format]\n" + format + "\n" + settings +
              ClientSettings("head output", output_.Port()));
        ScriptedPeer peer(output_.TakeClient(kPeerWaitMs));
        EXPECT_TRUE(peer.Connected());
        EXPECT_TRUE(WaitForOutputs([] { return s().headOutputConnected == 1; }));
        return peer;
    }
    // Starts relay 0 saving text files into `dir`, with `settings` and a
    // controller that connects to the test's server; the controller's side
    // of the connection is returned.
    ScriptedPeer StartWithController(const std::string& dir, const std::string& settings) {
        EXPECT_NE(controller_.Port(), 0);
        Start("[save head format]\ntxt\n[save head dir]\n" + dir + "\n" + settings +
              ClientSettings("controller", controller_.Port()));
        ScriptedPeer peer(controller_.TakeClient(kPeerWaitMs));
        EXPECT_TRUE(peer.Connected());
        return peer;
    }
    // Starts relay 0 listening for its controller with "[allowed peers]"
    // `allowed`; a controller connects from loopback and is kept or refused.
    void ListenForController(const std::string& allowed, bool accepted) {
        const uint16_t port = testing::FreePort();  // free a moment ago
        ASSERT_NE(port, 0);
        testing::CapturedStderr err;
        Start("[controller format]\ncontrol\n[controller port]\n" + std::to_string(port) +
              "\n[allowed peers]\n" + allowed + "\n");
        ScriptedPeer peer = ScriptedPeer::Connect(port);
        ASSERT_TRUE(peer.Connected());
        if (accepted) {
            ASSERT_TRUE(WaitForOutputs([] { return s().controllerConnected == 1; }));
            ASSERT_TRUE(peer.Send("START 1584022503 250"));
            EXPECT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
        } else {
            EXPECT_TRUE(peer.WaitClosed());
            EXPECT_EQ(s().controllerConnected, 0);
        }
        StopHeadSocket(0);
        const std::string text = err.Take();
        const size_t refusals = accepted ? 0 : 1;
        EXPECT_EQ(CountOf(text, "\"[allowed peers]\" in config-headsocket1.txt"), refusals) << text;
        EXPECT_EQ(CountOf(text, "[Headsocket]"), refusals) << text;
        EXPECT_EQ(CountOf(text, "Accepted connection from Port [" + std::to_string(port) + "]"),
                  1 - refusals)
            << text;
    }
    static std::string ClientSettings(const char* endpoint, uint16_t port) {
        return std::string("[") + endpoint + " host]\n127.0.0.1\n[" + endpoint + " port]\n" +
               std::to_string(port) + "\n";
    }

    testing::TimeZone utc_{"UTC"};  // the file names below are in UTC
    testing::TempFolder folder_;
    testing::PseudoTerminal pty_;
    timer::ManualTimerDriver driver_;
    clock::ManualWallClock wall_{kOutputsStart, 250};
    LoopbackAcceptor controller_;
    LoopbackAcceptor output_;
    int workersBefore_ = 0;
    void (*savedWait_)(HeadSocket&, int) = nullptr;
};

TEST_F(HeadSocketOutputs, DataOutputSendsOneHeadBlockPerSample) {
    testing::CurrentFolder here(folder_.Path());
    ScriptedPeer peer = StartWithOutput("data", "[debug]\nyes\n");
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(PrimeSender(peer, kHeadBlockBytes));

    wall_.Set(kOutputsStart + 1, 7);
    Sample(3, -45, -12);
    wall_.Set(kOutputsStart + 1, 37);
    Sample(4, 5, 6);
    const std::string first = "HEAD\t1584022504\t7\t3\t-45\t-12\n";
    const std::string second = "HEAD\t1584022504\t37\t4\t5\t6\n";
    EXPECT_EQ(peer.ReadBytes(kHeadBlockBytes),
              first + std::string(kHeadBlockBytes - first.size(), '\0'));
    EXPECT_EQ(peer.ReadBytes(kHeadBlockBytes),
              second + std::string(kHeadBlockBytes - second.size(), '\0'));
    EXPECT_TRUE(peer.ExpectSilence(50));

    StopHeadSocket(0);  // closes the debug file
    EXPECT_TRUE(
        EndsWith(testing::TempFolder::Read(folder_ / "testsendheaddata.txt"), first + second));
}

TEST_F(HeadSocketOutputs, RobotHeadsGetTheirAxisCommands) {
    const struct {
        const char* format;
        int a1, a2, a3;
        const char* expected;
    } cases[] = {
        {"tomsa", 0, 0, 0,
         "moveaxis 15 190 5 50\r\nmoveaxis 16 127 5 50\r\nmoveaxis 14 127 5 50\r\n"},
        {"tomsa", 0, 30, 0,
         "moveaxis 15 255 5 50\r\nmoveaxis 16 127 5 50\r\nmoveaxis 14 127 5 50\r\n"},
        {"android", 12, 0, 0,
         "moveaxis 17 100 5 50\r\nmoveaxis 16 127 5 50\r\nmoveaxis 14 254 5 50\r\n"
         "moveaxis 15 0 5 50\r\n"},
        {"bimmo1", 0, 0, 0,
         "moveaxis 14 190 5 50\r\nmoveaxis 15 127 5 50\r\nmoveaxis 13 127 5 50\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.a2));
        ScriptedPeer peer = StartWithOutput(c.format);
        ASSERT_TRUE(peer.Connected());
        size_t primeBytes = 0;
        for (const HeadAxisCommand& a : HeadAxisCommands(s().headOutputFormat, HeadSample{}))
            primeBytes += AxisCommandLine(a).size();
        ASSERT_TRUE(PrimeSender(peer, primeBytes));

        Sample(c.a1, c.a2, c.a3);
        const std::string expected = c.expected;
        EXPECT_EQ(peer.ReadBytes(expected.size()), expected);
        EXPECT_TRUE(peer.ExpectSilence(50));
        StopHeadSocket(0);
    }
}

TEST_F(HeadSocketOutputs, PendrockKeepsTheOutputOpenAndSendsNothing) {
    ScriptedPeer peer = StartWithOutput("pendrock");
    ASSERT_TRUE(peer.Connected());
    for (int i = 0; i < 5; ++i) Sample(10, 20, 30);
    EXPECT_TRUE(WaitForOutputs([] { return s().writeIndex >= 5; }));
    EXPECT_TRUE(peer.ExpectSilence(200));
    EXPECT_EQ(s().headOutputConnected, 1);
}

TEST_F(HeadSocketOutputs, AKeeperConnectsAgainAfterTheWaitThatFollowsALoss) {
    const struct {
        const char* settings;
        const char* endpoint;
        const char* message;
        std::atomic<int32_t> HeadSocket::*connected;
    } cases[] = {
        {"[head output format]\npendrock\n", "head output",
         "[Headsocket] Disconnected by HeadSocket.\n", &HeadSocket::headOutputConnected},
        {"[head input format]\ndata\n", "head input", "[Headsocket] Disconnected by HeadInput.\n",
         &HeadSocket::headInputConnected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.endpoint);
        LoopbackAcceptor server;
        ASSERT_NE(server.Port(), 0);
        // A "data" input has no sensor: the relay is started without one.
        const std::string config = folder_.Write(
            "config-headsocket1.txt", c.settings + ClientSettings(c.endpoint, server.Port()));
        ASSERT_EQ(StartHeadSocket(0, config), 0);
        ScriptedPeer first(server.TakeClient(kPeerWaitMs));
        ASSERT_TRUE(first.Connected());
        HeadSocket& r = s();
        ASSERT_TRUE(WaitForOutputs([&] { return (r.*c.connected) == 1; }));
        EXPECT_TRUE(first.Send("dropped by the keeper"));
        EXPECT_TRUE(WaitsSoFar().empty());

        ::testing::internal::CaptureStdout();
        first.Close();
        ScriptedPeer second(server.TakeClient(kPeerWaitMs));
        const std::string out = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(second.Connected());
        EXPECT_EQ(WaitsSoFar(), std::vector<int>{200});
        EXPECT_EQ(CountOf(out, c.message), 1u);
        EXPECT_TRUE(WaitForOutputs([&] { return (r.*c.connected) == 1; }));
        StopHeadSocket(0);
        std::lock_guard lock(waitsMutex);
        waits.clear();
    }
}

TEST_F(HeadSocketOutputs, TheControllersStartNamesTheFileAndItsStopClosesIt) {
    const std::string dir = SaveDir();
    ScriptedPeer peer = StartWithController(dir, "[controller format]\ncontrol\n");
    ASSERT_TRUE(peer.Connected());
    ASSERT_TRUE(WaitForOutputs([] { return s().controllerConnected == 1; }));
    EXPECT_EQ(s().saving, 0);  // no interval-free start without the controller

    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(peer.Send("START 1584022503 250"));
    ASSERT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
    const std::string file = dir + "20200312/20200312-141503-250.txt";
    ASSERT_TRUE(fs::exists(file));
    ASSERT_TRUE(PrimeSaver(file));
    wall_.Set(kOutputsStart + 1, 30);
    Sample(3, -45, -12);
    EXPECT_TRUE(WaitForText(
        file, [](const std::string& t) { return EndsWith(t, "1584022504.030\t3\t-45\t-12\n"); }));

    ASSERT_TRUE(peer.Send("STOP"));
    ASSERT_TRUE(WaitForOutputs([] { return s().saving == 0; }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Received start time: <START 1584022503 250>\n"), 1u);
    // Printed when the file opens and again when the stop closes it.
    EXPECT_EQ(CountOf(out, "filebase: [20200312-141503-250]\n"), 2u);
    EXPECT_EQ(s().controllerStartSec, kOutputsStart);
    EXPECT_EQ(s().controllerStartMs, 250);
    EXPECT_FALSE(s().recorder.SingleFileOpen());
    const std::string text = testing::TempFolder::Read(file);
    EXPECT_TRUE(AllSampleLines(text)) << text;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "20200312"), fs::directory_iterator()), 1);
}

TEST_F(HeadSocketOutputs, FilesChangeAtWholePeriodsOfTheSaveInterval) {
    const std::string first = StartMinuteSaving("txt") + ".txt";
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(PrimeSaver(first));
    const std::string second = fs::path(first).parent_path() / "20200312-101600-000.txt";
    // 10:15:59.970 is the last sample of the first minute, 10:16:00.020 the
    // first of the next.
    ExpectFileChange(first, testing::MakeHeadSample(1584008159, 970, 1, 2, 3), second,
                     testing::MakeHeadSample(1584008160, 20, 4, 5, 6));
    EXPECT_EQ(testing::TempFolder::Read(second), "1584008160.020\t4\t5\t6\n");
}

TEST_F(HeadSocketOutputs, BinaryHeadFilesChangeLikeTextFilesButHoldNoRecord) {
    const std::string first = StartMinuteSaving("bin") + ".bin";
    ASSERT_TRUE(fs::exists(first));
    wall_.Set(1584008160, 20);  // 10:16:00.020
    const std::string second = fs::path(first).parent_path() / "20200312-101600-000.bin";
    for (int i = 0; i < 250 && !fs::exists(second); ++i) {
        Sample(1, 2, 3);
        sys::SleepMs(20);
    }
    ASSERT_TRUE(fs::exists(second));
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(fs::file_size(second), 0u);
}

TEST_F(HeadSocketOutputs, WithIntervalMinusOneALaterStartChangesTheFileAtItsSecond) {
    const std::string dir = SaveDir();
    ScriptedPeer peer =
        StartWithController(dir, "[save time interval]\n-5\n[controller format]\nsync\n");
    ASSERT_TRUE(peer.Connected());
    ASSERT_EQ(s().saveInterval, -1);
    ASSERT_TRUE(peer.Send("START 1584022503 250"));
    ASSERT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
    const std::string first = dir + "20200312/20200312-141503-250.txt";
    ASSERT_TRUE(PrimeSaver(first));

    ASSERT_TRUE(peer.Send("START 1584022510 500"));
    ASSERT_TRUE(WaitForOutputs([] { return s().controllerStartSec == kOutputsStart + 7; }));
    // A sample before that second stays in the first file.
    ExpectFileChange(first, testing::MakeHeadSample(kOutputsStart + 6, 900, 1, 1, 1),
                     dir + "20200312/20200312-141510-500.txt",
                     testing::MakeHeadSample(kOutputsStart + 7, 100, 2, 2, 2));
}

TEST_F(HeadSocketOutputs, AFolderThatCannotBeWrittenIsReportedOnceAndNoFileFollows) {
    const std::string dir = folder_.Path() + "no such folder/";
    ScriptedPeer peer = StartWithController(dir, "[controller format]\ncontrol\n");
    ASSERT_TRUE(peer.Connected());
    testing::CapturedStderr err;
    const struct {
        const char* message;
        int32_t saving;
    } steps[] = {{"START 1584022503 250", 1}, {"STOP", 0}, {"START 1584022600 0", 1}};
    for (const auto& step : steps) {
        ASSERT_TRUE(peer.Send(step.message));
        ASSERT_TRUE(WaitForOutputs([&] { return s().saving == step.saving; })) << step.message;
    }
    for (int i = 0; i < 3; ++i) Sample(1, 2, 3);
    EXPECT_TRUE(WaitForOutputs([] { return s().writeIndex >= 3; }));
    StopHeadSocket(0);
    const std::string text = err.Take();
    EXPECT_EQ(CountOf(text, "Couldn't open "), 1u) << text;
    EXPECT_EQ(CountOf(text, dir + "20200312/20200312-141503-250.txt!!\n"), 1u) << text;
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(s().recorder.options.format, kRecordNone);
}

TEST_F(HeadSocketOutputs, AStartThatIsNoTimeIsDroppedWithOneLine) {
    const std::string dir = SaveDir();
    ScriptedPeer peer = StartWithController(dir, "[controller format]\ncontrol\n");
    ASSERT_TRUE(peer.Connected());
    const std::string bad[] = {
        "START " + std::string(100, '1') + " 250",
        "START 15840x2503 250",
        "START 1584022503",
        "START 1584022503 250" + std::string(70, '0'),
    };
    testing::CapturedStderr err;
    for (const std::string& message : bad) {
        ASSERT_TRUE(peer.Send(message));
        // Keeps the next message out of this one's receive.
        EXPECT_TRUE(peer.ExpectSilence(150));
    }
    EXPECT_EQ(s().saving, 0);
    EXPECT_EQ(s().controllerStartSec, 0);
    const std::string text = err.Take();
    EXPECT_EQ(CountOf(text, "[Headsocket] START message dropped"), 4u) << text;
    EXPECT_EQ(CountOf(text, "\n"), 4u) << text;
    EXPECT_FALSE(fs::exists(dir + "20200312"));
    // The client still takes a well-formed start.
    ASSERT_TRUE(peer.Send("START 1584022503 250"));
    EXPECT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
    EXPECT_TRUE(fs::exists(dir + "20200312/20200312-141503-250.txt"));
}

TEST_F(HeadSocketOutputs, AListeningControllerAcceptsOnlyAllowedPeers) {
    {
        // The range is setting text only; the peer still connects from loopback.
        SCOPED_TRACE("a range without loopback");
        ListenForController("10.0.0.0/8", false);
    }
    SCOPED_TRACE("loopback itself");
    ListenForController("127.0.0.1", true);
}

// Starts and stops from the controller while the saver writes samples and
// changes files at every ten seconds of a clock that moves a second per
// tick: the recorder is changed under one lock, and every file holds whole
// sample lines.
TEST_F(HeadSocketOutputs, StartsAndStopsRaceTheSaversFileChanges) {
    const std::string dir = SaveDir();
    ScriptedPeer peer =
        StartWithController(dir, "[save time interval]\n10000\n[controller format]\ncontrol\n");
    ASSERT_TRUE(peer.Connected());
    ::testing::internal::CaptureStdout();
    // Each message is taken before the next is sent, so none merges with
    // another; samples four seconds apart follow each start.
    int64_t t = kOutputsStart;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(peer.Send("START " + std::to_string(t) + " 0"));
        ASSERT_TRUE(WaitForOutputs([] { return s().saving == 1; }));
        for (int k = 0; k < 4; ++k) {
            wall_.Set(++t, 0);
            Sample(k, -k, i % 180);
        }
        ASSERT_TRUE(peer.Send("STOP"));
        ASSERT_TRUE(WaitForOutputs([] { return s().saving == 0; }));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(CountOf(out, "Received start time: <START "), 1000u);
    EXPECT_EQ(CountOf(out, "filebase: ["), 2000u);  // each start and each stop
    StopHeadSocket(0);
    int files = 0;
    size_t lines = 0;
    for (const auto& e : fs::directory_iterator(dir + "20200312")) {
        ++files;
        const std::string text = testing::TempFolder::Read(e.path().string());
        EXPECT_TRUE(AllSampleLines(text)) << e.path();
        lines += CountOf(text, "\n");
    }
    // A file per start (their seconds end in an odd digit, so no change of
    // files at a ten-second boundary names one of them), and the saver wrote
    // between the starts and stops.
    EXPECT_GE(files, 1000);
    EXPECT_GT(lines, 0u);
}

}  // namespace
}  // namespace kelvora
