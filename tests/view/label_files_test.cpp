/*
 * Opens, saves and creates label files through the view and checks the resulting tiers, the
 * dialogs and the files on disk. A file to open comes either from an answer queued in the
 * responder or from dlgFilePath with openLabelFromPath set to 1, which skips the dialog. The
 * outcome is left in labelOpenResult: 1 after success, -1 after a cancelled dialog and -2 when a
 * chosen file can't be read. Tiers, their count and the current index are globals, so a test sets
 * them before the command and reads them afterwards.
 */
#include "view/labels/label_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/open_wave_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::OpenWaveTest;
using testing::TempFolder;

class LabelFilesTest : public OpenWaveTest {
  protected:
    // A ".ctr" file of the given labels (start, end in s) at data_/name.
    std::string WriteCtr(const std::string& name, const std::vector<std::pair<float, float>>& spans,
                         const std::string& text = "a") {
        LabelTier tier;
        tier.Allocate(100);
        // Each label is appended at index nLabels. The name "rec" is the same for all, and the
        // text is filled in by the next loop.
        for (const auto& [ti, tf] : spans) tier.InsertLabel(ti, tf, tier.nLabels, "rec");
        for (int i = 0; i < tier.nLabels; ++i) tier.text1[i] = text;
        // The folder and the name are joined without a separator, so the folder must end in a
        // slash. The name may hold folders of its own, which the next line creates.
        std::string path = data_.Path() + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        EXPECT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
        return path;
    }
    static std::vector<std::string> Names() {
        std::vector<std::string> names;
        for (int t = 0; t < nLabelTiers; ++t) names.push_back(labelTiers[t].baseName);
        return names;
    }
};

// Only an ending is dropped: "x-c01" gives "x", while the inner hyphens of a longer name stay.
// "ab-cd-x" is kept whole, because its "-c" is neither at the end nor followed by digits.
TEST_F(LabelFilesTest, NameStemDropsContextHeadsetAndChannelSuffix) {
    struct Case {
        const char* base;
        const char* stem;
    } cases[] = {
        {"x-c01", "x"},     {"y-context", "y"},
        {"y-headset", "y"}, {"20240102-101500-000-c02", "20240102-101500-000"},
        {"plain", "plain"}, {"ab-cd-x", "ab-cd-x"},
        {"", ""},
    };
    // The base name is added to the message because all cases share this one line.
    for (const Case& c : cases) EXPECT_EQ(LabelNameStem(c.base), c.stem) << c.base;
}

// Folders are added from the weakest choice to the strongest, and none is removed, so each new
// result also shows that it wins over the earlier ones. With the wave in P/w/, the order is an
// existing initLabDir, then P/label/, then label/ one level up, then P/w/ itself.
TEST_F(LabelFilesTest, DialogFolderIsLabelFolderBesideTheWaveThenOneUpThenTheWaveFolder) {
    const std::string p = data_.Path() + "P/";
    std::filesystem::create_directories(p + "w");
    // A configured folder that does not exist is passed over.
    initLabDir = data_.Path() + "missing/";
    EXPECT_EQ(LabelDialogFolder(p + "w/"), p + "w/");
    std::filesystem::create_directories(data_.Path() + "label");
    EXPECT_EQ(LabelDialogFolder(p + "w/"), data_.Path() + "label/");
    std::filesystem::create_directories(p + "label");
    EXPECT_EQ(LabelDialogFolder(p + "w/"), p + "label/");
    initLabDir = data_.Path();
    EXPECT_EQ(LabelDialogFolder(p + "w/"), data_.Path());
    initLabDir.clear();
    // Nothing on this path exists, not even the wave's folder, so the result is empty.
    EXPECT_EQ(LabelDialogFolder("/nonexistent-kelvora/a/b/"), "");
}

TEST_F(LabelFilesTest, OpenWaveOffersTheRecordingsLabelFilesInTheLabelFolder) {
    Configure("[load parameters]\n0\n[initlabdir]\n" + data_.Path() + "missing/\n");
    const std::string wave = Sox("P/w/x-c01.wav", "synth 0.5 sine 300");
    std::filesystem::create_directories(data_.Path() + "P/label");
    // The first answer serves the wave dialog and the second cancels the label dialog that follows
    // it, which is why the label question is at index 1.
    responder.AnswerFile(wave);
    responder.AnswerCancel();
    view->OnOpenWave();
    ASSERT_EQ(responder.Questions().size(), 2u);
    const ui::Question q = responder.Questions()[1];
    EXPECT_EQ(q.kind, ui::Question::Kind::kFileOpen);
    EXPECT_EQ(q.filter, "Label(*.ctr),(*.lab)|*.ctr;*.lab|All files(*,*)|*.*||");
    EXPECT_EQ(q.initialFolder, data_.Path() + "P/label/");
    // The channel suffix of "x-c01" is dropped before the wildcard is added, so label files of the
    // whole recording match.
    EXPECT_EQ(q.initialName, "x*.ctr");
    EXPECT_EQ(view->labelOpenResult, -1);
    EXPECT_EQ(nLabelTiers, 0);
    // Half a second at 16000 samples per second: the wave stays open although the label dialog was
    // cancelled.
    EXPECT_EQ(myFeatExtr[0].nstotal, 8000);
}

// Opening the wave finds the label file with its own name and a second one with "1" added. They
// have one and two labels, so the count below proves that the second file is in tier 1.
TEST_F(LabelFilesTest, ContextRecordingOpensBothLabelFilesWithoutADialog) {
    const std::string wave = Sox("xcontext.wav", "synth 1 sine 300");
    WriteCtr("xcontext.ctr", {{0.1f, 0.2f}});
    WriteCtr("xcontext1.ctr", {{0.3f, 0.4f}, {0.5f, 0.6f}});
    OpenWithoutDialog(wave);
    EXPECT_TRUE(responder.Questions().empty());
    EXPECT_EQ(Names(), (std::vector<std::string>{"xcontext", "xcontext1"}));
    EXPECT_EQ(labelTiers[1].nLabels, 2);
    EXPECT_EQ(view->labelOriginalSegmentMode, 1);
    EXPECT_EQ(view->labelOpenResult, 1);
    // The request to open from a path is used up, so the next opening would not reuse it.
    EXPECT_EQ(view->openLabelFromPath, 0);
}

TEST_F(LabelFilesTest, SecondUnreadableFileLeavesTheFirstOpenAndReportsMinusTwo) {
    const std::string a = WriteCtr("a.ctr", {{0.1f, 0.5f}});
    const std::string b = data_.Path() + "b.xyz";  // no reader knows it
    std::ofstream(b) << "x";
    // The files are opened in the order chosen. The failure of the second gives -2 for the whole
    // command, yet the tier read before it stays open.
    responder.AnswerFiles({a, b});
    ASSERT_TRUE(frame->RouteCommand(kIdOpenLabel));
    EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(view->tierPanelCount, 1);
    EXPECT_EQ(view->labelOpenResult, -2);
    EXPECT_EQ(labelTiers[0].labelFolder, data_.Path());
}

TEST_F(LabelFilesTest, TwoChosenFilesOpenTwoTiers) {
    const std::string a = WriteCtr("a.ctr", {{0.1f, 0.5f}});
    const std::string b = WriteCtr("b.ctr", {{0.2f, 0.6f}});
    responder.AnswerFiles({a, b});
    view->OnOpenLabel();
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(view->labelOpenResult, 1);
    EXPECT_EQ(view->showEditPanels, 1);
}

TEST_F(LabelFilesTest, CancelledDialogReportsMinusOne) {
    responder.AnswerCancel();
    view->OnOpenLabel();
    EXPECT_EQ(view->labelOpenResult, -1);
    EXPECT_EQ(nLabelTiers, 0);
}

TEST_F(LabelFilesTest, TransTxtOpensLeftAndRightTiersWithTierZeroCurrent) {
    const std::string path = data_.Path() + "x.trans.txt";
    // Six turns that alternate between speakers L and R. L goes to tier 0 and R to tier 1, so the
    // first texts are "a" and "b".
    std::ofstream(path) << "@1:T 1.0\n@1:S L\n@1:X a\n@2:T 2.0\n@2:S R\n@2:X b\n"
                           "@3:T 3.0\n@3:S L\n@3:X c\n@4:T 4.0\n@4:S R\n@4:X d\n"
                           "@5:T 5.0\n@5:S L\n@5:X e\n@6:T 6.0\n@6:S R\n@6:X f\n";
    dlgFilePath = path;
    view->openLabelFromPath = 1;
    // An index beyond the tiers about to be opened, to show that opening sets the current tier
    // back to 0.
    curLabelTier = 5;
    view->OnOpenLabel();
    ASSERT_EQ(nLabelTiers, 2);
    EXPECT_EQ(view->tierPanelCount, 2);
    EXPECT_EQ(curLabelTier, 0);
    ASSERT_GT(labelTiers[0].nLabels, 0);
    ASSERT_GT(labelTiers[1].nLabels, 0);
    EXPECT_EQ(labelTiers[0].text1[0], "a");
    EXPECT_EQ(labelTiers[1].text1[0], "b");
}

TEST_F(LabelFilesTest, LabelsWithoutAWaveSizeTheSignalAndShowTwentySeconds) {
    Configure("[load parameters]\n0\n[panel time interval]\n0\n");
    // The last label ends at 45.5 s, and with no wave open that end sets the length of the time
    // line.
    dlgFilePath = WriteCtr("long.ctr", {{1.0f, 2.0f}, {30.0f, 45.5f}});
    view->openLabelFromPath = 1;
    view->OnOpenLabel();
    const float fs = myFeatExtr[0].sampfreq;
    // Adding 0.5 before the cast rounds to the nearest sample. At 16000 Hz this is 728000 samples,
    // of which the view shows the first 320000, or 20 s.
    EXPECT_EQ(myFeatExtr[0].nstotal, static_cast<int>(45.5f * fs + 0.5f));
    EXPECT_EQ(view->viewStart, 0);
    EXPECT_EQ(view->viewEnd, static_cast<int>(20 * fs));
    EXPECT_EQ(view->selection.start, 0);
    EXPECT_EQ(view->selection.end, myFeatExtr[0].nstotal);
    EXPECT_EQ(view->selectedSegment, 0);
}

TEST_F(LabelFilesTest, LastLabelWithoutEndLastsToTheEndOfTheWave) {
    Sox("r.wav", "synth 2 sine 300");
    OpenWithoutDialog(data_.Path() + "r.wav");
    // An end of 0, before the start at 0.5 s, stands for a missing end. Opening the file replaces
    // it with the end of the 2 s wave.
    dlgFilePath = WriteCtr("r.ctr", {{0.5f, 0.0f}});
    view->openLabelFromPath = 1;
    view->OnOpenLabel();
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_FLOAT_EQ(labelTiers[0].tf[0], 2.0f);
}

TEST_F(LabelFilesTest, SavingAsCtrRenamesTheTierButTxtKeepsItsName) {
    MakeTier(0, "orig", data_.Path());
    nLabelTiers = 1;
    // Saving as ".ctr" makes the tier take the new file's name. The later save as ".txt" must
    // leave that name "a" in place.
    responder.AnswerFile(data_.Path() + "a.ctr");
    view->OnSaveLabel();
    EXPECT_EQ(labelTiers[0].baseName, "a");
    labelTiers[0].modified = 1;
    responder.AnswerFile(data_.Path() + "b.txt");
    view->OnSaveLabel();
    EXPECT_EQ(labelTiers[0].baseName, "a");
    // Either file name passes, so the test does not fix whether ".ctr" is added to the chosen
    // name.
    EXPECT_TRUE(std::filesystem::exists(data_.Path() + "b.txt.ctr") ||
                std::filesystem::exists(data_.Path() + "b.txt"));
}

TEST_F(LabelFilesTest, SelectionSaveProposesRangeNameAndLeavesTheTierAsItWas) {
    MakeTier(0, "rec", data_.Path());
    labelTiers[0].tf[0] = 2.0f;
    // This label reaches past the end of the selection at 3.25 s, so it has to be cut in the saved
    // file but not in the tier.
    labelTiers[0].InsertLabel(2.5f, 4.0f, 1, "rec");
    nLabelTiers = 1;
    myFeatExtr[0].sampfreq = 16000.0f;
    view->selection.start = 24000;  // 1.5 s
    view->selection.end = 52000;    // 3.25 s
    responder.AnswerFile(data_.Path() + "part.ctr");
    ASSERT_TRUE(frame->RouteCommand(kIdSaveLabelSelection));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].kind, ui::Question::Kind::kFileSave);
    EXPECT_EQ(responder.Questions()[0].initialName, "rec-1.500-3.250.ctr");
    EXPECT_EQ(responder.Questions()[0].initialFolder, data_.Path());
    // The tier still has the full label, and it stays modified, since saving a part does not count
    // as saving the tier.
    EXPECT_FLOAT_EQ(labelTiers[0].tf[1], 4.0f);
    EXPECT_EQ(labelTiers[0].modified, 1);
    EXPECT_EQ(view->inFileDialog, 0);
    LabelTier back;
    ASSERT_EQ(back.ReadLabelFile(data_.Path() + "part.ctr", 0, 0.0), 0);
    ASSERT_EQ(back.nLabels, 1);
    // Times in the file count from the start of the selection: 2.5 - 1.5 = 1 s, and the end cut at
    // 3.25 s becomes 3.25 - 1.5 = 1.75 s. The tolerance allows for rounding in the text.
    EXPECT_NEAR(back.ti[0], 1.0f, 1e-3);
    EXPECT_NEAR(back.tf[0], 1.75f, 1e-3);
}

TEST_F(LabelFilesTest, SaveAllReportsATierWhoseFolderIsGoneAndKeepsItModified) {
    MakeTier(0, "kept", data_.Path());
    // The folder "gone/" is never created, so writing this tier fails.
    MakeTier(1, "lost", data_.Path() + "gone/");
    nLabelTiers = 2;
    ASSERT_TRUE(frame->RouteCommand(kIdSaveAllLabels));
    EXPECT_EQ(labelTiers[0].modified, 0);
    EXPECT_TRUE(std::filesystem::exists(data_.Path() + "kept.ctr"));
    EXPECT_EQ(labelTiers[1].modified, 1);
    // Saving all tiers opens no file dialog: the single question is the message about the tier
    // that failed. The other tier is saved all the same.
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Can't save: " + data_.Path() + "gone/lost.ctr");
}

TEST_F(LabelFilesTest, NewLabelIsNamedAfterTheWaveAndRefusesA33rdTier) {
    OpenWithoutDialog(Sox("a.wav", "synth 0.5 sine 300"));
    ASSERT_TRUE(frame->RouteCommand(kIdNewLabel));
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_EQ(labelTiers[0].baseName, "a-new");
    EXPECT_EQ(labelTiers[0].capacity, kNewTierCapacity);
    EXPECT_EQ(labelTiers[0].labelFolder, data_.Path());
    EXPECT_EQ(view->showEditPanels, 1);
    while (nLabelTiers < kLabelTierCount) view->OnNewLabel();
    // One call more than there are places. It must change nothing: the count stays at the limit
    // and the last tier stays current.
    view->OnNewLabel();
    EXPECT_EQ(nLabelTiers, kLabelTierCount);
    EXPECT_EQ(curLabelTier, kLabelTierCount - 1);
}

TEST_F(LabelFilesTest, NewLabelWithoutWaveOrTierDoesNothing) {
    // Neither a wave nor a tier has been opened in this test, so the command finds nothing to base
    // a new tier on and leaves the count at 0.
    view->OnNewLabel();
    EXPECT_EQ(nLabelTiers, 0);
}

}  // namespace
}  // namespace kelvora
