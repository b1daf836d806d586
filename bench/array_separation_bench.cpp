// The array engine's online separation, one core, 16 kHz, NFFT 512 and a
// frame shift of 128 samples (8 ms hops), rings of 8 or 16 sensors. Reported
// as seconds of audio per second of computing ("audio_x"):
//   (a) one tick's hop: frames cut and analysed by beamformer 0, the spectra
//       copied to 1, 4 and 10 channels; target at least 16x (0.5 ms a hop);
//   (b) one channel's step, weights and output, delay-and-sum (type 0) and
//       MVDR with the noise correlation (type 1); target at least 20x;
//   (c) the type-1 inversion of the 257 bins' correlation matrices, as time
//       per inversion.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>

#include "array/core/beamformer.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_separation.h"
#include "online/arraysocket/array_socket.h"
#include "platform/sys/program_dir.h"

namespace {

using namespace kelvora;

constexpr int kShift = 128;
constexpr double kHopSeconds = kShift / 16000.0;

// The engine with `sensors` array channels of noise, `channels` separation
// channels of `type` set up from settings in a temporary program folder, and
// target reports for every channel.
class Engine {
  public:
    Engine(int sensors, int channels, int type) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kelvora-separation-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_ / "config");
        {
            std::ofstream geometry(folder_ / "config" / "ring.txt");
            geometry << "ring\n" << sensors << "\n";
            for (int m = 0; m < sensors; ++m) {
                const double a = 2.0 * std::numbers::pi * m / sensors;
                geometry << 0.1 * std::cos(a) << " " << 0.1 * std::sin(a) << " 0\n";
            }
            std::ofstream settings(folder_ / "config" / "config-soundseparation.txt");
            settings << "[sensor geometry]\nring.txt\n[beamformer type]\n" << type << "\n";
        }
        sys::SetProgramDir(folder_.string() + "/");
        myArraySocket.Construct();
        myBeamformer.Construct();
        arrayNoiseSuppressor.Construct();
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = sensors;
        s.soundSepChannels = channels;
        s.AllocBuffers();
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0.0, 2000.0);
        for (auto& ring : s.rings)
            for (int16_t& v : ring) v = static_cast<int16_t>(std::lround(noise(rng)));
        s.ringWriteCounter = s.ringLength - 1;
        s.audioConnected = 1;
        SetUpSeparation(s, state, channels);
        for (int c = 0; c < channels; ++c) {
            SlocItem& item = s.slocItems[static_cast<size_t>(c)];
            item.targetNumber = static_cast<int16_t>(c + 1);
            item.azimuth = static_cast<int16_t>(300 * c);
            item.rangeMm = 2000;
        }
        s.slocWriteIndex = channels;
    }
    ~Engine() {
        for (Beamformer& b : myBeamformer)
            if (b.Allocated()) b.FinalizeBeamformer();
        myBeamformer.Destroy();
        myArraySocket.Destroy();
        std::filesystem::remove_all(folder_);
    }
    // One hop of the tick, wrapping before the written end.
    void Hop() {
        ArraySocket& s = *myArraySocket;
        if (s.separationCounter > s.ringLength - 8 * kShift) s.separationCounter = 0;
        SeparationHop(s, state);
    }

    SeparationState state;

  private:
    std::filesystem::path folder_;
};

void AudioRate(benchmark::State& state) {
    state.counters["audio_x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kHopSeconds, benchmark::Counter::kIsRate);
}

// (a) args: sensors, channels.
void BM_TickHop(benchmark::State& state) {
    Engine engine(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0);
    for (auto _ : state) engine.Hop();
    AudioRate(state);
}
BENCHMARK(BM_TickHop)->ArgsProduct({{8, 16}, {1, 4, 10}})->Unit(benchmark::kMicrosecond);

// (b) args: sensors, type. The noise correlation of type 1 is estimated first.
void BM_ChannelStep(benchmark::State& state) {
    Engine engine(static_cast<int>(state.range(0)), 1, static_cast<int>(state.range(1)));
    for (int h = 0; h < kNoiseCorrelationHops; ++h) engine.Hop();
    ArraySocket& s = *myArraySocket;
    SeparationChannelRun run;
    for (auto _ : state) {
        s.separationCounter = Wrap(run.position + kShift, kNoiseCorrelationHops * kShift);
        SeparationChannelStep(s, engine.state, 0, run);
        run.position = Wrap(run.position, kNoiseCorrelationHops * kShift);
    }
    AudioRate(state);
}
BENCHMARK(BM_ChannelStep)->ArgsProduct({{8, 16}, {0, 1}})->Unit(benchmark::kMicrosecond);

// (c) args: sensors. The 257 inverses of one type-1 estimate.
void BM_NoiseCorrelationInversion(benchmark::State& state) {
    Engine engine(static_cast<int>(state.range(0)), 1, 1);
    for (int h = 0; h < kNoiseCorrelationHops; ++h) engine.Hop();
    Beamformer& b = myBeamformer[0];
    for (auto _ : state)
        for (int k = 0; k < b.Bins(); ++k) InvertHermitian(b.corr[k], b.corrInv[k], b.inverseWork);
}
BENCHMARK(BM_NoiseCorrelationInversion)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
