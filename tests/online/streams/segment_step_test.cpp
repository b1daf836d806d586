// The online segment step: its result line, refined times and label columns,
// the undecided-intention rule, bad bounds, and the textwav notices that the
// per-frame analysis sends around a player utterance.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "online/streams/segment_result.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr int kStepFrame = 160;

// One end of a local stream pair stands in for a peer's connection.
struct PeerPair {
    // The engine writes to fds[0] and the test reads from fds[1]; both stay owned by the pair,
    // whose destructor closes them at the end of the test body, before TearDown runs.
    int fds[2] = {-1, -1};
    PeerPair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    ~PeerPair() {
        for (int fd : fds) ::close(fd);
    }
    void Attach(SocketEndpoint& e) const {
        e.sock = fds[0];
        e.listenSock = fds[0];
        e.connected = 1;
    }
    // The notices waiting on the peer's side, 324 bytes each.
    std::vector<std::string> Notices() const {
        std::vector<std::string> out;
        char buf[324];
        while (true) {
            // Does not wait, so it finds just what was sent before the call: read it after the
            // step that sends. An empty or closed stream ends the loop, and a block cut short
            // fails the size check below.
            const long n = ::recv(fds[1], buf, sizeof buf, MSG_DONTWAIT | MSG_WAITALL);
            if (n <= 0) break;
            EXPECT_EQ(n, 324);
            out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

int32_t Word(const std::string& notice, int i) {
    int32_t v = 0;
    // Copied rather than cast, because the string's bytes need not be aligned for an int32_t. The
    // word is read in the host's byte order.
    std::memcpy(&v, notice.data() + 4 * i, 4);
    return v;
}

class SegmentStepTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        // The tier count is a global that other tests may rely on, so its old value is kept for
        // TearDown.
        savedTiers_ = nLabelTiers;
        nLabelTiers = 1;
        labelTiers[0].CreateNew("live", folder_.Path(), 0.0, 100);
        RecSound& r = *recsound;
        // The test's own settings follow this call so that it cannot overwrite them, and
        // ResetSession comes last so that the session starts with them in place.
        r.ReadConfig(folder_.Path() + "none.txt");
        r.input.format = kFormatMic;
        r.sampleRate = 16000.0f;
        r.inputAsynchronous = 0;
        r.saveParam = 1;
        r.ResetSession(0);
    }
    void TearDown() override {
        RecSound& r = *recsound;
        for (SocketEndpoint* e : {&r.input, &r.output}) {
            // A PeerPair in the test body has already closed its descriptors by now. The endpoints
            // still hold those numbers, so they are cleared before Destroy; the process may have
            // given the same numbers to other files.
            e->sock = -1;
            e->listenSock = -1;
            e->connected = 0;
        }
        labelTiers[0].Free();
        nLabelTiers = savedTiers_;
        testing::EmptyRecord(myFeatExtr[0]);
        recsound.Destroy();
    }
    static SegmentProsody& Prosody() { return myFeatExtr[0].prosody; }

    testing::TempFolder folder_;
    int savedTiers_ = 0;
};

TEST(SegmentColumns, MeasuresAreHundredthsRoundedHalfAwayFromZero) {
    const struct {
        // Values are scaled by 100: 0.125 gives 12.5 and so 13, 12.344 gives 1234.4 and so 1234.
        // Results outside int16_t stop at its limits, as 1000 does at 32767. The exception is
        // -10000, which is stored unscaled; scaled, it would end up at -32768.
        float measure;
        int16_t stored;
    } cases[] = {{0.125f, 13},     {-0.125f, -13},     {-10000.0f, -10000},
                 {0.0f, 0},        {12.344f, 1234},    {-3.5f, -350},
                 {1000.0f, 32767}, {-1000.0f, -32768}, {-99.994f, -9999}};
    for (const auto& c : cases) EXPECT_EQ(FeatureColumnValue(c.measure), c.stored) << c.measure;
}

TEST(SegmentColumns, TheFifthColumnRepeatsTheThird) {
    SegmentProsody p;
    p.f0avg2a = 1.0f;
    p.f0tgt2a = 2.0f;
    p.f0slp2a = 0.03f;
    p.f0tgt3c = 4.0f;
    p.f0slp_begin = 9.99f;  // not a column of its own here
    p.f0avg2b = 6.0f;
    p.f0tgt2b = 7.0f;
    p.f0slp2b = 0.08f;
    p.f0prev = -10000.0f;
    const auto c = SegmentFeatureColumns(p);
    // The fifth value is 3, from f0slp2a at 0.03, a second time. Had f0slp_begin been used, it
    // would be 999.
    const std::array<int16_t, 9> expected = {100, 200, 3, 400, 3, 600, 700, 8, -10000};
    EXPECT_EQ(c, expected);
}

TEST_F(SegmentStepTest, ResultLineRefinedTimesAndLabelColumns) {
    RecSound& r = *recsound;
    r.input.format = kFormatFsync;
    PeerPair peer;
    peer.Attach(r.input);
    LabelTier& tier = labelTiers[0];
    // The label's own times, 0.9 to 1.6, differ from the segment's on purpose: the step must
    // replace them with 1.0 and 1.5, the bounds 100 and 150 in seconds.
    tier.InsertLabel(0.9f, 1.6f, 0, "live");
    tier.text1[0] = "words";
    UtteranceSlot& slot = r.utterances[3];
    slot.startTime = 2.0f;
    slot.endTime = 2.5f;
    SegmentProsody& p = Prosody();
    // The measured segment lies inside the bounds 100 to 150 passed below. The result line gives
    // the distances from each end, 104 - 100 = 4 and 150 - 146 = 4, while the stderr line gives
    // the frames themselves.
    p.segStart = 104;
    p.segEnd = 146;
    p.pred_sa = "agree";
    p.pred_dur = "L";
    p.pred_tone = "Rt";
    p.pred_vq = "";
    p.f0tgt2a = 0.125f;
    p.f0slp2a = -0.125f;
    r.resultTick = 7;
    {
        testing::CapturedStderr err;
        PublishSegmentResult(r, myFeatExtr[0], 3, 100, 150);
        EXPECT_EQ(err.Take(), "[Process Segment] 104 146 agree L Rt -\n");
    }
    EXPECT_STREQ(slot.resultText, "4 4 agree L Rt -\n");
    // The same 4 frames applied to the slot's own clock: 2.0 + 0.04 and 2.5 - 0.04. The tier below
    // is timed from the frame numbers instead.
    EXPECT_FLOAT_EQ(slot.refinedStart, 2.04f);
    EXPECT_FLOAT_EQ(slot.refinedEnd, 2.46f);
    EXPECT_STREQ(slot.intention, "agree");
    // An empty prediction is written as "-", so the result line keeps its number of fields.
    EXPECT_STREQ(slot.results[2], "-");
    EXPECT_EQ(r.resultTick, 0);
    EXPECT_FLOAT_EQ(tier.ti[0], 1.0f);
    EXPECT_FLOAT_EQ(tier.tf[0], 1.5f);
    EXPECT_FLOAT_EQ(tier.lsti[0], 1.04f);
    EXPECT_FLOAT_EQ(tier.lstf[0], 1.46f);
    EXPECT_EQ(tier.text1[0], "words");
    EXPECT_EQ(tier.text2[0], "agree");
    EXPECT_EQ(tier.labelColumns[0][1], "L");
    EXPECT_EQ(tier.labelColumns[0][3], "-");
    // The tier's features count from 1, so index 2 holds the second column, f0tgt2a. Indexes 3 and
    // 5 both hold f0slp2a, the repeated column.
    EXPECT_EQ(tier.f0Features[0][2], 13);
    EXPECT_EQ(tier.f0Features[0][3], -13);
    EXPECT_EQ(tier.f0Features[0][5], -13);
    // The fsync peer gets the result line in one 324-byte block.
    const auto notices = peer.Notices();
    ASSERT_EQ(notices.size(), 1u);
    // c_str() ends the comparison at the first zero byte, leaving the rest of the 324-byte block
    // unchecked.
    EXPECT_EQ(std::string(notices[0].c_str()), "4 4 agree L Rt -\n");
}

TEST_F(SegmentStepTest, AnUndecidedIntentionClearsTheLabelButNotTheDuration) {
    RecSound& r = *recsound;
    LabelTier& tier = labelTiers[0];
    tier.InsertLabel(0.9f, 1.6f, 0, "live");
    tier.text1[0] = "words";
    // The columns and text1 are filled beforehand, so the empty strings checked at the end prove
    // that the step cleared them.
    for (int k = 1; k <= 5; ++k) tier.labelColumns[0][k] = "x";
    SegmentProsody& p = Prosody();
    p.segStart = 100;
    p.segEnd = 150;
    p.pred_sa = "\x81\x48";
    p.pred_dur = "S";
    p.pred_tone = "Ft";
    p.pred_vq = "b";
    r.resultTick = 7;
    testing::CapturedStderr err;
    PublishSegmentResult(r, myFeatExtr[0], 0, 100, 150);
    const UtteranceSlot& slot = r.utterances[0];
    EXPECT_STREQ(slot.intention, "");
    // The slot keeps the duration although the tier loses it: column 1 is among those found empty
    // below.
    EXPECT_STREQ(slot.results[0], "S");
    EXPECT_STREQ(slot.results[1], "");
    EXPECT_STREQ(slot.results[2], "");
    // A decided result sets the tick to 0, as the test above shows; an undecided one leaves it
    // alone.
    EXPECT_EQ(r.resultTick, 7);
    EXPECT_EQ(tier.text1[0], "");
    EXPECT_EQ(tier.text2[0], "");
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(tier.labelColumns[0][k], "") << k;
}

TEST_F(SegmentStepTest, AnEndBeforeTheStartSkipsTheAnalysisAndTheSlotStillAdvances) {
    RecSound& r = *recsound;
    r.input.format = kFormatWav16;
    r.inputAsynchronous = 1;
    r.processSegment = 1;
    const int flags[] = {0, 1, 0};  // one frame of speech: nothing to measure
    for (int e = 0; e < 3; ++e) r.speechFlags[e] = static_cast<int16_t>(flags[e]);
    testing::CapturedStderr err;
    for (int e = 0; e < 3; ++e) {
        r.analysisPos = e * kStepFrame;
        r.ProcessFrame();
    }
    const std::string lines = err.Take();
    EXPECT_NE(lines.find("[Process Segment] Error: utterance end time < utterance start time !!\n"),
              std::string::npos)
        << lines;
    // The bounds come out as start 1 and end 0. With no analysis the four predictions are "-", and
    // the slot's line shows 0 for both distances.
    EXPECT_NE(lines.find("[Process Segment] 1 0 - - - -\n"), std::string::npos) << lines;
    EXPECT_EQ(r.uttSlot, 1);
    EXPECT_EQ(r.uttCount, 1);
    EXPECT_STREQ(r.utterances[0].resultText, "0 0 - - - -\n");
}

TEST_F(SegmentStepTest, AnUnsetStartIsReported) {
    RecSound& r = *recsound;
    r.utterances[5].startFrame = -1;
    r.utterances[5].endFrame = 40;
    testing::CapturedStderr err;
    r.ProcessSegment(5);
    const std::string lines = err.Take();
    // rfind with position 0 matches at the very start, so the report of the unset start has to
    // come before the error about the end time.
    EXPECT_EQ(lines.rfind("segment_nfi[5]=-1; ti=0.000; nff=40; tf=0.000\n", 0), 0u) << lines;
    EXPECT_NE(lines.find("Error: utterance end time"), std::string::npos);
}

// Textwav input: the -2 notice once "[input player delay]" of the player's
// utterance has been analysed and again at its last frame, the -12 notice
// to a textwav output at the last frame, each logged with "[debug]" 6; the
// analysis index moves on where the frame numbers start again.
TEST_F(SegmentStepTest, TextwavNoticesFollowThePlayerUtterance) {
    RecSound& r = *recsound;
    r.input.format = kFormatTextWav;
    r.output.format = kFormatTextWav;
    // 200 ms are 20 frames, so with analysis starting at frame 40 the first notice is due at frame
    // 60.
    r.inputPlayerDelayMs = 200;
    r.debugLevel = 6;
    PeerPair input, output;
    input.Attach(r.input);
    output.Attach(r.output);
    r.utterances[0].startFrame = 50;  // analysed from frame 40
    r.utterances[0].endFrame = 120;
    PlayerUtteranceTable& t = r.playerUtterances;
    t.slots[0].id = 77;
    t.slots[0].status = 1;
    t.receivedCount = 2;
    // The numbers rise without a break up to 121. The loop below runs past that point, which is
    // where analysisIndex has to move from 0 to 1.
    for (int k = 1; k <= 121; ++k) r.frameNumbers[k] = k;  // the utterance's frames
    const std::filesystem::path before = std::filesystem::current_path();
    // The notice log is opened by a bare file name, so it lands in the current folder; the temp
    // folder keeps it apart from other runs.
    std::filesystem::current_path(folder_.Path());
    std::vector<int> noticeFrames;
    for (int k = 1; k <= 123; ++k) {                        // analyses frames 0 .. 122
        if (r.analysisFrame == 119) t.slots[0].status = 3;  // the player's own step
        r.analysisPos = k * kStepFrame;
        r.ProcessFrame();
        // Draining the stream after every frame ties each notice to the frame that sent it. Read
        // once at the end, the notices would not show whether they left at 60 and 120.
        for (const std::string& notice : input.Notices()) {
            EXPECT_EQ(Word(notice, 0), -2);
            EXPECT_EQ(Word(notice, 1), 77);
            noticeFrames.push_back(r.analysisFrame);
        }
    }
    std::filesystem::current_path(before);
    EXPECT_EQ(noticeFrames, (std::vector<int>{60, 120}));
    // The slot goes from 1 to 2 with the first notice, to 3 by the test's hand at frame 119, and
    // to 4 with the last one.
    EXPECT_EQ(t.slots[0].status, 4);
    const auto peak = output.Notices();
    ASSERT_EQ(peak.size(), 1u);
    EXPECT_EQ(Word(peak[0], 0), -12);
    EXPECT_EQ(peak[0][4], '\0');  // no marked fall in a silent ring
    EXPECT_EQ(t.analysisIndex, 1);
    const std::string log = testing::TempFolder::Read(folder_.Path() + "testsocketinput.txt");
    EXPECT_EQ(log,
              "-2 sent (process frame: initial 200ms): id <77> status <2> [0 2 0] (60 (40) 120)\n"
              "-2 sent (process frame: last frame): id <77> status <4> [0 2 0] (120 (40) 120)\n");
}

}  // namespace
}  // namespace kelvora
