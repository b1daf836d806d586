// The lines of the audio tracker's SoundLoc and controller clients.
#include "online/tracker_servers.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "online/audio_tracker_engine.h"
#include "online/sound_sep_socket.h"
#include "platform/net/tcp_endpoint.h"
#include "support/loopback_peers.h"
#include "tracker_client_pair.h"

namespace kelvora {
namespace {

// Each test gets a newly constructed myAudioTracker with its buffers allocated. TearDown destroys
// only that object, so a test that leaves text or clients in audioTrackerEngine, or changes
// soundSepMode, has to reset them itself before it ends.
class TrackerServersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
    }
    void TearDown() override { myAudioTracker.Destroy(); }
    static AudioTracker& Tracker() { return *myAudioTracker; }
};

TEST_F(TrackerServersTest, AKnownSensorIdTakesItsRowsPoseAndAnUnknownOneItsLine) {
    AudioTracker& t = Tracker();
    t.roomSensorRows.assign(2, RoomSensor{});
    // The row and the line below share id 7 but differ in every pose value, so the checks show
    // which of the two was used.
    t.roomSensorRows[0] = {7, 1000, 2000, 1500, 90.0f, 0.5f, -0.5f, 1};
    t.numRoomSensorRows = 1;
    ParseSoundLocLine("SENSOR\t7\t1\t2\t3\t4.0\t5.0\t6.0", 0, {});
    // No counted row has id 9, so the numbers come from the line itself. The angles follow x, y
    // and z in the order rotZ, rotX, rotY.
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
    EXPECT_FLOAT_EQ(unknown.rotX, 50.25f);
    EXPECT_FLOAT_EQ(unknown.rotY, 60.125f);
    EXPECT_EQ(unknown.updated, 0);
}

TEST_F(TrackerServersTest, ALateLineIsRestampedAndAnyOtherFirstFieldIsARecord) {
    AudioTracker& t = Tracker();
    const clock::WallTime arrival{1600000001, 100};
    // Stamped 1600000000.600 but arriving at 1600000001.100, this record gets delay 500. Its new
    // time falls in the second before the arrival, so the seconds must be carried along with the
    // milliseconds.
    ParseSoundLocLine("SLOC\t3\t1600000000\t600\t12\t1\t450\t-30\t800\t2100", 0, arrival);
    ParseSoundLocLine("XYZ\t4\t1600000001\t0\t13\t0\t10\t20\t0\t99", 0, arrival);
    // START is the exception to the rule that an unknown first field makes a record: the count
    // below stays at 2.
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
    // The overlong field loses only its own tail; the field after the next tab must still arrive
    // intact.
    std::string wide = "SLOC\t" + std::string(600, 'a') + "\t5";
    auto fields = SplitSoundLocFields(wide);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1].size(), kSoundLocFieldMax);
    EXPECT_EQ(fields[2], "5");
    // 509 single bytes and one two-byte character make 511 bytes. The cut drops both bytes of the
    // character, leaving 509, not 510 with half a character at the end.
    std::string kanji = std::string(509, 'b') + "\x88\x9f";  // the character would end at 511
    fields = SplitSoundLocFields(kanji);
    EXPECT_EQ(fields[0], std::string(509, 'b'));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("error:j>512\n"), std::string::npos);
}

TEST_F(TrackerServersTest, ControllerKeysAreFoundInsideALongerTextAndClamped) {
    struct Case {
        const char* text;
        // An expected -1 means the text lacks that key and the setting must stay as it was. A bad
        // value is replaced, not moved to the nearest accepted one: pre roll -1 becomes 200
        // although 150 is kept.
        int detectionType, minPause, preRoll;
    } cases[] = {{"x [detection type] 0 y", 1, -1, -1},
                 {"abc[detection type]   3\n", 3, -1, -1},
                 {"foo [min pause] -4 [pre roll] 150", -1, 500, 150},
                 {"[pre roll]-1", -1, -1, 200}};
    for (const Case& c : cases) {
        AudioTracker& t = Tracker();
        // The same -1 is put in before each case, so nothing carries over from the case before.
        t.detectionType = t.speechActivity.minPause = t.speechActivity.preRoll = -1;
        ApplyControllerSettings(c.text);
        EXPECT_EQ(t.detectionType, c.detectionType) << c.text;
        EXPECT_EQ(t.speechActivity.minPause, c.minPause) << c.text;
        EXPECT_EQ(t.speechActivity.preRoll, c.preRoll) << c.text;
    }
}

TEST_F(TrackerServersTest, ALineSplitOverTwoReceivesIsStoredOnce) {
    const clock::WallTime now{1600000000, 100};
    // The cut falls inside the packet number: "1" here and "2" at the start of the next receive
    // must join to 12. Without a line feed nothing is stored yet.
    ReceiveSoundLocBytes(0, "SLOC\t3\t1600000000\t0\t1", now);
    EXPECT_EQ(Tracker().numSoundLocRecords, 0);
    ReceiveSoundLocBytes(0, "2\t0\t450\t0\t0\t100\nSLOC\t3", now);
    ASSERT_EQ(Tracker().numSoundLocRecords, 1);
    EXPECT_EQ(Tracker().soundLocRecords[0].packetIndex, 12);
    EXPECT_EQ(audioTrackerEngine.soundLocText[0], "SLOC\t3");
    // The kept beginning of a line would otherwise be put before the next bytes received for
    // client 0, in a later test too.
    audioTrackerEngine.soundLocText[0].clear();
}

TEST_F(TrackerServersTest, WhenTheSecondOfThreeLeavesTheThirdMovesDownWithItsRowAndText) {
    AudioTracker& t = Tracker();
    for (int i = 0; i < 3; ++i) {
        ReceiveSoundLocBytes(i, "SENSOR\t" + std::to_string(i + 1) + "\t0\t0\t0\t0\t0\t0\n", {});
        // The complete line above has already filled row i; this gives each client a distinct
        // unfinished text, so a move can be traced.
        audioTrackerEngine.soundLocText[i] = "unfinished " + std::to_string(i);
    }
    // No client really connects here, so the counts are set by hand.
    t.numRoomSensors = t.numSoundLocClients = 3;
    // Row and text 2 move to index 1, and text 2 is emptied so that a later client in that place
    // does not inherit it.
    MoveSoundLocClientsDown(1);
    EXPECT_EQ(t.roomSensors[0].sensorId, 1);
    EXPECT_EQ(t.roomSensors[1].sensorId, 3);
    EXPECT_EQ(audioTrackerEngine.soundLocText[1], "unfinished 2");
    EXPECT_EQ(audioTrackerEngine.soundLocText[2], "");
    EXPECT_EQ(t.numRoomSensors, 2);
    EXPECT_EQ(t.numSoundLocClients, 2);
    for (auto& text : audioTrackerEngine.soundLocText) text.clear();
}

TEST_F(TrackerServersTest, BgmsAndTheGreetingGoOutAsWholeBlocks) {
    testing::ClientPair client(audioTrackerEngine.soundLocClients);
    EXPECT_EQ(SendBgmsCommand(1), 0);
    // A refused value sends nothing: the three blocks counted below are this test's one accepted
    // command and the two of the greeting.
    EXPECT_EQ(SendBgmsCommand(2), -1);
    soundSepMode.store(-2);
    Tracker().running.store(1);
    // A fixed time makes the START block predictable; 7 ms is written with three digits, as 007.
    clock::ManualWallClock wall(1600000000, 7);
    GreetSoundLocClient(audioTrackerEngine.soundLocClients.Snapshot().at(0));
    // ReadAll reads until the engine's end closes, or for 5 s, so the client is dropped first.
    audioTrackerEngine.soundLocClients.Clear();
    soundSepMode.store(0);
    const std::string text = client.ReadAll();
    ASSERT_EQ(text.size(), 3 * kTrackerBlockBytes);
    EXPECT_EQ(text.substr(0, kTrackerBlockBytes), TrackerBlock("BGMS ON\n"));
    EXPECT_EQ(text.substr(kTrackerBlockBytes, 11), "SEPMODE\t-2\n");
    EXPECT_EQ(text.substr(2 * kTrackerBlockBytes), TrackerBlock("START\t1600000000\t007\n"));
    // The mode line takes 11 bytes, so this is the first byte of the block's zero filling.
    EXPECT_EQ(text[kTrackerBlockBytes + 11], '\0');
}

TEST_F(TrackerServersTest, ASoundLocPeerIsGreetedAndItsLinesReachTheRing) {
    ::testing::internal::CaptureStdout();
    std::atomic<int> listen{net::kNoSocket};
    // Port 0 lets the system choose a free port, which WaitUntilListening then reports.
    std::thread serve([&] { ServeTrackerClients(true, 0, listen); });
    std::thread receive([] { ReceiveTrackerClients(true); });
    const uint16_t port = testing::WaitUntilListening(listen, 5000);
    ASSERT_NE(port, 0);
    testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, port));
    std::string greeting(kTrackerBlockBytes, 'x');
    size_t got = 0;
    // TCP may deliver the block in pieces, so the pieces are gathered until it is full, the
    // connection ends or 100 receives have passed.
    for (int i = 0; i < 100 && got < greeting.size(); ++i) {
        long n = ::recv(peer.fd, greeting.data() + got, greeting.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(greeting.substr(0, 8), "SEPMODE\t");
    const std::string line = "SLOC\t5\t1600000000\t0\t77\t0\t10\t20\t0\t30\n";
    ::send(peer.fd, line.data(), line.size(), 0);
    // The receive thread stores the record at its own pace; this waits up to 500 times 10 ms, 5 s
    // in all.
    for (int i = 0; i < 500 && Tracker().numSoundLocRecords == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Tracker().soundLocRecords[0].packetIndex, 77);
    // Quit is set before the listening socket is shut down, so the serving thread finds it set
    // when it wakes. Both threads are joined before TearDown destroys the tracker they use.
    Tracker().quit.store(1);
    net::ShutdownWhenListening(listen);
    serve.join();
    receive.join();
    audioTrackerEngine.soundLocClients.Clear();
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace kelvora
