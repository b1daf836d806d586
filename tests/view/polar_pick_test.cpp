// Clicks on the polar sound-localisation panel: the direction under the
// pointer on either disk, the slot it goes to, the beamformer that looks there
// while the array engine separates, and the selected segment's labels.
#include "view/input/polar_pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "online/arraysocket/array_socket.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

// A panel of height 200: disks of radius 80 centred at (200, 200) and (420, 200).
constexpr PanelRect kPanel{100, 300, 400, 200};
// A click 40 pixels from a centre is halfway to the rim, which keeps the expected angles below
// easy to work out.
constexpr int kUpperX = 200, kLowerX = 420, kCentreY = 200;

// Angles are in tenths of a degree. Azimuth counts from straight down on the screen, positive to
// the right, and reaches 1800 straight up. Elevation falls evenly from 900 at the centre of the
// upper disk to 0 at its rim; the lower disk runs from -900 to 0.
struct PolarCase {
    int x, y;
    bool lowerShown;
    PolarPoint::Disk disk;
    short azimuth, elevation;
};

TEST(PolarPointAt, GivesTheDirectionUnderThePointOnEitherDisk) {
    const PolarCase cases[] = {
        {kUpperX, kCentreY, false, PolarPoint::kUpper, 0, 900},        // the zenith
        {kUpperX, kCentreY + 80, false, PolarPoint::kUpper, 0, 0},     // rim, straight below
        {kUpperX + 80, kCentreY, false, PolarPoint::kUpper, 900, 0},   // rim, right
        {kUpperX - 80, kCentreY, false, PolarPoint::kUpper, -900, 0},  // rim, left
        {kUpperX, kCentreY - 80, false, PolarPoint::kUpper, 1800, 0},  // rim, above
        {kUpperX + 40, kCentreY, false, PolarPoint::kUpper, 900, 450},
        {kUpperX, kCentreY + 81, false, PolarPoint::kUpper, 0, -11},  // one pixel past the rim
        {kUpperX, kCentreY + 82, false, PolarPoint::kNone, 0, 0},
        {kLowerX, kCentreY, true, PolarPoint::kLower, 0, -900},  // the nadir
        {kLowerX, kCentreY + 80, true, PolarPoint::kLower, 0, 0},
        {kLowerX + 40, kCentreY, true, PolarPoint::kLower, 900, -450},
        {kLowerX, kCentreY, false, PolarPoint::kNone, 0, 0},  // no lower disk for this array
    };
    // Halfway out the upper disk the elevation is 900 * (1 - 40/80) = 450. At 81 pixels it is 900
    // * (1 - 81/80) = -11.25, kept as -11, so a hit just past the rim carries a slightly negative
    // elevation.
    for (const PolarCase& c : cases) {
        const PolarPoint p = PolarPointAt(kPanel, c.x, c.y, c.lowerShown);
        EXPECT_EQ(p.disk, c.disk) << c.x << "," << c.y;
        // A miss has no direction to compare, only its disk.
        if (c.disk == PolarPoint::kNone) continue;
        EXPECT_EQ(p.azimuth, c.azimuth) << c.x << "," << c.y;
        EXPECT_EQ(p.elevation, c.elevation) << c.x << "," << c.y;
    }
}

TEST(PolarPointAt, APanelTooLowForADiskHitsNothing) {
    // The point is inside the rectangle and the lower disk is allowed, so the miss comes from the
    // panel's height of 2.
    EXPECT_EQ(PolarPointAt(PanelRect{0, 2, 100, 2}, 1, 1, true).disk, PolarPoint::kNone);
}

// The click slots, the current array, the engine flags and the label tiers are globals, so SetUp
// gives them known values and TearDown undoes what would carry over into a later test.
class PolarPickTest : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        myMicArray.Construct();
        myBeamformer.Construct();
        myArraySocket.Construct();
        view->panelRects[kSlotSoundLocFrame] = kPanel;
        view->showSoundLocFrame = 1;
        view->showAzimuthPerElevation = 0;
        clickAzimuth.fill(kDefaultClickAzimuth);
        clickElevation.fill(kDefaultClickElevation);
        savedCurArray_ = curArray;
        // Array 2 keeps the slot of an upper-disk click apart from slot 0 of the lower disk and
        // slot 1 of the right button, so a write to the wrong slot shows.
        curArray = 2;
        // A lowest elevation of 0 keeps the lower disk out of play; tests that need it set -30.
        myMicArray[2].elevationRange[0] = 0.0f;
        myArraySocket->engineRunning = 0;
        myArraySocket->soundSepChannels = 0;
    }
    void TearDown() override {
        curArray = savedCurArray_;
        myMicArray[2].elevationRange[0] = 0.0f;
        myArraySocket->engineRunning = 0;
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
        }
        nLabelTiers = 0;
        segListCount = 0;
        ViewTest::TearDown();
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }
    int savedCurArray_ = 0;
};

TEST_F(PolarPickTest, ALeftPressOnTheUpperDiskSetsTheCurrentArraysSlot) {
    view->OnLButtonDown(0, kUpperX + 40, kCentreY);
    EXPECT_EQ(clickAzimuth[2], 900);
    EXPECT_EQ(clickElevation[2], 450);
    EXPECT_EQ(clickAzimuth[0], kDefaultClickAzimuth);
    EXPECT_EQ(clickAzimuth[1], kDefaultClickAzimuth);
    // The status text gives the tenths as degrees, azimuth first: 900 and 450 become 90.0 and
    // 45.0.
    EXPECT_EQ(Status(), "90.0 45.0");
    EXPECT_EQ(links->calls.back(), "cursor " + std::to_string(view->cursorSample));
}

TEST_F(PolarPickTest, TheLowerDiskSetsSlotZeroOnlyForAnArrayReachingBelowTheHorizon) {
    // The array does not reach below the horizon yet, so this press is a miss; the same press
    // counts once the range starts at -30.
    view->OnLButtonDown(0, kLowerX + 40, kCentreY);
    EXPECT_EQ(clickAzimuth[0], kDefaultClickAzimuth);
    EXPECT_EQ(clickElevation[0], kDefaultClickElevation);
    myMicArray[2].elevationRange[0] = -30.0f;
    view->OnLButtonDown(0, kLowerX + 40, kCentreY);
    EXPECT_EQ(clickAzimuth[0], 900);
    EXPECT_EQ(clickElevation[0], -450);
    // Slot 2 stays untouched although array 2 is the current one.
    EXPECT_EQ(clickElevation[2], kDefaultClickElevation);
}

TEST_F(PolarPickTest, TheLowerDiskSeparatesTheMarkedIntervalTowardsTheNewDirection) {
    myMicArray[2].elevationRange[0] = -30.0f;
    links->arrays = 3;
    links->currentArray = 2;
    view->selection.markStart = 1600;
    view->selection.markEnd = 3200;
    view->OnLButtonDown(0, kLowerX + 40, kCentreY);
    bool separated = false;
    // Searching backwards from position 0 can match only at the start of the string, so this is a
    // prefix test. The separation may stand anywhere among the recorded calls.
    for (const std::string& call : links->calls) separated |= call.rfind("separate ", 0) == 0;
    EXPECT_TRUE(separated);
    // The upper disk only chooses the direction.
    links->calls.clear();
    view->OnLButtonDown(0, kUpperX + 40, kCentreY);
    for (const std::string& call : links->calls) EXPECT_NE(call.rfind("separate ", 0), 0u);
}

TEST_F(PolarPickTest, ARightPressAlwaysSetsSlotOne) {
    myMicArray[2].elevationRange[0] = -30.0f;
    view->OnRButtonDown(0, kUpperX, kCentreY + 40);
    EXPECT_EQ(clickAzimuth[1], 0);
    EXPECT_EQ(clickElevation[1], 450);
    // A left press here would go to slot 0; the right button keeps to slot 1 on the lower disk
    // too.
    view->OnRButtonDown(0, kLowerX, kCentreY);
    EXPECT_EQ(clickElevation[1], -900);
    EXPECT_EQ(clickElevation[2], kDefaultClickElevation);
    EXPECT_EQ(clickElevation[0], kDefaultClickElevation);
}

TEST_F(PolarPickTest, PressesOutsideThePanelOrWithTheOtherMapShownChangeNothing) {
    view->OnLButtonDown(0, kUpperX, 300);  // the panel's lower edge is not inside
    view->showAzimuthPerElevation = 1;
    // This point is the zenith of the upper disk, so only the choice of map stops the press.
    view->OnLButtonDown(0, kUpperX, kCentreY);
    view->showAzimuthPerElevation = 0;
    view->showSoundLocFrame = 0;
    view->OnRButtonDown(0, kUpperX, kCentreY);
    EXPECT_EQ(clickElevation[2], kDefaultClickElevation);
    EXPECT_EQ(clickElevation[1], kDefaultClickElevation);
}

TEST_F(PolarPickTest, TheBeamformerOfTheSlotLooksThereWhileTheEngineSeparatesThatManyStreams) {
    constexpr double pi = std::numbers::pi;
    myBeamformer[2].targetAzimuth = myBeamformer[2].targetElevation = 0.0f;
    // The gain starts away from 1 so that the final check can tell that the click set it.
    myBeamformer[2].targetGain = 0.5f;
    myArraySocket->engineRunning = 1;
    myArraySocket->soundSepChannels = 2;  // streams 0 and 1 only
    view->OnLButtonDown(0, kUpperX + 80, kCentreY);
    // Slot 2 needs a third stream, so with two the beamformer keeps its old direction.
    EXPECT_EQ(myBeamformer[2].targetAzimuth, 0.0f);
    myArraySocket->soundSepChannels = 3;
    view->OnLButtonDown(0, kUpperX + 40, kCentreY);
    // 1800 tenths of a degree make pi, so 900 becomes pi/2 and the elevation of 450 becomes pi/4.
    EXPECT_FLOAT_EQ(myBeamformer[2].targetAzimuth, static_cast<float>(900 / 1800.0 * pi));
    EXPECT_FLOAT_EQ(myBeamformer[2].targetElevation, static_cast<float>(450 / 1800.0 * pi));
    EXPECT_EQ(myBeamformer[2].targetGain, 1.0f);
}

TEST_F(PolarPickTest, AClickStoresTheDirectionWithTheSegmentWhoseSpanIsSelected) {
    testing::MakeModifiedTier(0, "talk", program_.Path());
    // Cleared so that a later value of 1 can only come from the click.
    labelTiers[0].modified = 0;
    nLabelTiers = 1;
    segListCount = 1;
    segListTier[0] = 0;
    segListSeg[0] = 0;
    view->selectedSegment = 0;
    view->selection.start = 0;
    view->selection.end = 8000;  // not the segment's span (0 .. 16000)
    view->selection.markStart = 0;
    view->selection.markEnd = 16000;
    view->OnLButtonDown(0, kUpperX + 40, kCentreY);
    // The marks already cover the whole segment; the selection ending at 8000 is what keeps the
    // direction out of the labels.
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "");
    EXPECT_EQ(labelTiers[0].modified, 0);

    view->selection.end = 16000;
    view->OnLButtonDown(0, kUpperX - 40, kCentreY + 40);
    // 40 left and 40 down is an azimuth of -45 degrees. The distance is 56.57 pixels, so the
    // elevation is 900 * (1 - 56.57/80) = 263.6, cut to 263.
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "-450");
    EXPECT_EQ(labelTiers[0].labelColumns[0][2], "263");
    EXPECT_EQ(labelTiers[0].modified, 1);
    EXPECT_EQ(view->backupPending, 0);  // the tier's backup was written
    EXPECT_EQ(view->lastBackupTier, 0);

    // While the array engine runs the direction belongs to the live separation only.
    myArraySocket->engineRunning = 1;
    // This press would store 900 if the engine were stopped.
    view->OnLButtonDown(0, kUpperX + 80, kCentreY);
    EXPECT_EQ(labelTiers[0].labelColumns[0][1], "-450");
}

}  // namespace
}  // namespace kelvora
