// The motion-file commands of the view: their dialogs, the readers they run
// on the first record and the panels they show.
#include "view/commands/motion_file_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/motion_entries.h"
#include "view/export_fixture.h"

namespace kelvora {
namespace {

// Sends the motion-file commands through the view and checks three things: what the file dialog
// proposed, what landed in the first record's motion arrays or label columns, and which panels or
// calls followed. A test prepares record 0, writes a small motion file, queues the answer to the
// dialog and only then sends the command. Several answers are used up in the order they were
// queued. Records, tiers and the segment list are globals that outlive a test, so changes to them
// have to be undone.
class MotionFileCommandsTest : public testing::ExportViewTest {
  protected:
    void TearDown() override {
        for (int k = 0; k < 2; ++k) {
            // An angleState of 1 left behind would let the inverting command act in a test that
            // expects it to do nothing at first.
            myFeatExtr[k].options = FeatExtrOptions{};
            myFeatExtr[k].robotType = 0;
        }
        ExportViewTest::TearDown();
    }
    // Record 0 as a recording of `frames` 10 ms frames.
    FeatExtr& Recording(int frames, const std::string& base = "rec") {
        // 10 ms at 16 kHz is 160 samples, so 30 frames make a silent signal of 4800 samples.
        return Signal(
            0, frames * 160, [](int) { return 0; }, base);
    }
    bool Called(const std::string& call) const {
        return std::find(links->calls.begin(), links->calls.end(), call) != links->calls.end();
    }
    // At least one question must have been asked, as back() on an empty list is undefined.
    ui::Question LastQuestion() { return responder.Questions().back(); }
    // An angle file whose line i has the angles i, 2i, 3i degrees.
    std::string AngleFile(const std::string& name, int frames) {
        // This first line is a header; the rows follow it, so the last of 100 rows holds the
        // angles 99, 198 and 297.
        std::string text = "100 0\n";
        for (int i = 0; i < frames; ++i)
            text += "0 " + std::to_string(i) + " " + std::to_string(2 * i) + " " +
                    std::to_string(3 * i) + " 0 0\n";
        return tmp.Write(name, text);
    }
    void OneLabel(int tier, float from, float to) {
        labelTiers[tier].Allocate(8);
        labelTiers[tier].nLabels = 1;
        labelTiers[tier].ti[0] = from;
        labelTiers[tier].tf[0] = to;
        // The count only grows, so a tier set up earlier with a higher index stays counted.
        nLabelTiers = std::max(nLabelTiers, tier + 1);
    }
};

TEST_F(MotionFileCommandsTest, AndroidMotionIsReadIntoTheFirstRecordAndShown) {
    testing::ResetOpenedRecords();
    myFeatExtr[0].wavDir = tmp.Path();
    myFeatExtr[0].wavBase = "rec";
    const std::string path = tmp.Write("rec.dat", "c\nd\nn\n100\t3\t46\n5\t6\n7\t8\n9\t10\n");
    responder.AnswerFile(path);
    Command(kIdReadAndroidMotion);

    const ui::Question q = LastQuestion();
    EXPECT_EQ(q.filter, "android motion file (*.dat;*.txt)|*.DAT|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(q.initialName, "rec*");
    EXPECT_EQ(q.initialFolder, tmp.Path());
    const FeatExtr& rec = myFeatExtr[0];
    // The record's length comes from the motion file: three rows of 10 frames each, at 160 samples
    // a frame, make 4800 samples.
    EXPECT_EQ(rec.nstotal, 3 * 10 * 160);
    // Frame 25 lies in the third row's frames, 20 to 29, and that row begins with 9.
    EXPECT_EQ(rec.motion.motiontracks[1][25], 9);
    EXPECT_EQ(rec.options.f0candState, 1);
    EXPECT_EQ(view->selection.markStart, 0);
    // The mark's end is the last sample itself, 4800 - 1.
    EXPECT_EQ(view->selection.markEnd, 4799);
    EXPECT_EQ(view->showLipActuatorCommand, 1);
    EXPECT_EQ(view->showSpectrogram, 1);
    EXPECT_EQ(view->showLabelTiers, 1);
    EXPECT_TRUE(Called("clear"));
}

TEST_F(MotionFileCommandsTest, LipMotionDropsTheChannelSuffixFromThePreset) {
    Recording(30, "talk-c02");
    responder.AnswerFile(tmp.Write("talk-formant.txt", "0\t0\t0\t0\t0\t1000\t500\n"));
    Command(kIdReadLipMotion);
    // "-c02" is cut from the base name, so the preset also finds files named without a channel.
    EXPECT_EQ(LastQuestion().initialName, "talk*.txt");
    EXPECT_EQ(LastQuestion().filter, "lip motion file (*.txt)|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(myFeatExtr[0].motion.lipTracks[1][0], 190);
    EXPECT_EQ(view->showLipActuatorCommand, 1);
    EXPECT_EQ(view->redrawAll, 1);
    EXPECT_FALSE(links->calls.empty());

    responder.AnswerCancel();
    // A value the file would not give, to show that Cancel leaves the track as it was.
    myFeatExtr[0].motion.lipTracks[1][0] = 5;
    Command(kIdReadLipMotion);
    EXPECT_EQ(myFeatExtr[0].motion.lipTracks[1][0], 5);
}

TEST_F(MotionFileCommandsTest, MotionCaptureLooksInTheMocapFolderAndLeavesADatName) {
    Recording(100);
    const std::string path =
        tmp.Write("mocap/rec 1.trc", "h\nh\n60\t60\t2\n\n\n\n1\t0\t1\t2\t3\n2\t0\t3\t2\t1\n");
    responder.AnswerFile(path);
    Command(kIdReadMotionCapture);
    EXPECT_EQ(LastQuestion().initialFolder, tmp.Path() + "mocap/");
    EXPECT_EQ(LastQuestion().initialName, "rec*.trc");
    // Only the file name is left, without its folder and with ".dat" added after the old
    // extension.
    EXPECT_EQ(dlgFilePath, "rec 1.trc.dat");
    EXPECT_EQ(myFeatExtr[0].motion.motionKind, 1);
    EXPECT_FLOAT_EQ(myFeatExtr[0].motion.markerX[0][0], -1.0f);
    EXPECT_TRUE(Called("panels " + std::to_string(kPaintMotionCaptureRead)));
}

TEST_F(MotionFileCommandsTest, BodyAngleNamesSelectTheChangeSummaryOthersTheRange) {
    Recording(100);
    // At 100 frames a second this label covers frames 0 to 49, with frame 50 at its end.
    OneLabel(0, 0.0f, 0.5f);
    responder.AnswerFile(AngleFile("ang/rec-bodyang.txt", 100));
    Command(kIdReadRotationAngles);
    EXPECT_EQ(LastQuestion().initialFolder, tmp.Path() + "ang/");
    EXPECT_EQ(LastQuestion().initialName, "rec-ang.txt");
    EXPECT_EQ(labelTiers[0].labelColumns[0][3], "100.0");  // second angle 0 -> 100 degrees
    EXPECT_EQ(labelTiers[0].labelColumns[0][4], "50.0");   // first angle 0 -> 50 degrees
    EXPECT_EQ(myFeatExtr[0].options.angleState, 1);
    EXPECT_TRUE(Called("clear"));

    // Emptied so that the last check can tell whether the second command wrote to this column.
    labelTiers[0].labelColumns[0][4].clear();
    // Same angles and same label as before, so the different result comes from the file name
    // alone.
    responder.AnswerFile(AngleFile("ang/rec-ang.txt", 100));
    Command(kIdReadRotationAngles);
    EXPECT_EQ(labelTiers[0].labelColumns[0][3], "98.0");  // frames 0..49: 0 to 98 degrees
    EXPECT_EQ(labelTiers[0].labelColumns[0][4], "");
}

TEST_F(MotionFileCommandsTest, ASecondChannelAsksForTheOtherDeviceRow) {
    FeatExtr& rec = Recording(100);
    rec.nChannels = 2;
    rec.wavDir2 = tmp.Path() + "b/";
    rec.wavBase2 = "other";
    nSignal = 2;
    // The first answer fills device row 1 and the second fills row 0; the different lengths, 100
    // and 50 lines, tell the two files apart below.
    responder.AnswerFile(AngleFile("one-ang.txt", 100));
    responder.AnswerFile(AngleFile("two-ang.txt", 50));
    Command(kIdReadRotationAngles);
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(LastQuestion().initialFolder, tmp.Path() + "b/ang/");
    EXPECT_EQ(LastQuestion().initialName, "other-ang.txt");
    EXPECT_EQ(LastQuestion().filter,
              "rotation angle file (*-ang.txt)|*-ang.txt|*-bodyang.TXT;|All files(*,*)|*.*||");
    // The second signal's file is device row 1, the other one row 0.
    EXPECT_EQ(rec.motion.angleTracks[0][1][99], 990);
    // Angles are stored in tenths of a degree: the last of the 50 lines holds 49 degrees, stored
    // as 490.
    EXPECT_EQ(rec.motion.angleTracks[0][0][49], 490);
    // -10000 marks a frame for which the file had no line.
    EXPECT_EQ(rec.motion.angleTracks[0][0][50], -10000);
}

TEST_F(MotionFileCommandsTest, InvertingNeedsAnglesAndTwiceRestores) {
    FeatExtr& rec = Recording(100);
    // The tracks need their size before an entry can be written below.
    ResizeMotionArrays(rec, 100);
    kelvora::testing::MotionEntry(rec.motion, rec.motion.angleTracks[1], 0, 3) = 25;
    // angleState has not been set yet, so the command must neither change the angle nor repaint.
    Command(kIdInvertRotationAngle);
    EXPECT_EQ(rec.motion.angleTracks[1][0][3], 25);
    EXPECT_FALSE(Called("panels " + std::to_string(kPaintAngleInverted)));
    rec.options.angleState = 1;
    Command(kIdInvertRotationAngle);
    EXPECT_EQ(rec.motion.angleTracks[1][0][3], -25);
    EXPECT_TRUE(Called("panels " + std::to_string(kPaintAngleInverted)));
    Command(kIdInvertRotationAngle);
    EXPECT_EQ(rec.motion.angleTracks[1][0][3], 25);
}

TEST_F(MotionFileCommandsTest, SegmentAnglesComeFromTheCorpusFolderOfTheSelectedTier) {
    Recording(200);
    // The corpus list beside the tier's label folder names the corpus folder.
    tmp.Write("lists/corpus-list.txt", tmp.Path() + "corpus ö\tcomment\n");
    std::vector<std::string> lines;
    for (int r = 0; r < 300; ++r) lines.push_back("0 " + std::to_string(r) + " 0 0 0 0");
    std::string text = "100 0\n";
    for (const std::string& l : lines) text += l + "\n";
    tmp.Write("corpus ö/s1/bodyang/take-body-ang.txt", text);
    LabelTier& tier = labelTiers[0];
    tier.Allocate(8);
    // The list is found as "corpus-list.txt", the tier's base name without its last part "-a".
    tier.baseName = "corpus-list-a";
    tier.labelFolder = tmp.Path() + "lists";
    tier.nLabels = 2;
    tier.ti[0] = 0.5f;  // frame 50
    tier.tf[0] = 0.6f;
    // The backslash separates folder and file: the angles are looked up in "s1/bodyang/" under the
    // corpus folder, as "take-body-ang.txt".
    tier.orig_filebase[0] = "s1\\take";
    tier.orig_ti[0] = 1.0;  // lines 100..110
    tier.orig_tf[0] = 1.1;
    // No angle file is written for this label, and the segment list below holds only label 0.
    tier.orig_filebase[1] = "s2\\missing";
    nLabelTiers = 1;
    curLabelTier = 0;
    segListCount = 1;
    segListTier[0] = 0;
    segListSeg[0] = 0;
    view->selectedSegment = 0;
    Command(kIdReadSegmentRotationAngles);
    const FeatExtr& rec = myFeatExtr[0];
    EXPECT_EQ(rec.motion.angleTracks[0][0][50], 1000);
    EXPECT_EQ(rec.motion.angleTracks[0][0][60], 1100);
    EXPECT_EQ(rec.motion.angleTracks[0][0][61], -10000);
    EXPECT_EQ(rec.options.angleState, 1);
    // The list is a global, and a count left at 1 would carry this segment into later tests.
    segListCount = 0;
}

}  // namespace
}  // namespace kelvora
