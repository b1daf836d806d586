// The real executable making big waves from a segment list, driven by a UI
// script: the waves and label files it writes are those the worker writes in
// process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/ui_codes.h"
#include "batch/batch_wave_fixture.h"
#include "batch/big_wave.h"
#include "platform/sys/program_dir.h"
#include "support/program_run.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::MakeTone;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// One list serves both commands and both runs. A name added here is read, removed, required to be
// non-empty and compared without further changes.
constexpr const char* kOutputs[] = {"segs.wav",         "segs.ctr",          "segs-context.wav",
                                    "segs-context.ctr", "segs-context1.ctr", "segs-c01.ctr",
                                    "segs-c02.ctr",     "segs-c03.ctr"};

// The outputs of both commands, read and then removed.
std::map<std::string, std::string> TakeOutputs(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const char* name : kOutputs) {
        files[name] = TempFolder::Read(folder + name);
        // Removing each file after reading keeps the program's output from being taken for the
        // worker's later. A file that does not exist is no error for remove.
        fs::remove(folder + name);
    }
    return files;
}

TEST(BigWaveRun, ScriptRunsPlainAndContextModeAsTheWorkerDoes) {
    testing::RecordZeroGuard guard;
    // The test process and the program, through TZ=UTC in its environment, use the same time zone,
    // so times derived from file names agree in both runs.
    testing::TimeZone utc("UTC");
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string P = program.Path();
    const std::string D = P + "D/";
    const std::string x = "20200312-141503-250";
    ASSERT_TRUE(MakeTone(D + "rec.wav", 3, 440));
    for (int c = 1; c <= 3; ++c) {
        const std::string ch = x + "-c0" + std::to_string(c);
        // The channels carry tones of 400, 600 and 800 Hz, so a mix-up of channels would change
        // the bytes of the waves.
        ASSERT_TRUE(MakeTone(D + "20200312/separated/" + ch + ".wav", 3, 200 * (c + 1)));
        program.Write("D/20200312/separated/" + ch + ".ctr",
                      "/x/\tti\ttf\ttext1\n" + ch + "\t1.2\t1.5\tin" + std::to_string(c) + "\n");
    }
    // The recording's name gives 14:15:03 on 20200312, inside this row's window of 140000 to
    // 150000, so its three speakers apply to channels 1 to 3.
    program.Write("config/database-trio-wavlist.txt", "20200312 140000 150000 alice bob carol\n");
    // These margins and this pause must equal the 0.25, 0.125 and 0.5 passed to CreateBigWave
    // below, or the two runs would cut different pieces.
    program.Write("config/config-kelvora.txt",
                  "[margin duration left]\n0.25\n[margin duration right]\n0.125\n"
                  "[pause duration]\n0.5\n");
    const std::string list = program.Write(
        "D/segs.txt", D + "\nrec.wav\t1.00\t2.00\tfirst\n" + x + "-c02.wav\t0.5\t2.5\tsecond\n");

    const ProgramRun run =
        program.RunScript("answer file " + list + "\ncommand " +
                              std::to_string(kIdBigWavFromList1) + "\nanswer file " + list +
                              "\ncommand " + std::to_string(kIdBigWavFromListContext) + "\nclose\n",
                          "TZ=UTC");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    // The program's files have to be taken before the worker runs, since both write the same names
    // into the same folder.
    const auto byProgram = TakeOutputs(D);

    const std::string savedProgramDir = sys::ProgramDir();
    // The program directory is shared by the whole process, so it is put back after the two calls
    // for the tests that follow.
    sys::SetProgramDir(P);  // the same pair and trio lists
    EXPECT_EQ(CreateBigWave(list, false, false, 0.25f, 0.125f, 0.5f), 0);
    EXPECT_EQ(CreateBigWave(list, true, true, 0.25f, 0.125f, 0.5f), 0);
    sys::SetProgramDir(savedProgramDir);
    const auto byWorker = TakeOutputs(D);

    for (const char* name : kOutputs) {
        EXPECT_FALSE(byProgram.at(name).empty()) << name;
        EXPECT_EQ(byProgram.at(name), byWorker.at(name)) << name;
    }
    // Two pieces of 1.375 s and 2.375 s, each followed by 0.5 s of pause.
    EXPECT_EQ(byProgram.at("segs.wav").size(), 44u + 2 * (22000 + 8000 + 38000 + 8000));
    // The segment is on channel 2, bob, and the others follow in the order carol, alice. The third
    // context file therefore carries the label of channel 1, in1.
    EXPECT_NE(byProgram.at("segs-context.ctr").find("\tbob\tcarol/alice\n"), std::string::npos);
    EXPECT_NE(byProgram.at("segs-c03.ctr").find("\tin1\t"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
