// Triangulation throughput in seconds of audio per second of computing, one
// core: a 5-minute recording (30,000 frames of 10 ms, 3,000 blocks) with four
// arrays in the corners of the room, each localising the same three sources
// (with a little direction noise) in every block, and ten tracked people in
// every frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/human_track.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/core/triangulation.h"

namespace {

constexpr int kSeconds = 300;
constexpr int kFrames = kSeconds * 100;
// One entry more than the blocks the frames fill: 30000 / 10 + 1 = 3001, so index kFrames / 10 is
// valid too.
constexpr int kBlocks = kFrames / 10 + 1;
constexpr int kArrays = 4;
constexpr int kSources = 3;
constexpr int kHumans = 10;

struct Point {
    double x, y, z;
};

// Derives the angles each array would report from the known positions, so every array's directions
// to a source agree up to the noise. Needs myMicArray constructed, since it writes into its
// elements.
void PlaceArrays() {
    using kelvora::myMicArray;
    const Point positions[kArrays] = {
        {-3500, -3500, 1000}, {3500, -3500, 1200}, {3500, 3500, 1000}, {-3500, 3500, 1500}};
    const Point sources[kSources] = {{0, 0, 1200}, {1500, -800, 1400}, {-1000, 1800, 1100}};
    // The fixed seed gives the same noise, and so the same workload, in every run.
    std::mt19937 rng(3);
    std::normal_distribution<double> jitter(0.0, 10.0);  // 1 degree
    for (int i = 0; i < kArrays; ++i) {
        kelvora::MicArray& a = myMicArray[i];
        a.posX = static_cast<int>(positions[i].x);
        a.posY = static_cast<int>(positions[i].y);
        a.posZ = static_cast<int>(positions[i].z);
        a.rotZ = 45.0f * i;
        a.sourceCount.assign(kBlocks, kSources);
        a.azimuth.assign(kBlocks, std::vector<int16_t>(kSources));
        a.elevation.assign(kBlocks, std::vector<int16_t>(kSources));
        a.power.assign(kBlocks, std::vector<int16_t>(kSources, 300));
        for (int j = 0; j < kSources; ++j) {
            const double dx = sources[j].x - positions[i].x, dy = sources[j].y - positions[i].y;
            const double dz = sources[j].z - positions[i].z;
            // Angles are in tenths of a degree, and the array's own rotation (45 degrees times i)
            // is taken off. For array 1 and source 0, dx = -3500 and dy = 3500 give 1350 - 450 =
            // 900.
            const double az = std::atan2(dy, dx) * 1800.0 / std::numbers::pi - 450.0 * i;
            const double el = std::atan2(dz, std::hypot(dx, dy)) * 1800.0 / std::numbers::pi;
            for (int b = 0; b < kBlocks; ++b) {
                // Adding 7200 keeps the argument of fmod positive, as az can fall to about -3150.
                // For array 3 and source 0, -450 - 1350 = -1800 becomes 5400 and wraps to 1800.
                a.azimuth[b][j] =
                    static_cast<int16_t>(std::lround(std::fmod(az + jitter(rng) + 7200.0, 3600.0)));
                // Elevation stays signed and is not wrapped: a source below the array gives a
                // negative value.
                a.elevation[b][j] = static_cast<int16_t>(std::lround(el + jitter(rng)));
            }
        }
    }
    kelvora::numArrays = kArrays;
}

void PlaceHumans() {
    kelvora::frameHumans.Reset(kFrames);
    for (int h = 0; h < kHumans; ++h) {
        for (int f = 0; f < kFrames; ++f) {
            // Radians along a circle of radius 3000: people start 1 radian apart and cover about 6
            // radians, almost a full turn, in the 30000 frames.
            const double walk = 0.0002 * f + h;
            kelvora::frameHumans.id[h][f] = h + 1;
            kelvora::frameHumans.x[h][f] = static_cast<int>(3000.0 * std::cos(walk));
            kelvora::frameHumans.y[h][f] = static_cast<int>(3000.0 * std::sin(walk));
            // People 0, 3, 6 and 9 get height 0, the others 1520 to 1660, so each frame holds both
            // kinds.
            kelvora::frameHumans.z[h][f] = h % 3 == 0 ? 0 : 1500 + 20 * h;
        }
    }
}

void BM_TriangulateSoundSources(benchmark::State& state) {
    kelvora::myMicArray.Construct();
    kelvora::FeatExtr& rec = kelvora::myFeatExtr[0];
    rec.frameshift = 160;
    // 160 samples per 10 ms frame, thus 4,800,000 samples for the 300 s.
    rec.nstotal = kFrames * 160;
    kelvora::SetDefaultRoomGeometry();
    PlaceArrays();
    PlaceHumans();
    for (auto _ : state) {
        // Takes no arguments: its input is the global state set up above, outside the timed loop.
        kelvora::TriangulateSoundSources();
        benchmark::DoNotOptimize(kelvora::frameSources.count.data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
    // The count of the middle frame alone, as a check on the result, not an average over the
    // recording.
    state.counters["points_per_frame"] =
        static_cast<double>(kelvora::frameSources.count[kFrames / 2]);
    kelvora::myMicArray.Destroy();
}

// With the count fixed at three, the library does not call the function again, setup included, to
// search for a suitable number of iterations.
BENCHMARK(BM_TriangulateSoundSources)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
