// The prosody line of one analysis frame, from tracks filled in code.
#include "motion/prosody_fields.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "support/motion_entries.h"

namespace kelvora::testing {
namespace {

constexpr int kProsodyFrames = 20;
// Set writes to this frame alone and the lines are built for it, so values in other frames play no
// part.
constexpr int kProsodyFrame = 7;

// Builds a recording in memory, fills single track values with Set and reads the resulting line
// back as numbers with Fields and F. A field without a value of its own often shows 250, the value
// that SetUp gives field 9.
class ProsodyFieldsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rec_ = std::make_unique<FeatExtr>();
        SetAnalysisGeometry(*rec_, 16000.0f);  // frame length 512
        // Must come before the first Set, which indexes the tracks directly.
        ResizeFrameArrays(*rec_, kProsodyFrames);
        rec_->options.powerAfThreshold = 1500;
        rec_->options.powerThreshold = 1000;
        Set(rec_->power, 4000);  // field 9: (4000 - 1500) / 10 = 250
    }
    FeatExtr& Rec() { return *rec_; }
    static void Set(FrameTrack& t, int v) { t[kProsodyFrame] = static_cast<int16_t>(v); }

    // Fields 1 to 38 of the line of kProsodyFrame (index 0 is field 1).
    std::vector<int> Fields(int endFrame = 12) {
        // The time, both zeros and the frame numbers are fixed, so differences between two calls
        // come from the tracks and options.
        const std::string line =
            BuildProsodyLine(Rec(), kProsodyFrame, {1700000000, 250}, 0, 0, endFrame);
        std::vector<int> out;
        std::stringstream in(line);
        std::string cell;
        while (std::getline(in, cell, ',')) out.push_back(std::stoi(cell));
        return out;
    }
    // Turns the 1-based field number into an index; at() throws when the line is too short.
    static int F(const std::vector<int>& fields, int n) {
        return fields.at(static_cast<size_t>(n - 1));
    }

  private:
    std::unique_ptr<FeatExtr> rec_;
};

TEST_F(ProsodyFieldsTest, TheLineHoldsThirtyEightIntegersWithoutBlanks) {
    const std::string line = BuildProsodyLine(Rec(), kProsodyFrame, {1700000000, 250}, 77, 1, 12);
    EXPECT_EQ(line.find(' '), std::string::npos);
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    // Searching backwards from position 0 can match at the start alone, so this tests the prefix.
    EXPECT_EQ(line.rfind("1700000000,250,0,77,1,-10000,-10000,0,250,", 0), 0u) << line;
    size_t commas = 0;
    for (char c : line) commas += c == ',' ? 1 : 0;
    // 38 fields have 37 separators, with no comma after the last.
    EXPECT_EQ(commas, 37u);
    // Field 38: frames left to the end of the played selection.
    EXPECT_EQ(F(Fields(12), 38), 12 - kProsodyFrame + 1);
}

TEST_F(ProsodyFieldsTest, TheF0GoesAsHertzAndAsSemitonesOnlyWhenReliable) {
    struct Case {
        // Field 10 holds tenths of a hertz and ignores the reliability. Field 26 holds tenths of a
        // semitone, 6000 / 10 = 600, and needs a reliability above 10; otherwise it repeats field
        // 9.
        int f0, reliability, field10, field26;
    };
    const Case cases[] = {
        {-10000, 12, -10000, 250},  // unvoiced: field 26 takes field 9
        {6000, 10, 2616, 250},      // 261.6 Hz, not reliable enough for field 26
        {6000, 12, 2616, 600},
        {6000, 11, 2616, 600},
    };
    for (const Case& c : cases) {
        // Labels a failure with both inputs in one number: 6000 and 12 give 600012.
        SCOPED_TRACE(c.f0 * 100 + c.reliability);
        Set(Rec().f0semitone, c.f0);
        Set(Rec().f0reliability, c.reliability);
        const std::vector<int> f = Fields();
        EXPECT_EQ(F(f, 9), 250);
        EXPECT_EQ(F(f, 10), c.field10);
        EXPECT_EQ(F(f, 11), c.reliability);
        EXPECT_EQ(F(f, 26), c.field26);
    }
}

TEST_F(ProsodyFieldsTest, AMissingVoiceQualityValueTakesFieldNine) {
    const std::vector<int> missing = Fields();
    // No track behind these fields has been set yet, so each shows the fallback.
    for (int n = 27; n <= 37; ++n) EXPECT_EQ(F(missing, n), 250) << n;
    Set(Rec().deltaF0, -57);
    Set(Rec().a1a3, 1234);
    Set(Rec().f1f3syn, 456);
    Set(Rec().h1a1, 99);
    Set(Rec().breathpow, -3021);
    Set(Rec().h1a3, 10);
    Set(Rec().ips, 31);
    Set(Rec().bestPeakValue, 812);
    Set(Rec().bestLag, 90);
    Set(Rec().bestLobeWidth, 14);
    Set(Rec().tilt, -300);
    const std::vector<int> f = Fields();
    // Fields 27, 28, 30, 31 and 32 are a tenth of the track value, cut toward zero: -57 gives -5
    // and 99 gives 9. The others pass unscaled.
    const int expected[] = {-5, 123, 456, 9, -302, 1, 31, 812, 90, 14, -300};
    for (int n = 27; n <= 37; ++n) EXPECT_EQ(F(f, n), expected[n - 27]) << n;
}

TEST_F(ProsodyFieldsTest, PowersFormantsAndMotionComeFromTheirTracks) {
    // The four band powers are measured from powerThreshold, not from the threshold field 9 uses:
    // (3000 - 1000) / 10 = 200, and a power of 0 gives -100.
    Set(Rec().sonorantPower, 3000);
    Set(Rec().highPower, 1500);
    Set(Rec().midPower, 2203);
    Set(Rec().lowPower, 0);
    Set(Rec().formant[0], 16);    // 16 / 512 x 16000 = 500 Hz
    Set(Rec().formant[1], 49);    // 1531.25 Hz
    Set(Rec().formant[3], 2000);  // 62500 Hz: held at the 16-bit top
    Set(Rec().motion.lipTracks[0], 180);
    Set(Rec().motion.lipTracks[1], 100);
    kelvora::testing::MotionEntry(Rec().motion, Rec().motion.headPitchTracks, 0, kProsodyFrame) =
        140;
    Set(Rec().motionAux1, 1);
    Rec().options.lipsync.centerF1 = 512.7f;
    const std::vector<int> f = Fields();
    EXPECT_EQ(F(f, 12), 180);
    EXPECT_EQ(F(f, 13), -27);
    EXPECT_EQ(F(f, 14), 140);
    EXPECT_EQ(F(f, 15), 1);
    EXPECT_EQ(F(f, 16), 500);
    // The fraction of 1531.25 is dropped.
    EXPECT_EQ(F(f, 17), 1531);
    EXPECT_EQ(F(f, 18), -32768);  // a missing formant, cut to 16 bits
    EXPECT_EQ(F(f, 19), 32767);
    EXPECT_EQ(F(f, 20), 512);
    EXPECT_EQ(F(f, 22), 200);
    // Fields 23 to 25 run from high to low power; (2203 - 1000) / 10 = 120.3 is cut to 120.
    EXPECT_EQ(F(f, 23), 50);
    EXPECT_EQ(F(f, 24), 120);
    EXPECT_EQ(F(f, 25), -100);
}

TEST_F(ProsodyFieldsTest, TheF0MethodPicksTheCandidateScore) {
    // Puts 100 to 107 at the odd indexes 1 to 15, so the value seen in field 21 tells which
    // candidate was read.
    for (int k = 0; k < 8; ++k) Set(Rec().f0cand[static_cast<size_t>(2 * k + 1)], 100 + k);
    struct Case {
        int method, field21;
    };
    // Methods 0, 1, 3 and 6 read candidates 0 to 3, so the method number is not itself the index.
    // Method 5 has no candidate and falls back to field 9.
    for (const Case& c : {Case{0, 100}, Case{1, 101}, Case{3, 102}, Case{6, 103}, Case{5, 250}}) {
        Rec().options.f0Method = static_cast<short>(c.method);
        EXPECT_EQ(F(Fields(), 21), c.field21) << c.method;
    }
}

TEST(ProsodyTime, TheMotionDelayIsTakenOffTheClock) {
    struct Case {
        int64_t seconds;
        int ms, delay;
        int64_t expectedSeconds;
        int expectedMs;
    };
    // One unit of delay is 10 ms. A delay of 6 takes 60 ms from 12.030 s and borrows a second,
    // giving 11.970 s; 250 takes 2.5 s from 12.005 s, giving 9.505 s. A delay of 3 lands exactly
    // on 12.000 s without borrowing.
    const Case cases[] = {
        {12, 30, 6, 11, 970}, {12, 30, 3, 12, 0}, {12, 5, 250, 9, 505}, {12, 999, 0, 12, 999}};
    for (const Case& c : cases) {
        const ProsodyLineTime t = DelayedProsodyTime(c.seconds, c.ms, c.delay);
        EXPECT_EQ(t.seconds, c.expectedSeconds) << c.delay;
        EXPECT_EQ(t.ms, c.expectedMs) << c.delay;
    }
}

}  // namespace
}  // namespace kelvora::testing
