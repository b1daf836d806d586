// Frame feature extraction over a whole recording: ExtractFrameFeatures on 60 s
// of a synthetic speech-like signal at 16 kHz (6000 frames of 10 ms), mode 0,
// tracks sized outside the timed loop, on one thread (argument 1) and on one
// thread per core (argument 0). Throughput is reported as seconds of audio per
// second of computing (wall clock).
//
// The signal comes from speech_like_signal.h.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "speech_like_signal.h"

namespace {

constexpr int kSeconds = 60;

void BM_ExtractFrameFeatures(benchmark::State& state) {
    kelvora::SetFrameLoopThreads(static_cast<int>(state.range(0)));
    std::vector<double> signal = bench::SpeechLikeSignal(kSeconds);
    auto rec = std::make_unique<kelvora::FeatExtr>();
    kelvora::InitFeatExtr(*rec);
    int n = static_cast<int>(signal.size());
    rec->nstotal = n;
    kelvora::ResizeSignalBuffers(*rec, n);
    for (int i = 0; i < n; ++i) rec->samples[i] = kelvora::StoreRounded(signal[i]);
    rec->nframes = n / rec->frameshift;
    kelvora::ResizeFrameArrays(*rec, rec->nframes);
    rec->analysis.mode = 0;
    for (auto _ : state) {
        kelvora::ExtractFrameFeatures(*rec, rec->samples, n);
        benchmark::DoNotOptimize(rec->power.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = rec->nframes;
    state.counters["threads"] = kelvora::FrameLoopThreads();
    kelvora::SetFrameLoopThreads(0);
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExtractFrameFeatures)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
