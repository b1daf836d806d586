// The engine's prosody line to a prosody consumer on the loopback: the
// link and format rules, the time stamp, and the lines of a played selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/robot/motion_sender.h"
#include "online/test_robot.h"
#include "platform/clock/clock.h"

namespace kelvora::testing {
namespace {

// Sends prosody lines from the main engine to a TestRobot on loopback and compares the received
// bytes with what ProsodyLine builds or with a literal prefix. The fixture gives the engine a
// record of 30 frames of 160 samples. Building the TestRobot brings the link up, so sends placed
// before it cover the link-down case. A ManualWallClock holds the time still, so a line built for
// comparison carries the same stamp as the one sent.
constexpr int kProsodyFrames = 30;
constexpr int kLayer2 = 10;
constexpr int kF0Format = 7;

class ProsodyLineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = engine();
        r.frameSamples = 160;
        r.prosody.format = kLayer2;
        // In the time stamp a delay of 6 amounts to 60 ms: a clock at 12 s 30 ms gives 11 s 970
        // ms.
        r.motionDelay = 6;
        FeatExtr& rec = myFeatExtr[0];
        rec.nstotal = kProsodyFrames * 160;
        rec.nframes = kProsodyFrames;
        ResizeFrameArrays(rec, kProsodyFrames);
    }
    void TearDown() override {
        EmptyRecord(myFeatExtr[0]);
        recsound.Destroy();
    }
    static RecSound& engine() { return *recsound; }
};

TEST_F(ProsodyLineTest, OnlyALayerTwoConsumerReceivesLines) {
    RecSound& r = engine();
    clock::ManualWallClock wall(50, 0);
    EXPECT_EQ(r.SendProsody(3), -1);  // link down
    TestRobot consumer(r, &RecSound::prosody);
    r.prosody.format = kF0Format;
    // A consumer of another format is not an error: the call returns 0 and writes nothing, while
    // -1 reports a link that is down.
    EXPECT_EQ(r.SendProsody(3), 0);
    EXPECT_EQ(consumer.Received(), "");
    r.prosody.format = kLayer2;
    EXPECT_EQ(r.SendProsody(3), 0);
    EXPECT_EQ(consumer.Received(), r.ProsodyLine(3));
}

TEST_F(ProsodyLineTest, TheTimeStampIsTheClockLessTheMotionDelayOrTheCaptureTime) {
    RecSound& r = engine();
    TestRobot consumer(r, &RecSound::prosody);
    clock::ManualWallClock wall(12, 30);
    r.inputPacketId = 4711;
    r.inUtterance = 1;
    EXPECT_EQ(r.SendProsody(3), 0);
    // rfind with position 0 tests for a prefix. 4711 and 1 are the inputPacketId and inUtterance
    // set above.
    EXPECT_EQ(consumer.Received().rfind("11,970,0,4711,1,-10000,-10000,0,", 0), 0u);
    // The wav16, wav48 and wav80 inputs stamp their frames themselves.
    r.frameSeconds.assign(kProsodyFrames, 0);
    r.frameMillis.assign(kProsodyFrames, 0);
    r.frameSeconds[3] = 1700000123;
    r.frameMillis[3] = 456;
    // kFormatWav runs with the same filled arrays and still gets the clock's stamp, so it is the
    // input format that decides.
    for (int format : {kFormatWav16, kFormatWav48, kFormatWav80, kFormatWav}) {
        SCOPED_TRACE(format);
        r.input.format = format;
        EXPECT_EQ(r.SendProsody(3), 0);
        const std::string expected = format == kFormatWav ? "11,970," : "1700000123,456,";
        EXPECT_EQ(consumer.Received().rfind(expected, 0), 0u);
    }
}

TEST_F(ProsodyLineTest, APlayedSelectionSendsOneLinePerFrameInOrder) {
    RecSound& r = engine();
    clock::ManualWallClock wall(100, 500);
    SendSelectionProsody(r, 1600, 3200);  // link down: nothing, nothing fails
    TestRobot consumer(r, &RecSound::prosody);
    // Samples 1600 to 3200 at 160 per frame are frames 10 to 20. The end frame is included, which
    // makes 11 lines.
    SendSelectionProsody(r, 1600, 3200);
    EXPECT_EQ(r.selectionStartFrame, 10);
    EXPECT_EQ(r.selectionEndFrame, 20);
    std::string expected;
    // The expected lines are built after the send, once the selection's frames are set, because
    // the last field depends on them.
    for (int f = 10; f <= 20; ++f) expected += r.ProsodyLine(f);
    const std::string received = consumer.Received();
    EXPECT_EQ(received, expected);
    // The last field counts the frames left: 11 down to 1.
    EXPECT_NE(received.find(",11\n"), std::string::npos);
    EXPECT_EQ(received.substr(received.size() - 3), ",1\n");
}

}  // namespace
}  // namespace kelvora::testing
