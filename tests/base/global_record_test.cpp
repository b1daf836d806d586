/*
 * Checks the life of records that are built and destroyed on demand: a record exists only between
 * Construct and Destroy, and when freshly built it reads as zero wherever a member has no
 * initialiser of its own. Single records and arrays of them are held to the same rules, and
 * reaching one outside its life ends the program. The memory test counts resident pages, so its
 * writes must come before its reads. The order test shares a counter and a log between the records
 * it builds, and resets both first.
 */
#include "base/global_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/resident_pages.h"

namespace kelvora {
namespace {

struct Plain {
    // Has no initialiser, so zeros here show that the record was value-initialised and not left
    // with whatever its storage held.
    int table[64];
    double level = 2.5;
};

// Megabytes of fixed arrays around a few members with initialisers, as the
// engines' and noise suppressors' records are.
struct Large {
    double level = 2.5;
    double spectra[256][1024];
    int count = 3;
    std::string name;
    double history[256][1024];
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

// A record's arrays read 0 without taking memory: only the pages its
// initialised members lie on are written when it is built.
TEST(GlobalRecord, TakesMemoryOnlyForThePagesItWrites) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    GlobalRecord<Large> record{"large"};
    record.Construct();
    ASSERT_TRUE(record.Exists());
    Large& r = *record;
    EXPECT_LE(testing::ResidentPages(&r, sizeof(Large)), 4u);
    GlobalRecordArray<Large, 3> records{"large array"};
    records.Construct();
    EXPECT_LE(testing::ResidentPages(records.Get(), 3 * sizeof(Large)), 3 * 4u);

    const size_t before = testing::ResidentPages(&r, sizeof(Large));
    // A row is 8 KiB, so each write lands 160 KiB after the last and takes a page of its own. The
    // write for k = 0 stores a zero and still counts.
    for (int k = 0; k < 10; ++k) r.history[20 * k + 10][7] = k;
    EXPECT_EQ(testing::ResidentPages(&r, sizeof(Large)), before + 10);
    // (Reading maps the shared zero page, which counts: read last.)
    EXPECT_EQ(r.level, 2.5);
    EXPECT_EQ(r.count, 3);
    EXPECT_TRUE(r.name.empty());
    // The step is one double short of a page, 511 doubles with 4 KiB pages, so no page of the
    // arrays is passed over.
    for (size_t i = 0; i < 256 * 1024; i += page / sizeof(double) - 1) {
        ASSERT_EQ(r.spectra[0][i], 0.0) << i;
        ASSERT_EQ(records[2].history[0][i], 0.0) << i;
    }
    EXPECT_EQ(r.history[190][7], 9.0);
    EXPECT_EQ(records[1].level, 2.5);
    records.Destroy();
    record.Destroy();
    EXPECT_FALSE(record.Exists() || records.Exists());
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
    // The statement runs in a child process, so the test goes on after it dies.
    EXPECT_DEATH(record->level = 1.0, "gone used while it does not exist");
    GlobalRecordArray<Plain, 2> never{"never built"};
    EXPECT_DEATH(never[1].level = 1.0, "never built used while it does not exist");
}

}  // namespace
}  // namespace kelvora
