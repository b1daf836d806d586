// The pose pictogram among the cursor displays: for the analysis frame under
// the cursor, one person's head (a centre dot, two eyes and a line toward the
// top of the head) moved sideways by the yaw and up and down by the pitch and
// tilted by the roll, with a six-sided torso outline below it whose height
// and shoulder width follow the rotation-angle file's size and width columns.
// It is drawn into back buffer 2 and copied to a 160 x 160 box beneath the
// panels.
//
//   if (rec.options.angleState > 0)
//       DrawPoseFigure(view, cursorSample / rec.frameshift, nSignal - 1);
//
// The tracks are those the rotation-angle reader fills on the painted record
// (motion.angleTracks roll, pitch, yaw; angleAux1 size; angleAux2 width; one
// row per 1/motionFrameRate s).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "paint/state/panel_view.h"
#include "platform/gdi/types.h"

namespace kelvora {

// The figure's box: left and top in client pixels, width and height (160).
struct PoseBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};
extern PoseBox poseBox;
// The box's left at the previous call, so that a box that moved sideways is
// erased at its old place; 0 at start.
extern int poseBoxLastLeft;

// An offset (x, y), y pointing up, turned by `angle` tenths of a degree
// (clockwise on the screen for a positive angle), each product truncated
// toward zero on its own: x' = trunc(x cos a) + trunc(y sin a),
// y' = trunc(y cos a) - trunc(x sin a).
gdi::Point RotateOffset(int angle, float x, float y);

// One row of the rotation tracks (tenths of a degree; size and width as
// stored; -10000 missing).
struct PoseAngles {
    int16_t roll = 0;
    int16_t pitch = 0;
    int16_t yaw = 0;
    int16_t size = -10000;
    int16_t width = -10000;
};

// The figure's points in a box of W x H pixels (screen coordinates, y down).
struct PoseFigureShape {
    gdi::Point centre;
    gdi::Point topLine;  // end of the line from the centre toward the top
    std::array<gdi::Point, 2> eyes;
    bool hasTorso = false;
    // The torso outline P4, P3, P1, P5, P6, P2, P4: neck, shoulder, waist.
    std::array<gdi::Point, 7> torso{};
};
PoseFigureShape PoseFigureOf(const PoseAngles& a, int W, int H);

// The row `row` (person 0 or 1) of the painted record's tracks at track index
// n; none when the row or n lies outside the tracks, or roll, pitch or yaw
// is missing there (then only the empty frame is shown).
std::optional<PoseAngles> PoseAnglesAt(int row, int n);

// Places the box (below the frame display when it is shown, right of the
// first two videos while they are shown, held between the panels' left edge
// and client right - 210), erases it where it stood before when it moved, and
// draws the figure of track row trunc(motionFrameRate x frame / 100) of person
// `row`. Rows at or before 0 leave the window as it was.
void DrawPoseFigure(PanelView& v, int frame, int row);

}  // namespace kelvora
