// The pose keypoint tables that belong to a recording, one set per camera:
// where they lie beside the recording, the frame index that gives the camera's
// picture size, and the per-minute tables that follow the first one.
//
//   PoseFileSearch found = LocatePoseFile({wavDir, d, initFaceBodyDir, start, wavBase});
//   PreparePoseDevice(d, keep);                 // frames and eye openness sized
//   ReadVideoFrameSize(PoseVideoIndexPath(found, d), d);
//   ReadPoseTable(found.path, d);               // bin or txt, then eye openness
//   ReadPoseMinutes(MinuteFolderOf(found), d, start, durationSeconds);
//
// Dated names are local time. The working folder is never changed: folders
// are tested for existence, and a relative name opens from the working folder.
#pragma once

#include <string>

namespace kelvora {

struct PoseFileRequest {
    std::string recordingFolder;   // with its separator
    int device = 0;                // camera d: folders "joint<d+1>c/"
    std::string configuredFolder;  // "[initfacebodydir]", may be empty
    double startSeconds = 0.0;     // the recording's start, s since 1970; 0 undated
    std::string baseName;          // the recording's base name, for undated tables
};

struct PoseFileSearch {
    std::string folder;  // the device folder found, with its separator; empty: none
    std::string path;    // the first name that opens, else the last one tried
    bool opens = false;  // `path` can be opened
};

// The device folder: the recording's folder + "joint<d+1>c/", its parent's,
// then the configured folder. In it, for a dated recording, the 20-second
// piece of the start: "YYYYMMDD/HHMMSS-pose.bin", the same ".txt",
// "YYYYMMDD-HHMM00-000-pose.bin" and its ".txt". Without a folder or a start:
// "<base>-pose.bin" from the working folder, then in the folder, then the
// same for "-pose.txt".
PoseFileSearch LocatePoseFile(const PoseFileRequest& request);

// The frame index of the device's video: the parent of the device folder
// (of the file's own folder when none was found), "video<d+1>/", the file's
// name within that folder up to its last '-', and ".idx".
std::string PoseVideoIndexPath(const PoseFileSearch& found, int device);

// Sizes the device's skeleton frames and eye openness to the frame count of
// analysis record 0: fresh (times 0, eye openness -10000, count 0), or with
// `keep` the frames read stay and only a larger size is taken.
void PreparePoseDevice(int device, bool keep);

// Reads a pose table by its ending ("bin" or "txt"; any other reads nothing
// and gives -1) and computes the device's eye openness after a read that
// returned 0 or 1. Returns the reader's value.
int ReadPoseTable(const std::string& path, int device);

// The folder of the minute tables of a table read from `found`: the device
// folder when the path lies in it, else the path's own folder.
std::string MinuteFolderOf(const PoseFileSearch& found);

// The minute tables after the first: t from the device's last frame's second
// (the start when it has none) rounded up to 10 s; while t is before the
// start plus `durationSeconds`: "YYYYMMDD/YYYYMMDD-HHMMSS-000-pose.bin", its
// ".txt" when the first is missing; on 1 (past the recording's end) the loop
// ends; other failures try the flat names without the day folder; t then
// grows by 60 s and is rounded up again. Nothing for an undated recording.
void ReadPoseMinutes(const std::string& folder, int device, double startSeconds,
                     double durationSeconds);

// Moves every frame of the device back by `shiftMs` milliseconds.
void ShiftSkeletonTimesBack(int device, int shiftMs);

}  // namespace kelvora
