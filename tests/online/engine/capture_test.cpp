// The ring's write position on the wall clock, its resync, and the sound-card
// capture of the main engine through the recording backend.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "base/worker_registry.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"
#include "platform/recording_fixture.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// 10:00:07 UTC on some day: 36007 s into the day, 7 s into its 20-s cycle.
constexpr int64_t kTenOClock = 1700006400 - 1700006400 % 86400 + 36007;

class CaptureTest : public testing::RecordingAudioTest {
  protected:
    void SetUp() override {
        recsound.Construct();
        recsounds.Construct();
        RecSound& r = EngineInstance(0);
        r.ReadConfig(folder_.Path() + "none.txt");
        r.input.format = kFormatMic;
        for (SocketEndpoint* e : {&r.asr, &r.prosody, &r.controller, &r.faceTrack}) e->format = 0;
        r.sampleRate = 16000.0f;
        r.inputPlayerDelayMs = 100;
    }
    void TearDown() override {
        recsound->runFlag = 0;
        recsound->CloseCapture();
        JoinRecSoundThread(0);
        recsound->ClosePlayer();
        ::kelvora::testing::EmptyRecord(myFeatExtr[0]);
        ::kelvora::testing::EmptyRecord(myFeatExtr[1]);
        recsounds.Destroy();
        recsound.Destroy();
    }
    static RecSound& engine() { return EngineInstance(0); }
    // Prepares a run and starts capturing with the wall clock at 10:00:07 +
    // `ms` (the write position then stands at the frame boundary of it).
    void StartCaptureAt(int ms) {
        RecSound& r = engine();
        r.ResetSession(0);
        wall_.Set(kTenOClock, ms);
        ASSERT_EQ(r.OpenCapture(), 0);
        r.runFlag = 1;
        r.StartCapture();
    }
    // Lets `count` buffers arrive, the wall clock at `ms`, `ms` + 10, ...
    void CaptureBuffers(int count, int ms) {
        for (int i = 0; i < count; ++i) {
            wall_.Set(kTenOClock, ms + 10 * i);
            Step(10);
        }
    }

    ::kelvora::testing::TempFolder folder_;
    clock::ManualWallClock wall_{kTenOClock, 0};
};

TEST_F(CaptureTest, TheClockPhaseIsTheTimeIntoTheTwentySecondCycle) {
    EXPECT_DOUBLE_EQ(ClockPhase({kTenOClock, 250}), 7.25);
    EXPECT_DOUBLE_EQ(ClockPhase({kTenOClock + 13, 999}), 0.999);
    EXPECT_DOUBLE_EQ(ClockPhase({0, 0}), 0.0);
}

TEST_F(CaptureTest, AStartPutsTheWritePositionOnTheClockAndAJumpMovesTheStamps) {
    RecSound& r = engine();
    StartCaptureAt(250);
    EXPECT_EQ(r.ringbuf_reccnt, 116000);
    EXPECT_EQ(r.copyPos, 116000);
    EXPECT_EQ(r.analysisPos, 116000);
    EXPECT_EQ(r.speechFlagPos, 116000);
    EXPECT_EQ(r.ringbuf_playcnt, 116000 - 1600);
    EXPECT_EQ(r.packetWriteIndex, 725);

    // Three buffers on time: frames 725 to 727 carry the clock.
    CaptureBuffers(3, 250);
    ASSERT_EQ(r.ringbuf_reccnt, 116000 + 3 * 160);
    EXPECT_EQ(r.frameCounter, 3);
    EXPECT_EQ(r.frameMillis[727], 270);
    EXPECT_EQ(r.frameNumbers[727], 2);

    // A buffer 30 ms ahead of the ring may be a late completion call: the
    // ring stays. The next one, still 30 ms off, confirms it: every position
    // and the last 20 frames' stamps move by three frames, and the old
    // entries are cleared.
    CaptureBuffers(1, 310);
    EXPECT_EQ(r.ringbuf_reccnt, 116480 + 160);
    CaptureBuffers(1, 320);
    EXPECT_EQ(r.ringbuf_reccnt, 117120 + 160);
    EXPECT_EQ(r.copyPos, 117120);
    EXPECT_EQ(r.speechFlagPos, 117120);
    EXPECT_EQ(r.outputFrameIndex, 732);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(r.frameNumbers[728 + k], k);
        EXPECT_EQ(r.frameMillis[728 + k], k < 3 ? 250 + 10 * k : 310);
    }
    EXPECT_EQ(r.frameMillis[732], 320);
    EXPECT_EQ(r.frameNumbers[710], -1);
    EXPECT_EQ(r.speechFlags[710], -1);
    EXPECT_EQ(r.frameSeconds[710], 0);

    // Buffers held back and then delivered together close the gap at 10 ms
    // a buffer: the ring keeps its place.
    const int32_t held = r.ringbuf_reccnt;
    for (int i = 0; i < 4; ++i) {
        wall_.Set(kTenOClock, 370);
        Step(10);
    }
    EXPECT_EQ(r.ringbuf_reccnt, held + 4 * 160);

    // 19.95 s off is the ring having wrapped just before the clock: no resync.
    r.ResyncReadPositions(160);
    wall_.Set(kTenOClock + 12, 960);
    Step(10);
    EXPECT_EQ(r.ringbuf_reccnt, 320);
    EXPECT_EQ(r.copyPos, 160);
    r.runFlag = 0;
}

TEST_F(CaptureTest, ANegativePositionMovesNothingAndTheReadersRestartByEchoMode) {
    RecSound& r = engine();
    r.ResetSession(0);
    r.ringbuf_reccnt = 3200;
    EXPECT_EQ(r.ResyncReadPositions(-160), 0);
    EXPECT_EQ(r.ringbuf_reccnt, 3200);
    const struct {
        int echo;
        int32_t readers;
    } cases[] = {{0, 1600}, {1, 1280}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echo);
        r.echoCanceller = static_cast<int16_t>(c.echo);
        r.ringbuf_reccnt = 3200;
        EXPECT_EQ(r.ResyncReadPositions(1600), 1600);
        EXPECT_EQ(r.ringbuf_playcnt, 0);
        for (int32_t p : {r.echoPos.load(), r.saveReadPos.load(), r.outputReadPos.load(),
                          r.output2ReadPos.load(), r.speechFlagPos.load()})
            EXPECT_EQ(p, c.readers);
        EXPECT_EQ(r.outputFrameIndex, c.readers / 160);
        EXPECT_EQ(r.analysisPos, 1600);
        EXPECT_EQ(r.packetReadIndex, 10);
    }
}

TEST_F(CaptureTest, GainSaturatesLoudSamplesInsteadOfWrappingThem) {
    std::vector<int16_t> sine(4 * 160);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<int16_t>(15000 * std::sin(2 * M_PI * 400 * i / 16000.0));
    audio::recording::SetInput(sine, 1);
    RecSound& r = engine();
    r.inputGain[0] = 4.0f;
    StartCaptureAt(0);
    ASSERT_EQ(r.ringbuf_reccnt, 112000);
    CaptureBuffers(3, 10);
    ASSERT_EQ(r.ringbuf_reccnt, 112000 + 480);
    int saturated = 0;
    for (int i = 0; i < 480; ++i) {
        const int in = sine[i], out = r.channelRings[0][112000 + i];
        ASSERT_EQ(in > 0, out > 0) << i;
        ASSERT_EQ(in < 0, out < 0) << i;
        if (std::abs(in) * 4 > 32767) {
            EXPECT_GE(std::abs(out), 32767) << i;
            ++saturated;
        } else {
            EXPECT_EQ(out, in * 4) << i;
        }
        EXPECT_EQ(r.echoRing1[112000 + i], out);
        EXPECT_EQ(r.echoRing2[112000 + i], out);
    }
    EXPECT_GT(saturated, 100);
    r.runFlag = 0;
}

TEST_F(CaptureTest, ACaptureDeviceThatCannotOpenEndsTheRunWithMinusOne) {
    RecSound& r = engine();
    const int before = RegisteredWorkerCount();
    audio::recording::FailNextOpen();
    StartRecSoundThread();
    for (int i = 0; i < 500 && r.runFlag != -1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(r.runFlag, -1);
    JoinRecSoundThread(0);
    EXPECT_EQ(recsoundThreads[kMainEngineThread], 0u);
    EXPECT_EQ(RegisteredWorkerCount(), before);
    EXPECT_FALSE(r.captureStream.IsOpen());
}

// One player frame from the rings as they are set, and the play position after it.
struct PlayedFrame {
    std::vector<int16_t> stereo;
    int32_t playPos;
};

PlayedFrame PlayOneFrame(RecSound& r) {
    std::vector<int16_t> out(2 * r.frameSamples, 7);
    EXPECT_EQ(r.FillPlayerBuffer(out.data()), 0);
    return {out, r.ringbuf_playcnt};
}

TEST_F(CaptureTest, ThePlayerAppliesGainBalanceAndModeAndClipsAt32000) {
    const struct {
        const char* what;
        int channels;
        int16_t first, second;  // samples of channels 1 and 2
        float gain;
        int balance, mode;
        int16_t left, right;
    } cases[] = {
        {"balance 50 halves the left", 1, 10000, 0, 1.0f, 50, 0, 5000, 10000},
        {"balance -50 halves the right", 1, 10000, 0, 1.0f, -50, 0, 10000, 5000},
        {"balance 0 keeps the gain", 1, 10000, 0, 1.5f, 0, 0, 15000, 15000},
        {"clipped at 32000", 1, 20000, 0, 2.0f, 0, 0, 32000, 32000},
        {"clipped at -32000", 1, -20000, 0, 2.0f, 0, 0, -32000, -32000},
        {"mode 2, one channel", 1, 10000, 0, 1.0f, 0, 2, 10000, 10000},
        {"mode 0, two channels", 2, 1000, -2000, 1.0f, 0, 0, 1000, 1000},
        {"mode 1, two channels", 2, 1000, -2000, 1.0f, 0, 1, -2000, -2000},
        {"mode 2, two channels", 2, 1000, -2000, 1.0f, 0, 2, 1000, -2000},
    };
    RecSound& r = engine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.inputChannels = c.channels;
        r.inputAsynchronous = 0;
        r.ResetSession(0);
        std::fill(r.channelRings[0].begin(), r.channelRings[0].end(), c.first);
        if (c.channels == 2)
            std::fill(r.channelRings[1].begin(), r.channelRings[1].end(), c.second);
        r.inputPlayerGain = c.gain;
        r.inputPlayerBalance = static_cast<int16_t>(c.balance);
        r.inputPlayerMode = static_cast<int16_t>(c.mode);
        // 100 ms delay less the 40 ms of buffers: one frame is due at 0.
        r.ringbuf_reccnt = 960 + 160;
        r.ringbuf_playcnt = 0;
        const PlayedFrame f = PlayOneFrame(r);
        EXPECT_EQ(f.playPos, 160);
        for (int i = 0; i < 160; ++i) {
            ASSERT_EQ(f.stereo[2 * i], c.left) << i;
            ASSERT_EQ(f.stereo[2 * i + 1], c.right) << i;
        }
    }
}

TEST_F(CaptureTest, ThePlayerKeepsItsDelayOrPlaysWhateverHasArrived) {
    RecSound& r = engine();
    r.ResetSession(0);
    std::fill(r.channelRings[0].begin(), r.channelRings[0].end(), 100);
    const std::vector<int16_t> silence(320, 0);

    // Behind the delay by far: the play position restarts 60 ms behind the capture.
    r.inputAsynchronous = 0;
    r.ringbuf_reccnt = 10000;
    r.ringbuf_playcnt = 0;
    PlayedFrame f = PlayOneFrame(r);
    EXPECT_EQ(f.playPos, 10000 - 960 + 160);
    EXPECT_EQ(f.stereo[0], 100);
    // Ahead of the delay: silence, and the position stays.
    r.ringbuf_playcnt = 9900;
    f = PlayOneFrame(r);
    EXPECT_EQ(f.stereo, silence);
    EXPECT_EQ(f.playPos, 10000 - 960);

    // Text-and-wave input plays each frame as it arrives, whatever the delay.
    r.input.format = kFormatTextWav;
    r.playerFramesLeft = 500;
    r.ringbuf_reccnt = 3200;
    r.ringbuf_playcnt = 3200;
    f = PlayOneFrame(r);
    EXPECT_EQ(f.stereo, silence);
    EXPECT_EQ(f.playPos, 3200);
    r.ringbuf_reccnt = 3360;
    f = PlayOneFrame(r);
    EXPECT_EQ(f.stereo[0], 100);
    EXPECT_EQ(f.playPos, 3360);
}

TEST_F(CaptureTest, TheCapturePrimesThePlayerWithItsFirstFourFrames) {
    std::vector<int16_t> ramp(8 * 160);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int16_t>(i + 1);
    audio::recording::SetInput(ramp, 1);
    RecSound& r = engine();
    r.inputPlayer = 1;
    r.inputAsynchronous = 0;
    StartCaptureAt(0);
    ASSERT_EQ(r.OpenPlayer(), 0);
    CaptureBuffers(4, 10);
    EXPECT_EQ(r.playerWriteIndex, 4);
    r.runFlag = 0;
    r.CloseCapture();
    r.ClosePlayer();
    const auto kept = audio::recording::KeptOutputs();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].channels, 2);
    // The first buffer played is the first captured frame, channel 1 on
    // both sides (the next may be the first buffer refilled: the two
    // streams complete in either order).
    const auto* played = reinterpret_cast<const int16_t*>(kept[0].bytes.data());
    ASSERT_GE(kept[0].bytes.size(), 4u * 320);
    for (size_t i = 0; i < 160; ++i) {
        ASSERT_EQ(played[2 * i], ramp[i]) << i;
        ASSERT_EQ(played[2 * i + 1], ramp[i]) << i;
    }
}

}  // namespace
}  // namespace kelvora
