// The utterance table of an engine: slots at their initial values, made once
// however many threads reach a fresh table at the same moment.
#include "online/common/utterance_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kelvora {
namespace {

TEST(UtteranceTable, SlotsStartUnsetAndKeepWhatIsWritten) {
    UtteranceTable table;
    const UtteranceTable& seen = table;
    int slots = 0;
    for (const UtteranceSlot& u : seen) {
        EXPECT_EQ(u.startFrame, -1);
        EXPECT_EQ(u.endFrame, -1);
        EXPECT_EQ(u.text[0], '\0');
        EXPECT_EQ(u.resultText[UtteranceSlot::kTextWidth - 1], '\0');
        EXPECT_EQ(u.aborted, 0);
        ++slots;
    }
    EXPECT_EQ(slots, kUtteranceSlots);
    EXPECT_EQ(seen.end() - seen.begin(), static_cast<std::ptrdiff_t>(UtteranceTable::size()));

    table[127].startFrame = 40;
    table[3].text[0] = 'a';
    for (UtteranceSlot& u : table) u.endFrame = 9;
    EXPECT_EQ(seen[127].startFrame, 40);
    EXPECT_EQ(seen[3].text[0], 'a');
    EXPECT_EQ(seen[64].endFrame, 9);
    EXPECT_EQ(&seen[5], &table[5]);
}

// Threads released together onto a table nobody reached yet: each writes its
// own slot, and all of them worked on one and the same table.
TEST(UtteranceTable, ThreadsReachingAFreshTableTogetherShareOneTable) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 20; ++round) {
        UtteranceTable table;
        std::atomic<bool> go{false};
        std::vector<const UtteranceSlot*> first(kThreads);
        std::vector<std::thread> threads;
        for (int k = 0; k < kThreads; ++k) {
            threads.emplace_back([&, k] {
                while (!go.load()) std::this_thread::yield();
                table[k].startFrame = k;
                first[k] = &table[0];
            });
        }
        go = true;
        for (std::thread& t : threads) t.join();
        for (int k = 0; k < kThreads; ++k) {
            EXPECT_EQ(first[k], first[0]);
            EXPECT_EQ(table[k].startFrame, k);
        }
        EXPECT_EQ(table[kThreads].startFrame, -1);
    }
}

}  // namespace
}  // namespace kelvora
