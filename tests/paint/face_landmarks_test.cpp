// The face landmarks at the cursor: the row chosen for a sample, the scale
// and centre of the drawing, and what missing points draw.
#include "paint/displays/face_landmarks.h"

#include <gtest/gtest.h>

#include "analysis/record/feat_extr.h"
#include "panel_fixture.h"

namespace kelvora {
namespace {

using testing::kBackground;
using testing::kBlack;
using testing::kRed;

using testing::kMarker;

// Face rows every 40 ms from 1000 ms, the first audio block at 1000 ms.
AudioVisualBlock RowsEvery40Ms(int rows) {
    AudioVisualBlock av;
    av.audioTime = {1000};
    av.faceCount = rows;
    for (int i = 0; i < rows; ++i) av.faceTime.push_back(1000 + 40 * i);
    return av;
}

TEST(FaceRowAt, TheRowAfterTheCursorsMillisecondIsShown) {
    const AudioVisualBlock av = RowsEvery40Ms(50);
    const struct {
        int sample;
        int row;
    } cases[] = {
        {16000, 26},  // 1000 ms: the row at 2000 ms is not after it, 2040 ms is
        {0, 1},       // 0 ms: the row at 1000 ms is not after it
        {15999, 25},  // 999 ms
        {-800, 0},    // before the first row
        {31359, 49},  // 1959 ms: the last row, at 1960 ms
        {31360, -1},  // 1960 ms: after the last row
    };
    for (const auto& c : cases) EXPECT_EQ(FaceRowAt(av, c.sample, 16000.0f), c.row) << c.sample;
    EXPECT_EQ(FaceRowAt(av, 48000, 48000.0f), 26);  // 1000 ms at 48 kHz
    EXPECT_EQ(FaceRowAt(AudioVisualBlock{}, 0, 16000.0f), -1);
    AudioVisualBlock noAudio = av;
    noAudio.audioTime.clear();
    EXPECT_EQ(FaceRowAt(noAudio, 0, 16000.0f), -1);
}

class FaceLandmarksTest : public testing::PanelTest {
  protected:
    void SetUp() override {
        PanelTest::SetUp();
        view->brushBoxBackground = gdi::SolidBrush(kBackground);
        view->panelRects[kSlotFrameAcf] = PanelRect{400, 500, 150, 150};
        FeatExtr& rec = myFeatExtr[0];
        SetAnalysisGeometry(rec, 16000.0f);
        AudioVisualBlock& av = rec.options.avBlock;
        av = RowsEvery40Ms(1);
        av.faceTime[0] = 1040;  // after the cursor at 0
        for (auto& points : av.facePointX) points.assign(1, -1);
        for (auto& points : av.facePointY) points.assign(1, -1);
        // The eyes' outer corners 0 and 9 at one height 60 pixels apart, the
        // mouth corners centred 40 pixels below them: the centre is (300, 220).
        Set(0, 270, 200);
        Set(9, 330, 200);
        Set(16, 290, 240);
        Set(17, 310, 240);
        view->Fill(view->GetClientRect(), kMarker);
    }
    void TearDown() override {
        myFeatExtr[0].options.avBlock = AudioVisualBlock{};
        PanelTest::TearDown();
    }
    void Set(int k, int x, int y) {
        AudioVisualBlock& av = myFeatExtr[0].options.avBlock;
        av.facePointX[k][0] = static_cast<int16_t>(x);
        av.facePointY[k][0] = static_cast<int16_t>(y);
    }
    int RedIn(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += view->Pixel(x, y) == kRed;
        return n;
    }
};

TEST_F(FaceLandmarksTest, TheEyeCornersFillTheBoxAroundTheFacesCentre) {
    // Eye contour 1 runs 0 -> 4 -> ... -> 5 -> 0; with point 4 on 9 the
    // line from corner 0 to corner 9 crosses the box: u = 72, 150/72 px a pixel.
    Set(4, 330, 200);
    Set(5, 330, 200);
    DrawFaceLandmarks(*view, 0);
    // The box's frame, its middle at (475, 425).
    EXPECT_EQ(view->Pixel(400, 500), kBlack);
    EXPECT_EQ(view->Pixel(550, 350), kBlack);
    const int y = 425 + static_cast<int>((200.0f - 220.0f) * (150.0f / 72.0f));
    EXPECT_GT(RedIn(475 - 62, y, 475 - 62, y), 0);  // corner 0
    EXPECT_GT(RedIn(475 - 62 + 1, y, 475 + 61, y), 100);
    EXPECT_EQ(RedIn(400, 351, 475 - 63, 499), 0);  // nothing left of corner 0
    EXPECT_EQ(RedIn(475 + 63, 351, 549, 499), 0);
}

TEST_F(FaceLandmarksTest, AMissingPointBreaksItsContour) {
    // Point 4 missing: no line from corner 0, which is drawn to from 5.
    Set(5, 330, 200);
    DrawFaceLandmarks(*view, 0);
    const int y = 425 + static_cast<int>((200.0f - 220.0f) * (150.0f / 72.0f));
    EXPECT_EQ(RedIn(475 - 62, y - 1, 475 + 61, y + 1), 475 + 61 - (475 - 62));
    Set(5, -1, -1);
    view->Fill(view->GetClientRect(), kMarker);
    DrawFaceLandmarks(*view, 0);
    EXPECT_EQ(RedIn(400, 351, 549, 499), 0);  // nothing joins the lone corners
    EXPECT_EQ(view->Pixel(450, 450), kBackground);
}

TEST_F(FaceLandmarksTest, WithoutAScaleOrARowOnlyTheEmptyBoxIsDrawn) {
    Set(4, 330, 200);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"eye corners at one place", [&] { Set(9, 270, 200); }},
        {"no corner 9", [&] { Set(9, -1, -1); }},
        {"no mouth corner", [&] { Set(17, -1, -1); }},
        {"cursor after the last row", [&] { myFeatExtr[0].options.avBlock.faceTime[0] = 0; }},
        {"no rows", [&] { myFeatExtr[0].options.avBlock.faceCount = 0; }},
    };
    for (const auto& c : cases) {
        SetUp();
        Set(4, 330, 200);
        c.change();
        DrawFaceLandmarks(*view, 0);
        EXPECT_EQ(view->Pixel(400, 500), kBlack) << c.what;
        EXPECT_EQ(RedIn(400, 351, 549, 499), 0) << c.what;
        TearDown();
    }
    SetUp();
}

}  // namespace
}  // namespace kelvora
