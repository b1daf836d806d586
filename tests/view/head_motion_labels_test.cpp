// "Auto head motion segmentation" on angle tracks built in code, and "Align
// labels" between two tiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "view/export_fixture.h"

namespace kelvora {
namespace {

constexpr int kFrames = 300;  // 3 s of 10-ms frames

// Gives record 0 three seconds of zero samples with flat angle and velocity tracks, so a movement
// the command finds comes from an Event call. A test writes its events, dispatches the command and
// reads the new tier back through Segments.
class HeadMotionTest : public testing::ExportViewTest {
  protected:
    void SetUp() override {
        ExportViewTest::SetUp();
        // At 160 samples a frame, 300 * 160 = 48000 samples make 300 frames, the length both
        // tracks get below. Event writes by index, so the tracks need their full length first.
        FeatExtr& rec = Signal(0, kFrames * 160, [](int) { return 0; });
        Tracks(rec, 0).assign(kFrames, 0);
        Velocity(rec, 0).assign(kFrames, 0);
    }
    // Grows the group until the row exists; a new row stays empty until the caller assigns it.
    // Growing may move the rows, so don't hold a returned reference while asking for a higher row.
    static FrameTrack& Tracks(FeatExtr& rec, size_t row) {
        auto& group = rec.motion.angleTracks[0];
        if (group.size() <= row) group.resize(row + 1);
        return group[row];
    }
    // Works as Tracks does, on the velocities. Event needs the row filled in both groups.
    static FrameTrack& Velocity(FeatExtr& rec, size_t row) {
        auto& group = rec.motion.angleDeltaTracks[0];
        if (group.size() <= row) group.resize(row + 1);
        return group[row];
    }
    // A nod (dip) or up-movement (peak) of `depth` detected at t seconds:
    // the velocity turns between frames f - 7 and f - 3, the angle's extreme
    // lies at f - 5, with f = 100 t + 5.
    void Event(double t, int depth, bool nod, size_t row = 0) {
        FeatExtr& rec = myFeatExtr[0];
        // Adding 0.5 before the cast rounds to the nearest frame, as t * 100 may fall just under a
        // whole number. For t = 1.0, f is 105: the angle's extreme goes to frame 100, the
        // velocity's two signs to frames 98 and 102. No index is checked, so t must lie at least
        // two frames inside both ends of the tracks.
        const int f = static_cast<int>(t * 100 + 0.5) + 5;
        Tracks(rec, row)[f - 5] = static_cast<int16_t>(nod ? -depth : depth);
        Velocity(rec, row)[f - 7] = nod ? -5 : 5;
        Velocity(rec, row)[f - 3] = nod ? 5 : -5;
    }
    void Nod(double t, int depth = 50) { Event(t, depth, true); }
    void Up(double t) { Event(t, 50, false); }

    // The new tier's segments as "start-end text1".
    std::vector<std::string> Segments() const {
        // The command makes its new tier the current one, so this reads the latest run. A segment
        // without text gives a row that ends in a blank, as in "1.60-3.00 ".
        const LabelTier& tier = labelTiers[curLabelTier];
        std::vector<std::string> rows;
        for (int i = 0; i < tier.nLabels; ++i) {
            char times[64];
            std::snprintf(times, sizeof times, "%.2f-%.2f ", tier.ti[i], tier.tf[i]);
            rows.push_back(times + tier.text1[i]);
            EXPECT_EQ(tier.text2[i], tier.text1[i]) << i;
        }
        return rows;
    }
};

// A segment ends at the lowest point of its nod, and what follows the last nod becomes a segment
// without text. In a group, the parentheses mark a member that another one follows.
TEST_F(HeadMotionTest, NodsInQuickSuccessionFormAGroupThatGrows) {
    Nod(1.0);
    Nod(1.3);
    Nod(1.6);
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(nLabelTiers, 1);
    EXPECT_EQ(Segments(), (std::vector<std::string>{"0.00-1.00 nd", "1.00-1.30 (mnd1)",
                                                    "1.30-1.60 mnd2", "1.60-3.00 "}));
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "50");  // 5 frames

    // The first three nods are still in the tracks, so the second run labels all four into a tier
    // of its own. The former last member "mnd2" gains its parentheses because "mnd3" now follows
    // it.
    Nod(1.9);
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(nLabelTiers, 2);
    EXPECT_EQ(Segments(),
              (std::vector<std::string>{"0.00-1.00 nd", "1.00-1.30 (mnd1)", "1.30-1.60 (mnd2)",
                                        "1.60-1.90 mnd3", "1.90-3.00 "}));
}

// The up-movement gets its own segment inside the group but doesn't advance the nod count: the nod
// after "(mnd1)" and "(u)" is "mnd2".
TEST_F(HeadMotionTest, UpMovementsJoinTheNodsAroundThem) {
    Nod(0.5);
    Nod(1.0);
    Up(1.2);
    Nod(1.5);
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(Segments(),
              (std::vector<std::string>{"0.00-0.50 nd", "0.50-1.00 (mnd1)", "1.00-1.20 (u)",
                                        "1.20-1.50 mnd2", "1.50-3.00 "}));
}

// The dips lie at frames 100 and 103. They count as one nod, whose end moves from 1.00 to 1.03 s
// because the second dip is deeper, 80 against 50.
TEST_F(HeadMotionTest, ACloseDeeperNodOnlyMovesTheLastEnd) {
    Nod(1.0);
    Nod(1.03, 80);
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(Segments(), (std::vector<std::string>{"0.00-1.03 nd", "1.03-3.00 "}));
}

TEST_F(HeadMotionTest, ALongMovementIsFastAndItsDurationIsInMilliseconds) {
    Nod(1.0);
    FrameTrack& v = Velocity(myFeatExtr[0], 0);
    // The label turns from "nd" to "fd", while the segment still ends at the dip in frame 100.
    // Both middles of the duration are integer halves, 142.5 and 97.5 cut to 142 and 97, which
    // leaves 45 frames of 10 ms.
    for (int f = 105; f < 185; ++f) v[f] = 40;  // still rising 80 frames on
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(Segments()[0], "0.00-1.00 fd");
    // (105 + 185 - 5) / 2 - (100 + 95) / 2 = 142 - 97 frames
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "450");
}

TEST_F(HeadMotionTest, WithoutUsableAnglesTheWholeRecordingIsOneSegment) {
    struct Case {
        const char* name;
        int frames;  // of the recording
        int fill;    // of the tracks; 0: no angle file read
    };
    for (const Case& c : {Case{"20 frames", 20, -50}, Case{"all missing", kFrames, -10000},
                          Case{"no angle file", kFrames, 0}}) {
        // This replaces the signal from SetUp, and clearing the motion drops its flat tracks too,
        // so the last case has no rows at all. In the 20-frame case the tracks keep 300 frames of
        // a valid angle; the short recording alone makes them unusable.
        FeatExtr& rec = Signal(0, c.frames * 160, [](int) { return 0; });
        rec.motion = MotionTracks{};
        if (c.fill != 0) {
            Tracks(rec, 0).assign(kFrames, static_cast<int16_t>(c.fill));
            Velocity(rec, 0).assign(kFrames, static_cast<int16_t>(c.fill));
        }
        Command(kIdAutoHeadMotionSegmentation);
        char whole[32];
        std::snprintf(whole, sizeof whole, "0.00-%.2f ", c.frames / 100.0);
        EXPECT_EQ(Segments(), std::vector<std::string>{whole}) << c.name;
    }
}

TEST_F(HeadMotionTest, TheSecondSignalUsesTheSecondPersonsTracks) {
    Tracks(myFeatExtr[0], 1).assign(kFrames, 0);
    Velocity(myFeatExtr[0], 1).assign(kFrames, 0);
    // Row 1 has its full length by now, which Event needs. Row 0 stays flat, so the nod in the
    // result can only come from row 1 of record 0.
    Event(1.0, 50, true, 1);
    Signal(
        1, kFrames * 160, [](int) { return 0; }, "second");
    // The fixture leaves one signal, so the count must be raised before the command for the second
    // person's row to be used.
    nSignal = 2;
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(Segments(), (std::vector<std::string>{"0.00-1.00 nd", "1.00-3.00 "}));
}

TEST_F(HeadMotionTest, AScanThatFillsTheNewTierStopsWithRoomForItsLastSegment) {
    // A nod every 60 ms, more than the tier holds.
    constexpr int kLong = 4300 * 6 + 100;
    FeatExtr& rec = Signal(0, kLong * 160, [](int) { return 0; });
    Tracks(rec, 0).assign(kLong, 0);
    Velocity(rec, 0).assign(kLong, 0);
    // The last nod lies at 0.5 + 0.06 * 4299 = 258.44 s, inside the 259 s of the recording. At six
    // frames apart, the velocity marks of neighbours don't overlap.
    for (int k = 0; k < 4300; ++k) Nod(0.5 + 0.06 * k);
    Command(kIdAutoHeadMotionSegmentation);
    const LabelTier& tier = labelTiers[curLabelTier];
    // The checks below index the last two segments, so a wrong count must end the test here. They
    // show that the final segment joins the one before it and reaches the end of the recording.
    ASSERT_EQ(tier.nLabels, tier.capacity - 1);
    EXPECT_EQ(tier.tf[tier.nLabels - 1], kLong / 100.0f);
    EXPECT_EQ(tier.ti[tier.nLabels - 1], tier.tf[tier.nLabels - 2]);
}

TEST_F(HeadMotionTest, NothingIsWrittenWhenNoTierIsFree) {
    Nod(1.0);
    for (int t = 0; t < kLabelTierCount; ++t) testing::MakeModifiedTier(t, "t", tmp.Path());
    nLabelTiers = kLabelTierCount;
    // A current tier other than 0 makes a stray reset or a switch to a new tier visible.
    curLabelTier = 5;
    Command(kIdAutoHeadMotionSegmentation);
    EXPECT_EQ(nLabelTiers, kLabelTierCount);
    EXPECT_EQ(curLabelTier, 5);
    for (int t = 0; t < kLabelTierCount; ++t) {
        ASSERT_EQ(labelTiers[t].nLabels, 1) << t;
        EXPECT_EQ(labelTiers[t].text1[0], "hello") << t;
    }
}

// Tier 0 is the destination and tier 1 the source. MakeTier doesn't touch nLabelTiers, so a test
// sets it before the command.
class AlignLabelsTest : public testing::ExportViewTest {
  protected:
    // Tier t with segments [start, end) and label1 texts.
    void MakeTier(int t, const std::vector<std::pair<float, float>>& spans,
                  const std::vector<std::string>& label1) {
        // Setting the count to 0 lets a test build the same tier again in a loop. label1 is
        // indexed without a check and needs a text for each span.
        LabelTier& tier = labelTiers[t];
        tier.Allocate(20);
        tier.nLabels = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            tier.InsertLabel(spans[i].first, spans[i].second, static_cast<int>(i), "x");
            tier.labelColumns[i][1] = label1[i];
        }
    }
    std::vector<std::string> Label1(int t) const {
        std::vector<std::string> v;
        for (int i = 0; i < labelTiers[t].nLabels; ++i)
            v.push_back(labelTiers[t].labelColumns[i][1]);
        return v;
    }
};

// The source middles 0.5, 1.4 and 2.4 s fall into the first three destination segments. The one at
// 5.5 s meets none, so "keep" stays. Column 5 is copied as well, and the destination isn't marked
// as modified.
TEST_F(AlignLabelsTest, CopiesIntoEmptyCellsJoinsDifferentTextsAndKeepsEqualOnes) {
    MakeTier(0, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, {"b", "", "same", "keep"});
    MakeTier(1, {{0.1f, 0.9f}, {1.2f, 1.6f}, {2.0f, 2.8f}, {5.0f, 6.0f}},
             {"a", "new", "same", "x"});
    labelTiers[1].labelColumns[0][5] = "five";
    nLabelTiers = 2;
    Command(kIdAlignLabels);
    // The last source segment ends after every destination one: the command stops there.
    EXPECT_EQ(Label1(0), (std::vector<std::string>{"b+a", "new", "same", "keep"}));
    EXPECT_EQ(labelTiers[0].labelColumns[0][5], "five");
    EXPECT_EQ(labelTiers[0].modified, 0);
}

// The source middles are 0.25, 1.0 and 1.95 s, all before 2 s, so the texts are joined in source
// order and the second destination stays empty.
TEST_F(AlignLabelsTest, SeveralSourceSegmentsMayMeetOneDestination) {
    MakeTier(0, {{0, 2}, {2, 4}}, {"", ""});
    MakeTier(1, {{0.0f, 0.5f}, {0.5f, 1.5f}, {1.8f, 2.1f}}, {"p", "q", "r"});
    nLabelTiers = 2;
    Command(kIdAlignLabels);
    // The third ends past 2 s but its middle lies before.
    EXPECT_EQ(Label1(0), (std::vector<std::string>{"p+q+r", ""}));
}

// All three tiers are filled for both counts, so nLabelTiers alone decides that nothing is copied.
TEST_F(AlignLabelsTest, AnyCountOfTiersButTwoDoesNothing) {
    for (int count : {1, 3}) {
        MakeTier(0, {{0, 1}}, {""});
        MakeTier(1, {{0, 1}}, {"a"});
        MakeTier(2, {{0, 1}}, {"b"});
        nLabelTiers = count;
        Command(kIdAlignLabels);
        EXPECT_EQ(Label1(0), std::vector<std::string>{""}) << count;
    }
}

// The whole join would take 201 + 1 + 100 = 302 bytes. Of the 255 allowed, 53 are left after the
// "+", room for 26 two-byte characters and one spare byte, which must not take half a character.
TEST_F(AlignLabelsTest, ALongJoinIsCutOnACharacterBoundary) {
    MakeTier(0, {{0, 1}}, {std::string(201, 'a')});
    std::string wide;
    for (int k = 0; k < 50; ++k) wide += "\x82\xA0";  // "あ" x 50, 100 bytes
    MakeTier(1, {{0, 1}}, {wide});
    nLabelTiers = 2;
    Command(kIdAlignLabels);
    const std::string joined = labelTiers[0].labelColumns[0][1];
    EXPECT_LE(joined.size(), 255u);
    EXPECT_EQ(joined.size(), 254u);  // 201 + "+" + 26 whole characters
    EXPECT_EQ(joined.substr(0, 202), std::string(201, 'a') + "+");
    EXPECT_EQ(joined.substr(202), wide.substr(0, 52));
}

}  // namespace
}  // namespace kelvora
