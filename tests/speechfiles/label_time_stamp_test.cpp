/*
 * Checks how a local time stamp inside a name becomes seconds since 1970, with milliseconds either
 * apart or as a fraction. The fixture fixes the time zone before a test body runs, and the
 * expected values are offsets from one known moment. The splitting call carries clock fields
 * beyond their range, while the parsing call turns them into zero, which the optional form reports
 * as no value.
 */
#include "speechfiles/label_time_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace kelvora {
namespace {

// Stamps are local times: pin the zone so that the expected values hold.
class LabelTimeStamp : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "Asia/Tokyo", 1);
        // Changing the variable alone is not enough: tzset makes the C library take up the new
        // zone.
        tzset();
    }
};

// 2021-03-15 10:15:00 in Tokyo (UTC+9) is 01:15:00 UTC.
constexpr int64_t kMarch15At1015 = 1615770900;

TEST_F(LabelTimeStamp, SplitGivesSecondsAndMilliseconds) {
    int64_t seconds = 0;
    int16_t ms = 0;
    ASSERT_EQ(SplitLabelTimeStamp("20210315-101500-123-c02", seconds, ms), 0);
    EXPECT_EQ(seconds, kMarch15At1015);
    EXPECT_EQ(ms, 123);
}

TEST_F(LabelTimeStamp, SplitCarriesFieldsBeyondTheirRange) {
    int64_t seconds = 0;
    int16_t ms = 0;
    ASSERT_EQ(SplitLabelTimeStamp("20210315-241500-000", seconds, ms), 0);
    // Hour 24 is 14 hours after 10, so the result is 00:15 on the next day.
    EXPECT_EQ(seconds, kMarch15At1015 + 14 * 3600);
    ASSERT_EQ(SplitLabelTimeStamp("20211315-101500-000", seconds, ms), 0);
    EXPECT_EQ(seconds, kMarch15At1015 + 306 * 86400);  // month 13 is January 2022
}

TEST_F(LabelTimeStamp, SplitRefusesNamesWithoutDashesAndLeavesOutputs) {
    int64_t seconds = 7;
    int16_t ms = 8;
    EXPECT_EQ(SplitLabelTimeStamp("20210315_101500_000", seconds, ms), -2);
    // One dash is too few, so this fails like a name with none.
    EXPECT_EQ(SplitLabelTimeStamp("20210315-1015", seconds, ms), -2);
    EXPECT_EQ(SplitLabelTimeStamp("", seconds, ms), -2);
    EXPECT_EQ(seconds, 7);
    EXPECT_EQ(ms, 8);
}

TEST_F(LabelTimeStamp, ParseGivesSecondsWithFraction) {
    double seconds = 0;
    ASSERT_EQ(ParseLabelTime("20210315-101500-250", seconds), 0);
    EXPECT_DOUBLE_EQ(seconds, kMarch15At1015 + 0.25);
    EXPECT_EQ(ValidLabelTime("20210315-101500-250"), kMarch15At1015 + 0.25);
}

// Status 0 does not prove a usable time here: the caller must also look for 0.0, or use
// ValidLabelTime. The last name has -1 in the place of the hour.
TEST_F(LabelTimeStamp, ParseGivesZeroForClockFieldsOutOfRange) {
    const char* names[] = {"20210315-241500-000", "20210315-106000-000", "20210315-101560-000",
                           "20210315--11500-000"};
    for (const char* name : names) {
        double seconds = 5;
        EXPECT_EQ(ParseLabelTime(name, seconds), 0) << name;
        EXPECT_EQ(seconds, 0.0) << name;
        EXPECT_FALSE(ValidLabelTime(name).has_value()) << name;
    }
}

TEST_F(LabelTimeStamp, ParseRefusesNamesWithoutDashes) {
    double seconds = 5;
    EXPECT_EQ(ParseLabelTime("2021031510150000", seconds), -1);
    EXPECT_EQ(seconds, 5.0);
    EXPECT_FALSE(ValidLabelTime("20210315-101500-0").has_value());  // shorter than a stamp
}

}  // namespace
}  // namespace kelvora
