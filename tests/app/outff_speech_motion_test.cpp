// A "-outff" run of a spoken vowel, through a copy of the real executable with
// the shipped config/ folder: the formant parameter file carries the mouth
// values of the speech-motion generator.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "support/spoken_vowel.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr int kPadFrames = 50;  // 0.5 s of silence before and after the vowel
constexpr int kEdgeFrames = 4;  // an analysis window of 512 samples reaches this far

// The rows of a tab-separated file, as numbers.
std::vector<std::vector<int>> NumberRows(const std::string& text) {
    std::vector<std::vector<int>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<int> row;
        for (std::string field; std::getline(fields, field, '\t');) row.push_back(std::stoi(field));
        rows.push_back(row);
    }
    return rows;
}

// The value line after `key` in a settings file; 0 when the key is missing.
double SettingValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line == key && std::getline(in, line)) return std::stod(line);
    }
    return 0.0;
}

// The speaker model's mouth opening for F1 and F2 in Hz, on the log scale:
// the distances from the speaker's F1 centre and 2.9 times it, along the
// opening axis at 75 degrees, at least 0.2.
double ModelOpening(double f1, double f2, double centre) {
    const double k = 9.07 - 2.63 * std::log10(centre);
    const double d1 = std::log10(f1 / centre), d2 = std::log10(f2 / (2.9 * centre));
    const double angle = 75.0 * M_PI / 180.0;
    return std::max((std::cos(angle) * d2 + std::sin(angle) * d1) * k + 0.5, 0.2);
}

TEST(OutffSpeechMotion, SpokenVowelWritesTheVoicedFlagAndTheMouthOpening) {
    TempFolder tmp;
    const std::string exe = tmp / "kelvora";
    fs::copy_file(KELVORA_EXECUTABLE, exe);  // the program finds its config/ beside itself
    // The shipped folder (the build copies it beside the program).
    fs::copy(fs::path(KELVORA_EXECUTABLE).parent_path() / "config", tmp / "config",
             fs::copy_options::recursive);
    const double centreF1 = SettingValue(tmp / "config/config-lipsync.txt", "[center F1]");
    ASSERT_GE(centreF1, 400.0);
    const std::string voice = tmp / "v.wav", wave = tmp / "vowel.wav";
    ASSERT_TRUE(testing::MakeSpokenVowel(voice, wave));
    fs::create_directories(tmp / "OUT");
    ASSERT_EQ(sys::RunAndWait({exe, wave, "-outff", tmp / "OUT"}), 0);

    const std::vector<std::vector<int>> rows =
        NumberRows(TempFolder::Read(tmp / "OUT/vowel-formant.txt"));
    ASSERT_GT(rows.size(), 2u * kPadFrames + 20);
    const int frames = static_cast<int>(rows.size());
    // The synthesiser's /a/ starts with F1 near 900 Hz, beyond the opening of
    // 1.0 that the shipped centre of 480 Hz allows: such a frame is taken as a
    // formant error and repeats the previous frame's opening, until F1 falls
    // back into range and the mouth opens.
    const double hzPerBin = 16000.0 / 512.0;
    int speechFrames = 0, voiced = 0, open = 0;
    for (int f = 0; f < frames; ++f) {
        ASSERT_GE(rows[f].size(), 7u) << f;
        const int opening = rows[f][4], flag = rows[f][6];
        if (f + kEdgeFrames < kPadFrames || f >= frames - kPadFrames + kEdgeFrames) {
            EXPECT_EQ(flag, 0) << "silent frame " << f;
        }
        if (flag == 1) {
            const double model =
                ModelOpening(rows[f][0] * hzPerBin, rows[f][1] * hzPerBin, centreF1);
            if (model <= 1.0) {
                EXPECT_GT(opening, 200) << "voiced frame " << f;
                EXPECT_NEAR(opening, std::trunc((model + 0.0001) * 1000.0), 1.0) << f;
            } else {
                EXPECT_EQ(opening, rows[f - 1][4]) << "frame beyond the open mouth " << f;
            }
        }
        if (f >= kPadFrames + kEdgeFrames && f < frames - kPadFrames - kEdgeFrames) {
            ++speechFrames;
            if (flag == 1) ++voiced;
            if (flag == 1 && opening > 200) ++open;
        }
    }
    EXPECT_GT(voiced, speechFrames * 7 / 10) << voiced << " of " << speechFrames;
    EXPECT_GT(open, speechFrames * 7 / 10) << open << " of " << speechFrames;
}

}  // namespace
}  // namespace kelvora
