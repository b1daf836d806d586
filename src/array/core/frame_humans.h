// The per-frame human table: the people an external human tracker saw, one
// row per analysis frame of the first analysis record (10 ms), up to 100 people
// a frame. ReadFrameHumanTrack (human_track.h) fills it and defines it;
// TriangulateSoundSources (triangulation.h) counts the array rays that pass
// each person's head into it.
#pragma once

#include <array>
#include <vector>

namespace kelvora {

constexpr int kFrameHumanSlots = 100;
constexpr int kFrameHumanGapFrames = 20;  // a person missing this long is not bridged

// Per slot one value per frame; -10000 = empty.
struct FrameHumanTable {
    std::array<std::vector<int>, kFrameHumanSlots> x, y, z;  // head position, mm
    std::array<std::vector<int>, kFrameHumanSlots> id;       // the tracker's human id
    std::array<std::vector<int>, kFrameHumanSlots> rays;     // rays through the head in the frame
    int frames = 0;  // frames of the recording the table covers; 0 = no data

    bool HasData() const { return frames > 0; }
    // Sizes every array to frames + 10 values of -10000.
    void Reset(int frameCount);
};

extern FrameHumanTable frameHumans;

}  // namespace kelvora
