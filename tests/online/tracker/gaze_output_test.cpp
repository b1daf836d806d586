// The gaze output: the choice by gaze type, the "/gazemode" commands, the
// lines, and the client and sender against a loopback gaze consumer.
#include "online/tracker/gaze_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/worker_registry.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker_client_pair.h"
#include "online/tracker_scene.h"
#include "platform/sys/random15.h"
#include "platform/timer/manual_timer_driver.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

// Passed as the last point, so a result equal to it means that the choice found nobody and left
// the gaze where it was.
constexpr GazePoint kGazeStart{1000, 0, 1200};
// The 500 ms leave room to place the end of a speech 200 or 400 ms earlier within the same second.
constexpr clock::WallTime kNow{1600000000, 500};

TrackedHuman Ranked(int id, int rank, int x, int y, int z = 1600) {
    TrackedHuman h = testing::Person(id, id, x, y, z);
    h.rank = rank;
    return h;
}

// A person who speaks now with the response given.
TrackedHuman Speaking(int id, int x, int y, int response) {
    // Rank 2 keeps a speaker from being picked as the first-ranked person, so a choice of one can
    // come only from the speech rule.
    TrackedHuman h = Ranked(id, 2, x, y);
    h.activity = 1;
    h.maxResponse = response;
    return h;
}

// Passed where the choice must not draw; a call fails the test, and the 0 merely lets it run on.
int NoRandom() {
    ADD_FAILURE() << "no random choice expected";
    return 0;
}

TEST(GazePointOf, HeightFromThePersonElseTheMouthPointElseDefault) {
    // The person's own height counts from 1 upwards. With 0 the mouth point's 1400 is taken, and
    // with -5 and a mouth point of -10000 the default of 1500.
    struct Case {
        int z, hitZ, expected;
    } cases[] = {{1700, 1400, 1700}, {0, 1400, 1400}, {-5, -10000, 1500}, {1, -10000, 1}};
    for (const Case& c : cases) {
        TrackedHuman h = Ranked(1, 1, 800, -200, c.z);
        h.hitZ = c.hitZ;
        EXPECT_EQ(GazePointOf(h), (GazePoint{800, -200, c.expected})) << c.z;
    }
}

TEST(GazePointAhead, AzimuthStrictlyInsideTheLimitAndAheadOfTheRobot) {
    // Both tests must hold. The point at 170 degrees lies inside the limit of 175 but has a
    // negative x. At the lower edges x = 100 and z = 500 fail, while 101 and 501 pass. The sign of
    // the azimuth does not matter: y = -5000 is measured as 78.7 degrees too.
    struct Case {
        GazePoint point;
        double limit;
        bool ahead;
    } cases[] = {{{1000, 0, 1200}, 160, true},    {{-1970, 347, 1500}, 175, false},  // 170 degrees
                 {{1000, 5000, 1500}, 75, false}, {{1000, -5000, 1500}, 80, true},   // 78.7 degrees
                 {{1000, 0, 500}, 160, false},    {{100, 0, 1200}, 160, false},
                 {{101, 0, 501}, 160, true}};
    for (const Case& c : cases)
        EXPECT_EQ(GazePointAhead(c.point, c.limit), c.ahead) << c.point.x << " " << c.point.y;
}

TEST(GazeLines, LookAndSmileLines) {
    // The flag changes only the last field, 100 with it and 200 without. The connection tests
    // below see the flagged form as the first line after each connect.
    EXPECT_EQ(GazeLookLine(kGazeStart, true), "/look 1000 0 1200 0.5 0.5 0 2 100\n");
    EXPECT_EQ(GazeLookLine({1500, -20, 1600}, false), "/look 1500 -20 1600 0.5 0.5 0 2 200\n");
    // The smile starts below 2000 mm, measured over x and y alone: (1500, 0, 1600) would be about
    // 2193 mm away if the height counted, yet it starts one. From 2000 mm on the line ends the
    // smile whatever the level.
    struct Case {
        GazePoint point;
        int level;
        const char* line;
    } cases[] = {{{1500, 0, 1600}, 2, "/smile start 2 1\n"},
                 {{1200, 1590, 1600}, 3, "/smile start 3 1\n"},  // 1992 mm away
                 {{1200, 1600, 1600}, 2, "/smile end\n"},        // 2000 mm
                 {{2500, 0, 1600}, 2, "/smile end\n"}};
    for (const Case& c : cases) EXPECT_EQ(GazeSmileLine(c.point, c.level), c.line) << c.line;
}

TEST(GazeMode, TheSecondWordChoosesTheTypeWhenItIsEndedByABlankTabOrNewline) {
    struct Case {
        const char* block;
        int type;
    } cases[] = {
        {"/gazemode go 3\n", 3},
        {"/gazemode 3\n", 1},  // the single word 3
        {"/gazemode a\t2\tb", 2},
        {"/gazemode a 3 b c\n", 3},
        {"/gazemode a 3", 1},                 // the second word is not ended
        {"/gazemode a 3/gazemode b 2\n", 2},  // the first ends before "/"
        {"/gazemode a\n3 \n", 1},             // the command ended at the newline
        {"/gazemode  3 \n", 3},               // an empty first word
        {"/gazemode a 4\n", 1},               //
        {"/gazemode a 33\n", 1},              //
        {"xx/gazemode a 2 \n/gazemode b 3\n", 3},
        {"/gazemode a 2222222222222222222222222222222222222222 \n", 1},
    };
    // Starting from 1 makes a refused command visible as an unchanged type. Of several commands in
    // a block the last good one wins, so "a 2" followed by "b 3" leaves 3.
    for (const Case& c : cases) {
        std::atomic<int> type{1};
        ApplyGazeModeCommands(c.block, type);
        EXPECT_EQ(type.load(), c.type) << c.block;
    }
    // The parser gets the text after the command word, so the first word here is x and the second
    // is the type.
    EXPECT_EQ(ParseGazeMode("x 2 "), 2);
    EXPECT_EQ(ParseGazeMode(std::string(40, 'w') + " 3\n"), 3);  // a long first word is cut
}

TEST(GazeChoice, TypeZeroKeepsTheLastPointEveryRound) {
    GazeState state;
    // Both a strong speaker and a first-ranked person are offered, so keeping the point is due to
    // type 0 and not to an empty choice.
    const std::vector<TrackedHuman> humans{Speaking(1, 1500, 0, 900), Ranked(2, 1, 2000, 0)};
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(ChooseGazePoint(humans, 0, state, kGazeStart, kNow, NoRandom), kGazeStart);
    EXPECT_EQ(state.holdCount, 0);
    EXPECT_EQ(state.lookedAtId, 0);
}

TEST(GazeChoice, TypeOneTakesTheStrongestSpeakerInFrontElseTheFirstRanked) {
    // The response of 5000 would beat the other speakers, so this person is passed over for the
    // position alone.
    TrackedHuman behind = Speaking(3, -1970, 347, 5000);  // 170 degrees
    TrackedHuman slotOne = Speaking(4, 1500, 0, 5000);
    // Otherwise a perfect candidate, in front and with the strongest response; slot 1 alone rules
    // the person out.
    slotOne.prioritySlot = 1;
    // Rank 3 and a response of 300, above the limit of 200: only the recent end of speech can get
    // this person chosen before the first-ranked one.
    TrackedHuman justEnded = Ranked(5, 3, 1200, 300);
    justEnded.maxResponse = 300;
    justEnded.activitySeconds = 1600000000;
    justEnded.activityMs = 300;  // 200 ms ago
    TrackedHuman endedLongAgo = justEnded;
    endedLongAgo.activityMs = 100;  // 400 ms ago
    const TrackedHuman first = Ranked(6, 1, 2000, -100);
    struct Case {
        const char* name;
        std::vector<TrackedHuman> humans;
        int chosenId;  // 0: nobody, the last point stays
    } cases[] = {
        {"strongest", {Speaking(1, 2000, 0, 500), Speaking(2, 1000, 500, 900), first}, 2},
        {"behind the robot", {behind, first}, 6},
        {"holds slot 1", {slotOne, first}, 6},
        {"response not above 200", {Speaking(7, 1500, 0, 200)}, 0},
        {"speech ended 200 ms ago", {justEnded, first}, 5},
        {"speech ended 400 ms ago", {endedLongAgo, first}, 6},
        {"too low", {Ranked(8, 1, 1500, 0, 400)}, 8},  // chosen as first-ranked, not sent
    };
    // A fresh state per case keeps a hold or a remembered speaker from leaking into the next one.
    for (const Case& c : cases) {
        GazeState state;
        const GazePoint p = ChooseGazePoint(c.humans, 1, state, kGazeStart, kNow, NoRandom);
        // The hold starts even when nobody was found, so the next choice is ten rounds away in
        // that case too.
        EXPECT_EQ(state.holdCount, 10) << c.name;
        EXPECT_EQ(state.lookedAtId, c.chosenId) << c.name;
        GazePoint expected = kGazeStart;
        for (const TrackedHuman& h : c.humans)
            if (h.id == c.chosenId) expected = GazePointOf(h);
        EXPECT_EQ(p, expected) << c.name;
    }
}

TEST(GazeChoice, TypeOneHoldsThenFallsBackToTheLastSpeakerWhileTracked) {
    GazeState state;
    std::vector<TrackedHuman> humans{Speaking(5, 1500, 0, 900), Ranked(6, 1, 2000, 0)};
    EXPECT_EQ(ChooseGazePoint(humans, 1, state, kGazeStart, kNow, NoRandom),
              GazePointOf(humans[0]));
    // The person falls silent but stays listed, which must not break the running hold.
    humans[0].activity = -1;
    humans[0].x = 1700;  // held rounds follow the person
    // The first call set the count to 10, and these nine held rounds bring it down to 1; the call
    // after them chooses anew.
    for (int round = 1; round < 10; ++round)
        EXPECT_EQ(ChooseGazePoint(humans, 1, state, kGazeStart, kNow, NoRandom),
                  (GazePoint{1700, 0, 1600}))
            << round;
    // A new choice: nobody speaks, the last speaker is still tracked.
    EXPECT_EQ(ChooseGazePoint(humans, 1, state, kGazeStart, kNow, NoRandom),
              (GazePoint{1700, 0, 1600}));
    // A count back at 10 proves that the round above was a new choice and not one more held round.
    EXPECT_EQ(state.holdCount, 10);
    // The last speaker is no longer tracked, so once the hold has run out there is nobody to fall
    // back to except the first-ranked person.
    humans.erase(humans.begin());
    for (int round = 0; round < 9; ++round)
        ChooseGazePoint(humans, 1, state, kGazeStart, kNow, NoRandom);
    // Person 6 has moved to the front of the list, so `humans[0]` is now the first-ranked one.
    EXPECT_EQ(ChooseGazePoint(humans, 1, state, kGazeStart, kNow, NoRandom),
              GazePointOf(humans[0]));
    EXPECT_EQ(state.lookedAtId, 6);
}

TEST(GazeChoice, TypeTwoLooksAtTheFirstRankedForTenRounds) {
    GazeState state;
    // Two people share rank 1, and the earlier one in the list is taken.
    const std::vector<TrackedHuman> humans{Ranked(1, 2, 1500, 0), Ranked(2, 1, 2000, 300),
                                           Ranked(3, 1, 2500, 0)};
    EXPECT_EQ(ChooseGazePoint(humans, 2, state, kGazeStart, kNow, NoRandom),
              GazePointOf(humans[1]));
    EXPECT_EQ(state.holdCount, 10);
    // A state of its own, since the hold begun above would answer the next call without choosing.
    GazeState nobody;
    EXPECT_EQ(ChooseGazePoint({Ranked(1, 2, 1500, 0)}, 2, nobody, kGazeStart, kNow, NoRandom),
              kGazeStart);
}

TEST(GazeChoice, TypeThreeWandersWithASeededGeneratorNeverTwiceInARow) {
    // Candidates 11, 12, 13 at list positions 0, 2, 3; the person behind is none.
    const std::vector<TrackedHuman> humans{Ranked(11, 1, 1500, 0), Ranked(99, 4, -1500, 0),
                                           Ranked(12, 2, 2000, 500), Ranked(13, 3, 3000, -500)};
    // Seed 1 gives 41, 18467, 6334, 26500, 19169: modulo 3 that is 2, 2, 1, 1,
    // 2, and a repeat of the previous position takes the next one: 2, 0, 1, 2, 0.
    struct Pick {
        int id, hold;
    };
    // The hold depends on the rank: 70 rounds for rank 1, 50 for rank 2 and 40 for rank 3.
    // Candidates 11, 12 and 13 have these ranks in order, so the positions 2, 0, 1, 2, 0 give the
    // pairs below.
    const std::vector<Pick> expected{{13, 40}, {11, 70}, {12, 50}, {13, 40}, {11, 70}};
    // The generator is shared, so it is seeded right before use to make the sequence repeatable.
    sys::Srand15(1);
    GazeState state;
    std::vector<Pick> picks;
    // The fifth pick falls in round 40 + 70 + 50 + 40 = 200; the bound of 1000 only stops a choice
    // that never comes to an end.
    for (int round = 0; round < 1000 && picks.size() < expected.size(); ++round) {
        const int before = state.holdCount;
        const GazePoint p = ChooseGazePoint(humans, 3, state, kGazeStart, kNow, sys::Rand15);
        // The count is read before the call because a choice overwrites it. At 0 (the start) or 1
        // (the last held round) the call picks anew; above that it only holds.
        if (before <= 1) picks.push_back({state.lookedAtId, state.holdCount});
        const TrackedHuman* seen = nullptr;
        // Looked up by id in every round, so held rounds are checked against the person's point as
        // well as fresh picks.
        for (const TrackedHuman& h : humans)
            if (h.id == state.lookedAtId) seen = &h;
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(p, GazePointOf(*seen)) << round;
    }
    ASSERT_EQ(picks.size(), expected.size());
    for (size_t i = 0; i < picks.size(); ++i) {
        EXPECT_EQ(picks[i].id, expected[i].id) << i;
        EXPECT_EQ(picks[i].hold, expected[i].hold) << i;
        if (i > 0) {
            EXPECT_NE(picks[i].id, picks[i - 1].id) << i;
        }
    }
}

TEST(GazeChoice, TypeThreeWithNobodyInFrontKeepsThePreviousPickWhileTheListReachesIt) {
    std::vector<TrackedHuman> humans{Ranked(11, 1, 1500, 0), Ranked(12, 3, 2000, 500)};
    GazeState state;
    // With two candidates the draw of 0 repeats the previous position, so the next one is taken:
    // person 12, whose rank 3 gives the hold of 40.
    state.previousPick = 0;  // the draw of 0 moves on to position 1
    EXPECT_EQ(ChooseGazePoint(humans, 3, state, kGazeStart, kNow, [] { return 0; }),
              GazePointOf(humans[1]));
    EXPECT_EQ(state.holdCount, 40);
    for (TrackedHuman& h : humans) h.x = 8000;  // nobody in front any more
    // Clearing the count forces a new choice at the next call instead of 39 more held rounds.
    state.holdCount = 0;
    // Without candidates nothing is drawn; position 1 of the list is looked at again, at the
    // person's new x of 8000.
    EXPECT_EQ(ChooseGazePoint(humans, 3, state, kGazeStart, kNow, NoRandom),
              GazePointOf(humans[1]));
    EXPECT_EQ(state.holdCount, 40);  // the rank of the last choice
    // The list now has one entry and position 1 is past its end, so the last point has to stay.
    humans.pop_back();
    state.holdCount = 0;
    EXPECT_EQ(ChooseGazePoint(humans, 3, state, kGazeStart, kNow, NoRandom), kGazeStart);
}

// The two gaze threads against a consumer: the sender's timer ticks only
// when the test advances the driver.
class GazeOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AudioTracker& t = testing::ResetTracker("");
        t.gazeOutputFormat = kGazeSendingFormat;
        // Type 2 needs neither speech nor a random draw, so the one person a test adds with rank 1
        // is a certain choice.
        t.gazeType = 2;
        t.smileLevel = 0;
    }
    void TearDown() override {
        // The threads use the tracker, so they are joined before its buffers are freed and it is
        // destroyed.
        StopThreads();
        ResetTrackerPeers();
        myAudioTracker->FreeBuffers();
        myAudioTracker.Destroy();
    }
    // Starts the client towards `host` (empty: it listens) and the sender.
    void StartThreads(const std::string& host, uint16_t port) {
        AudioTracker& t = *myAudioTracker;
        t.gazeOutput.host = host;
        t.gazeOutput.port = port;
        // The gaze state is reset before either thread exists, so neither can see what an earlier
        // test left.
        ResetGazeOutput();
        client_ = std::thread(RunGazeOutputClient);
        sender_ = std::thread(SendGazeCommands);
        // The sender creates its timer on its own thread. An advance made before that would reach
        // no timer and the tick would be lost, so this waits up to five seconds for it.
        for (int i = 0; i < 500 && driver_.RunningCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(driver_.RunningCount(), 1);
    }
    void StopThreads() {
        // Tests stop the threads themselves to read the captured output, and `TearDown` calls this
        // again; the second call finds nothing to join.
        if (!client_.joinable()) return;
        // The quit flag goes up first, so that a client woken by the shutdown of its listening
        // socket ends rather than waiting for another peer.
        myAudioTracker->quit.store(1);
        net::ShutdownWhenListening(audioTrackerEngine.gazeOutputListen, 200);
        client_.join();
        sender_.join();
    }
    // Waits at most five seconds for the connection count to reach `count`.
    static bool WaitForConnections(int count) {
        for (int i = 0; i < 500; ++i) {
            // The count goes on growing over reconnects, so it tells which connection this is, and
            // the flag tells that it is up at the moment.
            if (myAudioTracker->gaze.connections.load() == count &&
                audioTrackerEngine.gazeOutput.connected.load() == 1)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool WaitForType(int type) {
        for (int i = 0; i < 500 && myAudioTracker->gaze.type.load() != type; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Loaded again after the loop, so running out of time counts as a failure unless the type
        // has arrived after all.
        return myAudioTracker->gaze.type.load() == type;
    }
    // Puts the person in the list, starts the threads towards the consumer
    // and takes their connection.
    testing::ScriptedPeer ConnectToConsumer(const TrackedHuman& person) {
        // Added before the threads start, so the list needs no lock here, unlike a change made
        // while the sender runs.
        testing::AddPerson(*myAudioTracker, person);
        EXPECT_NE(consumer_.Port(), 0);
        StartThreads("127.0.0.1", consumer_.Port());
        testing::ScriptedPeer peer(consumer_.TakeClient(testing::kPeerWaitMs));
        EXPECT_TRUE(peer.Connected());
        EXPECT_TRUE(WaitForConnections(1));
        return peer;
    }
    timer::ManualTimerDriver driver_;
    testing::LoopbackAcceptor consumer_;
    std::thread client_, sender_;
};

TEST_F(GazeOutputTest, LooksFirstAtTheLastPointThenAtTheChoiceWithASmileAndReconnects) {
    AudioTracker& t = *myAudioTracker;
    t.smileLevel = 2;
    testing::CapturedStderr err;
    {
        testing::ScriptedPeer peer = ConnectToConsumer(Ranked(1, 1, 1500, 0));
        ASSERT_TRUE(peer.Connected());
        // One tick of the sender. It first sends the last point, as on any new connection, and
        // then the choice and its smile line.
        driver_.Advance(10);
        EXPECT_EQ(peer.ReadUntil("/smile start 2 1\n"),
                  "/look 1000 0 1200 0.5 0.5 0 2 100\n"
                  "/look 1500 0 1600 0.5 0.5 0 2 200\n"
                  "/smile start 2 1\n");
        {
            // The sender reads the list on its own thread, so the person is moved under the list's
            // lock.
            std::lock_guard lock(t.humanDataMutex);
            t.humans[0].x = 2500;
        }
        // The hold of the first choice still runs, yet the look follows the person to 2500, and
        // being beyond 2000 mm ends the smile.
        driver_.Advance(10);
        EXPECT_EQ(peer.ReadUntil("/smile end\n"),
                  "/look 2500 0 1600 0.5 0.5 0 2 200\n"
                  "/smile end\n");
        EXPECT_EQ(t.gazeTarget[0].load(), 2500);
        ASSERT_TRUE(peer.SendLine("/gazemode now 3"));
        // The type is awaited before the peer goes out of scope, so the command has been read by
        // the time the connection closes.
        EXPECT_TRUE(WaitForType(3));
    }  // the consumer leaves
    // The client connects to the same port again by itself; the test only accepts it.
    testing::ScriptedPeer again(consumer_.TakeClient(testing::kPeerWaitMs));
    ASSERT_TRUE(again.Connected());
    ASSERT_TRUE(WaitForConnections(2));
    driver_.Advance(10);
    // The new connection opens with the last point, now 2500, in the form ending in 100.
    EXPECT_EQ(again.ReadUntil("\n"), "/look 2500 0 1600 0.5 0.5 0 2 100\n");
    // Both threads are joined before the output is taken, so the message about the disconnect
    // cannot still be on its way.
    StopThreads();
    const std::string printed = err.Take();
    EXPECT_NE(printed.find("[AudioTracker] GazeOutputHost disconnected [127.0.0.1:" +
                           std::to_string(consumer_.Port()) + "]\n"),
              std::string::npos)
        << printed;
}

TEST_F(GazeOutputTest, AnotherFormatSendsNothingButObeysGazeMode) {
    AudioTracker& t = *myAudioTracker;
    t.gazeOutputFormat = 13;
    testing::CapturedStderr err;
    testing::ScriptedPeer peer = ConnectToConsumer(Ranked(1, 1, 1500, 300));
    ASSERT_TRUE(peer.Connected());
    // Much longer than the 10 ms that bring lines in the sending format, so the silence is not for
    // want of ticks.
    driver_.Advance(200);
    EXPECT_TRUE(peer.ExpectSilence(100));
    EXPECT_EQ(t.gazeTarget[0].load(), 1500);  // chosen all the same
    EXPECT_EQ(t.gazeTarget[1].load(), 300);
    ASSERT_TRUE(peer.SendLine("/gazemode now 3"));
    EXPECT_TRUE(WaitForType(3));
    // Ticks under the new type as well: a change of type must not start the sending.
    driver_.Advance(100);
    EXPECT_TRUE(peer.ExpectSilence(100));
    StopThreads();
}

TEST_F(GazeOutputTest, WithoutAHostItListensAndTakesOnlyAllowedPeers) {
    AudioTracker& t = *myAudioTracker;
    t.allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    // The consumer connects to the engine in this test, so the port has to be known before the
    // client listens on it.
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    testing::CapturedStderr err;
    StartThreads("", port);
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    ASSERT_GE(refused.fd, 0);
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    // A refused peer is not counted, which is why the admitted one below is connection 1.
    EXPECT_EQ(t.gaze.connections.load(), 0);
    testing::ScriptedPeer admitted = testing::ScriptedPeer::Connect(port);
    ASSERT_TRUE(admitted.Connected());
    ASSERT_TRUE(WaitForConnections(1));
    driver_.Advance(10);
    // Nobody is in the list, so the look goes to the starting point.
    EXPECT_EQ(admitted.ReadUntil("\n"), "/look 1000 0 1200 0.5 0.5 0 2 100\n");
    StopThreads();
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

TEST(GazeOutputEngine, TheTrackerStartsTheServiceAndGazeWorkersAndStopsAWaitingGazeClient) {
    myAudioTracker.Construct();
    AudioTracker& t = *myAudioTracker;
    t.ReadConfig("");  // every peer at its default
    const uint16_t gazePort = testing::FreePort();
    const uint16_t trackPort = testing::FreePort();
    ASSERT_NE(gazePort, 0);
    ASSERT_NE(trackPort, 0);
    t.audioTrack.port = trackPort;
    t.gazeOutput.port = gazePort;  // no host: it waits for the consumer
    t.gazeOutputFormat = kGazeSendingFormat;
    ::testing::internal::CaptureStdout();
    testing::CapturedStderr err;
    std::thread engine(MultiControllerThread);
    // Gives the engine up to five seconds to bring up its 11 workers before any of them is
    // examined.
    for (int i = 0; i < 500 && RunningWorkerCount() < 11; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The quit flag must meet the gaze client while it waits for a consumer, so the test first
    // makes sure that it is listening.
    EXPECT_NE(testing::WaitUntilListening(audioTrackerEngine.gazeOutputListen), 0);
    t.quit.store(1);
    engine.join();  // ends only when every worker has ended
    ::testing::internal::GetCapturedStdout();
    const std::vector<std::string>& names = audioTrackerEngine.workerNames;
    ASSERT_EQ(names.size(), 11u);
    // The last five of the 11 names are compared in order: the audio track service and its two
    // companions come before the gaze pair.
    EXPECT_EQ(
        std::vector<std::string>(names.begin() + 6, names.end()),
        (std::vector<std::string>{"ServeAudioTrackClients", "ReceiveAudioTrackCommands",
                                  "SendAudioTrack", "RunGazeOutputClient", "SendGazeCommands"}));
    // The list of ids outlives the workers, so each can still be asked about after the engine has
    // ended.
    for (WorkerId id : audioTrackerEngine.workers) EXPECT_FALSE(WorkerRunning(id));
    ResetTrackerPeers();
    myAudioTracker.Destroy();
}

}  // namespace
}  // namespace kelvora
