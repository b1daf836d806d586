// The real executable copying and renaming recordings by list from a UI script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::DumpedStatus;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

TEST(BatchFileToolsRun, CopyAndRenameListsMoveTheRecordings) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("data/in/sub/a.wav", "AAAA");
    // The output folder is made here, before the program starts, while the copy itself is left to
    // the command.
    fs::create_directories(program / "data/out");
    // The source folder written the Windows way.
    const std::string copyList = program.Write(
        "data/copy-list.txt", program / "data/in\\sub\n" + program / "data/out\na.wav b.wav\n");
    // Each recording holds its own original name as its content, so after the renaming the bytes
    // tell which file ended up under which name.
    for (const char* name : {"000000012.wav", "abcdef.wav", "mic_ch03.wav"})
        program.Write(std::string("data/rec7_20200101/") + name, name);
    const std::string renameList =
        program.Write("data/rec7_20200101/files.txt", "000000012.wav\nabcdef.wav\nmic_ch03.wav\n");
    // The dump stands between the two commands so that copy.txt keeps the status left by the copy,
    // before the renaming can change it.
    const ProgramRun run = program.RunScript(
        "answer file " + copyList + "\ncommand " + std::to_string(kIdCopyAndRenameFiles) +
        "\ndump copy.txt\nanswer file " + renameList + "\ncommand " +
        std::to_string(kIdRenameFilesFromList) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(TempFolder::Read(program / "data/out/b.wav"), "AAAA");
    // The job's count replaces its last "1/1".
    EXPECT_EQ(DumpedStatus(TempFolder::Read(program / "copy.txt")),
              "1 written, 0 skipped, 0 failed");
    const std::string folder = program / "data/rec7_20200101/";
    // The expected names take "rec7" from the folder name before its underscore, and a channel one
    // above the number in the old name: 12 gives c13 and ch03 gives c04. A name without digits,
    // abcdef, gives c01.
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c13.wav"), "000000012.wav");
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c01.wav"), "abcdef.wav");
    EXPECT_EQ(TempFolder::Read(folder + "rec7-c04.wav"), "mic_ch03.wav");
    // The old name must be gone, which tells a rename from a copy.
    EXPECT_FALSE(fs::exists(folder + "mic_ch03.wav"));
}

}  // namespace
}  // namespace kelvora
