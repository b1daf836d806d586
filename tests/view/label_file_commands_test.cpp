#include "view/labels/label_file_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/frame.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/commands/view_file_commands.h"
#include "view/open_wave_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::OpenWaveTest;
using testing::TempFolder;

class CloseLabelTest : public OpenWaveTest {
  protected:
    // Three tiers "first", "second", "third" with global times 10, 20, 30 s,
    // and the editor's copies of each in tempDir.
    void MakeThreeTiers() {
        const char* names[3] = {"first", "second", "third"};
        for (int t = 0; t < 3; ++t) {
            MakeTier(t, names[t], data_.Path());
            labelTiers[t].globaltime = 10.0 * (t + 1);
            // The end differs by tier, 2, 3 and 4 s, so that a test can tell whose labels a place
            // holds after tiers have moved.
            labelTiers[t].InsertLabel(1.0f, 2.0f + t, 1, names[t]);  // tier t holds 2 labels
            for (const char* suffix : {kLabelCurrentSuffix, kLabelBackupSuffix, kLabelSwapSuffix}) {
                // One letter is enough, as the tests only ask whether these copies exist.
                std::ofstream(LabelCopyPath(names[t], t, suffix)) << "x";
            }
        }
        nLabelTiers = 3;
        view->tierPanelCount = 3;
        view->showEditPanels = 1;
    }
    // Lists the open tiers in order, so one comparison checks the count, the order and which tier
    // is gone.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (int t = 0; t < nLabelTiers; ++t) names.push_back(labelTiers[t].baseName);
        return names;
    }
};

// The index in the name keeps the copies of two tiers with the same base name apart, and the
// suffix separates the three copies of one tier.
TEST_F(CloseLabelTest, CopiesAreNamedAfterTierIndexAndRunStamp) {
    EXPECT_EQ(LabelCopyPath("rec", 2, kLabelBackupSuffix),
              tempDir + "rec-2-" + runStamp + "-backup.ctr");
    EXPECT_EQ(LabelCopyPath("rec", 0, kLabelSwapSuffix), tempDir + "rec-0-" + runStamp + ".ctrm");
}

TEST_F(CloseLabelTest, CancelKeepsEveryTierButStopsTheLoadingTimer) {
    MakeThreeTiers();
    curLabelTier = 1;
    // Closing stops this timer even when the user then cancels. A period of -1 below means that it
    // no longer runs.
    view->SetTimer(3, 5000);
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdCloseLabel));
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Do you want to save the label file? second");
    // The mask keeps the bits that choose the buttons, so an icon or other style bit does not
    // matter.
    EXPECT_EQ(responder.Questions()[0].style & 0xf, ui::kMbYesNoCancel);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(labelTiers[1].nLabels, 2);
    EXPECT_EQ(view->tierPanelCount, 3);
    EXPECT_EQ(curLabelTier, 1);
    EXPECT_TRUE(sys::FileExists(LabelCopyPath("second", 1, kLabelBackupSuffix)));
    EXPECT_EQ(view->TimerPeriod(3), -1);
}

// Closes the middle one of three tiers. The third moves from place 2 to place 1, while the global
// time of place 1 stays 10 * 2 = 20.
TEST_F(CloseLabelTest, NoClosesTheTierAndTheNextMovesDownWithoutItsGlobalTime) {
    MakeThreeTiers();
    curLabelTier = 1;
    view->selectedSegment = 7;
    responder.AnswerButton(ui::kIdNo);
    ASSERT_TRUE(frame->RouteCommand(kIdCloseLabel));
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(labelTiers[1].nLabels, 2);
    // 2 + 2 = 4 s is the end given to the third tier; the closed one had 3 s.
    EXPECT_EQ(labelTiers[1].tf[1], 4.0f);  // the third tier's labels
    EXPECT_EQ(labelTiers[1].modified, 1);
    EXPECT_EQ(labelTiers[1].globaltime, 20.0);  // stays with the place
    EXPECT_EQ(labelTiers[2].nLabels, 0);        // the last place is freed
    EXPECT_EQ(labelTiers[2].capacity, 0);
    EXPECT_EQ(view->tierPanelCount, 2);
    EXPECT_EQ(curLabelTier, 0);
    EXPECT_EQ(view->selectedSegment, 0);
    EXPECT_EQ(view->showEditPanels, 1);
    // The closed tier's copies go; its current state and the others' copies stay.
    EXPECT_FALSE(sys::FileExists(LabelCopyPath("second", 1, kLabelBackupSuffix)));
    EXPECT_FALSE(sys::FileExists(LabelCopyPath("second", 1, kLabelSwapSuffix)));
    EXPECT_TRUE(sys::FileExists(LabelCopyPath("second", 1, kLabelCurrentSuffix)));
    // This copy keeps index 2 in its name, although its tier is now at place 1.
    EXPECT_TRUE(sys::FileExists(LabelCopyPath("third", 2, kLabelBackupSuffix)));
    // The working folder is the temporary folder now.
    EXPECT_TRUE(sys::SameFile(std::filesystem::current_path().string(), tempDir));
}

TEST_F(CloseLabelTest, YesWithACancelledSaveKeepsTheTierAndYesWithASaveClosesIt) {
    MakeThreeTiers();
    curLabelTier = 0;
    // Yes leads to a second dialog, so two answers are queued. Cancelling the save dialog cancels
    // the closing too, and the tier stays modified.
    responder.AnswerButton(ui::kIdYes);
    responder.AnswerCancel();  // the save dialog
    view->OnCloseLabel();
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(labelTiers[0].nLabels, 2);
    EXPECT_EQ(labelTiers[0].modified, 1);

    responder.AnswerButton(ui::kIdYes);
    responder.AnswerFile(data_ / "saved.ctr");
    view->OnCloseLabel();
    // The save went through this time, so the first tier is gone and the other two have moved down
    // by one place.
    EXPECT_EQ(Names(), (std::vector<std::string>{"second", "third"}));
    EXPECT_NE(TempFolder::Read(data_ / "saved.ctr").find("hello"), std::string::npos);
    EXPECT_FALSE(sys::FileExists(LabelCopyPath("first", 0, kLabelBackupSuffix)));
}

TEST_F(CloseLabelTest, AModifiedTierWithoutLabelsIsSavedAsItsHeaderRowAfterYes) {
    MakeTier(0, "empty", data_.Path());
    labelTiers[0].nLabels = 0;
    nLabelTiers = 1;
    // The file already holds one label row, so the test shows that saving an empty tier replaces
    // the old content and does not skip the write.
    std::ofstream(data_ / "empty.ctr") << data_.Path() << "\tti\ttf\n"
                                       << "x\t0.5\t0.9\ta\t\n";
    responder.AnswerButton(ui::kIdYes);
    responder.AnswerFile(data_ / "empty.ctr");
    view->OnCloseLabel();
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(responder.Questions().size(), 2u);  // the question, then the save dialog
    // The deleted row is gone: the header row alone.
    const std::string saved = TempFolder::Read(data_ / "empty.ctr");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with the header.
    EXPECT_EQ(saved.rfind(data_.Path() + "\tti\ttf\ttext1\t", 0), 0u) << saved;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << saved;
}

TEST_F(CloseLabelTest, LastTierWithoutASignalClearsTheTimeLineAndTheSelection) {
    MakeTier(0, "only", data_.Path());
    labelTiers[0].modified = 0;
    nLabelTiers = 1;
    view->tierPanelCount = 1;
    view->showEditPanels = view->showLabelTiers = 1;
    // Without channels the length of 32000 samples belongs to the labels alone, so it must go to 0
    // with the last tier.
    myFeatExtr[0].nChannels = 0;
    myFeatExtr[0].nstotal = 32000;
    view->selection.start = 10;
    view->selection.end = 20;
    view->OnCloseLabel();
    EXPECT_TRUE(responder.Questions().empty());  // not modified: no question
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(view->tierPanelCount, 0);
    EXPECT_EQ(myFeatExtr[0].nstotal, 0);
    EXPECT_EQ(view->selection.start + view->selection.end, 0);
    EXPECT_EQ(view->showEditPanels, 0);
    EXPECT_EQ(view->showLabelTiers, 0);
    EXPECT_NE(std::find(links->calls.begin(), links->calls.end(), "clear"), links->calls.end());
}

TEST_F(CloseLabelTest, WithASignalTheTimeLineStays) {
    // One second of sound gives the 16000 samples expected below, which closing the only tier must
    // leave alone, together with the tier display.
    OpenWithoutDialog(Sox("a.wav", "synth 1 sine 300"));
    MakeTier(0, "only", data_.Path());
    labelTiers[0].modified = 0;
    nLabelTiers = 1;
    view->OnCloseLabel();
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(myFeatExtr[0].nstotal, 16000);
    EXPECT_EQ(view->showLabelTiers, 1);
}

TEST_F(CloseLabelTest, NoTierOpenOnlyStopsTheTimer) {
    view->SetTimer(3, 5000);
    view->tierPanelCount = 0;
    // Drops calls recorded earlier, so that the empty list below means that this close repainted
    // nothing.
    links->calls.clear();
    view->OnCloseLabel();
    EXPECT_EQ(view->TimerPeriod(3), -1);
    EXPECT_TRUE(links->calls.empty());
}

}  // namespace
}  // namespace kelvora
