// The keypoint tables of the pose estimator, read into a device of the audio
// tracker's skeleton frames: body pose (18 joints), face (70 points) and the
// two hands (21 points each), as tab-separated text or as binary records.
//
//   PrepareSkeletonDevice(d, false);                       // frames sized, count 0
//   ReadPoseBinFile(folder + "20240102-101500-pose.bin", d);
//   ReadPoseTxtFile(folder + "20240102-101500-pose.txt", d);
//
// The path names the pose table; the face and hand tables are found by
// replacing its text from the last '-' with "-face", "-hand_left" and
// "-hand_right" and the same extension. Both readers append from the
// device's current count, keep at most nstotal / 30 frames of analysis
// record 0 and never go past the frames' capacity. Positions are tenths of a
// pixel, reliabilities hundredths.
//
// Binary records (little-endian, no header): int32 seconds, int16 ms, int16
// frame number (frames above 32767 read back negative), int16 person index
// (-1: a frame without people), then per point int16 x, y and reliability:
// 118 bytes for the pose, 430 for the face, 136 for a hand.
#pragma once

#include <string>

namespace kelvora {

struct SkeletonFrame;

constexpr int kPoseJoints = 18;
constexpr int kFacePoints = 70;
constexpr int kHandPoints = 21;

// Binary reader: records before the recording's start are skipped, the first
// past its end stops a table; people of one video frame are re-numbered by
// their neck's distance from the picture's centre; hand points with a
// reliability below 1 are negated. Returns 1 when the last record read in the
// last table opened lay past the recording's end, 0 otherwise, -1 when the
// pose table cannot be opened (nothing changes).
int ReadPoseBinFile(const std::string& path, int device);

// Text reader: rows before the recording's start are kept and nobody is
// re-numbered. Returns 1 when a pose row past the recording's end stopped
// it, 0 otherwise, -1 when the pose table cannot be opened, -2 when the
// face table cannot (the hand tables are then not read).
int ReadPoseTxtFile(const std::string& path, int device);

// The mean x and y of joints 0 to 17 over the device's frames of person 0
// (-10000 where no frame has the joint) into the tracker's meanPose.
void ComputeMeanPose(int device);

// How the hand points of a frame count for its hand position: the binary
// reader counts a coordinate above 0 with a reliability above 0, the text
// reader any coordinate that is not -10000 and keeps its hip and torso reals.
enum class HandPointRule { kBinary, kText };

// The lateral and height (percent of the mean shoulder width and of the
// torso; -10000 unknown) of one hand of `frame` from its own pose and the
// device's mean pose.
void ComputeHandPosition(SkeletonFrame& frame, const SkeletonFrame& meanPose, bool leftHand,
                         HandPointRule rule);

}  // namespace kelvora
