// The room's top view: the projection under each display rotation, the
// rectangle in the window, the 1 m grid and the origin axes, the primitives'
// smallest circle, the guard, the moment shown and the rooms or windows that
// leave nothing to draw.
#include "paint/room/room_view.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "motion/video_frame_size.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "panel_fixture.h"
#include "platform/clock/clock.h"
#include "room_scene_fixture.h"

namespace kelvora {
namespace {

using testing::kBlack;
using testing::SetRoom;

using testing::kMarker;
using testing::kWhite;

// Accepts one pixel of difference on each axis, so a result that truncates and one that rounds
// both pass, while a wrong corner, hundreds of pixels off, fails.
void ExpectNear(gdi::Point got, gdi::Point want) {
    EXPECT_LE(std::abs(got.x - want.x), 1) << got.x << " vs " << want.x;
    EXPECT_LE(std::abs(got.y - want.y), 1) << got.y << " vs " << want.y;
}

// The 8 m square on 400 pixels gives 20 mm per pixel. Points go in relative to the room's corner,
// so the offset (1000, 2000) must not show in the results. Pixel rows grow downwards, hence the
// unturned origin at row 400.
TEST(RoomProjectionTest, TurnsTheRoomAboutItsCornersForEachRotation) {
    struct Case {
        int rotation;
        gdi::Point origin, xEnd, far;  // room-relative (0, 0), (dx, 0), (dx, dy)
    };
    // -90 and 270 are the same turn and must give the same corners.
    const Case cases[] = {
        {0, {0, 400}, {400, 400}, {400, 0}}, {90, {400, 400}, {400, 0}, {0, 0}},
        {180, {400, 0}, {0, 0}, {0, 400}},   {-90, {0, 0}, {0, 400}, {400, 400}},
        {270, {0, 0}, {0, 400}, {400, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        SetRoom(1000, 2000, 9000, 10000, c.rotation);
        const RoomProjection proj = MakeRoomProjection(400, 400);
        ExpectNear(proj.Project({0.0f, 0.0f, 0.0f}), c.origin);
        ExpectNear(proj.Project({8000.0f, 0.0f, 0.0f}), c.xEnd);
        // The height of 1500 mm must not shift the point, as the projection looks straight down.
        ExpectNear(proj.Project({8000.0f, 8000.0f, 1500.0f}), c.far);
    }
}

// At 90 degrees the room's y extent becomes the displayed width and its x extent the height: 6000
// x 3000 mm fills 300 x 600 pixels at 10 mm each, with the far corner at the top left.
TEST(RoomProjectionTest, QuarterTurnSwapsTheDisplayedExtents) {
    SetRoom(0, 0, 6000, 3000, 90);
    const RoomProjection proj = MakeRoomProjection(300, 600);
    EXPECT_EQ(proj.W, 3000.0f);
    EXPECT_EQ(proj.H, 6000.0f);
    ExpectNear(proj.Project({6000.0f, 3000.0f, 0.0f}), {0, 0});
}

class RoomViewTest : public testing::PanelTest {
  protected:
    // The window is filled with the marker colour last, so that a pixel still holding it proves
    // the drawing never reached that place.
    void SetUp() override {
        PanelTest::SetUp();
        UseBackBuffer(7);
        roomViewBusy = 0;
        SetRoom(0, 0, 8000, 8000, 0);
        view->Fill(view->GetClientRect(), kMarker);
    }
    // These are globals that outlive the view, so each is put back before the base fixture is torn
    // down; otherwise a later test would inherit the mode, video sizes or room set here.
    void TearDown() override {
        roomViewBusy = 0;
        audioTrackerMode = 0;
        for (int& w : videoFrameWidth) w = kDefaultVideoFrameSize;
        SetDefaultRoomGeometry();
        PanelTest::TearDown();
    }
    const PanelRect& Slot() const { return view->panelRects[kSlotRoom]; }
    // Reads in the picture's own coordinates from back buffer 7, whereas view->Pixel takes window
    // coordinates.
    gdi::Colour BufferPixel(int x, int y) { return view->memDC[7].GetPixel(x, y); }
    // Columns 1 .. width - 1 of the picture that are black in at least a
    // quarter of its rows: the dotted vertical grid lines.
    std::vector<int> GridColumns() {
        // A quarter of the rows is low enough for a dotted line, yet high enough to ignore the
        // horizontal lines, which add at most one black pixel each to a column.
        std::vector<int> columns;
        const int w = Slot().width, h = Slot().height;
        for (int x = 1; x < w; ++x) {
            int black = 0;
            for (int y = 1; y < h; ++y) black += BufferPixel(x, y) == kBlack;
            if (black >= h / 4) columns.push_back(x);
        }
        return columns;
    }
};

// 1250 x 760 client, displays from 480: a free area of 1110 x 260 pixels.
TEST_F(RoomViewTest, WideFreeAreaGivesAPictureAsHighAsItRightAligned) {
    DrawRoomView(*view, 0);
    // The slot's y is the bottom edge: 480 + 260 = 740. The square room is limited by the height
    // of 260, and right alignment puts its left edge at 1110 - 260 = 850.
    EXPECT_EQ(Slot(), (PanelRect{850, 740, 260, 260}));
    EXPECT_EQ(view->layoutY, 480);
    EXPECT_EQ(view->Pixel(850, 480), kBlack);  // the frame's top-left corner
    EXPECT_EQ(view->Pixel(1110, 740), kBlack);
    EXPECT_EQ(view->Pixel(980, 610), kWhite);
    EXPECT_EQ(view->Pixel(849, 610), kMarker);
    EXPECT_EQ(view->Pixel(1112, 610), kMarker);
    EXPECT_EQ(view->Pixel(980, 478), kMarker);
    EXPECT_EQ(roomViewBusy, 0);
}

TEST_F(RoomViewTest, OnlineTrackerPutsAHeightLimitedPictureAtTheLeft) {
    audioTrackerMode = 1;
    DrawRoomView(*view, 0);
    EXPECT_EQ(Slot(), (PanelRect{10, 740, 260, 260}));
    EXPECT_EQ(view->Pixel(10, 480), kBlack);
}

TEST_F(RoomViewTest, NarrowFreeAreaStartsRightOfTheFrameDisplayAndMap) {
    // A room 20 times as wide as deep makes the width the limit, not the height. The left edge is
    // then the map space of 100 plus 10, and the bottom edge 410 + 50 = 460.
    SetRoom(0, 0, 20000, 1000, 0);
    view->showSoundLocFrame = 1;
    view->panelRects[kSlotSoundLocFrame].height = 90;  // map space 100
    view->showFrame = 1;
    view->displaysTop = 100;  // the frame display and its controls take 310 rows: top 410
    DrawRoomView(*view, 0);
    // free width 1250 - 100 - 140 = 1010; height trunc(1000 / 20000 x 1010) = 50
    EXPECT_EQ(Slot(), (PanelRect{110, 460, 1010, 50}));
    EXPECT_EQ(view->layoutY, 410);
}

// The frame display is switched on as in the test above, but here the top must stay at 480.
TEST_F(RoomViewTest, TeleoperationViewDoesNotMakeRoomForTheFrameDisplay) {
    view->teleopMode = 1;
    view->showFrame = 1;
    view->panelRects[kSlotFrame].height = 50;
    DrawRoomView(*view, 0);
    EXPECT_EQ(view->layoutY, 480);
}

TEST_F(RoomViewTest, GridLinesFallOnWholeMetresOfTheUnturnedAxis) {
    struct Case {
        int rotation;
        int x0, y0, x2, y2;
    };
    // The horizontal axis runs from -4500 to 3500 mm: lines at -4000 .. 3000.
    const Case cases[] = {{0, -4500, 0, 3500, 8000}, {90, 0, -4500, 8000, 3500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        SetRoom(c.x0, c.y0, c.x2, c.y2, c.rotation);
        DrawRoomView(*view, 0);
        std::vector<int> want;
        // Integer division drops the fraction: -4000 gives 500 x 260 / 8000 = 16 and 3000 gives
        // 243. Both rotations must yield the same columns.
        for (int g = -4000; g <= 3000; g += 1000) want.push_back((g + 4500) * 260 / 8000);
        EXPECT_EQ(GridColumns(), want);
    }
}

TEST_F(RoomViewTest, OriginAxesPointAlongTheWorldsXAndY) {
    SetRoom(-1000, -1000, 7000, 7000, 0);
    DrawRoomView(*view, 0);
    // the origin at room-relative (1000, 1000): pixel (32, 260 - 32)
    EXPECT_EQ(BufferPixel(40, 228), penRed2.colour);
    EXPECT_EQ(BufferPixel(32, 220), penGreen2.colour);
    // The opposite sides are only required not to have the axis colour, because grid lines also
    // pass through the world's origin and may colour these pixels.
    EXPECT_NE(BufferPixel(24, 228), penRed2.colour);
    EXPECT_NE(BufferPixel(32, 236), penGreen2.colour);
}

TEST_F(RoomViewTest, TinyCircleInALargeRoomKeepsARadiusOfOnePixel) {
    SetRoom(0, 0, 100000, 100000, 0);
    const RoomProjection proj = MakeRoomProjection(200, 200);
    gdi::Dc& dc = view->memDC[7];
    dc.FillSolidRect(gdi::Rect{0, 0, 200, 200}, kWhite);
    // At 500 mm per pixel a radius of 1 mm would be 0.002 pixels and vanish without the lower
    // limit; the white pixel four columns away bounds it from above.
    RoomCircle(dc, proj, {50000.0f, 50000.0f, 0.0f}, penRed1, brushRed, 1.0f);
    EXPECT_EQ(BufferPixel(100, 100), penRed1.colour);
    EXPECT_EQ(BufferPixel(104, 100), kWhite);
}

TEST_F(RoomViewTest, LocalLinesAreTurnedAndPlacedInTheRoom) {
    const RoomProjection proj = MakeRoomProjection(400, 400);  // 8000 mm square
    gdi::Dc& dc = view->memDC[7];
    dc.FillSolidRect(gdi::Rect{0, 0, 401, 401}, kWhite);
    linalg::RotationMatrix3x3 quarter;
    linalg::RotationMatrix3(quarter, 0.0f, 0.0f, 1.5707963f);
    // local x turned onto the room's y, from the room's centre
    RoomLineLocal(dc, proj, {}, {2000.0f, 0.0f, 0.0f}, quarter, {4000.0f, 4000.0f, 0.0f},
                  penBlack1);
    // 2000 mm is 100 pixels, so the line runs up from (200, 200) to (200, 100). The two white
    // probes lie where an unturned line and one turned the opposite way would pass.
    EXPECT_EQ(BufferPixel(200, 150), kBlack);
    EXPECT_EQ(BufferPixel(250, 200), kWhite);
    EXPECT_EQ(BufferPixel(200, 250), kWhite);
}

TEST_F(RoomViewTest, TextFontIsSizedInMillimetresFromTheViewsFont) {
    const RoomProjection proj = MakeRoomProjection(400, 400);
    gdi::Dc& dc = view->memDC[7];
    dc.FillSolidRect(gdi::Rect{0, 0, 401, 401}, kWhite);
    dc.SetTextColour(kBlack);
    RoomText(*view, dc, proj, {4000.0f, 4000.0f, 0.0f}, "A", 200.0f);  // 10 px
    EXPECT_EQ(view->infoFont.width, 10);
    EXPECT_EQ(view->infoFont.height, 25);
    EXPECT_EQ(view->infoFont.weight, gdi::kWeightBold);
    EXPECT_EQ(view->infoFont.face, view->baseLogFont.face);
    // Ink is counted in a box around the text's position, since the exact pixels of the glyph
    // depend on the font.
    int inked = 0;
    for (int y = 180; y < 220; ++y) {
        for (int x = 185; x < 215; ++x) inked += BufferPixel(x, y) == kBlack;
    }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(dc.GetBkMode(), gdi::BkMode::kTransparent);
}

TEST_F(RoomViewTest, NestedCallDrawsNothingAndLeavesTheGuard) {
    roomViewBusy = 1;
    DrawRoomView(*view, 0);
    // The guard belongs to the outer call, so a nested one must return without clearing it. The
    // second draw shows that nothing but the guard held the first back.
    EXPECT_EQ(roomViewBusy, 1);
    EXPECT_EQ(view->Pixel(980, 610), kMarker);
    roomViewBusy = 0;
    DrawRoomView(*view, 0);
    EXPECT_EQ(view->Pixel(980, 610), kWhite);
}

TEST_F(RoomViewTest, NoFreeAreaOrNoExtentDrawsNothing) {
    struct Case {
        const char* what;
        int showVideo;
        int x2, y2;
        int rotation;
    };
    const Case cases[] = {
        {"two default video frames leave a negative width", 1, 8000, 8000, 0},
        {"no depth", 0, 8000, 0, 0},
        {"no width under a quarter turn", 0, 0, 8000, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->showVideo = c.showVideo;
        SetRoom(0, 0, c.x2, c.y2, c.rotation);
        // A leftover rectangle is planted so that the empty slot below proves the early return
        // clears it; the guard must be released on that path too.
        view->panelRects[kSlotRoom] = PanelRect{850, 740, 260, 260};
        DrawRoomView(*view, 0);
        EXPECT_EQ(roomViewBusy, 0);
        EXPECT_EQ(Slot(), PanelRect{});
        EXPECT_EQ(view->Pixel(980, 610), kMarker);
    }
}

TEST_F(RoomViewTest, MomentShownIsTheSampleOfTheRecordingOrOnlineTheWallClock) {
    // The tracker may already exist, so it is destroyed at the end only if this test was the one
    // to build it.
    const bool built = myAudioTracker.Exists();
    myAudioTracker.Construct();
    myAudioTracker->recordingStartTime = 100;
    myAudioTracker->recordingStartMs = 500;
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    // 4000 samples at 16 kHz are 250 ms, added to the start at 100 s and 500 ms.
    const RoomMoment offline = RoomMomentOf(4000);  // 0.25 s in
    EXPECT_EQ(offline.seconds, 100);
    EXPECT_EQ(offline.ms, 750);
    EXPECT_DOUBLE_EQ(offline.now, 100.75);

    clock::ManualWallClock wall(1700000000, 250);
    audioTrackerMode = 1;
    const RoomMoment online = RoomMomentOf(4000);
    EXPECT_EQ(online.seconds, 1700000000);
    EXPECT_EQ(online.ms, 250);
    EXPECT_DOUBLE_EQ(online.now, 1700000000.25);
    // The clock is read anew at each call, and the sample passed in has no effect online.
    wall.Set(1700000001, 5);
    EXPECT_EQ(RoomMomentOf(0).ms, 5);
    if (!built) myAudioTracker.Destroy();
}

}  // namespace
}  // namespace kelvora
