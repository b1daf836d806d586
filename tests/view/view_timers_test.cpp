// The view's timers, each tick called directly, on a clock the tests step and
// with the recording sound backend.
#include "view/wiring/view_timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "paint/panels/cursor_line.h"
#include "paint/state/palette.h"
#include "paint/state/view_globals.h"
#include "platform/audio/recording_device.h"
#include "platform/clock/clock.h"
#include "platform/recording_fixture.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/commands/audio_player.h"
#include "view/commands/play_commands.h"
#include "view/labels/edit_panels.h"
#include "view/playback_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

// The rate Load gives record 0. One millisecond of playback is 16 samples, and the cursor
// positions expected below follow from that: 250 ms after a start at sample 0 is sample 4000.
constexpr int kTimersRate = 16000;

// Records, label tiers, the microphone array and the playback flags are globals that outlive a
// test. SetUp therefore puts the view on samples 0 to 64000 with nothing playing, and TearDown
// clears what the tests fill in. The tests call OnTimer themselves and read TimerPeriod, which
// gives -1 for a stopped timer.
class ViewTimersTest : public testing::PlaybackTest {
  protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        ui::InstallResponder(&responder);
        view->viewStart = 0;
        view->viewEnd = view->viewLength = 64000;
        playing = 0;
        nSignal = 1;
        lastFollowedSegment = 0;
        // Timer 1 starts out stopped, so a test that finds it running knows its own steps set it.
        view->KillTimer(kPlayTimer);
    }
    void TearDown() override {
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        segListCount = 0;
        PlaybackTest::TearDown();
        // The responder is a member of this fixture, so the installed pointer has to go before the
        // object does. It stays in place through the base class's teardown.
        ui::InstallResponder(nullptr);
        // Eight records, because the array test marks records up to index 7 as busy. A busy flag
        // left set would keep the worker timers of a later test running.
        for (int k = 0; k < 8; ++k) {
            myFeatExtr[k].busy = 0;
            myFeatExtr[k].nChannels = 0;
            myFeatExtr[k].nstotal = 0;
            myFeatExtr[k].options.powerThreshold = kEstimatedPowerThreshold;
        }
        myMicArray.Destroy();
        numArrays = curArray = 0;
        icsRunState = 0;
        nSignal = 1;
        playStart = playEnd = 0;
        audioPlayerDelay = 0;
    }

    // Record 0 holds n samples of a pattern at 16 kHz.
    static FeatExtr& Load(int n) {
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, static_cast<float>(kTimersRate));
        rec.nChannels = 1;
        rec.nstotal = n;
        // The buffer is 100 zero samples longer than nstotal, so the end of the signal has to be
        // taken from nstotal and not from the size of the buffer.
        rec.samples = FrameTrack(static_cast<size_t>(n) + 100, 0);
        // The ramp starts again every 3000 samples: sample 2999 holds 2999 and sample 3000 holds
        // 0. The values fit into 16 bits, and sound played from a slightly wrong offset does not
        // match its slice.
        for (int i = 0; i < n; ++i)
            rec.samples[static_cast<size_t>(i)] = static_cast<int16_t>(i % 3000);
        return rec;
    }
    // Playback of start..end whose cursor clock starts now; timer 1 runs.
    void Playing(int start, int end) {
        // This sets only the state that a tick reads and starts no sound, so a test can also give
        // a range that reaches past the signal.
        playStart = start;
        playEnd = end;
        playing = 1;
        view->playStartMs = clock.Now();
        view->SetTimer(kPlayTimer, 10);
    }
    // One tick of timer 1 at e ms after playStartMs.
    void TickAt(int64_t e) {
        // The time is set absolutely from playStartMs, not added to the clock. The same e can
        // therefore be ticked several times, and a negative e is a moment before the cursor starts
        // to move.
        clock.Set(view->playStartMs + e);
        // A failed ASSERT returns from this helper only; the calling test goes on to its next
        // line.
        ASSERT_TRUE(audio::recording::WaitIdle());  // the sound has caught up
        view->OnTimer(kPlayTimer);
    }
    static std::vector<int16_t> Slice(const FeatExtr& rec, int first, int last) {
        return {rec.samples.begin() + first, rec.samples.begin() + last};
    }
    // Counts the recorded calls that begin with the prefix, since rfind with position 0 can match
    // only at the front. "panels" thus also counts calls such as "panels 302".
    int Count(const std::string& prefix) const {
        return static_cast<int>(
            std::count_if(links->calls.begin(), links->calls.end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    std::string Status() const { return frame->StatusText(ui::kPaneMessage); }

    ui::ScriptedResponder responder;
};

// --- Timer 1

TEST_F(ViewTimersTest, AHalfSecondSelectionPlaysUntil550MsAndThenEnds) {
    const FeatExtr& rec = Load(32000);
    view->selection.markStart = 1000;
    view->selection.markEnd = 9000;  // 0.5 s
    OnPlaySelection(*view);
    ASSERT_EQ(playing, 1);
    // The 8000 samples last 500 ms, and playback ends 50 ms after that. At 549 ms the clock alone
    // would put the cursor at 1000 + 549 * 16 = 9784, so it has to be held at the selection's end.
    TickAt(549);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(view->TimerPeriod(kPlayTimer), 10);
    EXPECT_EQ(view->cursorSample, 9000);  // held at the end

    TickAt(550);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(view->TimerPeriod(kPlayTimer), -1);
    EXPECT_EQ(view->playSelectionOnce, 0);
    EXPECT_EQ(Played(0), Slice(rec, 1000, 9000));
    // One playback accounts for two streams here, with its samples in stream 0. A repeat would
    // open more, which is why the repeat tests look for their second sound at index 2.
    EXPECT_EQ(Streams(), 2u);  // no repeat
}

TEST_F(ViewTimersTest, PlayingSetToZeroEndsPlaybackAndCutsTheSound) {
    const FeatExtr& rec = Load(32000);
    view->selection.markStart = 0;
    view->selection.markEnd = 32000;  // 2 s
    OnPlaySelection(*view);
    Step(300);
    playing = 0;  // as a stop elsewhere leaves it
    view->OnTimer(kPlayTimer);
    EXPECT_EQ(view->TimerPeriod(kPlayTimer), -1);
    // How much was heard before the cut is not fixed. The test asks for a part that is neither
    // empty nor complete and that matches the record from sample 0, where the selection starts.
    const std::vector<int16_t> played = Played(0);
    EXPECT_GT(played.size(), 0u);
    EXPECT_LT(played.size(), 32000u);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), rec.samples.begin()));
}

TEST_F(ViewTimersTest, TheCursorStaysAtTheStartDuringTheLeadInAndThenFollowsTheClock) {
    Load(100000);
    Playing(1000, 90000);
    // The start lies 250 ms ahead, so e = -250 is the present moment. Without a lower limit that
    // tick would give 1000 - 250 * 16 = -3000; the cursor has to wait at 1000 until e passes 0.
    view->playStartMs = clock.Now() + 200 + 50;  // "[audio player delay]" 200 ms
    const struct {
        int64_t e;
        int cursor;
    } cases[] = {{-250, 1000}, {-1, 1000}, {0, 1000}, {100, 1000 + 1600}, {1000, 17000}};
    for (const auto& c : cases) {
        TickAt(c.e);
        EXPECT_EQ(view->cursorSample, c.cursor) << c.e;
        EXPECT_EQ(links->calls.back(), "cursor " + std::to_string(c.cursor)) << c.e;
    }
    EXPECT_EQ(view->cursorPaintReason, kPaintPlayCursor);
}

TEST_F(ViewTimersTest, TheCursorStopsBeforeTheEndOfTheSignal) {
    Load(10000);
    Playing(0, 20000);  // a range past the signal's end
    TickAt(1000);       // p = 16000
    // The range's end at 20000 does not hold back p = 16000, so the limit seen here is the
    // signal's own last index, 10000 - 1.
    EXPECT_EQ(view->cursorSample, 9999);
}

TEST_F(ViewTimersTest, PlayingIntoTheLastTenthPagesTheView) {
    Load(300000);
    Playing(0, 200000);
    view->redrawAll = 0;
    links->calls.clear();
    TickAt(3500);  // p = 56000: not yet in the last tenth
    EXPECT_EQ(view->viewStart, 0);
    EXPECT_EQ(Count("panels"), 0);
    // The last tenth of the view 0 to 64000 begins at 57600, and reaching it exactly is enough.
    // The view moves on by eight tenths of its length, 51200, and keeps that length, which leaves
    // the cursor 6400 samples, one tenth, into the new page.
    TickAt(3600);  // p = 57600
    EXPECT_EQ(view->viewStart, 51200);
    EXPECT_EQ(view->viewEnd, 115200);
    EXPECT_EQ(view->viewLength, 64000);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_EQ(Count("panels"), 1);
}

TEST_F(ViewTimersTest, AViewThatEndsAtTheSignalsEndNeverPages) {
    Load(64000);
    Playing(0, 64000);
    links->calls.clear();
    // These ticks put p at 57600, 62400 and 63984, all in the last tenth, where a longer signal
    // would page. Here the view's end is already the signal's end, so there is nothing further to
    // show.
    for (int64_t e : {3600, 3900, 3999}) TickAt(e);
    EXPECT_EQ(view->viewStart, 0);
    EXPECT_EQ(view->viewEnd, 64000);
    EXPECT_EQ(Count("panels"), 0);
}

TEST_F(ViewTimersTest, TwoTicksLeaveOneXorLineWhichAnEraseRemoves) {
    Load(64000);
    view->showWaveform = 1;
    // The view's 64000 samples spread over 640 pixels from x = 30, so the line for sample p stands
    // at x = 30 + p / 100.
    view->panelRects[kSlotWaveform] = {30, 100, 640, 40};  // 100 samples per pixel
    // The view's start-up left it one row high.
    frame->MoveWindow(0, 30, 1200, 400);
    ui::PumpMessages(10);
    gdi::Dc& dc = view->ClientDc();
    // The image below reads rows down to 145, so the window must really have grown before any
    // pixel is compared.
    ASSERT_GT(dc.Height(), 150);
    // Columns 60..120 of the waveform's rows, and a little above and below.
    auto image = [&] {
        std::vector<gdi::Colour> pixels;
        for (int x = 60; x <= 120; ++x) {
            for (int y = 55; y <= 145; ++y) pixels.push_back(dc.GetPixel(x, y));
        }
        return pixels;
    };
    // The image is stored column by column with 91 rows each, 55 to 145, so i / 91 gives the
    // column. Changed pixels of one column follow each other, and comparing with the last entry is
    // enough to list it once.
    auto changedColumns = [&](const std::vector<gdi::Colour>& before) {
        const std::vector<gdi::Colour> now = image();
        std::vector<int> columns;
        for (size_t i = 0; i < now.size(); ++i) {
            const int x = 60 + static_cast<int>(i / 91);
            if (now[i] != before[i] && (columns.empty() || columns.back() != x))
                columns.push_back(x);
        }
        return columns;
    };
    const std::vector<gdi::Colour> before = image();
    Playing(0, 64000);
    TickAt(250);  // p = 4000: x = 70
    // The second tick has to draw the line at 70 once more, which removes it under XOR, before it
    // draws the one at 110. If it left that out, both columns would differ from the first image.
    TickAt(500);  // p = 8000: x = 110
    EXPECT_EQ(view->lastCursorX, 110);
    EXPECT_EQ(changedColumns(before), std::vector<int>{110});
    EXPECT_EQ(dc.GetRop2(), gdi::Rop2::kCopyPen);  // the raster operation is put back

    // Drawing the same line twice with XOR gives back the old pixels. This works only with the
    // same pen and column, and the raster operation has to be set around the call.
    dc.SetRop2(gdi::Rop2::kXorPen);
    DrawCursorLine(*view, view->lastCursorX, penYellow1, dc, 0);
    dc.SetRop2(gdi::Rop2::kCopyPen);
    EXPECT_TRUE(changedColumns(before).empty());
}

TEST_F(ViewTimersTest, WithTheTimeBarEachTickWritesTheTimeLineOfTheClock) {
    Load(64000);
    view->panelRects[kSlotWaveform] = {30, 200, 640, 40};
    frame->MoveWindow(0, 30, 1200, 400);
    ui::PumpMessages(10);
    gdi::Dc& dc = view->ClientDc();
    // The line's rows: its baseline 30 below the top of the time line.
    auto rows = [&] {
        std::vector<gdi::Colour> pixels;
        for (int y = view->layoutY + 18; y <= view->layoutY + 33; ++y)
            for (int x = 30; x < 600; ++x) pixels.push_back(dc.GetPixel(x, y));
        return pixels;
    };
    Playing(0, 64000);
    view->showLabelTiers = 0;
    TickAt(250);
    view->showLabelTiers = 1;
    view->timeBarHeight = 0;
    view->layoutY = 0;
    view->layoutY = 10;
    // Taken after layoutY is set, because rows() reads layoutY at each call: with 10 it covers
    // rows 28 to 43. The tick must leave layoutY alone, or the later images would show other rows.
    const std::vector<gdi::Colour> before = rows();
    TickAt(500);
    EXPECT_EQ(view->layoutY, 10);  // without list, edit area and time bar
    EXPECT_NE(rows(), before);
    const std::vector<gdi::Colour> at500 = rows();
    TickAt(750);
    EXPECT_NE(rows(), at500);  // the time moved on
}

// The 800 samples last 50 ms, so the end falls due at exactly 100 ms. The tick that sees it starts
// the same range again, and both the playing flag and timer 1 stay on.
TEST_F(ViewTimersTest, RepeatModePlaysTheRangeAgainAfterTheEnd) {
    const FeatExtr& rec = Load(20000);
    view->playRepeat = 1;
    view->selection.markStart = 100;
    view->selection.markEnd = 900;
    OnPlaySelection(*view);
    TickAt(100);  // 50 ms of sound plus the margin
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(view->TimerPeriod(kPlayTimer), 10);
    EXPECT_EQ(Played(0), Slice(rec, 100, 900));
    EXPECT_EQ(Played(2), Slice(rec, 100, 900));
}

TEST_F(ViewTimersTest, RepeatInContinuousModeStartsAgainFromSampleZero) {
    const FeatExtr& rec = Load(4000);
    view->playRepeat = 1;
    view->playContinuous = 1;
    view->cursorSample = 3000;
    OnPlaySelection(*view);  // 3000..4000
    // The 1000 samples last 62.5 ms, which with the 50 ms margin makes 112.5. Playback already
    // ends at 112, so the half millisecond is dropped from the length.
    TickAt(111);             // 62.5 ms of sound plus the margin: not yet
    EXPECT_EQ(playStart, 3000);
    TickAt(112);
    EXPECT_EQ(playing, 1);
    // The repeat does not return to the cursor's old place at 3000: the new range is the whole
    // signal, 0 to 4000.
    EXPECT_EQ(playStart, 0);
    EXPECT_EQ(playEnd, 4000);
    EXPECT_EQ(Played(0), Slice(rec, 3000, 4000));
    EXPECT_EQ(Played(2), Slice(rec, 0, 4000));
}

// --- Timer 1: continuous play follows the segments.

class FollowTest : public ViewTimersTest {
  protected:
    // One tier whose labels list in this order.
    static void Tier(const std::vector<std::pair<float, float>>& segments) {
        LabelTier& tier = labelTiers[0];
        tier.Allocate(static_cast<int>(segments.size()) + 2);
        // Inserting at nLabels appends, so the list keeps the order given here even where the
        // labels overlap in time.
        for (const auto& [ti, tf] : segments) tier.InsertLabel(ti, tf, tier.nLabels, "rec");
        nLabelTiers = 1;
        curLabelTier = 0;
    }
    // Follows sample p directly, without a clock or a tick, and returns the selection that
    // results; 39999 is the result when no entry holds p.
    int FollowAt(int p) {
        FollowSegmentAt(*view, p);
        return view->selectedSegment;
    }
};

TEST_F(FollowTest, TheLastOverlappingEntryHoldingTheCursorIsSelected) {
    Load(100000);
    // In samples the labels run 0 to 16000, 8000 to 32000, 12800 to 24000, 48000 to 64000 and
    // 56000 to 80000. Sample 59200 lies in both of the last two, yet entry 3 is selected; 72000
    // lies in the last alone and selects it.
    Tier({{0.0f, 1.0f}, {0.5f, 2.0f}, {0.8f, 1.5f}, {3.0f, 4.0f}, {3.5f, 5.0f}});
    const struct {
        int p;
        int selected;
    } cases[] = {
        {4000, 0},       // only the first holds it
        {14400, 2},      // 0.9 s: all of the first three; the last of them wins
        {19200, 2},      // 1.2 s: the second and the third
        {28000, 1},      // 1.75 s: the second alone
        {40000, 39999},  // 2.5 s: a gap
        {59200, 3},      // 3.7 s: the list's last entry is not looked at
        {72000, 4},      // 4.5 s: the last entry alone
        {16000, 2},      // on the first one's end: only the second and third hold it
    };
    // The cases share one view, so each starts from whatever the case before it left selected.
    for (const auto& c : cases) EXPECT_EQ(FollowAt(c.p), c.selected) << c.p;
}

TEST_F(FollowTest, ANewSegmentRepaintsOnceAndScrollsTheGridToIt) {
    Load(100000);
    std::vector<std::pair<float, float>> segments;
    // Each label is 0.1 s or 1600 samples long, so entry k covers 1600 * k to 1600 * (k + 1):
    // sample 8100 lies in entry 5 and sample 16800 in entry 10.
    for (int i = 0; i < 40; ++i) segments.emplace_back(0.1f * i, 0.1f * i + 0.1f);
    Tier(segments);
    view->firstListRow = 0;
    view->lastListRow = 9;  // ten rows shown
    links->calls.clear();
    EXPECT_EQ(FollowAt(800), 0);  // 0.05 s: already the followed entry
    EXPECT_EQ(Count("edit"), 0);
    EXPECT_EQ(FollowAt(8000), 39999);  // the boundary of entries 4 and 5 lies in neither
    EXPECT_EQ(FollowAt(8100), 5);
    EXPECT_EQ(FollowAt(8800), 5);
    // One repaint for four calls: entry 0 was already the followed one, the boundary at 8000
    // selects nothing, 8100 brings entry 5, and 8800 is still in it.
    EXPECT_EQ(Count("edit"), 1);
    EXPECT_EQ(Count("panels"), 1);
    EXPECT_EQ(lastFollowedSegment, 5);
    EXPECT_EQ(view->firstListRow, 0);
    EXPECT_EQ(FollowAt(16800), 10);  // below the rows shown
    // The grid scrolls so that one row stays visible above the selected one: 10 - 1 here, and 5 -
    // 1 when it comes from below the entry.
    EXPECT_EQ(view->firstListRow, 9);
    view->firstListRow = 20;
    EXPECT_EQ(FollowAt(8800), 5);  // above them
    EXPECT_EQ(view->firstListRow, 4);
}

TEST_F(FollowTest, ATickFollowsOnlyInContinuousPlayOfTheWholeSignal) {
    Load(100000);
    Tier({{0.0f, 1.0f}, {2.0f, 3.0f}, {4.0f, 5.0f}});
    // Seven is no entry of this tier, so it survives only while ticks do not follow the segments.
    // Both conditions are tried in turn, and the last tick finds 2.5 s inside entry 1, from 2 to 3
    // s.
    view->selectedSegment = 7;
    Playing(0, 100000);
    TickAt(2500);  // p = 40000
    EXPECT_EQ(view->selectedSegment, 7);
    view->playContinuous = 1;
    view->playSelectionOnce = 1;
    TickAt(2500);
    EXPECT_EQ(view->selectedSegment, 7);
    view->playSelectionOnce = 0;
    TickAt(2500);
    EXPECT_EQ(view->selectedSegment, 1);
}

TEST_F(FollowTest, ALongMergedListIsReportedOncePerPlayback) {
    Load(100000);
    // Neither tier is long enough alone; multiLabelMode merges the two lists of 5000 labels into
    // 10000 entries, and building that list raises the message.
    for (int t = 0; t < 2; ++t) {
        LabelTier& tier = labelTiers[t];
        tier.Allocate(6000);
        for (int i = 0; i < 5000; ++i) tier.InsertLabel(0.001f * i, 0.001f * i + 0.001f, i, "r");
    }
    nLabelTiers = 2;
    view->multiLabelMode = 1;
    view->playContinuous = 1;
    Playing(0, 100000);
    for (int64_t e : {100, 110, 120}) TickAt(e);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "error: redraw edit panels: j>10000");
    // Outside playback each build reports it.
    playing = 0;
    BuildSegmentList(*view);
    EXPECT_EQ(responder.Questions().size(), 2u);
}

// --- Timers 2 and 3

class WorkerTimersTest : public ViewTimersTest {
  protected:
    void SetUp() override {
        ViewTimersTest::SetUp();
        // From this fixed threshold the tests expect the power spins at 25 and -45. The estimated
        // threshold that the base fixture restores would leave the spins untouched.
        myFeatExtr[0].options.powerThreshold = -2550;
        myFeatExtr[0].options.lipsync.centerF1 = 485.0f;
    }
};

TEST_F(WorkerTimersTest, ExtractionTimerWaitsForRecordsOneAndTwoThenSetsThePowerSpins) {
    view->SetTimer(kExtractionTimer, 6000);
    myFeatExtr[0].busy = 1;
    myFeatExtr[1].busy = 1;
    // The first tick finds both records busy, the second only record 1. Either one must be enough
    // to keep the timer running.
    for (int k = 0; k < 2; ++k) {
        view->OnTimer(kExtractionTimer);
        EXPECT_EQ(view->TimerPeriod(kExtractionTimer), 6000);
        myFeatExtr[k].busy = 0;
    }
    EXPECT_EQ(Count("panels 302"), 2);  // every tick shows the features so far
    view->OnTimer(kExtractionTimer);
    EXPECT_EQ(view->TimerPeriod(kExtractionTimer), -1);
    EXPECT_EQ(view->PanelSpin(1406).GetPos(), 25);
    EXPECT_EQ(view->PanelSpin(1407).GetPos(), -45);
    EXPECT_EQ(Status(), "Parameter extraction finished.");
}

// The timer still reports the end of the extraction; only the writing of the spins depends on a
// fixed threshold. Their positions are read first, since the test assumes no particular values.
TEST_F(WorkerTimersTest, AnAutomaticThresholdLeavesTheSpins) {
    myFeatExtr[0].options.powerThreshold = kEstimatedPowerThreshold;
    const int upper = view->PanelSpin(1406).GetPos();
    const int lower = view->PanelSpin(1407).GetPos();
    view->OnTimer(kExtractionTimer);
    EXPECT_EQ(view->PanelSpin(1406).GetPos(), upper);
    EXPECT_EQ(view->PanelSpin(1407).GetPos(), lower);
    EXPECT_EQ(Status(), "Parameter extraction finished.");
}

TEST_F(WorkerTimersTest, WithAnArrayEveryChannelRecordMustBeIdle) {
    myMicArray.Construct();
    numArrays = 2;
    curArray = 1;
    // The current array has eight channels, so records 0 to 7 all count. Record 7 is the last of
    // them and would be missed by a check of the first two records alone.
    myMicArray[1].signals.assign(8, std::vector<int16_t>(10, 0));
    view->SetTimer(kExtractionTimer, 6000);
    myFeatExtr[7].busy = 1;
    view->OnTimer(kExtractionTimer);
    EXPECT_EQ(view->TimerPeriod(kExtractionTimer), 6000);
    myFeatExtr[7].busy = 0;
    view->OnTimer(kExtractionTimer);
    EXPECT_EQ(view->TimerPeriod(kExtractionTimer), -1);
}

TEST_F(WorkerTimersTest, LoadTimerJoinsTheLoadersAndSetsTheSpins) {
    view->loadThread = StartWorker("loader 0", {}, [] {});
    view->loadThread2 = StartWorker("loader 1", {}, [] {});
    ASSERT_NE(view->loadThread, 0u);
    // The loaders have ended; only record 1's busy flag is left.
    while (WorkerRunning(view->loadThread) || WorkerRunning(view->loadThread2))
        std::this_thread::yield();
    view->SetTimer(kLoadTimer, 5000);
    // Both threads are finished, so this flag alone must hold the timer back and keep the message
    // from appearing.
    myFeatExtr[1].busy = 1;
    links->calls.clear();
    view->OnTimer(kLoadTimer);
    EXPECT_EQ(view->TimerPeriod(kLoadTimer), 5000);
    EXPECT_NE(Status(), "Loading parameters finished.");
    myFeatExtr[1].busy = 0;
    myFeatExtr[1].options.rmsState = 1;  // the loading brought the power family
    view->OnTimer(kLoadTimer);
    EXPECT_EQ(view->TimerPeriod(kLoadTimer), -1);
    // The tick that ends the loading also joins both workers and sets their handles to 0.
    EXPECT_EQ(view->loadThread, 0u);
    EXPECT_EQ(view->loadThread2, 0u);
    EXPECT_EQ(view->PanelSpin(1415).GetPos(), 48);
    EXPECT_EQ(view->PanelSpin(1406).GetPos(), 25);
    EXPECT_EQ(Status(), "Loading parameters finished.");
}

// Timer 10 ends timers 2 and 3 as soon as their workers are done, without
// waiting for their own tick; while a worker is busy it leaves them running.
TEST_F(WorkerTimersTest, TheEndTimerEndsExtractionAndLoadingOnceNoRecordIsBusy) {
    struct Case {
        int timer, period;
        const char* finished;
    };
    const Case cases[] = {{kExtractionTimer, 6000, "Parameter extraction finished."},
                          {kLoadTimer, 5000, "Loading parameters finished."}};
    myFeatExtr[1].options.rmsState = 1;  // a loading brought the power family
    for (const Case& c : cases) {
        SCOPED_TRACE(c.finished);
        // Clears the message, so that one left over from the case before cannot pass for a new
        // one.
        view->SetStatusMessage("");
        view->SetTimer(c.timer, c.period);
        view->SetTimer(kWorkerEndTimer, 250);
        myFeatExtr[1].busy = 1;
        view->OnTimer(kWorkerEndTimer);
        EXPECT_EQ(view->TimerPeriod(c.timer), c.period);
        EXPECT_EQ(view->TimerPeriod(kWorkerEndTimer), 250);
        EXPECT_NE(Status(), c.finished);
        myFeatExtr[1].busy = 0;
        // Timer 10 does the whole work of the other timer's last tick: it stops that timer, writes
        // its message, sets the spins, and then stops itself.
        view->OnTimer(kWorkerEndTimer);
        EXPECT_EQ(view->TimerPeriod(c.timer), -1);
        EXPECT_EQ(view->TimerPeriod(kWorkerEndTimer), -1);
        EXPECT_EQ(Status(), c.finished);
        EXPECT_EQ(view->PanelSpin(1406).GetPos(), 25);
    }
    // A loading ended otherwise (a tier closed) leaves nothing to end.
    view->SetTimer(kWorkerEndTimer, 250);
    view->SetStatusMessage("");
    // With timers 2 and 3 both stopped, timer 10 only stops itself and announces nothing.
    view->OnTimer(kWorkerEndTimer);
    EXPECT_EQ(view->TimerPeriod(kWorkerEndTimer), -1);
    EXPECT_EQ(Status(), "");
}

// --- Timer 8

TEST_F(ViewTimersTest, InterChannelTimerShowsTheChannelUntilTheJobEnds) {
    Load(100);
    myMicArray.Construct();
    numArrays = 1;
    MicArray& array = myMicArray[0];
    // Load(100) leaves record 0 a buffer of 200 samples, so the tick has to enlarge it before it
    // can copy the 500 samples of the channel.
    array.nstotal = 500;  // longer than record 0
    array.signals.assign(2, std::vector<int16_t>(500, 0));
    // Channel 0 stays silent and channel 1 gets a ramp, so a match shows that the channel of
    // nSignal was copied: nSignal counts from 1, and 2 means signals[1].
    for (int i = 0; i < 500; ++i)
        array.signals[1][static_cast<size_t>(i)] = static_cast<int16_t>(i);
    nSignal = 2;
    icsRunState = 1;
    view->SetTimer(kInterChannelTimer, 4000);
    view->OnTimer(kInterChannelTimer);
    const FeatExtr& rec = myFeatExtr[0];
    // Has to come before the comparison, which would otherwise read past the end of a buffer that
    // had not grown.
    ASSERT_GE(rec.samples.size(), 500u);
    EXPECT_TRUE(std::equal(array.signals[1].begin(), array.signals[1].end(), rec.samples.begin()));
    EXPECT_EQ(view->soundLocMapDirty, 1);
    EXPECT_EQ(Status(), "Processing inter-channel suppression ...");
    EXPECT_EQ(view->TimerPeriod(kInterChannelTimer), 4000);
    icsRunState = 0;
    view->OnTimer(kInterChannelTimer);
    EXPECT_EQ(view->TimerPeriod(kInterChannelTimer), -1);
    EXPECT_EQ(Status(), "Inter-channel suppression finished.");
}

// --- Timer 9

TEST_F(ViewTimersTest, LongPressFiresOnlyWhileTheButtonIsHeld) {
    // The timer runs once in either case. A button released in the meantime stops it just the same
    // but leaves longPressFired at 0.
    for (int down : {1, 0}) {
        view->mouseDown = down;
        view->longPressFired = 0;
        view->SetTimer(kLongPressTimer, 1000);
        view->OnTimer(kLongPressTimer);
        EXPECT_EQ(view->longPressFired, down);
        EXPECT_EQ(view->TimerPeriod(kLongPressTimer), -1);
    }
    view->mouseDown = 0;
}

}  // namespace
}  // namespace kelvora
