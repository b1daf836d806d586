#include "paint/panels/panel_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/record/feat_extr.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"

namespace kelvora {
namespace {

using testing::PanelTest;
using testing::TestPanelView;

class PanelLayoutTest : public PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        LoadSignal(0, 64000, [](int) { return 0; });
        ShowWindowOf(0, 63999);
        view->showF0 = view->showPower = 1;
    }
};

TEST_F(PanelLayoutTest, StacksTheShownPanelsAndPlacesTheirControls) {
    view->redrawAll = 1;
    PaintPanels(*view);
    ASSERT_EQ(view->GetClientRect().right, 1250);

    const auto& slot = view->panelRects;
    const PanelColumn col = Column();
    EXPECT_EQ(slot[kSlotWaveform], (PanelRect{col.left, 110, col.width, 40}));
    EXPECT_EQ(slot[kSlotF0], (PanelRect{col.left, 240, col.width, 80}));
    EXPECT_EQ(slot[kSlotPower], (PanelRect{col.left, 330, col.width, 80}));
    EXPECT_EQ(slot[kSlotAutocorrelation].height, 0);
    EXPECT_EQ(slot[kSlotAutocorrelation].baseY, 0);
    EXPECT_EQ(slot[kSlotMcepSpectrogram].height, 0);
    EXPECT_EQ(slot[kSlotMcepSpectrogram].baseY, 330);
    EXPECT_EQ(slot[kSlotDisplays].baseY, 340);
    EXPECT_EQ(slot[kSlotDisplays].height, 0);

    struct Expected {
        int id;
        int x, y, w, h;
    };
    const BoxColumn right = RightValueBoxes(*view);
    const int x = right.x, w = right.width;
    const Expected boxes[] = {{1603, x, 71, w, 11},
                              {1604, x, 139, w, 11},
                              {1605, x, 161, w, 11},
                              {1606, x, 229, w, 11},
                              {1609, x, 250, w, 11},
                              {1610, x, 319, w, 11},
                              {1618, 5, 315, ThresholdBoxWidth(*view), 20}};
    for (const Expected& e : boxes) {
        EXPECT_EQ(TestPanelView::Place(view->InfoField(e.id)), gdi::RectAt(e.x, e.y, e.w, e.h))
            << e.id;
    }
    const Expected spins[] = {{1401, 1220, 100, 20, 20}, {1402, 1220, 175, 20, 20},
                              {1403, 1220, 205, 20, 20}, {1406, 1220, 265, 20, 20},
                              {1407, 1220, 295, 20, 20}, {1411, 5, 270, 20, 40}};
    for (const Expected& e : spins) {
        EXPECT_EQ(TestPanelView::Place(view->PanelSpin(e.id)), gdi::RectAt(e.x, e.y, e.w, e.h))
            << e.id;
    }
    // The controls of the hidden panels (autocorrelation, spectrogram, masking,
    // frame display) stay at the empty rectangle.
    for (int id : {1607, 1608, 1611, 1612, 1613, 1614, 1615, 1616, 1617, 1619}) {
        EXPECT_TRUE(TestPanelView::Place(view->InfoField(id)).IsEmpty()) << id;
    }
    for (int id : {1404, 1405, 1408, 1409, 1410, 1412, 1413, 1414, 1415}) {
        EXPECT_TRUE(TestPanelView::Place(view->PanelSpin(id)).IsEmpty()) << id;
    }
    EXPECT_TRUE(TestPanelView::Place(view->maskBar).IsEmpty());
}

// Every value box beside a shown panel is whole inside the window and wide
// enough for the text it shows and for the widest texts its spins can give;
// the panels leave room for the boxes on both sides.
TEST_F(PanelLayoutTest, ValueBoxesAreWholeAndThePanelsLeaveThemRoom) {
    struct Case {
        int windowWidth;
        bool power, masked;
    };
    const Case cases[] = {{1250, true, false}, {700, false, true}, {1600, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        view->MoveWindow(0, 0, c.windowWidth, 760);
        ui::PumpMessages(10);
        view->showPower = c.power ? 1 : 0;
        view->showSpectrogram = view->showMaskedSpectrogram = c.masked ? 1 : 0;
        view->showFrame = 1;
        view->redrawAll = 1;
        PaintPanels(*view);
        const int right = view->GetClientRect().right;
        const PanelColumn col = Column();
        const BoxColumn boxes = RightValueBoxes(*view);
        EXPECT_LE(boxes.x, right - 37);  // never right of where the boxes stand when they fit
        EXPECT_LE(col.left + col.width, boxes.x - 3);
        EXPECT_GE(col.left, 30);
        for (const char* widest : {"-32768", "1046.5 Hz", "-100 dB", "96000 Hz"})
            EXPECT_LE(view->InfoField(1603).TextWidth(widest), boxes.width) << widest;
        int shown = 0;
        for (int id = 1603; id <= 1619; ++id) {
            const gdi::Rect r = TestPanelView::Place(view->InfoField(id));
            if (r.IsEmpty()) continue;
            ++shown;
            EXPECT_GE(r.left, 0) << id;
            EXPECT_LE(r.right, right) << id;
            const std::string text = view->InfoField(id).GetWindowText();
            EXPECT_LE(view->InfoField(id).TextWidth(text), r.Width()) << id << " " << text;
            // The boxes left of the panels end before them.
            if (id == 1618 || id == 1619) {
                EXPECT_LT(r.right, col.left) << id;
            }
        }
        EXPECT_GE(shown, c.masked ? 12 : 10);
        if (c.power) {
            EXPECT_LE(view->InfoField(1618).TextWidth("-100 dB"), ThresholdBoxWidth(*view));
        }
    }
}

TEST_F(PanelLayoutTest, HiddenPanelsTakeNoRoomAndTheirControlsGo) {
    view->redrawAll = 1;
    PaintPanels(*view);
    view->showWaveform = view->showF0 = view->showPower = 0;
    view->redrawAll = 1;
    PaintPanels(*view);
    // Only the time bar's row stays: 10 + 20 + 30 + 10.
    EXPECT_EQ(view->panelRects[kSlotDisplays].baseY, 70);
    const PanelColumn col = Column();
    EXPECT_EQ(view->panelRects[kSlotWaveform], (PanelRect{col.left, 0, col.width, 0}));
    for (int id : {1603, 1604, 1605, 1606, 1609, 1610, 1618}) {
        EXPECT_TRUE(TestPanelView::Place(view->InfoField(id)).IsEmpty()) << id;
    }
    EXPECT_TRUE(TestPanelView::Place(view->PanelSpin(1401)).IsEmpty());
}

TEST_F(PanelLayoutTest, EditAreaAndSpectrogramsMoveThePanels) {
    view->showEditPanels = 1;
    view->editHeight = 200;
    view->showSpectrogram = 1;
    view->showMaskedSpectrogram = 1;
    view->showMcepSpectrogram = 1;
    myFeatExtr[0].options.echoGainBalance = -1250;
    view->redrawAll = 1;
    PaintPanels(*view);
    const auto& slot = view->panelRects;
    const PanelColumn col = Column();
    EXPECT_EQ(slot[kSlotWaveform].baseY, 310);
    EXPECT_EQ(slot[kSlotSpectrogram], (PanelRect{col.left, 360 + 90 + 90 + 200, col.width, 200}));
    EXPECT_EQ(slot[kSlotMcepSpectrogram], (PanelRect{col.left, 750 + 100, col.width, 100}));
    EXPECT_EQ(slot[kSlotDisplays].baseY, 860);
    EXPECT_EQ(view->mcepFreqRange, (ValueRange{0.0f, 8000.0f}));
    // The masking bar and its box beside the spectrogram show the level.
    EXPECT_EQ(TestPanelView::Place(view->maskBar), gdi::RectAt(5, 550, 20, 200 - 11 - 15));
    EXPECT_EQ(TestPanelView::Place(view->InfoField(1619)),
              gdi::RectAt(0, 740 - 11, MaskBoxWidth(*view), 11));
    EXPECT_EQ(view->maskBar.GetScrollPos(), -1250);
    EXPECT_EQ(view->InfoField(1619).GetWindowText(), "-12dB");
}

// The paint that lays the panels out sets the displays' top below them and
// places the frame display's controls from it, whatever the top was before.
TEST_F(PanelLayoutTest, FrameDisplayControlsSitBelowTheDisplaysTop) {
    view->showFrame = 1;
    view->redrawAll = 1;
    view->displaysTop = 0;  // where an earlier cursor move left it
    PaintPanels(*view);
    const int top = view->displaysTop;
    EXPECT_GE(top, view->panelsBottom);
    EXPECT_GT(view->panelsBottom, 10);
    EXPECT_EQ(view->panelRects[kSlotFrame].height, 150);
    EXPECT_EQ(view->panelRects[kSlotFrame].baseY, top + 150);
    // Two columns of boxes: the right one where the panels' boxes stand, the
    // other left of it.
    const BoxColumn right = RightValueBoxes(*view);
    EXPECT_EQ(TestPanelView::Place(view->InfoField(1613)),
              gdi::RectAt(right.x, top + 139, right.width, 11));
    EXPECT_EQ(TestPanelView::Place(view->PanelSpin(1415)), gdi::RectAt(1170, top + 155, 20, 40));
    EXPECT_EQ(TestPanelView::Place(view->InfoField(1617)),
              gdi::RectAt(std::min(1250 - 87, right.x - right.width), top + 200, right.width, 11));
    // The topmost of them, spin 1412, stays below the panels.
    EXPECT_GE(TestPanelView::Place(view->PanelSpin(1412)).top, view->panelsBottom);
}

TEST_F(PanelLayoutTest, ZoomIsClampedAndAChangeRedrawsTheWaveform) {
    view->redrawAll = 1;
    PaintPanels(*view);
    EXPECT_EQ(view->vzoom, 2);
    view->PanelSpin(1401).SetRange(-100, 100);
    const struct {
        int pos;
        short zoom;
        int dirty;
    } cases[] = {{5, 5, 1}, {5, 5, 0}, {0, 1, 1}, {40, 13, 1}, {-3, 1, 1}};
    for (const auto& c : cases) {
        view->PanelSpin(1401).SetPos(c.pos);
        ReadPanelSpins(*view);
        EXPECT_EQ(view->vzoom, c.zoom) << c.pos;
        EXPECT_EQ(view->panelDirty[kDirtyWaveform], c.dirty) << c.pos;
        EXPECT_EQ(view->PanelSpin(1401).GetPos(), c.pos);  // the control keeps its position
        view->panelDirty.fill(0);
        view->lastPaint.vzoom = view->vzoom;
    }
}

TEST_F(PanelLayoutTest, AnInvertedRangeTakesBackThePreviousUpperValue) {
    view->redrawAll = 1;
    PaintPanels(*view);
    EXPECT_EQ(view->f0RangeLow, 33.0f);
    EXPECT_EQ(view->f0RangeHigh, 81.0f);

    view->PanelSpin(1403).SetPos(70);
    view->PanelSpin(1402).SetPos(60);
    ReadPanelSpins(*view);
    EXPECT_EQ(view->f0RangeLow, 70.0f);
    EXPECT_EQ(view->f0RangeHigh, 81.0f);
    EXPECT_EQ(view->PanelSpin(1402).GetPos(), 81);
    EXPECT_EQ(view->panelDirty[kDirtyF0], 1);  // the lower value changed

    // The frequency pair counts in hundreds of hertz.
    view->PanelSpin(1409).SetPos(90);
    view->PanelSpin(1408).SetPos(30);
    ReadPanelSpins(*view);
    EXPECT_EQ(view->specFreqRange, (ValueRange{9000.0f, 8000.0f}));
    EXPECT_EQ(view->PanelSpin(1408).GetPos(), 80);
    EXPECT_EQ(view->panelDirty[kDirtySpectrogram], 0);  // not shown
}

TEST_F(PanelLayoutTest, RangeChangesRedrawOnlyTheirShownPanels) {
    view->redrawAll = 1;
    PaintPanels(*view);
    view->PanelSpin(1406).SetPos(70);  // power upper
    view->PanelSpin(1404).SetPos(40);  // autocorrelation upper, panel hidden
    ReadPanelSpins(*view);
    EXPECT_EQ(view->panelDirty[kDirtyPower], 1);
    EXPECT_EQ(view->panelDirty[kDirtyAutocorrelation], 0);
    EXPECT_EQ(view->panelDirty[kDirtyF0], 0);
    EXPECT_EQ(view->powerRange, (ValueRange{0.0f, 70.0f}));
    EXPECT_EQ(view->acfRange, (ValueRange{-50.0f, 40.0f}));
}

TEST_F(PanelLayoutTest, TierRowsAreBoxedAndKeptWhileNotRedrawn) {
    view->tierPanelCount = 2;
    nLabelTiers = 1;
    curLabelTier = 0;
    labelTiers[0].labelFolder = "/data/";
    labelTiers[0].baseName = "v-text";
    labelTiers[0].ext = "ctr";
    view->redrawAll = 1;
    PaintPanels(*view);
    // Two tier rows of 20 below the waveform, then the file-name line.
    const PanelColumn col = Column();
    EXPECT_EQ(view->tierRects[0], (PanelRect{col.left, 180, col.width, 20}));
    EXPECT_EQ(view->tierRects[1], (PanelRect{col.left, 200, col.width, 20}));
    EXPECT_EQ(view->panelRects[kSlotF0].baseY, 220 + 80);
    // White boxes outlined black on the window, with text on the line below.
    EXPECT_EQ(view->Pixel(col.left, 160), testing::kBlack);
    EXPECT_EQ(view->Pixel(600, 170), gdi::Rgb(255, 255, 255));
    bool text = false;
    for (int x = col.left; x < 200 && !text; ++x) {
        for (int y = 200; y < 219; ++y) text = text || view->Pixel(x, y) == testing::kBlack;
    }
    EXPECT_TRUE(text);

    // Without a redraw the rows stay and only take their room.
    view->Fill(gdi::RectAt(col.left, 160, col.width, 40), gdi::Rgb(1, 2, 3));
    view->tierRects[0].baseY = 500;
    PaintPanels(*view);
    EXPECT_EQ(view->tierRects[0].baseY, 500);
    EXPECT_EQ(view->panelRects[kSlotF0].baseY, 300);
    EXPECT_EQ(view->Pixel(600, 170), gdi::Rgb(1, 2, 3));
    nLabelTiers = 0;
}

// The rightmost column of the file-name line (rows top .. top + 18) that holds
// a black pixel; -1 when none does.
int RightmostTextColumn(TestPanelView& view, int top) {
    for (int x = view.GetClientRect().right - 1; x >= 0; --x) {
        for (int y = top; y < top + 19; ++y) {
            if (view.Pixel(x, y) == testing::kBlack) return x;
        }
    }
    return -1;
}

TEST_F(PanelLayoutTest, TheFileNameLineNamesATierWithoutExtensionWithoutADot) {
    view->tierPanelCount = 1;
    nLabelTiers = 1;
    curLabelTier = 0;
    labelTiers[0].labelFolder = "/data/";
    struct Case {
        const char* ext;
        const char* shown;
    };
    for (const Case& c : {Case{"", "/data/v-new"}, Case{"ctr", "/data/v-new.ctr"}}) {
        SCOPED_TRACE(c.shown);
        labelTiers[0].baseName = "v-new";
        labelTiers[0].ext = c.ext;
        view->Fill(gdi::RectAt(0, 180, 1250, 19), gdi::Rgb(255, 255, 255));
        view->redrawAll = 1;
        PaintPanels(*view);
        // The line below the one tier row ends where the name ends.
        gdi::Dc& dc = view->ClientDc();
        dc.SelectFont(&view->infoFont);
        const int end = Column().left + dc.GetTextExtent(c.shown).cx;
        const int right = RightmostTextColumn(*view, 180);
        EXPECT_LT(right, end);
        EXPECT_GE(right, end - 8);  // the last letter's strokes
    }
    nLabelTiers = 0;
}

}  // namespace
}  // namespace kelvora
