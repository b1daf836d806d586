/*
 * Checks how a geometry text, made of a name line, a sensor count and one line of three
 * coordinates per sensor, becomes a SensorGeometry. The cases send their text through
 * ReadGeometryText, which stores it in a temporary file, opens that file and hands back the
 * reader's code: 0 for success, -1 for a refused count. Between them they cover both line ends,
 * too few and too many sensor lines, the limits of the count and the cutting of the name.
 */
#include "array/core/sensor_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "array/array_fixtures.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Returns -99 when the file cannot be opened, a value apart from the 0 and -1 the cases expect.
// The reader must be closed after a refusal as well as after a success, and because it is declared
// after the folder it is destroyed first.
int ReadGeometryText(const std::string& text, SensorGeometry& g) {
    kelvora::testing::TempFolder tmp;
    sys::LineReader in;
    if (!in.Open(tmp.Write("geometry.txt", text))) return -99;
    int result = ReadSensorGeometry(in, g);
    EXPECT_FALSE(in.IsOpen());
    return result;
}

TEST(SensorGeometry, ReadsNameCountAndPositionsWithEitherLineEnd) {
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        SensorGeometry g;
        ASSERT_EQ(ReadGeometryText(kelvora::testing::RingGeometryText("ring8", 8, 0.1, lineEnd), g),
                  0);
        EXPECT_EQ(g.name, "ring8");
        ASSERT_EQ(g.Nsensor, 8);
        ASSERT_EQ(g.x.size(), 8u);
        for (int m = 0; m < 8; ++m) {
            const double a = 2.0 * std::numbers::pi * m / 8;
            // The tolerance absorbs the rounding of the trip through decimal text.
            EXPECT_NEAR(g.x[m], 0.1 * std::cos(a), 1e-7);
            EXPECT_NEAR(g.y[m], 0.1 * std::sin(a), 1e-7);
            EXPECT_EQ(g.z[m], 0.0f);
        }
    }
}

TEST(SensorGeometry, MissingSensorLinesLeaveZeroPositions) {
    SensorGeometry g;
    ASSERT_EQ(ReadGeometryText("tri\n3\n0.5 -0.25 1.5\n", g), 0);
    ASSERT_EQ(g.Nsensor, 3);
    EXPECT_EQ(g.x[0], 0.5f);
    EXPECT_EQ(g.y[0], -0.25f);
    EXPECT_EQ(g.z[0], 1.5f);
    for (int m = 1; m < 3; ++m) EXPECT_EQ(g.x[m] + g.y[m] + g.z[m], 0.0f);
}

TEST(SensorGeometry, ExtraLinesAfterTheAnnouncedSensorsAreIgnored) {
    SensorGeometry g;
    ASSERT_EQ(ReadGeometryText("two\n2\n1 2 3\n4 5 6\n7 8 9\n", g), 0);
    ASSERT_EQ(g.x.size(), 2u);
    EXPECT_EQ(g.z[1], 6.0f);
}

TEST(SensorGeometry, NegativeOrTooLargeCountsAreRefused) {
    struct Case {
        // 16 is the largest count accepted, so 17 is the first one refused with a message; a
        // negative count is refused without that message.
        int count;
        bool reported;
    } cases[] = {{-1, false}, {17, true}, {100000, true}};
    for (const Case& c : cases) {
        SensorGeometry g;
        // A leftover count, so the 0 expected below shows that a refused read clears it.
        g.Nsensor = 5;
        CaptureStderr();
        EXPECT_EQ(ReadGeometryText("big\n" + std::to_string(c.count) + "\n0 0 0\n", g), -1);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(g.Nsensor, 0);
        EXPECT_TRUE(g.x.empty());
        EXPECT_EQ(err.find("at most 16") != std::string::npos, c.reported) << err;
    }
    SensorGeometry sixteen;
    EXPECT_EQ(ReadGeometryText(kelvora::testing::RingGeometryText("r16", 16, 0.2), sixteen), 0);
    EXPECT_EQ(sixteen.Nsensor, 16);
}

TEST(SensorGeometry, NameIsTheFirstWordCutAt63Characters) {
    SensorGeometry g;
    // Leading blanks are skipped, and a count of 0 is valid.
    ASSERT_EQ(ReadGeometryText("  cube  of four\n0\n", g), 0);
    EXPECT_EQ(g.name, "cube");
    // The same object is read into again, so the new name has to replace "cube".
    ASSERT_EQ(ReadGeometryText(std::string(80, 'n') + "\n0\n", g), 0);
    EXPECT_EQ(g.name, std::string(63, 'n'));
}

}  // namespace
}  // namespace kelvora
