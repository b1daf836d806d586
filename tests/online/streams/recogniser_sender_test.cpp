// The recogniser sender against a loopback test recogniser, and its tools.
#include "online/streams/recogniser_sender.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "online/empty_record.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora::testing {
namespace {

// Drives the recogniser sender over a loopback connection and checks packet order, byte order, its
// tool processes and its threads. Some tests connect by hand, set a frame range and the running
// flag and send on their own thread; others start a thread function that launches the tools,
// connects, sends and cleans up. An utterance goes out as two opening packets, its audio and a
// closing pair, all of one size. The sender's state and hooks live outside the fixture, and status
// texts are collected in this list.
std::vector<std::string> reports;

class RecogniserSenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The long waits of the sender (connection retries, the tools' time)
        // shrink; the audio pacing stays.
        InstallRecognizerSleep([](int ms) { sys::SleepMs(std::min(ms, 10)); });
        InstallRecognizerStatusReport([](const std::string& text) { reports.push_back(text); });
        // The list outlives a test, so it is emptied before each one.
        reports.clear();
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, 16000.0f);
        ResizeSignalBuffers(rec, 16000);
        rec.nstotal = 16000;
        // Sample i is i - 300, so a value gives its position, and the start of the signal is
        // negative.
        for (int i = 0; i < 16000; ++i)
            rec.samples[static_cast<size_t>(i)] = static_cast<int16_t>(i - 300);
    }
    void TearDown() override {
        // The order matters: clearing the flag lets the sending loop finish, and joining makes
        // sure that no thread still uses the connection, tools or hooks that are taken away next.
        recognizerRunning = 0;
        JoinRecognizerThread();
        CloseRecognizer();
        KillRecognizerTools();
        SetRecognizerTools(1, {});
        SetRecognizerTools(2, {});
        InstallRecognizerSleep(nullptr);
        InstallRecognizerStatusReport(nullptr);
        // A test may have pointed the sender at its own port; the default goes back for the next
        // one.
        SetRecognizerPort(kRecognizerPort);
        labelTiers[0].Free();
        nLabelTiers = 0;
        curLabelTier = 0;
        EmptyRecord(myFeatExtr[0]);
    }
    // Connects the sender to a test recogniser with `channels` channels.
    ScriptedPeer Connect(int channels) {
        // The channel count fixes the packet size, 4 + 320 bytes per channel: 324 for one, 2564
        // for eight.
        EXPECT_EQ(ConnectRecognizer(server_.Port(), channels), 0);
        return ScriptedPeer::Accept(server_);
    }
    // The types (byte 3) of the packets of `bytes` bytes that arrive until the
    // closing pair has come `closings` times.
    static std::vector<int> ReadTypes(ScriptedPeer& peer, size_t bytes, int closings = 1) {
        std::vector<int> types;
        while (closings > 0) {
            const std::optional<std::string> p = peer.ReadBytes(bytes);
            // When no packet comes, the types read so far are returned, so a short stream fails
            // the comparison instead of looping forever.
            if (!p) break;
            types.push_back(static_cast<uint8_t>((*p)[3]));
            // The line feed is the second packet of the closing pair, so counting it counts
            // finished utterances.
            if (types.back() == kRecogLineFeed) --closings;
        }
        return types;
    }
    static std::string Tool(const std::string& log, const std::string& tag) {
        // Program and log path are quoted because they may contain blanks. The tag is left bare,
        // so a test can pass several arguments or quotes of its own.
        return "\"" FAKE_RECOGNIZER_TOOL "\" \"" + log + "\" " + tag;
    }
    static std::vector<std::string> Lines(const std::string& path) {
        // A file that doesn't exist yet simply gives no lines, so polling may begin before a tool
        // has created it.
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    static bool WaitForLines(const std::string& path, size_t count) {
        // Polls for up to 1000 x 5 ms, about 5 s.
        for (int i = 0; i < 1000 && Lines(path).size() < count; ++i) sys::SleepMs(5);
        return Lines(path).size() >= count;
    }

    LoopbackAcceptor server_;
    TempFolder folder_;
};

void AddRecogniserLabel(float ti, float tf, const char* text) {
    LabelTier& t = labelTiers[0];
    // The first label allocates room for eight, since TearDown frees the tier after each test.
    if (t.capacity == 0) t.Allocate(8);
    const size_t i = static_cast<size_t>(t.nLabels++);
    t.ti[i] = ti;
    t.tf[i] = tf;
    t.text1[i] = text;
    nLabelTiers = 1;
}

// The end of the range is exclusive: 60 - 10 = 50 audio packets, with two packets before and two
// after them.
TEST_F(RecogniserSenderTest, HalfASecondWithoutLabelsIsFiftyAudioPacketsInOneUtterance) {
    ScriptedPeer recogniser = Connect(1);
    ASSERT_TRUE(recogniser.Connected());
    SetRecognizerRange(10, 60);
    // Set by hand because this test calls the sender directly; StartRecognizerThread sets the flag
    // itself.
    recognizerRunning = 1;
    SendRangeToRecognizer();
    std::vector<int> expected = {kRecogTof, kRecogStart};
    expected.insert(expected.end(), 50, kRecogAudio);
    expected.insert(expected.end(), {kRecogEnd, kRecogLineFeed});
    EXPECT_EQ(ReadTypes(recogniser, 324), expected);
    EXPECT_TRUE(recogniser.ExpectSilence(30));
}

// Frame 2 starts at sample 320, whose value is 320 - 300 = 20, sent as 00 14. The last sample of
// the packet is 179.
TEST_F(RecogniserSenderTest, AudioSamplesAreBigEndian) {
    ScriptedPeer recogniser = Connect(1);
    ASSERT_TRUE(recogniser.Connected());
    SetRecognizerRange(2, 3);
    recognizerRunning = 1;
    SendRangeToRecognizer();
    // Skips the two opening packets.
    ASSERT_TRUE(recogniser.ReadBytes(2 * 324).has_value());
    const std::optional<std::string> p = recogniser.ReadBytes(324);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ((*p)[3], 0);
    for (int i : {0, 159}) {
        // The bytes become unsigned first: a char may be signed, and a negative low byte would
        // overwrite the high one in the OR.
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>((*p)[4 + 2 * i]) << 8 |
                                               static_cast<uint8_t>((*p)[5 + 2 * i]));
        EXPECT_EQ(v, 320 + i - 300);
    }
}

// The pause takes frames 20 to 30 inclusive. So 20 packets, frames 0 to 19, go before it and 19,
// frames 31 to 49, after it, each run in an utterance of its own.
TEST_F(RecogniserSenderTest, APauseLabelClosesTheUtteranceAndOpensTheNext) {
    AddRecogniserLabel(0.0f, 0.2f, "a");
    AddRecogniserLabel(0.2f, 0.3f, "-pause");
    AddRecogniserLabel(0.3f, 0.5f, "b");
    ScriptedPeer recogniser = Connect(1);
    ASSERT_TRUE(recogniser.Connected());
    SetRecognizerRange(0, 50);
    recognizerRunning = 1;
    SendRangeToRecognizer();
    // Frames 20 .. 30 are the pause.
    std::vector<int> expected = {kRecogTof, kRecogStart};
    expected.insert(expected.end(), 20, kRecogAudio);
    expected.insert(expected.end(), {kRecogEnd, kRecogLineFeed, kRecogTof, kRecogStart});
    expected.insert(expected.end(), 19, kRecogAudio);
    expected.insert(expected.end(), {kRecogEnd, kRecogLineFeed});
    // Two closings are awaited, since the first line feed ends only the first utterance.
    EXPECT_EQ(ReadTypes(recogniser, 324, 2), expected);
}

// Samples are ordered by time first and then by channel: sample i of channel c is at byte 4 + 2(8i
// + c). A value is 1000c plus its index, and frame 1 starts at 160, so channel 7 begins with 7160
// and sample 159 of channel 3 is 3000 + 160 + 159 = 3319.
TEST_F(RecogniserSenderTest, EightChannelPacketsInterleaveTheArrayChannels) {
    myMicArray.Construct();
    MicArray& a = myMicArray[0];
    a.signals.assign(8, std::vector<int16_t>(1000, 0));
    for (int c = 0; c < 8; ++c)
        for (int i = 0; i < 1000; ++i)
            a.signals[c][static_cast<size_t>(i)] = static_cast<int16_t>(1000 * c + i);
    ScriptedPeer recogniser = Connect(8);
    ASSERT_TRUE(recogniser.Connected());
    SetRecognizerRange(1, 2);
    recognizerRunning = 1;
    SendRangeToRecognizer();
    // The opening packets have the full eight-channel length too, though they carry no audio.
    ASSERT_TRUE(recogniser.ReadBytes(2 * 2564).has_value());
    const std::optional<std::string> p = recogniser.ReadBytes(2564);
    ASSERT_TRUE(p.has_value());
    auto sample = [&](int i, int c) {
        const size_t at = 4 + 2 * static_cast<size_t>(8 * i + c);
        return static_cast<int16_t>(static_cast<uint8_t>((*p)[at]) << 8 |
                                    static_cast<uint8_t>((*p)[at + 1]));
    };
    EXPECT_EQ(sample(0, 0), 160);
    EXPECT_EQ(sample(0, 7), 7160);
    EXPECT_EQ(sample(159, 3), 3319);
    EXPECT_EQ(ReadTypes(recogniser, 2564), (std::vector<int>{kRecogEnd, kRecogLineFeed}));
    myMicArray.Destroy();
}

// The text $HOME;x must arrive unchanged, since a shell would expand the variable and split at the
// semicolon. Quotes group words and are removed. Each log line ends with the tool's working
// folder, expected to be the one the program lies in.
TEST_F(RecogniserSenderTest, ToolsStartInTheirFolderWithoutAShellAndAreEnded) {
    const std::string log = folder_.Path() + "tools.log";
    SetRecognizerTools(1, {Tool(log, "first \"two words\""), Tool(log, "second $HOME;x")});
    const int last = LaunchRecognizerTools();
    ASSERT_GT(last, 0);
    ASSERT_TRUE(WaitForLines(log, 2));
    std::vector<std::string> lines = Lines(log);
    // The two processes run side by side, so the order of their lines isn't fixed.
    std::sort(lines.begin(), lines.end());
    const std::string toolFolder =
        std::filesystem::path(FAKE_RECOGNIZER_TOOL).parent_path().string();
    EXPECT_EQ(lines[0], "first two words | " + toolFolder);
    EXPECT_EQ(lines[1], "second $HOME;x | " + toolFolder);
    KillRecognizerTools();
    // Signal 0 only asks whether the process exists. One that has ended but not been waited for
    // still does, so -1 shows that it was reaped too.
    EXPECT_EQ(::kill(last, 0), -1);           // ended and reaped
    EXPECT_EQ(LaunchRecognizerTools2(), -1);  // tool set 2 is empty
}

// The tool's log, for a sleep hook that lets the tools' closing wait last
// until the tool has written its line: a tool started just before the wave
// goes out may not have run yet when a short wait ends it.
std::string toolLogToWaitFor;

TEST_F(RecogniserSenderTest, TheWholeWaveGoesOutBetweenTheToolsStartAndEnd) {
    const std::string log = folder_.Path() + "tools.log";
    toolLogToWaitFor = log;
    InstallRecognizerSleep([](int ms) {
        // Waits of 8 s or more are held until the tool has logged its line, for about 5 s at most;
        // shorter ones are still cut to 10 ms.
        if (ms >= 8000) WaitForLines(toolLogToWaitFor, 1);  // the tools' closing wait
        sys::SleepMs(std::min(ms, 10));
    });
    SetRecognizerTools(1, {Tool(log, "decoder")});
    myFeatExtr[0].nstotal = 1600;  // ten frames
    ASSERT_NE(server_.Port(), 0);
    // Must come before the thread starts, as the thread makes the connection itself.
    SetRecognizerPort(server_.Port());  // as "[recognizer port]" does
    StartRecognizerThread(RecognizeWaveThread);
    // Checked without waiting, so the flag has to be set before StartRecognizerThread returns.
    EXPECT_EQ(recognizerRunning, 1);
    ScriptedPeer recogniser = ScriptedPeer::Accept(server_);
    ASSERT_TRUE(recogniser.Connected());
    std::vector<int> expected = {kRecogTof, kRecogStart};
    expected.insert(expected.end(), 10, kRecogAudio);
    expected.insert(expected.end(), {kRecogEnd, kRecogLineFeed});
    EXPECT_EQ(ReadTypes(recogniser, 324), expected);
    EXPECT_TRUE(recogniser.WaitClosed());
    JoinRecognizerThread();
    EXPECT_EQ(recognizerRunning, 0);
    EXPECT_EQ(Lines(log).size(), 1u);
    // A run that succeeds reports nothing.
    EXPECT_TRUE(reports.empty());
}

TEST_F(RecogniserSenderTest, AFailedConnectionEndsTheThreadAndItsTools) {
    const std::string log = folder_.Path() + "tools.log";
    SetRecognizerTools(1, {Tool(log, "decoder")});
    AddRecogniserLabel(0.0f, 0.1f, "a");
    // A port bound here and never listened on: nobody answers there.
    OwnedSocket bound;
    // Keeping the port bound stops other programs from taking it, so every attempt is refused.
    // Twenty attempts over 10 s are 500 ms apart; the sleep hook cuts that to 10 ms.
    bound.fd = net::CreateSocket(net::SocketKind::kTcp);
    ASSERT_TRUE(net::Bind(bound.fd, {kLoopback1, 0}));
    const int port = net::LocalEndpoint(bound.fd).port;
    SetRecognizerPort(port);
    StartRecognizerThread(RecognizeSegmentsThread);
    // Nothing clears the running flag here: the thread must give up by itself, and after the join
    // its report can be read without a race.
    JoinRecognizerThread();
    EXPECT_EQ(recognizerRunning, 0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "Can't connect to QOXASR at 127.0.0.1:" + std::to_string(port) +
                              ": nothing accepted the connection in 20 attempts over 10 s; is "
                              "the recogniser running?");
    EXPECT_FALSE(RecognizerConnected());
}

}  // namespace
}  // namespace kelvora::testing
