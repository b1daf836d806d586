/*
 * Drives the label edit grid by moving the focus between real cells, clicking label-list buttons
 * and calling the grid's functions directly, then checks the tier's arrays, the cells' text and
 * the view's fields. Entering a cell turns grid row plus firstListRow into an entry number and
 * marks its span; leaving it either stores the text or shows the stored text again, depending on
 * editSegment. Columns run 0 text1, 1 text2, 2 to 6 label1 to label5. Many cases set view fields
 * by hand first, because the outcome depends on the state left by earlier reports. Tier, signal
 * and array state is global, so a change the fixture doesn't undo is reset in the test itself.
 */
#include "view/labels/label_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "platform/ui/ui_script.h"
#include "view/label_grid_fixture.h"
#include "view/labels/label_file_commands.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::ViewTest;
using text::Utf8ToCp932;

using testing::GridTest;
using testing::kRate;
using testing::kSignal;
using testing::LabelId;

// --- Focus tracking.

TEST_F(GridTest, EnteringALabelCellSelectsItsEntryAndColumnAndMarksTheSpan) {
    // Grid row 2 under a list starting at entry 3 is entry 5, and label3 is edit column 4, because
    // the two text columns come first.
    view->firstListRow = 3;
    Enter(view->labelCells[2][2]);  // label3 of grid row 2
    EXPECT_EQ(view->selectedSegment, 5);
    EXPECT_EQ(view->editColumn, 4);
    // Seconds become samples by rounding to the nearest: 0.5 s gives 8000 and 0.55 s gives 8800.
    // The end is summed in float just as the fixture sums it, so both sides round alike.
    const int start = static_cast<int>(0.5f * kRate + 0.5f);
    const int end = static_cast<int>((0.5f + 0.05f) * kRate + 0.5f);
    EXPECT_EQ(view->selection.start, start);
    EXPECT_EQ(view->selection.end, end);
    EXPECT_EQ(view->selection.markStart, start);
    EXPECT_EQ(view->selection.markEnd, end);
    EXPECT_EQ(view->editSegment, kNoSegment);  // the segment selected before
    EXPECT_EQ(view->commitPending, 1);
    EXPECT_EQ(view->cellFocused, 1);
    EXPECT_EQ(view->prevSelectedSegment, 5);
    EXPECT_TRUE(Called("panels 94"));
    EXPECT_TRUE(CalledPrefix("edit"));
}

// Row 49 is tried in three columns. Had label1's hidden cell counted as a cell, editColumn would
// have become 2; it stays 0 and the selection stays on entry 4.
TEST_F(GridTest, GridRow49NeverBecomesASelection) {
    SelectCell(4, 0);
    Enter(view->labelCells[0][49]);
    Enter(view->textCells[1][49]);
    Enter(view->textCells[0][49]);
    EXPECT_EQ(view->selectedSegment, 4);
    EXPECT_EQ(view->editColumn, 0);
    EXPECT_EQ(view->cellFocused, 0);
}

TEST_F(GridTest, AHiddenCellPastTheListSelectsNothing) {
    // Grid row 12 would be entry 70 + 12 = 82, past the last entry, 79.
    view->firstListRow = 70;  // rows 10 and on lie past the 80 entries
    Enter(view->textCells[0][12]);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
}

TEST_F(GridTest, TheViewMovesOnlyForASpanWhollyLeftOfItOrStartingRightOfIt) {
    // The view 2.0..3.0 s; segment 10 (1.0 s) lies wholly left of it; a
    // segment straddling the left edge is made by stretching segment 15 to 2.5 s.
    Tier().tf[15] = 2.5f;
    // The view is 16000 samples long, so a tenth is 1600. Entry 10 starts at 16000, which puts the
    // view at 14400; entry 60 starts at 96000, which puts it at 94400. Entry 15 now spans 24000 to
    // 40000 and crosses the left edge at 32000, so the view stays.
    struct Case {
        int entry;
        int viewStart;
    } cases[] = {
        {10, 16000 - 1600},  // a tenth of the view before the segment
        {15, 32000},         // straddles the left edge: only clamped
        {25, 32000},         // inside: nothing moves
        {60, 96000 - 1600},  // starts right of the view
    };
    for (const Case& c : cases) {
        view->viewStart = 32000;
        view->viewEnd = 48000;
        // Puts the entry in grid row 1, so that one cell serves all four cases.
        view->firstListRow = c.entry - 1;
        Enter(view->textCells[0][1]);
        EXPECT_EQ(view->selectedSegment, c.entry);
        EXPECT_EQ(view->viewStart, c.viewStart) << c.entry;
        EXPECT_EQ(view->viewEnd, c.viewStart + 16000) << c.entry;
        // The focus has to leave the cell, or entering the same cell in the next pass would be no
        // focus change and would report nothing.
        Enter(view->textCells[0][49]);
    }
}

// A start at 150000 asks for a view from 148400 to 164400, past the signal's end at 160000, so the
// view is pushed back with its length kept. The label cell's variant lets it end at 160000, the
// text cell's at 159999. At the other end 800 - 1600 is negative and becomes 0.
TEST_F(GridTest, TheViewIsClampedIntoTheSignalByTheCellsVariant) {
    struct Case {
        int variant;
        int start, end;
        int viewStart, viewEnd;
    } cases[] = {
        // Starting right of the view near the end.
        {kFollowLabelCell, 150000, 159000, kSignal - 16000, kSignal},
        {kFollowTextCell, 150000, 159000, kSignal - 16000 - 1, kSignal - 1},
        // Wholly left near the start: the start becomes 0.
        {kFollowLabelCell, 800, 900, 0, 16000},
        {kFollowTextCell, 800, 900, 0, 16000},
        // A row move follows a span that straddles the edge too.
        {kFollowRowMove, 30000, 40000, 30000 - 1600, 30000 - 1600 + 16000},
    };
    for (const Case& c : cases) {
        view->viewStart = 32000;
        view->viewEnd = 48000;
        view->selection.start = c.start;
        view->selection.end = c.end;
        FollowSelection(*view, c.variant);
        EXPECT_EQ(view->viewStart, c.viewStart) << c.variant << " " << c.start;
        EXPECT_EQ(view->viewEnd, c.viewEnd) << c.variant << " " << c.start;
        // The view start from before the move stays in lastPaint, while the length is unchanged by
        // the clamping.
        EXPECT_EQ(view->lastPaint.viewStart, 32000);
        EXPECT_EQ(view->viewLength, 16000);
    }
}

// Entry 10 runs from 1.0 to 1.05 s, samples 16000 to 16800. Start and end are replaced
// independently: in the last case lsti 0 moves the start to sample 0, while lstf -1 leaves the end
// at 16800.
TEST_F(GridTest, LastSyllableTimesStandInOnlyWhenSet) {
    view->showLastSyllable = 1;
    struct Case {
        float lsti, lstf;
        int start, end;
    } cases[] = {
        {-1.0f, 0.0f, 16000, 16800},  // neither set: the segment's own times
        {1.02f, 1.04f, 16320, 16640},
        {0.0f, -1.0f, 0, 16800},  // a start of 0 counts, an end must be positive
    };
    for (const Case& c : cases) {
        Tier().lsti[10] = c.lsti;
        Tier().lstf[10] = c.lstf;
        SelectSegmentTimes(*view, 10);
        EXPECT_EQ(view->selection.start, c.start) << c.lsti;
        EXPECT_EQ(view->selection.end, c.end) << c.lstf;
    }
    // Without the switch the last syllable is ignored; an end of -1 means the
    // signal's end.
    view->showLastSyllable = 0;
    // lsti and lstf still hold 0 and -1 from the last case, so a start of 16000 instead of 0 shows
    // that they were not read.
    Tier().tf[10] = -1.0f;
    SelectSegmentTimes(*view, 10);
    EXPECT_EQ(view->selection.start, 16000);
    EXPECT_EQ(view->selection.end, kSignal);
    EXPECT_EQ(curLabelTier, 0);
}

// --- Cell reports.

TEST_F(GridTest, LeavingAFreshlyEnteredCellShowsTheStoredTextAgain) {
    // An editSegment of 0 or more marks a cell that was just entered; leaving it then discards the
    // cell's text. SelectCell sets -1 instead, which is why the tests that expect a commit go
    // through it.
    Tier().text1[2] = "stored";
    view->textCells[0][2].SetWindowText("stored");
    Enter(view->textCells[0][2]);
    ASSERT_EQ(view->selectedSegment, 2);
    ASSERT_GE(view->editSegment, 0);
    view->textCells[0][2].SetWindowText("typed but never committed");
    view->textCells[0][2].SetSel(3, 3);
    Enter(view->textCells[0][49]);
    EXPECT_EQ(view->textCells[0][2].GetWindowText(), "stored");
    EXPECT_EQ(view->editSegment, -1);
    EXPECT_EQ(view->commitPending, 0);
    // The caret is taken from the cell as it was left, at 3, but the base length is that of the
    // restored text: "stored" has 6 bytes.
    EXPECT_EQ(view->editSelStart, 3);
    EXPECT_EQ(view->kanaBaseLength, 6);
    EXPECT_EQ(view->kanaStartChar, 3);
    EXPECT_EQ(Tier().text1[2], "stored");
}

// The caret is kept both in characters and in bytes of the stored text. The emoji counts as one
// character and is stored as the single byte "?", so after Left both numbers are 2.
TEST_F(GridTest, ACommittedCellStoresACharacterOutsideCp932AsQuestionMark) {
    SelectCell(0, 0);
    ASSERT_TRUE(ui::RunScript("type a😀b\nkey Left\n", program_.Path(), "", frame.get()));
    Enter(view->textCells[0][49]);
    EXPECT_EQ(Tier().text1[0], "a?b");
    EXPECT_EQ(view->editSelStart, 2);  // between the emoji and "b"
    EXPECT_EQ(view->editSelStartByte, 2);
    EXPECT_EQ(Tier().modified, 1);
    EXPECT_TRUE(TierCopyWritten());
}

// With autoHiragana on, the typed "k" is appended to the reading "r" already there, and the tier,
// the buffer and the text2 cell must agree on "rk".
TEST_F(GridTest, AutoHiraganaEchoesATypedAsciiCharacterIntoTheReading) {
    view->autoHiragana = 1;
    Tier().text2[0] = "r";
    SelectCell(0, 0);
    ASSERT_TRUE(ui::RunScript("type k\n", program_.Path(), "", frame.get()));
    Enter(view->textCells[0][49]);
    EXPECT_EQ(Tier().text1[0], "k");
    EXPECT_EQ(Tier().text2[0], "rk");
    EXPECT_EQ(view->kanaBuffer, "rk");
    EXPECT_EQ(view->textCells[1][0].GetWindowText(), "rk");
    EXPECT_EQ(view->cellText, "k");
    // Not while a composition is open.
    view->imeComposing = 1;
    // The text still grows to "kx" here; only the echo into the reading is held back by
    // imeComposing.
    Enter(view->textCells[0][0]);
    ASSERT_TRUE(ui::RunScript("type x\n", program_.Path(), "", frame.get()));
    Enter(view->textCells[0][49]);
    EXPECT_EQ(Tier().text1[0], "kx");
    EXPECT_EQ(Tier().text2[0], "rk");
}

TEST_F(GridTest, EnteringAnotherCellCompletesAnOpenCompositionIntoTheReading) {
    view->autoHiragana = 1;
    const std::string kana = Utf8ToCp932("かな");
    Tier().text1[0] = "ab" + kana;
    SelectCell(0, 0);
    // Sets up a composition begun after "ab": the text is 6 bytes long and the base is 2, so the 4
    // bytes from byte 2 on, the two kana, are what completing it must add to the reading.
    view->imeComposing = 1;
    view->kanaCopied = 0;
    view->kanaRestart = 0;
    view->kanaBaseLength = 2;
    view->kanaStartByte = 2;
    view->cellText = Tier().text1[0];
    view->kanaBuffer = "";
    view->textCells[0][0].SetWindowText(Tier().text1[0]);
    // The composition has to be completed for entry 0 before the selection moves on; otherwise the
    // kana would go into entry 1's reading.
    Enter(view->textCells[0][1]);  // the next row
    EXPECT_EQ(Tier().text2[0], kana);
    EXPECT_EQ(view->textCells[1][0].GetWindowText(), kana);
    EXPECT_EQ(view->imeComposing, 0);
    EXPECT_EQ(view->kanaRestart, 1);
    EXPECT_EQ(view->selectedSegment, 1);
    EXPECT_EQ(view->kanaBuffer, Tier().text2[1]);  // the new segment's reading
}

TEST_F(GridTest, TheWheelCompletesACompositionBeforeTheRowsMove) {
    view->autoHiragana = 1;
    Tier().text1[3] = "xy";
    view->selectedSegment = 3;
    view->editColumn = 0;
    // The composition starts at byte 1 of "xy", so only "y" belongs in the reading.
    view->imeComposing = 1;
    view->kanaBaseLength = 1;
    view->kanaStartByte = 1;
    view->cellText = "xy";
    view->kanaBuffer.clear();
    // One wheel notch down moves the list by three rows. The reading must land in entry 3, the one
    // selected when the composition was open.
    view->OnMouseWheel(0, -120, 0, 0);
    EXPECT_EQ(Tier().text2[3], "y");
    EXPECT_EQ(view->imeComposing, 0);
    EXPECT_EQ(view->firstListRow, 3);
}

// With inFileDialog set, focus reports select nothing and OnCommand returns false without reaching
// the registered handler. Clearing the flag is enough to let the same command through.
TEST_F(GridTest, NothingHappensWhileAFileDialogIsOpen) {
    int handled = 0;
    view->Commands().On(40001, [&] { ++handled; });
    view->inFileDialog = 1;
    Enter(view->textCells[0][4]);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    EXPECT_FALSE(view->OnCommand(40001, 0));
    EXPECT_EQ(handled, 0);
    view->inFileDialog = 0;
    EXPECT_TRUE(view->OnCommand(40001, 0));  // the command tables still run
    EXPECT_EQ(handled, 1);
}

TEST_F(GridTest, ADoubleClickOrTheHiddenCellTakingTheFocusAsksForAFullPaint) {
    view->paintReason = 0;
    view->OnCommand(6000, ui::kBnDoubleClicked);
    EXPECT_EQ(view->paintReason, 98);
    view->paintReason = 0;
    Enter(view->textCells[0][3]);
    // Cleared a second time, so that the 98 checked below comes from the move to the hidden cell
    // and not from entering row 3.
    view->paintReason = 0;
    Enter(view->textCells[0][49]);
    EXPECT_EQ(view->paintReason, 98);
}

// --- Tags.

TEST_F(GridTest, InsertTagWrapsTheSelectionAndAddsTheCode) {
    // Mode 0 puts the selection in brackets and the tag after it; mode 1 also repeats the
    // selection after a bar. The caret is counted in characters, so the kanji counts once: 9 lies
    // behind the closing ">" and 6 lies between the bar and the second "abc". The code goes into
    // label1, joined by "+" when the label already holds something.
    const std::string tag = Utf8ToCp932("<笑>");
    struct Case {
        int mode;
        const char* label1;
        const char* text1;
        int caret;
        const char* newLabel1;
    } cases[] = {
        {0, "", "x(abc)<笑>y", 9, "wr"},
        {1, "a", "x(abc|abc)<笑>y", 6, "a+wr"},
    };
    for (const Case& c : cases) {
        Tier().text1[0] = "xabcy";
        Tier().text2[0] = "r";
        Label(0, 1) = c.label1;
        view->textCells[0][0].SetWindowText("xabcy");
        view->textCells[1][0].SetWindowText("r");
        SelectCell(0, 0);
        view->textCells[0][0].SetSel(1, 4);
        // Differs from the reading "r", so the checks can tell that the tag was appended to both
        // and that neither was copied over the other.
        view->kanaBuffer = "k";
        view->backupPending = 0;
        InsertTag(*view, tag, "wr", c.mode);
        EXPECT_EQ(Tier().text1[0], Utf8ToCp932(c.text1));
        EXPECT_EQ(view->textCells[0][0].GetWindowText(), Utf8ToCp932(c.text1));
        int s = 0;
        int e = 0;
        view->textCells[0][0].GetSelChars(s, e);
        EXPECT_EQ(s, c.caret);
        EXPECT_EQ(e, c.caret);
        EXPECT_EQ(Tier().text2[0], "r" + tag);
        EXPECT_EQ(view->kanaBuffer, "k" + tag);
        EXPECT_EQ(Label(0, 1), c.newLabel1);
        EXPECT_EQ(view->backupPending, 1);
        EXPECT_EQ(Tier().modified, 1);
    }
}

TEST_F(GridTest, InsertTagActsOnlyInATextOneCell) {
    Tier().text1[0] = "abc";
    view->textCells[0][0].SetWindowText("abc");
    // The two guards are tried one at a time: first a selected entry with the focus in label1,
    // then the text1 column with no entry selected.
    SelectCell(0, 2);
    InsertTag(*view, "<x>", "wr", 0);
    EXPECT_EQ(Tier().text1[0], "abc");
    EXPECT_EQ(Label(0, 1), "");
    view->selectedSegment = kNoSegment;
    view->editColumn = 0;
    InsertTag(*view, "<x>", "wr", 0);
    EXPECT_EQ(Tier().text1[0], "abc");
}

// --- Label-list buttons.

TEST_F(GridTest, ARunOfEqualCaptionsActsAsOneButtonFromTheOneClicked) {
    // A list line holds caption, token and target, separated by tabs. The three equal captions
    // form one run, and a click applies the lines from the clicked button to the run's end.
    UseLabelList("ok\tok\tl1\nok\tok\tl2\nok\tok\tt2\n");
    SelectCell(0, 0);
    ClickButton(0);
    EXPECT_EQ(Label(0, 1), "ok");
    EXPECT_EQ(Label(0, 2), "ok");
    EXPECT_EQ(Tier().text2[0], "ok");
    EXPECT_EQ(view->textCells[1][0].GetWindowText(), "ok");
    // The caret went to the end of label2, the last target's number.
    EXPECT_EQ(ui::FocusedControlId(), LabelId(2, 0));
    EXPECT_EQ(Tier().modified, 1);
    EXPECT_TRUE(CalledPrefix("panels"));

    SelectCell(1, 0);
    // Starting from the second button leaves out the first line's target, so label1 of entry 1
    // stays empty.
    ClickButton(1);
    EXPECT_EQ(Label(1, 1), "");
    EXPECT_EQ(Label(1, 2), "ok");
    EXPECT_EQ(Tier().text2[1], "ok");
    // Applied once, although the button reported its click as well.
    EXPECT_EQ(Label(0, 2), "ok");
}

TEST_F(GridTest, ATokenTheLabelHoldsChangesNothingAndDoesNotScroll) {
    UseLabelList("a\ta\tl1\nd\td\tl1\n");
    // "a" counts as held because it stands between the separators "+" and "/".
    Label(60, 1) = "b+a/c";
    view->selectedSegment = 60;  // outside the rows shown
    view->editColumn = 2;
    view->labelButtons[0]->SetFocus();  // the hidden cell reports leaving
    EXPECT_EQ(Label(60, 1), "b+a/c");
    EXPECT_EQ(view->firstListRow, 0);
    EXPECT_EQ(Tier().modified, 0);
    EXPECT_FALSE(TierCopyWritten());

    // The focus goes back to a grid cell first, since it is the cell's report of losing the focus
    // to a button that applies the token; no click is sent here.
    view->textCells[0][49].SetFocus();
    view->labelButtons[1]->SetFocus();
    EXPECT_EQ(Label(60, 1), "b+a/c+d");
    // Entry 60 ends up in grid row 1, one row below the top.
    EXPECT_EQ(view->firstListRow, 59);  // a new token scrolls the selection into the grid
}

TEST_F(GridTest, JoinersAndASlashTakeTheTokenWithoutPlus) {
    // "]" attaches directly to the text before it, a label ending in "/" takes the next token
    // directly, and otherwise "+" is put between. The third line names its target as "3" without
    // the "l" and still reaches label3.
    UseLabelList("bracket\t]\tl1\nslash\ty\tl2\nplain\tz\t3\n");
    Label(0, 1) = "x";
    Label(0, 2) = "x/";
    Label(0, 3) = "x";
    for (int i = 0; i < 3; ++i) {
        // A click moves the focus to a label cell, so text1 is selected again before the next
        // button.
        SelectCell(0, 0);
        ClickButton(i);
    }
    EXPECT_EQ(Label(0, 1), "x]");
    EXPECT_EQ(Label(0, 2), "x/y");
    EXPECT_EQ(Label(0, 3), "x+z");
}

TEST_F(GridTest, ATokenThatWouldReach32BytesIsRefusedAndTheRunGoesOn) {
    UseLabelList("ok\tabc\tl1\nok\tabc\tl2\n");
    // The refusal opens a message box, and the scripted responder answers it and records its text.
    // One question for two lines means that only label1 was refused.
    ui::ScriptedResponder responder;
    responder.AnswerButton(ui::kIdOk);
    ui::InstallResponder(&responder);
    const std::string full(28, 'q');  // 28 + 1 + 3 = 32
    Label(0, 1) = full;
    Label(0, 2) = std::string(27, 'q');  // 31: still takes it
    SelectCell(0, 0);
    ClickButton(0);
    ui::InstallResponder(nullptr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "exceeded allowable text size!");
    EXPECT_EQ(Label(0, 1), full);
    EXPECT_EQ(Label(0, 2), std::string(27, 'q') + "+abc");
}

TEST_F(GridTest, ASpecialTokenInsertsItsTagAndCode) {
    // The ";" splits the token into the tag for the text and the code for label1. With the caret
    // at the end and nothing selected, the tag goes in without brackets.
    UseLabelList("laugh\t<笑>;wr\ts\n");
    Tier().text1[0] = "ab";
    view->textCells[0][0].SetWindowText("ab");
    SelectCell(0, 0);
    view->textCells[0][0].SetSel(2, 2);
    ClickButton(0);
    EXPECT_EQ(Tier().text1[0], Utf8ToCp932("ab<笑>"));
    EXPECT_EQ(Label(0, 1), "wr");
    EXPECT_EQ(Tier().text2[0], Utf8ToCp932("<笑>"));
    // A tag keeps the caret number of the button before it, or 2.
    EXPECT_EQ(ui::FocusedControlId(), LabelId(2, 0));
}

TEST_F(GridTest, ButtonsNeedASelectedSegment) {
    UseLabelList("ok\tok\tl1\n");
    // Set by hand to show that the click report clears the flag even when there is no segment to
    // label.
    view->buttonDownSeen = 1;
    view->labelButtons[0]->SetFocus();
    view->labelButtons[0]->Click();
    for (int j = 0; j < 80; ++j) ASSERT_EQ(Label(j, 1), "") << j;
    EXPECT_EQ(view->buttonDownSeen, 0);
}

// --- Channel and direction.

TEST_F(GridTest, TheChannelFollowsTheTiersName) {
    view->autoWavSelection = 1;
    view->soundLocMapDirty = 0;
    // Signal n is myFeatExtr[n - 1], so this is signal 3. A channel change needs a "c" and two
    // digits at the place they have in a full name and a signal that holds samples; the first four
    // cases each miss something and leave signal 1 current.
    FeatExtr& third = myFeatExtr[2];
    third.nChannels = 1;
    third.nstotal = 100;
    third.wavDir = "/rec/";
    third.wavBase = "20240102-101500-000-c03";
    third.wavExt = "wav";
    struct Case {
        const char* name;
        int samples;
        int nSignal;
    } cases[] = {
        {"20240102-101500-000-c17x", 100, 1},
        {"20240102-101500-000-c03x", 0, 1},  // signal 3 holds nothing
        {"20240102-101500-000-x03x", 100, 1},
        {"short-c03", 100, 1},
        {"20240102-101500-000-c03x", 100, 3},
    };
    for (const Case& c : cases) {
        nSignal = 1;
        third.nstotal = c.samples;
        Tier().baseName = c.name;
        view->selectedSegment = 0;
        AutoSelectChannel(*view);
        EXPECT_EQ(nSignal, c.nSignal) << c.name;
    }
    // The last case did switch, so the title is put together from signal 3's folder, base name and
    // extension.
    EXPECT_EQ(frame->GetWindowText(), "/rec/20240102-101500-000-c03.wav");
    EXPECT_EQ(view->soundLocMapDirty, 1);
}

TEST_F(GridTest, TheDirectionFollowsTheLabelsOnlyWithArrays) {
    // label1 is read as the azimuth and label2 as the elevation. With no arrays reported the
    // labels are left unread; with one, both values are taken and the cursor is redrawn at
    // cursorSample.
    clickAzimuth[0] = clickElevation[0] = 0;
    Label(0, 1) = "450";
    Label(0, 2) = "-30";
    view->selectedSegment = 0;
    view->cursorSample = 77;
    SyncDirectionToSegment(*view);
    EXPECT_NE(clickAzimuth[0], 450);
    links->arrays = 1;
    SyncDirectionToSegment(*view);
    EXPECT_EQ(clickAzimuth[0], 450);
    EXPECT_EQ(clickElevation[0], -30);
    EXPECT_TRUE(Called("cursor 77"));

    // With several arrays the one whose folder holds the segment's becomes current.
    myMicArray.Construct();
    myMicArray[0].folder = "/data/arrA/";
    myMicArray[1].folder = "/data/arrB/";
    // The folder part "arrB" matches the end of the second array's folder, which makes index 1
    // current.
    Tier().filebase[0] = "arrB/20240102";
    links->arrays = 2;
    links->calls.clear();
    SyncDirectionToSegment(*view);
    EXPECT_EQ(curArray, 1);
    EXPECT_TRUE(CalledPrefix("panels"));
    // The arrays and the click direction are globals that the fixture's TearDown leaves alone, so
    // they are put back here for the next test.
    myMicArray.Destroy();
    curArray = 0;
    clickAzimuth[0] = clickElevation[0] = 0;
}

TEST_F(GridTest, DirectionLabelsAndTheCompositionCaretAreWritten) {
    clickAzimuth[0] = 123;
    clickElevation[0] = -45;
    view->selectedSegment = 7;
    WriteDirectionToLabels(*view);
    EXPECT_EQ(Label(7, 1), "123");
    EXPECT_EQ(Label(7, 2), "-45");
    EXPECT_EQ(Tier().modified, 1);
    clickAzimuth[0] = clickElevation[0] = 0;

    // The number written is the caret's distance from where the composition began: 7 - 3 = 4.
    view->editSelStart = 7;
    view->kanaStartChar = 3;
    std::string text = "abc";
    AppendCompositionCaret(*view, text);
    EXPECT_EQ(text, "abc(4");
}

}  // namespace
}  // namespace kelvora
