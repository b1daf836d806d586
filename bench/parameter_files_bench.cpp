// Writing and reading back the parameter files of one hour of frames
// (360,000 frames of 10 ms), as text and as binary files, with the line
// spectral pairs off and on. Throughput: seconds of audio per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"

namespace {

constexpr int kFrames = 360000;

// Fills the record frame by frame from a generator with a fixed seed, so each process saves the
// same values. The arrays are sized before the loop because it writes by index.
std::unique_ptr<kelvora::FeatExtr> HourRecord() {
    auto r = std::make_unique<kelvora::FeatExtr>();
    r->nstotal = kFrames * 160;
    r->nframes = kFrames;
    r->wavBase = "bench";
    kelvora::ResizeFrameArrays(*r, kFrames);
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> level(-3000, 7000), score(0, 1000), k(-20000, 20000);
    for (int i = 0; i < kFrames; ++i) {
        // Even tracks take a ramp that repeats every 200 frames, the odd track after each a random
        // score: frame 250 gets 80 + 50 = 130.
        for (int c = 0; c < 16; c += 2) {
            r->f0cand[c][i] = static_cast<int16_t>(80 + i % 200);
            r->f0cand[c + 1][i] = static_cast<int16_t>(score(rng));
        }
        for (kelvora::FrameTrack* t : {&r->power, &r->sonorantPower, &r->highPower, &r->midPower,
                                       &r->lowPower, &r->a1a3, &r->h1a1, &r->breathpow, &r->f1f3syn,
                                       &r->bestPeakValue, &r->halfLagDeviation, &r->tilt})
            (*t)[i] = static_cast<int16_t>(level(rng));
        // Dividing by j + 1 narrows the range as the order rises: within ±10000 at j = 1, ±4000 at
        // j = 4.
        for (int j = 1; j <= r->lpcorder; ++j)
            r->parcor[j][i] = static_cast<int16_t>(k(rng) / (j + 1));
        // Frame i owns entries 5i to 5i + 4, all copies of power[i], which the loop above must
        // have set first.
        for (int j = 0; j < 5; ++j)
            r->subframePowerLow[5 * i + j] = r->subframePowerMid[5 * i + j] = r->power[i];
    }
    return r;
}

// The static record is built once, outside the timed loop, and shared by all argument pairs, so
// the options are set again on every call.
void BM_SaveAndLoadParameters(benchmark::State& state) {
    static std::unique_ptr<kelvora::FeatExtr> rec = HourRecord();
    kelvora::FeatExtr& r = *rec;
    kelvora::FeatExtrOptions& o = r.options;
    o.paramFormat = static_cast<short>(state.range(0));
    o.saveLsp = static_cast<short>(state.range(1));
    o.saveParcor = o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveNormAcf =
        o.saveFormant = 1;
    // The trailing slash matters, since file and folder names are appended by plain concatenation.
    std::string dir = (std::filesystem::temp_directory_path() / "kelvora-param-bench/").string();
    std::filesystem::create_directories(dir);
    r.paramOutDir = dir;
    r.wavDir = dir + "nowhere/";
    for (auto _ : state) {
        SaveFrameParameters(r, dir + "bench", kFrames);
        LoadFrameParameters(r, "bench", kFrames - 1);
        benchmark::DoNotOptimize(r.power.data());
    }
    std::filesystem::remove_all(dir);
    // One iteration stands for 360,000 x 0.01 = 3600 s of audio, so a round trip of 2 s reports
    // 1800.
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames * 0.01, benchmark::Counter::kIsRate);
}

// Arguments: format (1 text, 0 binary), LSP switch.
BENCHMARK(BM_SaveAndLoadParameters)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
