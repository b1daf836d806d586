// Cost of the sound-separation socket's head-direction renderer: one pass
// renders a 160-sample block (10 ms at 16 kHz) of each of 1, 4 or 10
// channels with two 186-tap responses per sample. Reported: seconds of audio
// per second of computing on one core (target: 20 or more with 10 channels).
// Beside it, the player's fill of one 10 ms buffer: the mono mix of 10
// channels in focus with the age checks and the clearing of old blocks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

#include "dsp/hrtf_set.h"
#include "online/common/sound_sep_socket.h"
#include "online/soundsep/sound_sep_player.h"
#include "online/soundsep/sound_sep_renderer.h"
#include "platform/clock/clock.h"

namespace {

using namespace kelvora;

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr double kBlockSeconds = 0.01;
constexpr int64_t kNowSec = 1700000000;

// A socket streaming `channels` channels of tones, each source placed round
// channel 0, every block a fresh packet in focus.
SoundSepSocket& SetUpSocket(int channels) {
    mySoundSepSocket.Construct();
    SoundSepSocket& s = mySoundSepSocket[0];
    AllocateSoundSepBuffers(s);
    s.channels = channels;
    s.started = 1;
    s.audioConnected = 1;
    s.playerRunning = 1;
    for (int c = 0; c < SoundSepSocket::kChannels; ++c) {
        const double hz = 200.0 + 173.0 * c;
        for (int p = 0; p < kRing; ++p)
            s.channelRing[c][p] = static_cast<int16_t>(
                std::lround(3000.0 * std::sin(2.0 * std::numbers::pi * hz * p / 16000.0)));
        for (int b = 0; b < SoundSepSocket::kRingBlocks; ++b) {
            PacketInfo& r = s.packetInfo[c][b];
            r.seconds = static_cast<int32_t>(kNowSec);
            r.range = 1500;
            r.flagFocus = 1;
            r.packetIndex = b;
        }
        const double angle = 2.0 * std::numbers::pi * c / SoundSepSocket::kChannels;
        s.sourceX[c] = static_cast<int32_t>(2000.0 * std::cos(angle));
        s.sourceY[c] = static_cast<int32_t>(2000.0 * std::sin(angle));
    }
    return s;
}

// Responses of 186 taps in every slot, so that the filters do full work.
std::unique_ptr<HrtfSet> FullSet() {
    auto set = std::make_unique<HrtfSet>();
    std::mt19937 random(9);
    std::uniform_int_distribution<int> tap(-3000, 3000);
    for (int k = 0; k < HrtfSet::kSlots; ++k)
        for (int m = 0; m < HrtfSet::kSlotSamples; ++m) {
            set->left[k][m] = static_cast<int16_t>(tap(random));
            set->right[k][m] = static_cast<int16_t>(tap(random));
        }
    return set;
}

void BM_RenderHeadDirection(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    SoundSepSocket& s = SetUpSocket(channels);
    const auto set = FullSet();
    for (auto _ : state) {
        // One block ready in every channel, with its look-ahead arrived.
        for (int c = 0; c < channels; ++c)
            s.ring_ch_reccnt[c] = (s.rendererPosition[c] + 4 * kBlock) % kRing;
        if (RenderHeadDirectionPass(s, *set, nullptr) != channels) {
            state.SkipWithError("a channel was not rendered");
            break;
        }
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
    mySoundSepSocket.Destroy();
}

void BM_FillPlayerBlock(benchmark::State& state) {
    SoundSepSocket& s = SetUpSocket(SoundSepSocket::kChannels);
    PrepareSoundSepPlayerBuffers(s);
    clock::ManualWallClock wall(kNowSec, 200);
    for (auto _ : state) {
        s.ring_ch_reccnt[0] = (s.playPos + 20 * kBlock) % kRing;
        s.FillPlayerBlock(0);
        benchmark::DoNotOptimize(s.playerBuffers[0][0]);
    }
    state.counters["audio_s_per_s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlockSeconds, benchmark::Counter::kIsRate);
    mySoundSepSocket.Destroy();
}

BENCHMARK(BM_RenderHeadDirection)
    ->ArgName("channels")
    ->Arg(1)
    ->Arg(4)
    ->Arg(10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillPlayerBlock)->Unit(benchmark::kMicrosecond);

}  // namespace
