// The real executable separating an eight-channel recording with "Offline
// Sound separation (whole signal…)": a band of noise comes from the front of
// the array (0 degrees, the direction selected by default) and another from
// its side (90 degrees); the saved wave holds the front band above the side
// band by more than the first channel does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/array_signal_generator.h"
#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/split_text.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

constexpr int kRate = 16000;

// The RMS level in dB of a wave's band, as sox measures it; a large value
// when sox fails.
double BandLevel(const ProgramCopy& program, const std::string& wave, const std::string& band) {
    const std::string out = program / "level.txt";
    const std::string cmd =
        "sox '" + wave + "' -n sinc " + band + " stats 2>'" + out + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) return 1e9;
    for (const std::string& line : testing::SplitText(TempFolder::Read(out), '\n')) {
        if (line.rfind("RMS lev dB", 0) == 0) return std::atof(line.substr(10).c_str());
    }
    return 1e9;
}

// The sound-localisation map's place in the view from a control dump: left,
// top, width, height; empty without one.
std::vector<int> MapRect(const std::string& dump) {
    for (const std::string& line : testing::SplitText(dump, '\n')) {
        const std::vector<std::string> f = testing::SplitText(line, '\t');
        if (f.size() == 5 && f[0] == "soundloc map rect")
            return {std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), std::stoi(f[4])};
    }
    return {};
}

TEST(OfflineSeparationRun, TheSavedWaveFavoursTheFrontBandOverTheSideBand) {
    ProgramCopy program{KELVORA_EXECUTABLE};
    testing::ConfigureArrayRun(program, program.Path() + "param/", "data/rec/");

    const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
    testing::ArrayChannels x(8, std::vector<double>(3 * kRate, 0.0));
    testing::AddPlaneWave(ring, {0.0, 0.0, testing::BandNoise(1500, 3000, 300, 1500.0, 1)}, x);
    testing::AddPlaneWave(
        ring, {std::numbers::pi / 2, 0.0, testing::BandNoise(4000, 6000, 300, 1500.0, 2)}, x);
    testing::AddWhiteNoise(x, 5.0, 3);
    const std::vector<std::vector<int16_t>> channels = testing::ToInt16(x);
    testing::WriteArrayChannels(program, "data/rec/", channels);

    // Localised and opened again, the recording shows the sound-localisation map. A first
    // run finds the map; the second selects the front direction near the
    // horizon on it (below the disk's centre, near its rim), separates and saves.
    const std::string openRecording = "answer file " + (program / "data/rec/rec-c01.wav") +
                                      "\ncommand " + std::to_string(kIdOpenMicArray) + "\n";
    const std::string open = openRecording + "command " +
                             std::to_string(kIdOfflineSoundLocalization) + "\nwait-idle\n" +
                             openRecording;
    ASSERT_EQ(program.RunScript(open + "png layout.png\ndump layout.txt\nclose\n", "TZ=Asia/Tokyo")
                  .status,
              0);
    const std::vector<int> map = MapRect(TempFolder::Read(program / "layout.txt"));
    ASSERT_EQ(map.size(), 4u);
    const int h = map[3];
    const int radius = static_cast<int>(h / 2.5);
    ASSERT_GT(radius, 10);
    const int clickX = map[0] + h / 2;
    const int clickY = map[1] + h - h / 2 + radius - 2;
    const std::string out = program / "out.wav";
    const std::string script =
        open + "png before.png\nclick " + std::to_string(clickX) + " " + std::to_string(clickY) +
        "\ncommand " + std::to_string(kIdSoundSeparationWholeSignal) + "\nwait-idle\nanswer file " +
        out + "\ncommand " + std::to_string(kIdSaveWav) + "\nclose\n";
    const ProgramRun run = program.RunScript(script, "TZ=Asia/Tokyo");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    EXPECT_EQ(run.log.find("soundsep offline error"), std::string::npos) << run.log;
    ASSERT_TRUE(fs::exists(out)) << run.log;

    const std::string first = program / "data/rec/rec-c01.wav";
    const double before =
        BandLevel(program, first, "1500-3000") - BandLevel(program, first, "4000-6000");
    const double after =
        BandLevel(program, out, "1500-3000") - BandLevel(program, out, "4000-6000");
    std::printf("front-to-side band ratio: channel 1 %.1f dB, separated %.1f dB\n", before, after);
    EXPECT_LT(std::abs(before), 100.0);
    EXPECT_GE(after - before, 3.0) << "channel 1: " << before << " dB, separated: " << after << "\n"
                                   << run.log;
}

}  // namespace
}  // namespace kelvora
