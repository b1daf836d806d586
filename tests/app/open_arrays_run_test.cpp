// The real executable opening an eight-channel array recording through
// "Open Mic Array file": the ring geometry lies in the recording's config
// folder, and the title names the recording's first channel.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "array/array_fixtures.h"
#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

TEST(OpenArraysRun, AnEightChannelRecordingOpensWithItsRingGeometry) {
    ProgramCopy program{KELVORA_EXECUTABLE};
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() +
                                                   "tmp/\n[load parameters]\n0\n[paramdir]\n" +
                                                   program.Path() + "param/\n");
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "data/rec");
    const std::string folder = program / "data/rec/";
    program.Write("data/rec/config/ring8.txt", kelvora::testing::RingGeometryText("ring8", 8, 0.1));
    program.Write("data/rec/config/config-soundlocalization.txt",
                  kelvora::testing::SettingsText(
                      {{"[sensor geometry]", "ring8.txt"}, {"[angle step]", "20"}}));
    for (int c = 1; c <= 8; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "rec-c%02d.wav", c);
        const std::string sox = "sox -n -r 16000 -b 16 '" + folder + name + "' synth 1 sine " +
                                std::to_string(300 + 50 * c) + " vol 0.3";
        ASSERT_EQ(std::system(sox.c_str()), 0);
    }
    const std::string script = "answer file " + folder + "rec-c01.wav\ncommand " +
                               std::to_string(kIdOpenMicArray) +
                               "\nwait-idle\npng shown.png\ndump dump.txt\nclose\n";
    const ProgramRun run = program.RunScript(script, "TZ=Asia/Tokyo");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("runtime error"), std::string::npos) << run.output;
    const std::string dump = TempFolder::Read(program / "dump.txt");
    EXPECT_NE(dump.find("title\t" + folder + "rec-c01.wav"), std::string::npos) << dump;
    EXPECT_TRUE(fs::exists(program / "shown.png"));
}

}  // namespace
}  // namespace kelvora
