// Marker trajectories of an optical motion-capture system (".trc" files),
// read into an analysis record's capture-marker tracks.
//
//   ReadTrcFile(myFeatExtr[0], "/data/mocap/rec1.trc");
//
// The file: two header lines; line 3 "rate cameraRate frames" (tab-separated);
// three more header lines; then one row per capture frame: frame number,
// time, and x, y, z of marker 1, 2, ... (token t >= 2 is coordinate
// (t - 2) % 3 of marker (t - 2) / 3). Markers 0..6 go to group 0 (markerX[0..6])
// and markers 7..13 to group 1 (markerX[10..16]); further markers are parsed
// and dropped.
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

// Reads the rows while the row index stays below the file's frame count and
// at most rate x (the record's frame count) / 100, so that no more than the
// recording's length is taken. An empty coordinate repeats that coordinate of
// the previous row (0 before the first). Each stored coordinate is then
// centred on its mean over the rows read. Sets motionFrameRate to the file's
// rate and motionKind to 1. A file that cannot be opened changes nothing.
void ReadTrcFile(FeatExtr& rec, const std::string& path);

}  // namespace kelvora
