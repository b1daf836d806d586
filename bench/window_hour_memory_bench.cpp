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
// buffers): peak_MB 242, empty_records_MB 17 (234 and 9.6 on an idle
// machine after the video libraries were loaded on first use; 253 and 24 while every record
// built its own gammatone tables and the motion groups the generator writes
// only in part were sized for every frame; 575 and 30 while the records kept
// a per-sample residual and band signal, every motion track and the cepstra's
// deltas, and every FFT its own sine tables). The window's own peak,
// /usr/bin/time -v over a UI script (open the hour, extract, wait-idle,
// panels on, png, close): 328 MB for a recording opened the first time
// (360 before this step, 693 long before), 328 MB when its parameter
// files are there already (443 before, 711 long before: the vocal-fry detector
// after their loading read the band signal that nothing had written, every
// page of zeros taking memory as it was read; with "[calc sub-bands]" 1 the
// sub-band pass that follows their loading kept its whole band signal); the
// idle program 84 MB (105 while the subsystems' global records were written
// whole at start-up).
//
// BM_ReopenedHourPeakMemory: the hour's tracks as a load of its parameter
// files leaves them (here filled by the extraction), then the loading
// thread's sub-band pass and post-processing: /0 the pass keeps its whole
// band signal (ComputeSubBands), /1 it gives it back behind the vocal-fry
// search (ComputeSubBandsFor). One process each (the peak is the process's):
// peak_MB 348 and 242 (14.2 s each, the extraction included).
//
//   taskset -c 2 build/bench/window_hour_memory_bench --benchmark_filter=BM_WindowHour
//   taskset -c 2 build/bench/window_hour_memory_bench --benchmark_filter=BM_ReopenedHour.*/1
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "analysis/extract/frame_extraction.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/fry_band_signal.h"
#include "analysis/track/post_process.h"
#include "analysis/workers/extraction_threads.h"
#include "platform/sys/memory_pages.h"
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

// The hour in record 0, its tracks sized as the window sizes them, extracted
// and post-processed as "Frame level Acoustic Parameter Extraction" does.
kelvora::FeatExtr& ExtractedHour() {
    using namespace kelvora;
    FeatExtr& rec = myFeatExtr[0];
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
    return rec;
}

void BM_WindowHourPeakMemory(benchmark::State& state) {
    using namespace kelvora;
    sys::MapLargeBlocksApart();  // as the program does at its start
    for (FeatExtr& rec : myFeatExtr) InitFeatExtr(rec);
    state.counters["empty_records_MB"] = ResidentMegabytes();
    for (auto _ : state) {
        FeatExtr& rec = ExtractedHour();
        PostProcessFeatures(rec);  // as the window's switches run it again
        benchmark::DoNotOptimize(rec.power.data());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

void BM_ReopenedHourPeakMemory(benchmark::State& state) {
    using namespace kelvora;
    sys::MapLargeBlocksApart();
    for (FeatExtr& rec : myFeatExtr) InitFeatExtr(rec);
    for (auto _ : state) {
        FeatExtr& rec = ExtractedHour();
        rec.lowBandWave.AssignZeros(static_cast<size_t>(rec.nstotal) + 100);  // as sized for a load
        rec.keptFry.Forget();
        if (state.range(0) == 0) {
            ComputeSubBands(rec, rec.samples, rec.nstotal);
        } else {
            ComputeSubBandsFor(rec, SubBandReader::kPostProcessing);
        }
        PostProcessFeatures(rec);
        benchmark::DoNotOptimize(rec.vfflags.data());
    }
    state.counters["peak_MB"] = PeakMegabytes();
}

BENCHMARK(BM_WindowHourPeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ReopenedHourPeakMemory)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
