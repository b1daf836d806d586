// Time per transform of the FFT on split arrays, at the sizes
// the analysis uses (512 at 16 kHz, 1024 and 2048 above) and at the ends of the
// range, for complex and for real input. Throughput is reported as transforms per second and as
// seconds of 16 kHz audio per second when each transform advances by one 10 ms hop.
//
// Measured Dec 2026 on an idle 8-processor machine (taskset -c 6
// build/bench/fft_bench --benchmark_min_time=0.3): complex 2048 points
// 3.91 us, 8192 points 26.6 us; real 2048 2.62 us, 8192 12.5 us (4.07, 27.8,
// 2.65 and 13.1 us while the real and imaginary halves of the work arrays
// lay a power of two apart).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/fft.h"

namespace {

// range(1) = 1 passes a real input (imaginary parts 0), as the analysis frames are.
void BM_ComputeFft(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    bool realInput = state.range(1) != 0;
    kelvora::FftTables fft;
    fft.FFTof1Dim();
    std::mt19937 gen(1);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> re(n), im(n), outRe(n), outIm(n);
    for (int i = 0; i < n; ++i) re[i] = dist(gen), im[i] = realInput ? 0.0 : dist(gen);
    for (auto _ : state) {
        fft.ComputeFft(re.data(), im.data(), n, 0, outRe.data(), outIm.data());
        benchmark::DoNotOptimize(outRe.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ComputeFft)->ArgsProduct({{128, 512, 1024, 2048, 8192}, {0, 1}});

}  // namespace
