// The motion and pose tracks of one analysis record: per-frame actuator
// values, motion states, gaze targets, emotions, tracked faces, lip, head and
// torso tracks, capture markers and rotation angles. The record owns them
// (`motion`); the speech-motion generator and the motion readers fill them.
//
//   ResizeMotionArrays(rec, n);                  // frame_track.h: n + 20 frames
//   int16_t jaw = rec.motion.motiontracks[actuator][frame];
#pragma once

#include <cstddef>
#include <vector>

#include "analysis/frame/track_values.h"

namespace kelvora {

// Motion and pose tracks, sized for N + 20 frames by ResizeMotionArrays (the
// capture markers by ResizeMarkerTracks). All but the motion states, the lip
// tracks and f0HeadPitch take their entries only when written, and read as
// their fill until then (motion_track_sizing.h).
struct MotionTracks {
    static constexpr int kActuators = 64;
    std::vector<FrameTrack> motiontracks;       // 64, one per actuator number, fill -10000
    std::vector<FrameTrack> motionStateTracks;  // 16, fill 0
    std::vector<FrameTrack> lookTargetTracks;   // 3: look-at x, y, z in mm, fill -10000
    std::vector<FrameTrack> androidMotion;  // 6, fill -1; entry 0: mouth value of the ".dat" file
    std::vector<FrameTrack>
        emotionTracks;  // 6: anger, sadness, happiness, fear, surprise, disgust (0..2), fill -1
    std::vector<FrameTrack> trackedFaceTracks;  // 4, fill -1 (-1 = none)
    std::vector<FrameTrack> lipTracks;          // 2: lip height, lip shape, fill -10000
    std::vector<FrameTrack> headPitchTracks;    // 2: track 0 head pitch, fill -10000
    std::vector<FrameTrack> torsoTracks;        // 2: track 0 torso pitch, fill -10000
    // 3: the recorded head angles at each frame in the head-motion file's
    // order (yaw, pitch, roll), tenths of a degree, fill -10000 (no sample).
    std::vector<FrameTrack> headAngleTracks;
    FrameTrack f0HeadPitch;  // F0-driven head pitch, actuator units from rest, fill -10000
    FrameTrack lipOpening;   // lip opening of a read android motion file (jaw x 5), fill -10000
    // 20 tracks each: 2 groups of 10 capture markers, one entry per capture row,
    // fill -10000.0; empty until a capture file is read (ResizeMarkerTracks).
    std::vector<FloatTrack> markerX;
    std::vector<FloatTrack> markerY;
    std::vector<FloatTrack> markerZ;
    std::vector<FrameTrack> angleTracks[3];       // per angle, 2 device rows; tenths of a degree
    std::vector<FrameTrack> angleDeltaTracks[3];  // per angle, 2 rows: difference over 4 frames
    std::vector<FrameTrack> angleAux1;  // 2 rows: fifth value of an angle line, 100 + trunc(70 v)
    std::vector<FrameTrack> angleAux2;  // 2 rows: sixth value of an angle line, trunc(100 v)
    // The entries of a written track, frames + 20 of the last sizing;
    // inputFrames for the groups a parameter-file run leaves empty (0 there).
    size_t frames = 0;
    size_t inputFrames = 0;
    short motionFrameRate = 0;  // first number of the last motion file's rate line
    int motionKind = 0;         // 1 motion capture, 2 rotation angles
};

}  // namespace kelvora
