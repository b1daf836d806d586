// The real executable cutting pieces from a crop list and mini waves from an
// utterance list, driven by a UI script: the files it writes are those the
// workers write in process.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "base/ui_codes.h"
#include "batch/batch_wave_fixture.h"
#include "batch/crop_list.h"
#include "batch/mini_files.h"
#include "support/program_run.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::MakeTone;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// Every file of a folder with its bytes.
std::map<std::string, std::string> FolderFiles(const std::string& folder) {
    // Files are keyed by bare name, so folders with different paths compare equal when names and
    // bytes match. The map also sorts them, as a directory is listed in no fixed order.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = TempFolder::Read(e.path().string());
    return files;
}

TEST(CropMiniFilesRun, ScriptRunsBothCommandsAsTheWorkersDo) {
    testing::RecordZeroGuard guard;
    // Names are computed from a time stamp in both runs, so the test process is set to UTC like
    // the program, which gets TZ=UTC.
    testing::TimeZone utc("UTC");
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string P = program.Path();
    const std::string stamp = "20200312-141503-250";
    ASSERT_TRUE(MakeTone(P + "in/" + stamp + ".wav", 20, 440));
    ASSERT_TRUE(MakeTone(P + "in/speech.wav", 20, 300));
    ASSERT_TRUE(MakeTone(P + "R/20200312/separated/" + stamp + "-c02.wav", 20, 500));
    // For the cut from 1.0 to 3.0 one label lies inside, at 1.2 to 1.8, and one behind it, at 3.5
    // to 3.9.
    program.Write("in/a.ctr", "/l/\tti\ttf\ttext1\na\t1.2\t1.8\tinside\na\t3.5\t3.9\tafter\n");
    // Each command has one folder for the program and one for the worker, so neither run can
    // overwrite or supply the other's files.
    for (const char* out : {"out-program/", "out-worker/", "wav-program/", "wav-worker/"})
        fs::create_directories(P + out);
    // The program reads from this file what the worker is given directly below, as wavOutDir and
    // wavOutFormat. The two must be kept the same.
    program.Write("config/config-kelvora.txt",
                  "[wavoutdir]\n" + P + "wav-program/\n[wavoutformat]\n1\n");

    // The three rows take different forms: an automatic name with the suffix x, a given name for a
    // source written without its extension, and a label file cut into another label file.
    const std::string rows =
        stamp + ".wav\t10\t12.5\tauto\tx\nspeech\t1\t2\tpiece1\n" + "a.ctr\t1.0\t3.0\tb.ctr\n";
    const std::string utterances =
        stamp + "-c02\t10.0\t12.0\tone\n" + stamp + "-c02\t1.0\t1.5\ttwo\n";
    // Both crop lists share these rows and the input folder and differ only in the output folder.
    const std::string cropList =
        program.Write("program-croplist.txt", P + "in\n" + P + "out-program\n" + rows);
    const std::string uttList = program.Write("uttlist.txt", P + "R\n" + utterances);
    const ProgramRun run =
        program.RunScript("answer file " + cropList + "\ncommand " +
                              std::to_string(kIdCropFilesFromList) + "\nanswer file " + uttList +
                              "\ncommand " + std::to_string(kIdCreateMiniWav) + "\nclose\n",
                          "TZ=UTC");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    BatchJob crop;
    crop.list = program.Write("worker-croplist.txt", P + "in\n" + P + "out-worker\n" + rows);
    ASSERT_EQ(CropFilesFromList(crop), 0);
    BatchJob mini;
    mini.list = program.Write("worker/uttlist.txt", P + "R\n" + utterances);
    mini.wavOutFormat = 1;
    mini.wavOutDir = P + "wav-worker/";
    // The mini waves go to the folder set in the job, as the utterance list names only the root of
    // the recordings.
    ASSERT_EQ(CreateMiniWavFiles(mini), 0);

    const auto cropped = FolderFiles(P + "out-program");
    EXPECT_EQ(cropped.size(), 3u);
    // The automatic name is the recording's time moved to the start of the piece: 14:15:03 plus 10
    // s is 14:15:13, with the milliseconds 250 kept and the suffix x added.
    EXPECT_EQ(cropped.count("20200312-141513-250-x.wav"), 1u);
    // Comparing the maps checks the set of names as well as the bytes, so an extra or a missing
    // file in either folder fails too.
    EXPECT_EQ(cropped, FolderFiles(P + "out-worker"));
    const auto minis = FolderFiles(P + "wav-program");
    EXPECT_EQ(minis.size(), 2u);
    // The utterance at 10.0 s gets its time the same way, and the channel c02 of its source stays
    // at the end of the name.
    EXPECT_EQ(minis.count("20200312-141513-250-c02.wav"), 1u);
    EXPECT_EQ(minis, FolderFiles(P + "wav-worker"));
}

}  // namespace
}  // namespace kelvora
