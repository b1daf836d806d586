// Cost of the utterance search: 100,000 database rows sorted by 100 patterns
// (prefix, part and exact patterns in turn, each with a joined pattern every
// tenth), both passes and every list written. Reported as row-pattern tests
// per second; the budget is one million (the whole run under 10 s).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "batch/corpus_search.h"
#include "bench_folder.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPatterns = 100;

using kelvora::bench::BenchFolder;

std::string Syllables(int n) {
    static const char* const kSyllables[] = {"ha", "i", "ne", "so", "ka", "mo", "ji", "me"};
    std::string text;
    for (int k = 0; k < 4; ++k, n /= 8) text += kSyllables[n % 8];
    return text;
}

void BM_SearchUtterances(benchmark::State& state) {
    BenchFolder folder;
    kelvora::UtteranceSearch search;
    search.patternPath = folder.Path() + "tgtuttlist.txt";
    search.databasePath = folder.Path() + "db.txt";
    search.waveFolder = "/corpus/wav/";
    search.outFolder = folder.Path();
    {
        std::ofstream db(search.databasePath);
        for (int r = 0; r < kRows; ++r)
            db << "utt" << r << " spk" << r % 7 << " " << r * 0.5 << " " << Syllables(r * 37)
               << "\n";
        std::ofstream patterns(search.patternPath);
        for (int p = 0; p < kPatterns; ++p) {
            const char kind = p % 10 == 9 ? '=' : "$&x"[p % 3];
            if (kind == 'x') {
                patterns << Syllables(p * 131) << "\n";
            } else {
                patterns << kind << Syllables(p * 131).substr(0, kind == '=' ? 8 : 3 + p % 3)
                         << "\n";
            }
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(kelvora::SearchUtterances(search, [](std::string_view) {}));
    }
    state.counters["row_pattern_tests_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kRows * kPatterns, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchUtterances)->Unit(benchmark::kMillisecond);

}  // namespace
