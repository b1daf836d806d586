// The LPC residual signal computed when it is asked for (Play residual, the
// residual resynthesis): ComputeResidualSignal over 60 s of a synthetic
// speech-like signal at 16 kHz after a mode-2 extraction (outside the timed
// loop), on one thread (argument 1) and on one thread per allowed core
// (argument 0). Throughput is reported as seconds of audio per second of
// computing (wall clock).
//
// Target: Play residual over a whole hour within 5 s on one core, that is
// audio_s_per_s at least 720 with argument 1 (measured: about 1,150).
//
//   taskset -c 1 build/bench/residual_signal_bench --benchmark_min_time=0.5
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/extract/residual_signal.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "speech_like_signal.h"

namespace {

constexpr int kSeconds = 60;

void BM_ComputeResidualSignal(benchmark::State& state) {
    using namespace kelvora;
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> signal = bench::SpeechLikeSignal(kSeconds);
    auto rec = std::make_unique<FeatExtr>();
    InitFeatExtr(*rec);
    const int n = static_cast<int>(signal.size());
    rec->nstotal = n;
    ResizeSignalBuffers(*rec, n);
    for (int i = 0; i < n; ++i) rec->samples[i] = StoreRounded(signal[i]);
    rec->nframes = n / rec->frameshift;
    ResizeFrameArrays(*rec, rec->nframes);
    rec->analysis.mode = 2;
    ExtractFrameFeatures(*rec, rec->samples, n);
    const int used = threads > 0 ? threads : FrameLoopThreads();
    for (auto _ : state) {
        FrameTrack residual = ComputeResidualSignal(*rec, 0, n, used);
        benchmark::DoNotOptimize(residual.data());
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = used;
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ComputeResidualSignal)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
