// The real executable running the label-list tools and the reflection batch
// from a UI script, and the start-up's installation of their workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "batch/batch_job.h"
#include "batch/label_list_tools.h"
#include "batch/label_reflection.h"
#include "installed_workers_fixture.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"
#include "view/list_job_wait.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::InstalledWorkers;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

// Fourteen tab-separated columns. Each row written below needs as many cells, empty ones included,
// or its labels would slip out of the last two columns.
constexpr char kHeader[] =
    "x\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\t"
    "dur\tls_dur\tlabel1\tlabel2\r\n";

// Source and target label files in three folders, the reflection list, and
// a clean-text list, in `folder`.
void WriteLabelListFixture(const TempFolder& folder) {
    // The lists hold full paths built from the folder, so the fixture can be written into two
    // folders whose jobs do not touch each other's files.
    const std::string T = folder.Path();
    folder.Write("src/a.ctr", std::string(kHeader) +
                                  "a\t0.0\t1.0\thai\t\t0\t0\t0\t1\t\t1\t1\tyes\tY\r\n"
                                  "a\t1.0\t2.0\tiie\t\t0\t0\t1\t2\t\t1\t1\tno\tN\r\n");
    // The first target segment, 0.8 to 1.5, overlaps "hai" for 0.2 s and "iie" for 0.5 s; the
    // second, 3.0 to 4.0, meets no source segment.
    folder.Write("tgt/a.ctr", std::string(kHeader) +
                                  "a\t0.8\t1.5\tsou\t\t0\t0\t0\t1\t\t1\t1\told\t\r\n"
                                  "a\t3.0\t4.0\tne\t\t0\t0\t0\t1\t\t1\t1\told\t\r\n");
    // No fixture file is written into this folder, so Write() does not bring it into being.
    fs::create_directories(folder / "out");
    // Three folder lines for source, target and result, then one row with a file name for each of
    // them: the result is out/b.ctr.
    folder.Write("reflect.txt", T + "src\n" + T + "tgt\n" + T + "out\na.ctr\ta.ctr\tb.ctr\n");
    folder.Write("clean.txt", "sep=,\n" + T + "src\na.ctr\n");
}

TEST(LabelListsRun, ReflectionBatchAndCleanTextEqualTheJobsInProcess) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    WriteLabelListFixture(program);
    const std::string T = program.Path();
    const ProgramRun run = program.RunScript(
        "answer file " + T + "reflect.txt\ncommand " +
        std::to_string(kIdReflectSegmentLabelsBatch) + "\nanswer file " + T +
        "clean.txt\ncommand " + std::to_string(kIdSaveCleanTextFileList) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    // The same jobs run here by direct calls on a second copy of the fixture, which gives the
    // files to compare with.
    TempFolder here;
    WriteLabelListFixture(here);
    BatchJob job;
    job.list = here / "reflect.txt";
    ASSERT_EQ(ReflectSegmentLabelsBatch(job), 0);
    job.list = here / "clean.txt";
    ASSERT_EQ(SaveCleanTextList(job), 0);

    const std::string reflected = TempFolder::Read(T + "out/b.ctr");
    EXPECT_EQ(reflected, TempFolder::Read(here / "out/b.ctr"));
    // Two empty results would compare equal too, so the content is checked as well: the target
    // keeps its own text and takes over labels.
    EXPECT_NE(reflected.find("\tsou\t"), std::string::npos) << reflected;
    EXPECT_NE(reflected.find("\tno\tN\t"), std::string::npos) << reflected;  // the second source's
    const std::string clean = TempFolder::Read(T + "src/a-cleantext.txt");
    // The separator from the list's "sep=," line follows each text, and each segment has its own
    // line.
    EXPECT_EQ(clean, "hai,\niie,\n");
    EXPECT_EQ(clean, TempFolder::Read(here / "src/a-cleantext.txt"));
}

TEST(LabelListsRun, ShiftLabelTimesCutsTheListedFileAndShowsItsProgress) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    WriteLabelListFixture(program);
    const std::string T = program.Path();
    // The row gives the input, the range from 0.5 to 3 and the output. Times are counted from the
    // start of the range, so "iie" at 1.0 to 2.0 becomes 0.5 to 1.5.
    program.Write("lists/x-labeltimeshift.txt", T + "src/a.ctr\t0.5\t3\t" + T + "cut.ctr\n");
    const ProgramRun run =
        program.RunScript("answer file " + T + "lists/x-labeltimeshift.txt\ncommand " +
                          std::to_string(kIdShiftLabelTimes) + "\ndump " + T + "dump.txt\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    const std::string cut = TempFolder::Read(T + "cut.ctr");
    EXPECT_NE(cut.find("a\t0.5000\t1.5000\tiie"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("hai"), std::string::npos) << cut;  // starts before the range
    // The job's count replaces its last "1/1".
    EXPECT_NE(TempFolder::Read(T + "dump.txt").find("status\t1 written, 0 skipped, 0 failed\n"),
              std::string::npos);
}

TEST_F(InstalledWorkers, LabelListCommandsAreEnabled) {
    for (int id : {kIdShiftLabelTimes, kIdMergeSegmentsFileList, kIdMergeLaughSegmentsFileList,
                   kIdSaveCleanTextFileList, kIdBatchLastSyllable, kIdReflectSegmentLabelsBatch})
        EXPECT_TRUE(frame->QueryMenuItem(id).enabled) << id;
}

TEST_F(InstalledWorkers, ReflectSegmentLabelsFillsTheCurrentTierOnly) {
    ui::ScriptedResponder responder;
    ui::InstallResponder(&responder);
    // Both tiers get one label over the same second, so the source segment matches the target
    // segment in full.
    for (LabelTier* tier : {&labelTiers[0], &labelTiers[1]}) {
        tier->CreateNew("t", "", 0.0, 4);
        tier->InsertLabel(0.0f, 1.0f, 0, "t");
    }
    // Index 1 is the column the command is expected to copy; different texts show whether and in
    // which direction it went.
    labelTiers[0].labelColumns[0][1] = "src";
    labelTiers[1].labelColumns[0][1] = "old";
    nLabelTiers = 2;

    curLabelTier = 0;  // the first: refused with a box
    ASSERT_TRUE(view->Commands().Dispatch(kIdReflectSegmentLabels));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Select another label tier!");
    EXPECT_EQ(labelTiers[1].labelColumns[0][1], "old");

    curLabelTier = 1;
    ASSERT_TRUE(view->Commands().Dispatch(kIdReflectSegmentLabels));
    // The job has to end before the labels are read, since the command may return while it is
    // still running.
    testing::WaitForListJob();
    // Still the one question from the refused attempt: the second command asked nothing.
    EXPECT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(labelTiers[1].labelColumns[0][1], "src");
    EXPECT_EQ(labelTiers[1].modified, 0);
    // The responder lives on this test's stack, so it is taken out before the function returns and
    // the pointer goes stale.
    ui::InstallResponder(nullptr);
    // The tiers and their counts outlive the test; they are emptied so that the next test does not
    // start with these labels.
    nLabelTiers = curLabelTier = 0;
    labelTiers[0].Free();
    labelTiers[1].Free();
}

}  // namespace
}  // namespace kelvora
