/*
 * Runs MediaSource, ScaleImage and Playback on short generated clips in which the grey of each
 * picture tells its frame number. A test opens a file, seeks or steps to a frame, converts it to
 * RGB and compares the grey at its centre with GreyOfFrame, so both the time stamp and the picture
 * content are checked. Playback takes an opened source and passes its frames to a callback on
 * another thread, where a lock guards the collected results. The clips are shared between the
 * tests and must exist before any test of the fixture runs.
 */
#include "platform/video/media_source.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/video/playback.h"
#include "support/video_clips.h"

namespace kelvora::video {
namespace {

using kelvora::testing::GreyOfFrame;
using kelvora::testing::SharedVideoClips;

constexpr std::int64_t kSecond = kTicksPerSecond;
// The clips run at 25 frames a second for five seconds, so their frames are 0 to 124 and the last
// one starts at 124 * kFrame.
constexpr std::int64_t kFrame = kSecond / 25;

// The grey of the picture's centre (its red value; checks that the three agree).
int CentreGrey(const RgbImage& image) {
    // Three bytes make a pixel: in a 320 by 240 picture this is row 120, byte offset 480.
    const std::uint8_t* p = image.Row(image.height / 2) + 3 * (image.width / 2);
    EXPECT_NEAR(p[0], p[1], 2);
    EXPECT_NEAR(p[0], p[2], 2);
    return p[0];
}

class MediaSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a test never starts
        // without its clips.
        ASSERT_TRUE(SharedVideoClips().made) << "ffmpeg could not make the clips";
    }
};

TEST_F(MediaSourceTest, OpensEachKindOfFileWithItsStreamsAndDuration) {
    const auto& clips = SharedVideoClips();
    struct Case {
        std::string path;
        OpenStatus status;
        bool video;
        bool audio;
    } cases[] = {
        {clips.lossless, OpenStatus::kOk, true, true},
        {clips.h264, OpenStatus::kOk, true, false},
        {clips.mpeg2, OpenStatus::kOk, true, true},
        {clips.audioOnly, OpenStatus::kOk, false, true},
        {clips.text, OpenStatus::kNotMedia, false, false},
        {clips.missing, OpenStatus::kNotFound, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        MediaSource source;
        ASSERT_EQ(source.Open(c.path), c.status);
        EXPECT_EQ(source.HasVideo(), c.video);
        EXPECT_EQ(source.HasAudio(), c.audio);
        if (c.status != OpenStatus::kOk) {
            // A failed open must leave an object that can still be asked: no duration, and seeks
            // are refused.
            EXPECT_EQ(source.Duration(), 0);
            EXPECT_FALSE(source.SeekToFrame(0));
            continue;
        }
        // Without video the container's estimate counts (60 ms off for PCM in AVI).
        EXPECT_NEAR(source.Duration(), 5 * kSecond, c.video ? kFrame : kSecond / 10);
        EXPECT_TRUE(source.CanSeek());
        if (c.video) {
            EXPECT_EQ(source.Width(), 320);
            EXPECT_EQ(source.Height(), 240);
            EXPECT_NEAR(source.DisplayAspect(), 4.0 / 3.0, 1e-9);
            EXPECT_EQ(source.FrameInterval(), kFrame);
        } else {
            EXPECT_EQ(source.DisplayAspect(), 0.0);
        }
    }
}

TEST_F(MediaSourceTest, SeekHoldsTheFrameWhoseIntervalHoldsTheTime) {
    const auto& clips = SharedVideoClips();
    // A frame holds the times from its start up to, but not including, the start of the next. So
    // 2.5 s, which is 62.5 frames, gives frame 62, and kFrame - 1 still gives frame 0. Times
    // outside the clip go to its nearest end: 10 s gives frame 124 and -1 s gives frame 0.
    struct Case {
        std::int64_t time;
        int frame;
    } cases[] = {
        {2 * kSecond, 50},   {25 * kSecond / 10, 62}, {0, 0},
        {kFrame - 1, 0},     {4 * kSecond, 100},      {kFrame * 7 + 1, 7},
        {10 * kSecond, 124}, {-kSecond, 0},           {1 * kSecond, 25},
    };
    struct Clip {
        std::string path;
        int tolerance;  // grey levels the codec may change
    } clipList[] = {{clips.lossless, 0}, {clips.h264, 8}, {clips.mpeg2, 8}};
    for (const Clip& clip : clipList) {
        MediaSource source;
        ASSERT_EQ(source.Open(clip.path), OpenStatus::kOk);
        // In this order the seeks go forwards and backwards over key frames.
        for (const Case& c : cases) {
            SCOPED_TRACE(clip.path + " at " + std::to_string(c.time));
            ASSERT_TRUE(source.SeekToFrame(c.time));
            EXPECT_EQ(source.FrameTime(), c.frame * kFrame);
            // The requested time may lie outside the clip, so it is limited to the range of frame
            // starts first; 10 s becomes 124 * kFrame, which the held last frame covers.
            EXPECT_TRUE(source.HoldsFrameAt(std::clamp<std::int64_t>(c.time, 0, 124 * kFrame)));
            RgbImage picture;
            ASSERT_TRUE(source.ConvertFrame(picture));
            ASSERT_EQ(picture.width, 320);
            ASSERT_EQ(picture.height, 240);
            EXPECT_NEAR(CentreGrey(picture), GreyOfFrame(c.frame), clip.tolerance);
        }
    }
}

TEST_F(MediaSourceTest, NextFrameFollowsASeekFrameByFrameToTheEnd) {
    MediaSource source;
    ASSERT_EQ(source.Open(SharedVideoClips().lossless), OpenStatus::kOk);
    // The seek lands in the middle of frame 120 and holds that frame, so the first NextFrame has
    // to give 121.
    ASSERT_TRUE(source.SeekToFrame(120 * kFrame + kFrame / 2));
    for (int n = 121; n < 125; ++n) {
        ASSERT_TRUE(source.NextFrame());
        EXPECT_EQ(source.FrameTime(), n * kFrame);
        RgbImage picture;
        ASSERT_TRUE(source.ConvertFrame(picture));
        EXPECT_EQ(CentreGrey(picture), GreyOfFrame(n));
    }
    EXPECT_FALSE(source.NextFrame());
    EXPECT_EQ(source.FrameTime(), 124 * kFrame);  // the last frame stays held
}

TEST_F(MediaSourceTest, ReopeningReleasesTheFirstFileAndAFailedOpenLeavesNothingOpen) {
    const auto& clips = SharedVideoClips();
    MediaSource source;
    ASSERT_EQ(source.Open(clips.lossless), OpenStatus::kOk);
    ASSERT_TRUE(source.SeekToFrame(kSecond));
    ASSERT_EQ(source.Open(clips.audioOnly), OpenStatus::kOk);
    EXPECT_FALSE(source.HasVideo());
    // The frame held from the first file is gone after reopening; -1 says that no frame is held,
    // since 0 would be the time of a real first frame.
    EXPECT_EQ(source.FrameTime(), -1);
    ASSERT_EQ(source.Open(clips.text), OpenStatus::kNotMedia);
    EXPECT_FALSE(source.HasAudio());
    EXPECT_EQ(source.Duration(), 0);
}

TEST_F(MediaSourceTest, ANameThatLooksLikeAProtocolIsReadAsALocalFile) {
    const auto& clips = SharedVideoClips();
    kelvora::testing::TempFolder folder;
    // "concat:" would join the two named files into one input.
    std::filesystem::create_directories(folder / "concat:a");
    // Colons and bars are ordinary characters in a Linux file name, so this names one real file
    // inside the folder "concat:a".
    const std::string name =
        folder / ("concat:a/b|" + std::filesystem::path(clips.h264).filename().string());
    std::filesystem::copy_file(clips.h264, name);
    MediaSource source;
    EXPECT_EQ(source.Open(name), OpenStatus::kOk);
    EXPECT_TRUE(source.HasVideo());
    MediaSource url;
    // Both clips exist, but no file bears this whole string as its name. Finding nothing shows
    // that the prefix was not acted on.
    EXPECT_EQ(url.Open("concat:" + clips.h264 + "|" + clips.lossless), OpenStatus::kNotFound);
}

TEST(PictureTest, ScalingKeepsAFlatGreyAndRefusesEmptySizes) {
    RgbImage grey;
    grey.Resize(320, 240);
    std::fill(grey.rgb.begin(), grey.rgb.end(), std::uint8_t{100});
    struct Case {
        int w, h;
    } sizes[] = {{133, 100}, {640, 480}, {320, 240}, {1, 1}, {500, 90}};
    // The sizes cover shrinking, enlarging, an unchanged size, a single pixel, and one that widens
    // the picture while lowering it.
    for (const Case& s : sizes) {
        RgbImage out;
        ASSERT_TRUE(ScaleImage(grey, s.w, s.h, out));
        ASSERT_EQ(out.width, s.w);
        ASSERT_EQ(out.height, s.h);
        for (std::uint8_t v : out.rgb) ASSERT_NEAR(v, 100, 1);
    }
    RgbImage out;
    EXPECT_FALSE(ScaleImage(grey, 0, 10, out));
    EXPECT_TRUE(out.Empty());
    EXPECT_FALSE(ScaleImage(RgbImage{}, 10, 10, out));
}

TEST(PictureTest, ScalingDownAveragesNeighbouringColumns) {
    // Black and white columns halve into mid grey; a left-right split keeps its sides.
    RgbImage stripes;
    stripes.Resize(64, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = x % 2 == 0 ? 0 : 255;
            std::fill_n(stripes.Row(y) + 3 * x, 3, v);
        }
    }
    RgbImage out;
    ASSERT_TRUE(ScaleImage(stripes, 32, 4, out));
    // Each output pixel covers one black and one white column, and (0 + 255) / 2 is 127.5. Picking
    // single columns instead of averaging would give 0 or 255.
    for (std::uint8_t v : out.rgb) EXPECT_NEAR(v, 128, 2);
}

// Frames handed over by a playback, with their times.
struct Received {
    std::mutex lock;
    std::vector<std::pair<std::int64_t, int>> frames;  // time, grey
    std::thread::id thread;
};

TEST_F(MediaSourceTest, PlaybackHandsOverFramesInOrderOnItsOwnThreadFromTheStart) {
    MediaSource source;
    ASSERT_EQ(source.Open(SharedVideoClips().lossless), OpenStatus::kOk);
    Received got;
    Playback playback;
    // The start lies halfway through frame 25. The callback runs on the playback's thread, so it
    // and the test both take the lock before touching the results.
    playback.Start(source, kSecond + kFrame / 2, [&](RgbImage&& picture, std::int64_t time) {
        std::lock_guard<std::mutex> guard(got.lock);
        got.thread = std::this_thread::get_id();
        got.frames.emplace_back(time, CentreGrey(picture));
    });
    EXPECT_TRUE(playback.Running());
    // Bounded wait for a few frames (at most 5 s).
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard<std::mutex> guard(got.lock);
            if (got.frames.size() >= 3) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stop is called without holding the lock. The callback needs that lock, so a Stop that waits
    // for a running callback could otherwise never return.
    const std::int64_t stoppedAt = playback.Stop();
    EXPECT_FALSE(playback.Running());
    std::lock_guard<std::mutex> guard(got.lock);
    ASSERT_GE(got.frames.size(), 3u);
    EXPECT_NE(got.thread, std::this_thread::get_id());
    // The frame showing at the start time comes first, with its own time of 25 * kFrame, which is
    // half a frame before the requested start.
    EXPECT_EQ(got.frames[0], std::make_pair(25 * kFrame, GreyOfFrame(25)));
    for (std::size_t i = 1; i < got.frames.size(); ++i) {
        EXPECT_GT(got.frames[i].first, got.frames[i - 1].first);
        // The expected grey comes from the time of the frame, not from its place in the list, so a
        // playback that skips frames to keep up still passes.
        EXPECT_EQ(got.frames[i].second,
                  GreyOfFrame(static_cast<int>(got.frames[i].first / kFrame)));
    }
    // The clock ran at least to the last frame handed over, and no further than the end.
    EXPECT_GE(stoppedAt, got.frames.back().first);
    EXPECT_LE(stoppedAt, source.Duration());
    EXPECT_EQ(playback.Position(), stoppedAt);
}

TEST_F(MediaSourceTest, PlaybackOfAudioOnlyRunsTheClockWithoutFrames) {
    MediaSource source;
    ASSERT_EQ(source.Open(SharedVideoClips().audioOnly), OpenStatus::kOk);
    Playback playback;
    int frames = 0;
    // Starting at 4 s leaves about one second of sound, far more than the 20 ms slept, so the
    // clock should still be short of the end when it is stopped.
    playback.Start(source, 4 * kSecond, [&](RgbImage&&, std::int64_t) { ++frames; });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::int64_t at = playback.Stop();
    EXPECT_EQ(frames, 0);
    EXPECT_GT(at, 4 * kSecond);
    EXPECT_LE(at, source.Duration());
}

}  // namespace
}  // namespace kelvora::video
