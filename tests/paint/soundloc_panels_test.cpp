#include "paint/panels/soundloc_panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "array/core/mic_array.h"
#include "paint/panel_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/marked_span.h"
#include "platform/ui/responder.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;

constexpr int kPanelsH = 200;
constexpr int kPanelBlocks = 10;  // results of the array: a second of blocks of 1600
using testing::kBlue;
using testing::kMagenta;
using testing::kRed;
using testing::kWhite;

// Grid directions (degrees) of the array; each test fills the rows.
struct PanelDirection {
    double azimuth, elevation;
};
const std::vector<PanelDirection> kGrid = {
    {10.0, 30.0},   // 0: sector 2, blue
    {50.0, 70.0},   // 1: sector 10, red
    {50.0, 10.0},   // 2: sector 10, cyan
    {357.5, 50.0},  // 3: sector 0, magenta
    {357.3, 30.0},  // 4: sector 71, blue
    {100.0, 80.0},  // 5: sector 20, red
};

// One array's sound-localisation panel under the waveform, 200 rows over a
// one-second view of blocks 0..9.
class SoundLocPanelTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        ViewState& v = *view;
        UseBackBuffer(6);
        v.showSoundLocPanel = 1;
        v.showMusicSpectrogram = 1;
        LoadSignal(0, 16000, [](int) { return 0; });
        ShowWindowOf(0, 15999);
        myMicArray.Construct();
        MicArray& a = myMicArray[0];
        a.N_arraysignals = 2;
        a.BLOCK_LENGTH = 1600;
        a.nstotal = 16000;
        a.th_response = 1.8;
        SetGrid(kGrid);
        a.musicRows.assign(kPanelBlocks, std::vector<int16_t>(kGrid.size(), 0));
        a.sourceCount.assign(kPanelBlocks, 0);
        a.azimuth.assign(kPanelBlocks, std::vector<int16_t>(4, -10000));
        a.elevation.assign(kPanelBlocks, std::vector<int16_t>(4, -10000));
        numArrays = 1;
        musicLastDrawnBlock = 0;
        onlineSoundLocBlock = 0;
        ui::InstallResponder(&responder);
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        myMicArray.Destroy();
        PanelTest::TearDown();
    }
    static void SetGrid(const std::vector<PanelDirection>& grid) {
        ArraySetup& g = myMicArray[0].arraysetup;
        g.Ndir = static_cast<int>(grid.size());
        g.angles[0].clear();
        g.angles[1].clear();
        for (const PanelDirection& d : grid) {
            g.angles[0].push_back(d.azimuth * M_PI / 180.0);
            g.angles[1].push_back(d.elevation * M_PI / 180.0);
        }
    }
    static void SetRow(int block, std::vector<int16_t> row) {
        myMicArray[0].musicRows[block] = std::move(row);
    }
    void Paint() {
        view->redrawAll = 1;
        PaintPanels(*view);
        W = view->panelRects[kSlotSoundLoc].width;
        ASSERT_EQ(view->panelRects[kSlotSoundLoc].height, kPanelsH);
    }
    gdi::Colour At(int x, int y) const { return view->memDC[6].GetPixel(x, y); }
    std::vector<gdi::Colour> Buffer() const {
        std::vector<gdi::Colour> pixels;
        for (int y = 0; y <= kPanelsH; ++y) {
            for (int x = 0; x <= W; ++x) pixels.push_back(At(x, y));
        }
        return pixels;
    }
    // The column of block b and the half column width over blocks 0..9.
    int BlockX(int b) const { return static_cast<int>(static_cast<float>(b) / 9.0f * W); }
    int Half() const { return static_cast<int>(static_cast<float>(W) / 9.0f * 0.5f); }
    // A pixel row (from the top) that only sector s covers, off the grid lines.
    static int SectorRow(int s) {
        if (s == 0) return kPanelsH / 2 + 1;
        auto top = [](int t) {
            const float r = static_cast<float>(t < 36 ? t : 72 - t) / 36.0f * kPanelsH * 0.5f;
            return t < 36 ? kPanelsH / 2 + RoundHalfAway(r) : kPanelsH / 2 - RoundHalfAway(r);
        };
        return kPanelsH - top(s);
    }
    gdi::Colour SectorColour(int block, int s) const { return At(BlockX(block), SectorRow(s)); }

    ui::ScriptedResponder responder;
    int W = 0;
};

TEST_F(SoundLocPanelTest, SectorsTakeTheirStrongestDirectionOnTheThresholdScale) {
    SetRow(1, {540, 540, 540, 540, 540, 180});
    SetRow(2, {360, -50, 0, 0, 0, 181});
    Paint();
    // Block 1: 3 T and more is the pure family colour of the direction's elevation.
    EXPECT_EQ(SectorColour(1, 2), kBlue);
    EXPECT_EQ(SectorColour(1, 10), kRed);     // equal maxima: the first direction's 70 degrees
    EXPECT_EQ(SectorColour(1, 0), kMagenta);  // 357.5 degrees
    EXPECT_EQ(SectorColour(1, 71), kBlue);    // 357.3 degrees
    EXPECT_EQ(SectorColour(1, 20), kWhite);   // T (180) and below
    EXPECT_EQ(SectorColour(1, 30), kWhite);   // no direction
    // Block 2: halfway up the scale; no value above 0 is white whatever the elevation.
    EXPECT_EQ(SectorColour(2, 2), gdi::Rgb(120, 120, 255));
    EXPECT_EQ(SectorColour(2, 10), kWhite);
    EXPECT_EQ(SectorColour(2, 0), kWhite);
    EXPECT_EQ(SectorColour(2, 20), kWhite);
    // The columns tile the panel: block 1's reaches block 2's.
    EXPECT_EQ(At(BlockX(1) + Half() - 1, SectorRow(2)), kBlue);
    EXPECT_EQ(At(BlockX(1) + Half(), SectorRow(2)), gdi::Rgb(120, 120, 255));
    EXPECT_EQ(view->musicColumnX, BlockX(8) + Half());
}

// Rings of 72 azimuths 5 degrees apart (each ring read in place) and the
// same directions listed sector by sector (gathered): the same sectors, the
// same first direction of equal maxima.
TEST_F(SoundLocPanelTest, RingsOfSeventyTwoAzimuthsGiveTheSectorsOfAnyOrder) {
    constexpr int kRing = 72;
    const double elevations[] = {70.0, 50.0, 30.0};  // red, magenta, blue
    const gdi::Colour pure[] = {kRed, kMagenta, kBlue};
    std::vector<PanelDirection> rings;
    for (double e : elevations)
        for (int j = 0; j < kRing; ++j) rings.push_back({j * 5.0, e});
    // Sector s peaks (540, the pure colour) in ring s % 3; every fourth ties
    // with ring 2, which comes later; every fifth from 1 is at or below 0.
    std::vector<int16_t> row(rings.size(), 100);
    for (int s = 0; s < kRing; ++s) {
        row[(s % 3) * kRing + s] = 540;
        if (s % 4 == 0) row[2 * kRing + s] = 540;
        if (s % 5 == 1)
            for (int r = 0; r < 3; ++r) row[r * kRing + s] = static_cast<int16_t>(-50 * r);
    }
    SetGrid(rings);
    SetRow(1, row);
    Paint();
    // The probe rows of sectors 18, 36 and 54 lie on the grid's lines.
    for (int s = 0; s < kRing; ++s) {
        if (s % 18 == 0 && s != 0) continue;
        EXPECT_EQ(SectorColour(1, s), s % 5 == 1 ? kWhite : pure[s % 3]) << "sector " << s;
    }
    const std::vector<gdi::Colour> inRings = Buffer();

    std::vector<PanelDirection> bySector;
    std::vector<int16_t> rowBySector;
    for (int j = 0; j < kRing; ++j) {
        for (int r = 0; r < 3; ++r) {
            bySector.push_back(rings[r * kRing + j]);
            rowBySector.push_back(row[r * kRing + j]);
        }
    }
    SetGrid(bySector);
    SetRow(1, rowBySector);
    Paint();
    EXPECT_EQ(Buffer(), inRings);
}

TEST_F(SoundLocPanelTest, MusicLevelOnTheThresholdScale) {
    struct Case {
        int power;
        double t;
        int level;
    };
    for (const Case& c :
         {Case{180, 1.8, 26}, Case{540, 1.8, 0}, Case{1000, 1.8, 0}, Case{360, 1.8, 12},
          Case{190, 1.8, 24}, Case{-500, 1.8, 26}, Case{360, -1.8, 12}, Case{1, 0.0, 0},
          Case{0, 0.0, 26}, Case{-5, 0.0, 26}}) {
        EXPECT_EQ(MusicLevel(c.power, c.t), c.level) << c.power << " " << c.t;
    }
}

TEST_F(SoundLocPanelTest, DeltaSwitchGathersNothing) {
    SetRow(1, {540, 540, 540, 540, 540, 540});
    view->showMusicDeltaSpec = 1;
    Paint();
    for (int s : {0, 2, 10, 20, 71}) EXPECT_EQ(SectorColour(1, s), gdi::Rgb(255, 250, 250)) << s;
}

TEST_F(SoundLocPanelTest, SourcesStandAtTheirAzimuthOverTheSectors) {
    MicArray& a = myMicArray[0];
    a.sourceCount[4] = 2;
    a.azimuth[4][0] = 1800;
    a.azimuth[4][1] = 1801;
    view->showDetectedSources = 1;
    Paint();
    const int x = BlockX(4);
    // Black pixels around the block's column in rows y0..y1.
    auto black = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y) {
            for (int xx = x - 4; xx <= x + 4; ++xx) n += At(xx, y) == kBlack;
        }
        return n;
    };
    // +180 degrees on the top row, -179.9 near the bottom; nothing between
    // but the dotted grid rows.
    EXPECT_GT(black(0, 1), 2);
    EXPECT_EQ(black(2, 2) + black(3, 49), black(2, 2));
    EXPECT_EQ(black(51, 99) + black(101, 149) + black(151, 196), 0);
    EXPECT_GT(black(197, 199), 2);
}

TEST_F(SoundLocPanelTest, AViewWithoutAWholeBlockDrawsTheGridOnly) {
    SetRow(0, {540, 540, 540, 540, 540, 540});
    myMicArray[0].sourceCount[0] = 1;
    myMicArray[0].azimuth[0][0] = 900;
    view->showDetectedSources = 1;
    ShowWindowOf(0, 1000);
    view->redrawAll = 1;
    PaintPanels(*view);  // lays the panel out
    const PanelRect& r = view->panelRects[kSlotSoundLoc];
    view->Fill(gdi::RectAt(r.left, r.baseY - kPanelsH, W + 1, kPanelsH + 1), gdi::Rgb(1, 2, 3));
    Paint();
    for (int y = 0; y <= kPanelsH; ++y) {
        const bool grid = y == kPanelsH / 2 || y == kPanelsH / 4 || y == 3 * kPanelsH / 4;
        for (int x = 0; x <= W; ++x) {
            const gdi::Colour c = At(x, y);
            // The dotted lines' gaps take the context's background, white.
            ASSERT_TRUE(c == kBackground || (grid && (c == kBlack || c == kWhite)))
                << x << "," << y;
        }
    }
    // The copy is made.
    EXPECT_EQ(view->Pixel(r.left + W / 2, r.baseY - kPanelsH / 4 - 3), kBackground);
}

TEST_F(SoundLocPanelTest, WithoutRedrawAllTheWindowKeepsItsPixels) {
    SetRow(1, {540, 540, 540, 540, 540, 540});
    Paint();
    const PanelRect& r = view->panelRects[kSlotSoundLoc];
    const gdi::Rect panel = gdi::RectAt(r.left + 5, r.baseY - kPanelsH, W - 5, kPanelsH + 1);
    view->Fill(panel, gdi::Rgb(1, 2, 3));
    PaintPanels(*view);  // nothing changed, nothing asked
    for (int y = panel.top; y < panel.bottom; y += 7) {
        for (int x = panel.left; x < panel.right; x += 5)
            ASSERT_EQ(view->Pixel(x, y), gdi::Rgb(1, 2, 3)) << x << "," << y;
    }
}

TEST_F(SoundLocPanelTest, OnlineEachPaintAddsTheNewestBlocksColumn) {
    for (int b = 0; b < kPanelBlocks; ++b) SetRow(b, {540, 0, 0, 0, 0, 0});
    SetRow(1, {540, 540, 0, 0, 0, 0});  // block 1 also red in sector 10
    Paint();                            // idle: the whole panel
    myMicArray[0].locRunState = 1;
    view->memDC[6].FillSolidRect(gdi::RectAt(0, 0, W + 1, kPanelsH + 1), kBackground);
    onlineSoundLocBlock = 2;
    view->musicColumnX = 0;
    Paint();
    EXPECT_EQ(musicLastDrawnBlock, 2);
    EXPECT_EQ(view->musicColumnX, BlockX(2) + Half());
    EXPECT_EQ(At(0, SectorRow(2)), kBlue);
    EXPECT_EQ(At(BlockX(2) + Half() - 1, SectorRow(2)), kBlue);
    EXPECT_EQ(At(BlockX(2) + Half(), SectorRow(2)), kBackground);

    // The next block: only its own column changes.
    std::vector<gdi::Colour> before = Buffer();
    onlineSoundLocBlock = 3;
    Paint();
    std::vector<gdi::Colour> after = Buffer();
    int changed = 0;
    for (int y = 0; y <= kPanelsH; ++y) {
        for (int x = 0; x <= W; ++x) {
            const size_t i = static_cast<size_t>(y) * (W + 1) + x;
            if (before[i] == after[i]) continue;
            ++changed;
            ASSERT_GE(x, BlockX(2) + Half()) << y;
            ASSERT_LT(x, BlockX(3) + Half()) << y;
        }
    }
    EXPECT_GT(changed, 100);
    EXPECT_EQ(At(BlockX(3), SectorRow(2)), kBlue);

    // The engine starts again at a lower block: its column starts at that
    // block's left edge.
    onlineSoundLocBlock = 1;
    Paint();
    EXPECT_EQ(musicLastDrawnBlock, 1);
    EXPECT_EQ(At(BlockX(1) - Half(), SectorRow(10)), kRed);
    EXPECT_EQ(At(BlockX(1) + Half() - 1, SectorRow(10)), kRed);
    EXPECT_EQ(At(BlockX(1) - Half() - 1, SectorRow(10)), kWhite);
    EXPECT_EQ(view->musicColumnX, BlockX(1) + Half());
    myMicArray[0].locRunState = 0;
}

TEST_F(SoundLocPanelTest, DirectionsOutsideTheCircleGiveOneMessageEachAndBlocksBeyondAreWhite) {
    std::vector<PanelDirection> grid = kGrid;
    grid.push_back({400.0, 30.0});
    grid.push_back({-10.0, 30.0});
    SetGrid(grid);
    for (int b = 0; b < 5; ++b) {
        SetRow(b, {540, 0, 0, 0, 0, 0, 30000, 30000});
    }
    myMicArray[0].musicRows.resize(5);  // results for blocks 0..4 only
    Paint();
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, "Error: negative azimuth angle!");
    EXPECT_EQ(asked[1].text, "Error: azimuth larger than 360 degrees!");
    EXPECT_EQ(SectorColour(3, 2), kBlue);
    // 400 degrees would be sector 80 = 8: nothing lands there.
    EXPECT_EQ(SectorColour(3, 8), kWhite);
    for (int b : {5, 6, 8}) {
        for (int s : {0, 2, 8, 40}) EXPECT_EQ(SectorColour(b, s), kWhite) << b << " " << s;
    }
}

}  // namespace
}  // namespace kelvora
