// The lines of the audio tracker's SoundLoc and controller clients.
#include "online/tracker/tracker_servers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "platform/net/tcp_endpoint.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"

namespace kelvora {
namespace {

// Most tests pass text straight to the parsing functions. Those that need a connection use a
// ClientPair placed in the client table, or a server running its own threads on a free port.
class TrackerServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
    }
    void TearDown() override {
        // The client tables and the unfinished text per client are globals that outlive the
        // tracker. Text left over would be put in front of the first bytes the next test receives.
        audioTrackerEngine.soundLocClients.Clear();
        audioTrackerEngine.controllerClients.Clear();
        for (std::string& text : audioTrackerEngine.soundLocText) text.clear();
        myAudioTracker.Destroy();
    }
    static AudioTracker& Tracker() { return *myAudioTracker; }
};

TEST_F(TrackerServersTest, AKnownSensorIdTakesItsRowsPoseAndAnUnknownOneItsLine) {
    AudioTracker& t = Tracker();
    t.roomSensorRows.assign(2, RoomSensor{});
    t.roomSensorRows[0] = {7, 1000, 2000, 1500, 90.0f, 0.5f, -0.5f, 1};
    // Two rows are allocated but only one is counted as filled; the count, not the vector's size,
    // is set to match the table's content.
    t.numRoomSensorRows = 1;
    // The second argument is the client's index and selects the entry of roomSensors that is
    // filled. Id 7 has a row, so the 1, 2, 3 of the line give way to 1000, 2000, 1500.
    ParseSoundLocLine("SENSOR\t7\t1\t2\t3\t4.0\t5.0\t6.0", 0, {});
    ParseSoundLocLine("SENSOR\t9\t10\t20\t30\t40.5\t50.25\t60.125", 1, {});
    const RoomSensor& known = t.roomSensors[0];
    EXPECT_EQ(known.sensorId, 7);
    EXPECT_EQ(known.x, 1000);
    EXPECT_EQ(known.z, 1500);
    EXPECT_FLOAT_EQ(known.rotZ, 90.0f);
    EXPECT_EQ(known.updated, 1);
    const RoomSensor& unknown = t.roomSensors[1];  // after a known one: still its own numbers
    EXPECT_EQ(unknown.sensorId, 9);
    EXPECT_EQ(unknown.x, 10);
    EXPECT_EQ(unknown.y, 20);
    // The angles arrive in the order rotZ, rotX, rotY, so 50.25 is the second of the three.
    EXPECT_FLOAT_EQ(unknown.rotX, 50.25f);
    EXPECT_FLOAT_EQ(unknown.rotY, 60.125f);
    EXPECT_EQ(unknown.updated, 0);
}

TEST_F(TrackerServersTest, ALateLineIsRestampedAndAnyOtherFirstFieldIsARecord) {
    AudioTracker& t = Tracker();
    // The first line was sent at 1600000000.600 and arrives at 1600000001.100, which makes its
    // delay 500 ms. That is too late, so its stamp becomes the arrival minus 200 ms,
    // 1600000000.900, while the delay field keeps the measured 500.
    const clock::WallTime arrival{1600000001, 100};
    ParseSoundLocLine("SLOC\t3\t1600000000\t600\t12\t1\t450\t-30\t800\t2100", 0, arrival);
    // This one is 100 ms old and keeps its stamp. Its unknown first field does not matter, because
    // the remaining fields are read as a record all the same.
    ParseSoundLocLine("XYZ\t4\t1600000001\t0\t13\t0\t10\t20\t0\t99", 0, arrival);
    // START is the exception: it adds no record, which is why the count below is 2.
    ParseSoundLocLine("START\t1600000001\t000", 0, arrival);
    ASSERT_EQ(t.numSoundLocRecords, 2);
    const SoundLocRecord& late = t.soundLocRecords[0];
    EXPECT_EQ(late.sensorId, 3);
    EXPECT_EQ(late.delay, 500);
    EXPECT_EQ(late.seconds, 1600000000);
    EXPECT_EQ(late.ms, 900);  // 200 ms before the arrival
    EXPECT_EQ(late.packetIndex, 12);
    EXPECT_EQ(late.azimuth, 450);
    EXPECT_EQ(late.elevation, -30);
    EXPECT_EQ(late.range, 800);
    EXPECT_EQ(late.response, 2100);
    const SoundLocRecord& other = t.soundLocRecords[1];
    EXPECT_EQ(other.sensorId, 4);
    EXPECT_EQ(other.delay, 100);
    EXPECT_EQ(other.ms, 0);  // on time: kept
}

TEST(TrackerSoundLocFields, ALongFieldIsCutKeepingDoubleByteCharactersWhole) {
    ::testing::internal::CaptureStdout();
    // The excess of an overlong field is dropped and does not spill into the next one, so the
    // field after it is still "5".
    std::string wide = "SLOC\t" + std::string(600, 'a') + "\t5";
    auto fields = SplitSoundLocFields(wide);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].size(), kSoundLocFieldMax);
    EXPECT_EQ(fields[2], "5");
    // The two bytes form one double-byte character at positions 510 and 511. Cutting between them
    // would leave a lone lead byte, so the whole character goes and 509 bytes remain.
    std::string kanji = std::string(509, 'b') + "\x88\x9f";  // the character would end at 511
    fields = SplitSoundLocFields(kanji);
    EXPECT_EQ(fields[0], std::string(509, 'b'));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("error:j>512\n"), std::string::npos);
}

// A value out of range is replaced, not refused: detection type 0 becomes 1 and a min pause of -4
// becomes 500. A negative pre-roll becomes 200 although 150 is accepted, so 200 is a replacement
// value and not the lower limit.
TEST_F(TrackerServersTest, ControllerKeysAreFoundInsideALongerTextAndClamped) {
    struct Case {
        const char* text;
        int detectionType, minPause, preRoll;
    } cases[] = {{"x [detection type] 0 y", 1, -1, -1},
                 {"abc[detection type]   3\n", 3, -1, -1},
                 {"foo [min pause] -4 [pre roll] 150", -1, 500, 150},
                 {"[pre roll]-1", -1, -1, 200}};
    for (const Case& c : cases) {
        AudioTracker& t = Tracker();
        // -1 marks a setting as untouched. None of the replacement values is -1, so even the text
        // "[pre roll]-1" can be told apart from a key that was not found.
        t.detectionType = t.speechActivity.minPause = t.speechActivity.preRoll = -1;
        ApplyControllerSettings(c.text);
        EXPECT_EQ(t.detectionType, c.detectionType) << c.text;
        EXPECT_EQ(t.speechActivity.minPause, c.minPause) << c.text;
        EXPECT_EQ(t.speechActivity.preRoll, c.preRoll) << c.text;
    }
}

TEST_F(TrackerServersTest, ALineSplitOverTwoReceivesIsStoredOnce) {
    const clock::WallTime now{1600000000, 100};
    // Without a line end the bytes are only kept. The split falls inside the packet index, so the
    // "1" here and the "2" of the next receive must join to 12.
    ReceiveSoundLocBytes(0, "SLOC\t3\t1600000000\t0\t1", now);
    EXPECT_EQ(Tracker().numSoundLocRecords, 0);
    ReceiveSoundLocBytes(0, "2\t0\t450\t0\t0\t100\nSLOC\t3", now);
    ASSERT_EQ(Tracker().numSoundLocRecords, 1);
    EXPECT_EQ(Tracker().soundLocRecords[0].packetIndex, 12);
    // What follows the last line end stays behind as the start of the next line.
    EXPECT_EQ(audioTrackerEngine.soundLocText[0], "SLOC\t3");
    audioTrackerEngine.soundLocText[0].clear();
}

TEST_F(TrackerServersTest, WhenTheSecondOfThreeLeavesTheThirdMovesDownWithItsRowAndText) {
    AudioTracker& t = Tracker();
    for (int i = 0; i < 3; ++i) {
        ReceiveSoundLocBytes(i, "SENSOR\t" + std::to_string(i + 1) + "\t0\t0\t0\t0\t0\t0\n", {});
        // The complete SENSOR line above has filled the client's row. This text stands for a line
        // whose end has not yet arrived.
        audioTrackerEngine.soundLocText[i] = "unfinished " + std::to_string(i);
    }
    // No client is really connected here, so the counts that accepting clients would have raised
    // are set by hand.
    t.numRoomSensors = t.numSoundLocClients = 3;
    MoveSoundLocClientsDown(1);
    EXPECT_EQ(t.roomSensors[0].sensorId, 1);
    EXPECT_EQ(t.roomSensors[1].sensorId, 3);
    // Row and text move together with their client. If the text stayed behind, the next bytes from
    // the third client would complete a line begun by the one that left.
    EXPECT_EQ(audioTrackerEngine.soundLocText[1], "unfinished 2");
    EXPECT_EQ(audioTrackerEngine.soundLocText[2], "");
    EXPECT_EQ(t.numRoomSensors, 2);
    EXPECT_EQ(t.numSoundLocClients, 2);
    for (auto& text : audioTrackerEngine.soundLocText) text.clear();
}

TEST_F(TrackerServersTest, BgmsAndTheGreetingGoOutAsWholeBlocks) {
    testing::ClientPair client(audioTrackerEngine.soundLocClients);
    EXPECT_EQ(SendBgmsCommand(1), 0);
    // Only 0 and 1 are used as switch values. The refused 2 sends nothing, as the total of three
    // blocks below confirms.
    EXPECT_EQ(SendBgmsCommand(2), -1);
    soundSepMode.store(-2);
    // A greeting always has the separation mode; the START line is added because a period is
    // running. The manual clock fixes its time, with 7 ms written as 007.
    Tracker().running.store(1);
    clock::ManualWallClock wall(1600000000, 7);
    GreetSoundLocClient(audioTrackerEngine.soundLocClients.Snapshot().at(0));
    audioTrackerEngine.soundLocClients.Clear();
    // The mode is a global and is put back for the tests that follow.
    soundSepMode.store(0);
    const std::string text = client.ReadAll();
    ASSERT_EQ(text.size(), 3 * kTrackerBlockBytes);
    EXPECT_EQ(text.substr(0, kTrackerBlockBytes), TrackerBlock("BGMS ON\n"));
    EXPECT_EQ(text.substr(kTrackerBlockBytes, 11), "SEPMODE\t-2\n");
    EXPECT_EQ(text.substr(2 * kTrackerBlockBytes), TrackerBlock("START\t1600000000\t007\n"));
    // The line "SEPMODE\t-2\n" is 11 characters long and the rest of its block is filled with zero
    // bytes, so a client can read blocks of fixed size.
    EXPECT_EQ(text[kTrackerBlockBytes + 11], '\0');
}

TEST_F(TrackerServersTest, CopyRoomSensorPoseTakesTheRowOfTheSameIdOrLeavesTheSensor) {
    AudioTracker& t = Tracker();
    t.roomSensorRows.assign(2, RoomSensor{});
    // The matching row is the second one, so the lookup has to go by id and not by position.
    t.roomSensorRows[1] = {7, 1000, 2000, 1500, 90.0f, 0.5f, -0.5f, 1};
    t.numRoomSensorRows = 2;
    RoomSensor known{7, 1, 2, 3, 4.0f, 5.0f, 6.0f, 1};
    EXPECT_EQ(CopyRoomSensorPose(known), 0);
    EXPECT_EQ(known.x, 1000);
    EXPECT_EQ(known.y, 2000);
    EXPECT_EQ(known.z, 1500);
    EXPECT_FLOAT_EQ(known.rotZ, 90.0f);
    EXPECT_FLOAT_EQ(known.rotX, 0.5f);
    EXPECT_FLOAT_EQ(known.rotY, -0.5f);
    // The copy clears the sensor's updated flag although the row's own flag is 1. When no row
    // matches, the flag and the pose are both left as they were.
    EXPECT_EQ(known.updated, 0);
    RoomSensor unknown{8, 1, 2, 3, 4.0f, 5.0f, 6.0f, 1};
    EXPECT_EQ(CopyRoomSensorPose(unknown), -1);
    EXPECT_EQ(unknown.x, 1);
    EXPECT_EQ(unknown.updated, 1);
}

TEST_F(TrackerServersTest, SendSepModeKeepsTheMarkedKindsOnlyInModesMinusTwoAndMinusFour) {
    // The mode change reads the rendered position from this global, so it has to exist before the
    // first SendSepMode.
    recsound.Construct();
    recsound->renderedPosition = 48000;
    Tracker().rendererSources[5].kind = 2;
    testing::ClientPair client(audioTrackerEngine.soundLocClients);
    struct Case {
        int mode, markedKind;
    } cases[] = {{-2, 2}, {1, 0}, {-4, 2}, {0, 0}};
    for (const Case& c : cases) {
        soundSepMode.store(c.mode);
        EXPECT_EQ(SendSepMode(), 0);
        EXPECT_EQ(Tracker().rendererMarkedKinds[5], c.markedKind) << c.mode;
    }
    // The second ring's position is taken over from renderedPosition, set to 48000 above.
    EXPECT_EQ(recsound->secondRingPosition.load(), 48000);
    soundSepMode.store(0);
    recsound.Destroy();
    audioTrackerEngine.soundLocClients.Clear();
    const std::string text = client.ReadAll();
    ASSERT_EQ(text.size(), 4 * kTrackerBlockBytes);
    for (size_t i = 0; i < 4; ++i) {
        const std::string line = "SEPMODE\t" + std::to_string(cases[i].mode) + "\n";
        EXPECT_EQ(text.substr(i * kTrackerBlockBytes, kTrackerBlockBytes), TrackerBlock(line));
    }
}

// The accept and receive threads of one server on a free port; they end on
// quit, with a wake of the accept call.

// Waits at most five seconds until the table holds `count` clients.
bool WaitForClients(const ClientTable& table, size_t count) {
    for (int i = 0; i < 500 && table.Count() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The count is read once more after the loop, so the result is right whether the loop ended by
    // reaching the count or by running out of time.
    return table.Count() == count;
}

TEST_F(TrackerServersTest, AServerWhosePortIsTakenEndsForTheRun) {
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    // This socket holds the port for the whole test, so the server's own bind has to fail.
    testing::OwnedSocket taken(net::CreateSocket(net::SocketKind::kTcp));
    ASSERT_TRUE(net::Bind(taken.fd, {0, port}));
    ASSERT_TRUE(net::Listen(taken.fd, 1));
    std::atomic<int> listen{net::kNoSocket};
    ::testing::internal::CaptureStdout();
    int ended = -1;
    {
        // The first function runs the server; the second is the way to stop it if it does not
        // return by itself: quit ends its loop and the shutdown wakes a blocked accept. The 0
        // returned by the first replaces the -1 in ended.
        testing::BoundedCall serve(
            [&] {
                ServeTrackerClients(true, port, listen);
                return 0;
            },
            [&] {
                myAudioTracker->quit.store(1);
                net::ShutdownWhenListening(listen);
            });
        EXPECT_TRUE(serve.Finished(ended));  // without quit
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ended, 0);
    EXPECT_NE(out.find("[AudioTracker] SoundLoc Bind() failed.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Failed to connect"), std::string::npos) << out;
}

TEST_F(TrackerServersTest, ASoundLocPeerIsGreetedAndItsLinesReachTheRing) {
    ::testing::internal::CaptureStdout();
    testing::RunningServer server(true);
    ASSERT_NE(server.Port(), 0);
    testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, server.Port()));
    const std::string greeting = testing::ReadBytes(peer.fd, kTrackerBlockBytes);
    // No period is running, so the greeting is the separation mode without a START line.
    EXPECT_EQ(greeting.substr(0, 8), "SEPMODE\t");
    // Greeted first, then listed: its lines are read once it is listed.
    ASSERT_TRUE(WaitForClients(audioTrackerEngine.soundLocClients, 1));
    const std::string line = "SLOC\t5\t1600000000\t0\t77\t0\t10\t20\t0\t30\n";
    ::send(peer.fd, line.data(), line.size(), 0);
    net::Close(peer.fd);
    // The peer is dropped from the table only after its last bytes have been handled, so a count
    // of 0 also means that the line has been parsed.
    EXPECT_TRUE(WaitForClients(audioTrackerEngine.soundLocClients, 0));
    // The server's threads are stopped before the plain, unlocked record fields are read.
    server.Stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tracker().numSoundLocRecords, 1);
    EXPECT_EQ(Tracker().soundLocRecords[0].packetIndex, 77);
}

TEST_F(TrackerServersTest, APeerOutsideTheAllowedPeersIsClosedUncounted) {
    Tracker().allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    testing::RunningServer server(true);
    ASSERT_NE(server.Port(), 0);
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, server.Port()));
    // The connection itself succeeds, since the address is checked after accepting. The refusal
    // shows only as a close without any data.
    ASSERT_GE(refused.fd, 0);
    bool closed = false;
    EXPECT_EQ(testing::ReadUntilClosed(refused.fd, 5000, &closed), "");  // not even greeted
    EXPECT_TRUE(closed);
    EXPECT_EQ(audioTrackerEngine.soundLocClients.Count(), 0u);
    // A second peer is served after the refusal, so turning one away does not end the accept loop.
    testing::OwnedSocket admitted(testing::ConnectFrom(testing::kLoopback1, server.Port()));
    EXPECT_EQ(testing::ReadBytes(admitted.fd, kTrackerBlockBytes).substr(0, 8), "SEPMODE\t");
    server.Stop();
    ::testing::internal::GetCapturedStdout();
    // The counts are checked after Stop because a peer is listed only after its greeting, which it
    // may have read before the listing was done.
    EXPECT_EQ(audioTrackerEngine.soundLocClients.Count(), 1u);
    EXPECT_EQ(Tracker().numSoundLocClients, 1);
    EXPECT_EQ(Tracker().numRoomSensors, 1);
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
    audioTrackerEngine.soundLocClients.Clear();
}

TEST_F(TrackerServersTest, ClientChurnWithASenderRunningLeavesNoClientCounted) {
    constexpr int kRounds = 120;
    ::testing::internal::CaptureStdout();
    testing::RunningServer server(true);
    ASSERT_NE(server.Port(), 0);
    std::atomic<bool> sending{true};
    std::thread sender([&sending] {
        // The limit ends the sender even if the flag is not cleared, as when a failed assertion
        // leaves the test early. It allows at least 20000 times 200 microseconds, four seconds.
        for (int i = 0; i < 20000 && sending.load(); ++i) {
            SendBgmsCommand(i % 2);
            SendSepMode();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    int sent = 0;
    for (int round = 0; round < kRounds; ++round) {
        testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, server.Port(), 50));
        ASSERT_GE(peer.fd, 0) << round;
        // Every third of the 120 rounds, 40 in all, leaves without sending a line; the other 80
        // each add one record.
        if (round % 3 == 0) {
            // Taken in (its first block came), then gone without a word: the
            // blocks it leaves unread make its end a reset.
            EXPECT_EQ(testing::ReadBytes(peer.fd, 1).size(), 1u) << round;
            continue;
        }
        const std::string lines = "SENSOR\t" + std::to_string(round) +
                                  "\t1\t2\t3\t0\t0\t0\nSLOC\t" + std::to_string(round) +
                                  "\t1600000000\t0\t" + std::to_string(round) +
                                  "\t0\t10\t20\t0\t30\n";
        // Only a send that took all the bytes is counted, so the final record count can be
        // compared exactly.
        if (::send(peer.fd, lines.data(), lines.size(), 0) == static_cast<long>(lines.size()))
            ++sent;
        // Leaves in order: the server reads the lines, sees the end and closes.
        ::shutdown(peer.fd, SHUT_WR);
        // Reading on until the server closes empties the blocks sent by the greeting and the
        // sender. Closing with unread data would cause a reset, which could discard the lines
        // before the server had read them.
        bool closed = false;
        testing::ReadUntilClosed(peer.fd, 5000, &closed);
        EXPECT_TRUE(closed) << round;
    }
    EXPECT_TRUE(WaitForClients(audioTrackerEngine.soundLocClients, 0));
    // The sender is stopped and joined before the server and the tracker are taken down, as it
    // still uses the client table.
    sending.store(false);
    sender.join();
    server.Stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Tracker().numSoundLocClients, 0);
    EXPECT_EQ(Tracker().numRoomSensors, 0);
    EXPECT_EQ(Tracker().numSoundLocRecords, sent);
}

TEST_F(TrackerServersTest, AControllerIsGreetedInAPeriodAndChangesTheSettingsOverItsConnection) {
    AudioTracker& t = Tracker();
    // The starting values 2 and 700 differ from the expected 1 and 500, so the checks at the end
    // cannot pass unless the text was applied.
    t.detectionType = 2;
    t.speechActivity.minPause = 700;
    t.running.store(1);
    clock::ManualWallClock wall(1600000000, 7);
    ::testing::internal::CaptureStdout();
    testing::RunningServer server(false);
    ASSERT_NE(server.Port(), 0);
    testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, server.Port()));
    // A controller's first block is the START line, without the separation mode a SoundLoc client
    // gets first. Reading the whole block also leaves no unread data that would turn the later
    // close into a reset.
    EXPECT_EQ(testing::ReadBytes(peer.fd, kTrackerBlockBytes),
              TrackerBlock("START\t1600000000\t007\n"));
    ASSERT_TRUE(WaitForClients(audioTrackerEngine.controllerClients, 1));
    const std::string keys = "set [min pause] -4 and [detection type] 0\n";
    ::send(peer.fd, keys.data(), keys.size(), 0);
    net::Close(peer.fd);
    // The receive thread applies the text before it sees the peer leave.
    EXPECT_TRUE(WaitForClients(audioTrackerEngine.controllerClients, 0));
    server.Stop();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(t.speechActivity.minPause, 500);
    EXPECT_EQ(t.detectionType, 1);
}

}  // namespace
}  // namespace kelvora
