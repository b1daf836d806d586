// StartArraySocket, the engine thread's closing order and StopArraySocket,
// with the engine's settings written into a temporary program folder.
#include "online/arraysocket/array_socket_engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "array/array_signal_generator.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_socket.h"
#include "online/tracker_client_pair.h"
#include "platform/sys/process.h"
#include "support/array_packets.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/temp_program_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

// Starts the whole engine from a settings file in a temporary program folder and checks which
// workers run, what the outside peers see and what is left after stopping. For audio input and the
// controller the engine is the connecting side, so the test opens listeners first and writes their
// ports into the settings. Worker counts are taken relative to a baseline from SetUp, because the
// registry is shared by the process. StopArraySocket also runs in TearDown, so it must tolerate a
// second call and a start that failed.
std::vector<std::string> engineMessages;
// A plain function, since the handler is passed as a function pointer and cannot carry a capture;
// hence the global list. The text is copied, as the view need not outlive the call.
void RecordEngineMessage(std::string_view text) {
    engineMessages.emplace_back(text);
}
// A result other than zero plays a socket library that fails to start; StartArraySocket answers it
// with -2.
int FailingLibrary() {
    return -1;
}

class ArraySocketEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        myMicArray.Construct();
        myBeamformer.Construct();
        arrayNoiseSuppressor.Construct();
        // The list is global, so messages of an earlier test would still be in it.
        engineMessages.clear();
        InstallUserMessageHandler(&RecordEngineMessage);
        // Must be read before the engine starts, or its own workers would count as part of the
        // baseline.
        workersBefore_ = RegisteredWorkerCount();
    }
    void TearDown() override {
        StopArraySocket();
        InstallUserMessageHandler(nullptr);
        // Removes the hook a test may have set, so the failure does not carry over to the next
        // test.
        SetSocketLibraryStart(nullptr);
        // A worker still registered here means that stopping did not join or release every thread.
        EXPECT_EQ(RegisteredWorkerCount(), workersBefore_);
        myArraySocket.Destroy();
    }
    void WriteConfig(const std::string& text) {
        program_.Write("config/config-arraysocket.txt", text);
    }
    // Engine workers now running beyond those before the test.
    int NewWorkers() const { return RunningWorkerCount() - workersBefore_; }

    testing::TempProgramFolder program_;
    int workersBefore_ = 0;
};

TEST_F(ArraySocketEngine, MissingFileShowsTheMessageAndStartsNothing) {
    EXPECT_EQ(StartArraySocket(), -1);
    EXPECT_EQ(engineMessages,
              std::vector<std::string>{"Can't open config file <config-arraysocket.txt>!"});
    EXPECT_EQ(NewWorkers(), 0);
    // The run flag stays until Stop.
    EXPECT_EQ(myArraySocket->engineRunning, 1);
    // Nothing was started, but stopping still has to clear the run flag.
    StopArraySocket();
    EXPECT_EQ(myArraySocket->engineRunning, 0);
}

TEST_F(ArraySocketEngine, WithEveryFormatOffOnlyTheEngineAndTheLocalisationRun) {
    WriteConfig("[audio channels]\n2\n");
    EXPECT_EQ(StartArraySocket(), 0);
    // The engine thread and three localisation workers.
    EXPECT_EQ(NewWorkers(), 4);
    EXPECT_EQ(myArraySocket->startState, 0);
    EXPECT_EQ(myMicArray[0].locRunState, 1);
    EXPECT_EQ(arrayEngineRunning, 1);
    EXPECT_EQ(myArraySocket->rings.size(), 2u);
    // 652 bytes: 12 bytes ahead of the samples, then 160 samples of 2 bytes for each of the two
    // channels.
    EXPECT_EQ(myArraySocket->packetBytes, 12 + 2 * 320);
    EXPECT_TRUE(engineMessages.empty());
}

// "[soundloc port]" and "[soundsep port]" lines with two free ports, so
// that both servers keep running.
std::string FreeServerPorts() {
    return "[soundloc port]\n" + std::to_string(testing::FreePort()) + "\n[soundsep port]\n" +
           std::to_string(testing::FreePort()) + "\n";
}

TEST_F(ArraySocketEngine, ConfiguredWorkersStartAsTheirFormatsSay) {
    struct Case {
        const char* name;
        std::string config;
        int workers;
    };
    // The base of 4 is the engine and its localisation. In the first row the relay port alone adds
    // nothing, in the second the noise worker makes 5, and the last two rows add up to 14 and 11.
    const Case cases[] = {
        {"relay without send format starts neither separation nor relay",
         "[soundsep send format]\nnone\n[audio out port]\n7000\n", 4},
        {"background noise with separation channels", "[soundsep channels]\n2\n", 5},
        {"two separation channels with relay",
         "[soundsep send format]\ndata\n[soundsep channels]\n2\n[audio out port]\n7000\n" +
             FreeServerPorts(),
         // engine, 3 localisation, the separated-audio server and its monitor,
         // noise, relay, 2 x (separation, saver), sender, block
         4 + 2 + 1 + 1 + 4 + 1 + 1},
        {"servers, audio client, saver and controller",
         "[audio format]\nbin\n[soundloc format]\ndata\n[soundsep send format]\ndata\n"
         "[save audio format]\nwav\n[controller format]\ndata\n" +
             FreeServerPorts(),
         // engine, 3 localisation, audio, 4 server threads, saver, controller
         4 + 1 + 4 + 1 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteConfig(c.config);
        ASSERT_EQ(StartArraySocket(), 0);
        // Running workers are counted, so a server that ended because its port was taken would
        // make the number too small; that is why these rows use free ports.
        EXPECT_EQ(NewWorkers(), c.workers);
        StopArraySocket();
        // Each case must return to the baseline, or its leftovers would be counted in the next
        // one.
        EXPECT_EQ(RegisteredWorkerCount(), workersBefore_);
    }
}

TEST_F(ArraySocketEngine, TheRunningEngineReceivesAudioAndTheNoiseThreadFollowsIt) {
    // Has to listen before the engine starts, because the engine connects to it.
    testing::LoopbackAcceptor listener;
    ASSERT_NE(listener.Port(), 0);
    WriteConfig("[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
                std::to_string(listener.Port()) +
                "\n[audio channels]\n2\n[selected channels]\n2,4\n[soundsep channels]\n1\n");
    ASSERT_EQ(StartArraySocket(), 0);
    testing::ScriptedPeer peer(listener.TakeClient());
    ASSERT_TRUE(peer.Connected());
    // The engine speaks first, with a request padded to 1460 bytes that names the selected
    // channels.
    const std::optional<std::string> request = peer.ReadBytes(1460);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->substr(0, 14), "channels=2,4,\n");

    testing::ArrayChannels x(2, std::vector<double>(10 * 160, 0.0));
    testing::AddWhiteNoise(x, 500.0, 4);
    const std::vector<std::vector<int16_t>> channels = testing::ToInt16(x);
    for (int h = 0; h < 10; ++h)
        ASSERT_TRUE(peer.Send(testing::ArrayPacket(channels, h, testing::StampOf(h))));
    // Ten hops received: nine have 320 samples beyond them, the first moves nothing.
    const ArraySocket& s = *myArraySocket;
    // Counters are advanced by engine threads, so they are polled. Of the 1600 samples written the
    // last 320 stay unprocessed, which leaves 1280, or 8 hops of 160.
    for (int waited = 0; waited < 5000 && s.processedCounter != 8 * 160; waited += 2)
        sys::SleepMs(2);
    EXPECT_EQ(s.ringWriteCounter, 1600);
    EXPECT_EQ(s.processedCounter, 8 * 160);
    // The last sample of the second channel shows that the channels are separated correctly and
    // that no sample was lost or shifted.
    EXPECT_EQ(s.rings[1][1599], channels[1][1599]);
    EXPECT_EQ(s.bgmsState, 1);

    StopArraySocket();  // the audio client waits in a receive: the closing order wakes it
    EXPECT_EQ(RegisteredWorkerCount(), workersBefore_);
    EXPECT_TRUE(peer.WaitClosed());
}

// Polls every 2 ms for about 5 seconds. The conditions passed in look at fields written by engine
// threads or at a file appearing on disk.
bool WaitUntilEngine(const std::function<bool()>& done) {
    for (int waited = 0; waited < 5000; waited += 2) {
        if (done()) return true;
        sys::SleepMs(2);
    }
    return false;
}

TEST_F(ArraySocketEngine, AHeadControllerHearsTheHeadDisabledBeforeTheEngineCloses) {
    testing::LoopbackAcceptor listener;
    ASSERT_NE(listener.Port(), 0);
    WriteConfig("[controller format]\nhead\n[controller host]\n127.0.0.1\n[controller port]\n" +
                std::to_string(listener.Port()) + "\n");
    ASSERT_EQ(StartArraySocket(), 0);
    testing::ScriptedPeer controller(listener.TakeClient());
    ASSERT_TRUE(controller.Connected());
    // The settings name no token, so the default one is sent.
    EXPECT_EQ(controller.ReadUntil("\n"), "AUTH QUINTAR\r\n");
    ASSERT_TRUE(controller.Send("OK\r\n"));
    StopArraySocket();
    // The stop has already returned by now; what the engine sent before closing is still waiting
    // in the peer's socket. The result holds everything up to the searched line, so the next check
    // covers all of it.
    const std::optional<std::string> last = controller.ReadUntil("MOVE HEAD DISABLE\r\n");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->find("ENABLE"), std::string::npos);  // the stop came within the 3 s
    EXPECT_TRUE(controller.WaitClosed());
}

// A data controller starts and stops a recording of the audio the engine
// receives: the saver thread writes each channel from the recording's start.
TEST_F(ArraySocketEngine, AControllerRecordsTheReceivedAudio) {
    // File names are built from local time, so the zone is fixed: 1600000000 is 2020-09-13
    // 12:26:40 in UTC, which gives the folder 20200913 and the base name 20200913-122640-250.
    testing::TimeZone tz("UTC");
    testing::TempFolder saves;
    testing::LoopbackAcceptor audioListener, controllerListener;
    ASSERT_NE(audioListener.Port(), 0);
    ASSERT_NE(controllerListener.Port(), 0);
    WriteConfig("[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
                std::to_string(audioListener.Port()) +
                "\n[audio channels]\n2\n[save audio format]\nraw\n" + "[save audio dir]\n" +
                saves.Path() + "\n[controller format]\ndata\n[controller host]\n127.0.0.1\n" +
                "[controller port]\n" + std::to_string(controllerListener.Port()) +
                "\n[sensor id]\n1\n");
    ASSERT_EQ(StartArraySocket(), 0);
    const ArraySocket& s = *myArraySocket;
    testing::ScriptedPeer audio(audioListener.TakeClient());
    ASSERT_TRUE(audio.Connected());
    // Takes the engine's request off the connection before audio is sent back.
    ASSERT_TRUE(audio.ReadBytes(1460).has_value());
    testing::ScriptedPeer controller(controllerListener.TakeClient());
    ASSERT_TRUE(controller.Connected());
    EXPECT_EQ(controller.ReadUntil("\n"), "SENSOR\t1\t0\t0\t0\t0.000\t0.000\t0.000\n");

    std::string start = "START\t1600000000\t250\n";
    start.resize(1460, '\0');
    ASSERT_TRUE(controller.Send(start));
    // Audio sent before the recording is active would lie ahead of its start and be missing from
    // the files.
    ASSERT_TRUE(WaitUntilEngine([&] { return s.recordingActive == 1; }));
    testing::ArrayChannels x(2, std::vector<double>(200 * 160, 0.0));
    testing::AddWhiteNoise(x, 500.0, 5);
    const std::vector<std::vector<int16_t>> channels = testing::ToInt16(x);
    for (int h = 0; h < 200; ++h)
        ASSERT_TRUE(audio.Send(testing::ArrayPacket(channels, h, testing::StampOf(h))));
    // All 32000 samples must have reached the saver before the stop command, or the recording
    // could end short.
    ASSERT_TRUE(WaitUntilEngine([&] { return s.saverPosition == 200 * 160; }));
    ASSERT_TRUE(controller.Send("STOP\n"));
    const std::string sql = saves.Path() + "soundsepdb.sql";
    // The entry in the SQL file appears once the recording has ended, so its arrival also tells
    // that the files can be read.
    ASSERT_TRUE(WaitUntilEngine([&] { return !testing::TempFolder::Read(sql).empty(); }));
    // The length follows from the sample count: 32000 samples at 16000 per second are 2.000
    // seconds.
    EXPECT_NE(
        testing::TempFolder::Read(sql).find(
            "\t(1600000000.250, 2.000, \"20200913/20200913-122640-250-c01.raw\", 32000, 0),\n"),
        std::string::npos);
    // File names count channels from 1, so c02 holds channels[1].
    const std::string second =
        testing::TempFolder::Read(saves.Path() + "20200913/20200913-122640-250-c02.raw");
    // Two bytes for each sample and nothing else: a raw file has no header.
    ASSERT_EQ(second.size(), 2u * 200 * 160);
    for (size_t t = 0; t < channels[1].size(); ++t) {
        // The unsigned type makes the shift well defined for negative samples. The high byte comes
        // first in the file: -2 is 0xFFFE and is stored as FF, then FE.
        const auto v = static_cast<uint16_t>(channels[1][t]);
        ASSERT_EQ(static_cast<uint8_t>(second[2 * t]), v >> 8) << t;
        ASSERT_EQ(static_cast<uint8_t>(second[2 * t + 1]), v & 0xff) << t;
    }
}

TEST_F(ArraySocketEngine, SeparationChannelsGetTheirIndexAndSendPosition) {
    WriteConfig("[soundsep send format]\ndata\n[soundsep channels]\n2\n");
    // An old index shows that starting assigns sep_id anew instead of keeping what was there.
    myBeamformer[1].sep_id = 9;
    ASSERT_EQ(StartArraySocket(), 0);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(myBeamformer[c].sep_id, c);
        EXPECT_EQ(myBeamformer[c].ringLength, ArraySocket::kRingLength);
        EXPECT_EQ(myBeamformer[c].sendPosition, 0);
    }
}

TEST_F(ArraySocketEngine, StopClosesInOrderAndJoinsEveryThread) {
    WriteConfig(
        "[audio format]\nbin\n[controller format]\nhead\n[soundloc format]\ndata\n"
        "[audio player]\ny\n");
    ASSERT_EQ(StartArraySocket(), 0);
    // Set to a value other than 0 so that the check after the stop can show it being reset.
    numArrays = 1;
    ::testing::internal::CaptureStdout();
    StopArraySocket();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const char* lines[] = {"start closing\n",
                           "audio player closing 1.\n",
                           "audio player closing 5.\n",
                           "audio player closing 7.\n",
                           "player closed\n",
                           "close sockets\n",
                           "shutdown audio socket\n",
                           "closed audio socket\n",
                           "winsock closed\n",
                           "close handles\n",
                           "closed audio thread handle\n",
                           "closed audio save thread\n",
                           "close audio files\n",
                           "audio files closed\n",
                           "closing ArraySocket buffers: Sock_NChannels=0.\n",
                           "------------------------------------------\n"};
    // Each search begins after the previous match, so the lines must come in this order, while
    // other output may stand between them.
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << out;
        at = found + 1;
    }
    // The last 43 characters are 42 dashes and a newline, so nothing may be printed after the
    // closing rule.
    EXPECT_EQ(out.substr(out.size() - 43), std::string(42, '-') + "\n");
    EXPECT_EQ(RegisteredWorkerCount(), workersBefore_);
    EXPECT_EQ(myArraySocket->startState, -1);
    EXPECT_EQ(myArraySocket->engineRunning, 0);
    EXPECT_EQ(arrayEngineRunning, 0);
    EXPECT_EQ(numArrays, 0);
    EXPECT_TRUE(myArraySocket->rings.empty());
}

TEST_F(ArraySocketEngine, SocketLibraryFailureShowsItsMessageAndEndsTheRun) {
    WriteConfig("");
    SetSocketLibraryStart(&FailingLibrary);
    EXPECT_EQ(StartArraySocket(), -2);
    EXPECT_EQ(engineMessages,
              std::vector<std::string>{"[ArraySocketThread] Error at WSAStartup()"});
    // Unlike a missing settings file, which leaves this flag at 1 until the stop, a failed socket
    // library clears it at once.
    EXPECT_EQ(myArraySocket->engineRunning, 0);
    EXPECT_EQ(arrayEngineRunning, 0);
    EXPECT_EQ(myArraySocket->startState, 0);
}

TEST_F(ArraySocketEngine, RecordingPeriodOpensTheEnabledSetsAndPlacesThePlayer) {
    // Writing a file creates the folder; the space, the dot and the non-ASCII letter in its name
    // must survive the trip through the settings file.
    program_.Write("sa ve.\xc3\xa9/keep.txt", "");  // the save folder exists
    const std::string saves = program_.Path() + "sa ve.\xc3\xa9";
    WriteConfig("[audio channels]\n2\n[save audio format]\nwav\n[save audio dir]\n" + saves +
                "\n[audio player delay]\n500\n");
    ASSERT_EQ(StartArraySocket(), 0);
    ArraySocket& s = *myArraySocket;
    // No audio format is configured, so the position is set by hand to give the player a known
    // starting point.
    s.processedCounter = 1000;
    StartRecordingPeriod(0);
    EXPECT_EQ(s.recordingActive, 1);
    // A delay of 500 ms is 8000 samples at 16 per millisecond. 1000 - 8000 is -7000, and adding
    // the ring length brings the position back into the ring.
    EXPECT_EQ(s.playerPosition, 1000 - 8000 + ArraySocket::kRingLength);
    EXPECT_FALSE(s.audioFiles.files.fileBase.empty());
    EXPECT_TRUE(s.audioFiles.files.ChannelOpen(0));
    // Both channels are open because "[audio channels]" is 2 and the save format is enabled.
    EXPECT_TRUE(s.audioFiles.files.ChannelOpen(1));
}

}  // namespace
}  // namespace kelvora
