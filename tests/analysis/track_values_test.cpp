#include "analysis/frame/track_values.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace kelvora
