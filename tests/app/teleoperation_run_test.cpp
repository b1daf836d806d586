// The real executable switching to the teleoperation view and back
// ("Teleoperation mode", command 1104): the operator screen's view-mode
// button reads "ANALYSIS VIEW", its CONFIG button shows the audio dialog, and
// back in the analysis view the button reads "Teleoperation view" and the
// window is 1024 pixels wide.
#include <gtest/gtest.h>

#include <string>

#include "base/ui_codes.h"
#include "platform/gdi/bitmap.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

TEST(TeleoperationRun, TheViewSwitchesToTheOperatorScreenAndBack) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    const std::string mode = "command " + std::to_string(kIdTeleoperationMode) + "\n";
    const ProgramRun run = program.RunScript("wait 200\n" + mode +
                                             "wait-text 1104 \"ANALYSIS VIEW\" 2000\n"
                                             "dump operator.txt\n"
                                             "answer dialog ok\n"
                                             "command " +
                                             std::to_string(kIdConfigButton) + "\n" + mode +
                                             "wait-text 1104 \"Teleoperation view\" 2000\n"
                                             "dump analysis.txt\n"
                                             "png analysis.png\n"
                                             "close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;

    // The view-mode button shows on the operator screen with its text.
    const std::string operatorScreen = TempFolder::Read(program / "operator.txt");
    EXPECT_NE(operatorScreen.find("\n1104\t310\t10\t90\t70\tANALYSIS VIEW\n"), std::string::npos)
        << operatorScreen;
    EXPECT_NE(run.log.find("asked dialog caption=\"Recsound configuration\""), std::string::npos)
        << run.log;

    // Back in the analysis view the button is out of sight, the window 1024 wide.
    const std::string analysis = TempFolder::Read(program / "analysis.txt");
    EXPECT_EQ(analysis.find("ANALYSIS VIEW"), std::string::npos) << analysis;
    gdi::Bitmap picture;
    ASSERT_TRUE(picture.LoadPng(program.Path() + "analysis.png"));
    EXPECT_EQ(picture.Width(), 1024);
}

}  // namespace
}  // namespace kelvora
