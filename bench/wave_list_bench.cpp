// The wave list jobs over many files: joining 500 files of 10 s into one
// wave, and normalising 100 files of 60 s. Throughput: seconds of audio per
// second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/join_waves.h"
#include "batch/wave_list_tools.h"
#include "speechfiles/wave_file.h"

namespace {

namespace fs = std::filesystem;
constexpr int kRate = 16000;

// A folder of this process's own under the temporary directory.
fs::path BenchFolder(const std::string& name) {
    // The process's folder is the parent of every `name` folder, which lets a benchmark keep its
    // list file there and remove everything through parent_path().
    fs::path dir =
        fs::temp_directory_path() / ("kelvora-wave-list-bench-" + std::to_string(getpid())) / name;
    fs::create_directories(dir);
    return dir;
}

// `count` files of `seconds` s of a 220 Hz tone in `dir`, named w0.wav ...;
// their names as list lines.
std::string WriteWaves(const fs::path& dir, int count, int seconds) {
    // The cast to size_t comes first, so the product is computed in that type; 60 s give 960,000
    // samples.
    std::vector<int16_t> tone(static_cast<size_t>(seconds) * kRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 220.0 * i / kRate));
    // Each name ends in a newline, so the result can be appended to a list's header lines as it
    // is.
    std::string names;
    for (int k = 0; k < count; ++k) {
        const std::string name = "w" + std::to_string(k) + ".wav";
        kelvora::WriteMonoWave((dir / name).string(), tone.data(), tone.size(), kRate);
        names += name + "\n";
    }
    return names;
}

void Write(const fs::path& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs(text.c_str(), f);
    // Closing flushes the text, so the job that opens the list next reads all of it.
    std::fclose(f);
}

void BM_JoinWaveFiles(benchmark::State& state) {
    constexpr int kFiles = 500, kSeconds = 10;
    // Input and output folders are separate siblings, so the joined wave does not land among the
    // files being read.
    const fs::path in = BenchFolder("join-in"), out = BenchFolder("join-out");
    const std::string names = WriteWaves(in, kFiles, kSeconds);
    kelvora::BatchJob job;
    job.list = (in.parent_path() / "join.txt").string();
    // The list's layout is the input folder, the output folder, then one file name per line.
    Write(job.list, in.string() + "\n" + out.string() + "\n" + names);
    // Global record 0 gets the sampling rate of the files before the first join; the job itself
    // carries only the list.
    kelvora::SetAnalysisGeometry(kelvora::myFeatExtr[0], static_cast<float>(kRate));
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::JoinWaveFiles(job));
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(kFiles) * kSeconds * state.iterations(), benchmark::Counter::kIsRate);
    // Removes inputs, outputs and list together. The library may call this function again, and
    // each call then writes its files afresh, outside the timed loop.
    fs::remove_all(in.parent_path());
}
// The rates are taken over wall-clock time, because waiting for the disk is part of the job and
// would not show in CPU time.
BENCHMARK(BM_JoinWaveFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_NormalizeWaveList(benchmark::State& state) {
    constexpr int kFiles = 100, kSeconds = 60;
    const fs::path dir = BenchFolder("normalize");
    const std::string names = WriteWaves(dir, kFiles, kSeconds);
    kelvora::BatchJob job;
    job.list = (dir.parent_path() / "normalize.txt").string();
    // Unlike the join list, this one starts with a number and names a single folder before the
    // files.
    Write(job.list, "20000\n" + dir.string() + "\n" + names);
    for (auto _ : state) benchmark::DoNotOptimize(kelvora::NormalizeWaveList(job));
    // 100 files of 60 s make 6000 s of audio per iteration.
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(kFiles) * kSeconds * state.iterations(), benchmark::Counter::kIsRate);
    fs::remove_all(dir.parent_path());
}
BENCHMARK(BM_NormalizeWaveList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
