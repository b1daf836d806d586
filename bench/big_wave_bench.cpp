// Cost of the big wave of a segment list: 1,000 rows of 3-s pieces from
// 300-s three-channel recordings at 16 kHz, in plain mode and in context and
// stereo mode (the other channels mixed, the channel labels copied).
// Reported as seconds of audio written per second; the target is at least 200.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "batch/big_wave.h"
#include "speechfiles/wave_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 16000;
constexpr int kRecordingSeconds = 300;
constexpr int kRows = 1000;
constexpr double kPieceSeconds = 3.0;

struct Fixture {
    std::string folder;
    std::string list;
};

Fixture MakeFixture() {
    Fixture fx;
    std::string pattern = (fs::temp_directory_path() / "kelvora-bigwave-bench-XXXXXX").string();
    fx.folder = std::string(mkdtemp(pattern.data())) + "/";
    std::vector<int16_t> tone(static_cast<size_t>(kRate) * kRecordingSeconds);
    const std::string base = "20200312-141503-250";
    for (int c = 1; c <= 3; ++c) {
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = static_cast<int16_t>(8000 * std::sin(0.01 * c * static_cast<double>(i)));
        const std::string name = fx.folder + base + "-c0" + std::to_string(c);
        kelvora::WriteMonoWave(name + ".wav", tone.data(), tone.size(), kRate);
        std::ofstream labels(name + ".ctr");
        labels << fx.folder << "\tti\ttf\ttext1\n";
        for (int s = 0; s < kRecordingSeconds; ++s)
            labels << base << "\t" << s + 0.2 << "\t" << s + 0.7 << "\tword\n";
    }
    std::ofstream list(fx.list = fx.folder + "segs.txt");
    list << fx.folder << "\n";
    for (int r = 0; r < kRows; ++r) {
        const double ti = 1.0 + (r * 7) % (kRecordingSeconds - 5);
        list << base << "-c0" << 1 + r % 3 << ".wav\t" << ti << "\t" << ti + kPieceSeconds
             << "\ttext\n";
    }
    return fx;
}

void BM_CreateBigWave(benchmark::State& state) {
    const bool context = state.range(0) != 0;
    const Fixture fx = MakeFixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            kelvora::CreateBigWave(fx.list, context, context, 0.0f, 0.0f, 0.0f));
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kPieceSeconds,
                           benchmark::Counter::kIsRate);
    fs::remove_all(fx.folder);
}
BENCHMARK(BM_CreateBigWave)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"context"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
