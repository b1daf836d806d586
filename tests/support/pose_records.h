// Binary pose keypoint records as the pose tables hold them, made in code:
// int32 seconds, int16 ms, uint16 frame number, int16 person, then per point
// int16 x, y and reliability (little-endian).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kelvora::testing {

struct PosePoint {
    int16_t x = 0, y = 0, reliability = 0;
};

inline void PutInt16(std::string& b, int v) {
    b += static_cast<char>(v & 0xff);
    b += static_cast<char>((v >> 8) & 0xff);
}

// One record of `points` points; points past `pts` are zero.
inline std::string PoseRecordBytes(int seconds, int ms, int frame, int person,
                                   const std::vector<PosePoint>& pts, int points) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += static_cast<char>((seconds >> (8 * i)) & 0xff);
    PutInt16(b, ms);
    PutInt16(b, frame);
    PutInt16(b, person);
    for (int i = 0; i < points; ++i) {
        const PosePoint p = i < static_cast<int>(pts.size()) ? pts[i] : PosePoint{};
        PutInt16(b, p.x);
        PutInt16(b, p.y);
        PutInt16(b, p.reliability);
    }
    return b;
}

// Face points whose right eye is open by `gap` tenths of a pixel (points 38
// above 40, reliable); the rest zero.
inline std::vector<PosePoint> FaceWithEyeGap(int16_t gap) {
    std::vector<PosePoint> f(70);
    f[38] = {500, 300, 90};
    f[40] = {500, static_cast<int16_t>(300 + gap), 90};
    return f;
}

}  // namespace kelvora::testing
