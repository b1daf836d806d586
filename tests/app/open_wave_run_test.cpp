// The real executable opening recordings through "Open wave" and from its
// command line, driven by a UI script: each dump names the recording opened,
// leaving the first writes its workspace file, and a file that is not quite a
// wave is named in the status bar with what was made of it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::DumpedStatus;
using testing::TempFolder;

TEST(OpenWaveRun, OpensTwoRecordingsAndKeepsTheFirstOnesWorkspace) {
    TempFolder tmp;
    const std::string exe = tmp / "kelvora";
    fs::copy_file(KELVORA_EXECUTABLE, exe);
    tmp.Write(
        "config/config-kelvora.txt",
        "[tempdir]\n" + tmp.Path() + "T/tmp/\n[load parameters]\n0\n[panel time interval]\n0\n");
    fs::create_directories(tmp / "T/tmp");
    fs::create_directories(tmp / "D");
    const std::string D = tmp / "D/";
    const std::string sox = "sox -n -r 16000 -b 16 '" + D + "a.wav' synth 25 sine 300 && " +
                            "sox -n -r 16000 -b 16 '" + D + "b.wav' synth 1 sine 300";
    ASSERT_EQ(std::system(sox.c_str()), 0);

    const std::string open = "command " + std::to_string(kIdOpenWave) + "\n";
    // Each opening is followed by the dialog of the recording's label files.
    tmp.Write("ui.txt", "answer file " + D + "a.wav\nanswer cancel\n" + open + "dump a.txt\n" +
                            "answer file " + D + "b.wav\nanswer cancel\n" + open +
                            "dump b.txt\nclose\n");
    const std::string cmd =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null "
        "KELVORA_UI_SCRIPT='" +
        tmp.Path() + "ui.txt' '" + exe + "' >'" + tmp.Path() + "out.txt' 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << TempFolder::Read(tmp / "out.txt");

    EXPECT_NE(TempFolder::Read(tmp / "a.txt").find("title\t" + D + "a.wav\n"), std::string::npos);
    EXPECT_NE(TempFolder::Read(tmp / "b.txt").find("title\t" + D + "b.wav\n"), std::string::npos);
    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    const size_t first = log.find("asked ");
    ASSERT_NE(first, std::string::npos) << log;
    const std::string firstQuestion = log.substr(first, log.find('\n', first) - first);
    // The dialog carries the command's name.
    EXPECT_NE(firstQuestion.find("asked fileopen caption=\"Open wave\""), std::string::npos)
        << firstQuestion;
    EXPECT_NE(
        firstQuestion.find("filter=\"wave file (*.wav,*.raw)|*.WAV;*.RAW|All files(*,*)|*.*||\""),
        std::string::npos)
        << firstQuestion;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(TempFolder::Read(tmp / "T/tmp/a-workspace.txt"), "a\n0\t320000\t0\t0\n");
}

class WaveNoticeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = tmp / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        fs::create_directories(tmp / "T/tmp");
        tmp.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + tmp.Path() + "T/tmp/\n[load parameters]\n0\n");
        D = tmp / "D/";
        const std::vector<int16_t> half(8000, 1000);  // 0.5 s at 16 kHz
        // A picture renamed: the PNG signature and a few chunks' worth of bytes.
        tmp.Write("D/picture.wav", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(22400, 'p'));
        tmp.Write("D/empty.wav", "");
        tmp.Write("D/header.wav", testing::Riff(1, 16000, 0, ""));
        // Its header promises 2 s; the file holds 0.5 s of them.
        tmp.Write("D/short.wav", testing::Riff(1, 16000, 64000, testing::SampleBytes(half)));
        tmp.Write("D/plain.wav", testing::Riff(1, 16000, 16000, testing::SampleBytes(half)));
    }

    // Runs the program with `script`, and `args` on its command line.
    int Run(const std::string& script, const std::string& args = "") {
        tmp.Write("ui.txt", script);
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null "
            "KELVORA_UI_SCRIPT='" +
            tmp.Path() + "ui.txt' '" + exe + "' " + args + " >'" + tmp.Path() + "out.txt' 2>'" +
            tmp.Path() + "err.txt'";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }

    TempFolder tmp;
    std::string exe;
    std::string D;
};

TEST_F(WaveNoticeRun, OpenWaveSaysWhatItMadeOfAFileThatIsNotQuiteAWave) {
    const std::string headerless =
        ": no RIFF header: read as headerless 16-bit big-endian samples at 16 kHz";
    struct Case {
        std::string name;
        bool opened;         // opened: the label dialog follows
        std::string status;  // "" when nothing is said about the file
    };
    const Case cases[] = {
        {"picture.wav", true, D + "picture.wav" + headerless},
        {"empty.wav", false, "Can't read " + D + "empty.wav: no samples"},
        {"header.wav", false, "Can't read " + D + "header.wav: no samples"},
        {"short.wav", true,
         D + "short.wav: the data chunk is longer than the file: 1.50 s of samples are missing"},
        {"plain.wav", true, ""},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) {
        script += "answer file " + D + cases[i].name + "\n";
        if (cases[i].opened) script += "answer cancel\n";
        script +=
            "command " + std::to_string(kIdOpenWave) + "\ndump dump" + std::to_string(i) + ".txt\n";
    }
    ASSERT_EQ(Run(script + "close\n"), 0) << TempFolder::Read(tmp / "err.txt");
    EXPECT_EQ(TempFolder::Read(tmp / "ui.txt.log").find("FAILED"), std::string::npos)
        << TempFolder::Read(tmp / "ui.txt.log");
    const std::string err = TempFolder::Read(tmp / "err.txt");
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string dump = TempFolder::Read(tmp / ("dump" + std::to_string(i) + ".txt"));
        const std::string status = DumpedStatus(dump);
        if (c.status.empty()) {
            EXPECT_EQ(status.find(c.name), std::string::npos) << status;
            EXPECT_EQ(err.find(D + c.name), std::string::npos) << err;
        } else {
            EXPECT_EQ(status, c.status);
            EXPECT_NE(err.find(c.status + "\n"), std::string::npos) << err;  // said there too
        }
        // A refused file leaves the window without a recording.
        const std::string title = "title\t" + D + c.name + "\n";
        EXPECT_EQ(dump.find(title) != std::string::npos, c.opened) << dump;
    }
}

TEST_F(WaveNoticeRun, AStartFileWithoutAHeaderIsNamedInTheStatusBar) {
    ASSERT_EQ(Run("dump dump.txt\nclose\n", "'" + D + "picture.wav'"), 0)
        << TempFolder::Read(tmp / "err.txt");
    const std::string status = DumpedStatus(TempFolder::Read(tmp / "dump.txt"));
    EXPECT_EQ(status, D + "picture.wav: no RIFF header: read as headerless 16-bit big-endian "
                          "samples at 16 kHz");
}

// A recording whose path holds letters beyond ASCII: the title shows the path
// as the file system holds it (UTF-8), opened through the dialog or from the
// command line. "é" has no Shift_JIS form at all.
TEST_F(WaveNoticeRun, TheTitleShowsANonAsciiPathAsTheFileSystemHoldsIt) {
    const std::string folder = D + "録音 été/";
    fs::create_directories(folder);
    const std::vector<int16_t> half(8000, 1000);
    const std::string path = tmp.Write("D/録音 été/会話.wav",
                                       testing::Riff(1, 16000, 16000, testing::SampleBytes(half)));
    ASSERT_EQ(path, folder + "会話.wav");
    ASSERT_EQ(Run("answer file " + path + "\nanswer cancel\ncommand " +
                  std::to_string(kIdOpenWave) + "\ndump opened.txt\nclose\n"),
              0)
        << TempFolder::Read(tmp / "err.txt");
    const std::string opened = TempFolder::Read(tmp / "opened.txt");
    EXPECT_NE(opened.find("title\t" + path + "\n"), std::string::npos) << opened;

    ASSERT_EQ(Run("dump started.txt\nclose\n", "'" + path + "'"), 0)
        << TempFolder::Read(tmp / "err.txt");
    const std::string started = TempFolder::Read(tmp / "started.txt");
    const size_t title = started.find("title\t");
    ASSERT_NE(title, std::string::npos) << started;
    const std::string line = started.substr(title, started.find('\n', title) - title);
    EXPECT_TRUE(line.ends_with("会話.wav")) << line;
}

// A notice about the recording stays in front of the texts that follow it:
// 3 s after the start, or after Open wave, the parameter loading has ended
// and said so, and the notice still stands before its text.
TEST_F(WaveNoticeRun, TheNoticeStaysInFrontOfLaterTexts) {
    tmp.Write("config/config-kelvora.txt",
              "[tempdir]\n" + tmp.Path() + "T/tmp/\n[load parameters]\n1\n");
    const std::string cut =
        D + "short.wav: the data chunk is longer than the file: 1.50 s of samples are missing";
    const std::string headerless = D +
                                   "picture.wav: no RIFF header: read as headerless 16-bit "
                                   "big-endian samples at 16 kHz";
    struct Case {
        const char* name;
        std::string script;
        std::string args;
        std::string notice;
    };
    const Case cases[] = {
        {"start file", "", "'" + D + "short.wav'", cut},
        {"Open wave",
         "answer file " + D + "picture.wav\nanswer cancel\ncommand " + std::to_string(kIdOpenWave) +
             "\n",
         "'" + D + "short.wav'", headerless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.script + "wait 3000\ndump dump.txt\nclose\n", c.args), 0)
            << TempFolder::Read(tmp / "err.txt");
        const std::string status = DumpedStatus(TempFolder::Read(tmp / "dump.txt"));
        EXPECT_EQ(status.rfind(c.notice + "  ", 0), 0u) << status;
        EXPECT_NE(status.find("No parameter files were found"), std::string::npos) << status;
    }
}

}  // namespace
}  // namespace kelvora
