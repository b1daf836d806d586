// Cost of one 10 ms block (160 samples at 16 kHz) of the audio tracker's
// renderer with 8, 16 and 32 sources, mono and binaural: gathering, the
// inter-channel suppression of every source, the mix into the main engine's
// two outputs (with two 186-tap filters per source and sample when binaural)
// and the hand-over. The sources are the main engine's microphone and the
// connected inputs of numbered engines, spread round the listener. Reported:
// seconds of audio per second of computing on one core (target: 3 or more
// at 32 binaural sources, 3.3 ms per block).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/tracker/tracker_renderer.h"

namespace {

using namespace kelvora;

constexpr int kRing = 320000;
constexpr int kBlock = 160;
constexpr double kBlockSeconds = 0.01;

int benchPlayMode = 1;

void FillSource(std::vector<int16_t>& ring, int source) {
    std::mt19937 random(static_cast<unsigned>(source + 1));
    std::uniform_real_distribution<double> noise(-300.0, 300.0);
    const double hz = 200.0 + 137.0 * source;
    for (int p = 0; p < kRing; ++p)
        ring[p] = static_cast<int16_t>(std::lround(
            3000.0 * std::sin(2.0 * std::numbers::pi * hz * p / 16000.0) + noise(random)));
}

// The records of a tracker run with `sources` sources: the main engine's
// microphone and engines 1 .. sources - 1.
void SetUpRun(int sources, bool binaural) {
    myAudioTracker.Construct();
    recsound.Construct();
    recsounds.Construct();
    mySoundSepSocket.Construct();
    AudioTracker& t = *myAudioTracker;
    t.ReadConfig("");
    t.AllocBuffers();
    t.icsNoiseSuppressor.fft.FFTof1Dim();
    RecSound& main = *recsound;
    main.ringSamples = kRing;
    main.sampleRate = 16000.0f;
    main.frameSamples = kBlock;
    main.inputPlayerDelayMs = 100;
    main.runFlag = 1;
    main.echoRing1.assign(kRing, 0);
    main.echoRing2.assign(kRing, 0);
    main.input.format = kFormatMic;
    main.inputChannels = 1;
    main.markState = 1;
    main.channelRings.assign(1, std::vector<int16_t>(kRing));
    FillSource(main.channelRings[0], 0);
    for (int n = 1; n < sources; ++n) {
        RecSound& e = recsounds[n];
        e.runFlag = 1;
        e.input.connected = 1;
        e.inputChannels = 1;
        e.markState = 1;
        const double angle = 2.0 * std::numbers::pi * n / sources;
        e.roomPosition[0] = static_cast<int>(1500.0 * std::cos(angle));
        e.roomPosition[1] = static_cast<int>(1500.0 * std::sin(angle));
        e.channelRings.assign(1, std::vector<int16_t>(kRing));
        FillSource(e.channelRings[0], n);
    }
    mySoundSepSocket[0].hrtfMode = binaural ? 1 : 0;
    mySoundSepSocket[0].headAngles[2] = 0;
    benchPlayMode = binaural ? 2 : 1;
    trackerPlayChannelMode = [] { return benchPlayMode; };
    trackerRendererSleep = [](int) {};
    main.ringbuf_reccnt = 16000;
    LoadHrtfSet();
    // Responses of 186 taps in every slot, so that the filters do full work.
    std::mt19937 random(9);
    std::uniform_int_distribution<int> tap(-3000, 3000);
    for (int k = 0; k < HrtfSet::kSlots; ++k)
        for (int m = 0; m < HrtfSet::kAppliedTaps; ++m) {
            t.hrtfSet.left[k][m] = static_cast<int16_t>(tap(random));
            t.hrtfSet.right[k][m] = static_cast<int16_t>(tap(random));
        }
}

void TearDownRun() {
    FreeHrtfSet();
    trackerPlayChannelMode = nullptr;
    mySoundSepSocket.Destroy();
    recsounds.Destroy();
    recsound.Destroy();
    myAudioTracker.Destroy();
}

void BM_RenderHrtfBlock(benchmark::State& state) {
    const int sources = static_cast<int>(state.range(0));
    const bool binaural = state.range(1) != 0;
    SetUpRun(sources, binaural);
    RecSound& main = *recsound;
    const int behind = 1120;  // 70 ms at 16 kHz
    for (auto _ : state) {
        main.ringbuf_reccnt = (icsallcnt.load() + behind + kBlock) % kRing;
        if (UpdateIcsBlockCount() > 0) RenderHrtfBlock();
        benchmark::DoNotOptimize(main.echoRing1[icsallcnt.load()]);
    }
    if (icsChannelCount.load() != sources) state.SkipWithError("sources not gathered");
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
    TearDownRun();
}

BENCHMARK(BM_RenderHrtfBlock)
    ->ArgNames({"sources", "binaural"})
    ->ArgsProduct({{8, 16, 32}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
