// How far the online localisation runs behind the received audio, and the
// copy of the rings into the array's channel signals.
#include "online/array_online_localisation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "array/mic_array.h"
#include "online/array_socket.h"

namespace kelvora {
namespace {

struct LimitCase {
    int separationChannels;
    int written;    // ringWriteCounter
    int processed;  // processedCounter
    int music;      // musicPosition
    int available;  // with frame shift 160 and the default 320000-sample rings
};

TEST(ArrayOnlineLocalisation, FollowsTheNoiseStageOnlyWithTwoSeparationChannels) {
    const LimitCase cases[] = {
        {0, 5000, 9000, 1000, 5000 - 1000 - 320},  // two frame shifts behind the writer
        {1, 5000, 9000, 1000, 5000 - 1000 - 320},
        {2, 5000, 3000, 1000, 3000 - 1000},  // up to the noise stage
        {3, 5000, 3000, 1000, 2000},
        {0, 100, 0, 319000, 100 + 320000 - 319000 - 320},  // the writer wrapped round
        {2, 0, 200, 319900, 200 + 320000 - 319900},
        {0, 1000, 0, 1000, -320},  // caught up: nothing available
    };
    for (const LimitCase& c : cases) {
        auto s = std::make_unique<ArraySocket>();
        s->soundSepChannels = c.separationChannels;
        s->ringWriteCounter = c.written;
        s->processedCounter = c.processed;
        s->musicPosition = c.music;
        EXPECT_EQ(SoundLocLimit(*s), c.separationChannels >= 2 ? c.processed : c.written);
        EXPECT_EQ(SoundLocAvailable(*s, 160), c.available)
            << c.separationChannels << " " << c.written << " " << c.music;
    }
}

TEST(ArrayOnlineLocalisation, WaitsForHalfTheFrameOverlap) {
    EXPECT_EQ(SoundLocWaitThreshold(512, 160), 176);
    EXPECT_EQ(SoundLocWaitThreshold(1024, 320), 352);
}

TEST(ArrayOnlineLocalisation, CopiesTheRingsIntoTheSignalsAcrossTheWrap) {
    auto s = std::make_unique<ArraySocket>();
    s->ringLength = 16;
    s->rings.assign(3, std::vector<int16_t>(16));
    for (size_t c = 0; c < 3; ++c)
        for (size_t p = 0; p < 16; ++p) s->rings[c][p] = static_cast<int16_t>(100 * c + p + 1);
    auto array = std::make_unique<MicArray>();
    MicArray& a = *array;
    a.nstotal = 16;
    a.N_arraysignals = 2;  // the third ring is not the array's
    a.signals.assign(3, std::vector<int16_t>(16, 0));

    CopyRingsToSignals(*s, a, 12, 4);  // 12..15, then 0..3
    for (size_t c = 0; c < 3; ++c) {
        for (size_t p = 0; p < 16; ++p) {
            const bool copied = c < 2 && (p >= 12 || p < 4);
            EXPECT_EQ(a.signals[c][p], copied ? s->rings[c][p] : 0) << c << " " << p;
        }
    }
    CopyRingsToSignals(*s, a, 5, 5);  // an empty range copies nothing
    EXPECT_EQ(a.signals[0][5], 0);
}

}  // namespace
}  // namespace kelvora
