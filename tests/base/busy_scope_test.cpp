#include "base/busy_scope.h"

#include <gtest/gtest.h>

namespace kelvora {
namespace {

// A routine guarded by `flag` that counts its runs and may call itself once.
int GuardedRun(int& flag, int& runs, bool callAgain) {
    BusyScope busy(flag);
    if (!busy.Entered()) return -1;
    ++runs;
    EXPECT_EQ(flag, 1);
    if (callAgain) {
        EXPECT_EQ(GuardedRun(flag, runs, false), -1);
    }
    return 1;
}

TEST(BusyScope, TakesAFreeFlagAndFreesItOnEveryReturn) {
    int flag = 0;
    int runs = 0;
    EXPECT_EQ(GuardedRun(flag, runs, false), 1);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(GuardedRun(flag, runs, true), 1);  // the inner call finds the flag taken
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(flag, 0);
}

TEST(BusyScope, ATakenFlagStopsTheRoutineAndStaysTaken) {
    int flag = 1;
    int runs = 0;
    EXPECT_EQ(GuardedRun(flag, runs, false), -1);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(flag, 1);
}

TEST(BusyScope, AFlagClearedInsideIsFreeAfterwards) {
    int flag = 0;
    {
        BusyScope busy(flag);
        ASSERT_TRUE(busy.Entered());
        flag = 0;  // a nested routine freed it
        BusyScope again(flag);
        EXPECT_TRUE(again.Entered());
        EXPECT_EQ(flag, 1);
    }
    EXPECT_EQ(flag, 0);
}

}  // namespace
}  // namespace kelvora
