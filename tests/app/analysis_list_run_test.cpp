// The real executable running "Frm. Par. Extr. of multiple Wav files" from a UI
// script: the listed wave's parameter files land in the parameter folder, and
// the entry that cannot be read in its error list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

TEST(AnalysisListRun, ListExtractionWritesParametersAndTheErrorList) {
    ProgramCopy tmp(KELVORA_EXECUTABLE);
    const std::string T = tmp.Path();
    const std::string D = tmp / "D/";
    fs::create_directories(tmp / "T/param");
    fs::create_directories(D);
    tmp.Write("config/config-kelvora.txt",
              "[paramdir]\n" + T + "T/param/\n[parameter format]\n1\n" + "[load parameters]\n0\n");
    const std::string sox = "sox -n -r 16000 -b 16 '" + D +
                            "st.wav' synth 1 sine 0 : synth 1 sine 300 : synth 1 sine 0";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    tmp.Write("D/list.txt", D + "\nst\ngone\n");

    const ProgramRun run = tmp.RunScript("answer file " + D + "list.txt\nanswer ok\ncommand " +
                                         std::to_string(kIdBatchFrameParameters) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;

    const std::string f0cand = TempFolder::Read(tmp / "T/param/st-f0cand.txt");
    EXPECT_EQ(std::count(f0cand.begin(), f0cand.end(), '\n'), 300);  // 3 s at 160 samples a frame
    EXPECT_TRUE(fs::exists(tmp / "T/param/st-config.txt"));
    EXPECT_EQ(TempFolder::Read(tmp / "T/param/errorlist.txt"), D + "gone.wav\n");
    const std::string& log = run.log;
    EXPECT_NE(log.find("List's parameter calculation finished!"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvora
