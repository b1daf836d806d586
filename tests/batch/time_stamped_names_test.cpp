/*
 * Checks the time stamps that name recordings and the small text files that hold a recording's
 * time shift. Stamps are local time, so the stamp tests fix the time zone before they format or
 * parse. The shift tests share a fixture with one record and a temporary folder: a test puts files
 * next to the recording, and ReadTimeShift turns the seconds in them into samples at the record's
 * rate. WriteTimeShift goes the other way, and its output is read back through ReadTimeShift.
 */
#include "batch/time_stamped_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::TimeZone;

TEST(FormatTimeStampedName, LocalTimeWithTruncatedMilliseconds) {
    TimeZone tz("Asia/Tokyo");  // UTC+9 all year
    struct Case {
        double seconds;
        const char* name;
    } cases[] = {
        {1704158100.0, "20240102-101500-000"},  // 2024-01-02 01:15:00 UTC
        {1704158100.25, "20240102-101500-250"},
        {1600000000.123, "20200913-212640-122"},  // .123 is held just below: 122
        {1704158400.0, "20240102-102000-000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatTimeStampedName(c.seconds), c.name) << c.seconds;
}

class ReadTimeShiftTest : public ::testing::Test {
  protected:
    // SetUp only names the folder. A test that writes no shift file through Write has to create it
    // first, as the WriteTimeShift tests do.
    void SetUp() override {
        rec = std::make_unique<FeatExtr>();
        SetAnalysisGeometry(*rec, 16000.0f);
        rec->wavDir = folder.Path() + "rec/";
        rec->wavBase = "20240102-101500-000-c01";
    }
    std::string Write(const std::string& name, const std::string& text) {
        return folder.Write("rec/" + name, text);
    }

    TempFolder folder;
    std::unique_ptr<FeatExtr> rec;
};

TEST_F(ReadTimeShiftTest, FirstTokenInSecondsBecomesSamples) {
    struct Case {
        const char* text;
        float rate;
        int samples;
    } cases[] = {
        {"0.5", 16000.0f, 8000},
        {"0.5\n", 16000.0f, 8000},
        {"-0.5", 16000.0f, -7999},
        {"1.5 s later", 16000.0f, 24000},
        {"  2.000\r\n", 44100.0f, 88200},
        {"shift", 16000.0f, 0},
        {"", 16000.0f, 0},
        {"nan", 16000.0f, 0},
    };
    for (const Case& c : cases) {
        // The rate is part of each case because it scales the result: 2.000 s at 44100 Hz is 88200
        // samples. Text that does not start with a number counts as no shift.
        SetAnalysisGeometry(*rec, c.rate);
        Write(rec->wavBase + "-shift.txt", c.text);
        EXPECT_EQ(ReadTimeShift(*rec), c.samples) << "\"" << c.text << "\" at " << c.rate;
    }
}

TEST_F(ReadTimeShiftTest, OwnFileThenDayFileThenTheFirstOfTheHour) {
    rec->wavBase = "20240102-101500-000";  // the pattern keeps "20240102-10"
    EXPECT_EQ(ReadTimeShift(*rec), 0);     // no shift file anywhere

    Write("20240102-1100-shift.txt", "9.0");             // another hour
    Write("20240102-101000-000-c01-shift.txt", "0.25");  // same hour: found by pattern
    Write("20240102-10zz-shift.txt", "0.75");            // sorts after it
    EXPECT_EQ(ReadTimeShift(*rec), 4000);

    Write("20240102-shift.txt", "1.0");  // the day's file comes first
    EXPECT_EQ(ReadTimeShift(*rec), 16000);

    Write(rec->wavBase + "-shift.txt", "2.0");  // the recording's own comes first of all
    EXPECT_EQ(ReadTimeShift(*rec), 32000);
}

// If shortening the name "a" ran on into the folder part of the path, "re" could match the file
// beside rec/, and its 3.0 would show up as 48000 samples.
TEST_F(ReadTimeShiftTest, AShortNameNeverTakesAShiftFileOfAnotherFolder) {
    folder.Write("re-shift.txt", "3.0");  // beside the recording's folder
    rec->wavBase = "a";
    EXPECT_EQ(ReadTimeShift(*rec), 0);
    Write("a-other-shift.txt", "0.5");
    EXPECT_EQ(ReadTimeShift(*rec), 8000);
}

TEST_F(ReadTimeShiftTest, AnAbsurdShiftIsCutAndStaysPositive) {
    Write(rec->wavBase + "-shift.txt", "1e30");
    // 1e30 s does not fit an int at any usual rate, and converting such a value is undefined in
    // C++, so the limit has to apply before the conversion. The exact limit is left open; the
    // negative side must mirror it.
    const int n = ReadTimeShift(*rec);
    EXPECT_GT(n, 100000000);
    Write(rec->wavBase + "-shift.txt", "-1e30");
    EXPECT_EQ(ReadTimeShift(*rec), -n);
}

// Record 0's signal length, for the duration output; restored afterwards.
class ParseTimeStampedNameTest : public ::testing::Test {
  protected:
    // 24000 samples at 16000 Hz make the 1.5 s that the parse tests expect as duration. Record 0
    // is global, so its old values are kept for TearDown.
    void SetUp() override {
        FeatExtr& first = myFeatExtr[0];
        savedTotal = first.nstotal;
        savedRate = first.sampfreq;
        first.nstotal = 24000;
        first.sampfreq = 16000.0f;
    }
    void TearDown() override {
        myFeatExtr[0].nstotal = savedTotal;
        myFeatExtr[0].sampfreq = savedRate;
    }
    // With UTC as local time, the stamp 20200312-141503-250 is 1584022503.250 s. As a member the
    // zone is set before SetUp runs.
    TimeZone tz{"UTC"};
    int savedTotal = 0;
    float savedRate = 0.0f;
};

// Two kinds of bad name are told apart. One of the right shape with an impossible hour returns 0
// and clears both outputs; one of the wrong shape returns -1 and leaves them alone.
TEST_F(ParseTimeStampedNameTest, GivesStartAndTheLengthOfRecordZero) {
    struct Case {
        const char* name;
        int result;
        double start;
        double duration;
    } cases[] = {
        {"20200312-141503-250", 0, 1584022503.250, 1.5},
        {"20200312-141503-250-c02", 0, 1584022503.250, 1.5},  // whatever file it names
        {"20200312-251503-250", 0, 0.0, 0.0},                 // hour 25
        {"20200312_141503_250", -1, 7.0, 9.0},                // untouched
        {"20200312-1415", -1, 7.0, 9.0},
    };
    for (const Case& c : cases) {
        // Start values that no case computes, so an output left untouched can be told from one set
        // to zero.
        double start = 7.0;
        double duration = 9.0;
        EXPECT_EQ(ParseTimeStampedName(c.name, start, duration), c.result) << c.name;
        EXPECT_DOUBLE_EQ(start, c.start) << c.name;
        EXPECT_DOUBLE_EQ(duration, c.duration) << c.name;
    }
    // TearDown puts the rate back, so the zero does not reach later tests.
    myFeatExtr[0].sampfreq = 0.0f;  // no rate: no length rather than infinity
    double start = 0.0;
    double duration = 9.0;
    EXPECT_EQ(ParseTimeStampedName("20200312-141503-250", start, duration), 0);
    EXPECT_EQ(duration, 0.0);
}

TEST_F(ParseTimeStampedNameTest, FormatOfParseGivesTheStampBack) {
    // Milliseconds that the fraction holds exactly or just above; one held
    // just below (.123) comes back a millisecond lower, as the formatting
    // truncates.
    for (const char* stamp :
         {"20200312-141503-250", "20240229-235959-999", "20240102-101500-000"}) {
        double start = 0.0;
        double duration = 0.0;
        ASSERT_EQ(ParseTimeStampedName(stamp, start, duration), 0);
        EXPECT_EQ(FormatTimeStampedName(start), stamp);
    }
}

// The count passes through single precision before the division. Floats between 2^27 and 2^28 are
// 16 apart, so 134217737 becomes 134217744. The quotient itself must be more precise: a float near
// 134217 has steps of 1/64 and would print 134217.750.
TEST_F(ReadTimeShiftTest, WriteTimeShiftWritesSecondsThatReadBackAsTheSameCount) {
    struct Case {
        int samples;
        float rate;
        const char* text;
    } cases[] = {
        {8000, 16000.0f, "0.500"},
        {-7999, 16000.0f, "-0.500"},
        {0, 16000.0f, "0.000"},
        {134217737, 1000.0f, "134217.744"},  // through single precision: 134217744
    };
    std::filesystem::create_directories(rec->wavDir);
    const std::string path = rec->wavDir + rec->wavBase + "-shift.txt";
    for (const Case& c : cases) {
        SetAnalysisGeometry(*rec, c.rate);
        rec->timeShift = c.samples;
        ASSERT_EQ(WriteTimeShift(*rec), 0) << c.samples;
        EXPECT_EQ(TempFolder::Read(path), c.text) << c.samples;
    }
    // Three decimals are steps of 16 samples at 16000 Hz, so not every count survives the trip.
    // -7999 does: -7999 / 16000 is -0.4999375, printed as -0.500, which reads back as -7999.
    for (int samples : {8000, -7999, 24000}) {
        SetAnalysisGeometry(*rec, 16000.0f);
        rec->timeShift = samples;
        ASSERT_EQ(WriteTimeShift(*rec), 0);
        EXPECT_EQ(ReadTimeShift(*rec), samples);
    }
}

TEST_F(ReadTimeShiftTest, WriteTimeShiftFailsWithoutAFolderOrARate) {
    rec->timeShift = 8000;
    rec->wavDir = folder.Path() + "missing/";
    EXPECT_EQ(WriteTimeShift(*rec), -1);
    rec->wavDir = folder.Path() + "rec/";
    std::filesystem::create_directories(rec->wavDir);
    // Only the rate is cleared, with the folder now in place, so the second -1 can come from
    // nothing but the rate. No shift file may be left behind either.
    rec->sampfreq = 0.0f;
    EXPECT_EQ(WriteTimeShift(*rec), -1);
    EXPECT_FALSE(std::filesystem::exists(rec->wavDir + rec->wavBase + "-shift.txt"));
}

}  // namespace
}  // namespace kelvora
