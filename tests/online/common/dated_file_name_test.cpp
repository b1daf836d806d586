/*
 * Checks how a file name that starts with date, time and milliseconds becomes epoch seconds and
 * ms, read in the zone set by TimeZone. The fixture gives record 0 of the global myFeatExtr one
 * channel, without which nothing is parsed, and sets it back to 0 after each test.
 */
#include "online/common/dated_file_name.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "analysis/record/feat_extr.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::TimeZone;

class ParseDatedFileNameTest : public ::testing::Test {
  protected:
    void SetUp() override { myFeatExtr[0].nChannels = 1; }
    void TearDown() override { myFeatExtr[0].nChannels = 0; }
    // 7 and 9 are markers that no stamp below yields, so finding them afterwards shows that
    // neither output was written.
    int64_t seconds = 7;
    int16_t ms = 9;
};

TEST_F(ParseDatedFileNameTest, StampIsLocalTimeAndNormalised) {
    TimeZone tz("Asia/Tokyo");
    ParseDatedFileName("20240312-141503-250-c01", seconds, ms);
    EXPECT_EQ(seconds, 1710220503);  // 2024-03-12 05:15:03 UTC
    EXPECT_EQ(ms, 250);
    // 14:60:03 is 45 minutes after the first stamp: 1710220503 + 2700 = 1710223203.
    ParseDatedFileName("20240312-146003-000", seconds, ms);  // minute 60: 15:00:03
    EXPECT_EQ(seconds, 1710223203);
    EXPECT_EQ(ms, 0);
}

TEST_F(ParseDatedFileNameTest, DaylightSavingFollowsTheStampsOwnDate) {
    TimeZone tz("Europe/Berlin");
    ParseDatedFileName("20240712-120000-000", seconds, ms);
    EXPECT_EQ(seconds, 1720778400);  // 10:00 UTC in summer
    ParseDatedFileName("20240112-120000-000", seconds, ms);
    EXPECT_EQ(seconds, 1705057200);  // 11:00 UTC in winter
}

TEST_F(ParseDatedFileNameTest, NamesWithoutAStampChangeNothing) {
    TimeZone tz("Asia/Tokyo");
    // The last name has the full shape of a stamp and differs only in its year, 1900.
    for (const char* name : {"20240312-141503", "20240312_141503-250", "20240312-141503_250",
                             "plain-name-of-20-ch", "", "19000312-141503-250"}) {
        ParseDatedFileName(name, seconds, ms);
        EXPECT_EQ(seconds, 7) << name;
        EXPECT_EQ(ms, 9) << name;
    }
}

TEST_F(ParseDatedFileNameTest, NothingWithoutASignalInRecordZero) {
    myFeatExtr[0].nChannels = 0;
    ParseDatedFileName("20240312-141503-250-c01", seconds, ms);
    EXPECT_EQ(seconds, 7);
    EXPECT_EQ(ms, 9);
}

}  // namespace
}  // namespace kelvora
