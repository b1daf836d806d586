// The real executable running "Frm. Par. Extr. of multiple Wav files" from a UI
// script: the listed wave's parameter files land in the parameter folder, and
// the entry that cannot be read in its error list.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

TEST(AnalysisListRun, ListExtractionWritesParametersAndTheErrorList) {
    TempFolder tmp;
    const std::string exe = tmp / "kelvora";
    fs::copy_file(KELVORA_EXECUTABLE, exe);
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

    tmp.Write("ui.txt", "answer file " + D + "list.txt\nanswer ok\ncommand " +
                            std::to_string(kIdBatchFrameParameters) + "\nclose\n");
    const std::string cmd =
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null "
        "KELVORA_UI_SCRIPT='" +
        T + "ui.txt' '" + exe + "' >'" + T + "out.txt' 2>&1";
    const int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    ASSERT_EQ(WEXITSTATUS(raw), 0) << TempFolder::Read(tmp / "out.txt");

    const std::string f0cand = TempFolder::Read(tmp / "T/param/st-f0cand.txt");
    EXPECT_EQ(std::count(f0cand.begin(), f0cand.end(), '\n'), 300);  // 3 s at 160 samples a frame
    EXPECT_TRUE(fs::exists(tmp / "T/param/st-config.txt"));
    EXPECT_EQ(TempFolder::Read(tmp / "T/param/errorlist.txt"), D + "gone.wav\n");
    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_NE(log.find("List's parameter calculation finished!"), std::string::npos) << log;
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
}

}  // namespace
}  // namespace kelvora
