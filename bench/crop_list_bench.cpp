// Cost of "Crop files from list": 200 rows of 2-s pieces cut from four 300-s
// recordings at 16 kHz; every row reads its whole source, as the job does.
// Reported as rows per second; the target is at least 20.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "batch/crop_list.h"
#include "speechfiles/wave_file.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRate = 16000;
constexpr int kSourceSeconds = 300;
constexpr int kSources = 4;
constexpr int kRows = 200;

// mkdtemp fills in the X characters inside the pattern itself, so it needs a writable string. The
// trailing slash lets callers append file names directly.
std::string MakeFolder() {
    std::string pattern = (fs::temp_directory_path() / "kelvora-crop-bench-XXXXXX").string();
    return std::string(mkdtemp(pattern.data())) + "/";
}

void BM_CropFilesFromList(benchmark::State& state) {
    const std::string folder = MakeFolder();
    fs::create_directories(folder + "out");
    std::vector<int16_t> tone(static_cast<size_t>(kRate) * kSourceSeconds);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    // The list opens with the source folder and the output folder, one per line; the tab-separated
    // rows follow.
    std::string list = folder + "\n" + folder + "out\n";
    for (int s = 0; s < kSources; ++s) {
        const std::string name = "2020031" + std::to_string(s) + "-141503-250.wav";
        kelvora::WriteMonoWave(folder + name, tone.data(), tone.size(), kRate);
        // Source s gets every fourth row from s on, 50 in all: source 1 has rows 1, 5, up to 197.
        // The row number is also the start second, so the latest piece ends at 201 s, inside the
        // 300 s recording.
        for (int r = s; r < kRows; r += kSources)
            list += name + "\t" + std::to_string(r) + "\t" + std::to_string(r + 2) + "\tauto\tx\n";
    }
    kelvora::BatchJob job;
    job.list = folder + "bench-croplist.txt";
    std::FILE* f = std::fopen(job.list.c_str(), "w");
    std::fputs(list.c_str(), f);
    // Closing flushes the list to disk before the job opens it by name.
    std::fclose(f);
    kelvora::SetAnalysisGeometry(kelvora::myFeatExtr[0], 16000.0f);

    for (auto _ : state) benchmark::DoNotOptimize(kelvora::CropFilesFromList(job));
    state.counters["rows_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kRows, benchmark::Counter::kIsRate);
    fs::remove_all(folder);
}
// Three passes crop 600 rows. Wall time is used so that waiting for files counts in the rate.
BENCHMARK(BM_CropFilesFromList)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
