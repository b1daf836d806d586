// The real executable counting morae and label distributions from a UI
// script: its files equal what the workers write in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "batch/label_distribution.h"
#include "batch/mora_count.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

std::string CtrRow(const std::string& base, const std::string& ti, const std::string& tf,
                   const std::string& text1, const std::string& label2 = "",
                   const std::string& label4 = "") {
    // With text1 in column 4, the ten tabs put label2 in column 14, and the two after it put
    // label4 in column 16, leaving column 15 empty.
    return base + "\t" + ti + "\t" + tf + "\t" + text1 + std::string(10, '\t') + label2 + "\t\t" +
           label4 + "\t\n";
}

// A transcription list with Japanese text in CP932 and empty pause cells.
std::string MoraList(const TempFolder& tmp) {
    const std::string utf8 =
        tmp.Write("utf8.ctr",
                  "filebase\tti\ttf\ttext1\n"
                  "a_headset\t1.0\t2.5\tはい、(F "
                  "えー)\torig\t1.0\t2.5\t\t\tはい:\t1.5\t\tL1\tL2\tL3\tL4\tL5\t\t\n"
                  "a_egg\t3.0\t4.0\t<笑>そう^\torig\t3.0\t4.0\t\t\tそうですね\t1."
                  "0\t\tL1\tL2\tL3\tL4\tL5\t\t\n");
    // The conversion is done by the iconv command, so the test needs it on the machine. The quotes
    // keep a folder name with spaces in one piece.
    const std::string cmd = "iconv -f UTF-8 -t CP932 '" + utf8 + "' > '" + tmp / "list.ctr" + "'";
    // An ASSERT cannot be used in a function that returns a value, so a failed conversion is only
    // recorded here, and the caller stops on an empty list.
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return TempFolder::Read(tmp / "list.ctr");
}

TEST(CorpusCountingRun, MoraCountAndCountLabelsWriteWhatTheWorkersWrite) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    TempFolder own;
    const std::string mora = MoraList(own);
    ASSERT_FALSE(mora.empty());
    const std::string moraList = program.Write("data/mora/list.ctr", mora);
    // The second file's labels fall inside the first's: 2.0 to 2.5 lies within sp+ from 1.0 to
    // 5.0, and 7.0 to 8.5 within ds from 6.0 to 9.0. The row from 3.0 to 3.25 has neither text nor
    // label.
    program.Write("data/labels/FQZ-f.ctr", CtrRow("FQZ-f", "1.0", "5.0", "q", "sp+") +
                                               CtrRow("FQZ-f", "6.0", "9.0", "q", "ds"));
    program.Write("data/labels/FQZ-u.ctr", CtrRow("FQZ-u", "2.0", "2.5", "a", "", "nd") +
                                               CtrRow("FQZ-u", "3.0", "3.25", "") +
                                               CtrRow("FQZ-u", "7.0", "8.5", "a", "", "fu"));
    // The first line is the folder and the next one names the pair, first file before second. The
    // result is expected beside this list, as distribution.txt.
    const std::string pairs =
        program.Write("data/count/pairs.txt", program / "data/labels\nFQZ-f.ctr FQZ-u.ctr\n");
    const ProgramRun run = program.RunScript(
        "answer file " + moraList + "\ncommand " + std::to_string(kIdCountMora) + "\nanswer file " +
        pairs + "\ncommand " + std::to_string(kIdCountLabels) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    // In process, on copies of the same files.
    BatchJob job;
    // The worker gets the same converted bytes in a folder of its own, so its result cannot
    // overwrite the program's.
    job.list = own.Write("list.ctr", mora);
    ASSERT_EQ(CountMoraInList(job), 0);
    const std::string expectedMora = TempFolder::Read(own / "list-moracount.ctr");
    EXPECT_EQ(std::count(expectedMora.begin(), expectedMora.end(), '\n'), 3);  // header, 2 rows
    EXPECT_EQ(TempFolder::Read(program / "data/mora/list-moracount.ctr"), expectedMora);

    LabelTier first, second;
    ASSERT_EQ(first.ReadLabelFile(program / "data/labels/FQZ-f.ctr", 0, 0.0), 0);
    ASSERT_EQ(second.ReadLabelFile(program / "data/labels/FQZ-u.ctr", 0, 0.0), 0);
    // The two calls below share these tables: the pair goes in under index 0, and the call with -1
    // follows it. The output is read only after both.
    LabelDistribution tables;
    const std::string expected = own / "distribution.txt";
    ASSERT_EQ(CountLabelDistribution(tables, 0, first, second, expected), 0);
    ASSERT_EQ(CountLabelDistribution(tables, -1, first, second, expected), 0);
    // The totals are 2.5 - 2.0 = 0.5 s and 8.5 - 7.0 = 1.5 s. The unlabelled quarter second adds
    // to neither, or 0.750 would appear. This also guards against two equal but wrong files.
    EXPECT_NE(TempFolder::Read(expected).find("\ttotal\t0.500\t1.500\t"), std::string::npos);
    EXPECT_EQ(TempFolder::Read(program / "data/count/distribution.txt"),
              TempFolder::Read(expected));
}

}  // namespace
}  // namespace kelvora
