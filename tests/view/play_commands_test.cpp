// The playback commands in a view on the offscreen platform, playing through
// the recording sound backend on a clock the tests step.
#include "view/commands/play_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/residual_signal.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "online/streams/play_selection.h"
#include "online/test_robot.h"
#include "paint/state/view_globals.h"
#include "platform/audio/recording_device.h"
#include "platform/recording_fixture.h"
#include "platform/timer/manual_timer_driver.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/motion_entries.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"
#include "view/commands/audio_player.h"
#include "view/playback_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

// Load gives its records this rate, so 16 samples are 1 ms, a frame of 160 samples is 10 ms, and a
// label at 0.1 s starts at sample 1600.
constexpr int kPlayRate = 16000;

// n distinct samples from `from` on, wrapping within the 16-bit range.
FrameTrack Pattern(int n, int from) {
    // 100 zeros follow the n pattern samples, so a range that runs a little past the signal's end
    // yields silence instead of more pattern.
    FrameTrack v(static_cast<size_t>(n) + 100, 0);
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>((from + i * 7) % 30000);
    return v;
}

// `last` is exclusive, and both bounds must lie within the track, since nothing is checked here.
std::vector<int16_t> Slice(const FrameTrack& v, int first, int last) {
    return {v.begin() + first, v.begin() + last};
}

// Waits, processing window messages, until `done` holds; false after 10 s.
bool WaitFor(const std::function<bool()>& done) {
    // The limit is real time from steady_clock and does not depend on the stepped playback clock.
    // The condition is tested before the limit, so one that already holds returns true without
    // pumping.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        ui::PumpMessages(1);
    }
    return true;
}

// Loads patterned records, dispatches commands to the view as its keys and buttons would, and
// steps the playback clock while window messages are handled. Each play on the sound card opens
// two recorded streams, an even one with mono samples and an odd one with interleaved stereo, so
// the k-th play, counted from 0, is found in Played(2 * k) and Played(2 * k + 1). Records, label
// tiers and play settings are globals, which TearDown puts back for the next test.
class PlayCommandsTest : public testing::PlaybackTest {
  protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        // The view starts out showing samples 0 to 64000, which is 4 s at 16 kHz. The scrolling
        // test counts on this length.
        view->viewStart = 0;
        view->viewEnd = view->viewLength = 64000;
        playing = 0;
    }
    void TearDown() override {
        // Ended first, so that no sequence worker is still running while the tiers, the segment
        // list and the records are cleared.
        StopAndJoinWorker(view->sequenceThread);
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
        }
        nLabelTiers = 0;
        segListCount = 0;
        PlaybackTest::TearDown();
        // Zero counts mark the records as not loaded. Tests that need a missing second record, or
        // no waveform at all, depend on this after a test that loaded some. The sample buffers
        // themselves are left until the next Load replaces them.
        for (int k = 0; k < 3; ++k) {
            myFeatExtr[k].nChannels = 0;
            myFeatExtr[k].nstotal = 0;
        }
        playStart = playEnd = 0;
        audioPlayerDelay = 0;
        pauseDuration = 0.0f;
        playChannelMode = 1;
        playerBalance = 0;
    }

    // Record k (from 1) holds a mono signal of n samples; its second channel
    // holds another pattern.
    static FeatExtr& Load(int k, int n, int from) {
        // k counts from 1 while the array counts from 0. The returned reference points into the
        // global array, so it stays usable for the whole test and shows what a command writes into
        // the record.
        FeatExtr& rec = myFeatExtr[k - 1];
        SetAnalysisGeometry(rec, static_cast<float>(kPlayRate));
        rec.nChannels = 1;
        rec.nstotal = n;
        rec.samples = Pattern(n, from);
        // Starting 5000 further on makes the second channel differ from the first at the same
        // index, so playing the wrong channel fails the comparison.
        rec.samples2 = Pattern(n, from + 5000);
        return rec;
    }
    // A failed ASSERT leaves only this helper, so the calling test goes on after an id that was
    // not dispatched.
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }

    // Moves the clock 1 ms at a time until `done` holds. The sequence player
    // reads the clock after it has queued an entry, so one step of an entry's
    // duration could come before its wait began.
    bool AdvanceUntil(const std::function<bool()>& done) {
        // Returning false after each step lets WaitFor handle messages and test the condition
        // again before the next millisecond. Its limit of 10 s of real time applies here too.
        return WaitFor([&] {
            if (done()) return true;
            clock.Advance(1);
            return false;
        });
    }
    bool AdvanceUntilStreams(size_t n) {
        // At least n streams, not exactly n. As each play opens two, waiting for entry k of a
        // sequence means asking for 2 * (k + 1).
        return AdvanceUntil([n] { return Streams() >= n; });
    }
    bool AdvanceUntilEnded(WorkerId worker) {
        return AdvanceUntil([worker] { return !WorkerRunning(worker); });
    }
    // recsound with its output peer connected to a test player that
    // `server` accepts, at 16 kHz with 10 ms frames of one channel; record 0 plays.
    RecSound& EngineWithPlayer(int format, testing::ScriptedPeer& player) {
        // Remembers whether recsound was built here, so that ReleasePlayerEngine destroys it only
        // in that case and leaves an engine that already existed.
        builtEngine_ = !recsound.Exists();
        if (builtEngine_) recsound.Construct();
        RecSound& engine = *recsound;
        // The connection has to be made before TakeClient, which hands over the accepted end of
        // it. The engine then writes to one end and the test reads from the other.
        engine.output.sock = testing::ConnectFrom(testing::kLoopback1, server_.Port());
        player = testing::ScriptedPeer(server_.TakeClient());
        engine.output.format = format;
        // Set by hand, because the socket was connected here and not by the engine itself.
        engine.output.connected = 1;
        engine.channel = 0;
        engine.sampleRate = static_cast<float>(kPlayRate);
        engine.outputChannels = 1;
        // 160 samples of two bytes are the 320 bytes below. With a 4-byte header this makes the
        // 324-byte packets that the tests read.
        engine.frameSamples = 160;
        engine.frameBytes = 320;
        return engine;
    }
    // Closes the sockets before the engine goes, and clears the flags in case the engine existed
    // before and lives on.
    void ReleasePlayerEngine() {
        CloseEndpointSockets(recsound->output);
        recsound->output.connected = 0;
        recsound->inputAsynchronous = 0;
        if (builtEngine_) recsound.Destroy();
    }
    testing::LoopbackAcceptor server_;
    bool builtEngine_ = false;

    // Label tier 0 with the given segments, listed in order in the segment list.
    static void SegmentList(const std::vector<std::pair<float, float>>& segments) {
        // The segment list is a pair of parallel arrays: entry i names a tier in segListTier and a
        // label of that tier in segListSeg. Here entry i is simply label i of tier 0.
        LabelTier& tier = labelTiers[0];
        tier.Allocate(static_cast<int>(segments.size()) + 2);
        // Passing the current label count as the position appends each label, so the tier keeps
        // the order of the given segments.
        for (const auto& [ti, tf] : segments) tier.InsertLabel(ti, tf, tier.nLabels, "rec");
        tier.modified = 0;
        nLabelTiers = 1;
        segListCount = tier.nLabels;
        for (int i = 0; i < tier.nLabels; ++i) {
            segListTier[static_cast<size_t>(i)] = 0;
            segListSeg[static_cast<size_t>(i)] = i;
        }
    }
};

TEST_F(PlayCommandsTest, EnterPlaysTheMarkAndEnterAgainStops) {
    const FeatExtr& rec = Load(1, 20000, 3);
    view->selection.markStart = 100;
    view->selection.markEnd = 900;
    Command(kIdPlaySelectionKey);
    EXPECT_EQ(playing, 1);
    // The start time is 1050 plus the player delay, which is 0 here. The next test sets a delay of
    // 200 and gets 1250.
    EXPECT_EQ(view->playStartMs, 1000 + 50);
    // Timer 1 runs: the cursor stands at the start during the lead-in.
    EXPECT_TRUE(WaitFor([&] {
        return std::find(links->calls.begin(), links->calls.end(), "cursor 100") !=
               links->calls.end();
    }));
    // The mark's end is exclusive, so 100 to 900 plays 800 samples.
    EXPECT_EQ(Played(0), Slice(rec.samples, 100, 900));

    Command(kIdPlaySelectionKey);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(Streams(), 2u);   // stopped, nothing new queued
    Command(kIdPlaySelection);  // the toolbar button plays again
    EXPECT_EQ(playing, 1);
    // Streams 0 and 1 belong to the first play, so the second one begins at index 2.
    EXPECT_EQ(Played(2), Slice(rec.samples, 100, 900));
}

TEST_F(PlayCommandsTest, F1WhilePlayingStopsAndQueuesANewBlock) {
    const FeatExtr& rec = Load(1, 40000, 11);
    view->selection.markStart = 0;
    view->selection.markEnd = 32000;
    // A delay of 200 ms becomes 3200 zero samples ahead of the sound, 16 for each millisecond.
    audioPlayerDelay = 200;
    Command(kIdPlayChannel1);
    EXPECT_EQ(view->playStartMs, 1000 + 200 + 50);  // no wait before the timer
    Step(300);
    // Unlike the Enter key, F1 during playback starts over: the old block is cut off and a
    // complete new one is queued, again with its lead-in of silence.
    Command(kIdPlayChannel1);
    EXPECT_EQ(playing, 1);
    // Played to its end, the first block would hold 3200 + 32000 samples. Only 300 ms have passed
    // since it was queued, so it must be shorter.
    const std::vector<int16_t> first = Played(0);
    EXPECT_LT(first.size(), 3200u + 32000u);  // cut by the restart
    std::vector<int16_t> expected(3200, 0);
    const std::vector<int16_t> range = Slice(rec.samples, 0, 32000);
    expected.insert(expected.end(), range.begin(), range.end());
    EXPECT_EQ(Played(2), expected);
}

TEST_F(PlayCommandsTest, ContinuousModeFromACursorPastTheEndPlaysTheWholeSignal) {
    const FeatExtr& rec = Load(1, 5000, 1);
    view->playContinuous = 1;
    // The cursor lies three samples past the signal's 5000, so it goes back to 0. The mark is set
    // as well to show that continuous mode ignores it and plays on to the end of the signal.
    view->cursorSample = 5003;
    view->selection.markStart = 100;
    view->selection.markEnd = 200;
    Command(kIdPlaySelectionKey);
    EXPECT_EQ(view->cursorSample, 0);
    EXPECT_EQ(playStart, 0);
    EXPECT_EQ(playEnd, 5000);
    EXPECT_EQ(Played(0), Slice(rec.samples, 0, 5000));
}

TEST_F(PlayCommandsTest, AMarkOutsideTheViewMovesTheView) {
    Load(1, 200000, 1);
    struct Case {
        int markStart, markEnd;
        int viewStart, viewEnd;
    };
    // The moved view starts a tenth of its length before the mark: 100000 - 6400 = 93600. For
    // 190000 that start would put the end at 247600, past the signal, so the view becomes 136000
    // to 200000. For 3000 the start would be negative and becomes 0.
    const Case cases[] = {
        {100000, 110000, 93600, 157600},
        {190000, 199000, 136000, 200000},  // the view ends at the signal's end
        {3000, 70000, 0, 64000},
        {1000, 2000, 0, 64000},  // inside: the view stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markStart);
        view->viewStart = 0;
        view->viewEnd = view->viewLength = 64000;
        // Cleared for each case, so the check after the loop sees only what the last case did.
        view->redrawAll = 0;
        view->selection.markStart = c.markStart;
        view->selection.markEnd = c.markEnd;
        Command(kIdPlaySelectionKey);
        EXPECT_EQ(view->viewStart, c.viewStart);
        EXPECT_EQ(view->viewEnd, c.viewEnd);
        EXPECT_EQ(view->viewLength, 64000);
        EXPECT_EQ(playStart, c.markStart);
        // Enter acts as a toggle, so without this stop the next case's key press would end the
        // playback instead of starting it.
        Command(kIdStop);
    }
    EXPECT_EQ(view->redrawAll, 0);  // the last mark lay inside: no repaint
}

TEST_F(PlayCommandsTest, F1InContinuousModeStartsAtTheSelectedSegment) {
    Load(1, 16000, 1);
    // At 16 kHz the two segments start at samples 1600 and 8000. A selected entry replaces the
    // mark as the starting point, and playback runs on to the signal's end at 16000.
    SegmentList({{0.1f, 0.2f}, {0.5f, 0.6f}});
    view->playContinuous = 1;
    view->selection.markStart = 320;
    view->selection.markEnd = 640;
    struct Case {
        int selected;
        int playStart;
    };
    // Values above 39997 and negative ones name no entry; 2 lies past the list.
    const Case cases[] = {{0, 1600}, {1, 8000}, {2, 320}, {-1, 320}, {39998, 320}, {39999, 320}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        view->selectedSegment = c.selected;
        Command(kIdPlayChannel1);
        EXPECT_EQ(playStart, c.playStart);
        EXPECT_EQ(playEnd, 16000);
        Command(kIdStop);
    }
    // Without tiers the cursor is the start, even beyond the signal.
    nLabelTiers = 0;
    view->cursorSample = 20000;
    Command(kIdPlayChannel1);
    // Here the position is kept although the signal has only 16000 samples, whereas Enter in
    // continuous mode takes a cursor past the end back to 0.
    EXPECT_EQ(playStart, 20000);
    EXPECT_EQ(playing, 1);
}

TEST_F(PlayCommandsTest, F2WithoutASecondRecordPlaysTheSecondChannel) {
    const FeatExtr& rec = Load(1, 3000, 5);
    view->selection.markStart = 10;
    view->selection.markEnd = 1010;
    Command(kIdPlayChannel2);
    // samples2 begins at 5005 and samples at 5, so a play of the first channel could not match.
    EXPECT_EQ(Played(0), Slice(rec.samples2, 10, 1010));
}

TEST_F(PlayCommandsTest, F3WithThreeRecordsPlaysTheThirdAlone) {
    Load(1, 3000, 5);
    Load(2, 3000, 700);
    const FeatExtr& third = Load(3, 3000, 1400);
    view->selection.markStart = 0;
    view->selection.markEnd = 2000;
    Command(kIdPlayBothChannels);
    EXPECT_EQ(Played(0), Slice(third.samples, 0, 2000));
    // A single record goes out as mono, which leaves the stereo stream without samples.
    EXPECT_TRUE(Played(1).empty());
}

TEST_F(PlayCommandsTest, F3WithTwoRecordsPlaysThemAsLeftAndRight) {
    const FeatExtr& left = Load(1, 3000, 5);
    const FeatExtr& right = Load(2, 3000, 700);
    view->selection.markStart = 50;
    view->selection.markEnd = 60;
    Command(kIdPlayBothChannels);
    // Stereo samples are interleaved with the left one first, so ten positions of the mark give 20
    // values, taken from record 1 and record 2 in turn.
    std::vector<int16_t> expected;
    for (int i = 50; i < 60; ++i) {
        expected.push_back(left.samples[static_cast<size_t>(i)]);
        expected.push_back(right.samples[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(Played(1), expected);
}

TEST_F(PlayCommandsTest, ThreeChannelModeMixesTheArraysFirstThreeChannels) {
    // The play commands refuse to run without a waveform, so record 1 is loaded although the sound
    // comes from the array's signals.
    Load(1, 100, 1);
    myMicArray.Construct();
    MicArray& a = myMicArray[0];
    a.N_arraysignals = 3;
    // The half of channel 3 is cut toward zero before it is added: -3 / 2 is -1, which gives 100 -
    // 1 = 99 and 10 - 1 = 9. Channel 2 has no third sample and counts as 0 there, so the last
    // right value is 0 + 3 = 3.
    a.signals = {{100, 200, 300}, {10, 20}, {-3, 4, 6}};  // channel 2 is short
    curArray = 0;
    playChannelMode = 3;
    view->selection.markStart = 0;
    view->selection.markEnd = 3;
    Command(kIdPlaySelection);
    const std::vector<int16_t> stereo = Played(1);
    myMicArray.Destroy();
    // Left = channel 1 + channel 3 / 2, right = channel 2 + channel 3 / 2.
    EXPECT_EQ(stereo, (std::vector<int16_t>{99, 9, 202, 22, 303, 3}));
}

TEST_F(PlayCommandsTest, FourChannelModeMixesEveryChannelIntoRecordTwo) {
    Load(1, 100, 1);
    myMicArray.Construct();
    MicArray& a = myMicArray[0];
    a.N_arraysignals = 4;
    // The first sum, 30000 + 30000 + 5 + 0 = 60005, stops at the 16-bit limit of 32767. The second
    // channel ends after two samples and adds nothing from then on, so the third sum is 2 + 2 + 2
    // = 6 and the fourth 3 + 3 + 3 = 9.
    a.signals = {{30000, 1, 2, 3}, {30000, 1}, {5, 1, 2, 3}, {0, 1, 2, 3}};
    curArray = 0;
    playChannelMode = 4;
    myFeatExtr[1].samples2.clear();  // the mix buffer grows to the mark's end
    view->selection.markStart = 0;
    view->selection.markEnd = 4;
    Command(kIdPlaySelection);
    const std::vector<int16_t> mono = Played(0);
    myMicArray.Destroy();
    EXPECT_EQ(mono, (std::vector<int16_t>{32767, 4, 6, 9}));
}

TEST_F(PlayCommandsTest, SequencePlaysTheEntriesFromTheMarkOnInOrder) {
    const FeatExtr& rec = Load(1, 16000, 1);
    // 0.1-0.2 s, 0.3-0.35 s, 0.5-0.6 s.
    SegmentList({{0.1f, 0.2f}, {0.3f, 0.35f}, {0.5f, 0.6f}});
    struct Case {
        int mark;
        // Sample ranges with an exclusive end, so 0.3 to 0.35 s is 4800 to 5600.
        std::vector<std::pair<int, int>> ranges;
    };
    const Case cases[] = {
        {0, {{1600, 3200}, {4800, 5600}, {8000, 9600}}},
        {4000, {{4800, 5600}, {8000, 9600}}},  // the first entry starts before the mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        // Drops the streams of the case before, so that indices and counts start from 0 again.
        audio::recording::Clear();
        // Only the mark's start chooses the entries: with 4000, the one at 1600 is skipped and the
        // one at 4800 is the first to play. The mark's end, ten samples on, does not limit the
        // sequence.
        view->selection.markStart = c.mark;
        view->selection.markEnd = c.mark + 10;
        Command(kIdPlayModeSequence);
        const WorkerId thread = view->sequenceThread;
        ASSERT_NE(thread, 0u);
        // Waiting for one entry after another keeps the clock moving, since the worker queues a
        // later entry only after its wait for the one before.
        for (size_t k = 0; k < c.ranges.size(); ++k)
            ASSERT_TRUE(AdvanceUntilStreams(2 * (k + 1))) << k;
        ASSERT_TRUE(AdvanceUntilEnded(thread));
        EXPECT_EQ(playing, 1);  // a finished sequence leaves the play state on
        for (size_t k = 0; k < c.ranges.size(); ++k) {
            EXPECT_EQ(Played(2 * k), Slice(rec.samples, c.ranges[k].first, c.ranges[k].second))
                << k;
        }
        EXPECT_EQ(Streams(), 2 * c.ranges.size());
        // As the finished sequence left playing at 1, this press counts as a stop. It is needed
        // here so that the next case's press starts a new sequence.
        Command(kIdPlayModeSequence);  // the next press only stops
        EXPECT_EQ(playing, 0);
    }
}

TEST_F(PlayCommandsTest, LongSequenceKeepsEachTailUntilItHasPlayed) {
    const FeatExtr& rec = Load(1, 16000, 1);
    std::vector<std::pair<float, float>> segments;
    // Twenty adjoining entries of 20 ms. With a lead-in of 500 ms, an entry is still waiting to
    // sound when the wait for its own length is over, so its samples must outlive the queueing of
    // later entries.
    for (int k = 0; k < 20; ++k) segments.emplace_back(0.02f * k, 0.02f * k + 0.02f);
    SegmentList(segments);
    audioPlayerDelay = 500;  // each lead-in outlasts the entry before it
    Command(kIdPlayModeSequence);
    for (size_t k = 0; k < segments.size(); ++k) ASSERT_TRUE(AdvanceUntilStreams(2 * (k + 1))) << k;
    ASSERT_TRUE(AdvanceUntilEnded(view->sequenceThread));
    for (size_t k = 0; k < segments.size(); ++k) {
        // 0.02f * k is not exact, so the expected bounds are cut from the same float seconds
        // instead of being written as multiples of 320.
        const int first = static_cast<int>(segments[k].first * kPlayRate);
        const int last = static_cast<int>(segments[k].second * kPlayRate);
        // The 500 ms lead-in is 500 * 16 = 8000 zero samples, and it comes before every entry, not
        // just the first.
        std::vector<int16_t> expected(8000, 0);
        const std::vector<int16_t> range = Slice(rec.samples, first, last);
        expected.insert(expected.end(), range.begin(), range.end());
        EXPECT_EQ(Played(2 * k), expected) << k;
    }
}

TEST_F(PlayCommandsTest, StopDuringASequenceEndsItAtOnce) {
    Load(1, 160000, 1);
    SegmentList({{0.0f, 3.0f}, {3.0f, 6.0f}, {6.0f, 9.0f}});
    pauseDuration = 1.0f;
    Command(kIdPlayModeSequence);
    const WorkerId thread = view->sequenceThread;
    // WaitFor leaves the clock alone, so the first entry is queued with none of its 3 s played
    // yet. The step below then puts the stop inside that entry.
    ASSERT_TRUE(WaitFor([&] { return Streams() == 2; }));
    Step(1000);
    Command(kIdStop);
    EXPECT_FALSE(WorkerRunning(thread));  // woken and joined by the command
    EXPECT_EQ(playing, 0);
    // 20 s is longer than the three entries of 3 s with their pauses of 1 s, so a worker that had
    // survived the stop would have queued more streams by now.
    Step(20000);
    EXPECT_EQ(Streams(), 2u);  // no later entry started
    const std::vector<int16_t> cut = Played(0);
    // The whole entry would be 3 * 16000 = 48000 samples; the stop came about 1 s in.
    EXPECT_LT(cut.size(), 48000u);
}

TEST_F(PlayCommandsTest, EmptySegmentListPlaysTheWholeFirstSignal) {
    const FeatExtr& rec = Load(1, 2000, 9);
    view->selection.markStart = 500;
    view->selection.markEnd = 600;
    Command(kIdPlayModeSequence);
    // The worker ends without any step of the clock, as there is no following entry to wait for.
    // The mark from 500 to 600 plays no part; the connected player in the next test gets the
    // marked interval instead.
    ASSERT_TRUE(WaitFor([&] { return !WorkerRunning(view->sequenceThread); }));
    EXPECT_EQ(Played(0), Slice(rec.samples, 0, 2000));
}

// With the main engine's text-and-wave player connected, the sequence sends
// each entry to the player in turn (texts, audio, end packet, the next id)
// and nothing sounds on the card; without entries the marked interval goes.
TEST_F(PlayCommandsTest, SequenceSendsEachEntryToAConnectedPlayer) {
    const FeatExtr& rec = Load(1, 16000, 1);
    testing::ScriptedPeer player;
    RecSound& engine = EngineWithPlayer(kFormatTextWav, player);
    ASSERT_TRUE(player.Connected());
    // With synchronous input the sequence worker paces the sending by its clock, so the later
    // entries arrive only while the test advances it.
    engine.inputAsynchronous = 0;
    engine.labelTierIndex = 0;
    // Text and audio packets have the same size: a 4-byte number followed by 320 bytes. The number
    // is negative for the text and end packets and counts the frames from 0 for audio.
    constexpr size_t kTextPacket = 324;
    // Copies the four bytes out, because a position in the string need not be aligned for an
    // int32_t.
    const auto int32At = [](const std::string& b, size_t at) {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    // One utterance: -1 (id, ms, text), -11, the frames `first` .. `last` - 1, -2 (id).
    const auto expectUtterance = [&](int32_t id, int ms, const std::string& text, int first,
                                     int last) {
        // Later entries start once the sequence's clock has run through the
        // entry before and its pause.
        std::optional<std::string> p;
        ASSERT_TRUE(
            AdvanceUntil([&] { return (p = player.ReadBytes(kTextPacket, 2)).has_value(); }));
        EXPECT_EQ(int32At(*p, 0), -1);
        EXPECT_EQ(int32At(*p, 4), id);
        EXPECT_EQ(int32At(*p, 8), ms);
        // The text starts after three 4-byte numbers and ends at its null byte; the sender adds a
        // line feed to the label.
        EXPECT_EQ(std::string(p->c_str() + 12), text + "\n");
        p = player.ReadBytes(kTextPacket);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(int32At(*p, 0), -11);
        for (int f = first; f < last; ++f) {
            p = player.ReadBytes(4 + 320);
            ASSERT_TRUE(p.has_value()) << f;
            // Frames are numbered from the start of their entry, not of the signal. For the second
            // entry, frame 30 arrives as number 0.
            EXPECT_EQ(int32At(*p, 0), f - first);
            int16_t sample;
            std::memcpy(&sample, p->data() + 4, 2);
            // One sample for each frame is enough to place it, since the pattern differs from one
            // frame start to the next.
            EXPECT_EQ(sample, rec.samples[static_cast<size_t>(f * 160)]) << f;
        }
        p = player.ReadBytes(kTextPacket);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(int32At(*p, 0), -2);
        EXPECT_EQ(int32At(*p, 4), id);
    };

    // 0.1-0.2 s and 0.3-0.35 s, named in the tier the engine labels.
    SegmentList({{0.1f, 0.2f}, {0.3f, 0.35f}});
    // Replaces the text that SegmentList gave both labels, so each utterance can be told by its
    // own word.
    labelTiers[0].text1[0] = "one";
    labelTiers[0].text1[1] = "two";
    pauseDuration = 0.5f;
    // The counter is global and may already have moved, so the ids are checked relative to its
    // value before the command.
    const int32_t id = playerUtteranceId;
    Command(kIdPlayModeSequence);
    const WorkerId thread = view->sequenceThread;
    ASSERT_NE(thread, 0u);
    // 0.1 s is sample 1600, which is frame 10. The 100 ms are ten frames, 10 to 19, with the end
    // exclusive.
    expectUtterance(id, 100, "one", 10, 20);
    expectUtterance(id + 1, 50, "two", 30, 35);
    ASSERT_TRUE(AdvanceUntilEnded(thread));
    EXPECT_EQ(playing, 1);
    Command(kIdPlayModeSequence);  // stops

    // No entries: the marked interval, without a label inside.
    segListCount = 0;
    // 3200 to 4800 is the gap between the two labels, 0.2 to 0.3 s. That makes frames 20 to 29 and
    // an empty text.
    view->selection.markStart = 3200;
    view->selection.markEnd = 4800;
    Command(kIdPlayModeSequence);
    expectUtterance(id + 2, 100, "", 20, 30);
    ASSERT_TRUE(WaitFor([&] { return !WorkerRunning(view->sequenceThread); }));
    // The sending has to be finished before the silence check can mean anything and before the
    // engine's socket is closed.
    JoinPlaybackSendThread();
    EXPECT_TRUE(player.ExpectSilence(30));
    EXPECT_EQ(Streams(), 0u);  // the sound card played nothing
    ReleasePlayerEngine();
}

// The residual of the extraction from the view, over the marked stretch.
TEST_F(PlayCommandsTest, ResidualPlaysAtTheRateOfTheLastPlay) {
    FeatExtr& rec = Load(1, 4000, 2);
    // Kept aside and put back after the resize, so that the extraction works on the loaded
    // pattern.
    const FrameTrack samples = rec.samples;
    ResizeSignalBuffers(rec, rec.nstotal);
    rec.samples = samples;
    ResizeFrameArrays(rec, rec.nstotal / rec.frameshift);
    // Mode 2 is set only around the extraction and goes back to 0 before the command runs.
    rec.analysis.mode = 2;
    ExtractFrameFeatures(rec, rec.samples, rec.nstotal);
    rec.analysis.mode = 0;
    const FrameTrack residual = ComputeResidualSignal(rec, 0, 800);
    // A residual of zeros would match silence, so this makes sure the comparison below can tell
    // the two apart.
    ASSERT_TRUE(std::any_of(residual.begin(), residual.end(), [](int16_t v) { return v != 0; }));
    view->selection.markStart = 0;
    view->selection.markEnd = 800;
    // The record is at 16000, so the 8000 found in the opened output can come only from the
    // player's own rate.
    audioPlayer->rate = 8000;
    Command(kIdPlayResidual);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(view->playStartMs, 1050);
    auto kept = audio::recording::KeptOutputs();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept[0].rate, 8000);
    EXPECT_EQ(Played(0), residual);
    Command(kIdPlayResidual);
    EXPECT_EQ(playing, 0);
}

TEST_F(PlayCommandsTest, EveryPlayCommandNeedsItsWaveform) {
    const int commands[] = {kIdPlaySelectionKey, kIdPlayChannel1,     kIdPlayChannel2,
                            kIdPlayBothChannels, kIdPlayModeSequence, kIdPlayResidual};
    // Gives the commands a mark that is not empty, so that the missing record is what stops them.
    view->selection.markEnd = 100;
    for (int id : commands) {
        SCOPED_TRACE(id);
        // Cleared before each command, so a message left by the previous one cannot pass for its
        // own.
        frame->SetStatusText(ui::kPaneMessage, "");
        Command(id);
        EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "No waveform opened!");
        EXPECT_EQ(playing, 0);
        EXPECT_EQ(view->sequenceThread, 0u);
    }
    EXPECT_EQ(Streams(), 0u);
}

TEST_F(PlayCommandsTest, StopEndsTheOnlineEnginesThatRun) {
    Load(1, 1000, 1);
    recsounds.Construct();
    // Stop sets the running engine's flag from 1 to 0 and leaves the -1 of the other as it is.
    recsounds[3].runFlag = 1;
    recsounds[4].runFlag = -1;  // a failed engine keeps its state
    Command(kIdStop);
    EXPECT_EQ(recsounds[3].runFlag, 0);
    EXPECT_EQ(recsounds[4].runFlag, -1);
    recsounds.Destroy();
}

TEST_F(PlayCommandsTest, AnAsynchronousRemotePlayerTakesTheSelectionAtOnce) {
    const FeatExtr& rec = Load(1, 20000, 3);
    view->selection.markStart = 1600;
    view->selection.markEnd = 3200;
    testing::ScriptedPeer player;
    RecSound& engine = EngineWithPlayer(kFormatWav, player);
    ASSERT_TRUE(player.Connected());
    // The asynchronous input is what sends the whole range at once, without pacing it by the
    // clock.
    engine.inputAsynchronous = 1;
    Command(kIdPlaySelection);
    EXPECT_EQ(playing, 0);  // no timer, no cursor
    EXPECT_EQ(Streams(), 0u);
    // Frames 10 to 20, both included, numbered from the selection's start.
    for (int n = 0; n <= 10; ++n) {
        SCOPED_TRACE(n);
        const std::optional<std::string> p = player.ReadBytes(324);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(static_cast<uint8_t>((*p)[0]), n);
        const int first = (10 + n) * 160;
        // The sample is stored low byte first. The low byte is made unsigned so that a value above
        // 127 does not spread its sign over the high byte.
        EXPECT_EQ(static_cast<int16_t>(static_cast<uint8_t>((*p)[4]) | (*p)[5] << 8),
                  rec.samples[static_cast<size_t>(first)]);
    }
    // Shows that no twelfth packet follows.
    EXPECT_TRUE(player.ExpectSilence(50));
    ReleasePlayerEngine();
}

// With an asynchronous input the played range's motion frames go to the
// robot at once, beside the local playback.
TEST_F(PlayCommandsTest, AnAsynchronousInputSendsTheSelectionsMotionFramesAtOnce) {
    FeatExtr& rec = Load(1, 20000, 3);
    view->selection.markStart = 1600;
    view->selection.markEnd = 3200;
    // 20000 samples at 160 a frame are 125 motion frames. Each gets the value 100 + f, so every
    // line the robot receives tells which frame it came from.
    ResizeMotionArrays(rec, 125);
    for (int f = 0; f < 125; ++f)
        kelvora::testing::MotionEntry(rec.motion, rec.motion.torsoTracks, 0, f) = 100 + f;
    // The actuator number appears in the robot's text as the axis, here 2.
    rec.options.lipsync.torsoPitchActuator = 2;
    const bool constructed = !recsound.Exists();
    if (constructed) recsound.Construct();
    RecSound& engine = *recsound;
    engine.channel = 0;
    engine.frameSamples = 160;
    engine.robot.format = 9;
    engine.inputAsynchronous = 1;
    engine.inputPlayerDelayMs = 0;
    engine.sendTorsoMotion = 1;
    // With the other kinds of motion off, the torso lines are the only ones to expect.
    engine.gazeMotionOn = engine.faceMotionOn = engine.lipMotionOn = 0;
    {
        // The robot is tied to the engine, so the block ends its life before the engine may be
        // destroyed.
        testing::TestRobot robot(engine);
        Command(kIdPlaySelection);
        EXPECT_EQ(playing, 1);  // the sound plays on
        std::string expected;
        // Frames 10 to 20 with both ends included give 11 lines, with values from 110 to 120.
        for (int f = 10; f <= 20; ++f)
            expected += "moveaxis 2 " + std::to_string(100 + f) + " 5 50\r\n";
        EXPECT_EQ(robot.Received(), expected);
        Command(kIdStop);
        // With the link down nothing goes out.
        engine.robot.connected = 0;
        Command(kIdPlaySelection);
        Command(kIdStop);
        EXPECT_EQ(robot.Received(), "");
    }
    rec.options.lipsync = LipsyncSettings{};
    engine.inputAsynchronous = 0;
    if (constructed) recsound.Destroy();
}

// At namespace scope so that the lambda put into engineTimerProcs can count without a capture. It
// is never reset, which suits the single test that reads it.
std::atomic<int> motionTicks{0};

// With the robot link up, the played selection drives the robot's motion
// timer over its frames, and the stop command ends it.
TEST_F(PlayCommandsTest, PlayingWithTheRobotLinkUpRunsTheMotionTimerOverTheSelection) {
    Load(1, 20000, 3);
    view->selection.markStart = 1600;
    view->selection.markEnd = 4800;
    const bool constructed = !recsound.Exists();
    if (constructed) recsound.Construct();
    RecSound& engine = *recsound;
    // The engine's timers run on this driver and tick only when it is advanced; the sound has its
    // own clock in the fixture.
    timer::ManualTimerDriver driver;
    // The table of timer functions is global, so it is saved here and restored at the end.
    // Counting in place of the real motion step keeps the test to the timing alone.
    const EngineTimerProcs saved = engineTimerProcs;
    engineTimerProcs.motion = [](int) { ++motionTicks; };
    engine.channel = 0;
    engine.frameSamples = 160;
    engine.robot.format = 9;
    engine.robot.connected = 1;
    engine.inputAsynchronous = 0;
    engine.motionDelay = 0;
    Command(kIdPlaySelection);
    EXPECT_EQ(playing, 1);
    ASSERT_TRUE(WaitFor([&] { return engine.motionTimer.id != 0; }));
    EXPECT_EQ(engine.analysisPos, 1600);
    // The mark's samples become frames by division by 160: 1600 is frame 10 and 4800 is frame 30.
    EXPECT_EQ(engine.selectionStartFrame, 10);
    EXPECT_EQ(engine.selectionEndFrame, 30);
    driver.Advance(100);
    // Five ticks in 100 ms mean that the timer fires every 20 ms, once for two frames of 10 ms.
    EXPECT_EQ(motionTicks, 5);

    engine.runFlag = 1;
    engine.playSelectionMode = 1;  // the stop leaves a playing engine running
    Command(kIdStop);
    EXPECT_EQ(engine.motionTimer.id, 0);
    EXPECT_EQ(driver.RunningCount(), 0);
    engine.runFlag = 0;
    engine.playSelectionMode = 0;
    engine.robot.connected = 0;
    engineTimerProcs = saved;
    if (constructed) recsound.Destroy();
}

// With the robot link up, the robot's motion follows each sequence entry
// while the entry sounds on the card.
TEST_F(PlayCommandsTest, SequenceEntriesDriveTheRobotsMotionTimer) {
    Load(1, 16000, 3);
    SegmentList({{0.1f, 0.2f}});
    const bool constructed = !recsound.Exists();
    if (constructed) recsound.Construct();
    RecSound& engine = *recsound;
    timer::ManualTimerDriver driver;
    engine.channel = 0;
    engine.frameSamples = 160;
    engine.robot.format = 9;
    engine.robot.connected = 1;
    // With no remote player connected, the entry goes to the sound card while the robot moves.
    engine.output.connected = 0;
    engine.motionDelay = 0;
    Command(kIdPlayModeSequence);
    // The motion timer starts without a step of either clock. Its driver is not advanced in this
    // test, so it is the start and the end of the timer that are checked, not its ticks.
    ASSERT_TRUE(WaitFor([&] { return engine.motionTimer.id != 0; }));
    EXPECT_EQ(engine.selectionStartFrame, 10);
    EXPECT_EQ(engine.selectionEndFrame, 20);
    ASSERT_TRUE(AdvanceUntilStreams(2));  // the entry sounds too
    ASSERT_TRUE(AdvanceUntilEnded(view->sequenceThread));
    engine.runFlag = 1;
    engine.playSelectionMode = 1;  // the stop leaves a playing engine running
    Command(kIdStop);
    EXPECT_EQ(engine.motionTimer.id, 0);
    engine.runFlag = 0;
    engine.playSelectionMode = 0;
    engine.robot.connected = 0;
    if (constructed) recsound.Destroy();
}

TEST_F(PlayCommandsTest, StopEndsBothRunningSoundSeparationSockets) {
    // True if the sockets existed before the test; they are destroyed at the end only if they did
    // not.
    const bool built = mySoundSepSocket.Exists();
    mySoundSepSocket.Construct();
    WorkerId ids[kSoundSepSockets] = {};
    for (int n = 0; n < kSoundSepSockets; ++n) {
        SoundSepSocket& s = mySoundSepSocket[n];
        s.ReadConfig("");
        s.audio.format = 4;  // waits for its server's client on a free port
        // Port 0 lets the system choose a free port, so the two sockets do not collide with each
        // other or with other programs.
        s.audio.port = 0;
        ids[n] = StartSoundSepSocket(n);
        ASSERT_NE(ids[n], 0u);
    }
    // Both must be running before the stop, or the checks below could pass on sockets that had
    // never started.
    ASSERT_TRUE(WaitFor(
        [] { return mySoundSepSocket[0].running == 1 && mySoundSepSocket[1].running == 1; }));
    Command(kIdStop);
    for (int n = 0; n < kSoundSepSockets; ++n) {
        SoundSepSocket& s = mySoundSepSocket[n];
        EXPECT_EQ(s.quit, 1) << n;
        EXPECT_EQ(s.noRestart, 1) << n;
        EXPECT_EQ(s.active, 0) << n;
        // The command sets the flags but need not have joined the workers when it returns, so the
        // test waits for each to end and joins it before reading the state it leaves behind.
        EXPECT_TRUE(WaitFor([&] { return !WorkerRunning(ids[n]); })) << n;
        JoinWorker(ids[n]);
        EXPECT_EQ(s.running, 0) << n;
        EXPECT_TRUE(s.channelRing[0].empty()) << n;
    }
    if (!built) mySoundSepSocket.Destroy();
}

TEST_F(PlayCommandsTest, StopEndsAndJoinsARunningHeadSocket) {
    const bool built = myHeadSocket.Exists();
    myHeadSocket.Construct();
    testing::TempFolder folder;
    // Workers left from elsewhere are counted too, so the check after the stop compares with this
    // number instead of with 0.
    const int before = RunningWorkerCount();
    // A serial sensor on a port that does not exist: the reader keeps trying.
    const std::string config =
        folder.Write("config-headsocket1.txt", "[head input format]\nserial\n[headangle com]\n" +
                                                   folder.Path() + "/no port\n");
    ASSERT_EQ(StartHeadSocket(0, config), 0);
    ASSERT_TRUE(WaitFor([] { return RunningWorkerCount() > 0; }));
    Command(kIdStop);
    EXPECT_EQ(myHeadSocket[0].running, 0);
    EXPECT_EQ(myHeadSocket[0].stopRequest, 1);
    // Checked without waiting: the reader has to be joined by the time the command returns, even
    // though it was still trying to open its port.
    EXPECT_EQ(RunningWorkerCount(), before);
    if (!built) myHeadSocket.Destroy();
}

TEST_F(PlayCommandsTest, F1WithTrackerDataPlaysThePersonsHeadsetRecording) {
    // The recording's file name holds local time, so the zone is fixed to make the expected name
    // the same on every machine.
    testing::TimeZone tz("Asia/Tokyo");
    testing::TempFolder folder;
    const bool tracker = myAudioTracker.Exists();
    const bool sockets = mySoundSepSocket.Exists();
    myAudioTracker.Construct();
    mySoundSepSocket.Construct();
    myAudioTracker->recordingStartTime = 1600000000;
    myAudioTracker->recordingStartMs = 900;
    // A folder name with a non-ASCII letter, a space and a dot, all of which must come through
    // unchanged into dlgFilePath.
    mySoundSepSocket[0].saveAudioDir = folder.Path() + "h\xc3\xb6r dir.d/";
    FeatExtr& rec = Load(1, 3000, 5);
    view->trackerDataMode = 1;
    view->selection.markStart = 100;
    view->selection.markEnd = 1100;
    Command(kIdPlayChannel1);  // tier 1 holds no labels: nothing plays
    EXPECT_EQ(playing, 1);
    Command(kIdStop);

    // The people's tier: a segment of person 7 at 2.5 s.
    labelTiers[0].Allocate(4);
    LabelTier& persons = labelTiers[1];
    persons.Allocate(4);
    persons.InsertLabel(2.5f, 3.0f, 0, "7");
    nLabelTiers = 2;
    segListCount = 1;
    // The entry points to tier 1, whose label text is the person's number. It appears in the file
    // name padded to eight digits.
    segListTier[0] = 1;
    segListSeg[0] = 0;
    view->selectedSegment = 0;
    // 1600000000.900 + 2.5 s + 200 ms = 21:26:43.600 in Tokyo.
    const std::string path = mySoundSepSocket[0].saveAudioDir + "20200913-212643-600-h00000007.raw";
    std::string bytes;
    std::vector<int16_t> expected;
    for (int i = 0; i < 400; ++i) {
        // The file stores the high byte first. The first value, 0x0102, has two different bytes,
        // so reading them in the wrong order would give 0x0201.
        const int16_t v = static_cast<int16_t>(0x0102 + 3 * i);
        bytes += static_cast<char>(v >> 8);
        bytes += static_cast<char>(v & 0xff);
        expected.push_back(v);
    }
    std::filesystem::create_directories(mySoundSepSocket[0].saveAudioDir);
    // The stream is a temporary, so the file is closed and complete before the command opens it.
    std::ofstream(path, std::ios::binary) << bytes;
    // The file has 400 samples for a mark of 1000, so the last 600 must be zeros and not the
    // pattern that was loaded there.
    expected.resize(1000, 0);  // the rest of the range is silence

    Command(kIdPlayChannel1);
    EXPECT_EQ(dlgFilePath, path);
    EXPECT_EQ(playing, 1);
    // The recording is written into the marked range of the record itself and is played from
    // there.
    EXPECT_EQ(Slice(rec.samples, 100, 1100), expected);
    EXPECT_EQ(Played(0), expected);
    Command(kIdStop);

    view->trackerDataMode = 0;
    for (LabelTier& tier : labelTiers) tier.Free();
    nLabelTiers = 0;
    dlgFilePath.clear();
    if (!sockets) mySoundSepSocket.Destroy();
    if (!tracker) myAudioTracker.Destroy();
}

TEST_F(PlayCommandsTest, SelectWholeSignalLeavesTheMark) {
    Load(1, 12345, 1);
    view->selection.markStart = 10;
    view->selection.markEnd = 20;
    Command(kIdSelectWholeSignal);
    EXPECT_EQ(view->selection.start, 0);
    // The selection's end is the last sample itself, 12345 - 1, while the mark's end is exclusive.
    EXPECT_EQ(view->selection.end, 12344);
    EXPECT_EQ(view->selection.markStart, 10);
    EXPECT_EQ(view->selection.markEnd, 20);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_EQ(links->calls.back(), "panels " + std::to_string(view->paintReason));
}

TEST_F(PlayCommandsTest, HrtfFilteringSaysItIsNotUsed) {
    ui::ScriptedResponder responder;
    responder.AnswerButton(ui::kIdOk);
    // Installed before the command so that the message box finds its answer, and removed right
    // after, because the responder is a local object.
    ui::InstallResponder(&responder);
    Command(kIdHrtfFiltering);
    ui::InstallResponder(nullptr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Currently not used!");
}

TEST_F(PlayCommandsTest, SubBandSignalsNeedValidFeatures) {
    FeatExtr& rec = myFeatExtr[0];
    InitFeatExtr(rec);
    rec.nstotal = 3200;
    ResizeSignalBuffers(rec, rec.nstotal);
    ResizeFrameArrays(rec, 20);
    // A sawtooth that repeats every 40 samples and runs from -4000 to 3800, so the low band has
    // something to hold.
    for (int i = 0; i < rec.nstotal; ++i)
        rec.samples[static_cast<size_t>(i)] = static_cast<int16_t>(i % 40 * 200 - 4000);
    rec.nChannels = 1;
    auto bandSamples = [&] {
        return std::count_if(rec.lowBandWave.begin(), rec.lowBandWave.end(),
                             [](int16_t v) { return v != 0; });
    };

    // With this state at 0 the features do not count as valid, so the command must neither fill
    // the band signal nor touch the panels.
    rec.options.f0candState = 0;
    links->calls.clear();
    Command(kIdSubBandSignals);
    EXPECT_TRUE(links->calls.empty());
    EXPECT_EQ(bandSamples(), 0);

    rec.options.f0candState = 1;
    Command(kIdSubBandSignals);
    EXPECT_GT(bandSamples(), 1000);
    // The best path per segment repaints before the panels are laid out again.
    ASSERT_GE(links->calls.size(), 3u);
    // Only the first three calls are compared, as their order is what matters; the size check
    // above keeps begin() + 3 within the list.
    EXPECT_EQ(std::vector<std::string>(links->calls.begin(), links->calls.begin() + 3),
              (std::vector<std::string>{"edit 1", "panels 441", "clear"}));
    rec.options.f0candState = 0;
}

TEST_F(PlayCommandsTest, ShownVideosStartWithTheSoundAndPauseAtStop) {
    Load(1, 1000, 1);
    view->showVideo = 1;
    links->videos = 1;
    view->selection.markStart = 40;
    view->selection.markEnd = 90;
    links->calls.clear();
    Command(kIdPlayChannel1);
    // The videos are sent to the mark's start, sample 40. The whole list is compared, which works
    // because the test handles no window messages that could add cursor calls.
    EXPECT_EQ(links->calls, (std::vector<std::string>{"seek 40"}));
    Command(kIdStop);
    EXPECT_EQ(links->calls, (std::vector<std::string>{"seek 40", "pause"}));
    view->showVideo = 0;
}

}  // namespace
}  // namespace kelvora
