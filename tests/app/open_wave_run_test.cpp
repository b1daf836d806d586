// The real executable opening two recordings one after the other through
// "Open wave", driven by a UI script: each dump names the recording opened,
// and leaving the first writes its workspace file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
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
    EXPECT_NE(firstQuestion.find("asked fileopen"), std::string::npos) << firstQuestion;
    EXPECT_NE(
        firstQuestion.find("filter=\"wave file (*.wav,*.raw)|*.WAV;*.RAW|All files(*,*)|*.*||\""),
        std::string::npos)
        << firstQuestion;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_EQ(TempFolder::Read(tmp / "T/tmp/a-workspace.txt"), "a\n0\t320000\t0\t0\n");
}

}  // namespace
}  // namespace kelvora
