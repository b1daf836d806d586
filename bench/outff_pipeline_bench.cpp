// The whole "-outff" analysis of one record after the wave is read: the DC
// cut, the sizing of the tracks, the frame loop, the post-processing (vocal
// fry on) and the text parameter files, on 787 s of a synthetic speech-like
// signal at 16 kHz, on 1, 2, 4 and 6 threads. Throughput: seconds of audio per
// second of wall clock.
//
// Target: the wall-clock speed-up of N threads over one, each run pinned to N
// allowed processors (taskset), at least 0.7 x N for N = 2, 4 and 6, e.g.
//   taskset -c 2-7 build/bench/outff_pipeline_bench --benchmark_filter='/(1|6)/'
// Every thread count writes the same files (tests/app/outff_run_test.cpp).
// Measured Dec 2026 on an idle machine of 8 processors, the command above
// with all four counts and --benchmark_repetitions=3, medians: 1 thread
// 3.67 s, 2 threads 2.08 s (1.76x), 4 threads 1.04 s (3.52x), 6 threads
// 0.73 s (5.00x).
// Last measured (Dec 2026) only under a load average of about 42 from other
// work on the 8 processors, so N threads never had N processors to themselves:
// 6 threads 1.68x over 1 (median of 3). The parameter files took as long on 6
// threads as on 1 while each file was one task (bound by the largest); written
// in stretches they now take about half their one-thread time on 6 threads
// under that load, as the frame loop does.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "analysis/extract/frame_extraction.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/analysis_threads.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/signal/record_filters.h"
#include "analysis/track/fry_similarity_follower.h"
#include "analysis/track/post_process.h"
#include "speech_like_signal.h"

namespace {

constexpr int kSeconds = 787;

const std::vector<int16_t>& Signal() {
    static const std::vector<int16_t> samples = [] {
        std::vector<double> x = bench::SpeechLikeSignal(kSeconds);
        std::vector<int16_t> s(x.size());
        for (size_t i = 0; i < x.size(); ++i) s[i] = kelvora::StoreRounded(x[i]);
        return s;
    }();
    return samples;
}

void BM_OutffPipeline(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    kelvora::SetFrameLoopThreads(threads);
    const std::vector<int16_t>& signal = Signal();
    const std::string dir =
        (std::filesystem::temp_directory_path() / "kelvora-outff-bench/").string();
    std::filesystem::create_directories(dir);
    auto rec = std::make_unique<kelvora::FeatExtr>();
    for (auto _ : state) {
        state.PauseTiming();
        kelvora::InitFeatExtr(*rec);
        kelvora::SwitchOnTextParameterFiles(rec->options);
        const int n = static_cast<int>(signal.size());
        rec->nstotal = n;
        kelvora::ResizeSignalBuffers(*rec, n, kelvora::TrackUse::kParameterFiles);
        std::copy(signal.begin(), signal.end(), rec->samples.begin());
        rec->wavBase = "bench";
        rec->paramOutDir = dir;
        rec->options.estimateVocalFry = 1;
        rec->options.paramFormat = 1;
        rec->analysis.mode = 0;
        state.ResumeTiming();

        kelvora::CutDcAndLowFrequencyInPlace(n, rec->samples.data(), threads);
        rec->nframes = n / rec->frameshift;
        kelvora::ResizeFrameArrays(*rec, rec->nframes, kelvora::TrackUse::kParameterFiles);
        // As the extraction thread runs it: the fry similarity search follows the loop.
        kelvora::FrySimilarityFollower follower(*rec, true);
        kelvora::ExtractFrameFeaturesReleasingSamples(*rec, &follower);
        kelvora::ResizeMotionArrays(*rec, rec->nframes, kelvora::TrackUse::kParameterFiles);
        kelvora::FeatExtrOptions& o = rec->options;
        o.f0candState = o.rmsState = o.parcorState = 1;
        kelvora::PostProcessFeatures(*rec, follower.Found());
        kelvora::SaveFrameParameters(*rec, dir + "bench", rec->nframes);
        benchmark::DoNotOptimize(rec->power.data());
    }
    std::filesystem::remove_all(dir);
    kelvora::SetFrameLoopThreads(0);
    state.counters["threads"] = threads;
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSeconds, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_OutffPipeline)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace
