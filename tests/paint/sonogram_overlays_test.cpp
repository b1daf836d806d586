#include "paint/panels/sonogram_overlays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/user_message.h"
#include "paint/overlay_fixture.h"
#include "paint/panels/panel_painter.h"
#include "paint/state/display_analysis.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"

namespace kelvora {
namespace {

using testing::kBlue;
using testing::kOverlayH;
using testing::kRed;
using testing::kWhite;

// Hz of a formant track value (bins of a 512-point frame at 16 kHz).
constexpr double kHzPerBin = 16000.0 / 512.0;

// The formant switch on, 0..8000 Hz. Each test fills the tracks it needs.
class OverlayTest : public testing::OverlayBufferTest {
  protected:
    void SetUp() override {
        OverlayBufferTest::SetUp();
        FeatExtr& r = rec();
        r.options.f0candState = 1;
        r.options.parcorState = 1;
        r.options.powerThreshold = 1000;
        view->showFormant = 1;
        view->specFreqRange = ValueRange{0.0f, 8000.0f};
    }
    void TearDown() override {
        InstallUserMessageHandler(nullptr);
        ui::InstallResponder(nullptr);
        OverlayBufferTest::TearDown();
    }
    static int Row(double hz) {
        return static_cast<int>(static_cast<float>(hz) / 8000.0f * kOverlayH);
    }
    // A sonorant frame with four formants (bins).
    static void SetFormants(int f, int f1, int f2, int f3, int f4) {
        FeatExtr& r = rec();
        r.sonorantPower[f] = 3000;
        const int bins[4] = {f1, f2, f3, f4};
        for (int j = 0; j < 4; ++j) r.formant[j][f] = static_cast<int16_t>(bins[j]);
    }
    // How many of the frame's four formants show a dot in their colour.
    int Dots(int f) const {
        const FeatExtr& r = rec();
        int n = 0;
        for (int j = 0; j < 4; ++j) {
            n += Near(Column(f), Row(r.formant[j][f] * kHzPerBin), j % 2 == 0 ? kBlue : kRed, 2, 3);
        }
        return n;
    }
};

// Where the vowel side ends: the highest F2 (Hz) that qualifies for an F1.
double F2Limit(const VowelBoundary& b, float f1) {
    double lo = 100.0, hi = 8000.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (b.Qualifies(f1, static_cast<float>(mid)) ? lo : hi) = mid;
    }
    return lo;
}

TEST(VowelBoundary, LimitsOfF2ForTheCentreF1Of480Hz) {
    const struct {
        float f1;
        int mel;
        double limit;
    } cases[] = {
        {800.0f, 1, 1731.0}, {800.0f, 0, 2071.0}, {300.0f, 1, 3011.0}, {300.0f, 0, 3233.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.f1 << " Hz, mel " << c.mel);
        EXPECT_NEAR(F2Limit(MakeVowelBoundary(480.0f, c.mel), c.f1), c.limit, 5.0);
    }
    // An F1 below 0.3 times the centre never qualifies, however low F2 lies.
    for (int mel : {0, 1}) {
        const VowelBoundary b = MakeVowelBoundary(480.0f, mel);
        EXPECT_FALSE(b.Qualifies(143.0f, 150.0f)) << mel;
        EXPECT_TRUE(b.Qualifies(145.0f, 150.0f)) << mel;
    }
}

TEST_F(OverlayTest, FormantDotsOnlyOnSonorantVowelSideFramesAllFourOrNone) {
    SetFormants(20, 25, 40, 80, 110);    // 781, 1250, 2500, 3438 Hz: vowel side
    SetFormants(40, 25, 100, 120, 150);  // F2 3125 Hz: beyond the line
    SetFormants(60, 25, 40, 80, 110);
    rec().sonorantPower[60] = 1000;   // at the threshold
    SetFormants(80, 0, 40, 80, 110);  // no F1
    Draw();
    EXPECT_EQ(Dots(20), 4);
    for (int f : {40, 60, 80}) EXPECT_EQ(Dots(f), 0) << f;
    // Nothing else is drawn: frames without formants (-10000) stay white.
    int coloured = 0;
    for (int x = Column(25); x < Column(35); ++x) {
        for (int y = 0; y <= kOverlayH; ++y) coloured += view->memDC[4].GetPixel(x, y) != kWhite;
    }
    EXPECT_EQ(coloured, 0);

    // The switch and the features flag gate the dots.
    view->showFormant = 0;
    Draw();
    EXPECT_EQ(Dots(20), 0);
    view->showFormant = 1;
    rec().options.f0candState = 0;
    Draw();
    EXPECT_EQ(Dots(20), 0);
}

TEST_F(OverlayTest, MelSwitchChangesWhichFramesShowDots) {
    SetFormants(30, 25, 60, 80, 110);  // F1 781 Hz, F2 1875 Hz: below the log line only
    rec().options.lipsync.melFormantScale = 0;
    Draw();
    EXPECT_EQ(Dots(30), 4);
    rec().options.lipsync.melFormantScale = 1;
    Draw();
    EXPECT_EQ(Dots(30), 0);
}

// The LSP frequencies of order 2 from the roots of the sum and difference
// polynomials P(z) = A(z) + z^-3 A(1/z) = (1 + z^-1)(1 + (a1 + a2 - 1) z^-1 +
// z^-2) and Q(z) = (1 - z^-1)(1 + (a1 - a2 + 1) z^-1 + z^-2), A from the
// reflection coefficients by the step-up recursion.
std::vector<double> IndependentLsp(double k1, double k2) {
    const double a1 = -k1 + k2 * k1;  // a1 = -k1 (1 - k2), a2 = -k2
    const double a2 = -k2;
    auto rootAngle = [](double b) {
        const std::complex<double> root =
            (-b + std::sqrt(std::complex<double>(b * b - 4.0, 0.0))) / 2.0;
        return std::abs(std::arg(root)) / (2.0 * M_PI) * 16000.0;
    };
    std::vector<double> hz = {rootAngle(a1 + a2 - 1.0), rootAngle(a1 - a2 + 1.0)};
    std::sort(hz.begin(), hz.end());
    return hz;
}

TEST_F(OverlayTest, LspGramLinesLieAtTheRootsOfTheSumAndDifferencePolynomials) {
    view->showLspgram = 1;
    FeatExtr& r = rec();
    SetAnalysisLpcOrder(r, 2);
    for (int f = 0; f < 100; ++f) {
        r.parcor[1][f] = static_cast<int16_t>(0.5 * 32768);
        r.parcor[2][f] = static_cast<int16_t>(-0.3 * 32768);
    }
    Draw();
    const std::vector<double> expected =
        IndependentLsp(r.parcor[1][0] / 32768.0, r.parcor[2][0] / 32768.0);
    ASSERT_EQ(view->frameCount, 99);
    ASSERT_EQ(view->lspFrames.size(), 99u * 2);
    for (int i = 0; i < view->frameCount; ++i) {
        EXPECT_NEAR(view->lspFrames[2 * i], expected[0], 1.0) << i;
        EXPECT_NEAR(view->lspFrames[2 * i + 1], expected[1], 1.0) << i;
    }
    // Line 1 red, line 2 blue, across the listed frames.
    for (int x = Column(2); x < Column(98); x += 37) {
        EXPECT_EQ(view->memDC[4].GetPixel(x, kOverlayH - Row(view->lspFrames[0])), kRed) << x;
        EXPECT_EQ(view->memDC[4].GetPixel(x, kOverlayH - Row(view->lspFrames[1])), kBlue) << x;
    }
}

TEST_F(OverlayTest, LspLineLeavingTheRangeContinuesFromItsEdge) {
    view->showLspgram = 1;
    FeatExtr& r = rec();
    SetAnalysisLpcOrder(r, 2);
    for (int f = 0; f < 100; ++f) {
        // Frames 40..59 move line 1 from about 2113 Hz to about 3936 Hz.
        const bool high = f >= 40 && f < 60;
        r.parcor[1][f] = static_cast<int16_t>((high ? -0.5 : 0.5) * 32768);
        r.parcor[2][f] = static_cast<int16_t>(-0.3 * 32768);
    }
    view->specFreqRange = ValueRange{0.0f, 3000.0f};
    Draw();
    gdi::Dc& dc = view->memDC[4];
    // Above the panel the pen waits on the top edge without drawing...
    for (int f = 41; f < 59; ++f) EXPECT_NE(dc.GetPixel(Column(f), 0), kRed) << f;
    // ... and the line comes back from there: every row from the top edge
    // down to frame 60's (entry 59's) has a red pixel between the two frames.
    EXPECT_EQ(dc.GetPixel(Column(59), 0), kRed);
    const int back = kOverlayH - static_cast<int>(view->lspFrames[2 * 59] / 3000.0f * kOverlayH);
    ASSERT_GT(back, 10);
    for (int y = 0; y < back; ++y) {
        bool red = false;
        for (int x = Column(59); x <= Column(60); ++x) red = red || dc.GetPixel(x, y) == kRed;
        EXPECT_TRUE(red) << y;
    }
}

TEST_F(OverlayTest, Order64LspGramOfA96kHzWave) {
    view->showLspgram = 1;
    FeatExtr& r = rec();
    SetAnalysisGeometry(r, 96000.0f);
    ASSERT_EQ(r.lpcorder, 64);
    r.nstotal = 96000;
    r.nframes = 100;
    ResizeFrameArrays(r, r.nframes);
    for (int f = 0; f < 100; ++f) {
        for (int k = 1; k <= 64; ++k) r.parcor[k][f] = static_cast<int16_t>(k % 2 ? 3000 : -2000);
    }
    view->specFreqRange = ValueRange{0.0f, 48000.0f};
    ShowWindowOf(0, 95999);
    Draw();
    ASSERT_EQ(view->lspFrames.size(), static_cast<size_t>(view->frameCount) * 64);
    ASSERT_GT(view->frameCount, 0);
    // Ascending lines over the whole band, the top ones above 32767 Hz.
    for (int k = 1; k < 64; ++k) EXPECT_LT(view->lspFrames[k - 1], view->lspFrames[k]) << k;
    EXPECT_GT(view->lspFrames[63], 32767);
    EXPECT_LT(view->lspFrames[63], 48000);
}

// A full paint of the program's view, its message boxes answered by a script.
class OverlayPaintTest : public OverlayTest {
  protected:
    void SetUp() override {
        OverlayTest::SetUp();
        LoadSignal(0, 16000, [](int i) { return (i * 37) % 200 - 100; });
        view->showSpectrogram = 1;
        InitDisplayAnalysis();
        InstallUserMessageHandler([](std::string_view text) { ui::MessageBox(text, ui::kMbOk); });
        ui::InstallResponder(&responder);
    }
    ui::ScriptedResponder responder;
};

TEST_F(OverlayPaintTest, PointsPastTheFormantTracksRaiseOneBoxAfterThePaint) {
    for (int f = 1; f < 75; ++f) SetFormants(f, 25, 40, 80, 110);
    // Frames 75..99 of the list lie past the tracks: 100 points.
    for (FrameTrack& track : rec().formant) track.resize(75);
    int busyWhenAsked = -1, redrawWhenAsked = -1;
    responder.SetRecordHook([&](const ui::Question&) {
        busyWhenAsked = panelsBusy;
        redrawWhenAsked = view->redrawAll;
    });
    view->redrawAll = 1;
    view->spectrogramDirty = 1;
    PaintPanels(*view);
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "formant[j].size()<nx[i]");
    EXPECT_EQ(busyWhenAsked, 0);
    EXPECT_EQ(redrawWhenAsked, 0);
    EXPECT_TRUE(view->paintMessages.empty());
    // The frames inside the tracks still show their dots.
    EXPECT_EQ(view->frameCount, 99);
}

}  // namespace
}  // namespace kelvora
