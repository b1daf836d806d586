/*
 * Runs the breathiness evaluation end to end on a recording made with sox, then tallies the signal
 * that run left loaded. The label files, the signal list and the condition list are written first;
 * the reports appear in the current folder and are read back from there. The label tiers are
 * program-wide, so the second part works on the labels loaded by the first, and they are freed at
 * the end.
 */
#include "analysis/evaluate/breathy_evaluation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/new_record.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// getline drops the line ends and gives no extra entry for a final newline, so an empty last entry
// means that the text ends with a blank line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A one-second recording with utterance and reference labels, evaluated with
// one condition from a temporary working folder.
TEST(BreathyEvaluation, ListRunWritesSummaryAndHistogramsAndTheSingleSignalTallyAddsUp) {
    TempFolder tmp;
    // The reports are written to relative names, so the process moves into the temporary folder
    // and must return before the test ends.
    auto old = std::filesystem::current_path();
    std::filesystem::create_directories(tmp.Path() + "work");
    std::filesystem::create_directories(tmp.Path() + "wav");
    std::filesystem::current_path(tmp.Path() + "work");
    // -R makes sox repeat its random sequence, so the noise is the same on each run.
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", "-n", "-r", "16000", "-b", "16",
                               tmp.Path() + "wav/u1.wav", "synth", "1", "pinknoise", "vol", "0.3"}),
              0);
    tmp.Write("wav/u1.ctr", "u1\t0.0\t1.0\tutterance\n");
    tmp.Write("wav/u1-vq.ctr", "u1\t0.1\t0.5\tb\nu1\t0.5\t0.7\tm\n");
    std::string list = tmp.Write("p-list.txt", tmp.Path() + "wav\nu1\n");
    std::string cond = tmp.Write("breathy-analcond-a.txt", "header\nc1 0.5 4 -20 0 0 0 0 0 0\n");
    auto rec = testing::NewRecord(100, 1);

    ASSERT_EQ(EvaluateBreathyDetection(*rec, list, cond), 0);
    EXPECT_EQ(nLabelTiers, 2);
    EXPECT_NE(rec->breathpow[50], -10000);  // measured by the voice-quality analysis
    // The condition fields are stored as scaled integers: 0.5 becomes 500 (times 1000), 4 becomes
    // 400 and -20 becomes -2000 (both times 100).
    EXPECT_EQ(rec->breathyConfig.f1f3synThreshold, 500);
    EXPECT_EQ(rec->breathyConfig.breathpowWeight, 400);
    EXPECT_EQ(rec->breathyConfig.breathpowThreshold, -2000);
    auto summary = Lines(TempFolder::Read("breathy_detsummary.txt"));
    ASSERT_EQ(summary.size(), 11u);
    EXPECT_EQ(summary[0], "anal_cond\tF1F3syn\tw_breathpow\tbreathpow");
    EXPECT_EQ(summary[1], "\t0.500\t4.00\t-20");
    EXPECT_EQ(summary[2], "\tb\tbv\tb?\tmodal\tfric\taspcons\tnasal\trough\tno label");
    // Just the start of this line is compared, because the rest depends on what was measured in
    // the noise.
    EXPECT_EQ(summary[3].rfind("u1\t", 0), 0u);
    // "b": frames 12 .. 47; "m": frames 52 .. 67.
    EXPECT_EQ(summary[4], "\t36\t0\t0\t16\t0\t0\t0\t0\t0");
    EXPECT_EQ(summary[5], "\ta\tw\tb\tbv\twv\thwv\ta?\tw?\tb?\tbv?\tno label");
    EXPECT_EQ(summary[9], "total number of segments\t0\t0\t1\t0\t0\t0\t0\t0\t0\t0\t");
    EXPECT_EQ(summary[10], "");
    auto histograms = Lines(TempFolder::Read("breathy_histograms.txt"));
    ASSERT_EQ(histograms.size(), 2u + 4 * 23 + 1);
    EXPECT_EQ(histograms[2], "F1F3syn\tb\tbv\tb?\tmodal\tfric\taspcons\tnasal\trough\tno label");
    EXPECT_EQ(histograms[25], "F3power\tb\tbv\tb?\tmodal\tfric\taspcons\tnasal\trough\tno label");

    // The loaded signal is tallied into condition index 1 and reported with index 0.
    ASSERT_EQ(TallyLoadedSignalBreathiness(*rec), 0);
    ASSERT_EQ(TallyLoadedSignalBreathiness(*rec), 0);
    // The counters add up over calls: two tallies of the same 36 frames give 72, while index 0
    // keeps the 36 of the list run.
    EXPECT_EQ(rec->evaluation->breathy[1].frames[kGroupB], 72);
    EXPECT_EQ(rec->evaluation->breathy[0].frames[kGroupB], 36);
    EXPECT_EQ(rec->evaluation->output, nullptr);
    auto report = Lines(TempFolder::Read("breathy_detsummary.txt"));
    ASSERT_EQ(report.size(), 1u + 2 * 7 + 1);
    EXPECT_EQ(report[0], "anal_cond\tb\tbv\tb?\tmodal\tfric\taspcons\tnasal\trough\tno label");
    EXPECT_EQ(report[9], "\t72\t0\t0\t32\t0\t0\t0\t0\t0");

    // Without its reference tier the tally has nothing to compare with and must return -1.
    for (LabelTier& t : labelTiers) t.Free();
    nLabelTiers = 0;
    curLabelTier = 0;
    EXPECT_EQ(TallyLoadedSignalBreathiness(*rec), -1);
    std::filesystem::current_path(old);
}

}  // namespace
}  // namespace kelvora
