// The utterance-list tools: sorting a parameter table of 100,000 rows in
// groups of 1,000 (rows per second), and segmenting ten 60-s waves from their
// stored parameter files (seconds of audio per second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "analysis/extract/frame_extraction.h"
#include "analysis/files/parameter_files.h"
#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "analysis/track/post_process.h"
#include "batch/utterance_param_lists.h"
#include "speech_like_signal.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRows = 100000;
constexpr int kGroupRows = 1000;
constexpr int kWaves = 10;
constexpr int kWaveSeconds = 60;

// The path is made once per process and ends in "/", so callers append names directly. The process
// id keeps runs at the same time apart.
std::string Folder() {
    static const std::string folder = [] {
        fs::path p =
            fs::temp_directory_path() / ("kelvora-utt-bench-" + std::to_string(::getpid()));
        fs::create_directories(p / "wav");
        fs::create_directories(p / "param");
        return p.string() + "/";
    }();
    return folder;
}

void BM_SortUtteranceParams(benchmark::State& state) {
    const std::string path = Folder() + "t-param.txt";
    {
        // The inner block closes the stream, which flushes the table to disk before the sort opens
        // it.
        std::ofstream out(path);
        out << "header\n";
        for (int i = 0; i < kRows; ++i) {
            const int group = i / kGroupRows;
            // Rows of a group in falling start order, the worst case of the swap sort.
            const double start = (kGroupRows - i % kGroupRows) * 2.0;
            out << "f\t1\t2\tx\ty\tz\tg" << group << '\t' << start << '\t' << start + 1.5
                << "\tw\n";
        }
    }
    for (auto _ : state) {
        // The job is built anew in each iteration, so nothing left in it by one sort reaches the
        // next.
        kelvora::BatchJob job;
        job.list = path;
        benchmark::DoNotOptimize(kelvora::SortUtteranceParams(job));
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(kRows) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SortUtteranceParams)->Unit(benchmark::kMillisecond);

// Ten waves of speech-like sound with their parameter files, and their list.
std::string SegmentationList() {
    // Static, because the library may call the benchmark several times while it looks for an
    // iteration count; the costly extraction then runs only in the first call.
    static const std::string list = [] {
        const std::vector<double> x = bench::SpeechLikeSignal(kWaveSeconds);
        auto rec = std::make_unique<kelvora::FeatExtr>();
        kelvora::InitFeatExtr(*rec);
        kelvora::SetAnalysisGeometry(*rec, 16000.0f);
        kelvora::FrameTrack samples(x.size());
        // The clamp comes before the cast, since converting a double outside the range of int16_t
        // is undefined.
        for (size_t i = 0; i < x.size(); ++i)
            samples[i] = static_cast<int16_t>(std::clamp(x[i] * 8000.0, -32767.0, 32767.0));
        // The list opens with the folder of the waves; the bare file names follow, one per line.
        std::string names = Folder() + "wav\n";
        // All ten waves hold the same samples under different names, so each costs the same to
        // segment. One record serves them all, and options set for the first wave stay set for the
        // later ones.
        for (int k = 0; k < kWaves; ++k) {
            const std::string base = "w" + std::to_string(k);
            const std::string wave = Folder() + "wav/" + base + ".wav";
            // The last argument is the index of the final sample, not a count, hence the size less
            // one.
            rec->WriteWaveFile(wave, samples, 0, static_cast<int>(samples.size()) - 1);
            rec->ReadWaveFile(wave, false, 0);
            // The frame count must be set before the arrays are sized, and the arrays sized before
            // the extraction writes into them.
            rec->nframes = rec->nstotal / rec->frameshift;
            kelvora::ResizeFrameArrays(*rec, rec->nframes);
            rec->analysis.mode = 0;
            kelvora::ExtractFrameFeatures(*rec, rec->samples, rec->nstotal);
            kelvora::FeatExtrOptions& o = rec->options;
            // Marks these tracks as available (0 stands for absent) ahead of the post-processing.
            o.f0candState = o.rmsState = o.parcorState = 1;
            kelvora::PostProcessFeatures(*rec);
            // Chooses which feature families the next call writes, so the flags must be set before
            // it.
            o.saveF0Candidates = o.saveRms = o.saveSubBandRms = o.saveParcor = o.saveNormAcf = 1;
            // The base path has no extension; it shares the wave's stem, w0 for w0.wav, in the
            // param folder beside wav.
            kelvora::SaveFrameParameters(*rec, Folder() + "param/" + base, rec->nframes);
            names += base + ".wav\n";
        }
        const std::string path = Folder() + "wav/list.txt";
        // The temporary stream closes at the end of this statement, so the list is complete on
        // disk before its path is returned.
        std::ofstream(path) << names;
        return path;
    }();
    return list;
}

void BM_BatchUtteranceSegmentation(benchmark::State& state) {
    const std::string list = SegmentationList();
    // The waves were prepared with a separate record; this resets global record 0 once, before the
    // timing, and not between iterations.
    kelvora::InitFeatExtr(kelvora::myFeatExtr[0]);
    for (auto _ : state) {
        kelvora::BatchJob job;
        job.list = list;
        benchmark::DoNotOptimize(kelvora::BatchUtteranceSegmentation(job));
    }
    state.counters["audio s/s"] =
        benchmark::Counter(static_cast<double>(kWaves * kWaveSeconds) * state.iterations(),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchUtteranceSegmentation)->Unit(benchmark::kMillisecond);

}  // namespace
