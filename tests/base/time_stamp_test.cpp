/*
 * Pins how a start time is read from a name such as 20200312-141503-250, written back as a stamp,
 * and turned into the names of piece files. The first two tests cover the field readers, which
 * take characters by position and check no ranges; the later ones cover the conversion to and from
 * seconds since 1970. That conversion depends on the time zone, so those tests hold a TimeZone
 * object for their whole body.
 */
#include "base/time_stamp.h"

#include <gtest/gtest.h>

#include <string>

#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::TimeZone;

// The arguments are text, offset and width, so 4, 2 picks the characters at 4 and 5. Text without
// a number gives 0, which cannot be told from a real zero.
TEST(TimeStampFields, AreReadLikeTheStandardIntegerConversion) {
    EXPECT_EQ(ReadTimeStampField("20210315", 4, 2), 3);
    EXPECT_EQ(ReadTimeStampField("2021 515", 4, 2), 5);
    EXPECT_EQ(ReadTimeStampField("2021x515", 4, 2), 0);
    EXPECT_EQ(ReadTimeStampField("2021-1", 4, 2), -1);
    EXPECT_EQ(ReadTimeStampField("2021", 4, 2), 0);
}

TEST(TimeStampFields, AreTakenByPositionAsWritten) {
    const sys::LocalTime t = ReadTimeStampFields("20201399-256199-07x");
    EXPECT_EQ(t.year, 2020);
    EXPECT_EQ(t.month, 13);
    EXPECT_EQ(t.day, 99);
    EXPECT_EQ(t.hour, 25);
    EXPECT_EQ(t.minute, 61);
    EXPECT_EQ(t.second, 99);
    EXPECT_EQ(t.millisecond, 7);
}

// The return value 0 says only that the dashes were in place, not that the time is usable. A date
// out of range gives -1 plus the milliseconds, so .250 becomes -0.75; a clock field out of range
// gives plain 0.0.
TEST(ParseTimeStampedName, GivesTheLocalStartTime) {
    TimeZone tz("UTC");
    struct Case {
        const char* name;
        double start;
    } cases[] = {
        {"20200312-141503-250", 1584022503.250},
        {"20200312-141503-250-c01.ctr", 1584022503.250},  // more text after the stamp
        {"20201312-141503-250", 1610460903.250},          // month 13: January of 2021
        {"20200230-000000-000", 1583020800.0},            // 30 February: 1 March
        {"20200312-141503-2", 1584022503.002},            // one millisecond digit
        {"20200312-141503-", 1584022503.0},               // none
        {"abcd0312-141503-250", -0.75},                   // year 0 cannot be represented
        {"19691231-120000-500", -0.5},                    // nor can a time before 1970
        {"30010101-000000-000", -1.0},                    // nor one after the year 3000
        {"20200312-251503-250", 0.0},                     // hour 25
        {"20200312-146003-250", 0.0},                     // minute 60
        {"20200312-1415-1-250", 0.0},                     // second -1
    };
    for (const Case& c : cases) {
        double start = 123.0;
        EXPECT_EQ(ParseTimeStampedName(c.name, start), 0) << c.name;
        EXPECT_DOUBLE_EQ(start, c.start) << c.name;
    }
}

// The dashes needed are those at index 8 and 15; "20200312-141503" ends just before the second.
TEST(ParseTimeStampedName, LeavesTheOutputWithoutBothDashes) {
    TimeZone tz("UTC");
    for (const char* name : {"20200312_141503_250", "20200312-141503_250", "20200312_141503-250",
                             "20200312-141503", "", "abc"}) {
        double start = 123.0;
        EXPECT_EQ(ParseTimeStampedName(name, start), -1) << name;
        EXPECT_EQ(start, 123.0) << name;
    }
}

// 14:15:03 on the Berlin clock is 12:15:03 UTC in July but 13:15:03 UTC in January.
TEST(ParseTimeStampedName, TakesTheDaylightSavingStateOfTheInstant) {
    TimeZone tz("Europe/Berlin");
    struct Case {
        const char* name;
        double start;
    } cases[] = {
        {"20200712-141503-250", 1594556103.250},  // summer time, UTC+2
        {"20200112-141503-250", 1578834903.250},  // winter time, UTC+1
    };
    for (const Case& c : cases) {
        double start = 0.0;
        ASSERT_EQ(ParseTimeStampedName(c.name, start), 0);
        EXPECT_DOUBLE_EQ(start, c.start) << c.name;
        // And back to the same stamp.
        const auto whole = static_cast<std::time_t>(start);
        // The cast dropped the fraction, so the 250 ms are passed separately.
        EXPECT_EQ(FormatTimeStamp(sys::ToLocalTime(whole, 250)), std::string(c.name).substr(0, 19));
    }
}

// Second 20 still belongs to the first piece and 21 opens the next, while minuteName stays at
// 123400 throughout.
TEST(PieceFileNames, NameTheTwentySecondPieceHoldingTheTime) {
    TimeZone tz("Asia/Tokyo");
    const long long minute = 1704166440;  // 2024-01-02 12:34:00
    const struct {
        int second;
        const char* clock;
    } cases[] = {{0, "123400"}, {20, "123400"}, {21, "123420"}, {40, "123420"}, {41, "123440"}};
    for (const auto& c : cases) {
        const PieceFileNames n = PieceFileNamesAt(minute + c.second, "avi");
        EXPECT_EQ(n.clockName, std::string("20240102/") + c.clock + ".avi") << c.second;
        EXPECT_EQ(n.minuteName, "20240102-123400-000.avi");
        EXPECT_EQ(n.datedName, std::string("20240102/20240102-") + c.clock + "-000.avi");
    }
}

}  // namespace
}  // namespace kelvora
