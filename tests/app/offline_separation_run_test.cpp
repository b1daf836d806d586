// The real executable separating an eight-channel recording with "Offline
// Sound separation (whole signal…)" and "Offline Sound separation (selection,
// direction)": a band of noise comes from the front of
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

// A program copy with the two-band recording, localised and opened again so
// that the sound-localisation map shows; Prepare finds the map and the click
// that selects the front direction near the horizon on it (below the disk's
// centre, near its rim).
class OfflineSeparationRun : public ::testing::Test {
  protected:
    void Prepare() {
        testing::ConfigureArrayRun(program_, program_.Path() + "param/", "data/rec/");
        const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
        testing::ArrayChannels x(8, std::vector<double>(3 * kRate, 0.0));
        testing::AddPlaneWave(ring, {0.0, 0.0, testing::BandNoise(1500, 3000, 300, 1500.0, 1)}, x);
        testing::AddPlaneWave(
            ring, {std::numbers::pi / 2, 0.0, testing::BandNoise(4000, 6000, 300, 1500.0, 2)}, x);
        testing::AddWhiteNoise(x, 5.0, 3);
        testing::WriteArrayChannels(program_, "data/rec/", testing::ToInt16(x));

        const std::string openRecording = "answer file " + (program_ / "data/rec/rec-c01.wav") +
                                          "\ncommand " + std::to_string(kIdOpenMicArray) + "\n";
        open_ = openRecording + "command " + std::to_string(kIdOfflineSoundLocalization) +
                "\nwait-idle\n" + openRecording;
        const ProgramRun first =
            program_.RunScript(open_ + "png layout.png\ndump layout.txt\nclose\n", "TZ=Asia/Tokyo");
        ASSERT_EQ(first.status, 0) << first.output << first.log;
        const std::vector<int> map = MapRect(TempFolder::Read(program_ / "layout.txt"));
        ASSERT_EQ(map.size(), 4u);
        const int h = map[3];
        const int radius = static_cast<int>(h / 2.5);
        ASSERT_GT(radius, 10);
        click_ = "png before.png\nclick " + std::to_string(map[0] + h / 2) + " " +
                 std::to_string(map[1] + h - h / 2 + radius - 2) + "\n";
    }

    // Runs `commands` after the opening and the click, saves the current
    // signal and checks that the separated wave favours the front band by 3 dB
    // more than the first channel.
    void ExpectFrontBandRaised(const std::string& commands) {
        const std::string out = program_ / "out.wav";
        const std::string script = open_ + click_ + commands + "answer file " + out + "\ncommand " +
                                   std::to_string(kIdSaveWav) + "\nclose\n";
        const ProgramRun run = program_.RunScript(script, "TZ=Asia/Tokyo");
        ASSERT_EQ(run.status, 0) << run.output << run.log;
        EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
        EXPECT_EQ(run.log.find("soundsep offline error"), std::string::npos) << run.log;
        ASSERT_TRUE(fs::exists(out)) << run.log;

        const std::string first = program_ / "data/rec/rec-c01.wav";
        const double before =
            BandLevel(program_, first, "1500-3000") - BandLevel(program_, first, "4000-6000");
        const double after =
            BandLevel(program_, out, "1500-3000") - BandLevel(program_, out, "4000-6000");
        std::printf("front-to-side band ratio: channel 1 %.1f dB, separated %.1f dB\n", before,
                    after);
        EXPECT_LT(std::abs(before), 100.0);
        EXPECT_GE(after - before, 3.0)
            << "channel 1: " << before << " dB, separated: " << after << "\n"
            << run.log;
    }

    ProgramCopy program_{KELVORA_EXECUTABLE};
    std::string open_;
    std::string click_;
};

TEST_F(OfflineSeparationRun, TheSavedWaveFavoursTheFrontBandOverTheSideBand) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ExpectFrontBandRaised("command " + std::to_string(kIdSoundSeparationWholeSignal) +
                          "\nwait-idle\n");
}

// "Offline Sound separation (selection, direction)" over the whole signal
// selected: the separation runs in the window's thread into the current signal.
TEST_F(OfflineSeparationRun, TheSelectionSeparatedTowardsTheFrontFavoursTheFrontBand) {
    ASSERT_NO_FATAL_FAILURE(Prepare());
    ExpectFrontBandRaised("command " + std::to_string(kIdSelectWholeSignal) + "\ncommand " +
                          std::to_string(kIdSoundSeparationDirection) + "\n");
}

}  // namespace
}  // namespace kelvora
