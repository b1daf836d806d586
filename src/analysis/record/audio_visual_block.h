// The audio-visual block of an analysis record: what the side files of an
// audio-video recording hold ("-audio.txt", "-face.txt", "-delta.txt",
// "-smooth.txt", "-vadraw.txt", "-vadvideo.txt"). The opener of such a
// recording fills it on the first record; the lip panel and the mouth display
// read it. Empty (faceCount 0) until then.
//
//   const AudioVisualBlock& av = rec.options.avBlock;
//   for (int i = 0; i < av.faceCount; ++i)
//       int ms = av.faceTime[i] - av.audioTime[0];   // from the first audio block
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace kelvora {

constexpr int kAvFacePoints = 38;  // face points per "-face.txt" line

struct AudioVisualBlock {
    std::vector<int> audioValue;   // first integer of each "-audio.txt" line
    std::vector<int> audioTime;    // its time stamp (ms); element 0 is the face data's origin
    int faceCount = 0;             // lines of "-face.txt"
    std::vector<int> faceTime;     // time stamp of each "-face.txt" line (ms)
    std::vector<float> lipHeight;  // lip height of each line; -1 until set
    // x and y of face point k of each line, image pixels; -1 where the line has fewer.
    std::array<std::vector<int16_t>, kAvFacePoints> facePointX;
    std::array<std::vector<int16_t>, kAvFacePoints> facePointY;
    std::vector<float> lipDelta;        // first number of each "-delta.txt" line
    std::vector<float> lipDeltaSmooth;  // first number of each "-smooth.txt" line
    std::vector<uint8_t> rawVadFlag;    // 0 or 1 per "-vadraw.txt" line
    std::vector<uint8_t> videoVadFlag;  // 0 or 1 per "-vadvideo.txt" line
};

}  // namespace kelvora
