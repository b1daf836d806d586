// The text and label database commands in the real executable: a UI script
// creates a text database, compares edited label files with it and merges
// two label databases into it; the files equal those of the same jobs run
// in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/batch_workers.h"
#include "app/main_menu.h"
#include "base/ui_codes.h"
#include "batch/database_fixtures.h"
#include "batch/label_database.h"
#include "batch/text_database.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::CtrRow;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;
using testing::ViewTest;
using testing::WriteSjis;

// Runs create, compare and merge twice, first through the program's menu commands and then by
// direct calls, and expects the same bytes. The jobs form a chain: the table made by the first is
// the second input of the compare and the text database of the merge.
TEST(TextDatabasesRun, CreateCompareAndMergeFromAScriptEqualTheInProcessRuns) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string k = "conv0001_spk1A";
    WriteSjis(program, "corpus/" + k + ".ctr",
              "folder\n" + CtrRow(k, "0.000", "1.000", "はい", "a") +
                  CtrRow(k, "1.000", "2.000", "表です", "b") +
                  CtrRow(k, "3.000", "4.000", "そう", "c"));
    const std::string corpus = program.Write("corpus/corpus.txt", k + ".ctr\n");
    // Against the corpus, the second label has the same times but another text, the third is gone,
    // and a new one lies in the gap from 2.000 to 3.000.
    WriteSjis(program, "edit/" + k + "-ed.ctr",
              "folder\n" + CtrRow(k, "0.000", "1.000", "はい", "a") +
                  CtrRow(k, "1.000", "2.000", "表でした", "b") +
                  CtrRow(k, "2.200", "2.800", "ええ", ""));
    const std::string edited = program.Write("edit/edited.txt", k + "-ed.ctr\n");
    // No output name is passed for this table or for the comparison; both follow from the list's
    // name, corpus.txt giving corpus-text.tab and edited.txt giving edited-diff.tab. The merged
    // file is named in the merge settings instead.
    const std::string table = program / "corpus/corpus-text.tab";
    const char* labelHeader = "filebase\tti\ttf\tlabel\tlabeler\terrorflag\tfilename\n";
    program.Write("corpus/l1.tab", labelHeader + k + "\t0.000\t1.000\tyes\tx\n");
    program.Write("corpus/l2.tab", labelHeader + k + "\t1.000\t2.000\tno\ty\n");
    program.Write("corpus/labels.txt",
                  program / "corpus/l1.tab" + "\n" + program / "corpus/l2.tab");
    const std::string merge =
        program.Write("corpus/mergedatabase.txt",
                      "[input text database]\n" + table + "\n[input label database list]\n" +
                          program / "corpus/labels.txt" + "\n[output database]\n" +
                          program / "corpus/merged.tab" + "\n");

    // Answers are queued ahead of the command that asks for them, in the order of its dialogs: the
    // compare takes the edited list first and the table second. The script waits for the merge's
    // final status before closing, so the program does not leave with that file unfinished.
    const ProgramRun run = program.RunScript(
        "answer file " + corpus + "\ncommand " + std::to_string(kIdCreateTextDatabase) +
        "\nanswer file " + edited + "\nanswer file " + table + "\ncommand " +
        std::to_string(kIdCompareTextDatabase) + "\nanswer file " + merge + "\ncommand " +
        std::to_string(kIdMergeDatabases) +
        "\nwait-status \"Finished merging database.\" 2000\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    // The contents are kept in memory because the direct calls below write to the same paths.
    const std::string created = TempFolder::Read(table);
    const std::string diff = TempFolder::Read(program / "edit/edited-diff.tab");
    const std::string merged = TempFolder::Read(program / "corpus/merged.tab");
    // Four line ends: one for each of the three corpus labels and one more line.
    EXPECT_EQ(std::count(created.begin(), created.end(), '\n'), 4) << created;
    EXPECT_NE(diff.find("\t-4\tconv0001_spk1A-ed\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find("\t-1\tconv0001_spk1A-ed\n"), std::string::npos) << diff;
    // A line has to end in l1 and l2, the base names of the two label databases in the order of
    // their list.
    EXPECT_NE(merged.find("\tl1\tl2\n"), std::string::npos) << merged;

    // The same jobs in this process.
    for (const std::string& made :
         {table, program / "edit/edited-diff.tab", program / "corpus/merged.tab"})
        fs::remove(made);
    // One tier serves all three jobs, so each has to cope with what the one before left in it.
    auto tier = std::make_unique<LabelTier>();
    BatchJob create;
    create.list = corpus;
    // This has to come first, since the table was just removed and both later jobs read it.
    ASSERT_EQ(CreateTextDatabase(*tier, create), 0);
    EXPECT_EQ(TempFolder::Read(table), created);
    BatchJob compare;
    compare.list = edited;
    compare.second = table;
    ASSERT_EQ(CompareTextDatabase(*tier, compare), 0);
    EXPECT_EQ(TempFolder::Read(program / "edit/edited-diff.tab"), diff);
    BatchJob mergeJob;
    mergeJob.list = merge;
    ASSERT_EQ(MergeDatabases(*tier, mergeJob), 0);
    EXPECT_EQ(TempFolder::Read(program / "corpus/merged.tab"), merged);
}

// Whether these menu items are enabled depends on a worker being installed for them, so the same
// ids are queried before and after the installation.
TEST_F(ViewTest, TheDatabaseCommandsAreEnabledOnceInstalled) {
    frame->SetMenu(MainMenuBar());
    const int ids[] = {kIdCreateTextDatabase,  kIdCompareTextDatabase,        kIdUpdateTextDatabase,
                       kIdCreateLabelDatabase, kIdCreateEmptyLabelFiles,      kIdSplitLabelFiles,
                       kIdMergeDatabases,      kIdSortDatabaseByDialoguePairs};
    for (int id : ids) EXPECT_FALSE(frame->QueryMenuItem(id).enabled) << id;
    InstallBatchCommandWorkers();
    for (int id : ids) EXPECT_TRUE(frame->QueryMenuItem(id).enabled) << id;
    // Marked disabled in the menu; a script's command still reaches its worker.
    EXPECT_FALSE(frame->QueryMenuItem(kIdAddLabelToDatabase).enabled);
    EXPECT_TRUE(GetBatchCommandWorkers().addLabelToDatabase);
    // The installed workers would outlive this test, so both sets are emptied for the tests that
    // follow.
    SetBatchCommandWorkers({});
    SetAnalysisCommandWorkers({});
}

}  // namespace
}  // namespace kelvora
