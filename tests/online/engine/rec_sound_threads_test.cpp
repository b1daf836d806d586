// The workers an engine starts for its configured peers, their end when the
// run ends, and the frame of the engine thread's run.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "base/worker_registry.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using Names = std::set<std::string>;

// Every test here works on engine 3 of `recsounds`, configured by `NoPeers` and then by the test
// itself. Worker counts are compared with `before_`, the registry's count at the end of `SetUp`,
// so workers that were registered earlier do not disturb the checks.
class RecSoundThreadsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        recsounds.Construct();
        NoPeers();
        engine().instanceNo = 3;
        before_ = RegisteredWorkerCount();
    }
    // This also runs after a failed `ASSERT`, when the test's own stop was skipped. The flag has
    // to drop first, because the engine thread runs until it does. Workers and engine thread end
    // before the records are emptied and the engines destroyed, since they would otherwise work on
    // freed memory.
    void TearDown() override {
        engine().runFlag = 0;
        engine().CloseThreadHandles();
        JoinRecSoundThread(3);
        // A braced list would copy plain `FeatExtr` objects; the `std::ref` wrappers make the loop
        // empty the global records themselves.
        for (FeatExtr& rec : {std::ref(myFeatExtr[0]), std::ref(myFeatExtr[3])}) {
            testing::EmptyRecord(rec);
        }
        recsounds.Destroy();
        recsound.Destroy();
    }
    static RecSound& engine() { return recsounds[3]; }
    // The default settings with the sound card as input and no peer (some
    // formats keep their value over a read of the configuration file).
    void NoPeers() {
        RecSound& r = engine();
        // No test writes none.txt, so the read gives the default settings.
        r.ReadConfig(folder_.Path() + "none.txt");
        r.input.format = kFormatMic;
        // A case that sets another format which survives `ReadConfig` needs that endpoint added
        // here, or its worker turns up in the cases after it.
        for (SocketEndpoint* e : {&r.asr, &r.prosody, &r.controller, &r.faceTrack}) e->format = 0;
    }

    // The workers StartThreads registers for the engine's settings, by entry name.
    Names StartedWorkers() {
        RecSound& r = engine();
        r.runFlag = 1;
        // The handles are read before `CloseThreadHandles`, which has to set them all back to 0.
        r.StartThreads();
        Names names;
        for (int w = 0; w < kEngineWorkers; ++w) {
            if (r.threadHandles[w] != 0) names.insert(EngineWorkerName(EngineWorker(w)));
        }
        // Registry and table are checked against each other: a worker without a handle, or two
        // handles with the same entry name, which the set merges, makes the counts differ.
        EXPECT_EQ(RegisteredWorkerCount(), before_ + static_cast<int>(names.size()));
        r.runFlag = 0;
        r.CloseThreadHandles();
        EXPECT_EQ(RegisteredWorkerCount(), before_);
        EXPECT_EQ(r.workersRunning, 0);
        for (WorkerId id : r.threadHandles) EXPECT_EQ(id, 0u);
        return names;
    }

    testing::TempFolder folder_;
    int before_ = 0;
};

// The sets are compared for equality, so a case fails on an extra worker as well as on a missing
// one.
TEST_F(RecSoundThreadsTest, EachConfiguredPeerGetsItsWorkers) {
    const struct {
        const char* what;
        std::function<void(RecSound&)> configure;
        Names workers;
    } cases[] = {
        {"mic, no peer", [](RecSound&) {}, {}},
        {"saving", [](RecSound& r) { r.saveAudioFormat = 4; }, {"SaverThread"}},
        {"network input",
         [](RecSound& r) {
             r.input.format = kFormatWav;
             r.input.host = "127.0.0.1";
             r.input.port = 1;  // a client that finds no server
         },
         {"InputReceiverThread"}},
        {"network input without a port", [](RecSound& r) { r.input.format = kFormatWav; }, {}},
        {"output with the input player",
         [](RecSound& r) {
             // The output sender depends on `inputPlayer`; the next case leaves it out and gets
             // the connection worker alone.
             r.output.format = kFormatWav;
             r.inputPlayer = 1;
         },
         {"PlayerConnectThread", "OutputSenderThread"}},
        {"output without the input player",
         [](RecSound& r) { r.output.format = kFormatWav; },
         {"PlayerConnectThread"}},
        {"output2",
         [](RecSound& r) {
             r.output.format = kFormatWav;
             r.output2.format = kFormatWav;
         },
         {"PlayerConnectThread", "Player2ConnectThread", "Output2SenderThread"}},
        {"output2 without output", [](RecSound& r) { r.output2.format = kFormatWav; }, {}},
        {"controller", [](RecSound& r) { r.controller.format = 2; }, {"ControllerThread"}},
        {"sensor manager",
         [](RecSound& r) { r.sensorManager.port = 9000; },
         {"SensorManagerThread"}},
        {"robot", [](RecSound& r) { r.robot.format = 15; }, {"RobotConnectThread"}},
        {"prosody",
         [](RecSound& r) {
             r.prosody.format = 7;
             r.inputAsynchronous = 0;
         },
         {"ProsodyConnectThread"}},
        {"asynchronous prosody",
         [](RecSound& r) {
             r.prosody.format = 7;
             r.inputAsynchronous = 1;
         },
         {"ProsodyConnectThread", "ProsodyLoopThread"}},
        {"face track", [](RecSound& r) { r.faceTrack.format = 21; }, {"FaceTrackThread"}},
        {"motion input client",
         [](RecSound& r) {
             // The host decides the role: with one, a single client worker connects; without one,
             // an accepting and a receiving worker start.
             r.motionInput.format = 15;
             r.motionInput.host = "127.0.0.1";
         },
         {"MotionInputClientThread"}},
        {"motion input server",
         [](RecSound& r) { r.motionInput.format = 15; },
         {"MotionInputAcceptThread", "MotionInputReceiveThread"}},
        {"echo canceller", [](RecSound& r) { r.echoCanceller = 1; }, {"EchoCancellerThread"}},
        {"echo ring mode", [](RecSound& r) { r.echoCanceller = 2; }, {}},
        {"recogniser", [](RecSound& r) { r.asr.format = 9; }, {"AsrReceiverThread"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one engine, so the settings of the previous case must go first.
        NoPeers();
        c.configure(engine());
        EXPECT_EQ(StartedWorkers(), c.workers);
    }
}

TEST_F(RecSoundThreadsTest, AnFsyncOutputStoppedDuringItsWarmUpEndsWithoutWaitingItOut) {
    RecSound& r = engine();
    r.output.format = kFormatFsync;
    r.runFlag = 1;
    const auto start = std::chrono::steady_clock::now();
    // `StartThreads` sits in the warm-up on the calling thread, so only a second thread can drop
    // the flag meanwhile.
    std::thread stopper([&r] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        r.runFlag = 0;
    });
    r.StartThreads();
    const auto waited = std::chrono::steady_clock::now() - start;
    // No `ASSERT` may come between the thread's start and this join: destroying a joinable
    // `std::thread` terminates the program.
    stopper.join();
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_NE(r.threadHandles[kPlayerConnectWorker], 0u);  // started, and ends at once
    r.CloseThreadHandles();
    EXPECT_EQ(RegisteredWorkerCount(), before_);
}

TEST_F(RecSoundThreadsTest, TheEngineThreadRunsUntilItsFlagDropsAndEndsItsRun) {
    RecSound& r = engine();
    r.input.format = kFormatWav;  // no port: no network input
    r.output.format = kFormatWav;
    r.channel = 3;
    StartRecSoundInstanceThread(3);
    // Waits at most 500 times 10 ms, 5 s, for the engine thread to raise its flag.
    for (int i = 0; i < 500 && r.runFlag != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(r.runFlag, 1);
    // These values are read as soon as the flag is up, so the run must have set them before
    // raising it.
    EXPECT_EQ(r.input.format, kFormatNone);
    EXPECT_EQ(r.ringSamples, 320000);
    EXPECT_EQ(myFeatExtr[3].nstotal, 320000);
    // The engine thread and its one worker, the player connection (no input
    // receiver). The worker table belongs to the engine thread; the registry
    // is what another thread may look at.
    for (int i = 0; i < 500 && RegisteredWorkerCount() < before_ + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait above also ends on a higher count, which this equality then reports.
    EXPECT_EQ(RegisteredWorkerCount(), before_ + 2);

    r.runFlag = 0;
    // Once the thread is joined, its worker table and buffers can be read from here without a
    // race.
    JoinRecSoundThread(3);
    EXPECT_EQ(recsoundThreads[3], 0u);
    EXPECT_EQ(RegisteredWorkerCount(), before_);
    EXPECT_EQ(r.threadHandles[kPlayerConnectWorker], 0u);
    EXPECT_TRUE(r.channelRings[0].empty());
    EXPECT_TRUE(r.packetBuffer.empty());
}

}  // namespace
}  // namespace kelvora
