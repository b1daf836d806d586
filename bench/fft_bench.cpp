// Time per transform of the FFT on split arrays, at the sizes
// the analysis uses (512 at 16 kHz, 1024 and 2048 above) and at the ends of the
// range, for complex and for real input. Throughput is reported as transforms per second and as
// seconds of 16 kHz audio per second when each transform advances by one 10 ms hop.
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
