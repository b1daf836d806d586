// The real executable reading the room geometry and the room-sensor table
// through "Read room geometry", driven by a UI script: the room panel is
// switched on, which makes the view grow by the room panel's row, only when
// both files were chosen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/split_text.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// The height of the view in a dump ("view x y width height"); -1 without one.
int ViewHeight(const std::string& dumpPath) {
    for (const std::string& line : testing::SplitText(TempFolder::Read(dumpPath), '\n')) {
        const std::vector<std::string> f = testing::SplitText(line, '\t');
        if (f.size() == 5 && f[0] == "view") return std::stoi(f[4]);
    }
    return -1;
}

class RoomGeometryRun : public ::testing::Test {
  protected:
    void SetUp() override {
        program.Write("config/config-kelvora.txt",
                      "[tempdir]\n" + program.Path() + "T/\n[load parameters]\n0\n");
        std::filesystem::create_directories(program / "T");
        program.Write("config/roomgeometry.txt",
                      "-3000 -3000 0\n-3000 3000 0\n3000 3000 2500\n3000 -3000 0\n");
        program.Write("config/roomsensors.txt", "1\t0\t0\t1200\t0\t0\t0\n");
        const std::string sox =
            "sox -n -r 16000 -b 16 '" + (program / "a.wav") + "' synth 1 sine 300";
        ASSERT_EQ(std::system(sox.c_str()), 0);
    }
    // Opens a.wav, dumps, runs "Read room geometry" with the two answers
    // given, and dumps again.
    ProgramRun Run(const std::string& sensorsAnswer) {
        const std::string script = "answer file " + (program / "a.wav") +
                                   "\nanswer cancel\ncommand " + std::to_string(kIdOpenWave) +
                                   "\nwait 300\ndump before.txt\n"
                                   "answer file roomgeometry.txt\n" +
                                   sensorsAnswer + "\ncommand " +
                                   std::to_string(kIdReadRoomGeometry) +
                                   "\nwait 500\ndump after.txt\nclose\n";
        return program.RunScript(script);
    }
    ProgramCopy program{KELVORA_EXECUTABLE};
};

TEST_F(RoomGeometryRun, BothFilesChosenSwitchTheRoomPanelOn) {
    const ProgramRun run = Run("answer file roomsensors.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("not handled"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("roomsensors*.txt"), std::string::npos) << run.log;
    const int before = ViewHeight(program / "before.txt");
    ASSERT_GT(before, 0);
    // The room panel (150 pixels and its margin) below the waveform.
    EXPECT_GE(ViewHeight(program / "after.txt"), before + 150);
}

TEST_F(RoomGeometryRun, ACancelledSensorTableLeavesTheRoomPanelOff) {
    const ProgramRun run = Run("answer cancel");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("not handled"), std::string::npos) << run.log;
    const int before = ViewHeight(program / "before.txt");
    ASSERT_GT(before, 0);
    EXPECT_EQ(ViewHeight(program / "after.txt"), before);
}

}  // namespace
}  // namespace kelvora
