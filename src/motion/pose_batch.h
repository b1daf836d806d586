// Two list-driven jobs that prepare pose keypoint tables (motion/pose_files.h):
// running the external pose estimator over videos and collecting its
// per-frame keypoint files, and converting text tables to binary ones.
//
//   int rc = RunOpenPoseBatch(listPath);          // 0, or -1 .. -5: a folder of the list
//   int rc = ConvertPoseTxtToBinBatch(listPath);  // 0, -1 no list, -4 no output folder
//
// The estimator list: lines 1 to 5 are the video folder, the keypoint folder
// (the estimator's per-frame output), the table folder, a further folder
// (created, not used) and the estimator's installation folder; every further
// line names a video of the video folder ('#' lines and empty lines skipped).
// For a video "clip.avi" the estimator "<install>bin/OpenPoseDemo" runs with
// "--video <video> --write_keypoint <keypoint folder> --face --hand" in the
// installation folder (an argument vector, no shell; the program's own
// working folder never changes), unless "clip_000000000000_pose.yml" is
// already there or the video is missing. Its files
// "clip_<frame, 12 digits>_<part>.yml" are collected into
// "<table folder>clip-<part>.txt" and ".bin" for the parts pose, face,
// hand_left and hand_right, and deleted.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kelvora {

// The estimator's program within its installation folder.
constexpr char kPoseEstimatorProgram[] = "bin/OpenPoseDemo";
// Frames of the converter's buffer (device 0 of the skeleton frames).
constexpr int kPoseConverterFrames = 27000;

// One estimator keypoint file: the sizes of line 3 and the values of the list
// that line 5 starts (up to its ']').
struct KeypointFile {
    std::vector<int> sizes;  // people, points per person, values per point
    std::vector<double> values;
};
// False when the file cannot be opened.
bool ReadKeypointFile(const std::string& path, KeypointFile& file);

// The frame index of a video: the first line is skipped as a header when its
// second value is at most 8192 (it holds the picture's width and height).
struct IndexedFrame {
    int frame = 0;
    std::string time;  // the time text as written
};
// False when the file cannot be opened.
bool ReadPoseFrameIndex(const std::string& path, std::vector<IndexedFrame>& frames);

// Called with entry n (from 1) of `entries` as a job reaches it; may be empty.
using PoseBatchProgress = std::function<void(int n, int entries)>;

int RunOpenPoseBatch(const std::string& listPath, const PoseBatchProgress& progress = {});

// The converter's list: line 1 the input folder (its last character before
// the separator is the video number n), line 2 the output folder (created
// when missing), then one pose text table per line. For a table
// "clip-pose.txt" the picture size comes from
// "<parent of the input folder>video<n>/clip.idx" and the four binary files
// "<output>clip-<part>.bin" are written from what ReadPoseTxtFile reads
// (at most nstotal / 30 rows of analysis record 0). The recording's end
// (dataEndTime) is set to 2147483647.0 and stays so.
int ConvertPoseTxtToBinBatch(const std::string& listPath, const PoseBatchProgress& progress = {});

}  // namespace kelvora
