// The owner-drawn label-list buttons drawn offscreen, the pose texts of the
// room map's objects and the time line of the pointer's move.
#include "view/window/status_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/bitmap.h"
#include "view/view_fixture.h"

namespace kelvora::testing {
namespace {

// Draws one label button into a bitmap and inspects the pixels. Entry 3 of the button arrays
// belongs to control 6003, so SetUp fills that entry and Draw asks the view to paint that control.
class LabelButtonDrawTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        view->labelButtonText[3] = "Laugh";
        view->labelButtonCode[3] = "L";
        view->labelButtonColour[3] = {10, 150, 250};
    }
    // Draws button 6003 in `state` on a fresh 110 x 40 surface.
    void Draw(unsigned state) {
        // A new, refilled surface for each call keeps the ink of an earlier state out of the
        // counts.
        bitmap = gdi::Bitmap(110, 40);
        dc.SelectBitmap(&bitmap);
        dc.FillSolidRect(gdi::Rect{0, 0, 110, 40}, gdi::Rgb(240, 240, 240));
        ui::DrawItem item;
        item.controlId = 6003;
        item.state = state;
        item.dc = &dc;
        item.rect = gdi::Rect{0, 0, 110, 40};
        view->OnDrawItem(6003, item);
    }
    // Pixels in r that are neither the face's colour nor the surface's.
    int InkIn(const gdi::Rect& r, gdi::Colour face) const {
        // The right and bottom edges are exclusive, as in the rectangles that are drawn.
        int ink = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const gdi::Colour c = dc.GetPixel(x, y);
                if (c != face && c != gdi::Rgb(240, 240, 240)) ++ink;
            }
        return ink;
    }
    // Declared before dc, so that dc, which has it selected, is destroyed first.
    gdi::Bitmap bitmap;
    gdi::Dc dc;
};

TEST_F(LabelButtonDrawTest, DisabledIsLightGreyPressedDarkGreyOtherwiseItsColour) {
    // Disabled wins when selected is set as well, and focus alone does not alter the face.
    const struct {
        unsigned state;
        gdi::Colour face;
    } cases[] = {{ui::kOdsDisabled | ui::kOdsSelected, gdi::Rgb(200, 200, 200)},
                 {ui::kOdsSelected, gdi::Rgb(100, 100, 100)},
                 {0, gdi::Rgb(10, 150, 250)},
                 {ui::kOdsFocus, gdi::Rgb(10, 150, 250)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        Draw(c.state);
        // On the 110 x 40 surface the face spans x 1 to 107 and y 1 to 35. These two pixels are
        // its opposite corners, and the next two lie just outside them.
        EXPECT_EQ(dc.GetPixel(1, 1), c.face);
        EXPECT_EQ(dc.GetPixel(107, 35), c.face);
        EXPECT_EQ(dc.GetPixel(0, 0), gdi::Rgb(240, 240, 240));     // outside the face
        EXPECT_EQ(dc.GetPixel(108, 36), gdi::Rgb(240, 240, 240));  // end-exclusive
        // The text "Laugh(L)" in black, inside (1, 4)-(108, 36) only.
        EXPECT_GT(InkIn(gdi::Rect{1, 4, 108, 36}, c.face), 20);
        EXPECT_EQ(InkIn(gdi::Rect{1, 1, 108, 4}, c.face), 0);
    }
}

TEST_F(LabelButtonDrawTest, OtherOwnerDrawnControlsAreLeftAlone) {
    bitmap = gdi::Bitmap(110, 40);
    dc.SelectBitmap(&bitmap);
    dc.FillSolidRect(gdi::Rect{0, 0, 110, 40}, gdi::Rgb(240, 240, 240));
    ui::DrawItem item;
    item.dc = &dc;
    view->OnDrawItem(1102, item);
    // Passing the surface's own colour as the face makes any changed pixel count as ink.
    EXPECT_EQ(InkIn(gdi::Rect{0, 0, 110, 40}, gdi::Rgb(240, 240, 240)), 0);
}

TEST(PoseTexts, EachObjectShowsItsPoseOnlyInItsMode) {
    MicArray& array = *new MicArray;  // released below; arrays are large
    array.sensorId = 4;
    array.posX = 1000;
    array.posY = -200;
    array.posZ = 1500;
    array.rotX = 10.4f;
    array.rotY = -20.6f;
    array.rotZ = 90.0f;
    // Angles are rounded to the nearest degree: 10.4 gives 10 and -20.6 gives -21. The picked
    // position below is cut towards zero instead, so 812.9 gives 812 and -35.7 gives -35.
    EXPECT_EQ(ArrayText(array, 0), "sensor:4 (1000,-200,1500) (10,-21,90)");
    EXPECT_EQ(ArrayPickText(812.9f, -35.7f, array, 0),
              "812 -35 sensor:4 (1000,-200,1500) (10,-21,90)");
    EXPECT_EQ(ArrayText(array, 1), "");
    // This global hides the array's text even though the mode argument is still 0. It is set back
    // after each use because later checks rely on 0.
    audioTrackerMode = 1;
    EXPECT_EQ(ArrayPickText(0.0f, 0.0f, array, 0), "");
    audioTrackerMode = 0;
    delete &array;

    // The three angles are not stored in the order they are shown: the initializer has 30, 10, 20
    // and the text reads (10,20,30), so the first one is printed last.
    const RoomSensor sensor{7, 1, 2, 3, 30.0f, 10.0f, 20.0f, 0};
    EXPECT_EQ(RoomSensorText(sensor, 0), "");
    EXPECT_EQ(RoomSensorText(sensor, 2), "sensor:7 (1,2,3) (10,20,30)");
    // For room sensors the global works the other way round from the arrays: it shows the text in
    // mode 0, where it was empty before.
    audioTrackerMode = 1;
    EXPECT_EQ(RoomSensorText(sensor, 0), "sensor:7 (1,2,3) (10,20,30)");
    audioTrackerMode = 0;

    const RoomPose robot{2, 5, 6, 7, 1.0f, 2.0f, 3.0f};
    // The robot's text is empty in mode 0 and appears in mode 1.
    EXPECT_EQ(RobotText(robot, 0), "");
    EXPECT_EQ(RobotText(robot, 1), "sensor:2 (5,6,7) (1,2,3)");
}

}  // namespace
}  // namespace kelvora::testing
