// Beamformer throughput in seconds of audio per second of computing, one core:
// every frame hop of a 60 s recording at 16 kHz (NFFT 512, hop 128) is cut,
// analysed into the spectral ring and weighted into the output ring.
// Delay-and-sum recomputes its weights per 1600-sample block; the per-frame
// MVDR type averages the correlation of the last 62 ring slots (the sums kept
// from the previous block, moved on by the slots that came and went) and
// inverts its 257 bins per block before computing the MVDR weights.
//
// Targets: MVDR with 16 sensors at least 50x real time (1.2 s for the 60 s);
// delay-and-sum no slower than its 152x. Measured on a shared, loaded machine,
// one core, medians of three runs alternating with the code before the kept
// sums: MVDR 16 sensors 52.6x (before 33.2x), delay-and-sum 16 sensors 193.5x
// (before 166.5x). On an idle machine (Dec 2026, taskset -c 3, medians of
// three): MVDR 16 sensors 64.1x, delay-and-sum 16 sensors 224x.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "array/core/beamformer.h"

namespace {

using kelvora::Beamformer;

constexpr int kRate = 16000;
constexpr int kSeconds = 60;
constexpr int kSamples = kRate * kSeconds;
constexpr int kBlock = 1600;
constexpr int kCorrelationSlots = 62;

// A beamformer of `sensors` on a ring of 0.1 m, set up from settings in a
// temporary folder that is removed again.
std::unique_ptr<Beamformer> MakeBeamformer(int sensors, int type) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvora-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "config");
    {
        std::ofstream geometry(folder / "config" / "ring.txt");
        geometry << "ring\n" << sensors << "\n";
        for (int m = 0; m < sensors; ++m) {
            const double a = 2.0 * std::numbers::pi * m / sensors;
            geometry << 0.1 * std::cos(a) << " " << 0.1 * std::sin(a) << " 0\n";
        }
        std::ofstream settings(folder / "config" / "config-soundseparation.txt");
        settings << "[sensor geometry]\nring.txt\n[NFFT]\n512\n[beamformer type]\n" << type << "\n";
    }
    auto b = std::make_unique<Beamformer>();
    b->folder = folder.string() + "/";
    b->ringLength = kSamples;
    b->InitSoundSeparation();
    std::filesystem::remove_all(folder);
    return b;
}

std::vector<std::vector<int16_t>> NoiseChannels(int sensors) {
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<std::vector<int16_t>> channels(sensors, std::vector<int16_t>(kSamples));
    for (auto& c : channels)
        for (int16_t& v : c) v = static_cast<int16_t>(std::lround(noise(rng)));
    return channels;
}

void RunRecording(benchmark::State& state, int type) {
    const int sensors = static_cast<int>(state.range(0));
    auto b = MakeBeamformer(sensors, type);
    const auto channels = NoiseChannels(sensors);
    for (int c = 0; c < sensors; ++c) {
        b->inputs[c] = channels[c].data();
        b->inputEnabled[c] = 1;
    }
    for (auto _ : state) {
        int block = -1;
        for (int p = 0; p < kSamples; p += b->frameShift) {
            b->CutArrayFrames(p, sensors);
            b->AnalyzeArrayBlock(p, 0, 0);
            if (p / kBlock != block) {
                block = p / kBlock;
                if (type == kelvora::kDelayAndSum) {
                    b->ComputeDsWeights(0.3f, 0.1f, 1000.0f);
                } else {
                    b->AverageCorrMatrices(p - kCorrelationSlots * b->frameShift, p);
                    b->ComputeMvdrWeights(0.3f, 0.1f, 1000.0f);
                }
            }
            b->ApplyBeamformer(p, b->outRing.data(), 1.0f);
        }
        benchmark::DoNotOptimize(b->outRing.data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(kSeconds) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_DelayAndSum(benchmark::State& state) {
    RunRecording(state, kelvora::kDelayAndSum);
}
void BM_MvdrPerBlockCorrelation(benchmark::State& state) {
    RunRecording(state, kelvora::kMvdrOnline);
}

BENCHMARK(BM_DelayAndSum)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MvdrPerBlockCorrelation)
    ->Arg(8)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
