// The frame analysis display at the cursor: the places of its boxes, its
// value boxes, what each box shows of a vowel, a tone and silence, the edges
// of the signal and the eigenvalues of array 0.
#include "paint/displays/frame_display.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "analysis/frame_signals.h"
#include "analysis/record/feat_extr.h"
#include "array/core/mic_array.h"
#include "paint/state/display_analysis.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::kBlue;

using testing::kMarker;
constexpr gdi::Colour kGreyPen = gdi::Rgb(100, 100, 100);
constexpr int kFrameLength = 48000;  // samples, 3 s at 16 kHz

// Draws the frame display at a chosen sample onto a window filled with kMarker, a colour that
// tells untouched pixels from the boxes' own background. Tests change the signal, the view's
// switches or displayAnalysis after SetUp and before Draw.
class FrameDisplayTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        ViewState& v = *view;
        v.brushBoxBackground = gdi::SolidBrush(kBackground);
        v.clientRect = view->GetClientRect();
        v.panelRects[kSlotWaveform].width = 1180;
        v.displaysTop = 500;
        v.showFrame = 1;
        v.specFreqRange = ValueRange{0.0f, 8000.0f};
        // The geometry must be set before InitDisplayAnalysis, which takes its window lengths from
        // record 0. A test that needs another signal can load it later without a new init.
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        SetAnalysisGeometry(myFeatExtr[1], 16000.0f);
        LoadSignal(0, kFrameLength, [](int) { return 0; });
        InitDisplayAnalysis();
        view->Fill(v.clientRect, kMarker);
    }
    // The power track belongs to a global record and would otherwise give later tests a modulation
    // spectrum.
    void TearDown() override {
        myFeatExtr[0].power1000to2500.clear();
        PanelTest::TearDown();
    }
    void LoadVowel() {
        // The frame analysis tests' vowel at 150 Hz.
        const std::vector<double> v = testing::SynthesizeVowel(16000.0, kFrameLength, 150.0);
        LoadSignal(0, kFrameLength, [&](int i) { return std::lround(v[i]); });
    }
    // The result tells whether the display was drawn: it is false when showFrame is off.
    bool Draw(int p) { return DrawFrameDisplay(*view, myFeatExtr[0], p); }

    const PanelRect& Slot(int k) const { return view->panelRects[k]; }
    // Pixel (x, row) of box `slot` on the window.
    gdi::Colour BoxPixel(int slot, int x, int row) {
        // baseY is the box's bottom edge, so row 0 is the top and row s.height the lower frame
        // line.
        const PanelRect& s = Slot(slot);
        return view->Pixel(s.left + x, s.baseY - s.height + row);
    }
    // Pixels of colour c inside the box, its frame left out.
    int CountInside(int slot, gdi::Colour c) {
        const PanelRect& s = Slot(slot);
        int n = 0;
        for (int row = 1; row < s.height; ++row)
            for (int x = 1; x < s.width; ++x) n += BoxPixel(slot, x, row) == c;
        return n;
    }
    // Columns of box B whose rows hold at least 40 black pixels: the dotted
    // frequency lines and the frame's sides.
    std::vector<int> DarkColumns(int slot) {
        // 40 of the 149 inner rows is low enough for a dotted line to count as dark, not just a
        // solid side.
        const PanelRect& s = Slot(slot);
        std::vector<int> columns;
        for (int x = 0; x <= s.width; ++x) {
            int black = 0;
            for (int row = 1; row < s.height; ++row) black += BoxPixel(slot, x, row) == kBlack;
            if (black >= 40) columns.push_back(x);
        }
        return columns;
    }
    std::string Box(int id) { return view->InfoField(id).GetWindowText(); }
};

// The boxes end on one another with 10 pixels between: 20 + 324 + 10 = 354, then 688, then 1022
// for the vowel map. Their tops share displaysTop, so the bases are 500 + 150 = 650 and 500 + 128
// = 628, and the layout goes on 10 pixels below the taller ones.
TEST_F(FrameDisplayTest, SlotsFollowTheClientWidthAndTheDisplaysTop) {
    ASSERT_TRUE(Draw(8000));
    EXPECT_EQ(Slot(kSlotVowelMap), (PanelRect{1022, 628, 128, 128}));
    EXPECT_EQ(Slot(kSlotFrameAcf), (PanelRect{688, 650, 324, 150}));
    EXPECT_EQ(Slot(kSlotFrame), (PanelRect{354, 650, 324, 150}));
    EXPECT_EQ(Slot(kSlotFrameWaveform), (PanelRect{20, 650, 324, 150}));
    EXPECT_EQ(view->layoutY, 660);
    // Box A's frame is drawn.
    EXPECT_EQ(BoxPixel(kSlotFrameAcf, 0, 75), kBlack);
}

TEST_F(FrameDisplayTest, WithTheLipPanelBoxAGivesWayToTheFaceBox) {
    view->showAvData = 1;
    ASSERT_TRUE(Draw(8000));
    // The square box keeps box A's right edge: 862 + 150 = 688 + 324 = 1012.
    EXPECT_EQ(Slot(kSlotFrameAcf), (PanelRect{862, 650, 150, 150}));
    EXPECT_EQ(Slot(kSlotFrame), (PanelRect{354, 650, 324, 150}));
    EXPECT_EQ(Slot(kSlotFrameWaveform), (PanelRect{20, 650, 324, 150}));
    // Row 575 is halfway down the boxes. The marker must survive across the whole of box A's old
    // place, the face box's part included, since this call only sets that box's place.
    for (int x = 688; x <= 1012; x += 4) EXPECT_EQ(view->Pixel(x, 575), kMarker) << x;
    EXPECT_EQ(view->Pixel(354, 575), kBlack);  // box B is there
}

TEST_F(FrameDisplayTest, SpinsAtTheirStartPositionsGiveTheDefaultTexts) {
    // Zeroed first, so the 512 below can only come from the call. 512 samples at 16 kHz are the 32
    // ms shown in box 1613.
    myFeatExtr[0].options.f0WindowSetting = 0;
    ASSERT_TRUE(Draw(8000));
    EXPECT_EQ(myFeatExtr[0].options.f0WindowSetting, 512);
    EXPECT_EQ(Box(1613), "32 ms");
    EXPECT_EQ(Box(1614), "109.4 Hz");
    EXPECT_EQ(Box(1615), "2000 Hz");
    EXPECT_EQ(Box(1616), "600 Hz");
}

TEST_F(FrameDisplayTest, WithTheFrameSwitchOffOnlyTheFilterBoxesAreWritten) {
    view->showFrame = 0;
    // The spin counts milliseconds: 20 x 16 samples = 320. The setting is taken over even though
    // nothing is drawn and the call returns false.
    view->PanelSpin(1410).SetPos(20);
    EXPECT_FALSE(Draw(8000));
    EXPECT_EQ(myFeatExtr[0].options.f0WindowSetting, 320);
    EXPECT_EQ(Box(1615), "2000 Hz");
    EXPECT_EQ(Box(1616), "600 Hz");
    EXPECT_EQ(Box(1613), "");
    EXPECT_EQ(Box(1614), "");
    EXPECT_EQ(view->Pixel(354, 575), kMarker);
}

TEST_F(FrameDisplayTest, TheFullBandAtSixteenKilohertzHasNineKilohertzLines) {
    ASSERT_TRUE(Draw(8000));
    std::vector<int> expected;
    // Integer division truncates, so 1 kHz is column 40 and not 40.5. The lines at 0 and 8 kHz
    // coincide with the box's sides at columns 0 and 324.
    for (int k = 0; k <= 8; ++k) expected.push_back(324 * k * 1000 / 8000);
    EXPECT_EQ(DarkColumns(kSlotFrame), expected);
}

TEST_F(FrameDisplayTest, TheSpectrumSpansBinsZeroToHalfTheFrameLength) {
    // A 1500 Hz tone is bin 48 of 512: point 48 of 256.
    LoadSignal(0, kFrameLength, testing::Sine(1500.0, 10000.0));
    ASSERT_TRUE(Draw(8000));
    // Grid lines are black like the curve, so their rows, and the columns of the frequency lines,
    // are left out of the search for the peak.
    const std::set<int> gridRows = {0, 25, 50, 75, 100, 125, 150};
    const std::vector<int> gridColumns = DarkColumns(kSlotFrame);
    int bestX = -1, bestRow = 1000;
    for (int x = 1; x < 324; ++x) {
        if (std::find(gridColumns.begin(), gridColumns.end(), x) != gridColumns.end()) continue;
        for (int row = 1; row < 150; ++row) {
            if (gridRows.count(row) != 0 || BoxPixel(kSlotFrame, x, row) != kBlack) continue;
            // Going down a column, the first black pixel off the grid is taken as the curve. The
            // column where that pixel stands highest is the tone's peak, expected at 324 x 48 /
            // 256, about column 60.
            if (row < bestRow) bestRow = row, bestX = x;
            break;
        }
    }
    EXPECT_NEAR(bestX, 324 * 48 / 256, 2);
}

TEST_F(FrameDisplayTest, ASilentFrameDrawsNoWaveformAndNoHarmonicity) {
    ASSERT_TRUE(Draw(8000));
    EXPECT_EQ(CountInside(kSlotFrameWaveform, kBlack), 0);
    // Every inner pixel must be background, 323 x 149 of them, so not even a zero line is drawn
    // for silence.
    EXPECT_EQ(CountInside(kSlotFrameWaveform, kBackground),
              (Slot(kSlotFrameWaveform).width - 1) * (Slot(kSlotFrameWaveform).height - 1));
    // Every band harmonicity is -100 dB: its segment lies below the box.
    for (gdi::Colour c : {kBlue, gdi::Rgb(0, 255, 0), gdi::Rgb(255, 0, 0), gdi::Rgb(0, 255, 255),
                          gdi::Rgb(255, 0, 255)}) {
        EXPECT_EQ(CountInside(kSlotFrame, c), 0) << c;
    }
}

TEST_F(FrameDisplayTest, AVowelShowsItsWaveformItsHarmonicitiesAndItsAutocorrelations) {
    LoadVowel();
    ASSERT_TRUE(Draw(8000));
    EXPECT_GT(CountInside(kSlotFrameWaveform, kBlack), 200);
    int segments = 0;
    for (gdi::Colour c : {kBlue, gdi::Rgb(0, 255, 0), gdi::Rgb(255, 0, 0), gdi::Rgb(0, 255, 255),
                          gdi::Rgb(255, 0, 255)}) {
        // Adds one for each colour present, however many pixels it has, so segments counts bands
        // with a visible harmonicity.
        segments += CountInside(kSlotFrame, c) > 0;
    }
    EXPECT_GE(segments, 1);
    // Band 1's autocorrelation (blue) and the first candidate at the period.
    EXPECT_GT(CountInside(kSlotFrameAcf, kBlue), 100);
    const int lag = displayAnalysis.mainLag;
    // 16000 / 150 is 106 in whole samples, the vowel's period.
    EXPECT_NEAR(lag, 16000 / 150, 3);
    // The box shows 256 lags on 324 columns: lag 106 falls on column 134.
    const int x = 324 * lag / 256;
    EXPECT_EQ(BoxPixel(kSlotFrameAcf, x, 149), kBlack);
    EXPECT_EQ(BoxPixel(kSlotFrameAcf, x, 80), kBlack);
}

TEST_F(FrameDisplayTest, FramesAtTheSignalsEdgesArePaddedWithZeros) {
    FeatExtr& rec = myFeatExtr[0];
    // Values run from 1000 to 1006 and are never zero, so a zero in the frame can only be padding.
    // The 30000 written behind the signal would show up just as clearly.
    LoadSignal(0, kFrameLength, [](int i) { return 1000 + i % 7; });
    // What lies past the signal in the buffers must not be read.
    for (size_t i = kFrameLength; i < rec.samples.size(); ++i) rec.samples[i] = 30000;
    const int N = displayAnalysis.f0Window;
    ASSERT_EQ(N, 512);
    ASSERT_TRUE(Draw(0));
    for (int i = 0; i < N / 2; ++i) ASSERT_EQ(displayAnalysis.f0Frame[i], 0.0) << i;
    // The frame is centred on the cursor: entry N / 2 holds the cursor's sample. At sample 0 the
    // 256 entries before it are padding; at the last sample it is the 255 entries after it.
    EXPECT_EQ(displayAnalysis.f0Frame[N / 2], 1000.0);
    ASSERT_TRUE(Draw(kFrameLength - 1));
    EXPECT_EQ(displayAnalysis.f0Frame[N / 2], 1000.0 + (kFrameLength - 1) % 7);
    for (int i = N / 2 + 1; i < N; ++i) ASSERT_EQ(displayAnalysis.f0Frame[i], 0.0) << i;
}

TEST_F(FrameDisplayTest, TheSecondChannelIsDrawnInBlueWhenLoaded) {
    LoadVowel();
    FeatExtr& rec = myFeatExtr[0];
    for (int i = 0; i < kFrameLength; ++i)
        rec.samples2[i] = static_cast<int16_t>(rec.samples[i] / 2);
    ASSERT_TRUE(Draw(8000));
    // samples2 is already filled at this point, so it is the channel count and not the data that
    // decides whether the second curve is drawn.
    EXPECT_EQ(CountInside(kSlotFrameWaveform, kBlue), 0);
    rec.nChannels = 2;
    ASSERT_TRUE(Draw(8000));
    EXPECT_GT(CountInside(kSlotFrameWaveform, kBlue), 200);
}

TEST_F(FrameDisplayTest, TheModulationSpectrumNeedsTheLast128Frames) {
    view->showSpeechRate = 1;
    LoadVowel();
    FeatExtr& rec = myFeatExtr[0];
    rec.power1000to2500.assign(300, 0);
    // One swing takes 25 frames of 10 ms, a modulation of 4 Hz.
    for (int f = 0; f < 300; ++f)
        rec.power1000to2500[f] = static_cast<int16_t>(5000 + 1000 * std::sin(2 * M_PI * f / 25.0));
    // Frame 100 has fewer than 128 frames behind it and gives no spectrum, while frame 200 has
    // enough.
    ASSERT_TRUE(Draw(100 * 160));
    EXPECT_EQ(CountInside(kSlotFrame, kGreyPen), 0);
    ASSERT_TRUE(Draw(200 * 160));
    EXPECT_GT(CountInside(kSlotFrame, kGreyPen), 0);
    // Short of the cursor's frame, the track gives no spectrum.
    rec.power1000to2500.resize(150);
    ASSERT_TRUE(Draw(200 * 160));
    EXPECT_EQ(CountInside(kSlotFrame, kGreyPen), 0);
}

TEST_F(FrameDisplayTest, AnEmptyFrequencyRangeLeavesTheFrameAndTheLevelGrid) {
    LoadVowel();
    // A range of zero width gives no scale for frequency, so the curves and the kilohertz lines
    // must go, while the frame and the horizontal level lines stay.
    view->specFreqRange = ValueRange{3000.0f, 3000.0f};
    ASSERT_TRUE(Draw(8000));
    EXPECT_EQ(DarkColumns(kSlotFrame), (std::vector<int>{0, 324}));
    const std::set<int> gridRows = {25, 50, 75, 100, 125};
    for (int row = 1; row < 150; ++row) {
        if (gridRows.count(row) != 0) continue;
        for (int x = 1; x < 324; ++x)
            ASSERT_EQ(BoxPixel(kSlotFrame, x, row), kBackground) << x << "," << row;
    }
}

// Odd sizes and ranges that reach past the arrays: the sanitizers watch.
TEST_F(FrameDisplayTest, LongSpectralWindowsAndHighRangesStayInsideTheArrays) {
    LoadVowel();
    view->showSpeechRate = 1;
    view->showSmoothedSpectrum = 1;
    view->showBreathiness = 1;
    view->showBarkSpectrogram = 1;
    FeatExtr& rec = myFeatExtr[0];
    rec.power1000to2500.assign(300, 4000);
    // Both lengths are changed by hand with no new InitDisplayAnalysis, so the drawing has to cope
    // with a 1024-sample window on an analysis set up for 512.
    displayAnalysis.specWindow = 1024;
    displayAnalysis.fftSize = 1024;
    ASSERT_TRUE(Draw(200 * 160));
    EXPECT_GT(CountInside(kSlotFrameWaveform, kBlack), 200);
    // The upper limit lies far above the 8000 Hz that a 16 kHz signal can hold, so most of the box
    // has no spectrum bins to show.
    view->specFreqRange = ValueRange{3000.0f, 96000.0f};
    ASSERT_TRUE(Draw(200 * 160));
    view->specFreqRange = ValueRange{3000.0f, 8000.0f};
    ASSERT_TRUE(Draw(200 * 160));
    // One past the last sample, so the cursor itself has no sample.
    ASSERT_TRUE(Draw(kFrameLength));
}

class EigenvaluePlotTest : public FrameDisplayTest {
  protected:
    static constexpr gdi::Colour kBandColours[3] = {gdi::Rgb(255, 0, 0), gdi::Rgb(0, 0, 255),
                                                    gdi::Rgb(0, 150, 0)};
    // The arrays are constructed after the base setup and destroyed after the base teardown, so
    // they exist for as long as the display can be drawn.
    void SetUp() override {
        FrameDisplayTest::SetUp();
        myMicArray.Construct();
    }
    void TearDown() override {
        FrameDisplayTest::TearDown();
        myMicArray.Destroy();
    }
    // Fills array 0 for bins 4 to 20, where entry i of eigValues belongs to entry i of binIndex,
    // so bin b is found at entry b - 4. Nothing is plotted until numArrays is 1.
    void FillArray() {
        numArrays = 1;
        MicArray& a = myMicArray[0];
        a.NFFT = 64;
        a.nBins = 33;
        a.numBands = 3;
        // Out of order on purpose of the ranking check: sorted by bin the bands are 1, 0, 2, so a
        // band's rank differs from its index for two of the three.
        a.bandBins = {12, 4, 20};
        a.binIndex.clear();
        a.eigValues.clear();
        for (int bin = 4; bin <= 20; ++bin) {
            a.binIndex.push_back(bin);
            std::vector<double> values;
            // Each further eigenvalue lies 5 dB lower, and each bin 0.25 dB lower, which keeps the
            // three curves apart. The lowest value, k = 8 at bin 20, is -45 dB and still inside
            // the plot's 50 dB.
            for (int k = 0; k < 9; ++k) values.push_back(std::pow(10.0, -0.5 * k - bin / 40.0));
            a.eigValues.push_back(values);
        }
        view->bandPens.clear();
        for (gdi::Colour c : kBandColours) view->bandPens.push_back({gdi::PenStyle::kSolid, 1, c});
    }
};

TEST_F(EigenvaluePlotTest, WithoutArraysThereIsNoPlotAndNoBandLine) {
    // A pen is present, so a missing band line is due to the missing array and not to a missing
    // pen.
    view->bandPens.push_back({gdi::PenStyle::kSolid, 1, kBandColours[0]});
    ASSERT_TRUE(Draw(8000));
    EXPECT_EQ(view->Pixel(1022 + 64, 628 - 64), kMarker);
    EXPECT_EQ(CountInside(kSlotFrame, kBandColours[0]), 0);
}

TEST_F(EigenvaluePlotTest, EachBandGetsANinePointCurveAndALineInTheSpectrum) {
    FillArray();
    ASSERT_TRUE(Draw(8000));
    const PanelRect& map = Slot(kSlotVowelMap);
    for (int e = 0; e < 3; ++e) {
        // Ranked by bin: band 1 (bin 4) takes pen 0, band 0 pen 1, band 2 pen 2.
        const int rank = e == 1 ? 0 : e == 0 ? 1 : 2;
        const gdi::Colour c = kBandColours[rank];
        std::set<int> columns;
        for (int row = 0; row <= map.height; ++row)
            for (int x = 0; x <= map.width; ++x)
                if (BoxPixel(kSlotVowelMap, x, row) == c) columns.insert(x);
        ASSERT_FALSE(columns.empty()) << e;
        EXPECT_EQ(*columns.begin(), 0) << e;
        // Nine points make eight steps of 16 pixels over the 128-pixel box, so the curve has to
        // reach its right edge.
        EXPECT_GE(*columns.rbegin(), 127) << e;
        // The first point: the largest eigenvalue, 10 log10 v + 50 of 50 dB.
        const double v0 = std::pow(10.0, -myMicArray[0].bandBins[e] / 40.0);
        // Bin 4 is -1 dB: 49 / 50 x 128 is 125 after truncation, so row 3. Bins 12 and 20 give
        // rows 8 and 13.
        const int row0 = 128 - static_cast<int>((10.0 * std::log10(v0) + 50.0) / 50.0 * 128);
        EXPECT_EQ(BoxPixel(kSlotVowelMap, 0, row0), c) << e;
    }
    // Band e's line at bin / 64 x 16 kHz in pen e.
    for (int e = 0; e < 3; ++e) {
        const float f = myMicArray[0].bandBins[e] / 64.0f * 16000.0f;
        const int x = static_cast<int>(f / 8000.0f * 324);
        // The pen here follows the band's own index, not its rank as in the curves. Bins 12, 4 and
        // 20 are 3000, 1000 and 5000 Hz, columns 121, 40 and 202, which are also kilohertz lines,
        // so the band's colour must end up on top of the grid.
        EXPECT_EQ(BoxPixel(kSlotFrame, x, 75), kBandColours[e]) << e;
    }
}

}  // namespace
}  // namespace kelvora
