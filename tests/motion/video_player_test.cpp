/*
 * Plays short real clips through the video player and checks its results, states, picture and
 * threads. The grey of each clip frame tells its number, so one pixel of the shown picture proves
 * which frame was decoded. A seek on a stopped player reports the new picture to the window on the
 * calling thread; after Run the reports come from a decode thread, until the player is paused or
 * destroyed. A picture is shown only after a place has been set for it, and opening another file
 * takes that place away.
 */
#include "motion/video_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "support/video_clips.h"

namespace kelvora {
namespace {

using kelvora::testing::GreyOfFrame;
using kelvora::testing::SharedVideoClips;

// Times count units of 100 ns, as in DirectShow. At 25 frames a second a frame lasts 400,000
// units, or 40 ms.
constexpr std::int64_t kSecond = 10'000'000;
constexpr std::int64_t kFrame = kSecond / 25;

// A window of 640 x 480 that counts the changes it is told of, and on which thread.
struct CountingWindow : VideoWindow {
    VideoRect ClientRect() const override { return VideoRect{0, 0, 640, 480}; }
    void PictureChanged(VideoPlayer&) override {
        ++changes;
        if (std::this_thread::get_id() != windowThread) ++fromOtherThreads;
    }
    // Taken when the window is constructed, which happens on the test's own thread. The counters
    // are atomic because the decode thread raises them while the test reads them.
    std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<int> changes{0};
    std::atomic<int> fromOtherThreads{0};
};

// The grey at the centre of what the player shows; -1 when it shows nothing.
int ShownGrey(VideoPlayer& player) {
    const VideoShown shown = player.Shown();
    if (shown.image == nullptr) return -1;
    const video::RgbImage& image = *shown.image;
    // Three bytes make a pixel, so this is the first channel of the middle one; in a grey picture
    // one channel is enough.
    return image.Row(image.height / 2)[3 * (image.width / 2)];
}

class VideoPlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test opens a
        // clip that was not made.
        ASSERT_TRUE(SharedVideoClips().made) << "ffmpeg could not make the clips";
    }
    // As a fixture member it outlives the players, which the tests hold as locals and which keep a
    // pointer to it.
    CountingWindow window;
};

TEST_F(VideoPlayerTest, OpenGivesStateAudioDurationAndResultPerFile) {
    const auto& clips = SharedVideoClips();
    struct Case {
        std::string path;
        VideoResult result;
        VideoState state;
        int hasAudio;
        bool picture;
    } cases[] = {
        {clips.lossless, S_OK, VideoState::Stopped, 1, true},
        {clips.h264, S_OK, VideoState::Stopped, 0, true},
        {clips.mpeg2, S_OK, VideoState::Stopped, 1, true},
        {clips.audioOnly, S_OK, VideoState::Stopped, 1, false},
        {clips.text, VFW_E_CANNOT_RENDER, VideoState::Closed, 0, false},
        {clips.missing, kVideoFileNotFound, VideoState::Closed, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        VideoPlayer player(&window);
        EXPECT_EQ(player.Open(c.path), c.result);
        EXPECT_EQ(player.state, c.state);
        EXPECT_EQ(player.hasAudio, c.hasAudio);
        EXPECT_EQ(player.HasPicture(), c.picture);
        std::int64_t duration = -1;
        if (c.result != S_OK) {
            EXPECT_EQ(player.GetDuration(&duration), E_UNEXPECTED);
            EXPECT_EQ(player.seekCaps, 0u);
            EXPECT_FALSE(player.CanSeek());
            continue;
        }
        ASSERT_EQ(player.GetDuration(&duration), S_OK);
        // The clips last 5 s. The video files may be off by one frame, the file with sound alone
        // by a tenth of a second.
        EXPECT_NEAR(duration, 5 * kSecond, c.picture ? kFrame : kSecond / 10);
        EXPECT_TRUE(player.CanSeek());
        EXPECT_EQ(player.GetDuration(nullptr), E_POINTER);
        EXPECT_EQ(player.Mute(), S_OK);
        EXPECT_EQ(player.muted, 1);
    }
}

TEST_F(VideoPlayerTest, OperationsInTheWrongStateAreRefusedAndChangeNothing) {
    const auto& clips = SharedVideoClips();
    VideoPlayer never(&window);
    std::int64_t t = 0;
    EXPECT_EQ(never.Seek(kSecond), E_UNEXPECTED);
    EXPECT_EQ(never.GetDuration(&t), E_UNEXPECTED);
    EXPECT_EQ(never.GetPosition(&t), E_UNEXPECTED);

    // state before, operation, expected result, state after
    enum Op { kRun, kPause, kStop };
    struct Case {
        VideoState from;
        Op op;
        VideoResult result;
        VideoState to;
    } cases[] = {
        {VideoState::Closed, kPause, VFW_E_WRONG_STATE, VideoState::Closed},
        {VideoState::Closed, kRun, VFW_E_WRONG_STATE, VideoState::Closed},
        {VideoState::Closed, kStop, VFW_E_WRONG_STATE, VideoState::Closed},
        {VideoState::Stopped, kPause, VFW_E_WRONG_STATE, VideoState::Stopped},
        {VideoState::Stopped, kStop, VFW_E_WRONG_STATE, VideoState::Stopped},
        {VideoState::Paused, kPause, VFW_E_WRONG_STATE, VideoState::Paused},
        {VideoState::Running, kRun, VFW_E_WRONG_STATE, VideoState::Running},
        {VideoState::Stopped, kRun, S_OK, VideoState::Running},
        {VideoState::Paused, kRun, S_OK, VideoState::Running},
        {VideoState::Running, kPause, S_OK, VideoState::Paused},
        {VideoState::Running, kStop, S_OK, VideoState::Stopped},
        {VideoState::Paused, kStop, S_OK, VideoState::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.from)) + " op " + std::to_string(c.op));
        VideoPlayer player(&window);
        if (c.from != VideoState::Closed) {
            ASSERT_EQ(player.Open(clips.lossless), S_OK);
        }
        // A paused player can only be reached through Run, since Pause is refused while stopped.
        if (c.from == VideoState::Running || c.from == VideoState::Paused) {
            ASSERT_EQ(player.Run(), S_OK);
        }
        if (c.from == VideoState::Paused) {
            ASSERT_EQ(player.Pause(), S_OK);
        }
        ASSERT_EQ(player.state, c.from);
        const VideoResult r =
            c.op == kRun ? player.Run() : (c.op == kPause ? player.Pause() : player.Stop());
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(player.state, c.to);
    }
}

TEST_F(VideoPlayerTest, SeekWhileStoppedShowsTheFrameThereAndStaysStopped) {
    const auto& clips = SharedVideoClips();
    struct Case {
        std::string path;
        // The lossless clip must give the exact grey; the lossy codecs may shift it by up to 8.
        int tolerance;
    } files[] = {{clips.lossless, 0}, {clips.h264, 8}, {clips.mpeg2, 8}};
    // At 25 frames a second 2.5 s is frame 62.5, and the frame on show at that time is 62. A seek
    // to 20 s goes to the end of the 5 s clip: the last of 125 frames, number 124, with the
    // position equal to the duration.
    struct Seek {
        std::int64_t time;
        int frame;
    } seeks[] = {{2 * kSecond, 50}, {25 * kSecond / 10, 62}, {0, 0}, {20 * kSecond, 124}};
    for (const Case& f : files) {
        VideoPlayer player(&window);
        ASSERT_EQ(player.Open(f.path), S_OK);
        const VideoRect place{0, 0, 320, 240};
        ASSERT_EQ(player.UpdateVideoWindow(&place), S_OK);
        EXPECT_EQ(ShownGrey(player), -1);  // nothing decoded before the first seek
        std::int64_t duration = 0;
        ASSERT_EQ(player.GetDuration(&duration), S_OK);
        for (const Seek& s : seeks) {
            SCOPED_TRACE(f.path + " at " + std::to_string(s.time));
            const int before = window.changes;
            ASSERT_EQ(player.Seek(s.time), S_OK);
            EXPECT_EQ(player.state, VideoState::Stopped);
            EXPECT_GT(window.changes, before);
            EXPECT_NEAR(ShownGrey(player), GreyOfFrame(s.frame), f.tolerance);
            std::int64_t position = -1;
            ASSERT_EQ(player.GetPosition(&position), S_OK);
            EXPECT_EQ(position, std::min(s.time, duration));
        }
    }
    // As long as the player is stopped, no decode thread reports to the window.
    EXPECT_EQ(window.fromOtherThreads, 0);
}

TEST_F(VideoPlayerTest, SeekWhilePausedShowsTheFrameAndStaysPaused) {
    VideoPlayer player(&window);
    ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
    const VideoRect place{0, 0, 320, 240};
    player.UpdateVideoWindow(&place);
    ASSERT_EQ(player.Run(), S_OK);
    ASSERT_EQ(player.Pause(), S_OK);
    ASSERT_EQ(player.Seek(3 * kSecond), S_OK);
    EXPECT_EQ(player.state, VideoState::Paused);
    // 3 s x 25 is frame 75, and the lossless clip allows an exact comparison.
    EXPECT_EQ(ShownGrey(player), GreyOfFrame(75));
}

TEST_F(VideoPlayerTest, PictureIsLetterBoxedIntoItsPlaceOrTheClientAreaOrHidden) {
    const auto& clips = SharedVideoClips();
    VideoPlayer player(&window);
    ASSERT_EQ(player.Open(clips.lossless), S_OK);
    ASSERT_EQ(player.Seek(2 * kSecond), S_OK);
    const VideoRect wide{0, 0, 200, 100};
    const VideoRect tall{10, 20, 110, 320};
    const VideoRect zero{};
    // The clip is 4:3. In 200 x 100 it becomes 133 wide and starts at (200 - 133) / 2 = 33. In 100
    // x 300 it becomes 75 high and starts at 20 + 112 = 132. A null place means the whole client
    // area, an all-zero one hides the picture.
    struct Case {
        const VideoRect* given;
        VideoRect place;
        VideoRect picture;
    } cases[] = {
        {&wide, wide, {33, 0, 166, 100}},
        {&tall, tall, {10, 132, 110, 207}},
        {nullptr, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {&zero, zero, zero},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(player.UpdateVideoWindow(c.given), S_OK);
        const VideoShown shown = player.Shown();
        EXPECT_EQ(shown.place, c.place);
        if (c.place.AllZero()) {
            EXPECT_EQ(shown.image, nullptr);
            continue;
        }
        EXPECT_EQ(shown.picture, c.picture);
        ASSERT_NE(shown.image, nullptr);
        // The image is delivered already scaled to the letter-boxed size, not in the size of the
        // clip.
        EXPECT_EQ(shown.image->width, c.picture.Width());
        EXPECT_EQ(shown.image->height, c.picture.Height());
        EXPECT_EQ(ShownGrey(player), GreyOfFrame(50));
    }

    // Without video nothing is placed.
    VideoPlayer sound(&window);
    ASSERT_EQ(sound.Open(clips.audioOnly), S_OK);
    const int before = window.changes;
    EXPECT_EQ(sound.UpdateVideoWindow(&wide), S_OK);
    EXPECT_EQ(sound.Seek(kSecond), S_OK);
    EXPECT_EQ(window.changes, before);
    EXPECT_TRUE(sound.Shown().place.AllZero());
}

TEST(LetterBoxTest, KeepsTheAspectCentredAndLeavesUnknownAspectsAlone) {
    struct Case {
        double aspect;
        // For 16:9 in a 160 x 160 square the height is 90, with 35 left above. An aspect of 0
        // counts as unknown and returns the rectangle as it came. An aspect of 1000 would make the
        // height 0.01, so it is raised to 1.
        VideoRect in, out;
    } cases[] = {
        {4.0 / 3.0, {0, 0, 200, 100}, {33, 0, 166, 100}},
        {16.0 / 9.0, {0, 0, 160, 160}, {0, 35, 160, 125}},
        {1.0, {5, 5, 15, 15}, {5, 5, 15, 15}},
        {0.0, {1, 2, 30, 40}, {1, 2, 30, 40}},
        {2.0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {1000.0, {0, 0, 10, 10}, {0, 4, 10, 5}},  // never thinner than a pixel
    };
    for (const Case& c : cases) EXPECT_EQ(LetterBox(c.aspect, c.in), c.out);
}

TEST_F(VideoPlayerTest, ReopeningReleasesTheFirstFileAndHidesItsPicture) {
    const auto& clips = SharedVideoClips();
    VideoPlayer player(&window);
    ASSERT_EQ(player.Open(clips.lossless), S_OK);
    ASSERT_EQ(player.Seek(kSecond), S_OK);
    const VideoRect place{0, 0, 320, 240};
    player.UpdateVideoWindow(&place);
    ASSERT_EQ(player.Run(), S_OK);
    const int before = window.changes;
    // The first file is still running here, so Open has to end its playback before it loads the
    // next one. The place does not carry over either and must be set again for the new file.
    ASSERT_EQ(player.Open(clips.h264), S_OK);
    EXPECT_GT(window.changes, before);  // the old picture is taken away
    EXPECT_EQ(player.state, VideoState::Stopped);
    EXPECT_EQ(player.hasAudio, 0);
    EXPECT_TRUE(player.Shown().place.AllZero());
    std::int64_t position = -1;
    ASSERT_EQ(player.GetPosition(&position), S_OK);
    EXPECT_EQ(position, 0);
    // A failed open leaves the player closed, without the file before.
    EXPECT_EQ(player.Open(clips.text), VFW_E_CANNOT_RENDER);
    EXPECT_EQ(player.state, VideoState::Closed);
    EXPECT_EQ(player.Seek(0), E_UNEXPECTED);
    EXPECT_EQ(player.Run(), VFW_E_WRONG_STATE);
}

TEST_F(VideoPlayerTest, RunningReplacesThePictureFromTheDecodeThreadUntilPaused) {
    VideoPlayer player(&window);
    ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
    const VideoRect place{0, 0, 160, 120};
    player.UpdateVideoWindow(&place);
    ASSERT_EQ(player.Seek(kSecond), S_OK);
    ASSERT_EQ(player.Run(), S_OK);
    // Bounded wait (5 s) for three frames from the decode thread.
    for (int i = 0; i < 500 && window.fromOtherThreads < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Pausing first keeps the position and the picture from moving while they are compared.
    ASSERT_EQ(player.Pause(), S_OK);
    EXPECT_GE(window.fromOtherThreads, 3);
    std::int64_t position = -1;
    ASSERT_EQ(player.GetPosition(&position), S_OK);
    // The first of at least three frames is the one at 1 s, so the third lies two frames later.
    EXPECT_GE(position, kSecond + 2 * kFrame);
    // The picture is the frame of the position paused at (or the one before it).
    const int frame = static_cast<int>(position / kFrame);
    EXPECT_GE(ShownGrey(player), GreyOfFrame(frame - 1));
    EXPECT_LE(ShownGrey(player), GreyOfFrame(frame));
    // Paused: no more frames come.
    const int changes = window.changes;
    // Two and a half frame times, in which a thread still running would have reported at least one
    // more frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(window.changes, changes);
}

TEST_F(VideoPlayerTest, RunThenPauseAtOnceSucceedsAndSeekWhileRunningKeepsRunning) {
    VideoPlayer player(&window);
    ASSERT_EQ(player.Open(SharedVideoClips().h264), S_OK);
    EXPECT_EQ(player.Run(), S_OK);
    // May come before the decode thread has delivered any frame, so a position of 0 is allowed
    // below.
    EXPECT_EQ(player.Pause(), S_OK);
    std::int64_t position = -1;
    ASSERT_EQ(player.GetPosition(&position), S_OK);
    EXPECT_GE(position, 0);
    ASSERT_EQ(player.Run(), S_OK);
    ASSERT_EQ(player.Seek(4 * kSecond), S_OK);
    EXPECT_EQ(player.state, VideoState::Running);
    ASSERT_EQ(player.GetPosition(&position), S_OK);
    // The position must not start from before the target, and it cannot pass the end of the 5 s
    // clip.
    EXPECT_GE(position, 4 * kSecond);
    EXPECT_LE(position, 5 * kSecond);
}

TEST_F(VideoPlayerTest, DestroyingARunningPlayerJoinsItsDecodeThread) {
    auto player = std::make_unique<VideoPlayer>(&window);
    ASSERT_EQ(player->Open(SharedVideoClips().lossless), S_OK);
    const VideoRect place{0, 0, 320, 240};
    player->UpdateVideoWindow(&place);
    ASSERT_EQ(player->Run(), S_OK);
    // Waits, for 5 s at most, until a frame has arrived, so that the decode thread is really at
    // work when the player is destroyed.
    for (int i = 0; i < 500 && window.fromOtherThreads < 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    player.reset();
    // A thread left behind would go on calling the window. The count must therefore stand still
    // from the moment the destructor returns.
    const int changes = window.changes;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(window.changes, changes);
}

TEST_F(VideoPlayerTest, VolumeIsKeptAsStateAndMuteSilencesIt) {
    VideoPlayer player(&window);
    EXPECT_EQ(player.volume, 0);
    // The volume can be set before a file is open, and Open keeps it. Mute is a separate flag, so
    // the chosen volume is not lost while the sound is off.
    EXPECT_EQ(player.SetVolume(-2500), S_OK);
    EXPECT_EQ(player.volume, -2500);
    ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
    EXPECT_EQ(player.volume, -2500);
    EXPECT_EQ(player.Mute(), S_OK);
    EXPECT_EQ(player.muted, 1);
    EXPECT_EQ(player.volume, -2500);
}

}  // namespace
}  // namespace kelvora
