/*
 * Checks the edge cases of the vocal fry and breathiness evaluations: label classes, segment
 * decisions, histogram bins, condition fields and error codes. The tally cases build a record by
 * hand, mark chosen frames as breathy, put reference labels into tier 1 and then read the counters
 * of condition 0. The list cases write small input files and look at the reports left in the
 * working folder. Tests that touch labels or reports hold an EvaluationFolder, because the current
 * folder and the label tiers are shared by the whole program.
 */
#include "analysis/evaluate/detector_evaluation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "analysis/evaluate/breathy_evaluation.h"
#include "analysis/evaluate/vocal_fry_evaluation.h"
#include "analysis/new_record.h"
#include "platform/sys/process.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

constexpr int kFrames = 200;

// Runs a test in its own temporary working folder and leaves the program's
// label tiers as it found them (empty).
class EvaluationFolder {
  public:
    EvaluationFolder() : old_(std::filesystem::current_path()) {
        std::filesystem::create_directories(tmp_.Path() + "work");
        std::filesystem::current_path(tmp_.Path() + "work");
    }
    // The body runs before the members are destroyed, so the process has left the temporary folder
    // by the time tmp_ goes away.
    ~EvaluationFolder() {
        std::filesystem::current_path(old_);
        for (LabelTier& t : labelTiers) t.Free();
        nLabelTiers = 0;
        curLabelTier = 0;
    }
    const TempFolder& tmp() const { return tmp_; }
    std::string work() const { return tmp_.Path() + "work/"; }

  private:
    TempFolder tmp_;
    std::filesystem::path old_;
};

// A record whose frames are all undetected; Breathy() makes frame f pass the
// breathiness test with the default settings.
std::unique_ptr<FeatExtr> TallyRecord() {
    auto rec = testing::NewRecord(kFrames * 160, kFrames);
    // Ten frames beyond kFrames are filled too, so the record's tracks must have at least that
    // much room.
    for (int f = 0; f < kFrames + 10; ++f) {
        rec->breathpow[f] = -5000;
        rec->f1f3syn[f] = 0;
        rec->a1a3[f] = 0;
        rec->midPower[f] = 3000;
        rec->highPower[f] = 3000;
    }
    return rec;
}
void Breathy(FeatExtr& rec, int f) {
    // Raising this one measure from -5000 to 0 is enough, because TallyRecord leaves the others at
    // values that do not stand in the way.
    rec.breathpow[f] = 0;
}

// Puts labels (text, first frame, last frame) into tier 1 and makes it current.
void ReferenceLabels(std::initializer_list<std::tuple<const char*, int, int>> labels) {
    LabelTier& t = labelTiers[1];
    // The tier allocated here is released by the destructor of EvaluationFolder, so a caller needs
    // one in scope.
    t.Allocate(100);
    t.nLabels = 0;
    for (auto [text, a, e] : labels) {
        // The index is taken before the insertion, which must move nLabels on for the next label
        // to be appended. Frames become seconds at 10 ms each: frame 10 is 0.10 s.
        int i = t.nLabels;
        t.InsertLabel(a * 0.01f, e * 0.01f, i, "x");
        // Replaces the text given to InsertLabel, so that the tier holds exactly the wanted text,
        // the empty one included.
        t.text1[i] = text;
    }
    nLabelTiers = 2;
    curLabelTier = 1;
}

// Takes the class before the row, the reverse of the index order in decisions.
int Decision(const BreathyCounters& k, const char* cls, int row) {
    return k.decisions[row][VoiceQualityClass(cls)];
}

void MakeSine(const std::string& path) {
    // A failed ASSERT leaves just this helper; the calling case goes on without the file.
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", "-n", "-r", "16000", "-b", "16", path, "synth", "1",
                               "sine", "200", "vol", "0.5"}),
              0);
}

// One edge case with its own set-up. An ASSERT that fails inside run returns from that function
// alone, so the cases after it still run.
struct Case {
    const char* name;
    std::function<void()> run;
};

TEST(DetectorEvaluation, EdgeCases) {
    const Case cases[] = {
        {"a condition list of only its header gives the summary header alone and empty breathiness "
         "files",
         [] {
             EvaluationFolder dir;
             // The list names a folder and no signals, so both evaluations succeed with nothing to
             // count.
             std::string list = dir.tmp().Write("p-list.txt", dir.tmp().Path() + "\n");
             std::string cond = dir.tmp().Write("analcond-a.txt", "name\tUser_MaxPwRs\n");
             auto rec = testing::NewRecord(100, 1);
             ASSERT_EQ(EvaluateVocalFryList(*rec, list, cond), 0);
             std::string summary = TempFolder::Read(dir.work() + "detsummary.txt");
             // The first newline is also the last character, so the summary is a single line.
             EXPECT_EQ(summary.find('\n'), summary.size() - 1);
             EXPECT_EQ(summary.rfind("anal_cond\t\tM\tVB\taite\t", 0), 0u);
             ASSERT_EQ(EvaluateBreathyDetection(*rec, list, cond), 0);
             EXPECT_TRUE(std::filesystem::exists(dir.work() + "breathy_detsummary.txt"));
             EXPECT_EQ(TempFolder::Read(dir.work() + "breathy_detsummary.txt"), "");
             EXPECT_EQ(TempFolder::Read(dir.work() + "breathy_histograms.txt"), "");
         }},
        {"only the prefix counts",
         [] {
             // The longest known prefix wins: "bv?x" is "bv?" and not "bv" or "b". Case matters,
             // as "h" is rough and "H" is aspcons. Text with no known prefix, such as "xyz",
             // counts as unlabelled, while "w" and "[X]" are known classes that belong to no
             // group.
             const struct {
                 const char* text;
                 const char* cls;
                 int group;
             } table[] = {{"bv?x", "bv?", kGroupBq},  {"h, w", "h", kGroupRough},
                          {"H", "H", kGroupAspcons},  {"", "", kGroupNoLabel},
                          {"hwv", "hwv", kGroupBv},   {"[X]y", "[X]", kGroupNone},
                          {"xyz", "", kGroupNoLabel}, {"wv", "wv", kGroupBv},
                          {"w", "w", kGroupNone}};
             for (const auto& c : table) {
                 int cls = VoiceQualityClass(c.text);
                 EXPECT_EQ(VoiceQualityClassName(cls), c.cls) << c.text;
                 EXPECT_EQ(BreathyGroupOf(cls), c.group) << c.text;
             }
         }},
        {"3 of 6 is detected?, 2 of 3 detected, 2 of 4 not detected, a short label not detected",
         [] {
             EvaluationFolder dir;
             auto rec = TallyRecord();
             // A label is judged from its first frame + 2 to its last frame - 3. "b" 10 to 20
             // gives frames 12 to 17, 3 of 6 breathy; "b?" gives 32 to 34, 2 of 3; "bv" gives 52
             // to 55, 2 of 4. "a" 70 to 74 would run from 72 to 71, so no frame is left and frame
             // 72 has no effect. Half is not enough by itself: 3 of 6 is detected?, 2 of 4 is not.
             ReferenceLabels({{"b", 10, 20}, {"b?", 30, 37}, {"bv", 50, 58}, {"a", 70, 74}});
             for (int f : {12, 14, 16, 32, 34, 52, 54, 72}) Breathy(*rec, f);
             ASSERT_EQ(TallyBreathyDetectionByLabel(*rec), 0);
             const BreathyCounters& k = rec->evaluation->breathy[0];
             EXPECT_EQ(Decision(k, "b", kDetectedUncertain), 1);
             EXPECT_EQ(Decision(k, "b?", kDetected), 1);
             EXPECT_EQ(Decision(k, "bv", kNotDetected), 1);
             EXPECT_EQ(Decision(k, "a", kNotDetected), 1);
             EXPECT_EQ(k.frames[kGroupB], 6);
             EXPECT_EQ(k.detected[kGroupB], 3);
             EXPECT_EQ(k.frames[kGroupBq], 3);
             // Breathy frames are counted even where the segment as a whole is not detected.
             EXPECT_EQ(k.detected[kGroupBv], 2);
         }},
        {"histogram bins at their edges",
         [] {
             auto rec = TallyRecord();
             // Bins run from 0 to 20. The first measure is 10 + value / 100 with division toward
             // zero, so -99 stays in bin 10, -100 falls to 9 and 450 gives 14; -10000 stops at 0.
             // The last measure steps by 500 in the same way: 499 is bin 10, 500 is 11 and -600 is
             // 9. The rows with mid power -9000 and -10000 land in bin 0 of the third measure,
             // however high the other power is.
             const struct {
                 int16_t f1f3syn, breathpow, mid, high, a1a3;
                 int bins[4];
             } table[] = {
                 {-99, 499, 3000, 3000, 0, {10, 20, 10, 10}},
                 {-100, 500, 3000, 3199, 499, {9, 1, 10, 10}},
                 {1000, -9000, 3000, 5400, 500, {20, 2, 20, 11}},
                 {-10000, -12000, -9000, 0, -10000, {0, 0, 0, 0}},
                 {450, 0, -10000, 300, 30000, {14, 0, 0, 20}},
                 {0, -500, 3000, 1000, -600, {10, 19, 1, 9}},
             };
             for (const auto& c : table) {
                 // Frame 5 serves each row in turn, so all five inputs have to be overwritten.
                 rec->f1f3syn[5] = c.f1f3syn, rec->breathpow[5] = c.breathpow,
                 rec->midPower[5] = c.mid;
                 rec->highPower[5] = c.high, rec->a1a3[5] = c.a1a3;
                 int bins[4];
                 BreathyHistogramBins(*rec, 5, bins);
                 for (int m = 0; m < 4; ++m)
                     EXPECT_EQ(bins[m], c.bins[m]) << c.f1f3syn << " measure " << m;
             }
         }},
        {"unlabelled runs of 2 and 3 count once each, a run open at the end not at all",
         [] {
             EvaluationFolder dir;
             auto rec = TallyRecord();
             // Frames 102 to 127 are judged, 26 in all. The run 104 to 105 counts as uncertain and
             // 110 to 112 as detected. The run 125 to 127 reaches the last judged frame without an
             // undetected one to close it, so it adds to the 8 detected frames but not to the
             // runs.
             ReferenceLabels({{"", 100, 130}});
             for (int f : {104, 105, 110, 111, 112, 125, 126, 127}) Breathy(*rec, f);
             ASSERT_EQ(TallyBreathyDetectionByLabel(*rec), 0);
             const BreathyCounters& k = rec->evaluation->breathy[0];
             EXPECT_EQ(k.unlabelledRuns[kDetectedUncertain], 1);
             EXPECT_EQ(k.unlabelledRuns[kDetected], 1);
             EXPECT_EQ(k.frames[kGroupNoLabel], 26);
             EXPECT_EQ(k.detected[kGroupNoLabel], 8);
             // An empty label is no segment of any class; it appears in the run counters instead.
             int segments = 0;
             for (int c = 0; c < kVqClasses; ++c) segments += k.segments[c];
             EXPECT_EQ(segments, 0);
         }},
        {"w frames only in the no-label histogram column, w segments never detected",
         [] {
             EvaluationFolder dir;
             auto rec = TallyRecord();
             ReferenceLabels({{"w", 140, 150}});
             // The whole label is made breathy, so the decision below comes from the class and not
             // from the frames.
             for (int f = 140; f <= 150; ++f) Breathy(*rec, f);
             ASSERT_EQ(TallyBreathyDetectionByLabel(*rec), 0);
             const BreathyCounters& k = rec->evaluation->breathy[0];
             for (int g = 0; g < kBreathyGroups; ++g) {
                 EXPECT_EQ(k.frames[g], 0) << g;
                 EXPECT_EQ(k.detected[g], 0) << g;
                 // The label's judged frames are 142 to 147, hence 6. F1F3syn is 0 in each of
                 // them, which is bin 10 of the first measure.
                 EXPECT_EQ(k.histogram[0][10][g], g == kGroupNoLabel ? 6 : 0) << g;
             }
             EXPECT_EQ(Decision(k, "w", kNotDetected), 1);
             EXPECT_EQ(k.segments[VoiceQualityClass("w")], 1);
         }},
        {"no nan or inf in the summary; a field 1 of ../x writes x in the working folder",
         [] {
             EvaluationFolder dir;
             std::filesystem::create_directories(dir.tmp().Path() + "wav");
             MakeSine(dir.tmp().Path() + "wav/u1.wav");
             dir.tmp().Write("wav/u1-vq.ctr", "u1\t0.1\t0.5\tM\n");
             // The blank line and the name without a recording must not make the run fail; u1 is
             // still evaluated.
             std::string list =
                 dir.tmp().Write("p-list.txt", dir.tmp().Path() + "wav\nu1\n\nmissing\n");
             // The output is named by the last path component of field 1, so "../x" gives x and
             // "/abs/y" gives y, both inside the working folder.
             std::string cond = dir.tmp().Write(
                 "analcond-a.txt",
                 "h\n../x 600 600 600 2500 600 600 500 120 240\n/abs/y 1 2 3 4 5 6 7 8 9\n");
             auto rec = testing::NewRecord(100, 1);
             ASSERT_EQ(EvaluateVocalFryList(*rec, list, cond), 0);
             EXPECT_TRUE(std::filesystem::exists(dir.work() + "x"));
             EXPECT_TRUE(std::filesystem::exists(dir.work() + "y"));
             EXPECT_FALSE(std::filesystem::exists(dir.tmp().Path() + "x"));
             std::string summary = TempFolder::Read(dir.work() + "detsummary.txt");
             EXPECT_EQ(summary.find("nan"), std::string::npos);
             EXPECT_EQ(summary.find("inf"), std::string::npos);
             EXPECT_NE(summary.find("\t-100.00\t-100.00\t-100.00\t-100.00\t-100.00\n"),
                       std::string::npos);
             EXPECT_EQ(rec->wavBase, "u1");
             // The record ends the run without a loaded signal, though it keeps the base name u1.
             EXPECT_EQ(rec->nChannels, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.run();
    }
}

TEST(DetectorEvaluation, ConditionFieldsAreCutAtTheirWidth) {
    ConditionFields f;
    // The result counts the fields found in the line, 12 here. A numeric field is cut to 7
    // characters, and the cut-off rest does not become a field of its own.
    EXPECT_EQ(SplitConditionFields("name 123456789 2\t3 4 5 6 7 8 9 10 11", f), 12);
    EXPECT_EQ(f[0], "name");
    EXPECT_EQ(f[1], "1234567");
    EXPECT_EQ(f[2], "2");
    EXPECT_EQ(f[9], "9");
    // The name has a wider limit of its own, kConditionNameMax.
    EXPECT_EQ(SplitConditionFields(std::string(300, 'n'), f), 1);
    EXPECT_EQ(f[0].size(), kConditionNameMax);
    // A carriage return counts as white space, so a blank line with a CR LF end has no fields.
    EXPECT_EQ(SplitConditionFields("  \r", f), 0);
}

TEST(DetectorEvaluation, MissingListsGiveTheirCodes) {
    EvaluationFolder dir;
    auto rec = testing::NewRecord(100, 1);
    std::string cond = dir.tmp().Write("analcond-a.txt", "h\nr 1 2 3 4 5 6 7 8 9\n");
    // With both lists missing the condition list decides: it is opened first and gives -1 before
    // any output is made.
    EXPECT_EQ(EvaluateVocalFryList(*rec, "/nonexistent/p-list.txt", dir.tmp().Path() + "none.txt"),
              -1);
    EXPECT_FALSE(std::filesystem::exists(dir.work() + "r"));
    // The condition's output is created before the signal list is opened, so r exists despite the
    // -2, while the summary is not yet there.
    EXPECT_EQ(EvaluateVocalFryList(*rec, "/nonexistent/p-list.txt", cond), -2);
    EXPECT_TRUE(std::filesystem::exists(dir.work() + "r"));  // its three header lines
    EXPECT_FALSE(std::filesystem::exists(dir.work() + "detsummary.txt"));
    EXPECT_EQ(
        EvaluateBreathyDetection(*rec, "/nonexistent/p-list.txt", dir.tmp().Path() + "none.txt"),
        -1);
    EXPECT_EQ(EvaluateBreathyDetection(*rec, "/nonexistent/p-list.txt", cond), -2);
    // A folder cannot be opened for writing, which forces the failure of the summary, code -3.
    std::filesystem::create_directories(dir.work() + "detsummary.txt");  // a folder in its place
    std::string list = dir.tmp().Write("p-list.txt", dir.tmp().Path() + "\n");
    EXPECT_EQ(EvaluateVocalFryList(*rec, list, cond), -3);
}

}  // namespace
}  // namespace kelvora
