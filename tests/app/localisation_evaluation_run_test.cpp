// The real executable running "Evaluate sound interval detection" and
// "Evaluate head orientation estimation" over their lists: each line names a
// reference label file, a detection (label file or direction lines) and the
// speaker code, and the scores are appended to "vad-results.txt" and
// "headdir-results.txt" in the working folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

struct Label {
    float ti, tf;
    std::string label1, label2;  // the target-direction code and the speaker code
};

// A ".ctr" label file `name` of the labels in the program folder; its path.
std::string LabelFile(const ProgramCopy& program, const std::string& name,
                      const std::vector<Label>& labels) {
    LabelTier tier;
    tier.CreateNew(name, program.Path(), 0.0, 64);
    for (const Label& l : labels) {
        const int i = tier.nLabels;
        tier.InsertLabel(l.ti, l.tf, i, name);
        tier.labelColumns[i] = {"", l.label1, l.label2, "", "", ""};
    }
    std::string path = program / (name + ".ctr");
    EXPECT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    tier.Free();
    return path;
}

TEST(LocalisationEvaluationRun, BothEvaluationsAppendTheirScoresForEachListLine) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    // Intervals: 2 s of reference speech of speaker 2, 1 s of it detected, and
    // 2.6 s of false alarm between the two references (margins kept).
    const std::string ref = LabelFile(program, "ref", {{1, 2, "", "2"}, {5, 6, "", "2"}});
    const std::string det = LabelFile(program, "det", {{1.5f, 5.5f, "", "2"}});
    const std::string vadList =
        program.Write("eval-batch-vad.txt", ref + " " + det + " 2\n" + ref + " " + det + "\n");
    // Head orientation: the directions of person 7 within each label are
    // averaged (350 and 10 wrap to 0; 30 alone).
    const std::string heads = LabelFile(program, "heads", {{1, 2, "13", "7"}, {5, 6, "8", "7"}});
    const std::string dir = program.Write("dir.txt",
                                          "7 1.5 350 0 0 0 0\n7 2.0 10 0 0 0 0\n"
                                          "7 5.5 30 0 0 0 0\n7 6.5 0 0 0 0 0\n");
    const std::string headList =
        program.Write("eval-batch-headdir.txt", heads + " " + dir + " 7\n");

    const ProgramRun run = program.RunScript(
        "answer file " + vadList + "\ncommand " +
        std::to_string(kIdEvaluateSoundIntervalDetection) + "\nanswer file " + headList +
        "\ncommand " + std::to_string(kIdEvaluateHeadOrientation) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    // One row per line; the line without a code keeps every speaker.
    EXPECT_EQ(TempFolder::Read(program / "vad-results.txt"),
              ref + "\t" + det + "\t2\t2.000\t1.000\t2.600\n" + ref + "\t" + det +
                  "\t-1\t2.000\t1.000\t2.600\n");
    EXPECT_EQ(TempFolder::Read(program / "headdir-results.txt"),
              "7\t1.000\t2.000\t180.0\t180\t0.0\n"
              "7\t5.000\t6.000\t30.0\t-45\t30.0\n");
}

}  // namespace
}  // namespace kelvora
