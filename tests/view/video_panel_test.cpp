/*
 * Checks how recorded video is found, matched in time to a sound recording and shown at the
 * cursor. The first tests cover the plain functions: start times read from file names, names of
 * continuation pieces, frame time tables and paths for corpus segments. The fixture tests then go
 * the whole way, from a recording on disk through OnReadVideo or ShowSegmentVideo, which fill the
 * global videoPanel table and open the view's players, to SeekVideosToCursor, which picks and
 * places one piece per group. Each group owns 20 slots, and its timed pieces start at the second.
 * The recording has to be set up before the videos are read.
 */
#include "view/commands/video_panel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "base/time_stamp.h"
#include "paint/state/view_globals.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/time_zone.h"
#include "support/video_clips.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora::testing {
namespace {

// Player positions and durations count units of 100 ns, so one second is ten million of them.
constexpr int64_t kSecondTicks = 10'000'000;
// The tests that use this start set the time zone to Asia/Tokyo first; in another zone the same
// instant would belong to other file names.
constexpr int64_t kTenFifteen = 1704158100;  // 2024-01-02 10:15:00 in Tokyo
// Samples per second of the recordings. The cursor is a sample index, so second 25 is passed as 25
// * 16000 = 400000.
constexpr int kVideoRate = 16000;

// A 20-second clip (64 x 48, 5 frames a second), made once.
const std::string& TwentySecondClip() {
    // Both statics last for the whole run, so the folder stays in place while tests copy the clip
    // out of it. If ffmpeg fails the path is empty, which the fixture's SetUp checks for.
    static TempFolder folder;
    static const std::string path = [] {
        const std::string p = folder / "piece.avi";
        const bool made = RunFfmpeg(
            {"-f", "lavfi", "-i", "nullsrc=s=64x48:r=5:d=20,format=rgb24,geq=r='N':g='N':b='N'"},
            {"-c:v", "ffv1", "-pix_fmt", "bgr0"}, p);
        return made ? p : std::string();
    }();
    return path;
}

TEST(VideoNames, DatedNamesGiveTheirLocalStart) {
    TimeZone tz("Asia/Tokyo");
    // The start is 10:15:20 in Tokyo, the time written in the first three names. A date and time
    // may stand together in the file name, or the date may be the folder and the time the file,
    // with either kind of slash. Names with an hour of 24, a minute or second of 60, or missing
    // parts give 0, meaning no date.
    const int64_t start = kTenFifteen + 20;
    const struct {
        std::string path;
        int64_t expected;
    } cases[] = {
        {"/v/video1a/20240102-101520-000.avi", start},
        {"/v/video1a/20240102/101520.avi", start},
        {"20240102\\101520.avi", start},
        {"/v/20240102/241520.avi", 0},  // hour 24
        {"/v/20240102-106020-000.avi", 0},
        {"/v/20240102-101560-000.avi", 0},
        {"/v/clip.avi", 0},
        {"ab/101520.avi", 0},  // no day folder before it
        {"/v/20240102-1015.avi", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(VideoNameStartTime(c.path), c.expected) << c.path;
}

// The offset must be the one in force on the date in the name, whatever the date of the test run.
// In July Berlin is two hours ahead of UTC, so 14:15:03 is 12:15:03 UTC; in January it is one hour
// ahead, which gives 13:15:03 UTC.
TEST(VideoNames, SummerTimeIsThatOfTheInstant) {
    TimeZone tz("Europe/Berlin");
    EXPECT_EQ(VideoNameStartTime("/v/20240712-141503-000.avi"), 1720786503);
    double recording = 0.0;
    // A return of 0 means success here, with the time written to the second argument.
    ASSERT_EQ(ParseTimeStampedName("20240712-141503-000", recording), 0);
    EXPECT_EQ(recording, 1720786503.0);
    EXPECT_EQ(VideoNameStartTime("/v/20240112-141503-000.avi"), 1705065303);  // winter
}

TEST(VideoNames, ContinuationAtSecond58IsNamedForTheNextMinute) {
    TimeZone tz("Asia/Tokyo");
    // 10:15:00 plus 2 h 44 min 58 s is 12:59:58. The first candidate is rounded up to 13:00:00,
    // carrying into the hour, while the other two keep the exact second.
    const int64_t at = kTenFifteen + (2 * 3600 + 44 * 60 + 58);  // 12:59:58
    const auto names = VideoContinuationNames(at);
    EXPECT_EQ(names[0], "20240102/130000.avi");
    EXPECT_EQ(names[1], "20240102/20240102-125958-000.avi");
    EXPECT_EQ(names[2], "20240102-125958-000.avi");
    // Second 20 is not near the next minute, so the first name keeps it.
    EXPECT_EQ(VideoContinuationNames(kTenFifteen + 20)[0], "20240102/101520.avi");
}

// The type number selects how the file is handled later, and 0 stands for a kind that is not
// known. A path shorter than three characters, such as "av", must give 0 too.
TEST(VideoNames, FileTypeFromTheLastThreeCharacters) {
    const struct {
        const char* path;
        int type;
    } cases[] = {{"a.avi", 1}, {"a.AVI", 1}, {"a.Avi", 1}, {"a.mpg", 2}, {"a.MPG", 2},
                 {"a.Mpg", 2}, {"a.mp4", 3}, {"a.MP4", 0}, {"a.mov", 0}, {"av", 0}};
    for (const auto& c : cases) EXPECT_EQ(VideoFileType(c.path), c.type) << c.path;
}

TEST(VideoFrameIndex, GapsRepeatTheTimeBeforeAndTheTableHoldsEveryEntry) {
    TempFolder tmp;
    // Rows hold a frame number and its time, after a header of four numbers. Frames 2 and 3 are
    // missing, so both take the 1.1 of frame 1, and the table has one entry for each frame from 0
    // to 5.
    tmp.Write("a b.idx", "320 240 0 0\n0 1.0\n1 1.1\n4 1.4\n5 1.5\n");
    EXPECT_EQ(ReadVideoFrameTimes(tmp / "a b.avi"),
              (std::vector<double>{1.0, 1.1, 1.1, 1.1, 1.4, 1.5}));
    // No header: the first line is data; a first frame after 0 leaves -1 before it.
    tmp.Write("c.d.avi.idx", "0 2.0\n2 2.2\n");
    // Here the index name is the video's full name with .idx added, whereas "a b.idx" above
    // replaced the extension. Both forms are found.
    EXPECT_EQ(ReadVideoFrameTimes(tmp / "c.d.avi"), (std::vector<double>{2.0, 2.0, 2.2}));
    // The first row has four numbers and is skipped as a header. Data begins at frame 2, so
    // entries 0 and 1 stay at -1.
    tmp.Write("e.idx", "2 0 0 0\n2 5.0\n3 5.1\n");
    EXPECT_EQ(ReadVideoFrameTimes(tmp / "e.mp4"), (std::vector<double>{-1.0, -1.0, 5.0, 5.1}));
    EXPECT_TRUE(ReadVideoFrameTimes(tmp / "none.avi").empty());
}

TEST(SegmentVideoPaths, ChannelRecordingsMoveWholeMinutesIntoTheName) {
    const SegmentVideoSource s =
        SegmentVideoPaths("D:\\corpus\\20240102-100400-c02", 130.0, "/videos", "");
    ASSERT_TRUE(s.channelRecording);
    EXPECT_DOUBLE_EQ(s.offset, 10.0);
    EXPECT_EQ(s.name, "20240102-100600");
    ASSERT_EQ(s.paths.size(), 3u);
    EXPECT_EQ(s.paths[0], "/videos/20240102/video1/20240102-100600.avi");
    EXPECT_EQ(s.paths[1], "/videos/20240102/video2/20240102-100600.avi");
    EXPECT_EQ(s.paths[2], "/videos/20240102/video3/20240102-100600.avi");
    // The channel at the end of the name decides which camera comes first: c01 starts with camera
    // 3 and c03 with camera 2, while c02 above has the order 1, 2, 3.
    EXPECT_EQ(SegmentVideoPaths("20240102-100400-c01", 0.0, "/v/", "").cameras,
              (std::vector<int>{3, 1, 2}));
    EXPECT_EQ(SegmentVideoPaths("20240102-100400-c03", 0.0, "/v/", "").cameras,
              (std::vector<int>{2, 3, 1}));
    // Minutes carry into the hour and borrow from it.
    const SegmentVideoSource late = SegmentVideoPaths("20240102-105900-c02", 75.0, "/v/", "");
    EXPECT_EQ(late.name, "20240102-110000");
    EXPECT_DOUBLE_EQ(late.offset, 15.0);
    // 11:00:00 less 30 s is 10:59:30. The minute is rounded down, which keeps the offset positive
    // at 30 rather than -30.
    const SegmentVideoSource early = SegmentVideoPaths("20240102-110000-c02", -30.0, "/v/", "");
    EXPECT_EQ(early.name, "20240102-105900");
    EXPECT_DOUBLE_EQ(early.offset, 30.0);
}

TEST(SegmentVideoPaths, CorpusSegmentsFollowTheListFolder) {
    TempFolder tmp;
    // The corpus folder is the text before the tab on the list's first line; the note after it and
    // the second line are not used.
    const std::string list = tmp.Write("talk-list.txt", tmp.Path() + "corpus\tnote\nx\n");
    const SegmentVideoSource s = SegmentVideoPaths("sub\\talk-003", 4.0, "/v/", list);
    EXPECT_FALSE(s.channelRecording);
    ASSERT_EQ(s.paths.size(), 1u);
    // The segment number -003 is dropped and the folder "sub" is kept, so segments of one talk
    // share one video. The time is passed through unchanged as the offset.
    EXPECT_EQ(s.paths[0], tmp.Path() + "corpus/sub/video/talk.avi");
    EXPECT_DOUBLE_EQ(s.offset, 4.0);
    // Without its list the corpus folder is empty.
    EXPECT_EQ(SegmentVideoPaths("talk-003", 0.0, "/v/", tmp / "none.txt").paths[0],
              "video/talk.avi");
}

// Sets up a view with a temporary tree, in which a recording folder and camera folders lie side by
// side. Tests must build their files through Recording and Piece before reading videos, because
// the search starts from the recording's folder and start time.
class VideoPanelTest : public ViewTest {
  protected:
    VideoPanelTest() : tz_("Asia/Tokyo") {}
    void SetUp() override {
        // Saved before anything can open a recording, so TearDown can go back to it.
        cwd_ = std::filesystem::current_path();
        // The tracker is made before the view and destroyed after it, so it exists for the whole
        // life of the view.
        myAudioTracker.Construct();
        ViewTest::SetUp();
        ASSERT_FALSE(TwentySecondClip().empty()) << "ffmpeg could not make the clip";
        view->SetVideoLinks(std::make_unique<VideoPanelLinks>(*view));
        ui::InstallResponder(&responder_);
        playing = 0;
    }
    void TearDown() override {
        // Players are stopped first, while the view that owns them still exists. The counters
        // after that are globals, which would otherwise carry pieces over into the next test.
        view->videoPlayers.PauseAll();
        ui::InstallResponder(nullptr);
        playing = 0;
        videoGroupCount = 0;
        videoPanel.videoCount.fill(0);
        ResetOpenedRecords();
        ViewTest::TearDown();
        myAudioTracker.Destroy();
        // Opening a recording moves the working folder into this test's tree.
        std::filesystem::current_path(cwd_);
    }
    std::filesystem::path cwd_;

    // A recording of `seconds` s in "rec 1/" whose start is `start`.
    void Recording(int seconds, int64_t start) {
        FeatExtr& rec = myFeatExtr[0];
        rec.wavDir = tree_ / "rec 1/";
        rec.sampfreq = kVideoRate;
        // The length comes from the sample count alone: 50 seconds are 800000 samples. Only the
        // folder is created below, with no sound file in it.
        rec.nstotal = seconds * kVideoRate;
        myAudioTracker->recordingStartTime = start;
        myAudioTracker->recordingStartMs = 0;
        std::filesystem::create_directories(rec.wavDir);
    }
    // A copy of the clip at `name` in the camera folder beside the recording.
    std::string Piece(const std::string& name) {
        const std::string path = tree_ / ("video1a/" + name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // copy_file throws if the target is already there, so a test must use each name once.
        std::filesystem::copy_file(TwentySecondClip(), path);
        return path;
    }
    int64_t Position(int slot) {
        // Starts at -1, a value no real position has, so a call that leaves it unwritten shows up
        // as a mismatch.
        int64_t p = -1;
        view->videoPlayers[slot].GetPosition(&p);
        return p;
    }
    void ExpectPosition(int slot, int64_t expected) {
        EXPECT_EQ(Position(slot), expected) << "slot " << slot;
    }

    TimeZone tz_;
    TempFolder tree_;
    ui::ScriptedResponder responder_;
};

TEST_F(VideoPanelTest, ACameraFolderGivesItsPiecesAndTheCursorPicksOne) {
    // Fifty seconds are covered by three clips of 20 s, starting at 0, 20 and 40 s. The three
    // names use different patterns, and all of them must be found.
    Recording(50, kTenFifteen);
    const std::string first = Piece("20240102/101500.avi");
    const std::string second = Piece("20240102-101520-000.avi");
    const std::string third = Piece("20240102/20240102-101540-000.avi");
    // Both are switched on beforehand so that the checks below can see the video display turn them
    // off.
    view->showFrame = 1;
    view->showRoom = 1;

    ASSERT_TRUE(view->Commands().Dispatch(kIdReadVideo));

    EXPECT_TRUE(responder_.Questions().empty());
    EXPECT_EQ(videoGroupCount, 1);
    // Three pieces make a count of 4, because slot 0 repeats the first file and the timed pieces
    // begin at slot 1.
    ASSERT_EQ(videoPanel.videoCount[0], 4);
    EXPECT_EQ(videoPanel.videoPath[0], first);
    EXPECT_EQ(videoPanel.videoPath[1], first);
    EXPECT_EQ(videoPanel.videoPath[2], second);
    EXPECT_EQ(videoPanel.videoPath[3], third);
    EXPECT_EQ(videoPanel.videoDuration[0], 0);  // slot 0 has no time window
    EXPECT_DOUBLE_EQ(videoPanel.videoStart[1], 0.0);
    EXPECT_DOUBLE_EQ(videoPanel.videoStart[2], 20.0);
    EXPECT_DOUBLE_EQ(videoPanel.videoStart[3], 40.0);
    EXPECT_EQ(videoPanel.videoDuration[2], 20 * kSecondTicks);
    EXPECT_EQ(videoPanel.videoFileType, 1);
    EXPECT_EQ(view->showVideo, 1);
    EXPECT_EQ(view->showFrame, 0);
    EXPECT_EQ(view->showRoom, 0);
    EXPECT_EQ(view->videoGroup[0], 1);  // the layout sought view->selection.markStart 0

    // 25 s lies in the second piece, 5 s into it; the others are hidden.
    EXPECT_EQ(SeekVideosToCursor(*view, 25 * kVideoRate), 0);
    EXPECT_EQ(view->videoGroup[0], 2);
    ExpectPosition(2, 5 * kSecondTicks);
    EXPECT_NE(view->videoPlayers[2].state, VideoState::Running);
    EXPECT_FALSE(view->videoPlayers[2].Shown().place.AllZero());
    EXPECT_TRUE(view->videoPlayers[1].Shown().place.AllZero());
    EXPECT_TRUE(view->videoPlayers[3].Shown().place.AllZero());
    const VideoRect place = view->videoPlayers[2].Shown().place;
    EXPECT_EQ(place.left, 10);
    EXPECT_EQ(place.top, view->videoTop);
    EXPECT_EQ(place.Width(), view->videoWidths[0]);

    // Outside every piece the group shows nothing.
    SeekVideosToCursor(*view, 70 * kVideoRate);
    EXPECT_EQ(view->videoGroup[0], -1);
    for (int k = 1; k < 4; ++k) {
        EXPECT_TRUE(view->videoPlayers[k].Shown().place.AllZero()) << k;
        EXPECT_NE(view->videoPlayers[k].state, VideoState::Running) << k;
    }

    // While the sound plays, the current piece runs on without a new seek.
    playing = 1;
    SeekVideosToCursor(*view, 25 * kVideoRate);
    EXPECT_EQ(view->videoPlayers[2].state, VideoState::Running);
    // The player was started at 5 s and has hardly moved. A position still under 10 s shows that
    // the second call did not jump to 15 s, which would make the picture stutter during playback.
    SeekVideosToCursor(*view, 35 * kVideoRate);  // would be 15 s into it
    EXPECT_LT(Position(2), 10 * kSecondTicks);
    view->videoPlayers[2].Pause();
}

TEST_F(VideoPanelTest, ShortOrUndatedRecordingsGetNoContinuation) {
    Piece("20240102/101500.avi");
    Piece("20240102-101520-000.avi");
    // The second piece starts at 20 s, just where this recording ends, so it is left out. The
    // count is 2: slot 0 and one timed piece.
    Recording(20, kTenFifteen);
    OnReadVideo(*view);
    EXPECT_EQ(videoPanel.videoCount[0], 2);

    // Undated: nothing is found beside it, the dialog asks for the file.
    Recording(50, 0);
    responder_.AnswerFile(tree_ / "video1a/20240102/101500.avi");
    OnReadVideo(*view);
    ASSERT_EQ(responder_.Questions().size(), 1u);
    EXPECT_EQ(responder_.Questions()[0].filter,
              "video file (*.avi,*.mpg, *.mp4)|*.AVI;*.MPG;*.MP4|All files(*,*)|*.*||");
    EXPECT_EQ(videoPanel.videoCount[0], 2);
    EXPECT_EQ(videoGroupCount, 1);
    // An undated recording shows the video from its start: 7 s is 7 s in.
    SeekVideosToCursor(*view, 7 * kVideoRate);
    EXPECT_EQ(view->videoGroup[0], 1);
    ExpectPosition(1, 7 * kSecondTicks);
}

TEST_F(VideoPanelTest, AnUnreadableVideoIsReportedAndTheNextGroupTried) {
    Recording(10, kTenFifteen);
    const std::string bad = tree_.Write("video1a/20240102/101500.avi", "not a video\n");
    // The answers are used in order: OK closes the error message for group 0, and the cancel goes
    // to the file dialog for group 1.
    responder_.AnswerButton(ui::kIdOk);
    responder_.AnswerCancel();
    OnReadVideo(*view);
    const auto questions = responder_.Questions();
    ASSERT_EQ(questions.size(), 2u);
    // The message names why: the file holds no media format.
    EXPECT_EQ(questions[0].text,
              "Can't open video: " + bad + ": no video or audio format was recognised in the file");
    EXPECT_EQ(questions[1].kind, ui::Question::Kind::kFileOpen);  // group 1 asked for
    EXPECT_EQ(videoPanel.videoCount[0], 0);
    EXPECT_EQ(videoPanel.videoCount[1], 0);
    // The cancel after group 0 counts the groups gone through and one more.
    EXPECT_EQ(videoGroupCount, 2);
    EXPECT_EQ(view->showVideo, 1);
}

TEST_F(VideoPanelTest, ShiftFilesMoveTheStartOnly) {
    Recording(10, kTenFifteen);
    Piece("20240102/101500.avi");
    // The shift is in milliseconds. The 1500 moves the start from 0 to -1.5 s, while the end stays
    // at 20 s.
    tree_.Write("video1a/20240102/shift.txt", "1500\n");
    OnReadVideo(*view);
    ASSERT_EQ(videoPanel.videoCount[0], 2);
    EXPECT_EQ(videoPanel.videoShiftMs[1], 1500);
    EXPECT_DOUBLE_EQ(videoPanel.videoStart[1], -1.5);
    EXPECT_DOUBLE_EQ(videoPanel.videoEnd[1], 20.0);
    SeekVideosToCursor(*view, 2 * kVideoRate);
    // With the start at -1.5 s, the cursor at 2 s is 3.5 s into the file.
    ExpectPosition(1, 35 * kSecondTicks / 10);
}

TEST_F(VideoPanelTest, ASegmentOpensItsSourceMinuteInThreeCameras) {
    // A concatenated corpus: segment 0 of the first tier lies 130 s into the
    // source "20240102-100400-c02".
    LabelTier& tier = labelTiers[0];
    tier.Allocate(10);
    // The segment covers 5 to 9 s in the corpus and 130 to 134 s in its source, the same 4 seconds
    // on two time scales.
    tier.InsertLabel(5.0f, 9.0f, 0, "corpus");
    tier.orig_filebase[0] = "D:\\rec\\20240102-100400-c02";
    tier.orig_ti[0] = 130.0;
    tier.orig_tf[0] = 134.0;
    nLabelTiers = 1;
    // These lists map a row of the segment list to its tier and segment, so the selected row 0
    // leads to segment 0 of the first tier.
    segListTier[0] = 0;
    segListSeg[0] = 0;
    view->selectedSegment = 0;
    view->readSegmentVideos = 1;
    myFeatExtr[0].sampfreq = kVideoRate;
    myFeatExtr[0].nstotal = 20 * kVideoRate;
    // This folder setting is global, so it is saved here and put back straight after the call.
    const std::string saved = initVideoDir;
    initVideoDir = tree_.Path() + "videos/";
    // 130 s after 10:04:00 falls in the minute 10:06, which is why all three cameras need a file
    // of that name.
    for (int camera = 1; camera <= 3; ++camera) {
        const std::string path =
            tree_ / ("videos/20240102/video" + std::to_string(camera) + "/20240102-100600.avi");
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::copy_file(TwentySecondClip(), path);
    }

    ShowSegmentVideo(*view);

    initVideoDir = saved;
    EXPECT_EQ(videoGroupCount, 3);
    // Group j starts at slot 20 * j, so its timed piece is in slot 1, 21 or 41. The window is the
    // segment's place in the corpus, and the media offset is the 10 s past the minute.
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(videoPanel.videoCount[j], 2);
        EXPECT_EQ(
            videoPanel.videoPath[20 * j + 1],
            tree_ / ("videos/20240102/video" + std::to_string(j + 1) + "/20240102-100600.avi"));
        EXPECT_DOUBLE_EQ(videoPanel.videoStart[20 * j + 1], 5.0);
        EXPECT_DOUBLE_EQ(videoPanel.videoEnd[20 * j + 1], 9.0);
        EXPECT_DOUBLE_EQ(videoPanel.videoMediaOffset[20 * j + 1], 10.0);
    }
    EXPECT_EQ(view->showVideo, 1);
    // 6 s on the corpus is 1 s into the segment: 11 s into the file.
    SeekVideosToCursor(*view, 6 * kVideoRate);
    EXPECT_EQ(view->videoGroup[1], 1);
    ExpectPosition(20 + 1, 11 * kSecondTicks);
    // Past the segment's end nothing shows.
    SeekVideosToCursor(*view, 10 * kVideoRate);
    EXPECT_EQ(view->videoGroup[0], -1);
    // Removes the segment again, since the tier and the count are shared with other tests.
    tier.Allocate(0);
    nLabelTiers = 0;
}

// The grey of the picture player `slot` shows (its first pixel); -1 without one.
int ShownGrey(CKelvoraView& view, int slot) {
    const VideoShown shown = view.videoPlayers[slot].Shown();
    return shown.image != nullptr && !shown.image->Empty() ? shown.image->rgb[0] : -1;
}

TEST_F(VideoPanelTest, EachSeekShowsTheFrameOfItsTime) {
    Recording(10, kTenFifteen);
    const std::string path = tree_ / "video1a/20240102/101500.avi";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The clip is lossless, so the greys can be compared exactly.
    std::filesystem::copy_file(SharedVideoClips().lossless, path);
    OnReadVideo(*view);
    ASSERT_EQ(videoPanel.videoCount[0], 2);
    // Grey 2n in frame n, 25 frames a second.
    const struct {
        double seconds;
        int grey;
    } steps[] = {{2.01, 100}, {3.01, 150}, {1.01, 50}, {3.01, 150}};
    // 2.01 s is 50.25 frames, so frame 50 with grey 100 is expected. The extra hundredth keeps the
    // cursor clear of a frame boundary, where rounding could pick the neighbour. The third step
    // goes backwards and the fourth returns to an earlier time, so a player that only decoded
    // forwards would fail.
    for (const auto& s : steps) {
        SeekVideosToCursor(*view, static_cast<int>(s.seconds * kVideoRate));
        EXPECT_EQ(ShownGrey(*view, 1), s.grey) << s.seconds;
    }
}

}  // namespace
}  // namespace kelvora::testing
