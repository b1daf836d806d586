// Comparing 1,000 label files of 100 segments each with a text database of
// their 100,000 rows, and creating a label database from the same files:
// label files per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "batch/label_database.h"
#include "batch/text_database.h"
#include "speechfiles/label_tier.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 1000;
constexpr int kSegments = 100;

// The corpus, once: label files, their list, the text database and a job file.
std::string Corpus() {
    // Built by the first call only and kept for the process, so both benchmarks read the same
    // files and later calls just return the path.
    static const std::string folder = [] {
        // The process id keeps runs going on at the same time from writing into each other's
        // folder.
        const fs::path p =
            fs::temp_directory_path() / ("kelvora-textdb-bench-" + std::to_string(::getpid()));
        fs::create_directories(p);
        const std::string f = p.string() + "/";
        std::ofstream list(f + "list.txt");
        std::ofstream table(f + "list-text.tab");
        table << "filebase\tti\ttf\ttext1\ttext2\n";
        char row[256];
        for (int k = 0; k < kFiles; ++k) {
            char key[32];
            std::snprintf(key, sizeof key, "conv%04d_spk1A", k);
            // Closed at the end of each pass of the loop, so at most three of the corpus files are
            // open at once, however large kFiles is.
            std::ofstream ctr(f + key + "-ann.ctr");
            ctr << "folder\n";
            for (int i = 0; i < kSegments; ++i) {
                // Segments last 1.5 s with a 0.5 s gap: i = 3 runs from 6.000 to 7.500.
                const double ti = i * 2.0, tf = ti + 1.5;
                std::snprintf(row, sizeof row,
                              "%s\t%.3f\t%.3f\tword%d\t\t\t\t\t\tnote%d\t\t\tlab%d\t\t\t\t\n", key,
                              ti, tf, i, i, i % 7);
                // Must be written before the buffer is reused for the table row below.
                ctr << row;
                // Every tenth row of the table differs from its label file.
                std::snprintf(row, sizeof row, "%s\t%.3f\t%.3f\tword%d%s\tnote%d\n", key, ti, tf, i,
                              i % 10 == 0 ? "x" : "", i);
                // The x falls on i = 0, 10, ... 90: ten rows a file, 10,000 of the 100,000.
                table << row;
            }
            list << key << "-ann.ctr\n";
        }
        // A temporary stream, so the job file is flushed and closed when this statement ends.
        std::ofstream(f + "createlabeldatabase.txt")
            << "[input text database]\n"
            << f << "list-text.tab\n[input label file list]\n"
            << f << "list.txt\n[output database]\n"
            << f << "label.tab\n[input column]\nlabel1\n";
        return f;
    }();
    return folder;
}

void BM_CompareTextDatabase(benchmark::State& state) {
    // Called ahead of the timed loop, which keeps the writing of the corpus out of the
    // measurement.
    const std::string f = Corpus();
    auto tier = std::make_unique<kelvora::LabelTier>();
    for (auto _ : state) {
        kelvora::BatchJob job;
        job.list = f + "list.txt";
        job.second = f + "list-text.tab";
        benchmark::DoNotOptimize(kelvora::CompareTextDatabase(*tier, job));
    }
    // Each iteration goes through the whole list, so 5 iterations in 2 s would report 2500
    // files/s.
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CompareTextDatabase)->Unit(benchmark::kMillisecond);

void BM_CreateLabelDatabase(benchmark::State& state) {
    const std::string f = Corpus();
    auto tier = std::make_unique<kelvora::LabelTier>();
    for (auto _ : state) {
        kelvora::BatchJob job;
        // Here the list field names the job file, which in turn names the table, the file list and
        // the output.
        job.list = f + "createlabeldatabase.txt";
        benchmark::DoNotOptimize(kelvora::CreateLabelDatabase(*tier, job));
    }
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(kFiles) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateLabelDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
