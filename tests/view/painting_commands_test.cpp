/*
 * Checks how the view's selection turns into inputs for sound separation and for noise estimation.
 * Metres become whole millimetres in a short, a selection plus the clicked direction and one
 * array's range become a separation request, and the quiet frames under a selection set a record's
 * power thresholds. The commands read global state beside the view they are given, so the tests
 * set those globals and reset them afterwards.
 */
#include "view/commands/painting_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "array/core/beamformer.h"
#include "paint/state/view_globals.h"

namespace kelvora {
namespace {

// The fraction is cut, not rounded: 2.0019 m is 2001.9 mm and gives 2001. Values outside the
// 16-bit range stop at its ends, so 32.768 m gives 32767, and NaN gives 0.
TEST(SeparationRangeMm, MetresBecomeTruncatedMillimetresWithinSixteenBits) {
    const struct {
        float metres;
        short mm;
    } cases[] = {{0.0f, 0},
                 {1.5f, 1500},
                 {2.0019f, 2001},
                 {32.768f, 32767},
                 {40.0f, 32767},
                 {1000.0f, 32767},
                 {-1.5f, -1500},
                 {-40.0f, -32768},
                 {std::numeric_limits<float>::quiet_NaN(), 0},
                 {std::numeric_limits<float>::infinity(), 32767}};
    for (const auto& c : cases) EXPECT_EQ(SeparationRangeMm(c.metres), c.mm) << c.metres;
}

class SelectionCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override { myBeamformer.Construct(); }
    // The click directions and nSignal are globals that outlive the fixture, so they return to
    // their starting values here.
    void TearDown() override {
        myBeamformer.Destroy();
        clickAzimuth.fill(kDefaultClickAzimuth);
        clickElevation.fill(kDefaultClickElevation);
        nSignal = 1;
    }
    ViewState view;
};

TEST_F(SelectionCommandsTest, SeparationTakesTheSelectionDirectionZeroAndTheArraysRange) {
    view.selection.start = 4800;
    view.selection.end = 16000;
    clickAzimuth[0] = -900;
    clickElevation[0] = 150;
    clickAzimuth[1] = 77;  // the second direction is not the separation's
    myBeamformer[3].sourceRange = 1.5f;
    // The same selection gives no request when the second argument is 0.
    EXPECT_FALSE(SelectionSeparation(view, 0, 3).has_value());

    const std::optional<SelectionSeparationRequest> r = SelectionSeparation(view, 4, 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->first, 4800);
    EXPECT_EQ(r->last, 16000);
    EXPECT_EQ(r->azimuth, -900);
    EXPECT_EQ(r->elevation, 150);
    EXPECT_EQ(r->rangeMm, 1500);
    EXPECT_EQ(r->array, 3);

    myBeamformer[3].sourceRange = 40.0f;
    EXPECT_EQ(SelectionSeparation(view, 4, 3)->rangeMm, 32767);
}

TEST_F(SelectionCommandsTest, NoiseIntervalUsesTheCurrentSignalsFramesOfTheSelection) {
    FeatExtr& r = myFeatExtr[1];
    // At 160 samples a frame, 32000 samples make the 200 frames sized below.
    r.nstotal = 32000;
    SetAnalysisGeometry(r, 16000.0f);
    ResizeFrameArrays(r, 200);
    // Frames 30 .. 100 are quiet at 10 dB; a frame outside them counts 50 dB.
    for (int i = 0; i < 200; ++i) {
        r.power[i] = static_cast<int16_t>(i >= 30 && i <= 100 ? 1000 : 5000);
        r.sonorantPower[i] = static_cast<int16_t>(i >= 30 && i <= 100 ? 800 : 5000);
    }
    // nSignal counts from 1, so 2 picks myFeatExtr[1].
    nSignal = 2;
    view.selection.start = 4800;
    // 16159 / 160 is still 100; one sample more would reach frame 101 and its loud values.
    view.selection.end = 16000 + 159;  // still frame 100
    EstimateThresholdsFromSelection(view);
    // Both thresholds lie 600 above the quiet level: 1000 + 600 from power and 800 + 600 from
    // sonorantPower.
    EXPECT_EQ(r.options.powerAfThreshold, 1600);
    EXPECT_EQ(r.options.powerThreshold, 1400);

    // A selection past the last frame leaves them.
    r.power.assign(r.power.size(), 3000);
    // 32160 / 160 is frame 201, beyond the last frame, 199. The changed power would show if the
    // thresholds were computed again.
    view.selection.end = 200 * 160 + 160;
    EstimateThresholdsFromSelection(view);
    EXPECT_EQ(r.options.powerAfThreshold, 1600);
    r.nstotal = 0;
    ResizeFrameArrays(r, 0);
}

}  // namespace
}  // namespace kelvora
