// Voices whose answer is known, analysed by "-outff" runs of a copy of the
// program with the shipped settings: the vocal-fry column and the
// post-processed F0 of "-rms.txt" against where each voice is modal or creaky
// and what its F0 is.
//
// The made voices start with 1.1 s of faint noise, since the automatic power
// thresholds take frames 30 to 100 as the background; a voice without it (the
// steady tone below) is all below its own threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr int kFryRate = testing::kVowelRate;
constexpr double kLead = 1.1;      // s of faint noise before the voice
constexpr double kTail = 0.5;      // s after it
constexpr double kFrame = 0.01;    // s per analysis frame
constexpr int kFryEdgeFrames = 3;  // frames left out at both ends of a stretch

// A small linear congruential generator: the same numbers on every platform.
class Lcg {
  public:
    explicit Lcg(uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 23) - 1.0;
    }

  private:
    uint32_t state_;
};

// Glottal-like pulses (a raised-cosine opening over 40 % of the period and a
// quarter-cosine closing over 16 %) starting at the given times, differentiated
// as the lips radiate, through resonators at 700, 1200 and 2500 Hz.
std::vector<double> GlottalVoice(const std::vector<double>& starts,
                                 const std::vector<double>& periods, int n) {
    std::vector<double> flow(n, 0.0);
    for (size_t p = 0; p < starts.size(); ++p) {
        const int i0 = static_cast<int>(starts[p] * kFryRate);
        const int open = static_cast<int>(0.4 * periods[p] * kFryRate);
        const int close = std::max(2, static_cast<int>(0.16 * periods[p] * kFryRate));
        for (int k = 0; k < open + close && i0 + k < n; ++k) {
            flow[i0 + k] += k < open ? 0.5 * (1.0 - std::cos(M_PI * k / open))
                                     : std::cos(M_PI * (k - open) / (2.0 * close));
        }
    }
    std::vector<double> v(n, 0.0);
    for (int i = 1; i < n; ++i) v[i] = flow[i] - flow[i - 1];
    testing::ThroughVowelResonators(v);
    return v;
}

// Pulses every 1 / f0 from `from` to `to` s, appended to starts and periods.
void RegularPulses(double f0, double from, double to, std::vector<double>& starts,
                   std::vector<double>& periods) {
    for (double t = from; t < to; t += 1.0 / f0) {
        starts.push_back(t);
        periods.push_back(1.0 / f0);
    }
}

// Scales the voice to a peak of 12000 under the envelope and adds faint noise.
std::vector<int16_t> Finish(const std::vector<double>& v,
                            const std::function<double(double)>& env) {
    double peak = 1e-9;
    for (double s : v) peak = std::max(peak, std::abs(s));
    Lcg noise(20240601u);
    std::vector<int16_t> x(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const double t = static_cast<double>(i) / kFryRate;
        x[i] =
            static_cast<int16_t>(std::lround(v[i] / peak * 12000.0 * env(t) + 40.0 * noise.Next()));
    }
    return x;
}

struct Stretch {
    double from, to;  // s
};

// Three "syllables" of 200 ms with 50 ms pauses after the lead.
std::vector<Stretch> Syllables() {
    return {{kLead, kLead + 0.2}, {kLead + 0.25, kLead + 0.45}, {kLead + 0.5, kLead + 0.7}};
}

// A sine-shaped power rise and fall over each syllable, silence between them.
double SyllableEnvelope(double t) {
    for (const Stretch& s : Syllables())
        if (t >= s.from && t < s.to) return std::sin(M_PI * (t - s.from) / (s.to - s.from));
    return 0.0;
}

double SteadyEnvelope(double t) {
    return t >= kLead && t < kLead + 0.7 ? 1.0 : 0.0;
}

int Samples(double seconds) {
    return static_cast<int>(seconds * kFryRate);
}

std::vector<int16_t> GlottalTrain(double f0, bool syllables) {
    std::vector<double> starts, periods;
    RegularPulses(f0, kLead, kLead + 0.7, starts, periods);
    const std::vector<double> v = GlottalVoice(starts, periods, Samples(kLead + 0.7 + kTail));
    return Finish(v, syllables ? SyllableEnvelope : SteadyEnvelope);
}

std::vector<int16_t> Sawtooth(double f0, bool syllables) {
    std::vector<double> v(Samples(kLead + 0.7 + kTail), 0.0);
    double phase = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        phase += f0 / kFryRate;
        phase -= std::floor(phase);
        v[i] = 2.0 * phase - 1.0;
    }
    return Finish(v, syllables ? SyllableEnvelope : SteadyEnvelope);
}

// The creaky stretch of a creak voice: modal 0.3 s, creak 0.3 s, modal 0.3 s.
constexpr Stretch kCreak = {kLead + 0.3, kLead + 0.6};

// Modal pulses at f0 around a creaky stretch of pulses at creakF0 whose
// periods vary at random by up to +-jitter, 9 dB quieter, as creak is.
std::vector<int16_t> CreakInModal(double f0, double creakF0, double jitter) {
    std::vector<double> starts, periods;
    RegularPulses(f0, kLead, kCreak.from, starts, periods);
    Lcg spacing(7u);
    for (double t = kCreak.from; t < kCreak.to;) {
        const double period = (1.0 + jitter * spacing.Next()) / creakF0;
        starts.push_back(t);
        periods.push_back(period);
        t += period;
    }
    RegularPulses(f0, starts.back() + periods.back(), kCreak.to + 0.3, starts, periods);
    const std::vector<double> v = GlottalVoice(starts, periods, Samples(kCreak.to + 0.3 + kTail));
    return Finish(v, [](double t) {
        if (t < kLead || t >= kCreak.to + 0.3) return 0.0;
        return t >= kCreak.from && t < kCreak.to ? 0.35 : 1.0;
    });
}

// One row of "-rms.txt".
struct RmsFrame {
    double f0 = -10000;  // post-processed F0, Hz
    int code = 0;        // reliability code
    std::string hnr0;    // the hnr[0] column as written
    bool fry = false;
};

std::vector<RmsFrame> ReadRms(const std::string& text) {
    std::vector<RmsFrame> frames;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::vector<std::string> c;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) c.push_back(cell);
        RmsFrame f;
        if (c.size() >= 18) {
            f.f0 = std::atof(c[7].c_str());
            f.code = std::atoi(c[8].c_str());
            f.hnr0 = c[17];
        }
        f.fry = c.size() >= 24 && c[23] == "fr";
        frames.push_back(f);
    }
    return frames;
}

// The frames of the stretches, less kFryEdgeFrames at both ends of each.
std::vector<int> FramesOf(const std::vector<Stretch>& stretches) {
    std::vector<int> frames;
    for (const Stretch& s : stretches) {
        const int first = static_cast<int>(std::lround(s.from / kFrame)) + kFryEdgeFrames;
        const int last = static_cast<int>(std::lround(s.to / kFrame)) - kFryEdgeFrames;
        for (int f = first; f < last; ++f) frames.push_back(f);
    }
    return frames;
}

double Share(const std::vector<RmsFrame>& rms, const std::vector<int>& frames,
             const std::function<bool(const RmsFrame&)>& test) {
    if (frames.empty()) return 0.0;
    int n = 0;
    for (int f : frames) n += f < static_cast<int>(rms.size()) && test(rms[f]) ? 1 : 0;
    return static_cast<double>(n) / static_cast<double>(frames.size());
}

struct Voice {
    std::string name;
    std::function<std::vector<int16_t>()> make;
    double f0;                   // Hz of the modal stretches
    std::vector<Stretch> modal;  // where the voice is modal
    std::vector<Stretch> creak;  // where it is creaky
    double minF0Share;           // of modal frames with the post-processed F0 within 2 %
};

std::vector<Voice> MadeVoices() {
    std::vector<Voice> v;
    for (double f0 : {80.0, 100.0, 120.0, 160.0, 220.0}) {
        v.push_back({"pulses" + std::to_string(static_cast<int>(f0)),
                     [f0] { return GlottalTrain(f0, true); },
                     f0,
                     Syllables(),
                     {},
                     0.9});
        v.push_back({"sawtooth" + std::to_string(static_cast<int>(f0)),
                     [f0] { return Sawtooth(f0, true); },
                     f0,
                     Syllables(),
                     {},
                     0.9});
    }
    const std::vector<Stretch> steady = {{kLead, kLead + 0.7}};
    for (double f0 : {100.0, 220.0}) {
        v.push_back({"steadypulses" + std::to_string(static_cast<int>(f0)),
                     [f0] { return GlottalTrain(f0, false); },
                     f0,
                     steady,
                     {},
                     0.9});
    }
    const std::vector<Stretch> modal = {{kLead, kCreak.from}, {kCreak.to, kCreak.to + 0.3}};
    const struct {
        double f0, creakF0, jitter;
    } creaks[] = {{100, 25, 0.2}, {120, 40, 0.15}, {160, 50, 0.2}, {100, 60, 0.1}};
    for (const auto& c : creaks) {
        v.push_back({"creak" + std::to_string(static_cast<int>(c.creakF0)) + "in" +
                         std::to_string(static_cast<int>(c.f0)),
                     [c] { return CreakInModal(c.f0, c.creakF0, c.jitter); },
                     c.f0,
                     modal,
                     {kCreak},
                     0.9});
    }
    return v;
}

class OutffVoices : public ::testing::Test {
  protected:
    void SetUp() override {
        exe_ = tmp_ / "kelvora";
        // A copy beside the shipped config/ folder that the build puts beside the program.
        fs::copy_file(KELVORA_EXECUTABLE, exe_);
        fs::copy(fs::path(KELVORA_EXECUTABLE).parent_path() / "config", tmp_ / "config",
                 fs::copy_options::recursive);
    }

    std::string WriteWave(const std::string& name, const std::vector<int16_t>& x) {
        const std::string bytes = testing::SampleBytes(x);
        return tmp_.Write(name + ".wav",
                          testing::Riff(1, kFryRate, static_cast<uint32_t>(bytes.size()), bytes));
    }

    // "-outff" of each wave (at most four runs at a time); the "-rms.txt" rows
    // of each, empty when the run failed.
    std::vector<std::vector<RmsFrame>> Analyse(const std::vector<std::string>& waves) {
        std::vector<std::vector<RmsFrame>> out(waves.size());
        for (size_t i = 0; i < waves.size(); i += 4) {
            std::vector<std::future<int>> runs;
            for (size_t j = i; j < std::min(waves.size(), i + 4); ++j) {
                const std::string dir = tmp_ / ("out" + std::to_string(j));
                fs::create_directories(dir);
                runs.push_back(std::async(std::launch::async, [this, w = waves[j], dir] {
                    return sys::RunAndWait({exe_, w, "-outff", dir});
                }));
            }
            for (size_t j = i; j < std::min(waves.size(), i + 4); ++j) {
                EXPECT_EQ(runs[j - i].get(), 0) << waves[j];
                const std::string base = fs::path(waves[j]).stem().string();
                out[j] = ReadRms(
                    TempFolder::Read(tmp_ / ("out" + std::to_string(j) + "/" + base + "-rms.txt")));
            }
        }
        return out;
    }

    // A sentence of espeak-ng's voice at 16 kHz, after the lead of faint noise.
    std::string Spoken(const std::string& name, const std::string& voice) {
        const std::string raw = tmp_ / (name + "-22k.wav"), speech = tmp_ / (name + "-16k.wav");
        const std::string lead = tmp_ / (name + "-lead.wav"), wave = tmp_ / (name + ".wav");
        EXPECT_EQ(sys::RunAndWait({"espeak-ng", "-v", voice, "-w", raw,
                                   "We were away a year ago. Where are you going in the rain?"}),
                  0);
        EXPECT_EQ(sys::RunAndWait({"sox", raw, "-r", "16000", "-b", "16", "-c", "1", speech}), 0);
        EXPECT_EQ(sys::RunAndWait({"sox", "-n", "-r", "16000", "-b", "16", "-c", "1", lead, "synth",
                                   std::to_string(kLead), "whitenoise", "vol", "0.001"}),
                  0);
        EXPECT_EQ(sys::RunAndWait({"sox", lead, speech, wave}), 0);
        return wave;
    }

    TempFolder tmp_;
    std::string exe_;
};

// Modal voice, glottal pulses or a sawtooth, shaped into syllables or at steady
// power, is rarely fry and has its F0 after post-processing; a creaky stretch
// inside modal voice is mostly fry. The hnr[0] column is never computed: 0.
TEST_F(OutffVoices, ModalVoiceIsNotFryAndCreakIs) {
    const std::vector<Voice> voices = MadeVoices();
    std::vector<std::string> waves;
    for (const Voice& v : voices) waves.push_back(WriteWave(v.name, v.make()));
    const std::vector<std::vector<RmsFrame>> rms = Analyse(waves);

    for (size_t i = 0; i < voices.size(); ++i) {
        const Voice& v = voices[i];
        SCOPED_TRACE(v.name);
        ASSERT_GT(rms[i].size(), 150u);
        const std::vector<int> modal = FramesOf(v.modal);
        EXPECT_LT(Share(rms[i], modal, [](const RmsFrame& f) { return f.fry; }), 0.05);
        const double f0Share = Share(rms[i], modal, [&](const RmsFrame& f) {
            return f.code > 10 && std::abs(f.f0 - v.f0) < 0.02 * v.f0;
        });
        EXPECT_GE(f0Share, v.minF0Share);
        if (!v.creak.empty()) {
            EXPECT_GT(Share(rms[i], FramesOf(v.creak), [](const RmsFrame& f) { return f.fry; }),
                      0.5);
        }
        for (size_t f = 0; f < rms[i].size(); ++f) EXPECT_EQ(rms[i][f].hnr0, "0.00") << f;
    }
}

// A steady tone from the first sample: the automatic thresholds take frames 30
// to 100, the tone itself, as the background, so every frame of it lies below
// the sonorant threshold (code 1, no post-processed F0); nor is it fry.
TEST_F(OutffVoices, SteadyToneWithoutBackgroundIsBelowItsOwnThreshold) {
    std::vector<int16_t> x(2 * kFryRate);
    for (int i = 0; i < 2 * kFryRate; ++i) {
        const double phase = 120.0 * i / kFryRate;
        x[i] =
            static_cast<int16_t>(std::lround(16000.0 * (2.0 * (phase - std::floor(phase)) - 1.0)));
    }
    const std::vector<std::vector<RmsFrame>> rms = Analyse({WriteWave("tone", x)});
    ASSERT_GT(rms[0].size(), 190u);
    const std::vector<int> frames = FramesOf({{0.0, 2.0}});
    EXPECT_EQ(Share(rms[0], frames, [](const RmsFrame& f) { return f.code == 1; }), 1.0);
    EXPECT_EQ(Share(rms[0], frames, [](const RmsFrame& f) { return f.f0 > 0.0; }), 0.0);
    EXPECT_EQ(Share(rms[0], frames, [](const RmsFrame& f) { return f.fry; }), 0.0);
}

// Synthetic speech, the shipped sample and espeak-ng's male and female voices:
// few of the frames with a valid F0 lie in fry regions. The male voice's F0 of
// about 95 Hz lies below the 100 Hz (lag of 159 samples) from which a frame
// stops the walk that joins two fry pulses, so pulses at voicing onsets still
// join some modal frames into fry regions.
TEST_F(OutffVoices, SyntheticSpeechIsRarelyFry) {
    // The sample is copied out of the checkout, whose path may hold anything.
    const std::string sample = tmp_ / "sample.wav";
    fs::copy_file(std::string(KELVORA_SOURCE_DIR) + "/samples/sample.wav", sample);
    const struct {
        std::string wave;
        double maxFry;  // share of the frames with a valid F0
    } voices[] = {{sample, 0.1}, {Spoken("male", "en"), 0.25}, {Spoken("female", "en+f3"), 0.1}};
    std::vector<std::string> waves;
    for (const auto& v : voices) waves.push_back(v.wave);
    const std::vector<std::vector<RmsFrame>> rms = Analyse(waves);
    for (size_t i = 0; i < waves.size(); ++i) {
        SCOPED_TRACE(waves[i]);
        std::vector<int> voiced;
        for (size_t f = 0; f < rms[i].size(); ++f)
            if (rms[i][f].code > 10) voiced.push_back(static_cast<int>(f));
        ASSERT_GT(voiced.size(), 150u);
        EXPECT_LT(Share(rms[i], voiced, [](const RmsFrame& f) { return f.fry; }), voices[i].maxFry);
    }
}

}  // namespace
}  // namespace kelvora
