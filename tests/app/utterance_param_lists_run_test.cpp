// The utterance-list tools in the real executable: a UI script segments a
// list of waves whose parameter files an "-outff" run wrote, then sorts a
// parameter table; the files equal those of the same jobs run in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "app/batch_workers.h"
#include "app/main_menu.h"
#include "base/ui_codes.h"
#include "batch/utterance_param_lists.h"
#include "platform/sys/process.h"
#include "support/program_run.h"
#include "support/time_zone.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::DumpedStatus;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;
using testing::ViewTest;

int RunTool(const std::vector<std::string>& argv, const std::string& folder = "") {
    return sys::RunAndWait(argv, folder);
}

// The executable's results are read into strings first; the same jobs then run in this process on
// the same files and must reproduce those strings.
TEST(UtteranceParamListsRun, SegmentationAndSortFromAScriptEqualTheInProcessRuns) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string wav = program / "data/wav/";
    fs::create_directories(wav);
    fs::create_directories(program / "data/param");
    const std::string e = program / "e.wav", speech = program / "speech.wav";
    ASSERT_EQ(RunTool({"espeak-ng", "-w", e, "good morning"}), 0);
    // Padding a second of silence and then keeping the first second gives exactly 1 s, however
    // long the spoken words are. With -R sox uses repeatable random numbers, so its dither does
    // not vary between runs.
    ASSERT_EQ(RunTool({"sox", "-R", e, "-r", "16000", "-b", "16", "-c", "1", speech, "pad", "0",
                       "1", "trim", "0", "1"}),
              0);
    // One name carries a date and time, the other does not, so both kinds go through the
    // segmentation.
    for (const std::string base : {"20200312-141503-250", "plain"}) {
        // A second of silence on each side makes a 3 s wave with the speech in the middle.
        ASSERT_EQ(RunTool({"sox", "-R", speech, wav + base + ".wav", "pad", "1", "1"}), 0);
        // The stored parameters, as a command-line run writes them.
        ASSERT_EQ(RunTool({"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                           "QT_QPA_PLATFORM=offscreen", "KELVORA_AUDIO=null", program / "kelvora",
                           wav + base + ".wav", "-outff", program / "data/param"}),
                  0);
    }
    // The first line of the list is the folder, and the names after it are relative to that
    // folder.
    const std::string list =
        program.Write("data/wav/list.txt", wav + "\n20200312-141503-250.wav\nplain.wav\n");
    // The row at 3.0 s stands before the one at 1.0 s, so the sort has to swap them.
    const std::string table = program.Write(
        "data/x-param.txt", "h\nf\t1\t2\tx\ty\tz\tA\t3.0\t3.2\nf\t1\t2\tx\ty\tz\tA\t1.0\t1.5\n");

    // The dump sits between the two commands so that it catches the status left by the
    // segmentation, before the sort runs. The time zone is fixed because the expected global time
    // is worked out from the file name in UTC.
    const ProgramRun run = program.RunScript(
        "answer file " + list + "\ncommand " + std::to_string(kIdBatchUtteranceSegmentation) +
            "\ndump seg.txt\nanswer file " + table + "\ncommand " +
            std::to_string(kIdSortParamFiles) + "\nclose\n",
        "TZ=UTC");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    EXPECT_EQ(DumpedStatus(TempFolder::Read(program / "seg.txt")), "2/2");
    const std::string dated = TempFolder::Read(wav + "20200312-141503-250-autoseg.ctr");
    const std::string plain = TempFolder::Read(wav + "plain-autoseg.ctr");
    const std::string sorted = TempFolder::Read(program / "data/x-param-sort.txt");
    // 20200312-141503-250 is 14:15:03.250 on 12 March 2020, which in UTC is 1584022503.25 s since
    // 1970.
    EXPECT_EQ(dated.rfind("#globaltime\t1584022503.2500\nfilebase\tti\ttf\t\t\tglobal_ti\t", 0), 0u)
        << dated;
    // Three lines: the global time, the column headings and a single segment for the one stretch
    // of speech.
    EXPECT_EQ(std::count(dated.begin(), dated.end(), '\n'), 3) << dated;
    // Two columns are added, for the gap to the row before and to the row after, with -10000 where
    // there is no such row. The gap between 1.5 and 3.0 is expected as 1.490, not 1.500.
    EXPECT_EQ(sorted,
              "h\t-10000\t-10000\n"
              "f\t1\t2\tx\ty\tz\tA\t1.0\t1.5\t-10000\t1.490\n"
              "f\t1\t2\tx\ty\tz\tA\t3.0\t3.2\t1.490\t-10000\n");

    // The same jobs in this process.
    testing::TimeZone tz("UTC");
    // The record is shared by the process, so it is initialised before the job runs.
    InitFeatExtr(myFeatExtr[0]);
    // Both runs write to the same paths. Without removing the program's files, a job that wrote
    // nothing would still pass by being compared with them.
    fs::remove(wav + "plain-autoseg.ctr");
    fs::remove(wav + "20200312-141503-250-autoseg.ctr");
    fs::remove(program / "data/x-param-sort.txt");
    BatchJob segment;
    segment.list = list;
    ASSERT_EQ(BatchUtteranceSegmentation(segment), 0);
    EXPECT_EQ(TempFolder::Read(wav + "20200312-141503-250-autoseg.ctr"), dated);
    EXPECT_EQ(TempFolder::Read(wav + "plain-autoseg.ctr"), plain);
    BatchJob sort;
    sort.list = table;
    ASSERT_EQ(SortUtteranceParams(sort), 0);
    EXPECT_EQ(TempFolder::Read(program / "data/x-param-sort.txt"), sorted);
}

TEST_F(ViewTest, TheUtteranceListToolsAreEnabledOnceInstalled) {
    frame->SetMenu(MainMenuBar());
    const int ids[] = {kIdBatchUtteranceSegmentation, kIdUtteranceParamsOfList,
                       kIdUtteranceParamsOfListLoadParam, kIdUtteranceParamsOfLists};
    // Checking the disabled state first shows that the installation, and not the menu itself,
    // enables the items.
    for (int id : ids) EXPECT_FALSE(frame->QueryMenuItem(id).enabled) << id;
    InstallBatchCommandWorkers();
    for (int id : ids) EXPECT_TRUE(frame->QueryMenuItem(id).enabled) << id;
    EXPECT_TRUE(GetBatchCommandWorkers().sortParamFiles);  // no menu item
    // The workers outlive the test, so they are emptied again; otherwise a later test that expects
    // disabled items would find them enabled.
    SetBatchCommandWorkers({});
    SetAnalysisCommandWorkers({});
}

}  // namespace
}  // namespace kelvora
