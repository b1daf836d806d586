/*
 * Checks the sound source panel and the people panel by reading pixels from their back buffers, 6
 * and 5. The fixtures build a ten second recording, append records by hand to the global tracker
 * and paint through PaintPanels, which places the panels, draws them into the buffers and copies
 * them to the window. With 1000 columns for ten seconds, one second is 100 columns, so each
 * expected dot position can be worked out by hand. The tracker and the room bounds are globals, so
 * records can be added only after SetUp, and TearDown has to put the room back.
 */
#include "paint/panels/tracker_panels.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;

using testing::kCyan;
using testing::kRed;
using testing::kWhite;
// The same grey goes into penGrey220 in SetUp, so finding it in the buffer shows that the shading
// used that pen.
constexpr gdi::Colour kMarkGrey = gdi::Rgb(220, 220, 220);
using testing::kMarker;

// Tracker data of a recording that starts at 1000.250 s: 16 kHz, the window
// 0..160000 (10 s), panels 1000 pixels wide, the source panel 200 high.
class TrackerPanelTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        SizePanelsTo(1000);
        ViewState& v = *view;
        UseBackBuffer(5);
        UseBackBuffer(6);
        v.penGrey220 = gdi::Pen{gdi::PenStyle::kSolid, 1, kMarkGrey};
        v.trackerDataMode = 1;
        v.showDetectedSources = 1;
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        LoadSignal(0, 160001, [](int) { return 0; });
        ShowWindowOf(0, 160000);
        myAudioTracker.Construct();
        myAudioTracker->AllocBuffers();
        // Record times are absolute, so the start is subtracted before they become columns: 1005 s
        // 250 ms less 1000 s 250 ms is 5 s, column 500.
        myAudioTracker->recordingStartTime = 1000;
        myAudioTracker->recordingStartMs = 250;
        // Saved before they are overwritten, because roomX outlives the test and TearDown must
        // restore it for the tests that follow.
        savedRoomX0 = roomX[0];
        savedRoomX2 = roomX[2];
        roomX[0] = -4000;
        roomX[2] = 4000;
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        roomX[0] = savedRoomX0;
        roomX[2] = savedRoomX2;
        PanelTest::TearDown();
    }
    // Appends at the current count with no bounds check. Azimuth is in tenths of a degree, so 900
    // is +90 degrees; the sensor id selects the dot's colour, and the default 11001 gives red.
    static void AddRecord(int seconds, int ms, int azimuth, int sensorId = 11001) {
        AudioTracker& t = *myAudioTracker;
        SoundLocRecord& r = t.soundLocRecords[t.numSoundLocRecords++];
        r.seconds = seconds;
        r.ms = ms;
        r.azimuth = static_cast<int16_t>(azimuth);
        r.sensorId = sensorId;
    }
    static void AddSample(int seconds, int ms, int humanId, int x) {
        AudioTracker& t = *myAudioTracker;
        HumanTrackSample& s = t.humanTrack[t.numHumanTrack++];
        s.seconds = seconds;
        s.ms = ms;
        s.humanId = humanId;
        s.x = x;
    }
    static void AddPerson(int id, int localId) {
        AudioTracker& t = *myAudioTracker;
        TrackedHuman& h = t.humans[t.numHumans++];
        h.id = id;
        h.localHumanId = localId;
    }
    void Paint() {
        // Raised before each paint, since tests change tracker data between two paints without
        // moving the view.
        view->redrawAll = 1;
        PaintPanels(*view);
    }
    gdi::Colour At(int buffer, int x, int y) const { return view->memDC[buffer].GetPixel(x, y); }
    // The box of the pixels of colour c within 5 pixels of (x, y):
    // left, top, right, bottom inclusive; right -1 for none.
    gdi::Rect BoxOf(int buffer, gdi::Colour c, int x, int y) const {
        // Starts inverted so that the first match sets all four edges. Without a match right stays
        // -1, which is how the tests ask whether a dot is absent.
        gdi::Rect box{1 << 20, 1 << 20, -1, -1};
        for (int yy = y - 5; yy <= y + 5; ++yy) {
            for (int xx = x - 5; xx <= x + 5; ++xx) {
                if (At(buffer, xx, yy) != c) continue;
                box.left = std::min(box.left, xx);
                box.top = std::min(box.top, yy);
                box.right = std::max(box.right, xx);
                box.bottom = std::max(box.bottom, yy);
            }
        }
        return box;
    }
    int savedRoomX0 = 0, savedRoomX2 = 0;
};

// Rows run from +180 degrees at the top to -180 at the bottom, with 0 at row 100 of 200. An
// azimuth of 900 gives row 50; 2700 is wrapped to -900 and gives row 150; 1800 is not wrapped and
// stays at row 0.
TEST_F(TrackerPanelTest, RecordsStandAtTheirTimeAndAzimuth) {
    AddRecord(1000, 250, 0, 11002);  // the window's start
    AddRecord(1005, 250, 900);
    AddRecord(1005, 250, -900 + 3600, 11003);
    AddRecord(1010, 250, 1800, 11004);  // the window's end
    AddRecord(1011, 0, 0);
    // Would stand at column 575, since 1006.000 - 1000.250 is 5.75 s. The record before it is past
    // the window's last second, 1010, and ends the scan, so the records have to be in time order
    // to be drawn.
    AddRecord(1006, 0, 0, 11002);  // after the first record past the end second
    Paint();
    const PanelRect& r = view->panelRects[kSlotSoundLoc];
    ASSERT_EQ(r.width, 1000);
    ASSERT_EQ(r.height, 200);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.baseY, view->layoutY + 200);

    // A dot is four pixels square, from two before its centre to one after it. At column 0 the
    // left half is cut off, leaving columns 0..1.
    EXPECT_EQ(BoxOf(6, kRed, 500, 50), (gdi::Rect{498, 48, 501, 51}));  // +90 degrees
    EXPECT_EQ(BoxOf(6, gdi::Rgb(0, 255, 0), 500, 150), (gdi::Rect{498, 148, 501, 151}));
    EXPECT_EQ(BoxOf(6, kCyan, 0, 100), (gdi::Rect{0, 98, 1, 101}));  // column 0
    EXPECT_EQ(BoxOf(6, gdi::Rgb(0, 0, 255), 1000, 0).left, 998);     // column w, top row
    EXPECT_EQ(BoxOf(6, kCyan, 575, 100).right, -1);                  // never reached
    // White panel, dotted guides at 0 and +-90 degrees.
    EXPECT_EQ(At(6, 300, 20), kWhite);
    // The guide is dotted, so only a share of the row is black; the bound of 300 leaves the exact
    // dot pattern open.
    int black = 0;
    for (int x = 0; x < 1000; ++x) black += At(6, x, 100) == kBlack;
    EXPECT_GT(black, 300);
    // Copied to the window.
    for (int x = 496; x <= 503; ++x) {
        // baseY is the panel's bottom edge, so its top row in the window is baseY - 200.
        for (int y = 46; y <= 53; ++y)
            ASSERT_EQ(view->Pixel(r.left + x, r.baseY - 200 + y), At(6, x, y)) << x << "," << y;
    }
}

TEST_F(TrackerPanelTest, TheMarkedIntervalIsShadedGrey) {
    view->selection.start = 0;
    view->selection.end = 16000;  // the first second: columns 0..100
    view->selection.Mark();       // as the view does before it paints
    Paint();
    // Row 20 keeps clear of the guides at rows 50, 100 and 150; column 50 lies inside the marked
    // 0..100 and column 150 outside.
    EXPECT_EQ(At(6, 50, 20), kMarkGrey);
    EXPECT_EQ(At(6, 150, 20), kWhite);
}

TEST_F(TrackerPanelTest, SourcePanelNeedsOneArrayAndDetectedSources) {
    AddRecord(1005, 250, 900);
    // An arbitrary rectangle that would be overwritten if the panel were placed. Together with the
    // marker colour in the buffer it shows that neither layout nor drawing touched the panel.
    const PanelRect kept{7, 8, 9, 10};
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        numArrays = variant == 0 ? 2 : 0;
        view->showDetectedSources = variant == 0 ? 1 : 0;
        view->panelRects[kSlotSoundLoc] = kept;
        view->memDC[6].FillSolidRect(gdi::RectAt(0, 0, 1001, 201), kMarker);
        Paint();
        EXPECT_EQ(view->panelRects[kSlotSoundLoc], kept);
        EXPECT_EQ(At(6, 500, 50), kMarker);
        EXPECT_EQ(At(6, 10, 10), kMarker);
    }
}

TEST_F(TrackerPanelTest, ZeroLengthWindowDrawsBackgroundAndGuidesOnly) {
    AddRecord(1000, 250, 900);
    // With start equal to end there is no time scale to divide by, so even a record exactly at the
    // window's start must give no dot.
    ShowWindowOf(0, 0);
    Paint();
    for (int x = 0; x <= 1000; ++x) {
        // A dot at +90 degrees would cover rows 48..51, so these rows would catch it at whatever
        // column it landed.
        for (int y : {0, 48, 50, 52}) ASSERT_NE(At(6, x, y), kRed) << x << "," << y;
    }
    EXPECT_EQ(At(6, 500, 20), kWhite);
}

class HumanPanelTest : public TrackerPanelTest {
  protected:
    void SetUp() override {
        TrackerPanelTest::SetUp();
        view->showHumanData = 1;
        view->trackerDataMode = 0;
        // Person id stands at list place id - 101. A local id of 0 means not picked, so every dot
        // starts out black.
        for (int id = 101; id <= 112; ++id) AddPerson(id, 0);
    }
    // The dot of a sample at second s of the window and room x (mm), in the
    // 150-row panel.
    static int DotX(int s) { return 100 * s; }
    // Room x grows upwards: -4000 is row 150, 0 is row 75 and 4000 is row 0. The height is
    // truncated before the subtraction, so 2000 gives 150 - 112 = 38, not 37.
    static int DotY(int x) { return 150 - static_cast<int>((x + 4000) / 8000.0f * 150.0); }
};

TEST_F(HumanPanelTest, PickedPeopleTakeTheColourOfTheirListPlace) {
    AddSample(1002, 250, 101, 0);
    AddSample(1004, 250, 112, 2000);
    AddSample(1006, 250, 105, -2000);
    AddSample(1008, 250, 999, 1000);  // nobody in the list
    myAudioTracker->humans[0].localHumanId = 1;
    // The colours repeat after eleven places, so place 11 gets red like place 0.
    myAudioTracker->humans[11].localHumanId = 2;  // the twelfth: the first's colour
    Paint();
    const PanelRect& r = view->panelRects[kSlotHumanData];
    ASSERT_EQ(r.height, 150);
    EXPECT_EQ(DotY(0), 75);
    // These dots are two pixels square and end at their centre, hence the left edge at DotX - 1 in
    // the checks below.
    EXPECT_EQ(BoxOf(5, kRed, DotX(2), 75), (gdi::Rect{199, 74, 200, 75}));
    EXPECT_EQ(BoxOf(5, kRed, DotX(4), DotY(2000)).left, DotX(4) - 1);
    EXPECT_EQ(BoxOf(5, kBlack, DotX(6), DotY(-2000)).left, DotX(6) - 1);
    EXPECT_EQ(BoxOf(5, kBlack, DotX(8), DotY(1000)).left, DotX(8) - 1);
    EXPECT_EQ(At(5, 300, 20), kBackground);

    // Picking person 105 (list place 4) turns its dots from black to cyan.
    myAudioTracker->humans[4].localHumanId = 3;
    Paint();
    EXPECT_EQ(BoxOf(5, kBlack, DotX(6), DotY(-2000)).right, -1);
    EXPECT_EQ(BoxOf(5, kCyan, DotX(6), DotY(-2000)).left, DotX(6) - 1);
    EXPECT_EQ(view->Pixel(r.left + DotX(6) - 1, r.baseY - 150 + DotY(-2000) - 1),
              At(5, DotX(6) - 1, DotY(-2000) - 1));
}

TEST_F(HumanPanelTest, RoomWithoutXExtentShowsTheBackgroundOnly) {
    AddSample(1002, 250, 101, 0);
    // Far beyond any room, to show that such a value does not end up as a dot on the panel.
    AddSample(1003, 250, 101, 2000000000);
    roomX[2] = roomX[0];
    Paint();
    for (int y = 0; y <= 150; ++y) {
        for (int x = 0; x <= 1000; ++x) ASSERT_EQ(At(5, x, y), kBackground) << x << "," << y;
    }
    // A sample far outside a real room is not drawn either.
    roomX[2] = 4000;
    Paint();
    // Looks around the top row, where the dot would appear if its position were clamped to the
    // panel.
    EXPECT_EQ(BoxOf(5, kBlack, DotX(3), 0).right, -1);
}

TEST_F(HumanPanelTest, PaintsWhileAnotherThreadRewritesThePeopleUnderTheLock) {
    for (int s = 0; s < 10; ++s) AddSample(1000 + s, 500, 101 + s, 100 * s);
    Paint();  // the layout places the panel
    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    std::thread client([&] {
        AudioTracker& t = *myAudioTracker;
        for (int n = 0; !stop.load(); ++n) {
            // One lock covers the count, the list and the track sample, so a painter holding the
            // same mutex never meets a count that disagrees with the entries.
            std::lock_guard lock(t.humanDataMutex);
            t.numHumans = 12 - n % 3;
            for (int k = 0; k < t.numHumans; ++k) {
                t.humans[k].id = 101 + (k + n) % 12;
                t.humans[k].localHumanId = (k + n) % 2;
            }
            t.humanTrack[n % 10].x = 100 * (n % 40);
            rewrites.fetch_add(1);
        }
    });
    // Goes on past 100 paints until ten rewrites are done, so a client thread that starts late
    // still overlaps with the painting.
    for (int i = 0; i < 100 || rewrites.load() < 10; ++i) {
        view->redrawAll = 1;
        PaintTrackerPanels(*view, myFeatExtr[0]);
    }
    stop = true;
    // Must come before TearDown destroys the tracker the thread refers to. Returning early above
    // this line would destroy a joinable thread and end the process.
    client.join();
    EXPECT_GE(rewrites.load(), 10);
}

}  // namespace
}  // namespace kelvora
