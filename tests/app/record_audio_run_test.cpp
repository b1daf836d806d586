// The real executable starting and stopping the online engine with "Record
// audio data" (command 32921, the START/STOP button 1102): the main engine
// with wav input and no port runs without a device or a peer; a second press
// stops it through "Stopping..." to "Stopped." and "START"; the program ends
// cleanly after a stopped run and when it is closed during a run.
// "[auto start mode]" 1 starts the same recording at start-up, with no command.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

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

// Start-up with "[auto start mode]" 1 records the sound card's input (the
// recording backend's in.wav, a loud square wave) into the save folder before
// any command is given; the one command of the script stops it.
TEST(AutoStartRecording, ModeOneRecordsTheInputWithoutACommand) {
    ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "saved");
    std::vector<int16_t> square(6 * 16000);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 40) % 2 == 0 ? 8000 : -8000;
    const std::string bytes = testing::SampleBytes(square);
    program.Write("audio/in.wav",
                  testing::Riff(1, 16000, static_cast<uint32_t>(bytes.size()), bytes));
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() +
                                                   "tmp/\n[load parameters]\n0\n"
                                                   "[auto start mode]\n1\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[save audio format]\nwav\n[save audio dir]\n" +
                      program.Path() + "saved\n");
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const ProgramRun run =
        program.RunScript("wait-text 1102 STOP 5000\ndump running.txt\nwait 3000\n" + record +
                              "wait-text 1102 START 10000\nclose\n",
                          "KELVORA_AUDIO=recording:audio");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(testing::DumpedStatus(TempFolder::Read(program / "running.txt")), "Running ...");

    std::vector<fs::path> waves;
    for (const auto& day : fs::directory_iterator(program / "saved")) {
        for (const auto& e : fs::directory_iterator(day.path()))
            if (e.path().extension() == ".wav") waves.push_back(e.path());
    }
    ASSERT_EQ(waves.size(), 1u) << run.log;
    // The saved samples are the input's square wave, not the silence of no input.
    const std::string saved = TempFolder::Read(waves[0]);
    ASSERT_GT(saved.size(), 44u + 2u * 16000u) << waves[0];
    int loud = 0;
    for (size_t at = 44; at + 1 < saved.size(); at += 2) {
        const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(saved[at]) |
                                               static_cast<uint8_t>(saved[at + 1]) << 8);
        if (v > 4000 || v < -4000) ++loud;
    }
    EXPECT_GT(loud, 16000) << waves[0];
}

}  // namespace
}  // namespace kelvora
