/*
 * Checks the array and long-term analysis commands by what they leave behind: result files, label
 * and record state, and the questions they ask. Two table tests call the sample repair and the
 * evaluation-line parser directly; the others dispatch command ids on a view that has a generated
 * tone open. Before each command a test sets the globals that steer it, such as numArrays, the
 * channel count or the selection. Some results land in the current folder, which CurrentFolder
 * points at work_, and others below paramDir.
 */
#include "view/commands/array_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "base/ui_codes.h"
#include "speechfiles/label_tier.h"
#include "support/current_folder.h"
#include "support/split_text.h"
#include "view/open_wave_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using kelvora::testing::CurrentFolder;
using kelvora::testing::OpenWaveTest;
using kelvora::testing::SplitText;
using kelvora::testing::TempFolder;

TEST(FixCaptureErrors, ZeroRunsBecomeStraightLinesAndStayInBounds) {
    struct Case {
        std::vector<int16_t> in, out;
    };
    // The line starts two samples before the zeros, so the sample next to them is replaced as
    // well: from 40 to 200 in five steps of 32, and the 100 becomes 72. Fractions are cut towards
    // zero: -40 - 53.33 gives -93. A run that reaches the end aims at the value before it, placed
    // one past the last sample: 10 to 20 in four steps of 2.5 gives 12, 15, 17. Zeros at the very
    // start stay as they are.
    const Case cases[] = {
        {{40, 100, 0, 0, 0, 200}, {40, 72, 104, 136, 168, 200}},
        // A run from the second sample: the line starts at the first sample.
        {{5, 0, 0, 10}, {5, 6, 8, 10}},
        // A run to the end: towards the value before it.
        {{10, 20, 0, 0}, {10, 12, 15, 17}},
        {{0, 0, 7, 7}, {0, 0, 7, 7}},
        {{-40, -100, 0, -200, 1}, {-40, -93, -146, -200, 1}},
    };
    for (const Case& c : cases) {
        FrameTrack q = c.in;  // exactly as long as the signal: ASan sees any stray access
        FixCaptureErrors(q, static_cast<int>(q.size()));
        EXPECT_EQ(q, c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(EvaluationLines, MissingTimesCoverTheWholeRecording) {
    struct Case {
        const char* line;
        bool ok;
        int code;
        double start, end;
    };
    // Two file names are the least a line needs. A missing code becomes -1 and the line is still
    // accepted; a missing start becomes 0 and a missing end 100000.
    for (const Case& c : {Case{"ref.ctr det.ctr 2", true, 2, 0.0, 100000.0},
                          Case{"ref.ctr det.ctr 3 1.5 20", true, 3, 1.5, 20.0},
                          Case{"ref.ctr det.ctr 4 7", true, 4, 7.0, 100000.0},
                          Case{"ref.ctr det.ctr", true, -1, 0.0, 100000.0},
                          Case{"ref.ctr", false, -1, 0.0, 100000.0}}) {
        SCOPED_TRACE(c.line);
        EvaluationLine e;
        ASSERT_EQ(ParseEvaluationLine(c.line, e), c.ok);
        // For a refused line only the return value counts; the other numbers in its row are not
        // compared.
        if (!c.ok) continue;
        EXPECT_EQ(e.reference, "ref.ctr");
        EXPECT_EQ(e.detected, "det.ctr");
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.start, c.start);
        EXPECT_EQ(e.end, c.end);
    }
}

// A view with a wave opened, its selection over the first second.
class ArrayCommandsTest : public OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        myMicArray.Construct();
        myBeamformer.Construct();
        OpenWithoutDialog(Sox("tone.wav", "synth 2 sine 440 vol 0.5"));
        ASSERT_GT(myFeatExtr[0].nChannels, 0);
        view->selection.start = 0;
        view->selection.end = 16000;
    }
    void TearDown() override {
        // The count drops to 0 before the view is taken down, and the arrays themselves are
        // destroyed only after that, so the view does not close with a count of arrays that are
        // gone.
        numArrays = 0;
        OpenWaveTest::TearDown();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }

    TempFolder work_;
};

TEST_F(ArrayCommandsTest, LongTermSpectrumLinesFollowWhatIsLoaded) {
    struct Case {
        const char* name;
        int arrays;
        int labels;
        size_t lines;
        size_t cells;  // tab-separated cells of the last line
    };
    // The layout depends on what is loaded: two labels give three lines, and three array signals
    // give four cells in a line, one more than there are signals.
    for (const Case& c : {Case{"signal", 0, 0, 257, 2}, Case{"labels", 0, 2, 3, 258},
                          Case{"array", 1, 0, 256, 4}}) {
        SCOPED_TRACE(c.name);
        CurrentFolder here(work_.Path());
        labelTiers[0].CreateNew("tone", "", 0.0, 10);
        for (int k = 0; k < c.labels; ++k) {
            // The labels run from 0 to 0.4 s and from 0.5 to 0.9 s, both within the tone.
            labelTiers[0].InsertLabel(0.5f * k, 0.5f * k + 0.4f, k, "tone");
            labelTiers[0].labelColumns[k][1] = "a";
            labelTiers[0].labelColumns[k][2] = "k";
        }
        numArrays = c.arrays;
        MicArray& a = myMicArray[0];
        a.N_arraysignals = 3;
        a.signals.assign(
            3, FrameTrack(myFeatExtr[0].samples.begin(), myFeatExtr[0].samples.begin() + 32000));
        Command(kIdLongTermAvgSpectrum);
        std::vector<std::string> lines = SplitText(TempFolder::Read(work_ / "ltas.txt"), '\n');
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        ASSERT_EQ(lines.size(), c.lines);
        EXPECT_EQ(SplitText(lines.back(), '\t').size(), c.cells) << lines.back();
        // The tiers are global, so labels left here would change what the next case measures.
        labelTiers[0] = LabelTier{};
    }
}

TEST_F(ArrayCommandsTest, AnEmptySelectionLeavesEmptyResultFiles) {
    CurrentFolder here(work_.Path());
    // Start and end are now both 0, which makes the selection empty.
    view->selection.end = 0;
    Command(kIdLongTermAvgSpectrum);
    Command(kIdLongTermPowerPitch);
    // Read also returns "" for a missing file, so this check is what proves that the file was
    // created.
    EXPECT_TRUE(fs::exists(work_ / "ltas.txt"));
    EXPECT_EQ(TempFolder::Read(work_ / "ltas.txt"), "");
    EXPECT_EQ(TempFolder::Read(work_ / "ltp.txt"), "");
    view->selection.end = 16000;
    Command(kIdLongTermPowerPitch);
    EXPECT_EQ(SplitText(TempFolder::Read(work_ / "ltp.txt"), '\n').size(), 2u);
}

TEST_F(ArrayCommandsTest, FixCaptureErrorsRepaintsWithItsReason) {
    FeatExtr& rec = myFeatExtr[0];
    rec.samples[100] = 40;
    rec.samples[101] = 100;
    for (int t = 102; t < 105; ++t) rec.samples[t] = 0;
    rec.samples[105] = 200;
    Command(kIdFixCaptureErrors);
    // The line runs from 40 at sample 100 to 200 at sample 105, so sample 102 is 40 + 2 * 32 =
    // 104.
    EXPECT_EQ(rec.samples[102], 104);
    EXPECT_EQ(view->paintReason, kPaintCaptureErrorsFixed);
}

TEST_F(ArrayCommandsTest, SourceInfoNeedsFifteenChannelsAndTheirValues) {
    paramDir = work_ / "param/";
    FeatExtr& rec = myFeatExtr[0];
    MicArray& a = myMicArray[0];
    a.BLOCK_LENGTH = 1000;
    // 3000 samples / 1000 per block = 3 blocks, one for each value in an extraPower row.
    a.nstotal = 3000;
    a.extraThreshold = {10, 20};
    a.extraPower = {{5, 15, 25}, {30, 0, 21}};
    const std::string stem = work_ / ("param/soundloc/SOURCE/" + rec.wavBase);
    rec.nChannels = 15;  // one extra channel, but two held: writes one
    Command(kIdSaveSourceInfo);
    EXPECT_EQ(TempFolder::Read(stem + "-sourcepow.txt"), "10\t\n5\t\n15\t\n25\t\n");
    rec.nChannels = 16;
    Command(kIdSaveSourceInfo);
    EXPECT_EQ(TempFolder::Read(stem + "-sourcepow.txt"), "10\t20\t\n5\t30\t\n15\t0\t\n25\t21\t\n");
    // After the thresholds each block has a 1 for every channel whose power exceeds its threshold,
    // then their sum. Block 0 holds 5 and 30 against 10 and 20, hence 0, 1, 1.
    EXPECT_EQ(TempFolder::Read(stem + "-source.txt"), "10\t20\t\n0\t1\t1\n1\t0\t1\n1\t1\t2\n");
    // Clears the files of the runs above; otherwise the check that nothing was written could not
    // hold.
    fs::remove_all(work_ / "param");
    rec.nChannels = 14;
    Command(kIdSaveSourceInfo);
    rec.nChannels = 17;  // three extra channels, two values: nothing
    Command(kIdSaveSourceInfo);
    EXPECT_FALSE(fs::exists(stem + "-sourcepow.txt"));
    rec.nChannels = 1;
}

TEST_F(ArrayCommandsTest, BatchLocalisationKeepsTheTitleAndShowsItsEnd) {
    const std::string list = work_.Write("rec list.txt", work_.Path() + "\n");
    responder.AnswerFile(list);
    responder.AnswerButton(ui::kIdOk);
    // Read before the command, so that a title changed during the batch and not put back is
    // noticed.
    const std::string title = frame->GetWindowText();
    Command(kIdBatchSoundLocalization);
    EXPECT_EQ(dlgFilePath, list);
    EXPECT_EQ(frame->GetWindowText(), title);
    const std::vector<ui::Question> q = responder.Questions();
    ASSERT_EQ(q.size(), 2u);
    EXPECT_EQ(q[0].filter, "Array File List(*list*.txt)|*list*.txt|All files(*,*)|*.*||");
    EXPECT_EQ(q[1].text, "Batch array list file finished!");
}

TEST_F(ArrayCommandsTest, CompilationReportsItsOutcome) {
    struct Case {
        const char* list;  // the second-level lists it names
        const char* message;
    };
    for (const Case& c :
         {Case{"gone-list.txt\n", "Error during compiling list of sound localization results!"},
          Case{"", "Compilation of sound localization results finished!"}}) {
        CurrentFolder here(work_.Path());
        const std::string list = work_.Write("a-batch-soundlocresult.txt", c.list);
        responder.AnswerFile(list);
        // Two answers are queued whether or not the command asks for both. What remains is drawn
        // off at the end of the pass, so the next case starts with its own file answer.
        for (int k = 0; k < 2; ++k) responder.AnswerButton(ui::kIdOk);
        Command(kIdCompileSoundLocResults);
        EXPECT_EQ(responder.Questions().back().text, c.message);
        while (responder.Pending() > 0) responder.Next();
    }
}

TEST_F(ArrayCommandsTest, TheHumanTrackerFileAndMusicFrameAreHandled) {
    // Cancelling ends the command at the dialog, so only its filter and initial name are checked.
    responder.AnswerCancel();
    Command(kIdOpenHumanTrackerFile);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].filter,
              "human tracker file (*.txt,*.csv)|*.TXT;*.CSV;|All files(*,*)|*.*||");
    EXPECT_EQ(responder.Questions()[0].initialName, "*");
    // The check here is just that the view accepts the command id.
    Command(kIdSaveMusicFrame);
}

}  // namespace
}  // namespace kelvora
