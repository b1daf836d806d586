// MUSIC localisation of one 100 ms block: framesPerBlock x (CutFrame, AnalyzeFrame)
// and LocalizeBlock with up to 3 peaks, on one core. The online array engine runs
// 10 blocks a second per array, so a block must take well under 100 ms for several
// arrays to localise live. Targets, with the defaults (NFFT 64, 2-degree grid of
// 4739 directions, 21 response bins): at least 40x real time for 8 sensors
// (2.5 ms a block) and at least 15x for 16 sensors (6.7 ms a block). The larger
// FFT and the 1-degree grid are shown for comparison. Measured Dec 2026 on an
// idle machine (taskset -c 3, medians of three): 8 sensors 62.9x (1.59 ms a
// block), 16 sensors 28.9x (3.47 ms); before the precomputed steering vectors
// and the power-domain comparison 8.7x and 4.55x.
//
// Arguments: sensors, NFFT, grid step in degrees. Reported as seconds of audio per
// second of computing (audio_s_per_s).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "array/core/music_localization.h"
#include "bench_folder.h"

namespace {

using kelvora::MicArray;

constexpr double kRadius = 0.1;  // m, ring of sensors

// A folder with a ring geometry and settings, removed at the end.
class MusicFolder : public kelvora::bench::BenchFolder {
  public:
    MusicFolder(int sensors, int nfft, int step) {
        kelvora::bench::WriteRingGeometry(Dir() / "config" / "ring.txt", sensors, kRadius);
        std::ofstream settings(Dir() / "config" / "config-soundlocalization.txt");
        settings << "[sensor geometry]\nring.txt\n[NFFT]\n"
                 << nfft << "\n[angle step]\n"
                 << step << "\n[max_nos]\n3\n";
    }
};

void BM_MusicBlock(benchmark::State& state) {
    const int sensors = static_cast<int>(state.range(0));
    const int nfft = static_cast<int>(state.range(1));
    const int step = static_cast<int>(state.range(2));
    MusicFolder folder(sensors, nfft, step);
    auto a = std::make_unique<MicArray>();
    a->fft.FFTof1Dim();
    a->InitSoundLoc(folder.Path());
    a->nstotal = 20 * a->BLOCK_LENGTH;
    a->N_arraysignals = sensors;
    if (a->framesPerBlock <= 0 || a->arraysetup.Ndir == 0) {
        state.SkipWithError("array set-up failed");
        return;
    }
    if (a->AllocSoundLocResults() != 0) {
        // A 1-degree grid gives a direction 32 neighbours or more, so the program
        // refuses to localise on it; the results are sized here to time it anyway.
        const size_t blocks = static_cast<size_t>(a->nstotal / a->BLOCK_LENGTH + 1);
        for (auto* rows : {&a->azimuth, &a->elevation, &a->range, &a->power})
            rows->assign(blocks, std::vector<int16_t>(static_cast<size_t>(sensors), -10000));
        a->musicRows.assign(blocks, std::vector<int16_t>(static_cast<size_t>(a->arraysetup.Ndir)));
        a->sourceCount.assign(blocks, 0);
        a->blockSourceCount.assign(blocks, 0);
        a->signals.assign(static_cast<size_t>(sensors),
                          std::vector<int16_t>(static_cast<size_t>(a->nstotal)));
    }
    kelvora::bench::FillRingSources(a->signals, sensors, a->nstotal, kRadius);
    for (int m = 0; m < sensors; ++m) a->channelEnabled[m] = 1;

    int block = 1;
    int sources = 0;
    for (auto _ : state) {
        for (int k = 0; k < a->framesPerBlock; ++k) {
            a->CutFrame(k, block, a->nstotal);
            a->AnalyzeFrame(a->frameBuf);
        }
        a->LocalizeBlock(block);
        sources += a->sourceCount[block];
        block = block % 18 + 1;
    }
    const double blockSeconds = a->BLOCK_LENGTH / 16000.0;
    state.counters["audio_s_per_s"] = benchmark::Counter(
        blockSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["directions"] = a->arraysetup.Ndir;
    state.counters["sources_per_block"] =
        static_cast<double>(sources) / static_cast<double>(state.iterations());
    a->DeleteSoundLocParams();
    a->FinalizeSoundLoc();
}

BENCHMARK(BM_MusicBlock)
    ->ArgNames({"sensors", "nfft", "step"})
    ->Args({4, 64, 2})
    ->Args({8, 64, 2})
    ->Args({16, 64, 2})
    ->Args({8, 512, 2})
    ->Args({8, 64, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
