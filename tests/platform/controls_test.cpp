/*
 * Creates spin buttons, scroll bars, rich edits, buttons and a combo box on the fixture's view,
 * works them as a user or the program would, and checks the state they keep and what the view
 * recorded. Step, Scroll, Click and Select act for the user and end in a notification, while the
 * setters change state from the program's side. Scroll notifications land in the view's events as
 * direction, id, code and position, with the sending control in scrollSenders; clicks, focus
 * changes and choices land in commands as pairs of id and code. Tests that depend on focus or
 * painting pump messages before they look.
 */
#include "platform/ui/controls.h"

#include <gtest/gtest.h>

#include "platform/gdi/bitmap.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/ui_script.h"
#include "ui_fixture.h"

namespace kelvora::ui {
namespace {

using testing::UiTest;

// The range runs from 84 down to 12, so a positive step lowers the number. From 81, one step of +1
// gives 80, and the four steps of -1 then give 81, 82, 83 and 84.
TEST_F(UiTest, SpinWithABackwardRangeStepsTowardItsLastValue) {
    SpinButton spin;
    spin.Create(view, 1402, false, gdi::RectAt(700, 10, 20, 40));
    spin.SetRange(84, 12);
    spin.SetPos(81);
    spin.Step(+1);  // the up arrow moves toward 12
    EXPECT_EQ(spin.GetPos(), 80);
    spin.Step(-1);
    spin.Step(-1);
    spin.Step(-1);
    spin.Step(-1);  // toward 84, and no further
    EXPECT_EQ(spin.GetPos(), 84);
    // Each step leaves two entries with the same new position, code 4 for the move and code 8 for
    // the release, so five steps make ten. SetRange and SetPos must add none, or the list would
    // not match.
    std::vector<std::string> want = {"v 1402 4 80", "v 1402 8 80", "v 1402 4 81", "v 1402 8 81",
                                     "v 1402 4 82", "v 1402 8 82", "v 1402 4 83", "v 1402 8 83",
                                     "v 1402 4 84", "v 1402 8 84"};
    EXPECT_EQ(view->events, want);
}

TEST_F(UiTest, SpinPositionIsSignedSixteenBitAndHorizontalSpinsScrollHorizontally) {
    SpinButton zoom;
    zoom.Create(view, 1004, true, gdi::RectAt(760, 500, 20, 20));
    zoom.SetRange(-1, 1);
    zoom.SetPos(0);
    zoom.Step(+1);
    EXPECT_EQ(zoom.GetPos(), 1);
    ASSERT_EQ(view->events.size(), 2u);
    EXPECT_EQ(view->events[0], "h 1004 4 1");
    EXPECT_EQ(view->events[1], "h 1004 8 1");
    SpinButton wide;
    wide.Create(view, 1405, false);
    wide.SetRange(100, -200);
    // SetPos returns the position held before the call, which for a new spin is 0.
    EXPECT_EQ(wide.SetPos(-50), 0);
    EXPECT_EQ(wide.GetPos(), -50);
    wide.SetPos(-5000);
    EXPECT_EQ(wide.GetPos(), -200);  // clamped to the range
}

// Both spins carry id 1108, so the event text cannot tell them apart; a handler has to go by the
// sender pointer that comes with each notification.
TEST_F(UiTest, TwoSpinsOfOneIdEachNameThemselvesAsTheSender) {
    SpinButton first;
    SpinButton second;
    first.Create(view, 1108, false, gdi::RectAt(700, 10, 20, 40));
    second.Create(view, 1108, false, gdi::RectAt(730, 10, 20, 40));
    first.SetRange(-40, 40);
    second.SetRange(0, 20);
    first.Step(+1);
    second.Step(+1);
    ASSERT_EQ(view->scrollSenders.size(), 4u);
    EXPECT_EQ(view->scrollSenders[0], &first);
    EXPECT_EQ(view->scrollSenders[1], &first);  // its release too
    EXPECT_EQ(view->scrollSenders[2], &second);
    EXPECT_EQ(view->scrollSenders[3], &second);
    EXPECT_EQ(view->events[2], "v 1108 4 1");
}

TEST_F(UiTest, ScrollBarStaysWhereTheProgramPutsIt) {
    ScrollBar bar;
    bar.Create(view, 1003, true, gdi::RectAt(15, 300, 500, 16));
    bar.SetScrollInfo({0, 1000, 100, 450});
    EXPECT_EQ(bar.GetScrollInfo().pos, 450);
    bar.Scroll(kSbPageDown);
    EXPECT_EQ(bar.GetScrollPos(), 450);  // the notification alone does not move it
    // One page down makes two entries, code 3 for the page and code 8 for its end, and both carry
    // the unmoved position 450. The program has to call SetScrollPos itself to move the bar.
    ASSERT_EQ(view->events.size(), 2u);
    EXPECT_EQ(view->events[0], "h 1003 3 450");
    EXPECT_EQ(view->events[1], "h 1003 8 450");
    bar.SetScrollPos(5000);
    EXPECT_EQ(bar.GetScrollPos(), 901);  // max - page + 1
    ScrollBar gain;
    gain.Create(view, 1491, false);
    gain.SetScrollInfo({-6000, 6000, 300, 0});
    gain.Scroll(kSbLineUp);
    EXPECT_EQ(view->events[2], "v 1491 0 0");
}

TEST_F(UiTest, RichEditCellKeepsTextSelectionModifyFlagAndFormat) {
    RichEdit cell;
    cell.Create(view, 2000, kRichMultiLine | kRichBorder, gdi::RectAt(10, 10, 120, 60));
    cell.SetCharFormat({"Arial", 160, gdi::Rgb(0, 0, 0), false});
    std::string japanese = text::Utf8ToCp932("えーと、はい");
    cell.SetWindowText(japanese);
    EXPECT_EQ(cell.GetWindowText(), japanese);  // Shift_JIS in and out
    EXPECT_EQ(cell.GetTextLength(), 6);         // characters, not bytes
    EXPECT_FALSE(cell.GetModify());
    cell.SetSel(2, 4);
    int s = 0, e = 0;
    cell.GetSel(s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 4);
    // Characters 2 and 3 are replaced by three new ones, so the text grows from 6 characters to 7,
    // the end that selecting 0 to -1 reports below. Unlike SetWindowText, this edit sets the
    // modify flag.
    cell.ReplaceSel("(x)");
    EXPECT_EQ(text::Cp932ToUtf8(cell.GetWindowText()), "えー(x)はい");
    EXPECT_TRUE(cell.GetModify());
    cell.SetSel(0, -1);
    cell.GetSel(s, e);
    EXPECT_EQ(e, 7);
    cell.SetWindowText("one\ntwo\nthree");
    EXPECT_EQ(cell.GetLineCount(), 3);
    // The format set at the start survives both text replacements. 160 twips are 8 points, at 20
    // twips to the point.
    EXPECT_EQ(cell.GetCharFormat().heightTwips, 160);
}

TEST_F(UiTest, RichEditSendsFocusNotificationsAndChangesWhenAsked) {
    RichEdit a, b;
    a.Create(view, 2000, 0, gdi::RectAt(10, 10, 100, 20));
    b.Create(view, 2050, 0, gdi::RectAt(10, 40, 100, 20));
    a.SetFocus();
    b.SetFocus();
    PumpMessages(10);
    // Searches the whole record so far, so it proves that a notification came at some time, not
    // its order or how often it came.
    auto has = [&](int id, int code) {
        for (auto& c : view->commands)
            if (c == std::make_pair(id, code)) return true;
        return false;
    };
    EXPECT_TRUE(has(2000, kEnSetFocus));
    EXPECT_TRUE(has(2000, kEnKillFocus));
    EXPECT_TRUE(has(2050, kEnSetFocus));
    a.SetWindowText("quiet");
    EXPECT_FALSE(has(2000, kEnChange));  // not asked for
    // Focus notifications came without any mask; change notifications need this bit, and it has to
    // be set before the text is.
    a.SetEventMask(kEnmChange);
    a.SetWindowText("loud");
    EXPECT_TRUE(has(2000, kEnUpdate));
    EXPECT_TRUE(has(2000, kEnChange));
}

TEST_F(UiTest, CheckBoxesToggleOnlyWhenAutomatic) {
    Button manual, automatic, radio1, radio2;
    manual.Create(view, 7150, "", ButtonKind::kCheckBox, 0, gdi::RectAt(10, 10, 120, 20));
    automatic.Create(view, 7012, "all", ButtonKind::kAutoCheckBox, kButtonMultiLine | kButtonCentre,
                     gdi::RectAt(10, 40, 40, 30));
    radio1.Create(view, 7100, "", ButtonKind::kRadio, 0, gdi::RectAt(10, 80, 20, 20));
    radio2.Create(view, 7101, "", ButtonKind::kRadio, 0, gdi::RectAt(40, 80, 20, 20));
    manual.Click();
    EXPECT_EQ(manual.GetCheck(), 0);
    manual.SetCheck(1);
    EXPECT_EQ(manual.GetCheck(), 1);
    automatic.Click();
    EXPECT_EQ(automatic.GetCheck(), 1);
    radio1.SetCheck(1);
    radio2.SetCheck(1);  // the program checks each: both stay as set
    EXPECT_EQ(radio1.GetCheck(), 1);
    EXPECT_EQ(radio2.GetCheck(), 1);
    // The three SetCheck calls add nothing here: the program's own changes are silent, whether or
    // not the box toggles itself.
    EXPECT_EQ(view->commands.size(), 2u);  // one click notification each
}

TEST_F(UiTest, OwnerDrawnButtonIsPaintedByTheViewWithItsState) {
    Button label;
    label.Create(view, 6000, "Laugh(L)", ButtonKind::kOwnerDraw, 0, gdi::RectAt(14, 10, 110, 38));
    PumpMessages(30);
    gdi::Bitmap shot;
    ASSERT_TRUE(view->Grab(shot));
    // The point lies inside the button, so its green comes from the view's drawing code, which the
    // button calls on to paint it.
    EXPECT_EQ(shot.GetPixel(30, 20), gdi::Rgb(0, 200, 0));
    bool drawnIdle = false;
    for (const std::string& e : view->events) drawnIdle |= e == "draw 6000 0";
    EXPECT_TRUE(drawnIdle);
    label.EnableWindow(false);
    PumpMessages(30);
    bool drawnDisabled = false;
    // The last number is the state passed to the drawing code: 0 when idle, 4 once disabled.
    // Disabling the button must lead to a repaint for this entry to appear.
    for (const std::string& e : view->events) drawnDisabled |= e == "draw 6000 4";
    EXPECT_TRUE(drawnDisabled);
}

TEST_F(UiTest, MultiLineButtonWrapsItsCaption) {
    Button noise;
    noise.Create(view, 1105, "Estimate Background Noise", ButtonKind::kPush,
                 kButtonMultiLine | kButtonCentre, gdi::RectAt(10, 10, 100, 70));
    // Wrapping is a matter of painting: the caption reads back as one string with no line breaks
    // added.
    EXPECT_EQ(noise.GetWindowText(), "Estimate Background Noise");
    noise.SetWindowText("MUTE");
    EXPECT_EQ(noise.GetWindowText(), "MUTE");
}

TEST_F(UiTest, DropDownListReportsOnlyTheUsersChoice) {
    ComboBox list;
    list.Create(view, 1057, gdi::RectAt(10, 10, 120, 20));
    EXPECT_EQ(list.AddString("no"), 0);
    EXPECT_EQ(list.AddString("mic"), 1);
    EXPECT_EQ(list.GetCurSel(), -1);
    list.SetCurSel(1);
    EXPECT_TRUE(view->commands.empty());
    // Select acts as the user's pick and notifies the view, where SetCurSel above changed the
    // selection silently.
    list.Select(0);
    ASSERT_EQ(view->commands.size(), 1u);
    EXPECT_EQ(view->commands[0], std::make_pair(1057, kCbnSelChange));
    EXPECT_EQ(list.GetLBText(1), "mic");
}

}  // namespace
}  // namespace kelvora::ui
