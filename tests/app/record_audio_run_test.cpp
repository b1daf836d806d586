// The real executable starting and stopping the online engine with "Record
// audio data" (command 32921, the START/STOP button 1102): the main engine
// with wav input and no port runs without a device or a peer; a second press
// stops it through "Stopping..." to "Stopped." and "START"; the program ends
// cleanly after a stopped run and when it is closed during a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

class RecordAudioRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(program / "tmp");
        program.Write("config/config-kelvora.txt",
                      "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
        program.Write("config/config-recsound.txt", "[input format]\nwav\n");
        program.Write("config/config-recsound2.txt", "[input format]\nwav\n[output format]\nwav\n");
    }
    // Runs the script; the run ends well and its output holds no sanitizer or
    // record report.
    void RunCleanly(const std::string& script) {
        const ProgramRun run = program.RunScript(script);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
        for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
            EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    }
    std::string Dump(const char* name) const { return TempFolder::Read(program / name); }
    static std::string Status(const std::string& dump) {
        const size_t at = dump.find("status\t");
        return at == std::string::npos ? "" : dump.substr(at + 7, dump.find('\n', at) - at - 7);
    }

    ProgramCopy program{KELVORA_EXECUTABLE};
};

TEST_F(RecordAudioRun, ThePressStartsTheEngineAndTheNextStopsIt) {
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    RunCleanly("wait 200\n" + record + "wait-text 1102 STOP 100\ndump running.txt\n" + record +
               "wait-text 1102 Stopping... 100\ndump stopping.txt\n"
               "wait-text 1102 START 10000\ndump stopped.txt\nclose\n");
    EXPECT_EQ(Status(Dump("running.txt")), "Running ...");
    EXPECT_EQ(Status(Dump("stopped.txt")), "Stopped.");
    EXPECT_NE(Dump("running.txt").find("title\tkelvora\n"), std::string::npos);
}

TEST_F(RecordAudioRun, ClosedDuringARunTheProgramStopsItsEnginesAndEnds) {
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    RunCleanly("wait 200\n" + record +
               "wait-text 1102 STOP 100\ndump running.txt\nwait 300\nclose\n");
    EXPECT_EQ(Status(Dump("running.txt")), "Running ...");
}

}  // namespace
}  // namespace kelvora
