// Where sounds came from, in the room picture: every recent sound-localisation
// result as a ray from its array, coloured by the height band it passes and
// shaded by the source's strength, with its range mark, reflections and
// mirrored copies; the triangulated source points as small clouds; the
// direction chosen for separation; and the strip of band colours at the
// picture's left edge. The steps are called by DrawRoomView in this order:
//
//   DrawTrackerSoundLoc(scene);       // the tracker's records (and the status line)
//   ...
//   DrawOfflineSourcePoints(scene);
//   DrawSeparationDirection(scene);
//   DrawArrayDirectionLines(scene);   // only when the tracker holds no records
//   ...
//   if (v.showDirectionLines == 1) DrawHeightLegend(scene);
//
// Heights are absolute room z in mm; band k covers k x 500 .. (k + 1) x 500 mm
// (green, cyan, blue, magenta, red from the floor up).
#pragma once

#include <vector>

#include "paint/room/room_view_scene.h"
#include "platform/gdi/types.h"

namespace kelvora {

struct SoundLocRecord;

constexpr int kHeightBands = 5;
constexpr int kBandHeight = 500;  // mm

// Colour of band k (0..4) at shade s: 0 the full colour, 255 white.
gdi::Colour HeightBandColour(int band, int shade);

// Shade of a MUSIC power (dB x 100): 10 dB or more 0, 0 dB or less 255.
int PowerShade(int power);

// One segment of a banded ray: where it ends in the array's own frame (mm,
// relative to the array) and the band whose colour it takes.
struct RaySegment {
    linalg::Point3 end;
    int band;
};

// The segments of the ray along local direction v from an array at absolute
// height z0 (mm) whose room elevation is elev (radians): up to 2500 mm when it
// rises, down to the floor when it falls, 30 m across the array's band when level.
std::vector<RaySegment> BandedRaySegments(float z0, linalg::Point3 v, float elev);

// Draws the banded ray of local direction v from the array at room-relative
// position T turned by R, 3 pixels wide, at `shade`.
void DrawBandedRay(const RoomScene& s, float z0, linalg::Point3 T,
                   const linalg::RotationMatrix3x3& R, linalg::Point3 v, int shade);

// The start record of the tracker's sound-localisation records at the moment
// shown: online the newest, else the last one not after the moment. -1 when
// there are none. `count` records are held in `records`.
int SoundLocStartRecord(const std::vector<SoundLocRecord>& records, int count, const RoomMoment& t,
                        bool online);

// The tracker's records of the time window, newest first: direction lines,
// range marks and source points of each array; writes the online status line first.
void DrawTrackerSoundLoc(RoomScene& s);
// The points triangulated offline for the analysis frame at the moment shown.
void DrawOfflineSourcePoints(RoomScene& s);
// The legend and the current array's direction chosen on the sound-localisation map.
void DrawSeparationDirection(RoomScene& s);
// The loaded arrays' own localisation results at the block shown, their
// reflections (reported in the status bar) and mirrored copies; sets curBlock.
void DrawArrayDirectionLines(RoomScene& s);
// Five band colours as three 1-pixel lines at x = 0..2 on the picture's height scale.
void DrawHeightLegend(RoomScene& s);

}  // namespace kelvora
