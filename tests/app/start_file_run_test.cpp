// The real executable opening a recording named on its command line, driven by
// a UI script: the window shows the recording and its label tier, the peaks
// command splits the label, and closing saves the tier and the workspace.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "speechfiles/label_tier.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// The 16-bit samples of a mono RIFF wave.
std::vector<int16_t> WaveSamples(const std::string& path) {
    std::string bytes = TempFolder::Read(path);
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            std::vector<int16_t> s(std::min<size_t>(size, bytes.size() - at - 8) / 2);
            std::memcpy(s.data(), bytes.data() + at + 8, s.size() * 2);
            return s;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

// Each test runs with a configuration of its own folders that loads no
// parameters, and with the shipped configuration (its folders moved).
class StartFileRun : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        exe = tmp / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        if (GetParam()) {
            std::string shipped = TempFolder::Read(KELVORA_SOURCE_DIR "/config/config-kelvora.txt");
            const std::string tempDir = "[tempdir]\n./\n";
            const size_t at = shipped.find(tempDir);
            ASSERT_NE(at, std::string::npos);
            shipped.replace(at, tempDir.size(), "[tempdir]\n" + tmp.Path() + "T/tmp/\n");
            tmp.Write("config/config-kelvora.txt", shipped);
        } else {
            tmp.Write("config/config-kelvora.txt",
                      "[tempdir]\n" + tmp.Path() + "T/tmp/\n[load parameters]\n0\n");
        }
        fs::create_directories(tmp / "T/tmp");
        fs::create_directories(tmp / "D");
        D = tmp / "D/";
        std::string cmd = "sox -n -r 16000 -b 16 '" + D +
                          "x-c01.wav' synth 1 square 100 vol 0.5 && " + "sox -n -r 16000 -b 16 '" +
                          D + "x-c02.wav' synth 1 sine 200";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        LabelTier tier;
        tier.Allocate(10);
        tier.InsertLabel(0.0f, 1.0f, 0, "x-c01");
        tier.text1[0] = "a";
        std::string ctr = D + "x-text.ctr";
        ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    }

    int Run(const std::string& script, const std::string& argument) {
        tmp.Write("ui.txt", script);
        std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_UI_SCRIPT='" +
            tmp.Path() + "ui.txt' '" + exe + "' '" + argument + "' >'" + tmp.Path() +
            "out.txt' 2>&1";
        int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    TempFolder tmp;
    std::string exe;
    std::string D;
};

TEST_P(StartFileRun, OpensTheRecordingWithItsTierMarksPeaksAndSavesAtClose) {
    tmp.Write("T/tmp/x-c01-workspace.txt", "x-c01\n0\t16000\t0\t15999\n");
    const std::string script =
        "dump dump.txt\n"
        "command " +
        std::to_string(kIdDetectPeaksAndValleys) +
        "\n"
        "answer yes\n"
        "answer file " +
        D +
        "out.ctr\n"
        "close\n";
    ASSERT_EQ(Run(script, D + "x-c01.wav"), 0) << TempFolder::Read(tmp / "out.txt");

    const std::string dump = TempFolder::Read(tmp / "dump.txt");
    EXPECT_NE(dump.find("title\t" + D + "x-c01.wav\n"), std::string::npos) << dump;
    bool textCellWithA = false;
    for (const std::string& line : testing::SplitText(dump, '\n')) {
        std::vector<std::string> cells = testing::SplitText(line, '\t');
        if (cells.size() == 6 && cells[0] == "2000" && cells[5] == "a") textCellWithA = true;
    }
    EXPECT_TRUE(textCellWithA) << dump;

    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_NE(log.find("Do you want to save the label file? x-text"), std::string::npos) << log;

    // The label is split at every edge of the square wave inside the selection:
    // a valley then a rise gives "o", a peak then a fall "c".
    std::vector<int16_t> x = WaveSamples(D + "x-c01.wav");
    ASSERT_EQ(x.size(), 16000u);
    int rising = 0, falling = 0;
    for (int i = 3; i <= 15997; ++i) {
        if (x[i - 1] < 0 && x[i] > 0) ++rising;
        if (x[i - 1] > 0 && x[i] < 0) ++falling;
    }
    ASSERT_GT(rising, 90);
    std::vector<std::string> lines = testing::SplitText(TempFolder::Read(D + "out.ctr"), '\n');
    ASSERT_GT(lines.size(), 1u);
    std::vector<std::string> header = testing::SplitText(lines[0], '\t');
    int label2 = -1;
    for (size_t k = 0; k < header.size(); ++k) {
        if (header[k] == "label2") label2 = static_cast<int>(k);
    }
    ASSERT_GT(label2, 0);
    int o = 0, c = 0;
    for (size_t r = 1; r < lines.size(); ++r) {
        std::vector<std::string> cells = testing::SplitText(lines[r], '\t');
        if (static_cast<int>(cells.size()) <= label2) continue;
        o += cells[label2] == "o";
        c += cells[label2] == "c";
    }
    EXPECT_EQ(o, rising);
    EXPECT_EQ(c, falling);

    EXPECT_EQ(TempFolder::Read(tmp / "T/tmp/workspace.txt"), D + "\n");
    EXPECT_EQ(TempFolder::Read(tmp / "T/tmp/x-c01-workspace.txt"), "x-c01\n0\t16000\t0\t15999\n");
}

// A label file longer than a tier holds: the window says how many rows were
// dropped, and saving the shortened tier over that file asks first; No keeps
// the file as it was, Yes writes the labels the tier holds.
TEST_P(StartFileRun, SavingAShortenedTierOverItsFileAsksFirst) {
    std::string rows = "dir\tti\ttf\ttext1\t\r\n";
    for (int i = 0; i < 200000; ++i) {
        rows += "x-c01\t" + std::to_string(i * 0.001) + "\t" + std::to_string(i * 0.001 + 0.0005) +
                "\tl" + std::to_string(i) + "\t\r\n";
    }
    const std::string ctr = tmp.Write("D/x-text.ctr", rows);
    const std::string save = "command " + std::to_string(kIdSaveLabel) + "\n";

    ASSERT_EQ(Run("dump dump.txt\nanswer file " + ctr + "\nanswer no\n" + save + "close\n",
                  D + "x-c01.wav"),
              0)
        << TempFolder::Read(tmp / "out.txt");
    const std::string dump = TempFolder::Read(tmp / "dump.txt");
    EXPECT_NE(dump.find("only the first 8000 labels were read; 192000 rows were dropped"),
              std::string::npos)
        << dump;
    EXPECT_NE(
        TempFolder::Read(tmp / "out.txt").find("8000 labels; 192000 further rows were dropped"),
        std::string::npos);
    std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_NE(log.find("has 192000 more rows than the 8000 labels that were read"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("answer=\"no\""), std::string::npos) << log;
    EXPECT_TRUE(TempFolder::Read(ctr) == rows);  // byte for byte

    ASSERT_EQ(Run("answer file " + ctr + "\nanswer yes\n" + save + "close\n", D + "x-c01.wav"), 0)
        << TempFolder::Read(tmp / "out.txt");
    std::vector<std::string> lines = testing::SplitText(TempFolder::Read(ctr), '\n');
    ASSERT_EQ(lines.size(), 8001u);  // the header and the labels the tier held
    EXPECT_EQ(testing::SplitText(lines.back(), '\t')[3], "l7999");
}

INSTANTIATE_TEST_SUITE_P(Configurations, StartFileRun, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Shipped" : "WithoutLoading";
                         });

}  // namespace
}  // namespace kelvora
