// Memory of one hour in the window: the 32 analysis records set up as at
// start-up, then one hour of a synthetic speech-like signal at 16 kHz in the
// first record, its tracks sized for every use (the window's sizing), the
// frame loop in the window's mode (2) and the post-processing (vocal fry on)
// as "Frame level Acoustic Parameter Extraction" runs them
// (ExtractAndPostProcess), then the post-processing once more as the window's
// switches run it. One iteration; the figures are counters:
//   empty_records_MB  resident memory of the process with the 32 records set
//                     up and no recording (records without a recording should
//                     cost no more than their fixed header)
//   peak_MB           the process's peak resident memory (getrusage) after
//                     the extraction of the hour
//
// Target: the window's hour, all panels on, at most 350 MB peak. This
// program holds the records' part of it (no window, no panels' back
// buffers): peak_MB 242, empty_records_MB 17 (253 and 24 while every record
// built its own gammatone tables and the motion groups the generator writes
// only in part were sized for every frame; 575 and 30 while the records kept
// a per-sample residual and band signal, every motion track and the cepstra's
// deltas, and every FFT its own sine tables). The window's own peak,
// /usr/bin/time -v over a UI script (open the hour, extract, wait-idle,
// panels on, png, close): 347 MB for a recording opened the first time (360
// before, 693 long before), 420 MB when its parameter files are there
// already (436 before, 711 long before: the sub-band pass that follows their
// loading still keeps its band signal).
//
//   taskset -c 2 build/bench/window_hour_memory_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/post_process.h"
#include "analysis/workers/extraction_threads.h"
#include "speech_like_signal.h"

namespace {

constexpr int kSeconds = 3600;

double ResidentMegabytes() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (f == nullptr) return 0.0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1e3;  // kilobytes on Linux
}

void BM_WindowHourPeakMemory(benchmark::State& state) {
    using namespace kelvora;
    for (FeatExtr& rec : myFeatExtr) InitFeatExtr(rec);
    state.counters["empty_records_MB"] = ResidentMegabytes();
    FeatExtr& rec = myFeatExtr[0];
    for (auto _ : state) {
        const int n = kSeconds * static_cast<int>(bench::kSpeechRate);
        rec.nstotal = n;
        rec.nChannels = 1;
        ResizeSignalBuffers(rec, n);
        size_t i = 0;
        bench::GenerateSpeechLike(kSeconds, [&](double v) { rec.samples[i++] = StoreRounded(v); });
        rec.nframes = FrameCount(rec);
        ResizeFrameArrays(rec, rec.nframes);
        rec.options.estimateVocalFry = 1;
        rec.analysis.mode = 2;  // the window's extraction
        ExtractAndPostProcess(rec);
        PostProcessFeatures(rec);  // as the window's switches run it again
        benchmark::DoNotOptimize(rec.power.data());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_WindowHourPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
