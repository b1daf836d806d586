// The online engine's per-frame analysis: RecSound::ProcessFrame, one 10 ms
// frame per call, on an engine whose ring holds 20 s of a speech-like signal
// (speech_like_signal.h; at 48 kHz each sample is repeated three times), with
// "[save param]" 1 and mic input so that every frame runs the frame analysis,
// the F0 post-processing and motion over the last 20 frames, utterance
// detection and the speech-rate estimate. Arguments: the sampling rate; the
// thread count is the number of engines, each thread running its own engine
// (recsounds[1 ..]) and analysis record, as the live engines do.
//
// Reported: the wall time of one frame of one engine (10 ms / time is that
// engine's real-time factor; 10 or more keeps 16 engines within two cores)
// and the audio seconds per second of all engines together.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <mutex>

#include "analysis/record/feat_extr.h"
#include "online/engine/rec_sound.h"
#include "speech_like_signal.h"

namespace {

using kelvora::RecSound;

constexpr int kRingSeconds = 20;

std::mutex setupMutex;  // engine preparation touches records shared by all engines

// Prepares engine n at `rate` Hz with the speech signal in its ring and record.
RecSound& PrepareEngine(int n, int rate) {
    std::lock_guard lock(setupMutex);
    kelvora::recsound.Construct();
    kelvora::recsounds.Construct();
    RecSound& r = kelvora::recsounds[n];
    r.ReadConfig("");
    r.instanceNo = n;
    r.channel = n;
    r.labelTierIndex = -1;  // labels need the window's tiers
    r.input.format = kelvora::kFormatMic;
    r.sampleRate = static_cast<float>(rate);
    r.saveParam = 1;
    r.inputAsynchronous = 0;
    r.ResetSession(0);
    const int repeat = rate / 16000;
    kelvora::FeatExtr& rec = kelvora::myFeatExtr[n];
    size_t at = 0;
    bench::GenerateSpeechLike(kRingSeconds, [&](double v) {
        const int16_t s = static_cast<int16_t>(std::clamp(v, -32768.0, 32767.0));
        for (int k = 0; k < repeat && at < rec.samples.size(); ++k) rec.samples[at++] = s;
    });
    r.runFlag = 1;
    return r;
}

void BM_ProcessFrame(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    RecSound& r = PrepareEngine(state.thread_index() + 1, rate);
    for (auto _ : state) {
        r.ProcessFrame();
        benchmark::ClobberMemory();
    }
    // Summed over the engines: audio seconds of all engines per second.
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
    state.counters["engines"] =
        benchmark::Counter(state.threads(), benchmark::Counter::kAvgThreads);
}

BENCHMARK(BM_ProcessFrame)
    ->Arg(16000)
    ->Threads(1)
    ->Threads(4)
    ->Threads(16)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK(BM_ProcessFrame)->Arg(48000)->Threads(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
