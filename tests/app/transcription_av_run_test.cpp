// The real executable running the transcription list tools and opening an
// audio-video recording from a UI script, and the start-up's installation of
// their workers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "batch/batch_job.h"
#include "batch/transcription_lists.h"
#include "installed_workers_fixture.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::InstalledWorkers;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// Two label files and their list in `folder`lab/, and a folder for the split.
void WriteTranscriptionFixture(const TempFolder& folder) {
    const std::string header = "x\tti\ttf\ttext1\r\n";
    folder.Write("lab/a.ctr", header + "a\t1.5\t1.8\thai\r\na\t2.0\t2.4\tiie\r\n");
    folder.Write("lab/b.ctr", header + "b\t3.0\t3.5\tsou\r\n");
    folder.Write("lab/list.txt", "a.ctr\nb.ctr\n");
    // The folder is made ahead of time because the checks read the split's output files from it.
    fs::create_directories(folder / "lab/filebase");
}

// Runs both tools in the executable and again in this process on a second copy of the files, then
// compares what the two runs wrote.
TEST(TranscriptionListsRun, BigTranscriptionThenSplitEqualTheJobsInProcess) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    WriteTranscriptionFixture(program);
    const std::string lab = program / "lab/";
    // Each "answer file" line comes before the command that uses it. The second answer names
    // list-listout.ctr, which the first command makes from list.txt, so the two commands cannot
    // change places.
    const ProgramRun run = program.RunScript(
        "answer file " + lab + "list.txt\ncommand " + std::to_string(kIdCreateBigTranscription) +
        "\nanswer file " + lab + "list-listout.ctr\ncommand " +
        std::to_string(kIdSplitTranscriptionList) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    // The same two jobs in this process, on a copy of the files.
    TempFolder here;
    WriteTranscriptionFixture(here);
    BatchJob job;
    job.list = here / "lab/list.txt";
    LabelTier scratch;
    ASSERT_EQ(CreateBigTranscription(job, scratch), 0);
    const fs::path old = fs::current_path();
    // The split job gets a bare file name, which resolves against the current folder. That folder
    // belongs to the whole process, so it is saved before and put back after.
    fs::current_path(here / "lab");
    BatchJob split;
    split.list = "list-listout.ctr";
    // EXPECT rather than ASSERT: an ASSERT would return from the test on failure and leave later
    // tests in the wrong current folder.
    EXPECT_EQ(SplitTranscriptionList(split, scratch), 0);
    fs::current_path(old);

    for (const char* file : {"list-listout.ctr", "filebase/a-.ctr", "filebase/b-.ctr"}) {
        const std::string made = TempFolder::Read(lab + file);
        // Two empty results would compare as equal, so each file must also have content.
        EXPECT_FALSE(made.empty()) << file;
        EXPECT_EQ(made, TempFolder::Read(here / "lab/" + std::string(file))) << file;
    }
    // Pins a number that the comparison alone cannot: the row at 1.5 to 1.8 s in a.ctr comes out
    // as 0.5 to 0.8 s, one second earlier.
    EXPECT_NE(TempFolder::Read(lab + "filebase/a-.ctr").find("\t0.5000\t0.8000\t"),
              std::string::npos);
}

// The side files of a recording "rec/r" and the tone sox made for it.
std::vector<int16_t> WriteAvRecording(const TempFolder& folder) {
    fs::create_directories(folder / "rec");
    const std::string raw = folder / "rec/r-audio.raw";
    // The .raw output has no header: 2 s at 16000 samples a second is 32000 samples, or 64000
    // bytes. Error text is discarded, so only the exit status shows a failure.
    const std::string sox =
        "sox -n -r 16000 -b 16 -e signed -L '" + raw + "' synth 2 sine 300 2>/dev/null";
    EXPECT_EQ(std::system(sox.c_str()), 0);
    folder.Write("rec/r-vad.txt", "frame vad\n0 1\n1 1\n");
    // The 160 in the second row is the sample offset at which the test below expects the loaded
    // audio to start.
    folder.Write("rec/r-audio.txt", "1 0\n2 160\n");
    // Three rows, matching the faceCount of 3 expected below.
    folder.Write("rec/r-face.txt", "0\t1.5\t1\t2\n10\t2.5\t3\t4\n20\t3\t5\t6\n");
    for (const char* side : {"rec/r-delta.txt", "rec/r-smooth.txt"})
        folder.Write(side, "0.1 x\n0.2 x\n0.3 x\n");
    folder.Write("rec/r-vadraw.txt", "0 0\n1 0\n1 1\n");
    folder.Write("rec/r-vadvideo.txt", "0\n1\n1\n");
    // The last row, with end time 0 and no text, is the closing row; the tests expect only the two
    // rows before it to be loaded.
    folder.Write("rec/r-vad.ctr",
                 "x\tti\ttf\ttext1\nr\t0.5\t1.0\thai\nr\t1.2\t1.6\tiie\nr\t1.7\t0\t\n");
    const std::string bytes = TempFolder::Read(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(AvDataRun, OpenAvDataLoadsTheAudioAndTheVoiceActivityTier) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::vector<int16_t> file = WriteAvRecording(program);
    program.Write("config/config-kelvora.txt", "[load parameters]\n0\n");
    const std::string T = program.Path();
    // Opens the recording by its raw audio file, waits until the program is idle, then saves the
    // audio and the label tier so that both can be checked from outside.
    const ProgramRun run = program.RunScript(
        "answer file " + T + "rec/r-audio.raw\ncommand " + std::to_string(kIdOpenAvData) +
        "\nwait-idle\nanswer file " + T + "o.wav\ncommand " + std::to_string(kIdSaveWav) +
        "\nanswer file " + T + "o.ctr\ncommand " + std::to_string(kIdSaveLabel) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    // The recording's frames start 160 samples into the file (k = 1); the rest
    // is read to its end.
    const std::string wave = TempFolder::Read(T + "o.wav");
    // A 44-byte WAV header and 32000 two-byte samples. This must hold before the copy below, which
    // reads exactly that many bytes after the header.
    ASSERT_EQ(wave.size(), 44u + 2 * 32000u) << run.log;
    std::vector<int16_t> saved(32000);
    std::memcpy(saved.data(), wave.data() + 44, saved.size() * 2);
    // Compares 32000 - 160 = 31840 samples. The saved wave is still 32000 long, so its last 160
    // samples are not compared here.
    EXPECT_TRUE(std::equal(file.begin() + 160, file.end(), saved.begin()));
    // The voice-activity tier without its closing row, in the recording's folder.
    const std::string tier = TempFolder::Read(T + "o.ctr");
    // rfind with position 0 matches only at the start of the text, so the tier must begin with the
    // folder and a tab.
    EXPECT_EQ(tier.rfind(T + "rec/\t", 0), 0u) << tier;
    EXPECT_NE(tier.find("r\t0.5000\t1.0000\thai"), std::string::npos) << tier;
    EXPECT_NE(tier.find("r\t1.2000\t1.6000\tiie"), std::string::npos) << tier;
    EXPECT_EQ(tier.find("1.7000"), std::string::npos) << tier;
}

TEST_F(InstalledWorkers, TranscriptionAndAvDataCommandsAreEnabledAndOpenTheRecording) {
    for (int id : {kIdOpenAvData, kIdCreateBigTranscription, kIdConcatenateTextFileList,
                   kIdSplitTranscriptionList, kIdProcessAvVadAsrList, kIdProcessAVadAsrList,
                   kIdProcessVVadAsrList})
        EXPECT_TRUE(frame->QueryMenuItem(id).enabled) << id;

    TempFolder tmp;
    WriteAvRecording(tmp);
    // The worker is called directly here, without a file dialog, so the test sets the folder
    // itself and passes the recording's path without the "-audio.raw" ending.
    myFeatExtr[0].wavDir = tmp / "rec/";
    GetFileCommandWorkers().openAvVadData(tmp / "rec/r");
    EXPECT_EQ(myFeatExtr[0].nstotal, 32000);
    EXPECT_EQ(myFeatExtr[0].options.avBlock.faceCount, 3);
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_EQ(labelTiers[0].readPath, tmp / "rec/r-vad.ctr");
    EXPECT_EQ(labelTiers[0].nLabels, 2);
    // The tier count is shared by the process; setting it to 0 keeps this test's tier from showing
    // up in later ones.
    nLabelTiers = 0;
}

}  // namespace
}  // namespace kelvora
