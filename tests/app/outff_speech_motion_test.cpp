// A "-outff" run of a spoken vowel, through a copy of the real executable with
// its own config/ folder: the formant parameter file carries the mouth values
// of the speech-motion generator.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/sys/process.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr int kPadFrames = 50;  // 0.5 s of silence before and after the vowel
constexpr int kEdgeFrames = 4;  // an analysis window of 512 samples reaches this far

// The rows of a tab-separated file, as numbers.
std::vector<std::vector<int>> Rows(const std::string& text) {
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

TEST(OutffSpeechMotion, SpokenVowelWritesTheVoicedFlagAndTheMouthOpening) {
    TempFolder tmp;
    const std::string exe = tmp / "kelvora";
    fs::copy_file(KELVORA_EXECUTABLE, exe);  // the program finds its config/ beside itself
    tmp.Write("config/config-sigproc.txt", "[parameter format]\n1\n");
    // The synthetic voice's /a/ has F1 near 900 Hz: a speaker centre of 600 Hz
    // keeps its opening within the mouth's range from the first frame.
    tmp.Write("config/config-lipsync.txt", "[center F1]\n600\n");
    const std::string voice = tmp / "v.wav", wave = tmp / "vowel.wav";
    ASSERT_EQ(sys::RunAndWait({"espeak-ng", "-w", voice, "aaaaa"}), 0);
    // The vowel alone: the synthesiser's own silences cut from both ends, then the pads.
    std::vector<std::string> sox = {"sox", voice, "-r", "16000", "-b", "16", "-c", "1", wave};
    for (const char* a : {"silence", "1", "0.01", "1%", "reverse", "silence", "1", "0.01", "1%",
                          "reverse", "pad", "0.5", "0.5"}) {
        sox.push_back(a);
    }
    ASSERT_EQ(sys::RunAndWait(sox), 0);
    fs::create_directories(tmp / "OUT");
    ASSERT_EQ(sys::RunAndWait({exe, wave, "-outff", tmp / "OUT"}), 0);

    const std::vector<std::vector<int>> rows =
        Rows(TempFolder::Read(tmp / "OUT/vowel-formant.txt"));
    ASSERT_GT(rows.size(), 2u * kPadFrames + 20);
    const int frames = static_cast<int>(rows.size());
    int speechFrames = 0, voiced = 0;
    for (int f = 0; f < frames; ++f) {
        ASSERT_GE(rows[f].size(), 7u) << f;
        const int opening = rows[f][4], flag = rows[f][6];
        if (f + kEdgeFrames < kPadFrames || f >= frames - kPadFrames + kEdgeFrames) {
            EXPECT_EQ(flag, 0) << "silent frame " << f;
        }
        if (flag == 1) {
            EXPECT_GT(opening, 200) << "voiced frame " << f;
        }
        if (f >= kPadFrames + kEdgeFrames && f < frames - kPadFrames - kEdgeFrames) {
            ++speechFrames;
            if (flag == 1) ++voiced;
        }
    }
    EXPECT_GT(voiced, speechFrames * 7 / 10) << voiced << " of " << speechFrames;
}

}  // namespace
}  // namespace kelvora
