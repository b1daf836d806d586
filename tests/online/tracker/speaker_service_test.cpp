// The speaker service's lines, its sender rounds and its server against
// loopback clients.
#include "online/tracker/speaker_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "online/tracker_scene.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"

namespace kelvora {
namespace {

using testing::AddPerson;
using testing::Person;
using testing::PushSample;
using testing::Sample;

// Checks how samples and fixed sources become CSV or JSON lines and reach the connected clients.
// The line functions are tested on plain values, SendAudioTrackRound with a client pair and no
// threads, and the whole service through RunningService on a real port. A pushed sample enters the
// tracker's ring; a round reads it from its own position, combines it with the listed person and
// sends the line to audioTrackClients. Tracker and clients are globals, so the service threads
// must be joined before TearDown clears and destroys them.
class SpeakerServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioTracker& t = testing::ResetTracker("");
        t.trackerFormat = kSpeakerCsvFormat;
        // -10000 is also what the lines show where a value is absent, as for a sample whose person
        // is not listed.
        for (int32_t& port : t.juliusPorts) port = -10000;
    }
    void TearDown() override {
        audioTrackerEngine.audioTrackClients.Clear();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    static AudioTracker& Tracker() { return *myAudioTracker; }
};

// A speaking person with everything a line can carry.
TrackedHuman Speaker(int id, int activity) {
    // The position differs from the one in the samples (1210, -290, 1580), so a line shows where a
    // value came from: x and y are the sample's, while the height is this person's hitZ, 1450.
    TrackedHuman h = Person(id, 4, 1200, -300, 1600);
    h.activity = activity;
    h.hitZ = 1450;
    h.hitAngle = 125;
    h.maxResponse = 2300;
    h.prioritySlot = 3;
    h.classId = 8;
    h.instanceId = 9;
    return h;
}

// A fixed source as the room-sources reader adds entry n.
TrackedHuman FixedSource(int n, int slotHeld) {
    // Entry 0 gets id -1 and slot 1, entry 1 gets id -2 and slot 2; the negative id sets fixed
    // sources apart from tracked people.
    TrackedHuman h = Person(-(n + 1), n, 2000, 500, 1000);
    h.prioritySlot = h.requestedSlot = n + 1;
    h.slotHeld = slotHeld;
    return h;
}

TEST(SpeakerVad, SilenceIsZeroAndTriangulationHalves) {
    struct Case {
        // Silence, -1, gives 0 under types 1 and 2 alike. Type 2 halves in integers, 5 to 2 and 1
        // to 0; types 1 and 3 pass the activity through.
        int activity, detectionType, vad;
    } cases[] = {{-1, 1, 0}, {-1, 2, 0}, {3, 1, 3}, {5, 2, 2}, {1, 2, 0}, {4, 3, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerVad(c.activity, c.detectionType), c.vad)
            << c.activity << " " << c.detectionType;
}

TEST(SpeakerCsvLine, SampleAndFixedSourceLinesCarryTheirColumns) {
    HumanTrackSample sample = Sample(7, 1600000000, 42, 1210, -290, 1580);
    sample.trackValue = 3;
    sample.requestedSlot = 5;
    const TrackedHuman speaker = Speaker(7, 2);
    const TrackedHuman source = FixedSource(1, 1);
    // A fixed source has no sample to take a time from, so its line carries the current time.
    const clock::WallTime now{1600000001, 5};
    struct Case {
        const char* name;
        SpeakerLineValues values;
        bool fixed;
        const char* line;
    } cases[] = {
        {"listed", SampleLineValues(sample, &speaker, 1), false,
         "1600000000,42,3,7,2,1210,-290,1450,125,-10000,2300,"
         "-10000,-10000,-10000,-10000,-10000,5,4\n"},
        {"not listed", SampleLineValues(sample, nullptr, 1), false,
         "1600000000,42,3,7,-10000,1210,-290,-10000,-10000,-10000,-10000,"
         "-10000,-10000,-10000,-10000,-10000,5,-1\n"},
        {"fixed source", FixedSourceLineValues(source, now, 1), true,
         "1600000001,5,0,-2,0,2000,500,-10000,-10000,-10000,-1,"
         "-10000,-10000,-10000,-10000,-10000,2,1\n"},
    };
    // A sample without a listed person still gives a line; vad and height become -10000, even
    // though the sample has a z of 1580, and the last column becomes -1.
    for (const Case& c : cases) EXPECT_EQ(SpeakerCsvLine(c.values, c.fixed), c.line) << c.name;
}

TEST(SpeakerJsonLine, SepPortOnlyForSlotsUpToNineteenAndFixedSourcesAboveSlotOne) {
    int32_t julius[kTrackerAudioOutClients];
    for (int32_t& port : julius) port = -10000;
    julius[3] = 7010;
    // The milliseconds are padded to three digits, so 5 gives .005 and the sample's 42 gives .042.
    const clock::WallTime now{1600000001, 5};
    TrackedHuman slot3 = Speaker(7, 1);
    TrackedHuman slot25 = Speaker(8, 1);
    // 25 is above 19, so the line leaves sep_port out altogether, where slot 2 with no port set
    // still shows -10000.
    slot25.prioritySlot = 25;
    const HumanTrackSample sample = Sample(7, 1600000000, 42, 1210, -290, 1580);
    const HumanTrackSample sample8 = Sample(8, 1600000000, 42, 1210, -290, 1580);
    struct Case {
        const char* name;
        int format;
        SpeakerLineValues values;
        bool fixed;
        std::string line;
    } cases[] = {
        {"slot 3", kSpeakerJsonFormat, SampleLineValues(sample, &slot3, 1), false,
         "{\"timestamp\": 1600000000.042, \"human_id\": 7, \"vad\": 1, \"local_x\": 1210, "
         "\"local_y\": -290, \"local_z\": 1450, \"local_id\": 3, \"sep_port\": 7010, "
         "\"class_id\": 8, \"instance_id\": 9}\n"},
        {"slot 25", kSpeakerJsonFormat, SampleLineValues(sample8, &slot25, 1), false,
         "{\"timestamp\": 1600000000.042, \"human_id\": 8, \"vad\": 1, \"local_x\": 1210, "
         "\"local_y\": -290, \"local_z\": 1450, \"local_id\": 25, \"class_id\": 8, "
         "\"instance_id\": 9}\n"},
        {"fixed source in slot 1", kSpeakerJsonFormat,
         FixedSourceLineValues(FixedSource(0, 1), now, 1), true, ""},
        {"fixed source in slot 2", kSpeakerJsonFormat,
         FixedSourceLineValues(FixedSource(1, 1), now, 1), true,
         "{\"timestamp\": 1600000001.005, \"human_id\": -2, \"vad\": 0, \"local_x\": 2000, "
         "\"local_y\": 500, \"local_z\": -10000, \"local_id\": 2, \"sep_port\": -10000, "
         "\"class_id\": -1, \"instance_id\": -1}\n"},
        {"format 1", 1, SampleLineValues(sample, &slot3, 1), false, ""},
        {"format 10", kSpeakerCsvFormat, SampleLineValues(sample, &slot3, 1), false,
         SpeakerCsvLine(SampleLineValues(sample, &slot3, 1), false)},
    };
    // An empty text means that there is nothing to send: format 1 gives no line, nor does a fixed
    // source in slot 1 in JSON.
    for (const Case& c : cases)
        EXPECT_EQ(SpeakerLine(c.format, c.values, c.fixed, julius), c.line) << c.name;
}

TEST_F(SpeakerServiceTest, EachRoundSendsOneSampleAndThenTheFixedSourcesWithTheCurrentTime) {
    AudioTracker& t = Tracker();
    AddPerson(t, Speaker(7, -1));
    AddPerson(t, FixedSource(0, 1));
    AddPerson(t, FixedSource(1, 0));
    PushSample(t, Sample(7, 1600000000, 100, 1000, 0, 1500));
    // Nobody in the list has id 9, so this line shows -10000 for vad while person 7, listed but
    // silent, shows 0.
    PushSample(t, Sample(9, 1600000000, 200, 2000, 0, 1500));
    clock::ManualWallClock wall(1600000002, 7);
    std::string expected;
    {
        testing::ClientPair client(audioTrackerEngine.audioTrackClients);
        // The caller owns the read position, and a call moves it past one unread sample at most.
        // The third call finds it level with the write position of 2, returns 0 and leaves it
        // there.
        int position = 0;
        EXPECT_EQ(SendAudioTrackRound(position), 1);
        EXPECT_EQ(SendAudioTrackRound(position), 1);
        EXPECT_EQ(position, 2);
        EXPECT_EQ(SendAudioTrackRound(position), 0);
        EXPECT_EQ(position, 2);
        audioTrackerEngine.audioTrackClients.Clear();
        const std::vector<std::string> lines = testing::LinesOf(client.ReadAll());
        // Two samples and two fixed sources: the sources come after both samples, once, and the
        // one whose slotHeld is 0 is sent as well.
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[0].substr(0, 26), "1600000000,100,0,7,0,1000,");  // silent: vad 0
        EXPECT_EQ(lines[1].substr(0, 31), "1600000000,200,0,9,-10000,2000,");
        EXPECT_EQ(lines[2].substr(0, 20), "1600000002,7,0,-1,0,");
        EXPECT_EQ(lines[3].substr(0, 20), "1600000002,7,0,-2,0,");
    }
}

TEST_F(SpeakerServiceTest, TheReadPositionWrapsAtTheEndOfTheRing) {
    AudioTracker& t = Tracker();
    // One unread sample sits in the last entry while the write position is 0; reading it must
    // bring the read position to 0 as well, not past the end.
    t.humanTrack[kTrackerHumanTrackSamples - 1] = Sample(5, 1600000000, 1, 10, 20, 30);
    t.humanTrackWrite.store(0);
    testing::ClientPair client(audioTrackerEngine.audioTrackClients);
    int position = kTrackerHumanTrackSamples - 1;
    EXPECT_EQ(SendAudioTrackRound(position), 1);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(SendAudioTrackRound(position), 0);  // nothing unread, no fixed source
    audioTrackerEngine.audioTrackClients.Clear();
    EXPECT_EQ(client.ReadAll().substr(0, 24), "1600000000,1,0,5,-10000,");
}

// The three threads of the service on a port of its own; stopped (quit set,
// accept woken) when destroyed.
class RunningService {
  public:
    // The port is set before the threads start, and the constructor waits for the listening
    // socket, so a test can connect once it has checked that Port() is not 0.
    RunningService() {
        myAudioTracker->audioTrack.port = testing::FreePort();
        threads_[0] = std::thread(ServeAudioTrackClients);
        threads_[1] = std::thread(ReceiveAudioTrackCommands);
        threads_[2] = std::thread(SendAudioTrack);
        port_ = testing::WaitUntilListening(audioTrackerEngine.audioTrackListen);
    }
    ~RunningService() {
        // Order matters: with quit already set, the accept that is woken next can end its thread.
        // Joining before these two steps would wait for threads that have no reason to end.
        myAudioTracker->quit.store(1);
        net::ShutdownWhenListening(audioTrackerEngine.audioTrackListen);
        for (std::thread& thread : threads_) thread.join();
    }
    uint16_t Port() const { return port_; }

  private:
    std::thread threads_[3];
    uint16_t port_ = 0;
};

// Waits at most five seconds until the service has `count` clients.
bool WaitForSpeakerClients(size_t count) {
    for (int i = 0; i < 500 && audioTrackerEngine.audioTrackClients.Count() != count; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return audioTrackerEngine.audioTrackClients.Count() == count;
}

TEST_F(SpeakerServiceTest, ACsvClientIsGreetedAndGetsTheLineOfEachSample) {
    AudioTracker& t = Tracker();
    t.detectionType = 2;
    AddPerson(t, Speaker(7, 5));
    ::testing::internal::CaptureStdout();
    {
        RunningService service;
        ASSERT_NE(service.Port(), 0);
        testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, service.Port()));
        EXPECT_EQ(testing::ReadBytes(peer.fd, 22), "AM 1.1 MULTIPLE_LINES\n");
        // What a client says is dropped; it stays connected.
        ASSERT_EQ(::send(peer.fd, "hello\n", 6, 0), 6);
        HumanTrackSample sample = Sample(7, 1600000000, 42, 1210, -290, 1580);
        sample.trackValue = 3;
        sample.requestedSlot = 5;
        // Pushed once the greeting has been read, when the client is known to be taken in and
        // cannot miss the line.
        PushSample(t, sample);
        const std::string line =
            "1600000000,42,3,7,2,1210,-290,1450,125,-10000,2300,"
            "-10000,-10000,-10000,-10000,-10000,5,4\n";
        EXPECT_EQ(testing::ReadBytes(peer.fd, line.size()), line);
        EXPECT_EQ(audioTrackerEngine.audioTrackClients.Count(), 1u);
        net::Close(peer.fd);
        EXPECT_TRUE(WaitForSpeakerClients(0));
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[AudioTracker] Waiting for an AudioTrack client to connect...\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("[AudioTracker] Disconnected by AudioTrack client <0:0>\n"),
              std::string::npos)
        << out;
}

TEST_F(SpeakerServiceTest, AJsonClientGetsNoGreetingAndAFixedSourceKeepsComing) {
    AudioTracker& t = Tracker();
    t.trackerFormat = kSpeakerJsonFormat;
    AddPerson(t, FixedSource(1, 1));
    clock::ManualWallClock wall(1600000002, 7);
    const std::string line =
        "{\"timestamp\": 1600000002.007, \"human_id\": -2, \"vad\": 0, \"local_x\": 2000, "
        "\"local_y\": 500, \"local_z\": -10000, \"local_id\": 2, \"sep_port\": -10000, "
        "\"class_id\": -1, \"instance_id\": -1}\n";
    ::testing::internal::CaptureStdout();
    {
        RunningService service;
        ASSERT_NE(service.Port(), 0);
        testing::OwnedSocket peer(testing::ConnectFrom(testing::kLoopback1, service.Port()));
        // The manual clock does not move, so the repeated lines are equal. A greeting ahead of
        // them would break the match.
        EXPECT_EQ(testing::ReadBytes(peer.fd, 3 * line.size()), line + line + line);
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(SpeakerServiceTest, APeerOutsideTheAllowedPeersGetsNothing) {
    AudioTracker& t = Tracker();
    t.allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    // With a fixed source listed, an admitted client would be sent lines as well as the greeting,
    // so reading nothing shows the refusal.
    AddPerson(t, FixedSource(1, 1));
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    {
        RunningService service;
        ASSERT_NE(service.Port(), 0);
        testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, service.Port()));
        ASSERT_GE(refused.fd, 0);
        bool closed = false;
        EXPECT_EQ(testing::ReadUntilClosed(refused.fd, 5000, &closed), "");
        // Tells a closed connection from a read that merely ran into its time limit.
        EXPECT_TRUE(closed);
        EXPECT_EQ(audioTrackerEngine.audioTrackClients.Count(), 0u);
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

TEST_F(SpeakerServiceTest, ClientsComeAndGoWhilePeopleAreRemovedAndTheSenderRuns) {
    constexpr int kRounds = 40;
    AudioTracker& t = Tracker();
    ::testing::internal::CaptureStdout();
    {
        RunningService service;
        ASSERT_NE(service.Port(), 0);
        std::atomic<bool> changing{true};
        // People come and go under the lock, as the human-track client does.
        std::thread people([&] {
            // The flag normally ends the loop; the bound, at 300 microseconds or more a pass,
            // stops it after at least 6 seconds if the flag is never cleared.
            for (int i = 0; i < 20000 && changing.load(); ++i) {
                {
                    std::lock_guard lock(t.humanDataMutex);
                    t.numHumans = 0;
                    // One to four people: fixed sources at even k, speakers 11 and 13 at odd k.
                    // Person 11 is thus missing whenever i is a multiple of 4, and the samples for
                    // id 11 meet both a listed and an absent person.
                    for (int k = 0; k < 1 + i % 4; ++k)
                        t.humans[static_cast<size_t>(t.numHumans++)] =
                            k % 2 == 0 ? FixedSource(k, 1) : Speaker(k + 10, 1);
                }
                PushSample(t, Sample(11, 1600000000, i % 1000, 1000, 0, 1500));
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
        // The sender is past its start: a watching client gets lines.
        testing::OwnedSocket watcher(testing::ConnectFrom(testing::kLoopback1, service.Port()));
        EXPECT_EQ(testing::ReadBytes(watcher.fd, 22), kSpeakerCsvGreeting);
        EXPECT_EQ(testing::ReadBytes(watcher.fd, 64).size(), 64u);
        net::Close(watcher.fd);
        for (int round = 0; round < kRounds; ++round) {
            testing::OwnedSocket peer(
                testing::ConnectFrom(testing::kLoopback1, service.Port(), 50));
            ASSERT_GE(peer.fd, 0) << round;
            // Taken in: the greeting came.
            EXPECT_EQ(testing::ReadBytes(peer.fd, 22), kSpeakerCsvGreeting) << round;
            // Even rounds close the socket with lines possibly unread, so the service can meet a
            // failing send.
            if (round % 2 == 0) continue;  // gone without reading
            // Leaves in order: the watcher sees the end and closes.
            ::shutdown(peer.fd, SHUT_WR);
            // Only the sending side is shut, so the test can still read, draining lines on their
            // way until the service closes.
            bool closed = false;
            testing::ReadUntilClosed(peer.fd, 5000, &closed);
            EXPECT_TRUE(closed) << round;
        }
        EXPECT_TRUE(WaitForSpeakerClients(0));
        changing.store(false);
        people.join();
    }
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace kelvora
