// Face direction and body joints of a depth-camera tracker, one CSV file a
// minute beside a recording, read into the audio tracker's skeleton frames
// (devices 0 to 2) and centred.
//
//   FaceBodyFile f = LocateFaceBodyFile(rec0.wavDir, d, initFaceBodyDir, start);
//   PrepareSkeletonDevice(d, keep);               // frames sized, count 0
//   ReadFaceBodyMotionFile(f.path, d);            // the located file
//   ReadFaceBodyMinutes(f.path, d);               // the minutes after it
//   CentreFaceBodyAngles(d);
//
// Rows (a header line first): comma-separated, 31 characters of a field count;
// column 1 whole seconds (up to its first space), column 2 milliseconds (its
// characters 11 to 13 when longer than 13), column 4 the body index, columns
// 10 to 15 angles in degrees stored x 10 as angles 4, 5, 3, 1, 2, 0, and
// from column 16 x, y, z of 25 joints in metres stored x 1000 (mm). An empty
// field leaves its value; a row counts only when joint 24's z is present.
#pragma once

#include <string>

namespace kelvora {

struct FaceBodyFile {
    bool folderFound = false;  // a device folder exists
    std::string path;          // the file to read; "*" when no folder was found
};

// The device's file: the first existing folder of recordingFolder +
// "FaceDir-Joint/" (every device), recordingFolder + "joint<d+1>/", the
// parent's "joint<d+1>/" and `configuredFolder`; in it "YYYYMMDD/HHMMSS.csv"
// of the 20-second piece that holds the start, else that minute's
// "YYYYMMDD-HHMM00-000.csv". The working folder is not changed.
FaceBodyFile LocateFaceBodyFile(const std::string& recordingFolder, int device,
                                const std::string& configuredFolder, double startSeconds);

// Sizes the device's frames to the frame count of analysis record 0 (time 0,
// left-hand reliabilities -10000); with `keep` the frames read stay and only
// a larger size is taken, otherwise the count becomes 0.
void PrepareSkeletonDevice(int device, bool keep);

// 1 when a row later than the recording's end stopped it, 0 after a complete
// read or at the capacity, -1 when the file cannot be opened.
int ReadFaceBodyMotionFile(const std::string& path, int device);

// The files after the first: from the last frame's second (the start when
// there is none) rounded up to 10 s, then every 60 s rounded up again, while
// inside the recording; "YYYYMMDD/YYYYMMDD-HHMMSS-000.csv", else the flat
// name, in the folder of `firstPath`. Nothing for an undated recording.
void ReadFaceBodyMinutes(const std::string& firstPath, int device);

// Subtracts from angles 0 to 5 of every frame their truncated mean.
void CentreFaceBodyAngles(int device);

}  // namespace kelvora
