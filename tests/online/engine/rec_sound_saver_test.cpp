// The engine's saver: periods on the interval grid and the forced cut, the
// label lines of finished utterances, and the ring mode of the echo
// canceller, whose readers follow the write position.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr int kFrame = 160;
// 10:03:20 in Tokyo (the tests' time zone), on the 300-s grid plus 200 s.
constexpr int64_t kStart = 1700010200;

class SaverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = *recsound;
        r.ReadConfig(folder_.Path() + "none.txt");
        r.input.format = kFormatMic;
        r.sampleRate = 16000.0f;
        r.saveAudioFormat = kFormatWav;
        r.saveAudioDir = folder_.Path();
        r.ResetSession(0);
    }
    void TearDown() override {
        Stop();
        recsound->ClosePeriod();
        testing::EmptyRecord(myFeatExtr[0]);
        recsound.Destroy();
    }
    void StartSaver() {
        recsound->runFlag = 1;
        saver_ = std::thread([] { recsound->SaveAudio(); });
    }
    void Stop() {
        recsound->runFlag = 0;
        if (saver_.joinable()) saver_.join();
    }
    // Waits (at most 5 s) until `done` holds.
    template <class F>
    static bool WaitFor(F done) {
        for (int i = 0; i < 500 && !done(); ++i) sys::SleepMs(10);
        return done();
    }
    // The period's start and file name as the saver left them: it changes
    // the period under the analysis lock.
    static int64_t PeriodStart() {
        std::lock_guard lock(recsound->analysisMutex);
        return recsound->recording.periodStartSec;
    }
    static std::string FileBase() {
        std::lock_guard lock(recsound->analysisMutex);
        return recsound->recording.fileBase;
    }
    // Lets `count` frames arrive, each stamped `seconds`.
    static void Arrive(int count, int64_t seconds) {
        RecSound& r = *recsound;
        for (int i = 0; i < count; ++i) {
            const int frame = r.ringbuf_reccnt / kFrame;
            r.frameSeconds[frame] = static_cast<int32_t>(seconds);
            r.ringbuf_reccnt = (r.ringbuf_reccnt + kFrame) % r.ringSamples;
        }
    }

    testing::TempFolder folder_;
    clock::ManualWallClock wall_{kStart, 0};
    std::thread saver_;
};

TEST_F(SaverTest, PeriodsChangeOnTheIntervalGridOrAreCutFiveSecondsLate) {
    RecSound& r = *recsound;
    testing::CapturedStderr err;
    ASSERT_EQ(r.StartProcessing(0), 0);
    EXPECT_EQ(r.recording.fileBase, "20231115-100320-000");
    EXPECT_EQ(r.recordingOpen, 1);
    StartSaver();
    Arrive(50, kStart + 99);  // 10:04:59
    ASSERT_TRUE(WaitFor([&] { return r.savedFrames == 50; }));
    EXPECT_EQ(PeriodStart(), kStart);
    Arrive(1, kStart + 100);  // 10:05:00: the new period starts after this frame
    ASSERT_TRUE(WaitFor([] { return PeriodStart() == kStart + 100; }));
    {
        // The saver changes the period and its counters under the lock.
        std::lock_guard lock(r.analysisMutex);
        EXPECT_EQ(r.recording.fileBase, "20231115-100500-000");
        EXPECT_EQ(r.savedFrames, 0);
    }
    const std::string day = folder_.Path() + "20231115/";
    EXPECT_EQ(fs::file_size(day + "20231115-100320-000.wav"), 44u + 51 * 320);

    // No frames: the next boundary (10:10:00) passes, and the cut comes 5 s later.
    wall_.Set(kStart + 404, 999);
    sys::SleepMs(100);
    EXPECT_EQ(PeriodStart(), kStart + 100);
    wall_.Set(kStart + 405, 0);
    ASSERT_TRUE(WaitFor([] { return PeriodStart() == kStart + 400; }));
    EXPECT_EQ(FileBase(), "20231115-101000-000");
    Stop();
    // The empty period left nothing.
    EXPECT_FALSE(fs::exists(day + "20231115-100500-000.wav"));
}

TEST_F(SaverTest, FinishedUtterancesGetTheirLabelLines) {
    RecSound& r = *recsound;
    r.recording.fileBase = "base";
    UtteranceSlot& u = r.utterances[0];
    u.startTime = 1.25f;
    u.endTime = 2.5f;
    std::snprintf(u.text, sizeof u.text, "hello");
    u.startStamp = kStart + 1.25;
    u.endStamp = kStart + 2.5;
    EXPECT_EQ(r.UtteranceLabelLine(0),
              "base\t1.250\t2.500\thello\t\t1700010201.250\t1700010202.500\n");
    r.processSegment = 1;
    u.refinedStart = 1.3f;
    u.refinedEnd = 2.4f;
    std::snprintf(u.intention, sizeof u.intention, "agree");
    std::snprintf(u.results[0], 16, "L");
    std::snprintf(u.results[1], 16, "Rt");
    std::snprintf(u.results[2], 16, "-");
    EXPECT_EQ(r.UtteranceLabelLine(0),
              "base\t1.250\t2.500\thello\t\t1700010201.250\t1700010202.500\t1.300\t2."
              "400\tagree\t\t\tL\tRt\t-\n");

    // The saver writes the lines of the slots behind uttSlot into the period's label file.
    r.processSegment = 0;
    testing::CapturedStderr err;
    ASSERT_EQ(r.StartProcessing(0), 0);
    r.uttSlot = 1;
    StartSaver();
    ASSERT_TRUE(WaitFor([&] { return r.uttWrittenSlot == 1; }));
    Arrive(3, kStart);
    ASSERT_TRUE(WaitFor([&] { return r.savedFrames == 3; }));
    Stop();
    const std::string label = folder_.Path() + "20231115/20231115-100320-000.ctr";
    const std::string base = r.recording.fileBase;
    r.ClosePeriod();
    EXPECT_EQ(testing::TempFolder::Read(label),
              base + "\t1.250\t2.500\thello\t\t1700010201.250\t1700010202.500\n");
}

// A period stopped right after frames arrived (a sender that ends its stream)
// keeps every one of them: the stop waits for the saver.
TEST_F(SaverTest, AStopRightAfterTheLastFramesKeepsThemAll) {
    RecSound& r = *recsound;
    testing::CapturedStderr err;
    for (int frames : {1, 100, 400}) {
        SCOPED_TRACE(frames);
        r.speechFlagPos = r.ringbuf_reccnt.load();  // the analysis has caught up
        ASSERT_EQ(r.StartProcessing(0), 0);
        const std::string wave = r.firstFilePath;
        if (!saver_.joinable()) StartSaver();
        Arrive(frames, kStart);
        r.StopProcessing();
        EXPECT_EQ(fs::file_size(wave), 44u + static_cast<uintmax_t>(frames) * 320) << wave;
        fs::remove(wave);
    }
}

TEST_F(SaverTest, AMissingSaveFolderSavesNothing) {
    RecSound& r = *recsound;
    r.saveAudioDir = folder_.Path() + "missing/";
    testing::CapturedStderr err;
    EXPECT_EQ(r.StartProcessing(0), -1);
    EXPECT_NE(err.Take().find("Couldn't open " + folder_.Path() + "missing/"), std::string::npos);
    EXPECT_EQ(r.processingActive, 0);
    EXPECT_EQ(r.saveDirExists, 0);
    EXPECT_FALSE(fs::exists(folder_.Path() + "missing"));
}

// Ring mode ("[echo canceller]" 2): no canceller moves echoPos, so the copy,
// the analysis and the saver follow the write position.
TEST_F(SaverTest, InRingModeTheReadersFollowTheWritePosition) {
    RecSound& r = *recsound;
    r.echoCanceller = 2;
    r.saveParam = 0;
    r.ResetSession(0);
    const int32_t start = r.saveReadPos;
    testing::CapturedStderr err;
    ASSERT_EQ(r.StartProcessing(0), 0);
    r.runFlag = 1;
    r.StartThreads();
    EXPECT_EQ(r.threadHandles[kEchoCancellerWorker], WorkerId{});
    EXPECT_NE(r.threadHandles[kSaverWorker], WorkerId{});
    Arrive(10, kStart);
    int analysed = 0;
    for (int i = 0; i < 30; ++i) analysed += r.RunStep() ? 1 : 0;
    EXPECT_GT(analysed, 0);
    EXPECT_TRUE(WaitFor([&] { return r.savedFrames >= 5; }));
    r.runFlag = 0;
    r.CloseThreadHandles();
    EXPECT_NE(r.saveReadPos, start);
    EXPECT_EQ(r.echoPos, start);  // nothing moves it
}

}  // namespace
}  // namespace kelvora
