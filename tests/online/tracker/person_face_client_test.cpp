// Face identities attached to the nearest person, and the two clients
// against scripted loopback trackers.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker/human_track_client.h"
#include "online/tracker_client_pair.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"

namespace kelvora {
namespace {

using testing::LoopbackAcceptor;
using testing::OwnedSocket;

// Runs the face client and the human-track client on threads of their own, with sockets in the
// test playing the trackers, and checks what their lines do to the one list of people they share.
// One test instead calls ApplyPersonFaceLine directly. While a client runs, changes to the list
// are awaited through WaitForHumans, which takes the lock. Clients end after quit is set to 1 and
// must be joined before TearDown frees the tracker they use.
class TrackerClientsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
        myAudioTracker->priorityArea = {-10000, 10000, -10000, 10000};
    }
    void TearDown() override {
        ResetTrackerPeers();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    // A class of 0 or more also becomes the instance and brings the name "Old", so that a test can
    // see an identity being taken away. It takes no lock, so call it before a client thread
    // starts.
    void AddHuman(int id, int x, int y, int classId = -1) {
        TrackedHuman h{};
        h.id = id;
        h.x = x;
        h.y = y;
        h.classId = classId;
        h.instanceId = classId;
        std::strcpy(h.name, classId >= 0 ? "Old" : "");
        myAudioTracker->humans[myAudioTracker->numHumans++] = h;
    }
};

// Reads from `peer` until `expected` bytes came (at most five seconds).
std::string Expect(int peer, size_t expected) {
    return testing::ReadBytes(peer, expected);
}

bool SendText(int socket, const std::string& text) {
    return net::SendBytes(socket, text.data(), text.size()) == static_cast<long>(text.size());
}

// Waits (at most five seconds) until the condition holds under the human-data lock.
template <typename Condition>
bool WaitForHumans(Condition condition) {
    for (int i = 0; i < 500; ++i) {
        {
            // The lock is held for the check alone and released before the sleep; otherwise the
            // clients would hardly get at the list to make the change being waited for.
            std::lock_guard lock(myAudioTracker->humanDataMutex);
            if (condition(*myAudioTracker)) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(TrackerClientsTest, FaceGoesToTheNearestPersonWithinReach) {
    AudioTracker& t = *myAudioTracker;
    AddHuman(1, 500, 0);      // 500 mm from the face
    AddHuman(2, -900, 0, 5);  // 900 mm, holds class 5
    // The line puts class 5, instance 8 and "Ann" at position 0, 0. Person 1 is nearer and takes
    // the identity, while person 2, who held class 5, loses class, instance and name.
    ApplyPersonFaceLine(t, "0,0,5,8,0,0,x,Ann");
    EXPECT_EQ(t.humans[0].classId, 5);
    EXPECT_EQ(t.humans[0].instanceId, 8);
    EXPECT_STREQ(t.humans[0].name, "Ann");
    EXPECT_EQ(t.humans[1].classId, -1);
    EXPECT_EQ(t.humans[1].instanceId, -1);
    EXPECT_STREQ(t.humans[1].name, "");
    // 900 mm from everyone: nothing changes.
    ApplyPersonFaceLine(t, "0\t0\t6\t9\t1400\t0\tx\tBob");
    // Tabs separate the fields this time. The face at x 1400 is 900 mm from person 1 and 2300 mm
    // from person 2, both out of reach, so class 6 goes to nobody.
    EXPECT_EQ(t.humans[0].classId, 5);
    EXPECT_STREQ(t.humans[0].name, "Ann");
    EXPECT_EQ(t.humans[1].classId, -1);
}

TEST_F(TrackerClientsTest, GreetingIsAnsweredByType) {
    struct Case {
        int type;
        std::string request;
    };
    // Types 0 and 1 ask for the tracks with a line of their own; type 2 sends the greeting back
    // unchanged.
    for (const Case& c : {Case{0, "GETALL HT 1.1\n"}, Case{1, "GETALL HT 0.2 [HumanTracker]\n"},
                          Case{2, "HELLO 42"}}) {
        SCOPED_TRACE(c.type);
        AudioTracker& t = *myAudioTracker;
        LoopbackAcceptor tracker;
        ASSERT_NE(tracker.Port(), 0);
        // The pass before left quit at 1, with which the client would not keep running.
        t.quit = 0;
        t.humanTracker.host = "127.0.0.1";
        t.humanTracker.port = tracker.Port();
        t.humanTrackType = c.type;
        testing::CapturedStderr err;
        std::thread client([] { RunHumanTrackClient(); });
        OwnedSocket peer(tracker.TakeClient());
        ASSERT_GE(peer.fd, 0);
        ASSERT_TRUE(SendText(peer.fd, "HELLO 42"));
        EXPECT_EQ(Expect(peer.fd, c.request.size()), c.request);
        // One line over three sends with NUL bytes in it.
        ASSERT_TRUE(SendText(peer.fd, "1700000000,1"));
        // The length of 16 keeps the NUL byte in the text. It is dropped on arrival, so the three
        // parts read "1700000000,100,7,,,4,1,1000,0,1500".
        ASSERT_TRUE(SendText(peer.fd, std::string("00,7,,,4\0,1,1000", 16)));
        ASSERT_TRUE(SendText(peer.fd, ",0,1500\n"));
        EXPECT_TRUE(WaitForHumans([](const AudioTracker& a) { return a.numHumans == 1; }));
        // Holds in all three passes on the same tracker, so the write position starts at 0 again
        // for each run of the client.
        EXPECT_EQ(t.humanTrackWrite.load(), 1);
        EXPECT_EQ(t.humans[0].id, 4);
        EXPECT_EQ(audioTrackerEngine.humanTracker.connected.load(), 1);
        t.quit = 1;
        client.join();
        EXPECT_EQ(audioTrackerEngine.humanTracker.connected.load(), 0);
        const std::string printed = err.Take();
        EXPECT_NE(printed.find("[AudioTracker] Connected to HumanTrack Host [127.0.0.1:"),
                  std::string::npos);
        EXPECT_NE(printed.find("Received: [HELLO 42]"), std::string::npos);
        // Emptied for the next pass, whose wait for one person would otherwise succeed before its
        // line came in.
        t.numHumans = 0;
    }
}

TEST_F(TrackerClientsTest, PersonFaceClientNamesPeopleWhileTheTrackClientChangesTheList) {
    AudioTracker& t = *myAudioTracker;
    LoopbackAcceptor faces, humans;
    ASSERT_NE(faces.Port(), 0);
    ASSERT_NE(humans.Port(), 0);
    t.personFace = {faces.Port(), "127.0.0.1"};
    t.humanTracker = {humans.Port(), "127.0.0.1"};
    testing::CapturedStderr err;
    std::thread faceClient(RunPersonFaceClient);
    std::thread trackClient([] { RunHumanTrackClient(); });
    // A walker that takes the lock as the window's timer does.
    std::atomic<bool> walking{true};
    std::thread walker([&] {
        while (walking) {
            std::lock_guard lock(t.humanDataMutex);
            for (int i = 0; i < t.numHumans; ++i) (void)t.humans[i].name[0];
        }
    });
    OwnedSocket facePeer(faces.TakeClient()), trackPeer(humans.TakeClient());
    ASSERT_GE(facePeer.fd, 0);
    ASSERT_GE(trackPeer.fd, 0);
    ASSERT_TRUE(SendText(trackPeer.fd, "hi"));
    EXPECT_EQ(Expect(trackPeer.fd, 14), "GETALL HT 1.1\n");
    // 50 rounds of two lines give the 100 samples that the wait below looks for. Faces come in
    // between, so both clients and the walker compete for the list.
    for (int k = 0; k < 50; ++k) {
        const int seconds = 1700000000 + k;
        const std::string lines = std::to_string(seconds) + ",100,0,,,1,1,1000,0,1500\n" +
                                  std::to_string(seconds) + ",100,0,,,2,1,-1000,0,1500\n";
        ASSERT_TRUE(SendText(trackPeer.fd, lines));
        ASSERT_TRUE(SendText(facePeer.fd, "0,0,3,4,1000,100,x,Ann\n"));
    }
    // Track lines carry their own class and name: the face is sent again once
    // the track lines have all been taken.
    EXPECT_TRUE(WaitForHumans(
        [](const AudioTracker& a) { return a.numHumans == 2 && a.humanTrackWrite.load() == 100; }));
    ASSERT_TRUE(SendText(facePeer.fd, "0,0,3,4,1000,100,x,Ann\n"));
    EXPECT_TRUE(WaitForHumans([](const AudioTracker& a) {
        return a.humans[0].classId == 3 && std::string(a.humans[0].name) == "Ann";
    }));
    EXPECT_EQ(t.personFaceConnected.load(), 1);
    net::Shutdown(facePeer.fd);
    EXPECT_TRUE(WaitForHumans([](const AudioTracker& a) { return a.personFaceConnected == 0; }));
    t.quit = 1;
    faceClient.join();
    trackClient.join();
    walking = false;
    walker.join();
    EXPECT_NE(err.Take().find("[AudioTracker] PersonFaceHost disconnected [127.0.0.1:"),
              std::string::npos);
}

TEST_F(TrackerClientsTest, PersonFaceServerModeAdmitsOnlyTheAllowedPeers) {
    AudioTracker& t = *myAudioTracker;
    AddHuman(1, 0, 0);
    t.allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    t.personFace = {port, ""};  // no host: the client listens
    testing::CapturedStderr err;
    std::thread faceClient(RunPersonFaceClient);
    // The connection itself succeeds, as the peer is checked after it is accepted; it is then
    // closed, and the client goes on listening for the next.
    OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    ASSERT_GE(refused.fd, 0);
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    OwnedSocket admitted(testing::ConnectFrom(testing::kLoopback1, port));
    ASSERT_GE(admitted.fd, 0);
    ASSERT_TRUE(SendText(admitted.fd, "0,0,2,6,100,0,x,Eve\n"));
    EXPECT_TRUE(WaitForHumans([](const AudioTracker& a) { return a.humans[0].classId == 2; }));
    // quit comes first, so that the client, woken by the end of the connection, finds it set and
    // does not wait for another peer.
    t.quit = 1;
    net::Shutdown(admitted.fd);
    faceClient.join();
    EXPECT_STREQ(t.humans[0].name, "Eve");
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
