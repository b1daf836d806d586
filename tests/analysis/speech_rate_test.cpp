/*
 * Checks the speech rate track, which gives for a frame the strongest modulation of the 1000-2500
 * Hz band power as a number of cycles per 128 frames. A record is built with every rate set to 99,
 * its band power is filled with a sine of known rate, and EstimateSpeechRate runs over an
 * inclusive frame range. Frames still at 99 afterwards were not written.
 */
#include "analysis/track/speech_rate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace kelvora {
namespace {

constexpr int kSpeechRateFrames = 300;

std::unique_ptr<FeatExtr> MakeSpeechRateRecord() {
    auto r = std::make_unique<FeatExtr>();
    r->nstotal = kSpeechRateFrames * 160;
    ResizeFrameArrays(*r, kSpeechRateFrames);
    r->speechRateFft.FFTof1Dim();
    // The estimator writes nothing while this state is 0, as NeedsFeatures checks.
    r->options.f0candState = 1;
    r->speechRate.assign(r->speechRate.size(), 99);
    return r;
}

// Band power swinging by +-amplitude dB x 100 `cycles` times every 128 frames.
void Modulate(FeatExtr& r, double cycles, double amplitude) {
    for (int t = 0; t < kSpeechRateFrames; ++t)
        r.power1000to2500[t] = static_cast<int16_t>(
            std::lround(4000 + amplitude * std::sin(2 * M_PI * cycles * t / 128.0)));
}

// Both ends are inclusive, so 0..127 is exactly 128 frames and still one too few; the first rate
// would go to frame 128.
TEST(EstimateSpeechRate, RangeOf128FramesOrFewerWritesNothing) {
    auto r = MakeSpeechRateRecord();
    Modulate(*r, 4, 2000);
    EstimateSpeechRate(*r, 0, 127);
    EstimateSpeechRate(*r, 10, 10);
    for (int t = 0; t < kSpeechRateFrames; ++t) ASSERT_EQ(r->speechRate[t], 99);
}

TEST(EstimateSpeechRate, NeedsFeatures) {
    auto r = MakeSpeechRateRecord();
    Modulate(*r, 4, 2000);
    r->options.f0candState = 0;
    EstimateSpeechRate(*r, 0, kSpeechRateFrames - 1);
    EXPECT_EQ(r->speechRate[200], 99);
}

TEST(EstimateSpeechRate, ConstantPowerGivesZero) {
    auto r = MakeSpeechRateRecord();
    Modulate(*r, 4, 0);
    EstimateSpeechRate(*r, 0, kSpeechRateFrames - 1);
    for (int t = 128; t < kSpeechRateFrames; ++t) ASSERT_EQ(r->speechRate[t], 0) << t;
    EXPECT_EQ(r->speechRate[127], 99);
}

// A whole number of cycles per 128 frames keeps the sine in one bin, so the expected rate equals
// the cycle count. The third case swings by only 0.1 dB and must give 0 instead of a bin. The
// first frame written is start + 128 = 148 and the last is the end itself, 250.
TEST(EstimateSpeechRate, FindsTheModulationBin) {
    struct Case {
        double cycles, amplitude;
        int expected;
    };
    for (Case c : {Case{4, 2000, 4}, Case{10, 2000, 10}, Case{4, 10, 0}}) {
        auto r = MakeSpeechRateRecord();
        Modulate(*r, c.cycles, c.amplitude);
        EstimateSpeechRate(*r, 20, 250);
        EXPECT_EQ(r->speechRate[147], 99);
        EXPECT_EQ(r->speechRate[148], c.expected) << c.cycles;
        EXPECT_EQ(r->speechRate[250], c.expected) << c.cycles;
        EXPECT_EQ(r->speechRate[251], 99);
    }
}

}  // namespace
}  // namespace kelvora
