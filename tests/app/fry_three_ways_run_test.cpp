// The vocal-fry flags of a recording found three ways by the real executable:
// by "-outff", by the window's frame extraction, and read back by the window
// from the files "-outff" wrote. Each way ends in the text parameter files
// ("-rms.txt" with its fry column, "-fry.ctr" with the fry regions), which
// are compared.
//
// "-outff" takes the DC and the low frequencies out of the signal before it
// analyses it; the window analyses the signal as it shows it. So the window
// runs "Cut DC and low freq" before its extraction, and all three ways see
// the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::TempFolder;

// 3.4 s at 16 kHz: faint noise, then 0.4 s of modal voice at 110 Hz, 0.6 s
// of creak (single glottal pulses 20 to 35 ms apart, quieter), 0.4 s of
// modal voice, faint noise. The noise and the jitter come from a fixed
// linear congruential sequence.
std::vector<int16_t> CreakyVoice() {
    constexpr int kRate = testing::kVowelRate;
    const int n = static_cast<int>(3.4 * kRate);
    std::vector<double> pulses(n, 0.0);
    uint32_t state = 12345u;
    auto next = [&state] {  // uniform in [0, 1)
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    };
    double t = 1.1;
    for (; t < 1.5; t += 1.0 / 110.0) pulses[static_cast<int>(t * kRate)] = 1.0;
    for (; t < 2.1; t += 0.020 + 0.015 * next()) pulses[static_cast<int>(t * kRate)] = 0.6;
    for (; t < 2.5; t += 1.0 / 110.0) pulses[static_cast<int>(t * kRate)] = 1.0;
    testing::ThroughVowelResonators(pulses);
    double peak = 1e-9;
    for (double s : pulses) peak = std::max(peak, std::abs(s));
    std::vector<int16_t> out(n);
    for (int i = 0; i < n; ++i)
        out[i] =
            static_cast<int16_t>(std::lround(pulses[i] / peak * 14000.0 + 60.0 * (next() - 0.5)));
    return out;
}

// The frames "-rms.txt" marks as fry ("fr" in its last column).
std::vector<int> FryFrames(const std::string& rms) {
    std::vector<int> frames;
    std::istringstream in(rms);
    std::string line;
    std::getline(in, line);  // the header
    for (int frame = 0; std::getline(in, line); ++frame) {
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, "fr") == 0)
            frames.push_back(frame);
    }
    return frames;
}

struct Found {
    std::vector<int> frames;  // of "-rms.txt"
    std::string regions;      // "-fry.ctr"
};

class FryThreeWaysRun : public ::testing::TestWithParam<std::string> {
  protected:
    // The shipped configuration, with text parameter files in `params`,
    // stored parameters loaded at the opening or not.
    void Configure(const std::string& params, bool load) {
        fs::copy(std::string(KELVORA_SOURCE_DIR) + "/config", program / "config",
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive);
        std::string text = TempFolder::Read(program / "config/config-kelvora.txt");
        auto set = [&text](const std::string& key, const std::string& value) {
            const size_t at = text.find(key + "\n");
            ASSERT_NE(at, std::string::npos) << key;
            const size_t line = at + key.size() + 1;
            text.replace(line, text.find('\n', line) - line, value);
        };
        set("[load parameters]", load ? "1" : "0");
        set("[parameter format]", "1");
        program.Write("config/config-kelvora.txt", "[paramdir]\n" + params + "\n" + text);
    }

    Found Read(const std::string& params) const {
        const std::string stem = params + name;
        return {FryFrames(TempFolder::Read(stem + "-rms.txt")),
                TempFolder::Read(stem + "-fry.ctr")};
    }

    void SetUp() override {
        name = GetParam();
        wave = program / (name + ".wav");
        if (name == "sample") {
            fs::copy_file(std::string(KELVORA_SOURCE_DIR) + "/samples/sample.wav", wave);
        } else {
            const std::vector<int16_t> voice = CreakyVoice();
            program.Write(name + ".wav",
                          testing::Riff(1, testing::kVowelRate, static_cast<int>(2 * voice.size()),
                                        testing::SampleBytes(voice)));
        }
    }

    ProgramCopy program{KELVORA_EXECUTABLE};
    std::string name, wave;
};

TEST_P(FryThreeWaysRun, GiveTheSameFlags) {
    // "-outff".
    const std::string outff = program / "outff/";
    fs::create_directories(outff);
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen '" +
                            (program / "kelvora") + "' '" + wave + "' -outff '" + outff + "' >'" +
                            (program / "outff.txt") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << TempFolder::Read(program / "outff.txt");
    const Found byOutff = Read(outff);
    ASSERT_FALSE(byOutff.frames.empty()) << "no fry in " << name;
    ASSERT_FALSE(byOutff.regions.empty());

    // The window's extraction of the same samples.
    const std::string window = program / "window/";
    fs::create_directories(window);
    ASSERT_NO_FATAL_FAILURE(Configure(window, false));
    const std::string extract = "wait-idle\ncommand " + std::to_string(kIdCutDcAndLowFreq) +
                                "\nwait-idle\ncommand " +
                                std::to_string(kIdFrameFeatureExtraction) + "\nwait-idle\nclose\n";
    testing::ProgramRun run = program.RunScript(extract, "", "'" + wave + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const Found byWindow = Read(window);

    // Read back by the window from the files of "-outff", and saved again.
    const std::string back = program / "back/";
    fs::copy(outff, back);
    ASSERT_NO_FATAL_FAILURE(Configure(back, true));
    run = program.RunScript(
        "wait-idle\ncommand " + std::to_string(kIdSaveParameters) + "\nwait-idle\nclose\n", "",
        "'" + wave + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const Found readBack = Read(back);

    EXPECT_EQ(byWindow.frames, byOutff.frames);
    EXPECT_EQ(readBack.frames, byOutff.frames);
    EXPECT_EQ(byWindow.regions, byOutff.regions);
    EXPECT_EQ(readBack.regions, byOutff.regions);
}

INSTANTIATE_TEST_SUITE_P(Recordings, FryThreeWaysRun, ::testing::Values("sample", "creaky"));

}  // namespace
}  // namespace kelvora
