// Lip-motion files measured beside a recording, read into an analysis
// record's lip tracks (lipTracks[0] lip height, 0..255 when scaled, -1 where
// no value exists; lipTracks[1] lip shape, 127 neutral), one value per 10 ms
// frame, and copied to the actuator that moves the robot's mouth.
//
//   ReadLipMotionFile(myFeatExtr[0], "/data/rec1-mocap.txt");
//
// The kind comes from the name's end after its last '-':
//   "-faceapi.txt" face tracker: a header "H g0 c0 g1 c1", then lines
//                  "time(ms) height shape" or "time start" / "time stop";
//   "-formant.txt" formant analysis: one line a frame, tokens 5 and 6;
//   "-mocap.txt"   motion capture of lip markers: a header as above, then one
//                  line a frame of 32 coordinates (9999999 = lost marker).
// Any other name reads no values; its lines only count frames.
#pragma once

#include <string>

namespace kelvora {

struct FeatExtr;

enum class LipFileKind { kOther, kFaceTracker, kFormant, kMotionCapture };

LipFileKind LipFileKindOf(const std::string& path);

// Reads the file into the record's lip tracks: the header's start, the data
// lines up to the signal's end, -1 for the frames after the last one read,
// then scaling (face tracker, motion capture), smoothing, and the copy of the
// lip height, limited by "[max lip height]", to actuator track 5 (robot types
// 3, 5, 6), 3 (type 4) or 4 (type 8). A file that cannot be opened changes
// nothing.
void ReadLipMotionFile(FeatExtr& rec, const std::string& path);

}  // namespace kelvora
