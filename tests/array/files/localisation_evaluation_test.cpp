/*
 * Checks the scoring of sound localisation against reference labels, from label files and result
 * tables written by the tests themselves to the text reports the evaluators leave behind. The
 * evaluators work on global state (the array records, label tiers, room bounds and feature
 * records), so the fixture resets most of it around each test, and MultiArrayEvaluation adds
 * helpers that place arrays and a reference tier in it. Reports with a fixed name land in the
 * current folder, which is why every fixture test runs inside its own temporary folder. Expected
 * values are mostly compared as exact text, so column order and decimals are part of what is
 * checked.
 */
#include "array/files/localisation_evaluation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "base/user_message.h"
#include "speechfiles/label_tier.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::CurrentFolder;
using testing::TempFolder;

// Filled by Record, which is installed as a plain function pointer and so can reach nothing but
// globals. SetUp empties it, since it would otherwise carry messages from one test into the next.
std::vector<std::string> messages;
void Record(std::string_view text) {
    messages.emplace_back(text);
}

struct Label {
    float ti, tf;
    std::string text1, label1, label2;
};

// Arrays, tiers and messages set up fresh; the test works in its own folder.
class LocalisationEvaluation : public ::testing::Test {
  protected:
    void SetUp() override {
        messages.clear();
        InstallUserMessageHandler(&Record);
        // Construct here pairs with Destroy in TearDown. The count starts at 0 and each test
        // raises it, directly or through PlaceArray, when its evaluator needs arrays.
        myMicArray.Construct();
        numArrays = 0;
        SetDefaultRoomGeometry();
    }
    void TearDown() override {
        // The tiers are globals that outlive the fixture, so they are freed here and the count
        // reset, or labels of one test would be scored in the next.
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
        numArrays = 0;
        myMicArray.Destroy();
        InstallUserMessageHandler(nullptr);
    }

    // Writes a ".ctr" label file of the labels and returns its path.
    std::string LabelFile(const std::string& name, const std::vector<Label>& labels) {
        LabelTier tier;
        tier.CreateNew(name, tmp_.Path(), 0.0, 64);
        for (const Label& l : labels) {
            // The index is taken before the insertion, so the label goes to the end and the text
            // fields below are set on that same entry.
            const int i = tier.nLabels;
            tier.InsertLabel(l.ti, l.tf, i, name);
            tier.text1[i] = l.text1;
            // Only columns 1 and 2 are filled: label1 carries the head direction code and label2
            // the speaker code that the evaluators filter by.
            tier.labelColumns[i] = {"", l.label1, l.label2, "", "", ""};
        }
        std::string path = tmp_ / (name + ".ctr");
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // cannot be used in a function that returns a string.
        EXPECT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
        tier.Free();
        return path;
    }

    TempFolder tmp_;
    // Declared after tmp_ because it is initialised from its path; members are also destroyed in
    // reverse, so this one goes before the folder is removed.
    CurrentFolder here_{tmp_.Path()};
};

// ---------------------------------------------------------------- intervals

struct IntervalCase {
    const char* name;
    std::vector<Label> reference, detected;
    int speaker;
    // Expected seconds of reference speech, of reference speech that was detected, and of false
    // alarm.
    double ref, hit, fa;
};

// A detection may reach 0.2 s beyond a reference label before it counts as false alarm. One that
// starts 1.0 s early thus costs 0.8 s, and one that spans the gap from 2 to 5 s costs 3.0 - 2 *
// 0.2 = 2.6 s. A detection that starts at 3 s, inside the gap, has only the margin before the next
// label taken off: 4.8 - 3 = 1.8 s.
TEST_F(LocalisationEvaluation, SoundIntervalsScoreReferenceHitAndFalseAlarmTime) {
    const std::vector<IntervalCase> cases = {
        {"0.1 s early: no false alarm",
         {{1, 2, "", "", "2"}},
         {{0.9f, 1.5f, "", "", "2"}},
         2,
         1.0,
         0.5,
         0.0},
        {"1.0 s early: 0.8 s", {{1, 2, "", "", "2"}}, {{0, 1.5f, "", "", "2"}}, 2, 1.0, 0.5, 0.8},
        {"nothing detected", {{1, 2, "", "", "2"}, {3, 3.5f, "", "", "2"}}, {}, 2, 1.5, 0, 0},
        {"gap after the previous label, margins kept",
         {{1, 2, "", "", "2"}, {5, 6, "", "", "2"}},
         {{1.5f, 5.5f, "", "", "2"}},
         2,
         2.0,
         1.0,
         2.6},
        {"no false alarm after a \"?\" label",
         {{1, 2, "?", "", "2"}, {5, 6, "", "", "2"}},
         {{3, 5.5f, "", "", "2"}},
         2,
         2.0,
         0.5,
         0.0},
        {"the same without \"?\"",
         {{1, 2, "a", "", "2"}, {5, 6, "", "", "2"}},
         {{3, 5.5f, "", "", "2"}},
         2,
         2.0,
         0.5,
         1.8},
        {"other speakers and detections after the last label left out",
         {{1, 2, "", "", "2"}, {3, 4, "", "", "3"}},
         {{3, 4, "", "", "3"}, {7, 8, "", "", "2"}},
         2,
         1.0,
         0.0,
         0.0},
        {"a negative code keeps every speaker",
         {{1, 2, "", "", "2"}, {3, 4, "", "", "3"}},
         {{3, 4, "", "", "3"}},
         -1,
         2.0,
         1.0,
         0.0},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The evaluator appends to this file, so without the removal the next case would read the
        // rows of the earlier ones as well.
        std::remove("vad-results.txt");
        const std::string ref = LabelFile("ref", c.reference);
        const std::string det = LabelFile("det", c.detected);
        ASSERT_EQ(EvaluateSoundIntervalDetection(ref, det, c.speaker, 0.0, 100000.0), 0);
        const auto fields = testing::SplitText(TempFolder::Read(tmp_ / "vad-results.txt"), '\t');
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[0], ref);
        EXPECT_EQ(fields[1], det);
        EXPECT_EQ(std::stoi(fields[2]), c.speaker);
        EXPECT_NEAR(std::stod(fields[3]), c.ref, 1e-3);
        EXPECT_NEAR(std::stod(fields[4]), c.hit, 1e-3);
        // The tolerance covers the three printed decimals and label times held as float, where 0.9
        // is not exact.
        EXPECT_NEAR(std::stod(fields[5]), c.fa, 1e-3);
    }
}

TEST_F(LocalisationEvaluation, SoundIntervalsKeepOnlyLabelsInsideTheSpanAndAppend) {
    // The second label ends at 11 s, past the span of 0 to 5 s, so the reference time in the row
    // is 1.000 and not 2.000.
    const std::string ref = LabelFile("ref", {{1, 2, "", "", "2"}, {10, 11, "", "", "2"}});
    const std::string det = LabelFile("det", {{1, 2, "", "", "2"}});
    ASSERT_EQ(EvaluateSoundIntervalDetection(ref, det, 2, 0.0, 5.0), 0);
    ASSERT_EQ(EvaluateSoundIntervalDetection(ref, det, 2, 0.0, 5.0), 0);
    const std::string row = ref + "\t" + det + "\t2\t1.000\t1.000\t0.000\n";
    EXPECT_EQ(TempFolder::Read(tmp_ / "vad-results.txt"), row + row);
    EXPECT_EQ(EvaluateSoundIntervalDetection(ref, tmp_ / "missing.ctr", 2, 0.0, 5.0), 0)
        << "a missing file leaves its tier empty; the scores are still appended";
}

// ---------------------------------------------------------- head orientation

TEST_F(LocalisationEvaluation, HeadOrientationAveragesDirectionsPerLabel) {
    // label2 is both the speaker code the filter keeps and the name of the lines.
    const std::string ref = LabelFile("ref", {{1, 2, "", "13", "7"},
                                              {3, 4, "", "", "7"},
                                              {4.2f, 4.8f, "", "1", "8"},
                                              {5, 6, "", "8", "7"},
                                              {7, 8, "", "5", "7"}});
    // Each line starts with speaker, time and direction in degrees. The line of speaker 8 at 1.6 s
    // falls into a label of speaker 7 and must not enter its mean, and the line that is too short
    // to parse is passed over.
    const std::string dir = tmp_.Write("dir.txt",
                                       "7 1.5 350 0 0 0 0\n"
                                       "8 1.6 90 0 0 0 0\n"
                                       "7 2.0 10 0 0 0 0\n"
                                       "7 2.5 0 0 0 0 0\n"
                                       "short line\n"
                                       "8 4.5 90 0 0 0 0\n"
                                       "7 5.5 30 0 0 0 0\n"
                                       "7 6.5 0 0 0 0 0\n");
    // A label's row is written once a line of the same speaker lies past its end: 2.5 s closes the
    // first label, 5.5 s the second and 6.5 s the third. The fourth column is the plain mean, (350
    // + 10) / 2 = 180.0, the fifth the target and the last the wrapped mean. The empty code of the
    // second label leaves the target at the 180 of code 13, while both its means read -10000.0.
    ASSERT_EQ(EvaluateHeadOrientation(ref, dir, 7, 0.0, 100000.0), 0);
    // Label 1: 350 and 10 (in (ti, tf]); the wrapped mean is (-10 + 10) / 2.
    // Label 2 has no line and keeps the target; label 4 is never finished.
    EXPECT_EQ(TempFolder::Read(tmp_ / "headdir-results.txt"),
              "7\t1.000\t2.000\t180.0\t180\t0.0\n"
              "7\t3.000\t4.000\t-10000.0\t180\t-10000.0\n"
              "7\t5.000\t6.000\t30.0\t-45\t30.0\n");
    EXPECT_EQ(EvaluateHeadOrientation(ref, tmp_ / "none.txt", 7, 0.0, 100000.0), -2);
}

// ------------------------------------------------------------- compilation

std::string EvaluationResultFile(int ideal1, int detected1, int inserted,
                                 const std::string& setup) {
    // The accuracy and insertion rate in this text are left at 0.0 on purpose of the checks: the
    // tables expected from it hold 80.0 and 0.10, so the compilation has to work them out from the
    // counts.
    return "# Source:\t1\n# Ideal DOA:\t" + std::to_string(ideal1) + "\n# Detected DOA:\t" +
           std::to_string(detected1) +
           "\n# DOA Accuracy:\t0.0\n\n# Ideal DOA (BGNoise):\t0\n# Detected DOA (BGNoise):\t0\n"
           "# DOA Accuracy (BGNoise):\t0.0\n\n# Inserted DOA:\t" +
           std::to_string(inserted) +
           "\n# DOA Avg. Insertions Per Block:\t0.0\n\n# Elapsed time (sec):\t5.000\n"
           "# File length (sec):\t10.000\n# Setup:\t" +
           setup +
           "\n# Number of FFT points:\t512\n# Number of sensors:\t8\n"
           "# Number of search directions:\t4739\n# FIX_NOS:\t2\n# MAX_NOS:\t3\n"
           "# Threshold MUSIC response peak:\t1.50\n# Block length (ms):\t100.0\n"
           "# Frame length (ms):\t32.0\n# Frame shift (ms):\t10.0\n# Freq. Low (Hz):\t500\n"
           "# Freq. Mid (Hz):\t2000\n# Freq. High (Hz):\t4000\n\n0\t0\t0\t0\n";
}

// The top list names set lists, and each set list names result files relative to its own folder:
// the test runs one level above lists/, where a.txt would not be found. Every list gets a table
// beside it, with "-result" added to its name.
TEST_F(LocalisationEvaluation, CompilationTabulatesEachListAndSkipsMissingResults) {
    tmp_.Write("lists/a.txt", EvaluationResultFile(100, 80, 10, "config/setup-circle8.txt"));
    tmp_.Write("lists/b.txt", EvaluationResultFile(100, 60, 30, "config/setup-circle8.txt"));
    // The comment, the blank line and the missing file add no row to the table and do not make the
    // call fail; the missing one is only named on stderr.
    tmp_.Write("lists/set1.txt", "# comment\na.txt\n\nmissing.txt\nb.txt\n");
    const std::string top = tmp_.Write("top-soundlocresult.txt", tmp_ / "lists/set1.txt\n");

    testing::CapturedStderr err;
    ASSERT_EQ(CompileSoundLocResults(top), 0);
    EXPECT_NE(err.Take().find("missing.txt"), std::string::npos);

    // The settings read from the result files end up in the first global array record, so
    // compiling overwrites whatever a caller had there. The geometry name is cut out of the setup
    // path: config/setup-circle8.txt gives circle8.
    const MicArray& a = myMicArray[0];
    EXPECT_EQ(a.NFFT, 512);
    EXPECT_EQ(a.N_SENSORS, 8);
    EXPECT_EQ(a.fix_nos, 2);
    EXPECT_EQ(a.max_nos, 3);
    EXPECT_DOUBLE_EQ(a.th_response, 1.5);
    EXPECT_EQ(a.FLOW, 500);
    EXPECT_EQ(a.FHIH, 4000);
    EXPECT_EQ(a.geometryName, "circle8");

    // The range tag is taken from the record itself, so its text is not fixed by this test.
    const std::string settings = "512\t8\t4739\t" + a.rangeTag + "\t500\t4000\t2\t3\t1.5\t0.1\t";
    // One row for each file, then a closing row for the set: 10.0 + 10.0 = 20.0 s of sound,
    // accuracy (80 + 60) / 2 = 70.0, insertions (0.10 + 0.30) / 2 = 0.20 and 5 s elapsed over 10 s
    // of file, 0.500. Only the closing row carries the geometry name.
    EXPECT_EQ(TempFolder::Read(tmp_ / "lists/set1-result.txt"),
              settings + "10.0\ta.txt\t80.0\t\t\t\t\t0.10\t0.500\n" + settings +
                  "10.0\tb.txt\t60.0\t\t\t\t\t0.30\t0.500\n" + "512\t8\t4739\tcircle8\t" +
                  a.rangeTag +
                  "\t500\t4000\t2\t3\t1.5\t0.1\t20.0\tglobal\t70.0\t\t\t\t\t0.20\t0.500\n");
    // The table of the top list repeats the closing row of the set, with the first three
    // characters of the top path where the set's own table has "global".
    EXPECT_EQ(TempFolder::Read(tmp_ / "top-soundlocresult-result.txt"),
              "512\t8\t4739\tcircle8\t" + a.rangeTag + "\t500\t4000\t2\t3\t1.5\t0.1\t20.0\t" +
                  top.substr(0, 3) + "\t70.0\t\t\t\t\t0.20\t0.500\n");
}

TEST_F(LocalisationEvaluation, CompilationReportsListsItCannotOpen) {
    EXPECT_EQ(CompileSoundLocResults(tmp_ / "none.txt"), -1);
    const std::string top = tmp_.Write("top.txt", tmp_ / "gone.txt\n");
    EXPECT_EQ(CompileSoundLocResults(top), -3);
    // Two calls fail, with different codes, yet they leave just one message between them.
    EXPECT_EQ(messages, std::vector<std::string>{"can't open batch array list file"});
}

// ------------------------------------------------------ evaluated result file

TEST_F(LocalisationEvaluation, EvaluatedResultFileIsReadBackAndNeverReplacesResults) {
    // One reference source over three blocks. Angles are held in 0.1 degree, so 900 is 90.0
    // degrees and the detection at 905 is half a degree off.
    numArrays = 1;
    MicArray& a = myMicArray[0];
    a.soundlocDir = tmp_.Path();
    a.baseName = "rec";
    a.sampleRate = 16000;
    a.nstotal = 16000 * 2;
    a.numRefSources = 1;
    // -10000 marks a block without a reference direction, so a detection in block 2 can only be an
    // insertion.
    a.refAzimuth = {{900, 900, -10000}};
    a.refElevation = {{0, 0, -10000}};
    a.sourceCount = {1, 2, 1};
    // Three blocks of two slots each; sourceCount says how many slots of a block are in use.
    a.azimuth = a.elevation = a.range = a.power = {{0, 0}, {0, 0}, {0, 0}};
    a.azimuth[0][0] = 905;                                // matches
    a.azimuth[1] = {900, 1800}, a.elevation[1] = {0, 0};  // one match, one insertion
    a.azimuth[2][0] = 900;                                // no reference: an insertion
    const std::string path = tmp_ / "rec-soundloc.txt";

    const std::string results = "time (s)\tsource number\tazi(degrees)\n0.0\t0\t90.0\n";
    // The evaluation goes to the same file name as the localisation results, so a results table
    // already there has to be refused with -2 and left as it was.
    tmp_.Write("rec-soundloc.txt", results);
    EXPECT_EQ(WriteSoundLocEvaluationFile(), -2);
    EXPECT_EQ(TempFolder::Read(path), results);
    ASSERT_EQ(messages.size(), 1u);

    std::remove(path.c_str());
    ASSERT_EQ(WriteSoundLocEvaluationFile(), 0);
    ASSERT_EQ(WriteSoundLocEvaluationFile(), 0) << "its own file is rewritten";
    const std::string text = TempFolder::Read(path);
    // The 64 characters end right after "100", so the decimals of the accuracy are left open.
    EXPECT_EQ(text.substr(0, 64),
              "# Source:\t1\n# Ideal DOA:\t2\n# Detected DOA:\t2\n# DOA Accuracy:\t100");
    EXPECT_NE(text.find("# Inserted DOA:\t2\n"), std::string::npos);
    // The columns are reference, detected, matched and inserted sources. The blocks give 1 1 1 0,
    // then 1 2 1 1, then 0 1 0 1, which add up to the 2 matches of 2 and the 2 insertions in the
    // heading.
    EXPECT_NE(text.find("\n1\t1\t1\t0\n1\t2\t1\t1\n0\t1\t0\t1\n"), std::string::npos);

    // Feeds the written file to the compilation, so that the writer and the reader of this format
    // cannot drift apart unnoticed.
    tmp_.Write("set.txt", "rec-soundloc.txt\n");
    const std::string top = tmp_.Write("top.txt", tmp_ / "set.txt\n");
    ASSERT_EQ(CompileSoundLocResults(top), 0);
    const auto rows = testing::SplitText(TempFolder::Read(tmp_ / "set-result.txt"), '\n');
    ASSERT_GE(rows.size(), 1u);
    EXPECT_NE(rows[0].find("\trec-soundloc.txt\t100.0\t"), std::string::npos) << rows[0];
}

// -------------------------------------------------------------- multi-array

class MultiArrayEvaluation : public LocalisationEvaluation {
  protected:
    // Array i at (x, 0, 1000), unturned, one source per block at `azimuth` (0.1 degree).
    void PlaceArray(int i, int x, int16_t azimuth, int blocks) {
        MicArray& a = myMicArray[i];
        a.posX = x, a.posY = 0, a.posZ = 1000;
        a.rotX = a.rotY = a.rotZ = 0.0f;
        a.folder = tmp_.Path();
        a.baseName = "arr" + std::to_string(i);
        // At the 16 kHz of the recording a block of 1600 samples is 0.1 s, which puts block 1 at
        // 0.100 in the reports.
        a.BLOCK_LENGTH = 1600;
        a.sourceCount.assign(blocks, 1);
        a.azimuth.assign(blocks, {azimuth});
        a.elevation.assign(blocks, {0});
        a.range.assign(blocks, {2500});
        a.power.assign(blocks, {350});
        // Raises the count but never lowers it, so arrays may be placed in any order.
        numArrays = std::max(numArrays, i + 1);
    }
    // Tier 0 with one reference label [0.05, 10] s at (1000, 1000, 1000).
    void ReferenceTier() {
        LabelTier& t = labelTiers[0];
        t.CreateNew("ref", tmp_.Path(), 0.0, 8);
        // The start at 0.05 s leaves block 0 (t = 0) outside the label and block 1 (t = 0.1 s)
        // inside, so two blocks cover both situations.
        t.InsertLabel(0.05f, 10.0f, 0, "ref");
        t.text1[0] = "cond";
        // Column 2 is the speaker code, joined to text1 as "cond7" in the reports, and columns 3
        // to 5 are the reference position in mm.
        t.labelColumns[0] = {"", "", "7", "1000", "1000", "1000"};
        nLabelTiers = 1;
    }
};

// The arrays stand 2000 mm apart and look inwards at 45 and 135 degrees, so their rays cross at
// (1000, 1000, 1000), which is 1000 * sqrt(2) = 1414 mm from each. That is the reference point
// too, hence the error of 0 in the last column.
TEST_F(MultiArrayEvaluation, RaysThatMeetAtTheReferenceAreScoredAndMerged) {
    myFeatExtr[0].wavBase = "session";
    PlaceArray(0, 0, 450, 2);      // towards (1000, 1000)
    PlaceArray(1, 2000, 1350, 2);  // towards (1000, 1000) from the other side
    ReferenceTier();
    ASSERT_EQ(EvaluateMultiArrayLocalization(2), 0);

    // Block 0 (t = 0) lies outside the label: its pair has no error column.
    const auto rows =
        testing::SplitText(TempFolder::Read(tmp_ / "session-multisoundloc.txt"), '\n');
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], "0.000\t\t[d]\t1414\t74\t1[d]\t1414\t74\t148\t0\t1000\t1000\t1000");
    EXPECT_EQ(rows[2], "0.100\tcond7\t[d]\t1414\t74\t1[d]\t1414\t74\t148\t0\t1000\t1000\t1000\t0");

    const std::string array0 = TempFolder::Read(tmp_ / "arr0-soundloc.txt");
    // The file of a single array has no row for block 0, which no label covers. Its 2.500 and 3.50
    // are the stored 2500 mm and 350, and 1.414 is the distance to the reference in metres.
    EXPECT_EQ(array0, std::string(kArrayEvaluationHeader) +
                          "0.1000\t0\t45.0\t0.0\t2.500\t3.50\t1.414\tcond7\td\t0\n");
    EXPECT_TRUE(messages.empty());
}

TEST_F(MultiArrayEvaluation, PairsOutsideTheRoomOrApartAreLeftOut) {
    myFeatExtr[0].wavBase = "session";
    PlaceArray(0, 0, 450, 2);
    PlaceArray(1, 2000, 1350, 2);
    roomX[2] = 900;  // the meeting point lies beyond the room's x bound
    ASSERT_EQ(EvaluateMultiArrayLocalization(2), 0);
    // One row is the heading alone, so no pair was accepted.
    EXPECT_EQ(testing::SplitText(TempFolder::Read(tmp_ / "session-multisoundloc.txt"), '\n').size(),
              1u);
    // The default room lets the meeting point in again, so in the second half only the height
    // difference can reject the pair.
    SetDefaultRoomGeometry();
    myMicArray[1].posZ = 1400;  // level rays 400 mm above the other array's: never within 300 mm
    ASSERT_EQ(EvaluateMultiArrayLocalization(2), 0);
    EXPECT_EQ(testing::SplitText(TempFolder::Read(tmp_ / "session-multisoundloc.txt"), '\n').size(),
              1u);
}

TEST_F(MultiArrayEvaluation, ATrackerFileOfTheSameNameIsNeverOverwritten) {
    myFeatExtr[0].wavBase = "session";
    PlaceArray(0, 0, 450, 2);
    PlaceArray(1, 2000, 1350, 2);
    ReferenceTier();
    const std::string tracker =
        "SENSOR 1 0 0 1000 0 0 0\nSensorId\ttime\n1\t100.5\t0\t0\t45\t0\t2500\t3.5\t0\n";
    // Lies exactly where the evaluation of array 0 would be written. Refusing that one file must
    // not stop the rest, so array 1 still gets its file and the call returns 0.
    tmp_.Write("arr0-soundloc.txt", tracker);
    ASSERT_EQ(EvaluateMultiArrayLocalization(2), 0);
    EXPECT_EQ(TempFolder::Read(tmp_ / "arr0-soundloc.txt"), tracker);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("arr0-soundloc.txt"), std::string::npos);
    EXPECT_NE(TempFolder::Read(tmp_ / "arr1-soundloc.txt").find("\td\t0\n"), std::string::npos);
}

// ---------------------------------------------------------------- copies

TEST(TrackerRecordCopies, CopiesEqualTheirSourceAndStayApart) {
    SoundLocRecord r{7, 1700000000, 250, 12, 1, 450, -30, 1234, 2500, 15, 0};
    SoundLocRecord copy{};
    CopySoundLocRecord(r, copy);
    // Compares the whole record at once, any padding included, so no field has to be listed here.
    EXPECT_EQ(std::memcmp(&r, &copy, sizeof r), 0);
    r.azimuth = 0;
    EXPECT_EQ(copy.azimuth, 450);

    auto table = std::make_unique<RayResult>();
    auto other = std::make_unique<RayResult>();
    table->count = 3;
    // Every column gets its own range of values, so that two columns swapped in the copy show up
    // as a difference.
    for (int i = 0; i < 3; ++i) {
        table->x[i] = 10 + i, table->y[i] = 20 + i, table->z[i] = 30 + i;
        table->respSum[i] = static_cast<int16_t>(40 + i);
        table->rayDistance[i] = static_cast<int16_t>(50 + i);
        table->farX[i] = 60 + i, table->farY[i] = 70 + i, table->farZ[i] = 80 + i;
        table->nearX[i] = 90 + i, table->nearY[i] = 100 + i, table->nearZ[i] = 110 + i;
        table->angle[i] = static_cast<int16_t>(120 + i);
    }
    // Index 3 is the first entry past the count of 3; the marker shows whether the copy stops
    // there.
    other->x[3] = -5;
    CopySourceStateTable(*table, *other);
    EXPECT_EQ(other->count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(other->x[i], table->x[i]);
        EXPECT_EQ(other->z[i], table->z[i]);
        EXPECT_EQ(other->rayDistance[i], table->rayDistance[i]);
        EXPECT_EQ(other->nearZ[i], table->nearZ[i]);
        EXPECT_EQ(other->angle[i], table->angle[i]);
    }
    EXPECT_EQ(other->x[3], -5) << "entries beyond the count are not copied";
    // Changing the source afterwards shows that the copy holds its own data.
    table->x[0] = 0;
    EXPECT_EQ(other->x[0], 10);
}

}  // namespace
}  // namespace kelvora
