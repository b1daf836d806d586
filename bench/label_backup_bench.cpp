// Cost of the label editor's backup after an edit: the copy of the tier's
// previous temporary state to its backup file and the write of the whole tier
// to its current file, for a tier of 8000 labels with texts of 200 bytes
// (about 2 MB per file). Reported as time per backup; the budget is 20 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "speechfiles/label_tier.h"
#include "view/labels/label_backup.h"
#include "view_bench_setup.h"

namespace {

constexpr int kLabels = 8000;
constexpr size_t kTextBytes = 200;

void BM_BackupLabelTier(benchmark::State& state) {
    kelvora::bench::BenchView bench;
    kelvora::CKelvoraView& view = bench.View();
    kelvora::LabelTier& tier = kelvora::labelTiers[0];
    tier.Allocate(kLabels + 2);
    for (int i = 0; i < kLabels; ++i) {
        tier.InsertLabel(0.5f * static_cast<float>(i), 0.5f * static_cast<float>(i) + 0.4f, i,
                         "bench");
        tier.text1[static_cast<size_t>(i)] =
            std::string(kTextBytes, static_cast<char>('a' + i % 26));
    }
    tier.baseName = "bench";
    tier.labelFolder = bench.Folder();
    kelvora::nLabelTiers = 1;
    // The first backup of a run copies no earlier state: it is left out.
    view.backupPending = 1;
    kelvora::BackupLabelTier(view, 0, 0, "text1");
    int edit = 0;
    for (auto _ : state) {
        tier.text1[0][0] = static_cast<char>('a' + ++edit % 26);
        view.backupPending = 1;
        kelvora::BackupLabelTier(view, 0, 0, "text1");
    }
    state.counters["backups_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    tier.modified = 0;  // nothing to ask about when the view ends
    tier.Free();
    kelvora::nLabelTiers = 0;
}
BENCHMARK(BM_BackupLabelTier)->Unit(benchmark::kMillisecond);

}  // namespace
