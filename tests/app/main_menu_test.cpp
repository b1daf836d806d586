/*
 * Checks the program's menu bar both as a nested table of items and as a live menu on a window. A
 * depth-first walk flattens the table into records that carry an index path; the tests look an
 * item up by command id and hand its path back to the frame, which chooses or highlights the item
 * there. The MainMenuTest cases run on a new frame with a plain form view and an empty application
 * command map, so a test registers the handlers it needs. The last test uses the frame and view of
 * the view fixture instead, so that the menu is checked against real view state.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "base/ui_codes.h"
#include "platform/ui/application.h"
#include "platform/ui/ui_script.h"
#include "platform/ui/window.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;
using ui::MenuItem;

// Where each item of the bar sits: its index path and the names of the popups
// above it.
struct FoundItem {
    // One index per level, outermost first: {2, 0} is the first item in the popup of the bar's
    // third entry.
    std::vector<int> path;
    // Outermost name first; empty for an entry of the bar itself.
    std::vector<std::string> popups;
    // Points into the vector that was walked, so it is usable only while that vector lives
    // unchanged. The path and the popup names are copies and outlast it.
    const MenuItem* item = nullptr;
};

// Visits in menu order, a popup before its own children. The popup's name is not in its own
// record, only in those of the items below it.
void Walk(const std::vector<MenuItem>& items, std::vector<int> path,
          std::vector<std::string> popups, const std::function<void(const FoundItem&)>& visit) {
    for (size_t i = 0; i < items.size(); ++i) {
        std::vector<int> p = path;
        p.push_back(static_cast<int>(i));
        visit(FoundItem{p, popups, &items[i]});
        // A non-empty popup vector is what makes an entry a popup. Separators and commands both
        // have an empty one and are told apart by the id.
        if (!items[i].popup.empty()) {
            // The name goes into a copy, so the items that follow this popup at the same level do
            // not inherit it.
            std::vector<std::string> names = popups;
            names.push_back(items[i].text);
            Walk(items[i].popup, p, names, visit);
        }
    }
}

// Gives the matches in menu order, popups and separators included if the predicate accepts them.
std::vector<FoundItem> Find(const std::vector<MenuItem>& bar,
                            const std::function<bool(const MenuItem&)>& pred) {
    std::vector<FoundItem> found;
    Walk(bar, {}, {}, [&](const FoundItem& f) {
        if (pred(*f.item)) found.push_back(f);
    });
    return found;
}

// Entries that open a popup never match, whatever their id. The result can hold several places,
// because one command may stand in more than one menu; id 0 would give the separators.
std::vector<FoundItem> FindId(const std::vector<MenuItem>& bar, int id) {
    return Find(bar, [id](const MenuItem& m) { return m.popup.empty() && m.id == id; });
}

// The name has to match the whole text, mnemonic included, as in "Soundsep (&S)". Gives null both
// when no popup has the name and when several do. The result points into `bar`, so the caller must
// keep that vector in a variable.
const MenuItem* FindPopup(const std::vector<MenuItem>& bar, const std::string& name) {
    std::vector<FoundItem> f =
        Find(bar, [&](const MenuItem& m) { return !m.popup.empty() && m.text == name; });
    return f.size() == 1 ? f[0].item : nullptr;
}

// Takes the direct children only, without descending. A separator gives 0, so an expected list
// without zeros also shows that the popup has no separator.
std::vector<int> Ids(const MenuItem& popup) {
    std::vector<int> ids;
    for (const MenuItem& m : popup.popup) ids.push_back(m.id);
    return ids;
}

class MainMenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ui::PumpMessages(0);
        frame_ = std::make_unique<CMainFrame>();
        // A fatal failure here makes the test framework skip the test body, so no test runs on a
        // frame that was not created.
        ASSERT_TRUE(frame_->Create());
        frame_->MoveWindow(0, 30, 1200, 500);
        frame_->ShowWindow(true);
        // The frame takes over the view; the raw pointer is fetched from it afterwards.
        frame_->SetView(std::make_unique<ui::FormView>());
        frame_->SetApplicationCommands(&app_);
        view_ = frame_->View();
    }
    // Destroys the frame while the command map it was given still exists. `view_` must not be used
    // after this.
    void TearDown() override { frame_.reset(); }

    // Gives the first place in menu order when the command stands in several menus, and an empty
    // path when it stands in none.
    std::vector<int> PathOf(int id) {
        std::vector<FoundItem> f = FindId(frame_->MenuBar(), id);
        return f.empty() ? std::vector<int>{} : f[0].path;
    }

    ui::CommandMap app_;
    std::unique_ptr<CMainFrame> frame_;
    ui::FormView* view_ = nullptr;
};

TEST_F(MainMenuTest, BarHasItsMenusPopupsItemsAndSeparators) {
    std::vector<MenuItem> bar = frame_->MenuBar();
    EXPECT_EQ(bar, MainMenuBar());  // the window shows the table as it is
    int nested = 0, items = 0, separators = 0;
    std::set<int> ids;
    Walk(bar, {}, {}, [&](const FoundItem& f) {
        if (!f.item->popup.empty()) {
            // Popups directly on the bar are left out of this count; the bar's size covers them.
            if (!f.popups.empty()) ++nested;
        } else if (f.item->id == 0) {
            ++separators;
        } else {
            ++items;
            ids.insert(f.item->id);
        }
    });
    EXPECT_EQ(bar.size(), 14u);
    EXPECT_EQ(bar.front().text, "Wave(&W)");
    EXPECT_EQ(bar.back().text, "Help");
    EXPECT_EQ(nested, 30);
    EXPECT_EQ(items, 302);
    // Two fewer than the 302 items: kIdArraySocket and kIdBatchInterChannelSuppression each stand
    // in two menus.
    EXPECT_EQ(ids.size(), 300u);
    EXPECT_EQ(separators, 46);
}

// Spelling, trailing spaces, mnemonics and the tab before the key name are all part of the
// expected text, so tidying an entry in the table makes this test fail.
TEST_F(MainMenuTest, TextsComeOutByteForByte) {
    std::vector<MenuItem> bar = frame_->MenuBar();
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {kIdOnlyTextEdition, "Only Text editon"},
        {kIdCreateBigTranscription, "Create big trascription from label files in a file list"},
        {kIdReadConvertTranscription, "Read/convert trascription data"},
        {kIdReflectSegmentLabelsBatch, "Refect segment labels (batch)"},
        {kIdPower4000To8000, "Power in 4000 - 8000Hz"},
        {kIdFrameFeatureExtraction, "Frame Feature Extraction "},
        {kIdSaveSelectionWavStereo, "Save selection wav Stereo "},
        {kIdOpenWave, "Open wave (&O)...\tCtrl+O"},
        {kIdSoundSeparationDirection,
         "Offline Sound separation (selection, direction) (&D)...\tCtrl+D"},
    };
    for (const auto& c : cases) {
        std::vector<FoundItem> f = FindId(bar, c.id);
        ASSERT_EQ(f.size(), 1u) << c.id;
        EXPECT_EQ(f[0].item->text, c.text) << c.id;
    }
}

TEST_F(MainMenuTest, PopupsKeepTheirIdOrder) {
    // Has to stay a local variable: the popup pointers below point into it.
    std::vector<MenuItem> bar = frame_->MenuBar();
    const MenuItem* spectrogram = FindPopup(bar, "Spectrogram");
    const MenuItem* soundsep = FindPopup(bar, "Soundsep (&S)");
    const MenuItem* paramOut = FindPopup(bar, "ParamOut");
    const MenuItem* save = FindPopup(bar, "Save");
    // Stops the test before a missing or ambiguous popup is dereferenced.
    ASSERT_TRUE(spectrogram && soundsep && paramOut && save);
    EXPECT_EQ(Ids(*spectrogram),
              (std::vector<int>{kIdSpectrogram, kIdMcepSpectrogram, kIdBarkSpectrogram, kIdFormant,
                                kIdLspgram, kIdLipActuatorOnSpectrogram, kIdMaskedSpectrogram}));
    EXPECT_EQ(Ids(*soundsep), (std::vector<int>{kIdSoundSepDs, kIdSoundSepWfDs, kIdSoundSepDsBm,
                                                kIdSoundSepWfDsBm}));
    EXPECT_EQ(Ids(*paramOut),
              (std::vector<int>{kIdSaveF0Candidates, kIdSaveRms, kIdSaveParcor, kIdSaveLpc,
                                kIdSaveLpcCepstrum, kIdSaveLsp, kIdSaveNormAcf, kIdSaveFry,
                                kIdSaveSubBandRms, kIdSaveFormant}));
    ASSERT_EQ(save->popup.size(), 3u);
    EXPECT_TRUE(save->popup[0].id == 0 && save->popup[0].popup.empty());  // a separator first
    EXPECT_EQ(save->popup[1].id, kIdSaveParameters);
    EXPECT_EQ(save->popup[2].text, "Others");
}

TEST_F(MainMenuTest, SixItemsAreMarkedDisabledInTheTable) {
    std::vector<int> marked;
    std::vector<MenuItem> bar = frame_->MenuBar();
    for (const FoundItem& f : Find(bar, [](const MenuItem& m) { return m.disabled; })) {
        marked.push_back(f.item->id);
    }
    // The walk yields menu order, so moving one of these items in the table changes this list as
    // well.
    EXPECT_EQ(marked, (std::vector<int>{kIdRobotTalking, kIdDeltaF0, kIdLspgram,
                                        kIdLipActuatorOnSpectrogram, kIdMaskedSpectrogram,
                                        kIdAddLabelToDatabase}));
    // A handler makes them available, as every other item.
    view_->Commands().On(kIdDeltaF0, [] {});
    EXPECT_TRUE(frame_->QueryMenuItem(kIdDeltaF0).enabled);
}

TEST_F(MainMenuTest, UserManualIsDisabledAndRunsNothing) {
    int ran = 0;
    // An update handler alone does not make the item available: it sets the check state, but no
    // handler is there to run the command.
    view_->Commands().OnUpdate(kIdUserManual, [&](ui::CommandUi& ui) { ui.SetCheck(0); });
    EXPECT_FALSE(frame_->QueryMenuItem(kIdUserManual).enabled);
    EXPECT_FALSE(frame_->ChooseMenuItem(PathOf(kIdUserManual)));
    // Sends the id directly, without going through a menu path, and is refused too.
    EXPECT_FALSE(frame_->RouteCommand(kIdUserManual));
    EXPECT_EQ(ran, 0);
    // The framework's own items and the application's are available.
    EXPECT_TRUE(frame_->QueryMenuItem(ui::kIdAppExit).enabled);
    EXPECT_TRUE(frame_->QueryMenuItem(ui::kIdViewStatusBar).enabled);
    EXPECT_FALSE(frame_->QueryMenuItem(kIdAudioInOutConfig).enabled);
    // Registered in the application's map and not in the view's, so the choice below shows that a
    // command the view does not handle goes on to the application.
    app_.On(kIdAudioInOutConfig, [&] { ++ran; });
    EXPECT_TRUE(frame_->ChooseMenuItem(PathOf(kIdAudioInOutConfig)));
    EXPECT_EQ(ran, 1);
}

TEST_F(MainMenuTest, RegisteringAHandlerEnablesTheItemAtTheNextPopup) {
    // The same path is used before and after the handler is added: availability is worked out when
    // the item is chosen, not when the menu is built.
    std::vector<int> path = PathOf(kIdOpenLabelList);
    ASSERT_FALSE(path.empty());
    EXPECT_FALSE(frame_->ChooseMenuItem(path));
    int ran = 0;
    view_->Commands().On(kIdOpenLabelList, [&] { ++ran; });
    EXPECT_TRUE(frame_->ChooseMenuItem(path));
    EXPECT_EQ(ran, 1);
    // Registering a handler leaves the table itself unchanged.
    EXPECT_TRUE(frame_->MenuBar() == MainMenuBar());
}

TEST_F(MainMenuTest, CommandInTwoMenusReachesOneHandler) {
    std::vector<int> hits;
    view_->Commands().On(kIdArraySocket, [&] { hits.push_back(kIdArraySocket); });
    view_->Commands().On(kIdBatchInterChannelSuppression,
                         [&] { hits.push_back(kIdBatchInterChannelSuppression); });
    for (int id : {kIdArraySocket, kIdBatchInterChannelSuppression}) {
        std::vector<FoundItem> places = FindId(frame_->MenuBar(), id);
        ASSERT_EQ(places.size(), 2u) << id;
        // A single name means that the item lies directly in that bar menu, not in a popup further
        // down.
        EXPECT_EQ(places[0].popups, std::vector<std::string>{"Batch"});
        EXPECT_EQ(places[1].popups, std::vector<std::string>{"Array"});
        // Each place is chosen by its own path. With two places per id, the ids arrive in pairs,
        // in the order of the loop.
        for (const FoundItem& f : places) EXPECT_TRUE(frame_->ChooseMenuItem(f.path));
    }
    EXPECT_EQ(hits,
              (std::vector<int>{kIdArraySocket, kIdArraySocket, kIdBatchInterChannelSuppression,
                                kIdBatchInterChannelSuppression}));
}

TEST_F(MainMenuTest, CtrlOAndCtrlDAreTextOnly) {
    int opened = 0;
    // Both handlers are in place before the keys are sent, so a count of 0 cannot come from a
    // missing handler.
    view_->Commands().On(kIdOpenWave, [&] { ++opened; });
    view_->Commands().On(kIdSoundSeparationDirection, [&] { ++opened; });
    ASSERT_TRUE(ui::RunScript("key ctrl+O\nkey ctrl+D\nwait 0\n", "/tmp", "", frame_.get()));
    EXPECT_EQ(opened, 0);
    // The same handler runs from the menu, so the item works and only the key does not reach it.
    EXPECT_TRUE(frame_->ChooseMenuItem(PathOf(kIdOpenWave)));
    EXPECT_EQ(opened, 1);
}

TEST_F(MainMenuTest, HighlightedItemShowsItsPromptOrTheIdleText) {
    EXPECT_EQ(MenuPrompt(kIdF0MethodLowFreq), "Estimate F0 based on ACF of low freq region. ");
    EXPECT_EQ(MenuPrompt(kIdRobotTalking), "Insert \"-\" for new segment transcription");
    EXPECT_EQ(MenuPrompt(kIdResynthPulse),
              "Resynthesize seletection using impulse excitation signal.");
    EXPECT_EQ(MenuPrompt(kIdSaveSelectionWav), "Save current mouse selection to a wav file.");
    // A command without a menu item keeps its prompt in the same table.
    EXPECT_EQ(MenuPrompt(kIdSortParamFiles),
              "Sort -param.txt files according to start time for each filebase.");
    ASSERT_TRUE(frame_->HighlightMenuItem(PathOf(kIdWaveform)));
    EXPECT_EQ(frame_->StatusText(ui::kPaneMessage), "Show/hide waveform panel");
    ASSERT_TRUE(frame_->HighlightMenuItem(
        PathOf(kIdFrameFeatureExtraction)));  // the toolbar button's prompt
    EXPECT_EQ(frame_->StatusText(ui::kPaneMessage), "Frame level Acoustic Parameter Extraction");
    // An item without a handler can still be highlighted. It comes last on purpose of the check:
    // the idle text has to replace the prompt left by the previous item.
    ASSERT_TRUE(frame_->HighlightMenuItem(PathOf(kIdUserManual)));
    EXPECT_EQ(frame_->StatusText(ui::kPaneMessage), IdleStatusText());
}

TEST_F(ViewTest, MenuBarReturnsAfterTheTeleoperationView) {
    // The analysis frame of the fixture, with the program's menu; the view's own
    // switch commands answer it.
    frame->SetMenu(MainMenuBar());
    // A copy taken while the bar is visible, to compare with the reloaded one.
    std::vector<MenuItem> before = frame->MenuBar();

    view->teleopMode = 1;
    // Laying out in teleoperation mode is what hides the menu bar.
    EXPECT_EQ(view->UpdateLayout(), 0);
    EXPECT_FALSE(frame->IsMenuBarVisible());

    view->teleopMode = 0;
    // Here the reload brings the bar back; the layout is not run again after the mode is cleared.
    frame->ReloadMenu();
    EXPECT_TRUE(frame->IsMenuBarVisible());
    EXPECT_EQ(frame->MenuBar(), before);
    std::vector<FoundItem> f = FindId(frame->MenuBar(), kIdWaveform);
    ASSERT_EQ(f.size(), 1u);
    // Remembering the start value lets the test pass whichever way the panel begins; what counts
    // is that choosing the item flips it and the check mark follows.
    const int shown = view->showWaveform;
    EXPECT_EQ(frame->QueryMenuItem(kIdWaveform).check, shown);
    EXPECT_TRUE(frame->ChooseMenuItem(f[0].path));
    EXPECT_NE(view->showWaveform, shown);
    EXPECT_EQ(frame->QueryMenuItem(kIdWaveform).check, view->showWaveform);
    EXPECT_TRUE(frame->IsStatusBarVisible());
    EXPECT_EQ(frame->QueryMenuItem(ui::kIdViewStatusBar).check, 1);
    EXPECT_TRUE(frame->ChooseMenuItem(FindId(frame->MenuBar(), ui::kIdViewStatusBar)[0].path));
    EXPECT_EQ(frame->QueryMenuItem(ui::kIdViewStatusBar).check, 0);
    EXPECT_FALSE(frame->IsStatusBarVisible());
}

}  // namespace
}  // namespace kelvora
