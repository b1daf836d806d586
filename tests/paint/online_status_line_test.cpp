// The online status line: which fields each running module adds, their ages
// and lags in ms, the crosses for missing or old stamps, and the clip of a
// long line at its box.
#include "paint/room/online_status_line.h"

#include <gtest/gtest.h>

#include "analysis/tracker/audio_tracker.h"
#include "platform/clock/clock.h"
#include "room_scene_fixture.h"

namespace kelvora {
namespace {

using testing::kBlack;

constexpr int64_t kNow = 1000;  // the moment shown: 1000.500 s

class OnlineStatusLineTest : public testing::RoomSceneTest {
  protected:
    void SetUp() override {
        RoomSceneTest::SetUp();
        audioTrackerMode = 1;
    }
    static SoundLocRecord RecordAt(int seconds, int ms) {
        SoundLocRecord r{};
        r.seconds = seconds;
        r.ms = ms;
        return r;
    }
    static std::string Line(const SoundLocRecord& r) {
        return OnlineStatusText(RoomMoment{kNow, 500, kNow + 0.5}, r);
    }
    // The main engine at 16 kHz with a 10 s ring of 10 ms frames, frame f
    // stamped 1000.500 minus `ageMs`.
    static void RunEngine(int format) {
        RecSound& e = *recsound;
        e.runFlag = 1;
        e.input.format = format;
        e.frameSamples = 160;
        e.sampleRate = 16000.0f;
        e.ringSamples = 160000;
        e.frameSeconds.assign(1000, 0);
        e.frameMillis.assign(1000, 0);
    }
    static void StampFrame(int f, int ageMs) {
        recsound->frameSeconds[f] = static_cast<int32_t>(kNow);
        recsound->frameMillis[f] = static_cast<int16_t>(500 - ageMs);
    }
    // Socket s connected and running, channel k stamped at block g.
    static SoundSepSocket& RunSocket(int s, int latency) {
        SoundSepSocket& socket = mySoundSepSocket[s];
        socket.audioConnected = 1;
        socket.running = 1;
        socket.latency = latency;
        for (auto& channel : socket.packetInfo) channel.assign(SoundSepSocket::kRingBlocks, {});
        return socket;
    }
    static void StampStream(SoundSepSocket& socket, int channel, int g, int64_t seconds,
                            int ageMs) {
        socket.packetInfo[channel][g].seconds = static_cast<int32_t>(seconds);
        socket.packetInfo[channel][g].ms = static_cast<int16_t>(500 - ageMs);
    }
};

TEST_F(OnlineStatusLineTest, NothingRunningGivesTheLocalisationAgeAndNoRecording) {
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 NO_REC");
    EXPECT_EQ(Line(RecordAt(kNow - 12, 500)), "SL:xxxx NO_REC");
    EXPECT_EQ(Line(RecordAt(0, 0)), "SL:xxxx NO_REC");
    EXPECT_EQ(Line(RecordAt(kNow, 600)), "SL:-100 NO_REC");  // ahead of the clock
    myAudioTracker->recording = 1;
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 REC");
}

TEST_F(OnlineStatusLineTest, EveryRunningModuleAddsItsFieldInOrder) {
    RunEngine(6);
    recsound->ringbuf_reccnt = 1600;  // the last complete frame is 9
    StampFrame(9, 12);
    icsallcnt = 1600 - 560;  // 35 ms behind; stamp index 5
    SoundSepSocket& socket = RunSocket(0, 40);
    StampStream(socket, 0, 5, kNow, 60);
    recsound->output.connected = 1;
    recsound->outputDelayMs = 20;
    recsound->outputReadPos = 480;  // frame 3
    StampFrame(3, 18);
    myAudioTracker->recording = 1;
    EXPECT_EQ(Line(RecordAt(kNow, 415)),
              "SL:0085 R:12 SS:40 ICS:35 SS[0;1]:060 OUT:20 SND:018 REC");

    SoundSepSocket& second = RunSocket(1, 7);
    StampStream(second, 0, 5, kNow, 30);
    StampStream(second, 1, 5, kNow, 45);
    EXPECT_EQ(Line(RecordAt(kNow, 415)),
              "SL:0085 R:12 SS:40 ICS:35 SS[0;1]:060 SS:07 SS[1]:030 SS[1]:045 OUT:20 SND:018 "
              "REC");
}

TEST_F(OnlineStatusLineTest, RecordingFieldNeedsMicrophoneCaptureOrAConnectedInput) {
    RunEngine(4);
    recsound->ringbuf_reccnt = 0;  // before the first frame: the ring's last frame
    StampFrame(999, 30);
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 NO_REC");
    recsound->input.connected = 1;
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 R:30 NO_REC");
    recsound->runFlag = 0;
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 NO_REC");
}

TEST_F(OnlineStatusLineTest, FirstFreshStreamOfSocketZeroIsShownWithItsOwnAge) {
    RunEngine(0);
    recsound->runFlag = 0;
    icsallcnt = 1600;  // stamp index 9, 100 ms behind the write position
    recsound->ringbuf_reccnt = 3200;
    SoundSepSocket& socket = RunSocket(0, 40);
    StampStream(socket, 0, 9, 0, 0);  // stream 1 silent
    StampStream(socket, 1, 9, kNow, 60);
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 SS:40 ICS:100 SS[0;2]:060 NO_REC");
    StampStream(socket, 1, 9, kNow - 11, 0);  // too old as well
    EXPECT_EQ(Line(RecordAt(kNow, 415)), "SL:0085 SS:40 ICS:100 SS[0]:xxx NO_REC");
}

TEST_F(OnlineStatusLineTest, SuppressionLagWrapsAroundTheRing) {
    RunEngine(0);
    recsound->runFlag = 0;
    RunSocket(0, 40);
    recsound->ringbuf_reccnt = 100;
    icsallcnt = 160000 - 200;  // 300 samples behind across the ring's end
    EXPECT_NE(Line(RecordAt(kNow, 415)).find(" ICS:19 "), std::string::npos);
}

TEST_F(OnlineStatusLineTest, LineIsDrawnInItsBoxAndCutAtItsRightEdge) {
    // every module running with stamps from long ago: a line far wider than 1000 pixels
    RunEngine(6);
    recsound->ringbuf_reccnt = 1600;
    recsound->sampleRate = 1e-30f;  // a suppression lag of 37 digits
    recsound->output.connected = 1;
    recsound->outputDelayMs = 2147483647;
    RunSocket(0, 2147483647);
    RunSocket(1, 2147483647);
    const SoundLocRecord r = RecordAt(0, 0);
    constexpr int64_t kFarFuture = 9000000000000000;  // s: ages of 19 digits in ms
    const std::string line = OnlineStatusText(RoomMoment{kFarFuture, 0, 9e15}, r);
    ASSERT_GT(line.size(), 200u);

    proj = MakeRoomProjection(1500, 800);
    Dc().FillSolidRect(gdi::Rect{0, 0, 1500, 60}, testing::kRoomWhite);
    RoomScene s = Scene(kFarFuture, 0);
    DrawOnlineStatusLine(s, r);
    int inBox = 0, beyond = 0, below = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 1500; ++x) {
            const bool ink = Dc().GetPixel(x, y) != testing::kRoomWhite;
            if (y >= 19) {
                below += ink;
            } else if (x >= 1001) {
                beyond += ink;
            } else if (x >= 900) {
                inBox += ink;
            }
        }
    }
    EXPECT_GT(inBox, 0);  // the text reaches the box's right end
    EXPECT_EQ(beyond, 0);
    EXPECT_EQ(below, 0);
    EXPECT_EQ(Dc().CurrentFont().width, 10);
    EXPECT_EQ(Dc().CurrentFont().height, 20);
    EXPECT_EQ(Dc().CurrentFont().face, view->memDC[0].CurrentFont().face);
}

// The whole picture online: the line sits in the picture's top-left corner.
TEST_F(OnlineStatusLineTest, OnlineRoomViewWritesTheLineAboveTheRoom) {
    clock::ManualWallClock wall(kNow, 500);
    view->displaysTop = 0;
    AudioTracker& t = *myAudioTracker;
    t.soundLocRecords[0] = RecordAt(kNow, 415);
    t.numSoundLocRecords = 1;
    DrawRoomView(*view, 0);
    const PanelRect& slot = view->panelRects[kSlotRoom];
    int ink = 0;
    for (int y = 2; y < 18; ++y) {
        for (int x = 2; x < 150; ++x) ink += view->memDC[7].GetPixel(x, y) == kBlack;
    }
    EXPECT_GT(ink, 30);
    EXPECT_EQ(slot.left, 10);
}

}  // namespace
}  // namespace kelvora
