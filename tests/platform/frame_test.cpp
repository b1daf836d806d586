/*
 * Checks how a frame window routes commands, keys and layout, using the frame and view of UiTest.
 * Menu items, accelerators and toolbar buttons all refer to commands by number, and a command goes
 * to the first handler found along view, document, frame and application. The same handlers decide
 * whether a menu item is enabled, and update handlers can change its check mark, text or state.
 * Key tests play a script and look at what the view's hook, the accelerator table and a focused
 * edit cell each received. The last tests check that size changes reach the view at once.
 */
#include "platform/ui/frame.h"

#include <gtest/gtest.h>

#include "platform/ui/commands.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_script.h"
#include "ui_fixture.h"

namespace kelvora::ui {
namespace {

using testing::UiTest;

// Has to return void, because a failing ASSERT returns from the function it stands in. Such a
// failure ends this helper but not the calling test, which goes on to its own checks.
void Keys(FrameWindow* frame, const std::string& script) {
    ASSERT_TRUE(RunScript(script, "/tmp", "", frame));
}

class FrameTest : public UiTest {
  protected:
    void SetUp() override {
        // The base set-up comes first, since the lines below work on its frame.
        UiTest::SetUp();
        // The items are chosen for their differences: 32835 gets no handler here, and 32893 starts
        // out disabled through its last argument.
        frame->SetMenu(
            {Popup("View(&V)",
                   {Item(32807, "Waveform (W)"), Separator(), Item(32835, "User manual"),
                    Item(33118, "Audio in/out config"), Item(32893, "Robot talking (&R)", true)}),
             Popup("Wave(&W)",
                   {Item(57601, "Open wave (&O)...\tCtrl+O"), Item(kIdAppExit, "Exit (&X)")})});
        // These keys are bound to commands for which the set-up adds no handlers. A test that
        // wants F1 or Enter to do something adds one to the view, while Up is left without one on
        // purpose.
        frame->SetAccelerators(
            {{vk::kF1, 7099}, {vk::kReturn, 32609}, {vk::kUp, 32606}, {vk::kTab, 32610}});
        // The application is last in the route, so an entry in appCommands shows that nobody
        // earlier took the command. An empty list shows that someone did, or that the command was
        // not sent.
        app.On(33118, [this] { appCommands.push_back(33118); });
        app.On(32807, [this] { appCommands.push_back(32807); });
        frame->SetApplicationCommands(&app);
    }
    CommandMap app;
    std::vector<int> appCommands;
};

TEST_F(FrameTest, UpdateHandlerCheckMarkShowsOnTheMenuItem) {
    int showWaveform = 0;
    view->Commands().On(32807, [&] { showWaveform = !showWaveform; });
    view->Commands().OnUpdate(32807, [&](CommandUi& ui) { ui.SetCheck(showWaveform); });
    // Querying an item runs its update handler at that moment. The check is 0 here and 1 after the
    // command has flipped showWaveform, with no explicit refresh between.
    EXPECT_EQ(frame->QueryMenuItem(32807).check, 0);
    EXPECT_TRUE(frame->RouteCommand(32807));
    MenuItemState item = frame->QueryMenuItem(32807);
    EXPECT_TRUE(item.found);
    EXPECT_TRUE(item.enabled);
    EXPECT_EQ(item.check, 1);
    EXPECT_EQ(item.text, "Waveform (W)");
    EXPECT_TRUE(appCommands.empty());  // the view was asked first and handled it
}

TEST_F(FrameTest, ItemWithoutAHandlerIsDisabledAndOthersFollowTheApplication) {
    // Availability comes from the route itself: with no handler anywhere the item is disabled, and
    // routing its command returns false.
    EXPECT_FALSE(frame->QueryMenuItem(32835).enabled);
    EXPECT_FALSE(frame->RouteCommand(32835));
    EXPECT_TRUE(frame->QueryMenuItem(33118).enabled);
    EXPECT_TRUE(frame->RouteCommand(33118));
    EXPECT_EQ(appCommands, std::vector<int>{33118});
    view->Commands().On(32893, [] {});
    EXPECT_TRUE(frame->QueryMenuItem(32893).enabled);  // a handler enables a resource-disabled item
}

TEST_F(FrameTest, RouteRunsViewDocumentFrameApplication) {
    CommandMap document;
    frame->SetDocumentCommands(&document);
    std::vector<std::string> order;
    // The order is tested in pairs. For 33118 the document, frame and application all have
    // handlers and the document wins; for 32835 only frame and application do, and the frame wins.
    // Each command runs one handler, so the list holds two entries.
    document.On(33118, [&] { order.push_back("document"); });
    frame->Commands().On(33118, [&] { order.push_back("frame"); });
    EXPECT_TRUE(frame->RouteCommand(33118));
    frame->Commands().On(32835, [&] { order.push_back("frame"); });
    app.On(32835, [&] { order.push_back("application"); });
    EXPECT_TRUE(frame->RouteCommand(32835));
    EXPECT_EQ(order, (std::vector<std::string>{"document", "frame"}));
    EXPECT_TRUE(appCommands.empty());
    // An update handler that does not say decides nothing about availability.
    CommandMap empty;
    // Swapping in an empty map removes the document's handlers from the route, so 32893 has an
    // update handler but nothing that would carry it out.
    frame->SetDocumentCommands(&empty);
    view->Commands().OnUpdate(32893, [](CommandUi& ui) { ui.SetCheck(1); });
    MenuItemState item = frame->QueryMenuItem(32893);
    EXPECT_FALSE(item.enabled);
    EXPECT_EQ(item.check, 1);
    // A real handler for the command now joins the route, and that alone enables the item,
    // although the update handler still sets only the check.
    document.On(32893, [] {});
    frame->SetDocumentCommands(&document);
    EXPECT_TRUE(frame->QueryMenuItem(32893).enabled);
    // The document map is a local of this test, so the frame must let go of it before it is
    // destroyed.
    frame->SetDocumentCommands(nullptr);
}

TEST_F(FrameTest, UpdateHandlerCanChangeTheText) {
    view->Commands().On(57601, [] {});
    view->Commands().OnUpdate(57601, [](CommandUi& ui) {
        ui.SetText("Open (&O)");
        // An explicit Enable(false) outweighs the handler registered above, which would otherwise
        // make the item available.
        ui.Enable(false);
    });
    MenuItemState item = frame->QueryMenuItem(57601);
    EXPECT_EQ(item.text, "Open (&O)");
    EXPECT_FALSE(item.enabled);
}

TEST_F(FrameTest, F1ReachesItsAcceleratorCommandWhileARichEditCellHasTheFocus) {
    RichEdit cell;
    cell.Create(view, 2000, kRichMultiLine, gdi::RectAt(10, 10, 200, 40));
    int played = 0;
    view->Commands().On(7099, [&] { ++played; });
    cell.SetFocus();
    // Lets the focus change take effect before it is checked; the script's key goes to whatever
    // has the focus.
    PumpMessages(10);
    ASSERT_TRUE(cell.HasFocus());
    Keys(frame.get(), "key F1\n");
    EXPECT_EQ(played, 1);
    EXPECT_EQ(cell.GetWindowText(), "");
}

TEST_F(FrameTest, PreTranslateHookSeesEnterBeforeTheCell) {
    RichEdit cell;
    cell.Create(view, 2000, kRichMultiLine, gdi::RectAt(10, 10, 200, 40));
    cell.SetFocus();
    PumpMessages(10);
    int played = 0;
    view->Commands().On(32609, [&] { ++played; });
    // Makes the view's hook swallow Enter. Keys pass the hook first, then the accelerators, then
    // the focused cell, so consuming one here stops it for both later stages.
    view->consumeEnter = true;
    Keys(frame.get(), "type ab\nkey Enter\n");
    // Typing a and b and pressing Enter gives at least three messages. The count is a lower bound
    // because other kinds of key message may be recorded as well.
    ASSERT_GE(view->keys.size(), 3u);
    bool sawEnter = false;
    for (const KeyMessage& k : view->keys) {
        if (k.kind == KeyKind::kKeyDown && k.vk == vk::kReturn) {
            sawEnter = true;
            EXPECT_EQ(k.focusId, 2000);
        }
    }
    EXPECT_TRUE(sawEnter);
    EXPECT_EQ(played, 0);  // consumed by the hook: neither the accelerator nor the cell saw it
    EXPECT_EQ(cell.GetWindowText(), "ab");
    view->consumeEnter = false;
    Keys(frame.get(), "key Enter\n");
    EXPECT_EQ(played, 1);  // now the accelerator takes it
    // Still without a line break: the accelerator used up the key, so the multi-line cell did not
    // insert one.
    EXPECT_EQ(cell.GetWindowText(), "ab");
}

TEST_F(FrameTest, ArrowAcceleratorWithoutHandlerNeverReachesTheCell) {
    RichEdit cell;
    cell.Create(view, 2000, kRichMultiLine, gdi::RectAt(10, 10, 200, 40));
    cell.SetWindowText("line1\nline2");
    cell.SetFocus();
    // Position 7 is just after the first letter of "line2": "line1" fills 0 to 4, the break is 5
    // and the second line starts at 6. Had the cell received Up, the caret would have gone to the
    // first line.
    cell.SetSel(7, 7);
    Keys(frame.get(), "key Up\n");
    int s = 0, e = 0;
    cell.GetSel(s, e);
    EXPECT_EQ(s, 7);  // the caret did not move up a line
}

TEST_F(FrameTest, KeyMessagesCarryVirtualKeysAndModifiers) {
    Keys(frame.get(), "key ctrl+E\nkey shift+F8\n");
    std::vector<std::pair<int, unsigned>> downs;
    for (const KeyMessage& k : view->keys) {
        if (k.kind == KeyKind::kKeyDown) downs.emplace_back(k.vk, k.modifiers);
    }
    // Exactly two, so holding ctrl or shift adds no key-down of its own; it appears only in the
    // modifiers of the main key. A letter carries its upper-case code, and F8 is seven after F1.
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0], std::make_pair(int('E'), kModControl));
    EXPECT_EQ(downs[1], std::make_pair(vk::kF1 + 7, kModShift));
}

TEST_F(FrameTest, ToolbarAndStatusBarShowAndHide) {
    frame->SetToolBar(
        {{57601, "Open a wav file", "Open a wav file",
          [](gdi::Dc& dc, const gdi::Rect& r) {
              dc.FillSolidRect(gdi::Rect{4, 4, r.right - 4, r.bottom - 4}, gdi::Rgb(0, 0, 255));
          }},
         {},
         {32781, "Play Selection", "Play Selection", nullptr}});
    EXPECT_TRUE(frame->IsToolBarVisible());
    // The test adds no handler for this command, so the frame itself must supply both the toggling
    // and the check mark that follows the bar's visibility.
    EXPECT_EQ(frame->QueryCommand(kIdViewToolbar).check, 1);
    EXPECT_TRUE(frame->RouteCommand(kIdViewToolbar));
    EXPECT_FALSE(frame->IsToolBarVisible());
    EXPECT_EQ(frame->QueryCommand(kIdViewToolbar).check, 0);
    frame->SetIdleMessage("Ready");
    EXPECT_EQ(frame->StatusText(kPaneMessage), "Ready");
    // A text set explicitly takes the place of the idle message in the same pane.
    frame->SetStatusText(kPaneMessage, "Loading parameters...");
    EXPECT_EQ(frame->StatusText(kPaneMessage), "Loading parameters...");
    frame->ShowMenuBar(false);
    EXPECT_FALSE(frame->IsMenuBarVisible());
}

TEST_F(FrameTest, FrameResizeGivesTheViewTheRestOfTheHeight) {
    gdi::Rect before = frame->GetWindowRect();
    // All the height the view does not get, measured instead of assumed because it depends on the
    // bars and fonts. If it were 55, the frame would be set to 400 to leave the view 345.
    int chrome = before.Height() - view->GetClientRect().Height();
    frame->MoveWindow(before.left, before.top, before.Width(), chrome + 345);
    EXPECT_EQ(view->GetClientRect().Height(), 345);  // at once, as the layout reads it back
    // A second look after pumping catches a delayed layout pass that would undo the size.
    PumpMessages(20);
    EXPECT_EQ(view->GetClientRect().Height(), 345);
}

TEST_F(FrameTest, ClientHeightIsSetAtOnceDownToZero) {
    // Menu and toolbar are both present so that their heights have to be added on top of the
    // requested client height.
    frame->SetMenu({Popup("Wave(&W)", {Item(57601, "Open wave (&O)...")})});
    frame->SetToolBar({{57601, "Open a wav file", "Open a wav file", nullptr}});
    gdi::Rect before = frame->GetWindowRect();
    // Zero comes up twice, each time followed by a tiny height and then a large one, to show that
    // a collapsed view can grow again and that a result does not depend on the previous size.
    for (int height : {310, 0, 1, 190, 0, 2, 370}) {
        SCOPED_TRACE(height);
        frame->SetClientHeight(height);
        EXPECT_EQ(view->GetClientRect().Height(), height);
        gdi::Rect after = frame->GetWindowRect();
        // Only the height may change; the frame keeps its corner and width through every step.
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(after.Width(), before.Width());
        PumpMessages(10);
        EXPECT_EQ(view->GetClientRect().Height(), height);
    }
}

}  // namespace
}  // namespace kelvora::ui
