// The real executable starting and stopping the online engine with "Record
// audio data" (command 32921, the START/STOP button 1102): the main engine
// with wav input and no port runs without a device or a peer; a second press
// stops it through "Stopping..." to "Stopped." and "START"; the program ends
// cleanly after a stopped run and when it is closed during a run.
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

class RecordAudioRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = tmp / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        fs::create_directories(tmp / "tmp");
        tmp.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + tmp.Path() + "tmp/\n[load parameters]\n0\n");
        tmp.Write("config/config-recsound.txt", "[input format]\nwav\n");
        tmp.Write("config/config-recsound2.txt", "[input format]\nwav\n[output format]\nwav\n");
    }
    int Run(const std::string& script) {
        tmp.Write("ui.txt", script);
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null "
            "KELVORA_UI_SCRIPT='" +
            tmp.Path() + "ui.txt' '" + exe + "' >'" + tmp.Path() + "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    // The program's output holds no sanitizer or record report.
    void ExpectCleanEnd() {
        const std::string out = TempFolder::Read(tmp / "out.txt");
        for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
            EXPECT_EQ(out.find(report), std::string::npos) << report << "\n" << out;
    }
    std::string Log() { return TempFolder::Read(tmp / "ui.txt.log"); }
    static std::string Status(const std::string& dump) {
        const size_t at = dump.find("status\t");
        return at == std::string::npos ? "" : dump.substr(at + 7, dump.find('\n', at) - at - 7);
    }

    TempFolder tmp;
    std::string exe;
};

TEST_F(RecordAudioRun, ThePressStartsTheEngineAndTheNextStopsIt) {
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    ASSERT_EQ(Run("wait 200\n" + record + "wait-text 1102 STOP 100\ndump running.txt\n" + record +
                  "wait-text 1102 Stopping... 100\ndump stopping.txt\n"
                  "wait-text 1102 START 10000\ndump stopped.txt\nclose\n"),
              0)
        << TempFolder::Read(tmp / "out.txt");
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_EQ(Status(TempFolder::Read(tmp / "running.txt")), "Running ...");
    EXPECT_EQ(Status(TempFolder::Read(tmp / "stopped.txt")), "Stopped.");
    EXPECT_NE(TempFolder::Read(tmp / "running.txt").find("title\tkelvora\n"), std::string::npos);
    ExpectCleanEnd();
}

TEST_F(RecordAudioRun, ClosedDuringARunTheProgramStopsItsEnginesAndEnds) {
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    ASSERT_EQ(
        Run("wait 200\n" + record + "wait-text 1102 STOP 100\ndump running.txt\nwait 300\nclose\n"),
        0)
        << TempFolder::Read(tmp / "out.txt");
    EXPECT_EQ(Log().find("FAILED"), std::string::npos) << Log();
    EXPECT_EQ(Status(TempFolder::Read(tmp / "running.txt")), "Running ...");
    ExpectCleanEnd();
}

}  // namespace
}  // namespace kelvora
