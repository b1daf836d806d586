// The offline array jobs over a 60 s recording of 8 sensors on a ring:
// LocalizeArrayOffline with its result and (binary) spectrogram files, with
// the defaults (NFFT 64, 2-degree grid); target at least 10x real time.
// SuppressInterChannelOffline of the 8 channels; target at least 10x.
// Reported as seconds of audio per second of computing (audio_s_per_s).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "array/jobs/offline_jobs.h"
#include "bench_folder.h"
#include "dsp/noise_suppressor.h"

namespace {

using namespace kelvora;

constexpr int kSensors = 8;
constexpr int kSeconds = 60;
constexpr int kRate = 16000;
constexpr double kRadius = 0.1;  // m

// A folder with the ring geometry and default settings, removed at the end.
class JobsFolder : public bench::BenchFolder {
  public:
    JobsFolder() {
        bench::WriteRingGeometry(Dir() / "rec" / "config" / "ring.txt", kSensors, kRadius);
        std::ofstream(Dir() / "rec" / "config" / "config-soundlocalization.txt")
            << "[sensor geometry]\nring.txt\n";
    }
};

// One white-noise source at 60 degrees with whole-sample delays, plus sensor noise.
std::vector<std::vector<int16_t>> Signals(int n) {
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::vector<double> source(static_cast<size_t>(n) + 64);
    for (double& v : source) v = 3000.0 * gauss(rng);
    std::vector<std::vector<int16_t>> x(kSensors, std::vector<int16_t>(static_cast<size_t>(n)));
    const double az = std::numbers::pi / 3.0;
    for (int m = 0; m < kSensors; ++m) {
        const double angle = 2.0 * std::numbers::pi * m / kSensors;
        const int lead =
            static_cast<int>(std::lround(kRadius * std::cos(az - angle) / 340.0 * kRate));
        for (int i = 0; i < n; ++i)
            x[m][i] = static_cast<int16_t>(source[i + 32 + lead] + 30.0 * gauss(rng));
    }
    return x;
}

void BM_LocalizeArrayOffline(benchmark::State& state) {
    JobsFolder folder;
    myMicArray.Construct();
    MicArray& a = myMicArray[0];
    a.fft.FFTof1Dim();
    a.InitSoundLoc(folder.Path() + "rec/");
    a.nstotal = kSeconds * kRate;
    a.N_arraysignals = kSensors;
    if (a.framesPerBlock <= 0 || a.AllocSoundLocResults() != 0) {
        state.SkipWithError("array set-up failed");
        return;
    }
    a.signals = Signals(a.nstotal);
    for (int m = 0; m < kSensors; ++m) a.channelEnabled[m] = 1;
    a.baseName = a.recordingName = "rec";
    for (auto _ : state) {
        a.musicLoaded = 0;
        a.locRunState = 2;
        LocalizeArrayOffline(0, folder.Path() + "param/", SpectrogramFormat::kBinary);
        a.locRunState = 0;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    a.DeleteSoundLocParams();
    a.FinalizeSoundLoc();
    myMicArray.Destroy();
}

void BM_SuppressInterChannelOffline(benchmark::State& state) {
    batchNoiseSuppressor.Construct();
    const std::vector<std::vector<int16_t>> original = Signals(kSeconds * kRate);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<int16_t>> x = original;
        state.ResumeTiming();
        SuppressInterChannelOffline(kSensors, x, kSeconds * kRate);
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    batchNoiseSuppressor.Destroy();
}

BENCHMARK(BM_LocalizeArrayOffline)->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_SuppressInterChannelOffline)->Iterations(2)->Unit(benchmark::kSecond);

}  // namespace
