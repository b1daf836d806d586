// Speech-motion generation: a whole minute of frames in one call (as the
// feature post-processing runs it), and the online pattern of 20 frames per
// call. Tracks and the 200-label tier are made in code with a fixed seed.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/lipsync_config.h"
#include "motion/robot_type.h"
#include "motion/speech_motion.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {
namespace {

constexpr int kSeconds = 60;
constexpr int kFrames = kSeconds * 100;
constexpr int kLabels = 200;
constexpr int kOnlineFrames = 20;

// A record of one minute: vowels, consonants and pauses with F0, on an
// expressive robot with the F0-driven nod on.
std::unique_ptr<FeatExtr> MakeRecording() {
    auto rec = std::make_unique<FeatExtr>();
    rec->nstotal = kFrames * rec->frameshift;
    rec->nframes = kFrames;
    ResizeFrameArrays(*rec, kFrames);
    rec->options.powerThreshold = 2000;
    rec->options.powerHfThreshold = 2000;
    rec->robotType = kRobotTomsa2;
    LipsyncSettings& s = rec->options.lipsync;
    s.smileActuators[0] = 5;
    s.eyebrowActuators[0] = 6;
    s.eyelidUpperActuators[0] = 7;
    s.eyelidLowerActuators[0] = 8;
    s.torsoPitchActuator = 9;
    s.f0HeadPitchOn = 1;
    SetRobotActuatorDefaults(*rec);

    std::mt19937 rng(7);
    std::uniform_int_distribution<int> kind(0, 9), f1(8, 44), f2(20, 120), f0(4000, 5600);
    for (int f = 0; f < kFrames; ++f) {
        const int k = kind(rng);
        rec->formant[0][f] = static_cast<int16_t>(f1(rng));
        rec->formant[1][f] = static_cast<int16_t>(f2(rng));
        rec->sonorantPower[f] = static_cast<int16_t>(k < 6 ? 5000 : 1000);
        rec->highPower[f] = static_cast<int16_t>(k == 6 ? 4000 : 500);
        rec->f0semitone[f] = static_cast<int16_t>(k < 6 ? f0(rng) : 0);
        rec->f0reliability[f] = static_cast<int16_t>(k < 6 ? 12 : 0);
    }
    return rec;
}

// 200 labels of 0.2 s every 0.3 s, with emotion, direction, surprise and
// laughter marks in turn.
void MakeTier(int index) {
    LabelTier& t = labelTiers[index];
    t.Allocate(kLabels + 1);
    t.nLabels = 0;
    const std::string laugh = text::Utf8ToCp932("あは<笑>");
    const char* emotions[] = {"ang", "sad", "hap", "fear", "su", ""};
    const char* directions[] = {"ur", "c", "dl", "u", "x"};
    for (int i = 0; i < kLabels; ++i) {
        t.InsertLabel(0.3f * i + 0.05f, 0.3f * i + 0.25f, i, "x");
        t.labelColumns[i][2] = emotions[i % 6];
        t.labelColumns[i][4] = directions[i % 5];
        if (i % 7 == 0) t.text1[i] = laugh;
    }
}

struct Scene {
    Scene() {
        saved = curLabelTier;
        curLabelTier = kLabelTierCount - 1;
        MakeTier(curLabelTier);
    }
    ~Scene() {
        labelTiers[curLabelTier].Free();
        curLabelTier = saved;
    }
    int saved;
    std::unique_ptr<FeatExtr> rec = MakeRecording();
};

void BM_WholeSignal(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) {
        GenerateSpeechMotion(*scene.rec, 0, kFrames - 1);
        benchmark::DoNotOptimize(scene.rec->motion.headPitchTracks[0][kFrames / 2]);
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(static_cast<double>(kSeconds) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeSignal)->Unit(benchmark::kMillisecond);

// The online engine's pattern: the latest 20 frames, moving on 20 frames a call.
void BM_Online20Frames(benchmark::State& state) {
    Scene scene;
    int first = 0;
    for (auto _ : state) {
        GenerateSpeechMotion(*scene.rec, first, first + kOnlineFrames - 1);
        benchmark::DoNotOptimize(scene.rec->motion.lipTracks[0][first]);
        first += kOnlineFrames;
        if (first + kOnlineFrames > kFrames) first = 0;
    }
    state.counters["audio_s_per_s"] =
        benchmark::Counter(kOnlineFrames / 100.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Online20Frames)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvora
