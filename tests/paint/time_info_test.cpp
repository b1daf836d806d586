/*
 * Checks the one-line time readout at two levels. The pure text function gets hand-built inputs,
 * and its result is compared whole or cut into fields between fixed captions. The drawing-side
 * function takes its selection from a view state and its sampling rate from a global record, and
 * must also leave the device context ready for output. The calendar case changes the process time
 * zone and puts it back before it ends.
 */
#include "paint/state/time_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/gdi/bitmap.h"

namespace kelvora {
namespace {

constexpr float kFs = 16000.0f;

// Times are given in seconds and cut to whole samples, so 65.5 becomes sample 1048000.
TimeInfoInput At(double sampleSeconds, double markStartSeconds, double markEndSeconds,
                 double globalStart = 0.0) {
    TimeInfoInput in;
    in.sample = static_cast<int>(sampleSeconds * kFs);
    in.markStart = static_cast<int>(markStartSeconds * kFs);
    in.markEnd = static_cast<int>(markEndSeconds * kFs);
    in.sampfreq = kFs;
    in.globalStart = globalStart;
    return in;
}

// The text between `from` and the next occurrence of `to`.
std::string Between(const std::string& s, const std::string& from, const std::string& to) {
    // A missing caption yields a marker text that shows up in the failed comparison; a missing end
    // mark takes the rest of the line.
    const size_t a = s.find(from);
    if (a == std::string::npos) return "<missing " + from + ">";
    const size_t b = s.find(to, a + from.size());
    return s.substr(a + from.size(),
                    b == std::string::npos ? std::string::npos : b - a - from.size());
}

TEST(TimeInfoText, AtSampleZeroWithoutTrackerTimeEndsInSeventyThreeSpaces) {
    const std::string line = TimeInfoText(At(0, 0, 0));
    EXPECT_EQ(line.rfind("Current local time: 0.000 (0:00.000)", 0), 0u) << line;
    EXPECT_EQ(line,
              "Current local time: 0.000 (0:00.000)   Selection: 0.000 to 0.000  Interval: "
              "0.000000" +
                  std::string(73, ' '));
}

TEST(TimeInfoText, SelectionAndIntervalTakeMinutesFromTheFirstMinuteOn) {
    const struct {
        double markEnd;
        const char* end;
        const char* interval;
    } cases[] = {
        {75.5, "1:15.500", "1:15.500000"},
        {59.9, "59.900", "59.900002"},    // single precision, as the times are held
        {65.5, "1:5.500", "1:5.500000"},  // the width 2 adds no zero before 5.500
        {120.0, "2:0.000", "2:0.000000"},
    };
    // The selection starts at 0, so end and interval are the same time, shown with three and six
    // decimals.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markEnd);
        const std::string line = TimeInfoText(At(0, 0, c.markEnd));
        EXPECT_EQ(Between(line, "Selection: 0.000 to ", "  Interval"), c.end);
        EXPECT_EQ(Between(line, "Interval: ", " "), c.interval);
    }
}

TEST(TimeInfoText, TheLocalTimePadsSecondsToTwoDigits) {
    const std::string line = TimeInfoText(At(65.5, 0, 65.5));
    EXPECT_EQ(Between(line, "Current local time: ", "   Selection"), "65.500 (1:05.500)");
    EXPECT_EQ(Between(line, " to ", "  Interval"), "1:5.500");
}

TEST(TimeInfoText, WithATrackerStartShowsTheLocalCalendarTimeOfTheSample) {
    const char* previous = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards that pointer is
    // only compared with null.
    const std::string saved = previous != nullptr ? previous : "";
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    // 2024-01-02 10:15:00.250 in Tokyo is 01:15:00.250 UTC.
    const double start = 1704158100.25;
    // The sample's 1.5 s are added to the start: 1704158100.25 becomes 1704158101.75, which is
    // 10:15:01.750 in Tokyo.
    const std::string line = TimeInfoText(At(1.5, 0, 0, start));
    EXPECT_EQ(Between(line, "Current global time: ", ")"),
              "1704158101.750 (2024/01/02 10:15:01.750");
    // Counts the trailing blanks: the length minus the index of the last non-blank, minus one.
    EXPECT_EQ(line.size() - line.find_last_not_of(' ') - 1, 10u);
    // An unset TZ differs from an empty one, so it is removed again rather than set to an empty
    // text.
    if (previous != nullptr) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

TEST(TimeInfoText, StaysUnder256BytesAtTheLargestValues) {
    // At 1 Hz a sample number is its own time in seconds, which gives the longest numbers; the
    // first two intervals span 4294967294 samples, more than an int holds.
    const TimeInfoInput cases[] = {
        {2147483647, -2147483647, 2147483647, 1.0f, 4102444800.0},
        {-2147483647, 2147483647, -2147483647, 1.0f, 1e12},
        {123456789, 0, 987654321, 8000.0f, 0.0},
    };
    for (const TimeInfoInput& in : cases) EXPECT_LT(TimeInfoText(in).size(), 256u);
}

TEST(FormatTimeInfo, PreparesTheDcForAnOpaqueBaselineLineInTheInfoFont) {
    auto v = std::make_unique<ViewState>();
    v->baseLogFont.face = "MS Shell Dlg";
    v->baseLogFont.height = 16;
    v->backgroundColour = gdi::Rgb(10, 20, 30);
    myFeatExtr[0].sampfreq = kFs;
    v->selection.markStart = 16000;
    v->selection.markEnd = 32000;
    gdi::Bitmap bitmap(400, 40);
    // Declared after the bitmap, so it is destroyed first and never outlives what it has selected.
    gdi::Dc dc;
    dc.SelectBitmap(&bitmap);
    const std::string line = FormatTimeInfo(*v, 8000, dc);
    EXPECT_EQ(Between(line, "Current local time: ", "   Selection"), "0.500 (0:00.500)");
    EXPECT_EQ(Between(line, "Selection: ", "  Interval"), "1.000 to 2.000");
    EXPECT_EQ(v->infoFont.height, 12);
    EXPECT_EQ(v->infoFont.width, 5);
    EXPECT_EQ(dc.CurrentFont(), v->infoFont);
    // Each setter returns the previous value, so these calls read what FormatTimeInfo left, and
    // each can do so only once.
    EXPECT_EQ(dc.SetBkMode(gdi::BkMode::kTransparent), gdi::BkMode::kOpaque);
    EXPECT_EQ(dc.SetBkColour(0), gdi::Rgb(10, 20, 30));
    EXPECT_EQ(dc.SetTextAlign(0), gdi::kTaBaseline);
}

}  // namespace
}  // namespace kelvora
