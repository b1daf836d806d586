// The array engine with its separation set up by hand: an 8-sensor ring of
// 0.1 m whose settings lie beside a temporary program folder, the engine's
// rings filled with a generated array signal, and target reports written
// into the target ring as the controller client writes them.
//
//   SeparationFixture f;                        // inside a test
//   f.WriteSettings({{"[beamformer type]", "1"}});
//   f.Prepare(f.TwoSources(32000), 2);          // rings, counters, beamformers
//   f.AddReport(1, 0, 0, 2000);                 // target 1 at 0 degrees, 2 m
//   f.Ticks(); f.Follow(0);
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "array/array_fixtures.h"
#include "array/array_signal_generator.h"
#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_separation.h"
#include "online/arraysocket/array_socket.h"
#include "platform/clock/clock.h"
#include "support/temp_program_folder.h"

namespace kelvora::testing {

constexpr int kRingSensors = 8;
constexpr int kShift = 128;  // frame shift of the default NFFT 512

inline std::vector<SensorPosition> RingSensors() {
    return RingPositions(kRingSensors, 0.1);
}

class SeparationFixture {
  public:
    SeparationFixture() {
        myArraySocket.Construct();
        myBeamformer.Construct();
        arrayNoiseSuppressor.Construct();
        WriteSettings({});
    }
    ~SeparationFixture() {
        for (Beamformer& b : myBeamformer)
            if (b.Allocated()) b.FinalizeBeamformer();
        myBeamformer.Destroy();
        myArraySocket.Destroy();
    }
    SeparationFixture(const SeparationFixture&) = delete;
    SeparationFixture& operator=(const SeparationFixture&) = delete;

    // "config-soundseparation.txt" beside the program: the ring's geometry and `keys`.
    void WriteSettings(std::vector<std::pair<std::string, std::string>> keys) {
        program.Write("config/ring8.txt", GeometryText("ring8", RingSensors()));
        keys.insert(keys.begin(), {"[sensor geometry]", "ring8.txt"});
        program.Write("config/config-soundseparation.txt", SettingsText(keys));
    }

    // `samples` of band noise from 0 degrees plus (when `second`) another from
    // 90 degrees, over a faint white noise on every sensor.
    static ArrayChannels Sources(int samples, bool first, bool second, unsigned seed = 1) {
        ArrayChannels x(kRingSensors, std::vector<double>(static_cast<size_t>(samples), 0.0));
        const std::vector<SensorPosition> sensors = RingSensors();
        if (first) AddPlaneWave(sensors, {0.0, 0.0, BandNoise(1500, 6000, 60, 1000.0, seed)}, x);
        if (second)
            AddPlaneWave(sensors,
                         {std::numbers::pi / 2, 0.0, BandNoise(1500, 6000, 60, 1000.0, seed + 7)},
                         x);
        AddWhiteNoise(x, 10.0, seed + 3);
        return x;
    }
    static ArrayChannels TwoSources(int samples) { return Sources(samples, true, true); }

    // The engine with 8 array channels holding `x`, written up to its end and
    // connected, and `channels` separation channels set up.
    void Prepare(const ArrayChannels& x, int channels) {
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = kRingSensors;
        s.soundSepChannels = channels;
        s.AllocBuffers();
        const std::vector<std::vector<int16_t>> rings = ToInt16(x);
        for (size_t c = 0; c < rings.size(); ++c)
            std::copy(rings[c].begin(), rings[c].end(), s.rings[c].begin());
        s.ringWriteCounter = static_cast<int>(rings[0].size());
        s.audioConnected = 1;
        SetUpSeparation(s, state, channels);
        for (int c = 0; c < channels; ++c) {
            myBeamformer[c].sep_id = c;
            ResetSeparationChannel(s, c, runs[static_cast<size_t>(c)]);
        }
    }

    // A report for `target` (azimuth and elevation in 0.1 degree), stamped
    // `ageMs` before now, as the newest item of the target ring.
    SlocItem& AddReport(int target, int azimuth, int elevation, int rangeMm, int ageMs = 0) {
        ArraySocket& s = *myArraySocket;
        const clock::WallTime now = clock::NowWall();
        const int64_t stamp = now.seconds * 1000 + now.ms - ageMs;
        SlocItem item{};
        item.timeSec = static_cast<int32_t>(stamp / 1000);
        item.timeMs = static_cast<int16_t>(stamp % 1000);
        item.reportSensorId = 3;
        item.targetNumber = static_cast<int16_t>(target);
        item.azimuth = static_cast<int16_t>(azimuth);
        item.elevation = static_cast<int16_t>(elevation);
        item.rangeMm = rangeMm;
        const int index = s.slocWriteIndex;
        s.slocItems[static_cast<size_t>(index)] = item;
        s.slocWriteIndex = (index + 1) % ArraySocket::kSlocItems;
        return s.slocItems[static_cast<size_t>(index)];
    }

    // Ticks until no hop waits; the number of hops.
    int Ticks() {
        int hops = 0;
        while (SeparationTick(*myArraySocket, state)) ++hops;
        return hops;
    }
    // Channel `c` separates every hop analysed so far.
    void Follow(int c) {
        while (SeparationChannelStep(*myArraySocket, state, c, runs[static_cast<size_t>(c)])) {
        }
    }
    int Separated(int c) const { return myArraySocket->separatedCounter[static_cast<size_t>(c)]; }

    // RMS of output `c` over samples [from, to).
    static double Rms(int c, int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) {
            const double v = myBeamformer[c].outRing[static_cast<size_t>(i)];
            sum += v * v;
        }
        return std::sqrt(sum / std::max(to - from, 1));
    }

    TempProgramFolder program;
    SeparationState state;
    SeparationChannelRun runs[ArraySocket::kMaxSeparationChannels];
};

}  // namespace kelvora::testing
