/*
 * Opens generated clips in the view's own video players and checks the pixels that reach the
 * window. A test opens a player, seeks to a frame of known grey and gives it a rectangle, then
 * grabs the window and reads the result. The clips show grey 2n in frame n at 25 frames a second,
 * so a grey tells which frame is on screen. Painting of running players happens on the window's
 * thread, so those tests must pump messages to see any progress.
 */
#include "view/window/video_players.h"

#include <gtest/gtest.h>

#include "platform/gdi/bitmap.h"
#include "support/video_clips.h"
#include "view/view_fixture.h"

namespace kelvora::testing {
namespace {

constexpr std::int64_t kSecond = 10'000'000;

class VideoPlayersTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        ASSERT_TRUE(SharedVideoClips().made) << "ffmpeg could not make the clips";
        view->SetVideoLinks(nullptr);         // the view's own players
        frame->MoveWindow(0, 30, 1200, 700);  // room for the places below
        ui::PumpMessages(10);
        // The places used below reach down to y = 200, so a smaller client area would cut off the
        // pixels being checked.
        ASSERT_GE(view->GetClientRect().Height(), 300);
    }

    // The window as it shows, saved as a PNG in the test's folder.
    gdi::Bitmap& Shot(const std::string& name) {
        // There is only one bitmap, and the returned reference points to it. The next Shot
        // overwrites it, so a test that compares two pictures must copy its pixel values first.
        EXPECT_TRUE(view->Grab(shot_));
        EXPECT_TRUE(shot_.SavePng(pictures_ / (name + ".png")));
        return shot_;
    }
    // Returns the red part and checks that green and blue equal it, so a wrong colour conversion
    // is noticed as well as a wrong level.
    static int Grey(const gdi::Bitmap& b, int x, int y) {
        const gdi::Colour c = b.GetPixel(x, y);
        EXPECT_EQ(gdi::RedOf(c), gdi::GreenOf(c));
        EXPECT_EQ(gdi::RedOf(c), gdi::BlueOf(c));
        return gdi::RedOf(c);
    }
    // Pixels of grey `g` in row y between x0 and x1.
    static int CountGrey(const gdi::Bitmap& b, int y, int x0, int x1, int g) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += b.GetPixel(x, y) == gdi::Rgb(g, g, g) ? 1 : 0;
        return n;
    }

    TempFolder pictures_;
    gdi::Bitmap shot_;
};

TEST_F(VideoPlayersTest, TheInitialUpdateMakesEightGroupsOfTwentyClosedPlayers) {
    ASSERT_EQ(view->videoPlayers.size(), 160);
    // Eight groups of 20 give the indices 0 to 159, which makes 160 the first one outside the
    // table.
    for (int i = 0; i < 160; ++i) EXPECT_EQ(view->videoPlayers[i].state, VideoState::Closed);
    EXPECT_FALSE(view->videoPlayers.Has(160));
    EXPECT_FALSE(view->videoPlayers.Has(-1));
    // Indices outside the table are ignored.
    view->VideoPlayers().UpdateVideoWindow(*view, 160, gdi::Rect{0, 0, 10, 10});
}

TEST_F(VideoPlayersTest, APlacedPictureIsLetterBoxedIntoTheWindowAndHiddenByAZeroRectangle) {
    // This is slot 43, the fourth player of the third group, which is passed as a plain index
    // below.
    VideoPlayer& player = view->videoPlayers[20 * 2 + 3];
    ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
    ASSERT_EQ(player.Seek(2 * kSecond), S_OK);  // frame 50: grey 100
    const gdi::Rect place{300, 100, 500, 200};
    view->VideoPlayers().UpdateVideoWindow(*view, 43, place);

    const gdi::Bitmap& shown = Shot("placed");
    // 133 x 100 of grey 100 from x = 333, black bars of 33 and 34 pixels beside.
    for (int y : {100, 150, 199}) {
        EXPECT_EQ(CountGrey(shown, y, 300, 500, 100), 133) << "row " << y;
        EXPECT_EQ(Grey(shown, 333, y), 100);
        EXPECT_EQ(Grey(shown, 465, y), 100);
        EXPECT_EQ(Grey(shown, 332, y), 0);
        EXPECT_EQ(Grey(shown, 466, y), 0);
        EXPECT_EQ(CountGrey(shown, y, 300, 500, 0), 67);
    }
    // The bottom edge at 200 is exclusive: row 199 still belongs to the picture, and rows 99 and
    // 200 must show none of it.
    EXPECT_EQ(CountGrey(shown, 99, 300, 500, 100), 0);
    EXPECT_EQ(CountGrey(shown, 200, 300, 500, 100), 0);

    // A seek while stopped repaints at once.
    ASSERT_EQ(player.Seek(25 * kSecond / 10), S_OK);  // frame 62
    EXPECT_EQ(Grey(Shot("sought"), 400, 150), 124);

    view->VideoPlayers().UpdateVideoWindow(*view, 43, gdi::Rect{});
    const gdi::Bitmap& hidden = Shot("hidden");
    const int background = gdi::RedOf(view->backgroundColour);
    for (int y : {100, 150, 199}) {
        EXPECT_EQ(CountGrey(hidden, y, 300, 500, 124), 0);
        // All 200 pixels of the row must be background again, the black bars included.
        EXPECT_EQ(CountGrey(hidden, y, 300, 500, background), 200);
    }
}

TEST_F(VideoPlayersTest, WithoutARectangleThePictureFillsTheClientArea) {
    VideoPlayer& player = view->videoPlayers[0];
    ASSERT_EQ(player.Open(SharedVideoClips().h264), S_OK);
    ASSERT_EQ(player.Seek(kSecond), S_OK);  // frame 25: grey 50
    // A null rectangle means the whole client area, unlike the empty rectangle above, which hides
    // the picture.
    ASSERT_EQ(player.UpdateVideoWindow(nullptr), S_OK);
    const gdi::Rect client = view->GetClientRect();
    const VideoRect picture =
        LetterBox(4.0 / 3.0, VideoRect{client.left, client.top, client.right, client.bottom});
    const gdi::Bitmap& shown = Shot("client");
    const int middle = (picture.top + picture.bottom) / 2;
    // This clip is compressed with loss, so a grey within 8 of the expected 50 is accepted.
    EXPECT_NEAR(Grey(shown, picture.left + 1, middle), 50, 8);
    EXPECT_NEAR(Grey(shown, picture.right - 2, middle), 50, 8);
    EXPECT_EQ(picture.Height(), client.Height());
    // The black bar can only be sampled if the window is wider than the picture.
    if (picture.left > 0) {
        EXPECT_EQ(Grey(shown, picture.left - 1, middle), 0);
    }
}

TEST_F(VideoPlayersTest, AFileWithoutVideoDrawsNothing) {
    VideoPlayer& player = view->videoPlayers[1];
    ASSERT_EQ(player.Open(SharedVideoClips().audioOnly), S_OK);
    const gdi::Bitmap& before = Shot("before");
    // Copied as a value now, because the second Shot below replaces the bitmap that before refers
    // to.
    const gdi::Colour was = before.GetPixel(400, 150);
    view->VideoPlayers().UpdateVideoWindow(*view, 1, gdi::Rect{300, 100, 500, 200});
    EXPECT_EQ(player.Seek(kSecond), S_OK);
    EXPECT_EQ(Shot("audio").GetPixel(400, 150), was);
}

TEST_F(VideoPlayersTest, RunningPlayersPaintTheirFramesAndThePauseOfTheViewStopsThem) {
    VideoPlayer& player = view->videoPlayers[20];
    ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
    ASSERT_EQ(player.Seek(kSecond), S_OK);  // grey 50
    view->VideoPlayers().UpdateVideoWindow(*view, 20, gdi::Rect{300, 100, 500, 200});
    ASSERT_EQ(Grey(Shot("start"), 400, 150), 50);
    ASSERT_EQ(player.Run(), S_OK);
    // The window's thread paints the decoded frames as it handles its messages
    // (bounded: 5 s).
    int grey = 50;
    // Stops as soon as the grey passes 56, the level of frame 28. That is more than three frames
    // beyond the start at frame 25, so the clip is really running.
    for (int i = 0; i < 250 && grey <= 56; ++i) {
        ui::PumpMessages(20);
        grey = Grey(Shot("running"), 400, 150);
    }
    EXPECT_GT(grey, 56);
    EXPECT_EQ(grey % 2, 0);  // a whole frame
    view->VideoPlayers().PauseVideos(*view);
    EXPECT_EQ(player.state, VideoState::Paused);
    ui::PumpMessages(20);
    const int paused = Grey(Shot("paused"), 400, 150);
    // At 25 frames a second, 100 ms is more than two frames, so a player still running would have
    // changed the grey.
    ui::PumpMessages(100);
    EXPECT_EQ(Grey(Shot("still"), 400, 150), paused);
}

TEST_F(VideoPlayersTest, ClosingTheWindowWhileVideosRunJoinsTheirDecodeThreads) {
    // One player in each of the first three groups, placed side by side at x = 10, 120 and 230,
    // each 100 wide, so that they do not overlap.
    for (int i : {0, 20, 40}) {
        VideoPlayer& player = view->videoPlayers[i];
        ASSERT_EQ(player.Open(SharedVideoClips().lossless), S_OK);
        view->VideoPlayers().UpdateVideoWindow(*view, i,
                                               gdi::RectAt(10 + 110 * i / 20, 100, 100, 75));
        ASSERT_EQ(player.Run(), S_OK);
    }
    ui::PumpMessages(50);
    frame.reset();  // the view, its players and their threads go
    // The view went with its frame, so the pointer is cleared and cannot be used by what runs
    // afterwards.
    view = nullptr;
    ui::PumpMessages(50);  // repaints still queued find no view
}

}  // namespace
}  // namespace kelvora::testing
