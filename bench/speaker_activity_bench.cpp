// Speaker-activity throughput in seconds of recorded time per second of
// computing, one core, as the online tracker's activity thread meets it: 60 s
// of localisation records from four arrays in the corners of the room, ten
// blocks a second (1600 samples at 16 kHz), three sources a block, in the
// record ring of 2048; twenty people walking slowly, each with ten track
// samples a second (a rate assumed here: the tracker's rate depends on the
// human tracker), in the track ring of 4096; people 0 to 2 are the speakers.
// Argument: the detection type (1 single rays, 2 triangulated points).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "array/core/room_geometry.h"
#include "array/files/speaker_activity.h"

namespace {

using kelvora::AudioTracker;

constexpr int kSeconds = 60;
constexpr int kBlocksPerSecond = 10;  // BLOCK_LENGTH 1600 at 16 kHz
constexpr int kArrays = 4;
constexpr int kSources = 3;
constexpr int kPeople = 20;
constexpr int kStartSecond = 1700000000;

struct Place {
    double x, y, z;
};

const Place kArrayPlaces[kArrays] = {
    {-3500, -3500, 1000}, {3500, -3500, 1200}, {3500, 3500, 1000}, {-3500, 3500, 1500}};

// Person p at block b, heads at 1500 to 1880 mm.
Place PersonAt(int p, int b) {
    const double walk = 0.002 * b + 0.31 * p;
    const double radius = 1000.0 + 100.0 * p;
    return {radius * std::cos(walk), radius * std::sin(walk), 1500.0 + 20.0 * p};
}

// The direction of a mouth seen from array i (turned by 45 i degrees), in
// tenths of a degree, with about one degree of noise.
void Direction(int i, Place mouth, std::mt19937& rng, int16_t& azimuth, int16_t& elevation) {
    std::normal_distribution<double> jitter(0.0, 10.0);
    const Place& a = kArrayPlaces[i];
    const double dx = mouth.x - a.x, dy = mouth.y - a.y, dz = mouth.z - a.z;
    const double az = std::atan2(dy, dx) * 1800.0 / std::numbers::pi - 450.0 * i;
    const double el = std::atan2(dz, std::hypot(dx, dy)) * 1800.0 / std::numbers::pi;
    azimuth = static_cast<int16_t>(std::lround(std::remainder(az + jitter(rng), 3600.0)));
    elevation = static_cast<int16_t>(std::lround(el + jitter(rng)));
}

void PlaceTracker(AudioTracker& t, int detectionType) {
    t.AllocBuffers();
    t.ReadSpeechActivityConfig("");  // the defaults
    t.detectionType = detectionType;
    for (int i = 0; i < kArrays; ++i) {
        const Place& a = kArrayPlaces[i];
        t.roomSensors[i] = kelvora::RoomSensor{i + 1,
                                               static_cast<int>(a.x),
                                               static_cast<int>(a.y),
                                               static_cast<int>(a.z),
                                               45.0f * i,
                                               0.0f,
                                               0.0f,
                                               0};
    }
    t.numRoomSensors = kArrays;
    t.numSoundLocClients = kArrays;
    for (int p = 0; p < kPeople; ++p) {
        kelvora::TrackedHuman& h = t.humans[p];
        h.id = p + 1;
        h.activity = -1;
        h.maxResponse = -1;
    }
    t.numHumans = kPeople;
}

// One block: the people's samples of its tenth of a second, then each
// array's records, each handed over as the activity thread does.
void RunBlock(AudioTracker& t, int b, std::mt19937& rng, int& recordCount, int& sampleCount) {
    const int seconds = kStartSecond + b / kBlocksPerSecond;
    const int ms = 100 * (b % kBlocksPerSecond);
    for (int p = 0; p < kPeople; ++p) {
        const Place at = PersonAt(p, b);
        kelvora::HumanTrackSample& s =
            t.humanTrack[sampleCount % kelvora::kTrackerHumanTrackSamples];
        s.seconds = seconds;
        s.ms = ms;
        s.humanId = p + 1;
        s.x = static_cast<int>(at.x);
        s.y = static_cast<int>(at.y);
        s.z = static_cast<int>(at.z);
        ++sampleCount;
    }
    t.numHumanTrack = std::min(sampleCount, kelvora::kTrackerHumanTrackSamples);
    const int trackPosition = sampleCount % kelvora::kTrackerHumanTrackSamples;
    for (int i = 0; i < kArrays; ++i) {
        for (int j = 0; j < kSources; ++j) {
            const int index = recordCount++ % kelvora::kTrackerSoundLocRecords;
            kelvora::SoundLocRecord& r = t.soundLocRecords[index];
            r = kelvora::SoundLocRecord{};
            r.sensorId = i + 1;
            r.seconds = seconds;
            r.ms = ms + 10 * i;  // the arrays' blocks arrive a little apart
            r.packetIndex = b * 10;
            r.sourceIndex = j;
            r.response = 300;
            Place mouth = PersonAt(j, b);
            mouth.z -= 150.0;
            Direction(i, mouth, rng, r.azimuth, r.elevation);
            kelvora::UpdateSpeechActivity(t, index, trackPosition, kelvora::kOnlineTracker);
        }
    }
}

void BM_UpdateSpeechActivity(benchmark::State& state) {
    kelvora::SetDefaultRoomGeometry();
    auto tracker = std::make_unique<AudioTracker>();
    int speaking = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PlaceTracker(*tracker, static_cast<int>(state.range(0)));
        std::mt19937 rng(5);
        int records = 0, samples = 0;
        state.ResumeTiming();
        for (int b = 0; b < kSeconds * kBlocksPerSecond; ++b)
            RunBlock(*tracker, b, rng, records, samples);
        speaking = 0;
        for (int p = 0; p < kPeople; ++p) speaking += tracker->humans[p].activity > 0;
    }
    state.counters["recorded_s_per_s"] =
        benchmark::Counter(kSeconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["speaking_at_end"] = speaking;
}
BENCHMARK(BM_UpdateSpeechActivity)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
