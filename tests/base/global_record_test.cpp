#include "base/global_record.h"

#include <gtest/gtest.h>

#include <vector>

namespace kelvora {
namespace {

struct Plain {
    int table[64];
    double level = 2.5;
};

std::vector<int> lifeLog;

struct Logged {
    static inline int next = 0;
    int id = next++;
    ~Logged() { lifeLog.push_back(id); }
};

TEST(GlobalRecord, IsBuiltValueInitialisedAndDestroyed) {
    GlobalRecord<Plain> record{"plain"};
    EXPECT_FALSE(record.Exists());
    record.Construct();
    ASSERT_TRUE(record.Exists());
    for (int v : record->table) EXPECT_EQ(v, 0);
    EXPECT_EQ((*record).level, 2.5);
    Plain* first = record.Get();
    record.Construct();  // a second build keeps the record
    EXPECT_EQ(record.Get(), first);
    record.Destroy();
    EXPECT_FALSE(record.Exists());
}

TEST(GlobalRecord, ArrayIsBuiltInIndexOrderAndDestroyedInReverse) {
    GlobalRecordArray<Logged, 4> records{"logged"};
    Logged::next = 0;
    lifeLog.clear();
    records.Construct();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(records[i].id, i);
    int count = 0;
    for (const Logged& r : records) count += r.id >= 0;
    EXPECT_EQ(count, records.size());
    records.Destroy();
    EXPECT_EQ(lifeLog, (std::vector<int>{3, 2, 1, 0}));
    EXPECT_FALSE(records.Exists());
}

TEST(GlobalRecordDeathTest, ReachingARecordThatDoesNotExistEndsTheProgram) {
    GlobalRecord<Plain> record{"gone"};
    record.Construct();
    record.Destroy();
    EXPECT_DEATH(record->level = 1.0, "gone used while it does not exist");
    GlobalRecordArray<Plain, 2> never{"never built"};
    EXPECT_DEATH(never[1].level = 1.0, "never built used while it does not exist");
}

}  // namespace
}  // namespace kelvora
