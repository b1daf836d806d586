/*
 * Takes the head relays in myHeadSocket from configuration file to start, serial input, timed
 * samples and stop. The fixture constructs the records, collects user messages and notes how many
 * workers run; its teardown stops the relays and expects the same number again. In a started relay
 * the sensor text ends up in the angles, and a timer copies the angles into the ring with a number
 * drawn from one count for both relays. One test ticks the timers by hand under a manual clock,
 * while the tests that start a relay run real threads and poll for their effects.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "base/user_message.h"
#include "base/worker_registry.h"
#include "online/robot/head_socket.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/timer/manual_timer_driver.h"
#include "platform/timer/periodic_timer.h"
#include "support/pseudo_terminal.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

using testing::PseudoTerminal;
using testing::TempProgramFolder;

// No lock guards this list, and a relay's worker may add to it. The library failure test reads it
// only after the worker count is back at its old value.
std::vector<std::string> messages;
void Record(std::string_view text) {
    messages.emplace_back(text);
}

class HeadSocketRun : public ::testing::Test {
  protected:
    void SetUp() override {
        myHeadSocket.Construct();
        messages.clear();
        InstallUserMessageHandler(&Record);
        workersBefore_ = RunningWorkerCount();
    }
    void TearDown() override {
        // The relays stop first, so no worker can still report a message, call the library hook or
        // use a record once those are taken away. The hook is then set to one that succeeds, so a
        // failing one doesn't carry over into the next test.
        for (int k = 0; k < kHeadSockets; ++k) StopHeadSocket(k);
        InstallUserMessageHandler(nullptr);
        headSocketStartSocketLibrary = [] { return true; };
        EXPECT_EQ(RunningWorkerCount(), workersBefore_);
        myHeadSocket.Destroy();
    }
    std::string WriteConfig(const std::string& name, const std::string& text) {
        return program_.Write("config/" + name, text);
    }
    // Waits up to 2 s for `done`.
    template <class Done>
    static bool Within2s(Done done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            sys::SleepMs(5);
        }
        return done();
    }

    TempProgramFolder program_;
    int workersBefore_ = 0;
};

// The file descriptors of this process open on `path`.
int OpenDescriptorsOn(const std::string& path) {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    // Returns -1 rather than 0, so a test that expects no open descriptor fails if the folder
    // can't be listed.
    if (dir == nullptr) return -1;
    while (dirent* e = ::readdir(dir)) {
        char target[PATH_MAX];
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no terminating zero, so the string is built from the returned length.
        ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<size_t>(n)) == path) ++count;
    }
    ::closedir(dir);
    return count;
}

TEST_F(HeadSocketRun, EachTickWithThePortOpenFillsOneSlot) {
    timer::ManualTimerDriver driver;
    clock::ManualWallClock wall(1700000000, 250);
    HeadSocket& a = myHeadSocket[0];
    HeadSocket& b = myHeadSocket[1];
    // StartHeadSocket isn't called in this test, so the index and the ring slots are set up by
    // hand.
    for (int k = 0; k < kHeadSockets; ++k) {
        myHeadSocket[k].index = k;
        myHeadSocket[k].ring.assign(HeadSocket::kRingSlots, HeadSample{});
    }
    a.angles[0] = 3;
    a.angles[1] = -45;
    a.angles[2] = -12;
    const int ta = StartSampleTimer(0);
    const int tb = StartSampleTimer(1);
    ASSERT_NE(ta, 0);
    ASSERT_NE(tb, 0);

    // The port is closed: no slot is written.
    driver.Advance(3 * HeadSocket::kSamplePeriodMs);
    EXPECT_EQ(a.writeIndex, 0);
    EXPECT_EQ(a.ring[0].seconds, 0u);

    a.serialOpen = 1;
    b.serialOpen = 1;
    // The ticks run a, b, a, which gives a the numbers first and first + 2, and b first + 1. The
    // clock moves after the first tick, so a.ring[0] keeps 1700000000 s and 250 ms while the two
    // later samples carry 1700000001 s and 7 ms.
    const int32_t first = headSampleNumber;
    ASSERT_TRUE(driver.Tick(ta));
    wall.Set(1700000001, 7);
    ASSERT_TRUE(driver.Tick(tb));
    ASSERT_TRUE(driver.Tick(ta));
    const HeadSample& s = a.ring[0];
    EXPECT_EQ(s.seconds, 1700000000u);
    EXPECT_EQ(s.ms, 250);
    EXPECT_EQ(s.sampleNumber, first);
    EXPECT_EQ(s.yaw, 3);
    EXPECT_EQ(s.pitch, -45);
    EXPECT_EQ(s.roll, -12);
    EXPECT_EQ(s.word2, -1);
    EXPECT_EQ(s.word3, -1);
    // One sample count for both relays.
    EXPECT_EQ(b.ring[0].sampleNumber, first + 1);
    EXPECT_EQ(b.ring[0].seconds, 1700000001u);
    EXPECT_EQ(a.ring[1].sampleNumber, first + 2);
    EXPECT_EQ(a.ring[1].ms, 7);
    EXPECT_EQ(a.writeIndex, 2);

    // The last slot is still filled, then the index returns to 0 instead of reaching kRingSlots,
    // which lies outside the ring.
    a.writeIndex = HeadSocket::kRingSlots - 1;
    ASSERT_TRUE(driver.Tick(ta));
    EXPECT_EQ(a.writeIndex, 0);
    EXPECT_EQ(a.ring[HeadSocket::kRingSlots - 1].sampleNumber, first + 3);

    // On `end` the timer removes itself.
    a.end = 1;
    driver.Tick(ta);
    EXPECT_FALSE(timer::IsRunning(ta));
    EXPECT_TRUE(timer::IsRunning(tb));
    timer::Stop(tb);
}

TEST_F(HeadSocketRun, StartsOnceAndAStopJoinsEveryThreadOfTheRelay) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    const std::string config =
        WriteConfig("config-headsocket1.txt",
                    "[head input format]\nserial\n[headangle com]\n" + pty.SlavePath() + "\n");
    ASSERT_EQ(StartHeadSocket(0, config), 0);
    HeadSocket& s = myHeadSocket[0];
    EXPECT_EQ(s.running, 1);
    EXPECT_EQ(StartHeadSocket(0, config), 1);  // already active: nothing done
    ASSERT_EQ(pty.ReadMaster(1, 2000), "S");
    ASSERT_TRUE(pty.WriteMaster("12 -3 45\n"));
    EXPECT_TRUE(Within2s([&] { return s.angles[2] == -12; }));
    // The timer samples the angles while the port is open.
    const int w = s.writeIndex;
    // A sample for slot w may already be under way with older angles, so the slot after it is
    // checked, once the index has passed it.
    ASSERT_TRUE(Within2s([&] { return s.writeIndex >= w + 2; }));
    EXPECT_EQ(s.ring[static_cast<size_t>(w + 1)].yaw, 3);
    EXPECT_EQ(s.ring[static_cast<size_t>(w + 1)].roll, -12);
    EXPECT_EQ(s.ring[static_cast<size_t>(w + 1)].word3, -1);
    const int32_t lastSample = headSampleNumber;

    StopHeadSocket(0);
    EXPECT_EQ(s.running, 0);
    EXPECT_EQ(RunningWorkerCount(), workersBefore_);
    EXPECT_EQ(OpenDescriptorsOn(pty.SlavePath()), 0);
    EXPECT_EQ(s.serialOpen, 0);
    EXPECT_TRUE(s.ring.empty());
    EXPECT_EQ(s.timerId, 0);
    sys::SleepMs(100);  // no sample is taken after the stop
    EXPECT_EQ(headSampleNumber, lastSample);

    // A new start opens the port again and sends "S" again.
    ASSERT_EQ(StartHeadSocket(0, config), 0);
    EXPECT_EQ(pty.ReadMaster(1, 2000), "S");
    StopHeadSocket(0);
    EXPECT_EQ(RunningWorkerCount(), workersBefore_);
    EXPECT_TRUE(messages.empty());
}

// The port path doesn't exist, so the relay never gets a connection. Each stop follows its start
// at once, perhaps before the new threads have done anything, and must still return with all of
// them gone.
TEST_F(HeadSocketRun, AStopRightAfterTheStartIsNotLost) {
    const std::string config =
        WriteConfig("config-headsocket2.txt", "[head input format]\nserial\n[headangle com]\n" +
                                                  program_.Path() + "/no port\n");
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(StartHeadSocket(1, config), 0);
        StopHeadSocket(1);
        EXPECT_EQ(RunningWorkerCount(), workersBefore_);
    }
}

TEST_F(HeadSocketRun, AMissingConfigurationLeavesTheRelayIdle) {
    EXPECT_EQ(StartHeadSocket(0, program_.Path() + "/config/none.txt"), -1);
    EXPECT_EQ(myHeadSocket[0].running, 0);
    EXPECT_EQ(RunningWorkerCount(), workersBefore_);
}

// The start itself returns 0 because the hook fails later, on the relay's thread. The relay then
// ends by itself, with running at 0 and stopRequest at 1.
TEST_F(HeadSocketRun, ASocketLibraryFailureEndsTheRelayWithAMessage) {
    headSocketStartSocketLibrary = [] { return false; };
    const std::string config = WriteConfig("config-headsocket1.txt", "[debug]\nno\n");
    ASSERT_EQ(StartHeadSocket(0, config), 0);
    HeadSocket& s = myHeadSocket[0];
    EXPECT_TRUE(Within2s([&] { return s.running == 0; }));
    EXPECT_EQ(s.stopRequest, 1);
    // The thread may still be finishing when running turns 0, so its end is awaited separately.
    EXPECT_TRUE(Within2s([&] { return RunningWorkerCount() == workersBefore_; }));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "[HeadSocketThread] Error at WSAStartup()");
    // The relay can be started again; the ended thread is joined then.
    headSocketStartSocketLibrary = [] { return true; };
    EXPECT_EQ(StartHeadSocket(0, config), 0);
    StopHeadSocket(0);
}

}  // namespace
}  // namespace kelvora
