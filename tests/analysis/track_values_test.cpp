/*
 * Checks the conversions from floating point to the 16-bit values kept in tracks. Single stores
 * round or truncate, saturate at the 16-bit limits and turn NaN into the empty value -10000. The
 * run version converts a whole array and has to agree with the single store for every value,
 * whatever its position or the array's length.
 */
#include "analysis/frame/track_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kelvora {
namespace {

TEST(TrackValues, StoresRoundHalvesAwayFromZeroAndSaturate) {
    EXPECT_EQ(StoreRounded(2.5), 3);
    EXPECT_EQ(StoreRounded(-2.5), -3);
    EXPECT_EQ(StoreRounded(2.49), 2);
    EXPECT_EQ(StoreRounded(40000.0), 32767);
    EXPECT_EQ(StoreRounded(-1e300), -32768);
    EXPECT_EQ(StoreRounded(std::nan("")), -10000);
    EXPECT_EQ(StoreTruncated(-2.9), -2);
    EXPECT_EQ(StoreTruncated(99999.0), 32767);
}

// A run gives each value what StoreRounded gives it, in the vector lanes and
// in the tail alike.
TEST(TrackValues, ARunStoresEachValueAsOneStoreDoes) {
    const double inf = std::numeric_limits<double>::infinity();
    // Values near the edges of the rules: halves of both signs, numbers just inside and outside
    // the 16-bit range, infinities and NaN. The last is the largest double below 0.5; adding 0.5
    // to it gives 1.0, so a lane that rounds by adding and truncating would differ from true
    // rounding.
    const std::vector<double> values = {2.5,
                                        -2.5,
                                        2.49999,
                                        -0.0,
                                        0.5,
                                        -0.5,
                                        32767.4,
                                        32767.5,
                                        40000.0,
                                        -32768.4,
                                        -32768.6,
                                        -1e300,
                                        inf,
                                        -inf,
                                        std::nan(""),
                                        1234.5,
                                        -99.5,
                                        7.0,
                                        0.49999999999999994};
    // Trying every length from 0 up moves the values between full vector blocks and the tail. One
    // extra element holding 77 shows a write past the end.
    for (size_t n = 0; n <= values.size(); ++n) {
        std::vector<int16_t> out(n + 1, 77);
        StoreRoundedRun(values.data(), static_cast<int>(n), out.data());
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], StoreRounded(values[i])) << values[i];
        EXPECT_EQ(out[n], 77) << "wrote past " << n;
    }
}

}  // namespace
}  // namespace kelvora
