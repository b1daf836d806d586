// The two-channel echo canceller: what passes with a silent far channel,
// what is left of identical channels, when the noise floor starts to act,
// and the pace of its output position.
#include "online/engine/echo_canceller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

constexpr int kHop = EchoCanceller::kHop;

class EchoCancellerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        RecSound& r = *recsound;
        r.ReadConfig(folder_.Path() + "none.txt");
        r.sampleRate = 16000.0f;
        r.inputChannels = 2;
        r.echoCanceller = 1;
        r.noiseSuppressionGain = 0;
        r.ResetSession(0);
        r.echoPos = 0;
    }
    void TearDown() override {
        testing::EmptyRecord(myFeatExtr[0]);
        testing::EmptyRecord(myFeatExtr[1]);
        recsound.Destroy();
    }
    // Fills both channel rings (white noise on channel 1; channel 2 a copy
    // or silence) and lets `steps` steps' worth of input arrive.
    static void Fill(bool copyToSecond, int steps) {
        RecSound& r = *recsound;
        uint32_t seed = 777;
        for (int i = 0; i < r.ringSamples; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const int16_t v = static_cast<int16_t>(static_cast<int>(seed >> 16) % 8001 - 4000);
            r.channelRings[0][i] = v;
            r.channelRings[1][i] = copyToSecond ? v : 0;
        }
        r.ringbuf_reccnt = steps * kHop + EchoCanceller::kLookAhead;
    }
    // Energy of echo ring 1 and of its difference from channel 1 over steps [from, to).
    static std::pair<double, double> Energies(int from, int to) {
        const RecSound& r = *recsound;
        double input = 0, error = 0, output = 0;
        for (int i = from * kHop; i < to * kHop; ++i) {
            const double x = r.channelRings[0][i], y = r.echoRing1[i];
            input += x * x;
            error += (y - x) * (y - x);
            output += y * y;
        }
        return {output / input, error / input};
    }

    testing::TempFolder folder_;
};

TEST_F(EchoCancellerTest, ASilentFarChannelLetsTheNearOnePassOnceTheNoiseIsLearned) {
    Fill(false, 200);
    EchoCanceller canceller(*recsound);
    int steps = 0;
    while (canceller.Step()) ++steps;
    // One step per 160 samples that have their look-ahead.
    EXPECT_EQ(steps, 200);
    EXPECT_EQ(recsound->echoPos, 200 * kHop);
    const auto [output, error] = Energies(101, 200);
    EXPECT_LT(10 * std::log10(error), -35.0) << error;
}

TEST_F(EchoCancellerTest, IdenticalChannelsAtZeroDbLeaveTheFloorThirtyDbDown) {
    Fill(true, 150);
    EchoCanceller canceller(*recsound);
    while (canceller.Step()) {
    }
    const auto [output, error] = Energies(101, 150);
    EXPECT_NEAR(output, 0.001, 0.0002);
    // Both channels alike.
    for (int i = 101 * kHop; i < 150 * kHop; ++i)
        ASSERT_EQ(recsound->echoRing1[i], recsound->echoRing2[i]) << i;
}

TEST_F(EchoCancellerTest, TheNoiseTermActsFromStepThirty) {
    recsound->noiseSuppressionGain = 10;  // the noise estimate as measured
    Fill(false, 60);
    EchoCanceller canceller(*recsound);
    while (canceller.Step()) {
    }
    const auto before = Energies(1, 30);
    EXPECT_LT(10 * std::log10(before.second), -35.0);
    // From step 30 the sum in progress covers the frame itself: only the floor is left.
    const auto after = Energies(31, 60);
    EXPECT_NEAR(after.first, 0.001, 0.0005);
}

TEST_F(EchoCancellerTest, ItWaitsForItsLookAhead) {
    Fill(false, 0);
    recsound->ringbuf_reccnt = EchoCanceller::kLookAhead + kHop - 1;
    EchoCanceller canceller(*recsound);
    EXPECT_FALSE(canceller.Step());
    recsound->ringbuf_reccnt = EchoCanceller::kLookAhead + kHop;
    EXPECT_TRUE(canceller.Step());
    EXPECT_EQ(recsound->echoPos, kHop);
    EXPECT_EQ(canceller.Steps(), 1);
}

}  // namespace
}  // namespace kelvora
