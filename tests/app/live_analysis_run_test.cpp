// The real executable recording a spoken phrase through the sound card and
// marking it: "Record audio data" with mic input on the recording backend,
// whose input is the folder's in.wav (noise, an espeak-ng phrase, noise), then
// "Save Label" during the run: the saved tier holds one label spanning the
// phrase with its pre- and after-roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/extraction_fixtures.h"
#include "base/ui_codes.h"
#include "platform/sys/process.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

constexpr double kRingSeconds = 20.0;       // label times are ring times, modulo this
constexpr double kRollSeconds = 0.2 + 0.2;  // default "[pre roll]" and "[after roll]"

double SoxSeconds(const std::string& path) {
    std::string out;
    const std::string cmd = "soxi -D '" + path + "'";
    std::FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1.0;
    char buf[64] = {};
    if (std::fgets(buf, sizeof buf, p) != nullptr) out = buf;
    pclose(p);
    return out.empty() ? -1.0 : std::atof(out.c_str());
}

// Start and end of each label row of a ".ctr" file (rows whose second and
// third cells are numbers).
std::vector<std::pair<double, double>> LabelTimes(const std::string& ctr) {
    std::vector<std::pair<double, double>> rows;
    std::istringstream lines(ctr);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream cellStream(line);
        std::string cell;
        while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
        if (cells.size() < 3) continue;
        char* end1 = nullptr;
        char* end2 = nullptr;
        const double ti = std::strtod(cells[1].c_str(), &end1);
        const double tf = std::strtod(cells[2].c_str(), &end2);
        if (end1 != cells[1].c_str() && *end1 == '\0' && end2 != cells[2].c_str() && *end2 == '\0')
            rows.push_back({ti, tf});
    }
    return rows;
}

TEST(LiveAnalysisRun, ASpokenPhraseBecomesOneLabelWithItsRolls) {
    ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "audio");
    const std::string e = program / "e.wav", p = program / "p.wav", n = program / "n.wav";
    ASSERT_EQ(sys::RunAndWait({"espeak-ng", "-w", e, "Seven green lamps glow softly"}), 0);
    // The phrase without espeak's own silence, at 16 kHz, between 3 s of noise.
    ASSERT_EQ(testing::Sox({e, "-r", "16000", "-b", "16", "-c", "1", p, "silence", "1", "0.01",
                            "1%", "reverse", "silence", "1", "0.01", "1%", "reverse"}),
              0);
    ASSERT_EQ(testing::Sox({"-n", "-r", "16000", "-b", "16", "-c", "1", n, "synth", "3",
                            "whitenoise", "vol", "0.01"}),
              0);
    ASSERT_EQ(testing::Sox({n, p, n, program / "audio/in.wav"}), 0);
    const double phrase = SoxSeconds(p);
    ASSERT_GT(phrase, 0.8);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    fs::create_directories(program / "saved");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[save param]\n1\n[save audio format]\nwav\n"
                  "[save audio dir]\n" +
                      program.Path() + "saved\n");

    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    // The live tier is saved before the stop, which drops it.
    const auto began = std::chrono::steady_clock::now();
    const auto clockBegan = std::chrono::system_clock::now();
    const ProgramRun run = program.RunScript(
        "wait 200\n" + record + "wait 9000\nanswer file " + program.Path() + "out.ctr\ncommand " +
            std::to_string(kIdSaveLabel) + "\n" + record + "wait-text 1102 START 10000\nclose\n",
        "KELVORA_AUDIO=recording:audio");
    const double ran =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    // The saver starts a new period at each 5-minute step of the clock: a run
    // across one saves two waves and two label files.
    const auto step = [](std::chrono::system_clock::time_point t) {
        return std::chrono::floor<std::chrono::minutes>(t).time_since_epoch().count() / 5;
    };
    const size_t periods = step(clockBegan) == step(std::chrono::system_clock::now()) ? 1 : 2;
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;

    const std::string ctr = TempFolder::Read(program / "out.ctr");
    const auto labels = LabelTimes(ctr);
    ASSERT_EQ(labels.size(), 1u) << ctr << run.log;
    const double length =
        std::fmod(labels[0].second - labels[0].first + kRingSeconds, kRingSeconds);
    EXPECT_NEAR(length, phrase + kRollSeconds, 0.15) << ctr;

    // The run was saved from its start: one day folder, one wave of the run per period
    // (at least its 9 s less the first period's half second, at most as long
    // as the program ran), and its label file with the utterance's line.
    std::vector<fs::path> days;
    for (const auto& e : fs::directory_iterator(program / "saved")) days.push_back(e.path());
    ASSERT_EQ(days.size(), 1u);
    std::vector<std::string> waves, labelFiles;
    for (const auto& e : fs::directory_iterator(days[0])) {
        if (e.path().extension() == ".wav") waves.push_back(e.path());
        if (e.path().extension() == ".ctr") labelFiles.push_back(e.path());
    }
    ASSERT_EQ(waves.size(), periods);
    ASSERT_EQ(labelFiles.size(), periods);
    std::sort(waves.begin(), waves.end());
    std::sort(labelFiles.begin(), labelFiles.end());
    double seconds = 0;
    for (const std::string& wave : waves) seconds += SoxSeconds(wave);
    EXPECT_GT(seconds, 7.5);
    EXPECT_LT(seconds, ran);
    const std::string saved = TempFolder::Read(labelFiles[0]);
    EXPECT_EQ(saved.rfind("#\t", 0), 0u) << saved;
    EXPECT_NE(saved.find(fs::path(waves[0]).stem().string() + "\t"), std::string::npos) << saved;
}

}  // namespace
}  // namespace kelvora
