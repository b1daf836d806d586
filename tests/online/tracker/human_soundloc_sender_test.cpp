// The audio tracker's per-human localisation sender: SLOC1H1 lines to the
// connected array engines, each in that array's own frame.
#include "online/tracker/human_soundloc_sender.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "online/tracker_client_pair.h"
#include "online/tracker_scene.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"

namespace kelvora {
namespace {

using testing::kNoonTokyo;

// The moment of every round but the last test's: 12:01:40.500.
const clock::WallTime kSenderNow{kNoonTokyo + 100, 500};

// Two array engines connected as SoundLoc clients 0 and 1.
struct TwoArrays {
    testing::ClientPair first{audioTrackerEngine.soundLocClients};
    testing::ClientPair second{audioTrackerEngine.soundLocClients};
    // The lines each received, once the tracker has let them go.
    std::pair<std::vector<std::string>, std::vector<std::string>> Take() {
        audioTrackerEngine.soundLocClients.Clear();
        return {testing::LinesOf(first.ReadAll()), testing::LinesOf(second.ReadAll())};
    }
};

// The tab-separated fields of a line; field 0 is the keyword.
std::vector<std::string> LineFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

class HumanSoundLocSenderTest : public ::testing::Test {
  protected:
    void SetUp() override { Reset(); }
    void TearDown() override {
        audioTrackerEngine.soundLocClients.Clear();
        for (std::string& text : audioTrackerEngine.soundLocText) text.clear();
        myAudioTracker.Destroy();
    }
    // Both arrays at the origin, the second turned 90 degrees about the vertical.
    void Reset() {
        myAudioTracker.Destroy();
        AudioTracker& t = testing::ResetTracker(folder_ / "s/");
        testing::PlaceArrays(t, {testing::Sensor(1, 0, 0, 0), testing::Sensor(2, 0, 0, 0, 90.0f)});
    }
    AudioTracker& T() { return *myAudioTracker; }
    // Person 7 in slot `slot`, with a sample at (1000, 1000, 1700) 250 ms old.
    void AddPersonSeven(int slot) {
        TrackedHuman h = testing::Person(7, 3, 1000, 1000, 1700);
        h.prioritySlot = slot;
        h.slotHeld = 1;
        testing::AddPerson(T(), h);
        testing::PushSample(T(), testing::Sample(7, kSenderNow.seconds, 250, 1000, 1000, 1700));
    }
    // One round over the list; the number of humans it walked.
    int Round(HumanSoundLocState& state, clock::WallTime now = kSenderNow) {
        int walked = 0;
        while (walked < 100 && SendHumanSoundLocOf(T(), walked, now, state)) ++walked;
        return walked;
    }

    testing::TempFolder folder_;
};

TEST_F(HumanSoundLocSenderTest, NothingIsSentWhileNoHumanHoldsASlot) {
    TwoArrays arrays;
    AddPersonSeven(0);
    HumanSoundLocState state;
    EXPECT_EQ(Round(state), 1);
    const auto [first, second] = arrays.Take();
    EXPECT_TRUE(first.empty());
    EXPECT_TRUE(second.empty());
}

TEST_F(HumanSoundLocSenderTest, APersonInSlotTwoGetsOneLinePerArrayInThatArraysFrame) {
    TwoArrays arrays;
    AddPersonSeven(2);
    HumanSoundLocState state;
    Round(state);
    const auto [first, second] = arrays.Take();
    // No record: the direction points at the person's x, y at height 0.
    EXPECT_EQ(first, (std::vector<std::string>{
                         "SLOC1H1\t2\t7\t1599966100\t500\t1\t-1\t450\t0\t1414\t1000\t1000\t1700\t0"
                         "\t0\t0\t0\t0.00\t0.00\t0.00\t-1\t1"}));
    EXPECT_EQ(second,
              (std::vector<std::string>{
                  "SLOC1H1\t2\t7\t1599966100\t500\t2\t-1\t-450\t0\t1414\t1000\t1000\t1700\t0"
                  "\t0\t0\t0\t0.00\t0.00\t90.00\t-1\t1"}));
}

TEST_F(HumanSoundLocSenderTest, OnlyASampleTwoToThreeTenthsOfASecondOldIsTaken) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> samples;  // id and age in ms, oldest first
        int foundAge;                              // of the sample taken; 0 none
    } cases[] = {
        {"too young", {{7, 100}}, 0},
        {"in the window", {{7, 250}}, 250},
        {"too old", {{7, 350}}, 0},
        {"behind another person", {{7, 280}, {8, 250}}, 280},
        {"behind a sample without an id", {{7, 280}, {0, 250}}, 0},
        {"behind a young one of its own", {{7, 250}, {7, 100}}, 250},
    };
    for (const Case& c : cases) {
        Reset();
        TwoArrays arrays;
        TrackedHuman h = testing::Person(7, 3, 0, 0, 0);
        h.prioritySlot = 2;
        testing::AddPerson(T(), h);
        for (const auto& [id, age] : c.samples) {
            const int64_t ms = kSenderNow.seconds * 1000 + kSenderNow.ms - age;
            testing::PushSample(T(), testing::Sample(id, ms / 1000, static_cast<int>(ms % 1000),
                                                     1000, 1000 + age, 1700));
        }
        HumanSoundLocState state;
        Round(state);
        const auto [first, second] = arrays.Take();
        const size_t lines = c.foundAge > 0 ? 1 : 0;
        EXPECT_EQ(first.size(), lines) << c.what;
        EXPECT_EQ(second.size(), lines) << c.what;
        // Each sample's y tells its age.
        if (lines == 1 && first.size() == 1) {
            EXPECT_EQ(LineFields(first[0])[11], std::to_string(1000 + c.foundAge)) << c.what;
        }
    }
}

TEST_F(HumanSoundLocSenderTest, AFixedSourceIsSentWithoutAnySample) {
    TwoArrays arrays;
    TrackedHuman source = testing::Person(-1, 0, 2000, 0, 1000);
    source.prioritySlot = 1;
    source.slotHeld = 1;
    testing::AddPerson(T(), source);
    HumanSoundLocState state;
    Round(state);
    const auto [first, second] = arrays.Take();
    EXPECT_EQ(first, (std::vector<std::string>{
                         "SLOC1H1\t1\t-1\t1599966100\t500\t1\t-1\t0\t0\t2000\t2000\t0\t1000\t0"
                         "\t0\t0\t0\t0.00\t0.00\t0.00\t-1\t1"}));
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(LineFields(second[0])[7], "-900");
}

TEST_F(HumanSoundLocSenderTest, ARecordAtTheMouthGivesItsPacketAndItsHeightGuidesTheOtherArray) {
    // A ray of array 1 at azimuth 45 and elevation 46.7 degrees passes the
    // person's vertical 1.41 m away at about 1.5 m, inside the mouth band
    // 1.4 to 1.7 m of a person 1.7 m tall.
    struct Case {
        const char* what;
        SoundLocRecord record;
        int packet;  // -1: no match
    } cases[] = {
        {"a fitting record", testing::Record(1, kSenderNow.seconds, 400, 31, 0, 450, 467), 31},
        {"a record 0.3 s old", testing::Record(1, kSenderNow.seconds, 200, 31, 0, 450, 467), -1},
        {"a record without a source", testing::Record(1, kSenderNow.seconds, 400, 31, -1, 450, 467),
         -1},
        {"a record of the other array",
         testing::Record(2, kSenderNow.seconds, 400, 31, 0, 450, 467), -1},
        {"a ray below the mouth", testing::Record(1, kSenderNow.seconds, 400, 31, 0, 450, 0), -1},
    };
    for (const Case& c : cases) {
        Reset();
        TwoArrays arrays;
        AddPersonSeven(2);
        testing::PushRecord(T(), c.record);
        HumanSoundLocState state;
        Round(state);
        const auto [first, second] = arrays.Take();
        ASSERT_EQ(first.size(), 1u) << c.what;
        ASSERT_EQ(second.size(), 1u) << c.what;
        const std::vector<std::string> one = LineFields(first[0]);
        const std::vector<std::string> two = LineFields(second[0]);
        EXPECT_EQ(one[6], std::to_string(c.packet)) << c.what;
        EXPECT_EQ(two[6], "-1") << c.what;
        EXPECT_EQ(two[7], "-450") << c.what;
        if (c.packet < 0) {
            EXPECT_EQ(one[7], "450") << c.what;
            EXPECT_EQ(one[8], "0") << c.what;  // no height remembered yet
            EXPECT_EQ(state.remembered, false) << c.what;
            continue;
        }
        EXPECT_EQ(one[7], "450");
        EXPECT_EQ(one[8], "467");
        EXPECT_NEAR(std::atoi(one[9].c_str()), 2062, 1);  // array to the ray's foot point
        EXPECT_NEAR(state.mouthHeight, 1501.0f, 2.0f);
        // The second array has no record; it aims at the remembered height.
        EXPECT_EQ(two[8], "467");
        EXPECT_NEAR(std::atoi(two[9].c_str()), 2062, 1);
    }
}

// Reads one line from a peer, at most 512 bytes and five seconds.
std::string ReadSenderLine(int peer) {
    std::string line;
    while (line.size() < 512) {
        const std::string c = testing::ReadBytes(peer, 1);
        if (c.empty()) break;
        line += c;
        if (c == "\n") break;
    }
    return line;
}

// Waits at most five seconds until SoundLoc row `row` carries `sensorId`.
bool WaitForSensor(int row, int sensorId) {
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(audioTrackerEngine.soundLocMutex);
            if (myAudioTracker->roomSensors[static_cast<size_t>(row)].sensorId == sensorId)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(HumanSoundLocSenderTest, ArraysOfTheSoundLocServerGetTheirLinesAndARefusedPeerNone) {
    {
        // The server places the arrays as they connect.
        std::lock_guard lock(audioTrackerEngine.soundLocMutex);
        for (RoomSensor& row : T().roomSensors) row = RoomSensor{};
        T().numRoomSensors = T().numSoundLocClients = 0;
    }
    T().allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    TrackedHuman source = testing::Person(-1, 0, 1000, 1000, 1700);
    source.prioritySlot = 2;
    testing::AddPerson(T(), source);
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    testing::RunningServer server(true);
    ASSERT_NE(server.Port(), 0);
    const char* poses[] = {"SENSOR\t1\t0\t0\t0\t0\t0\t0\n", "SENSOR\t2\t0\t0\t0\t90\t0\t0\n"};
    testing::OwnedSocket peers[2];
    for (int j = 0; j < 2; ++j) {
        peers[j].fd = testing::ConnectFrom(testing::kLoopback1, server.Port());
        ASSERT_GE(peers[j].fd, 0);
        EXPECT_EQ(testing::ReadBytes(peers[j].fd, kTrackerBlockBytes).substr(0, 8), "SEPMODE\t");
        ::send(peers[j].fd, poses[j], std::strlen(poses[j]), 0);
        ASSERT_TRUE(WaitForSensor(j, j + 1));
    }
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, server.Port()));
    std::thread sender(SendHumanSoundLoc);
    const std::string first = ReadSenderLine(peers[0].fd);
    const std::string second = ReadSenderLine(peers[1].fd);
    // The server has turned the refused peer away before it stops.
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    server.Stop();
    sender.join();
    ::testing::internal::GetCapturedStdout();
    bool closed = false;
    EXPECT_EQ(testing::ReadUntilClosed(refused.fd, 5000, &closed), "");
    EXPECT_TRUE(closed);
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
    ASSERT_EQ(LineFields(first).size(), 22u) << first;
    ASSERT_EQ(LineFields(second).size(), 22u) << second;
    EXPECT_EQ(LineFields(first)[5], "1");
    EXPECT_EQ(LineFields(second)[5], "2");
    EXPECT_EQ(std::atoi(LineFields(first)[7].c_str()) - std::atoi(LineFields(second)[7].c_str()),
              900);
}

}  // namespace
}  // namespace kelvora
