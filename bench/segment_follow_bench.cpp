// Cost of continuous play's segment following at one tick of the play timer
// (every 10 ms): the segment list of 32 tiers merged by start time (1240
// segments each, 39,680 entries, under the list's cap of 39,998), kept while
// the tiers are unchanged, and the scan for the entry that holds the play
// position. The panels and the
// grid are not painted. Reported as time per tick; the tick's budget is 1 ms
// (target; measured at the end 0.36 ms wall, 0.18 ms CPU on a loaded shared
// machine, sweeping 0.07 ms; before: 1.22 ms wall, 0.59 ms CPU; on an idle
// machine 0.20 ms at the end, sweeping 0.04 ms).
#include <benchmark/benchmark.h>

#include "analysis/record/feat_extr.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/wiring/view_timers.h"
#include "view_bench_setup.h"

namespace {

using kelvora::labelTiers;

constexpr int kTiers = 32;
constexpr int kSegmentsPerTier = 1240;
constexpr float kRate = 16000.0f;
constexpr int kTickSamples = 160;  // 10 ms at 16 kHz

// Tier t: segments of 0.8 s, one per second, each tier 10 ms later than the
// one before, so that many entries overlap at every position.
void MakeTiers() {
    for (int t = 0; t < kTiers; ++t) {
        kelvora::LabelTier& tier = labelTiers[t];
        tier.Allocate(kSegmentsPerTier + 2);
        for (int i = 0; i < kSegmentsPerTier; ++i) {
            const float ti = static_cast<float>(i) + 0.01f * static_cast<float>(t);
            tier.InsertLabel(ti, ti + 0.8f, i, "bench");
            tier.text1[static_cast<size_t>(i)] = "text";
        }
    }
    kelvora::nLabelTiers = kTiers;
    kelvora::curLabelTier = 0;
}

void SetUp(kelvora::CKelvoraView& view) {
    kelvora::FeatExtr& rec = kelvora::myFeatExtr[0];
    kelvora::SetAnalysisGeometry(rec, kRate);
    rec.nstotal = static_cast<int>(kSegmentsPerTier * kRate);
    MakeTiers();
    view.multiLabelMode = 1;
    // During playback the long-list message is shown once, not every tick.
    kelvora::playing = 1;
}

void Report(benchmark::State& state) {
    state.counters["entries"] = kelvora::segListCount;
    state.counters["ticks_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The play position sweeps the recording tick by tick.
void BM_FollowSweep(benchmark::State& state) {
    kelvora::bench::BenchView bench;
    kelvora::CKelvoraView& view = bench.View();
    SetUp(view);
    const int end = kelvora::myFeatExtr[0].nstotal;
    int p = 0;
    for (auto _ : state) {
        kelvora::FollowSegmentAt(view, p);
        benchmark::DoNotOptimize(view.selectedSegment);
        p = (p + kTickSamples) % end;
    }
    Report(state);
    kelvora::playing = 0;
}
BENCHMARK(BM_FollowSweep)->Unit(benchmark::kMicrosecond);

// The play position in the last second: the scan passes every entry.
void BM_FollowAtTheEnd(benchmark::State& state) {
    kelvora::bench::BenchView bench;
    kelvora::CKelvoraView& view = bench.View();
    SetUp(view);
    const int p = kelvora::myFeatExtr[0].nstotal - static_cast<int>(0.5f * kRate);
    for (auto _ : state) {
        kelvora::FollowSegmentAt(view, p);
        benchmark::DoNotOptimize(view.selectedSegment);
    }
    Report(state);
    kelvora::playing = 0;
}
BENCHMARK(BM_FollowAtTheEnd)->Unit(benchmark::kMicrosecond);

}  // namespace
