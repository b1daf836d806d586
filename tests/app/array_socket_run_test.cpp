// The real executable running "Array Socket" with every service of the array
// engine off, then its Stop: the live view's title, display spins and panels,
// and a clean end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/program_run.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::DumpedNumbers;

// Each service format is set to none, so the run needs no peers or sockets of the test. The script
// drives the program, and the checks then read the dump taken while the view was live and the
// output captured up to exit.
TEST(ArraySocketRun, StartShowsTheLiveViewAndStopEndsIt) {
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    // Putting a file there means the folder named by [tempdir] exists before the program starts.
    program.Write("tmp/.keep", "");
    program.Write("config/config-arraysocket.txt",
                  "[audio format]\nnone\n[soundloc format]\nnone\n[soundsep send format]\nnone\n"
                  "[controller format]\nnone\n[save audio format]\nnone\n");
    // The title wait comes before the dump, so the dump shows the live view and not the state
    // before the start; wait-idle lets the Stop finish before the window closes.
    const testing::ProgramRun run = program.RunScript(
        "command 32969\nwait-title Online sound localization\ndump D\ncommand 32918\n"
        "wait-idle\nclose\n");
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    const std::string dump = testing::TempFolder::Read(program / "D");
    // Searching backwards from position 0 can match only at the start, so the title must be the
    // dump's first line.
    EXPECT_EQ(dump.rfind("title\tOnline sound localization...\n", 0), 0u) << dump;
    // 1004, then 1401 .. 1412 without 1411 (which the live view leaves).
    const std::vector<int> spins = DumpedNumbers(dump, "spins");
    // Must stop the test on a mismatch, since the next lines index up to spins[12].
    ASSERT_EQ(spins.size(), 16u) << dump;
    // Index 0 is 1004 and index n is 1400 + n, so 1411 is spins[11], skipped here; spins[13] to
    // spins[15] are counted but not compared.
    const std::vector<int> shown = {spins[0], spins[1], spins[2], spins[3], spins[4],  spins[5],
                                    spins[6], spins[7], spins[8], spins[9], spins[10], spins[12]};
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 81, 33, 50, -50, 70, -20, 60, 0, 32, 1}));
    for (const char* on : {"waveform", "soundloc", "music spectrogram", "soundloc frame", "room",
                           "masked spectrogram"})
        EXPECT_EQ(DumpedNumbers(dump, std::string("panel ") + on), std::vector<int>{1}) << on;
    for (const char* off : {"f0", "autocorrelation", "power", "spectrogram", "mcep spectrogram",
                            "music delta", "detected sources", "frame", "label tiers"})
        EXPECT_EQ(DumpedNumbers(dump, std::string("panel ") + off), std::vector<int>{0}) << off;
    // The engine closed in its order, to the end.
    EXPECT_NE(run.output.find("closing ArraySocket buffers: Sock_NChannels=0.\n" +
                              std::string(42, '-') + "\n"),
              std::string::npos)
        << run.output;
}

// The script sends no start command, so the awaited title can come only from the auto start
// setting.
TEST(ArraySocketRun, AutoStartModeTwoOpensTheLiveViewAtStartUp) {
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[auto start mode]\n2\n");
    program.Write("tmp/.keep", "");
    program.Write("config/config-arraysocket.txt", "");
    const testing::ProgramRun run = program.RunScript(
        "wait-title Online sound localization\ndump D\ncommand 32918\nwait-idle\nclose\n");
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    const std::string dump = testing::TempFolder::Read(program / "D");
    EXPECT_EQ(DumpedNumbers(dump, "panel soundloc"), std::vector<int>{1}) << dump;
    // Looks only for the 42 dashes that end the closing report, leaving the channel count before
    // them open.
    EXPECT_NE(run.output.find(std::string(42, '-')), std::string::npos) << run.output;
}

}  // namespace
}  // namespace kelvora
