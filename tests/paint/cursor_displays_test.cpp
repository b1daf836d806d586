// The cursor-display dispatcher: which displays run, in which order and
// with which arguments, when it draws nothing, where the display area
// starts, and the teleoperation level meters.
#include "paint/displays/cursor_displays.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "online/engine/rec_sound.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::kBlue;
using testing::kRed;

constexpr gdi::Colour kPaletteGrey = gdi::Rgb(100, 100, 100);  // the palette's grey brush
constexpr int kLength = 16000;                                 // samples, 1 s at 16 kHz

// Replaces the displays with lambdas that log their name and arguments, so a test compares one
// list of strings to check selection, order and arguments together. Video seeks are not steps; the
// view records them in videoSeeks. The records, the tracker, the engines and the busy flag are
// globals, which is why TearDown resets so much.
class CursorDisplaysTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
        LoadSignal(0, kLength, [](int) { return 0; });
        FeatExtr& rec = myFeatExtr[0];
        // One frame per 160 samples, 100 in all, so sample 3200 belongs to frame 20.
        ResizeFrameArrays(rec, kLength / 160);
        // Features and angles start switched off; a test turns on what it needs.
        rec.options.f0candState = 0;
        rec.options.angleState = 0;
        rec.busy = 0;
        view->cursorPaintReason = kPaintCursorMove;
        // The display area then starts 10 pixels down.
        view->showWaveform = 0;
        view->showLabelTiers = 0;
        cursorDisplaysBusy = 0;
        steps.soundLocMap = [this](PanelView&, int s) { Log("soundloc " + std::to_string(s)); };
        steps.roomView = [this](PanelView& v, int s) {
            // Also logs displaysTop, which shows that the dispatcher had set the display area
            // before it called this step.
            Log("room " + std::to_string(s) + " top " + std::to_string(v.displaysTop));
            if (onRoom) onRoom();
        };
        steps.poseFigure = [this](PanelView&, int f, int row) {
            Log("pose " + std::to_string(f) + " " + std::to_string(row));
        };
        steps.faceLandmarks = [this](PanelView&, int s) { Log("face " + std::to_string(s)); };
        steps.poseSkeletons = [this](PanelView&, int s, int step) {
            Log("skeleton " + std::to_string(s) + " " + std::to_string(step));
        };
        steps.frameDisplay = [this](PanelView& v, FeatExtr&, int s) {
            Log("frame " + std::to_string(s));
            // The return value mirrors the frame switch, since the dispatcher expects a bool from
            // this step alone.
            return v.showFrame > 0;
        };
        steps.vowelMap = [this](PanelView&, int f) { Log("vowel " + std::to_string(f)); };
    }
    void TearDown() override {
        FeatExtr& rec = myFeatExtr[0];
        ResizeFrameArrays(rec, 0);
        rec.options = FeatExtrOptions{};
        // Each of these objects is constructed by some tests only, hence the checks.
        if (myAudioTracker.Exists()) myAudioTracker.Destroy();
        if (myMicArray.Exists()) myMicArray.Destroy();
        if (recsound.Exists()) recsound.Destroy();
        if (recsounds.Exists()) recsounds.Destroy();
        audioTrackerMode = 0;
        cursorDisplaysBusy = 0;
        // No record has had its meter frame drawn, so the next test that draws meters gets a fresh
        // frame.
        meterLastRecord = -1;
        PanelTest::TearDown();
    }
    void Log(const std::string& s) { calls.push_back(s); }
    // Clears the log first, so the result holds the calls of this draw only.
    std::vector<std::string> Draw(int p) {
        calls.clear();
        DrawCursorDisplays(*view, p, steps);
        return calls;
    }
    // Every display switch on (no teleoperation).
    void ShowEverything() {
        ViewState& v = *view;
        v.showSoundLocFrame = 1;
        v.showRoom = 1;
        v.showVideo = 1;
        v.showAvData = 1;
        v.showFrame = 1;
        numArrays = 1;
        myFeatExtr[0].options.angleState = 1;
        myFeatExtr[0].options.f0candState = 1;
        myAudioTracker.Construct();
        // The frame vector and its count are separate and must be set together: the count decides
        // whether skeletons are drawn.
        myAudioTracker->skeletonFrames[0].resize(1);
        myAudioTracker->skeletonFrameCount[0] = 1;
    }

    CursorDisplaySteps steps;
    std::vector<std::string> calls;
    // Runs in the middle of a draw, after the room step has been logged. Empty in most tests.
    std::function<void()> onRoom;
};

TEST_F(CursorDisplaysTest, EveryShownDisplayRunsInItsOrder) {
    ShowEverything();
    // Pose figure and vowel map take the frame number, 3200 / 160 = 20, while the other steps take
    // the sample position.
    EXPECT_EQ(Draw(3200),
              (std::vector<std::string>{"soundloc 3200", "room 3200 top 10", "pose 20 0",
                                        "face 3200", "skeleton 3200 0", "frame 3200", "vowel 20"}));
    EXPECT_EQ(view->videoSeeks, std::vector<int>{3200});
    EXPECT_EQ(cursorDisplaysBusy, 0);
}

TEST_F(CursorDisplaysTest, EachDisplayWaitsForItsSwitchOrData) {
    ShowEverything();
    numArrays = 0;  // no sound-localisation map without arrays
    view->showRoom = 0;
    view->showVideo = 0;
    view->showAvData = 0;
    myFeatExtr[0].options.angleState = 0;
    myAudioTracker->skeletonFrameCount[0] = 0;
    myFeatExtr[0].options.f0candState = 0;  // no features: no vowel map
    // The frame display is the one step left: neither missing features nor the missing tracker
    // data hold it back.
    EXPECT_EQ(Draw(3200), std::vector<std::string>{"frame 3200"});
    EXPECT_TRUE(view->videoSeeks.empty());
}

TEST_F(CursorDisplaysTest, WithTheFrameSwitchOffOnlyTheFirstSixStepsRun) {
    ShowEverything();
    view->showFrame = 0;
    // The video seek is the sixth step and leaves no entry in the log. The vowel map stays away
    // too, although features are present.
    EXPECT_EQ(Draw(160), (std::vector<std::string>{"soundloc 160", "room 160 top 10", "pose 1 0",
                                                   "face 160", "skeleton 160 0"}));
}

TEST_F(CursorDisplaysTest, TeleoperationDrawsMetersAndTheVowelMapWithoutFeatures) {
    ShowEverything();
    view->teleopMode = 1;
    myFeatExtr[0].options.f0candState = 0;
    // The display area now starts at row 480, and the frame display is left out although its
    // switch is on.
    EXPECT_EQ(Draw(3200),
              (std::vector<std::string>{"soundloc 3200", "room 3200 top 480", "pose 20 0",
                                        "face 3200", "skeleton 3200 0", "vowel 20"}));
    // In this mode the vowel map gets a fixed rectangle instead of a place in the panel layout.
    EXPECT_EQ(view->panelRects[kSlotVowelMap], (PanelRect{260, 300, 200, 200}));
    // Shows that the meters were drawn, for record 0.
    EXPECT_EQ(meterLastRecord, 0);
}

TEST_F(CursorDisplaysTest, SamplesFromZeroToTheSignalsEndAreDrawn) {
    view->showRoom = 1;
    const struct {
        int p;
        // The position just after the last sample, 16000, still counts as inside; 16001 does not.
        bool drawn;
    } cases[] = {{0, true}, {kLength, true}, {kLength + 1, false}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Draw(c.p).size(), c.drawn ? 1u : 0u) << c.p;
    }
}

TEST_F(CursorDisplaysTest, NothingIsDrawnWhileTheRecordCannotBeShown) {
    view->showRoom = 1;
    // Proves that this setup draws, so an empty log below is due to the blocker.
    ASSERT_EQ(Draw(100).size(), 1u);
    const std::vector<std::function<void(bool)>> blockers = {
        [&](bool on) { view->hideAllPanels = on ? 1 : 0; },
        [&](bool on) { myFeatExtr[0].nChannels = on ? 0 : 1; },
        [&](bool on) { myFeatExtr[0].busy = on ? 1 : 0; },
    };
    for (size_t i = 0; i < blockers.size(); ++i) {
        blockers[i](true);
        EXPECT_TRUE(Draw(100).empty()) << i;
        // Taken back at once, so that each blocker is tested alone.
        blockers[i](false);
    }
}

TEST_F(CursorDisplaysTest, WhileArrayZeroLocalisesOnlyTheOnlineRefreshDraws) {
    view->showRoom = 1;
    myMicArray.Construct();
    numArrays = 1;
    myMicArray[0].locRunState = 2;
    // An ordinary cursor move must not draw while the localisation runs; the same call passes once
    // the paint reason is the online refresh.
    EXPECT_TRUE(Draw(100).empty());
    view->cursorPaintReason = kPaintOnlineLocalization;
    EXPECT_EQ(Draw(100).size(), 1u);
}

TEST_F(CursorDisplaysTest, AShortSampleVectorReturnsBeforeAnything) {
    view->showRoom = 1;
    myFeatExtr[0].options.f0WindowSetting =
        static_cast<short>(kLength + 101);  // 100 over the samples
    // Values that a layout pass would overwrite. Finding them unchanged shows that the call
    // returned before it touched the view.
    view->displaysTop = -5;
    view->clientRect = gdi::Rect{};
    EXPECT_TRUE(Draw(100).empty());
    EXPECT_EQ(view->displaysTop, -5);
    EXPECT_TRUE(view->clientRect.IsEmpty());
    EXPECT_EQ(cursorDisplaysBusy, 0);
}

TEST_F(CursorDisplaysTest, ANestedCallReturnsAtOnceAndTheRunningCallClearsTheFlag) {
    view->showRoom = 1;
    onRoom = [&] {
        EXPECT_EQ(cursorDisplaysBusy, 1);
        // Calls the dispatcher directly, because Draw would clear the log of the outer call.
        DrawCursorDisplays(*view, 200, steps);  // would log a second room call
    };
    EXPECT_EQ(Draw(100), std::vector<std::string>{"room 100 top 10"});
    EXPECT_EQ(cursorDisplaysBusy, 0);

    // A flag left set by someone else stays set.
    onRoom = nullptr;
    // Only the call that set the flag may clear it. If a refused call cleared it, a third call
    // could enter while the first is still drawing.
    cursorDisplaysBusy = 1;
    EXPECT_TRUE(Draw(100).empty());
    EXPECT_EQ(cursorDisplaysBusy, 1);
}

TEST_F(CursorDisplaysTest, EarlierSkeletonFramesStepBackAThirtiethOfASecondEach) {
    myAudioTracker.Construct();
    myAudioTracker->skeletonFrames[0].resize(2);
    myAudioTracker->skeletonFrameCount[0] = 2;
    const struct {
        int frames;
        std::vector<std::string> calls;
    } cases[] = {
        {0, {"skeleton 8000 0"}},
        {1, {"skeleton 8000 0"}},
        {3, {"skeleton 8000 0", "skeleton 7467 1", "skeleton 6934 2"}},
    };
    for (const auto& c : cases) {
        // 0 acts like 1. The setting alone fixes the number of calls: three are made although the
        // tracker holds two frames.
        view->skeletonFrames = c.frames;
        EXPECT_EQ(Draw(8000), c.calls) << c.frames;
    }
}

TEST_F(CursorDisplaysTest, TheAudioTrackerCountsSignalsThroughTheEnginesInputChannels) {
    recsound.Construct();
    recsounds.Construct();
    // Signals count from 1 through the inputs in turn: 1 and 2 belong to record 0, 3 to 5 to
    // record 2, and 6 to record 3. Signal 7 lies beyond all six channels and falls back to signal
    // - 1, as does every signal when the tracker mode is off.
    recsound->inputChannels = 2;
    recsounds[1].inputChannels = 4;  // not active: skipped
    recsounds[2].inputChannels = 3;
    recsounds[2].inputActive = 1;
    recsounds[3].inputChannels = 1;
    recsounds[3].inputActive = 1;
    const struct {
        int signal;
        int tracker;
        int record;
    } cases[] = {{1, 1, 0}, {2, 1, 0}, {3, 1, 2}, {5, 1, 2}, {6, 1, 3}, {7, 1, 6}, {5, 0, 4}};
    for (const auto& c : cases) {
        nSignal = c.signal;
        audioTrackerMode = c.tracker;
        EXPECT_EQ(CursorDisplayRecord(), c.record) << c.signal << " " << c.tracker;
    }
}

TEST_F(CursorDisplaysTest, TheDisplaysStartBelowEveryShownPartOfThePanelColumn) {
    ViewState& v = *view;
    v.showWaveform = 0;
    v.showLabelTiers = 0;
    v.tierPanelsEnabled = 0;
    auto top = [&] { return CursorDisplaysTop(*view); };
    EXPECT_EQ(top(), 10);
    v.panelRects[kSlotWaveform].height = 40;
    v.panelRects[kSlotF0].height = 80;
    v.panelRects[kSlotAutocorrelation].height = 80;
    v.panelRects[kSlotAvData].height = 80;
    v.panelRects[kSlotSpectrogram].height = 200;
    v.panelRects[kSlotLabelTierRow].height = 30;
    v.spinHalfHeight = 20;
    v.showWaveform = 1;
    v.showF0 = 1;
    v.showSpectrogram = 1;
    // The F0 panel adds its 80 rows and a gap of 10, the spectrogram 200 and 10. The waveform adds
    // 90 with a height of 40, so that field is not its full extent.
    EXPECT_EQ(top(), 10 + 90 + 90 + 210);
    // The audio-video panel counts instead of the autocorrelation panel.
    v.showAutocorrelation = 1;
    v.showAvData = 1;
    // Both switches are on, yet only one panel of 80 + 10 rows is added.
    EXPECT_EQ(top(), 10 + 90 + 90 + 90 + 210);
    v.showLabelTiers = 1;  // time bar and ruler
    v.showEditPanels = 1;
    v.editHeight = 200;
    EXPECT_EQ(top(), 10 + 90 + 90 + 90 + 210 + 60 + 200);
    v.tierPanelsEnabled = 1;
    v.tierPanelCount = 2;
    v.tierRects[0].height = v.tierRects[1].height = 20;
    // Two tiers of 20 rows, each with a gap of 10, add 60.
    EXPECT_EQ(top(), 10 + 90 + 90 + 90 + 210 + 60 + 200 + 60);
    // Besides returning the value, the function leaves it in layoutY.
    EXPECT_EQ(v.layoutY, top());
}

TEST_F(CursorDisplaysTest, LabelListRowsAddFortyPixelsEachAndFiftyForTheList) {
    ViewState& v = *view;
    v.showWaveform = 0;
    v.showLabelTiers = 0;
    v.tierPanelsEnabled = 0;
    v.clientRect = gdi::Rect{0, 0, 1250, 700};
    v.showLabelList = 1;
    const struct {
        int buttons;
        int breakAfter;  // entry that ends its row, -1 none
        // Eleven entries need a second row: 10 + 50 + 40 = 100. A break after entry 1 of four
        // gives two rows as well, and the same top.
        int top;
    } cases[] = {{0, -1, 10},   {1, -1, 60}, {9, -1, 60}, {10, -1, 10},
                 {11, -1, 100}, {4, 1, 100}, {2, 1, 10}};
    for (const auto& c : cases) {
        v.labelButtonCount = c.buttons;
        // The gap marks outlive a case, so they are cleared before the next one sets its own.
        v.labelButtonGapAfter.fill(0);
        if (c.breakAfter >= 0) v.labelButtonGapAfter[c.breakAfter] = 1;
        EXPECT_EQ(CursorDisplaysTop(*view), c.top) << c.buttons << " " << c.breakAfter;
    }
}

// Calls DrawLevelMeters directly and samples one pixel column per bar: x = 95 for power, x = 145
// for F0. Both meters run from row 300 at the bottom to row 100 at the top.
class LevelMetersTest : public CursorDisplaysTest {
  protected:
    void SetUp() override {
        CursorDisplaysTest::SetUp();
        view->teleopMode = 1;
        view->clientRect = view->GetClientRect();
        view->Fill(view->clientRect, kBackground);
        // Hundredths of a decibel, so 30 dB.
        myFeatExtr[0].options.powerAfThreshold = 3000;
        view->PanelSpin(1403).SetRange(84, 12);
        view->PanelSpin(1402).SetRange(84, 12);
        // Spin 1403 holds the lower F0 bound and 1402 the upper one, here 40 and 80 semitones.
        view->PanelSpin(1403).SetPos(40);
        view->PanelSpin(1402).SetPos(80);
    }
    gdi::Colour PowerBar(int row) { return view->Pixel(95, row); }
    gdi::Colour F0Bar(int row) { return view->Pixel(145, row); }
    // The bar in column x reaches from its outline at row `top` down to the
    // meter's bottom in `colour`, with the empty meter above it.
    void ExpectBar(int x, int top, gdi::Colour colour) {
        EXPECT_EQ(view->Pixel(x, top - 1), kBackground);
        EXPECT_EQ(view->Pixel(x, top), kBlack);
        EXPECT_EQ(view->Pixel(x, top + 1), colour);
        EXPECT_EQ(view->Pixel(x, 298), colour);
    }
    // Power and F0 are in hundredths of their unit and must fit 16 bits. The frame must lie below
    // the 100 that SetUp allocated.
    void SetFrame(int frame, int power, int f0, int reliability) {
        FeatExtr& rec = myFeatExtr[0];
        rec.power[frame] = static_cast<int16_t>(power);
        rec.f0semitone[frame] = static_cast<int16_t>(f0);
        rec.f0reliability[frame] = static_cast<int16_t>(reliability);
    }
};

TEST_F(LevelMetersTest, ThePowerBarIsRedAboveFiftySixDecibelsAndBlueAboveTheThreshold) {
    const struct {
        int power;
        gdi::Colour colour;
        int top;  // the bar's top row, its outline
    } cases[] = {{5601, kRed, 160},
                 {5600, kBlue, 160},
                 {3001, kBlue, 225},
                 {3000, kPaletteGrey, 225},
                 {9000, kRed, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        SetFrame(10, c.power, 0, 0);
        DrawLevelMeters(*view, 0, 10);
        ExpectBar(95, c.top, c.colour);
    }
    // Nothing at or below 0 dB: the empty meter.
    SetFrame(10, 0, 0, 0);
    // The last case left a full red bar, so this also shows that an old bar is erased.
    DrawLevelMeters(*view, 0, 10);
    EXPECT_EQ(PowerBar(298), kBackground);
    // The threshold line of 30 dB, drawn with the meter's frame.
    EXPECT_EQ(view->Pixel(82, 225), kBlack);
}

TEST_F(LevelMetersTest, TheF0BarShowsOnlyReliableFramesWithinTheRange) {
    const struct {
        int f0;
        int reliability;
        gdi::Colour colour;
        int top;  // the bar's top row, its outline
    } cases[] = {{6000, 11, kBlue, 200}, {9000, 14, kRed, 100}, {3000, 11, kPaletteGrey, 290}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.f0);
        SetFrame(10, 0, c.f0, c.reliability);
        DrawLevelMeters(*view, 0, 10);
        ExpectBar(145, c.top, c.colour);
    }
    // A reliability code of 10 or less leaves the bar empty.
    SetFrame(10, 0, 6000, 10);
    DrawLevelMeters(*view, 0, 10);
    for (int row : {150, 201, 298}) EXPECT_EQ(F0Bar(row), kBackground) << row;
}

TEST_F(LevelMetersTest, AnEmptyF0RangeDividesNothingAndAnInvertedOneIsSetBack) {
    view->PanelSpin(1402).SetPos(40);  // lo = hi
    SetFrame(10, 0, 4000, 12);
    DrawLevelMeters(*view, 0, 10);
    // With both bounds at 40, a value equal to them gives the stub at the bottom, and one just
    // above fills the meter.
    EXPECT_EQ(F0Bar(295), kPaletteGrey);
    SetFrame(10, 0, 4001, 12);
    DrawLevelMeters(*view, 0, 10);
    EXPECT_EQ(F0Bar(101), kRed);

    // The range of the last paint is what an inverted setting falls back to. The bound returns as
    // 70.5, while the spin, which holds whole numbers, shows 70.
    view->lastPaint.f0Range = ValueRange{40.0f, 70.5f};
    view->PanelSpin(1402).SetPos(30);  // below the lower bound
    DrawLevelMeters(*view, 0, 10);
    EXPECT_EQ(view->f0RangeHigh, 70.5f);
    EXPECT_EQ(view->PanelSpin(1402).GetPos(), 70);
}

TEST_F(LevelMetersTest, TheMeterFrameIsDrawnOncePerRecord) {
    DrawLevelMeters(*view, 0, 10);
    ASSERT_EQ(view->Pixel(82, 225), kBlack);
    // Wipes the strip with the threshold line. It stays blank after the next draw, because the
    // frame is drawn again only when the record changes.
    view->Fill(gdi::Rect{80, 100, 90, 300}, kBackground);
    DrawLevelMeters(*view, 0, 10);
    EXPECT_EQ(view->Pixel(82, 225), kBackground);
    LoadSignal(1, kLength, [](int) { return 0; });
    ResizeFrameArrays(myFeatExtr[1], kLength / 160);
    myFeatExtr[1].options.powerAfThreshold = 3000;
    DrawLevelMeters(*view, 1, 10);
    EXPECT_EQ(view->Pixel(82, 225), kBlack);
    EXPECT_EQ(meterLastRecord, 1);
    // TearDown empties the frame arrays of record 0 only.
    ResizeFrameArrays(myFeatExtr[1], 0);
}

}  // namespace
}  // namespace kelvora
