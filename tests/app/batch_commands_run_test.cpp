// The real executable running batch commands from a UI script: each asks for
// its list with its own filter, and Cancel ends it with nothing done.
#include <gtest/gtest.h>

#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;
using testing::ProgramRun;

TEST(BatchCommandsRun, CreateTextDatabaseAsksForItsListAndCancelEndsIt) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const ProgramRun run = program.RunScript("answer cancel\ncommand " +
                                             std::to_string(kIdCreateTextDatabase) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.log.find("asked fileopen caption=\"\" filter=\"Transcription File "
                           "List(*.txt)|*.txt|All files(*,*)|*.*||\" answer=\"cancel\""),
              std::string::npos)
        << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("not handled"), std::string::npos) << run.log;
}

TEST(BatchCommandsRun, TheLabelListRowsStillAskWithTheirFilters) {
    const struct {
        int id;
        const char* filter;
    } rows[] = {
        {kIdMergeSegmentsFileList, "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdMergeLaughSegmentsFileList, "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdSaveCleanTextFileList, "list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||"},
        {kIdBatchLastSyllable, "File List(*.txt)|*.txt|All files(*,*)|*.*||"},
        {kIdBatchUtteranceSegmentation, "File List(*.txt)|*.txt|All files(*,*)|*.*||"},
    };
    std::string script;
    for (const auto& row : rows)
        script += "answer cancel\ncommand " + std::to_string(row.id) + "\n";
    ProgramCopy program(KELVORA_EXECUTABLE);
    const ProgramRun run = program.RunScript(script + "close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    // One question per command, in order.
    size_t at = 0;
    for (const auto& row : rows) {
        at = run.log.find("asked fileopen caption=\"\" filter=\"" + std::string(row.filter) + "\"",
                          at);
        ASSERT_NE(at, std::string::npos) << row.id << "\n" << run.log;
        ++at;
    }
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
}

}  // namespace
}  // namespace kelvora
