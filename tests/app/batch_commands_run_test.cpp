// The real executable running batch commands from a UI script: each asks for
// its list with its own filter under its own name, and Cancel ends it with
// nothing done.
#include <gtest/gtest.h>

#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;
using testing::ProgramRun;

// The reply is queued by the "answer cancel" line before the command that opens the dialog, since
// the script has no chance to answer once the question is up. The closing "close" line ends the
// program, so the run can return a status to check.
TEST(BatchCommandsRun, CreateTextDatabaseAsksForItsListAndCancelEndsIt) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const ProgramRun run = program.RunScript("answer cancel\ncommand " +
                                             std::to_string(kIdCreateTextDatabase) + "\nclose\n");
    // The log checks mean something only after a normal exit, so a bad status stops the test here
    // and prints the program's output.
    ASSERT_EQ(run.status, 0) << run.output;
    // Caption, filter and answer are matched as one string, so a right filter under another
    // command's caption does not pass. The adjacent literals join into one text, in which each
    // bar-separated pair is a description and its pattern.
    EXPECT_NE(run.log.find("asked fileopen caption=\"Create text database\" filter=\"Transcription "
                           "File "
                           "List(*.txt)|*.txt|All files(*,*)|*.*||\" answer=\"cancel\""),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("not handled"), std::string::npos) << run.log;
}

TEST(BatchCommandsRun, TheLabelListRowsStillAskWithTheirFilters) {
    const struct {
        int id;
        const char* caption;  // the menu entry's name
        const char* filter;
    } rows[] = {
        {kIdMergeSegmentsFileList, "Merge segments (file list)",
         "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdMergeLaughSegmentsFileList, "Merge laugh segments (file list)",
         "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdSaveCleanTextFileList, "Save clean text (file list)",
         "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdBatchLastSyllable, "Batch last syllable detection",
         "File List(*.txt)|*.txt|All files(*,*)|*.*||"},
        {kIdBatchUtteranceSegmentation, "Batch Utterance Segmentation",
         "File List(*.txt)|*.txt|All files(*,*)|*.*||"},
    };
    std::string script;
    // Every command gets its own cancel line just before it, so the answers and the questions stay
    // paired.
    for (const auto& row : rows)
        script += "answer cancel\ncommand " + std::to_string(row.id) + "\n";
    ProgramCopy program(KELVORA_EXECUTABLE);
    const ProgramRun run = program.RunScript(script + "close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    // One question per command, in order.
    size_t at = 0;
    for (const auto& row : rows) {
        // Three rows share one filter, so the caption is what tells their questions apart.
        // Searching from the last match rather than from the start of the log is what enforces the
        // order.
        at = run.log.find("asked fileopen caption=\"" + std::string(row.caption) + "\" filter=\"" +
                              row.filter + "\"",
                          at);
        // This has to stop the test before the increment below: npos plus one wraps to 0, and the
        // next row would then search the whole log again.
        ASSERT_NE(at, std::string::npos) << row.id << "\n" << run.log;
        ++at;
    }
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace kelvora
