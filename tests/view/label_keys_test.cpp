/*
 * Checks the keys, input-method reports and pointer messages that the view sees before the focused
 * control does. Down, Up, Type and Ime hand a message straight to PreTranslateMessage, so the cell
 * itself never gets it; Script sends Qt events, which pass through the view first and then reach
 * the cell if the view lets them. A key's press triggers moves, tags and playback, while its
 * release commits the cell's text to the tier. Playback goes to a recording backend, so a test can
 * read the global playing flag and count the streams. A test that starts a play has to stop it
 * before checking that something else plays nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "paint/state/view_globals.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "platform/ui/ui_script.h"
#include "view/commands/play_commands.h"
#include "view/label_grid_fixture.h"
#include "view/playback_fixture.h"

namespace kelvora {
namespace {

using testing::GridTest;
using testing::kRate;
using text::Utf8ToCp932;

// The grid's fixture with a player on the recording sound backend.
class KeysTest : public GridTest {
  protected:
    // The player is constructed before the grid's set-up, and the samples are filled in after it,
    // so signal 1 has data to play.
    void SetUp() override {
        audio::recording::Clear();
        audioPlayer.Construct();
        GridTest::SetUp();
        myFeatExtr[0].samples.assign(static_cast<size_t>(testing::kSignal) + 100, 0);
    }
    // Playback is stopped before the samples it plays from are cleared. playing and
    // lastSelectedSegment are globals and would otherwise carry over into the next test.
    void TearDown() override {
        audioPlayer->StopPlayback();
        playing = 0;
        lastSelectedSegment = 0;
        myFeatExtr[0].samples.clear();
        GridTest::TearDown();
        audioPlayer.Destroy();
        audio::recording::Clear();
    }
    // As a member it is set when the fixture object is created, before SetUp constructs the
    // player, and is restored only after TearDown has destroyed it.
    testing::ScopedEnv backend{"KELVORA_AUDIO", "recording"};
    // focusId is read when the message is built, so a test must have moved the focus before
    // calling this.
    static ui::KeyMessage Key(ui::KeyKind kind, int vk, unsigned modifiers = 0) {
        ui::KeyMessage k;
        k.kind = kind;
        k.vk = vk;
        k.modifiers = modifiers;
        k.focusId = ui::FocusedControlId();
        return k;
    }
    // Returns true when the view consumed the key, which means the focused control would not get
    // it.
    bool Down(int vk, unsigned modifiers = 0) {
        return view->PreTranslateMessage(Key(ui::KeyKind::kKeyDown, vk, modifiers));
    }
    void Up(int vk, unsigned modifiers = 0) {
        view->PreTranslateMessage(Key(ui::KeyKind::kKeyUp, vk, modifiers));
    }
    // A key typed into the focused cell: the cell holds `text` afterwards.
    void Type(const std::string& text, int vk = 'A') {
        // The press comes first because it may move the focus; the cell is looked up only
        // afterwards. `text` replaces the cell's whole contents and is not appended, and the
        // release at the end is what commits it.
        Down(vk);
        ui::RichEdit* cell = ui::FocusedWindow() == nullptr
                                 ? nullptr
                                 : dynamic_cast<ui::RichEdit*>(ui::FocusedWindow());
        ASSERT_NE(cell, nullptr);
        cell->SetWindowText(text);
        const int end = cell->GetTextLength();
        cell->SetSel(end, end);
        Up(vk);
    }
    // Both strings are in code page 932. A report with an empty preedit and a commit ends the
    // composition.
    void Ime(const std::string& preedit, const std::string& commit) {
        ui::KeyMessage k = Key(ui::KeyKind::kInputMethod, 0);
        k.preedit = preedit;
        k.commit = commit;
        view->PreTranslateMessage(k);
    }
    // Places the label2 cell of grid row 2 in a view 300 pixels high (the
    // fixture's painter lays out nothing) and returns its rectangle.
    gdi::Rect PlaceCell() {
        frame->SetClientHeight(300);
        const gdi::Rect r = gdi::RectAt(400, 200, 80, 20);
        GridCell(*view, 2, 3).MoveWindow(r);
        GridCell(*view, 2, 3).ShowWindow(true);
        return r;
    }
    // Runs script lines (keys and input-method reports sent as Qt events to
    // the focused control); the log goes to "script.log".
    void Script(const std::string& lines) {
        ASSERT_TRUE(
            ui::RunScript(lines, program_.Path(), program_.Path() + "script.log", frame.get()));
    }
    // Selects entry k's cell in `column` holding `text`, the caret at its end.
    ui::RichEdit& SelectCellHolding(int k, int column, const std::string& text) {
        // The caret is placed last, because entering the cell may change it.
        ui::RichEdit& cell = GridCell(*view, k - view->firstListRow, column);
        cell.SetWindowText(text);
        SelectCell(k, column);
        const int end = cell.GetTextLength();
        cell.SetSel(end, end);
        return cell;
    }
    // "Auto hiragana" on, entry 2 holding `utf8` as text and reading, its
    // text1 cell entered from its text2 cell.
    void EnterText1WithReading(const char* utf8) {
        // Going from text2 to text1 gives the view a real change of cell, so the text1 cell is
        // entered with entry 2 already selected.
        view->autoHiragana = 1;
        Text1(2) = Utf8ToCp932(utf8);
        Text2(2) = Utf8ToCp932(utf8);
        GridCell(*view, 2, 0).SetWindowText(Text1(2));
        SelectCell(2, 1);
        Enter(GridCell(*view, 2, 0));
    }
    std::string ScriptLog() const { return testing::TempFolder::Read(program_ / "script.log"); }
    // The selection in characters as "start-end"; equal numbers mean a bare caret.
    static std::string Caret(ui::RichEdit& cell) {
        int s0 = 0;
        int s1 = 0;
        cell.GetSelChars(s0, s1);
        return std::to_string(s0) + "-" + std::to_string(s1);
    }
    static std::string& Text1(int j) { return Tier().text1[static_cast<size_t>(j)]; }
    static std::string& Text2(int j) { return Tier().text2[static_cast<size_t>(j)]; }
};

// --- Commits on key release.

TEST_F(KeysTest, AKeyReleaseStoresTheCellAndWritesTheTiersBackup) {
    SelectCell(2, 0);
    // SelectCell logs calls of its own, so the log is emptied to leave just those of the commit. A
    // text cell's commit paints with 407, a label cell's with 408.
    links->calls.clear();
    Type("abc");
    EXPECT_EQ(Text1(2), "abc");
    EXPECT_TRUE(TierCopyWritten());
    EXPECT_TRUE(Called("panels 407"));
    links->calls.clear();
    SelectCell(2, 3);  // label2
    Type("xy");
    EXPECT_EQ(Label(2, 2), "xy");
    EXPECT_TRUE(Called("panels 408"));
}

TEST_F(KeysTest, ReleasingMovesAndFunctionKeysStoresNothing) {
    SelectCell(2, 0);
    // The third key is F5, since the function keys are numbered on from F1. The cell's text is
    // changed without a key press, so a release that committed would store "typed".
    for (int vk : {ui::vk::kUp, ui::vk::kDown, ui::vk::kF1 + 4, ui::vk::kHome}) {
        GridCell(*view, 2, 0).SetWindowText("typed");
        Up(vk);
        EXPECT_NE(Text1(2), "typed") << vk;
    }
}

TEST_F(KeysTest, ALongLabelIsCutTo255BytesWithAMessageAndNeverSplitsACharacter) {
    struct Case {
        std::string typed;
        size_t stored;
    };
    const std::string laugh = Utf8ToCp932("笑");  // two bytes
    // In the second case the kanji takes bytes 255 and 256. A plain cut at 255 would keep half of
    // it, so the cut goes back to 254.
    const Case cases[] = {
        {std::string(300, 'a'), 255},
        {std::string(254, 'a') + laugh + "bb", 254},  // byte 255 is a lead byte
    };
    for (const Case& c : cases) {
        // A new responder for each case, so that the count of one covers this case's message
        // alone.
        ui::ScriptedResponder responder;
        responder.AnswerButton(ui::kIdOk);
        ui::InstallResponder(&responder);
        SelectCell(4, 2);
        Type(c.typed);
        ui::InstallResponder(nullptr);
        EXPECT_EQ(Label(4, 1), c.typed.substr(0, c.stored));
        ASSERT_EQ(responder.Questions().size(), 1u);
        EXPECT_EQ(responder.Questions()[0].text,
                  "Exceeded maximum number of characters: " + c.typed.substr(0, c.stored));
    }
}

// Unlike a label, a text that is too long is not cut to fit: text1 keeps its old value, here
// empty, while the panels are still painted.
TEST_F(KeysTest, TextOfAField1536BytesLongIsNotStored) {
    SelectCell(3, 0);
    Type(std::string(1536, 'a'));
    EXPECT_EQ(Text1(3), "");
    EXPECT_TRUE(Called("panels 407"));
}

// --- Undo.

TEST_F(KeysTest, CtrlZRestoresTheStateBeforeTheLastCommitAndAgainRedoesIt) {
    SelectCell(2, 0);
    Type("one");
    Type("two");
    ASSERT_EQ(Text1(2), "two");
    // The release is sent as well, because it must not commit the cell over the text just
    // restored. One step is kept, and undoing swaps it with the current state: "two" becomes
    // "one", then "two" again.
    Down('Z', ui::kModControl);
    Up('Z', ui::kModControl);
    EXPECT_EQ(Text1(2), "one");
    Down('Z', ui::kModControl);
    Up('Z', ui::kModControl);
    EXPECT_EQ(Text1(2), "two");
}

TEST_F(KeysTest, KeysTypedIntoTheCellAreCommittedAndCtrlZLeavesTheUndoneText) {
    SelectCell(2, 0);
    // The releases stored "o", "on" and "one" in turn, so one undo gives "on", in the tier and in
    // the cell.
    ASSERT_TRUE(ui::RunScript("type one\nkey ctrl+Z\n", program_.Path(), "", frame.get()));
    // Each character was committed on its release; the undo went back one.
    EXPECT_EQ(Text1(2), "on");
    EXPECT_EQ(GridCell(*view, 2, 0).GetWindowText(), "on");
    // A later key without Ctrl inserts no tag.
    Down('W');
    EXPECT_EQ(Label(2, 1).find("wr"), std::string::npos);
}

// --- Space, Escape, Shift+F8.

TEST_F(KeysTest, SpacePlaysOnlyOutsideTextInputMode) {
    SelectCell(2, 0);
    // True means the view took the key and played; in text input mode it returns false, so that
    // the cell can type the blank.
    EXPECT_TRUE(Down(ui::vk::kSpace));
    EXPECT_EQ(playing.load(), 1);
    OnStop(*view);
    view->textInputMode = 1;
    EXPECT_FALSE(Down(ui::vk::kSpace));
    EXPECT_EQ(playing.load(), 0);
}

TEST_F(KeysTest, EscapeRaisesTheFirstRecordsStopRequest) {
    myFeatExtr[0].stopRequest = 0;
    // The key is passed on even though the stop request was raised.
    EXPECT_FALSE(Down(ui::vk::kEscape));
    EXPECT_EQ(myFeatExtr[0].stopRequest.load(), 1);
    myFeatExtr[0].stopRequest = 0;
}

TEST_F(KeysTest, ShiftF8SplitsTheSegmentAtTheSelectionStart) {
    myFeatExtr[0].sampfreq = kRate;
    const int before = Tier().nLabels;
    // 0.525 s is sample 8400, halfway through segment 5, which runs from 0.5 to 0.55 s.
    view->selection.start = static_cast<int>(0.525f * kRate);  // inside segment 5
    Down(ui::vk::kF1 + 7, ui::kModShift);
    EXPECT_EQ(Tier().nLabels, before + 1);
    Down(ui::vk::kF1 + 7);  // without Shift: the accelerator's, not ours
    EXPECT_EQ(Tier().nLabels, before + 1);
}

// --- Tag keys.

TEST_F(KeysTest, CtrlWAndCtrlEWrapTheSelectionWithTheirTags) {
    struct Case {
        int vk;
        const char* utf8;
        const char* code;
        int caret;
    };
    // Ctrl+W brackets the selection and leaves the caret behind the tag, at 9. Ctrl+E also repeats
    // the selection after a bar and leaves the caret at 6, in front of the repeated part.
    const Case cases[] = {
        {'W', "x(abc)<笑>y", "wr", 9},
        {'E', "x(abc|abc)<誤>y", "er", 6},
    };
    for (const Case& c : cases) {
        Text1(6) = "xabcy";
        // An empty label1 takes the code alone; a leftover from the first pass would be joined to
        // it with "+".
        Label(6, 1).clear();
        GridCell(*view, 6, 0).SetWindowText("xabcy");
        SelectCell(6, 0);
        GridCell(*view, 6, 0).SetSel(1, 4);
        Down(c.vk, ui::kModControl);
        Up(c.vk, ui::kModControl);
        EXPECT_EQ(Text1(6), Utf8ToCp932(c.utf8)) << c.code;
        EXPECT_EQ(Label(6, 1), c.code);
        int s0 = 0;
        int s1 = 0;
        GridCell(*view, 6, 0).GetSel(s0, s1);
        EXPECT_EQ(s0, c.caret) << c.code;
    }
}

// --- Moves.

TEST_F(KeysTest, UpAndDownMoveTheRowAndLeaveTheCellsText) {
    SelectCell(4, 0);
    // Put in without a key release, so the tier still holds an empty text1; showing the stored
    // text again would empty the cell.
    GridCell(*view, 4, 0).SetWindowText("kept");
    Down(ui::vk::kDown);
    EXPECT_EQ(view->selectedSegment, 5);
    EXPECT_EQ(GridCell(*view, 4, 0).GetWindowText(), "kept");
    EXPECT_TRUE(Called("panels 23"));
}

TEST_F(KeysTest, RowDownOnTheLastVisibleRowScrollsAndAutoPlayPlays) {
    // Makes entry 5 the last visible one, so moving to entry 6 has to scroll the list from 0 to 1.
    // The scrolling move paints with 24, where a move inside the list paints with 23.
    view->lastListRow = 5;
    view->autoPlay = 1;
    SelectCell(5, 0);
    links->calls.clear();
    Down(ui::vk::kDown);
    EXPECT_EQ(view->selectedSegment, 6);
    EXPECT_EQ(view->firstListRow, 1);
    EXPECT_TRUE(Called("panels 24"));
    EXPECT_EQ(playing.load(), 1);
    // The play has to finish before its streams are counted. One play keeps two outputs, so a
    // second start would show up as more.
    EXPECT_TRUE(audio::recording::WaitIdle());
    EXPECT_EQ(audio::recording::KeptOutputs().size(), 2u);  // one play's streams
}

TEST_F(KeysTest, LeftAndRightMoveToAnotherCellOnlyAtTheEndsOfTheText) {
    GridCell(*view, 3, 3).SetWindowText("ab");
    SelectCell(3, 3);
    // The caret stands between "a" and "b". Right belongs to the cell there, so the column stays
    // 3; at 2, the end, it goes on to label3.
    GridCell(*view, 3, 3).SetSel(1, 1);
    Down(ui::vk::kRight);
    EXPECT_EQ(view->editColumn, 3);
    GridCell(*view, 3, 3).SetSel(2, 2);
    Down(ui::vk::kRight);
    ui::PumpMessages(1);
    EXPECT_EQ(view->editColumn, 4);
    EXPECT_EQ(ui::FocusedWindow(), &GridCell(*view, 3, 4));
    Down(ui::vk::kLeft);  // the caret stands at the start of label3
    EXPECT_EQ(view->editColumn, 3);
}

TEST_F(KeysTest, RightAtTheEndOfLabel5GoesToText1OfTheNextRow) {
    // Column 6 is label5. The cell is empty, so its caret is already at the end of the text.
    SelectCell(3, 6);
    Down(ui::vk::kRight);
    ui::PumpMessages(1);
    EXPECT_EQ(view->editColumn, 0);
    EXPECT_EQ(view->selectedSegment, 4);
    EXPECT_EQ(ui::FocusedWindow(), &GridCell(*view, 4, 0));
}

TEST_F(KeysTest, RightOnTheLastEntryOnlySetsTheColumnToText1) {
    // Entry 79 is shown in grid row 9. There is no entry 80 to move to, so only the column wraps
    // round to 0.
    view->firstListRow = 70;
    SelectCell(79, 6);
    Down(ui::vk::kRight);
    ui::PumpMessages(1);
    EXPECT_EQ(view->editColumn, 0);
    EXPECT_EQ(view->selectedSegment, 79);
}

TEST_F(KeysTest, LeftAtTheStartOfText1OfTheFirstEntryOnlyClearsTheCaret) {
    SelectCell(0, 0);
    // Set by hand so that the reset to 0 can be seen; with no entry before the first, nothing else
    // changes.
    view->editSelEnd = 3;
    Down(ui::vk::kLeft);
    ui::PumpMessages(1);
    EXPECT_EQ(view->selectedSegment, 0);
    EXPECT_EQ(view->editColumn, 0);
    EXPECT_EQ(view->editSelEnd, 0);
}

TEST_F(KeysTest, TabWithoutAMatchClearsTheSelectionAndDownReturnsToIt) {
    myFeatExtr[0].sampfreq = kRate;
    LabelTier& second = labelTiers[1];
    second.Allocate(10);
    // Entry 3 of the first tier covers 0.3 to 0.35 s, far from this one segment at 5 to 6 s, so
    // Tab finds no partner. It still switches to the second tier, and it remembers the entry it
    // left.
    second.InsertLabel(5.0f, 6.0f, 0, "rec");
    nLabelTiers = 2;
    SelectCell(3, 0);
    view->textCells[0][49].SetFocus();  // the focus away from the grid
    ui::PumpMessages(1);
    view->selectedSegment = 3;
    Down(ui::vk::kTab);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    EXPECT_EQ(lastSelectedSegment, 3);
    EXPECT_EQ(curLabelTier, 1);
    // Back to the first tier by hand. With nothing selected, Down takes up lastSelectedSegment
    // instead of moving a row.
    curLabelTier = 0;
    Down(ui::vk::kDown);
    EXPECT_EQ(view->selectedSegment, 3);
}

// --- Input method.

TEST_F(KeysTest, AutoHiraganaPutsTheTypedKanaIntoTheReading) {
    view->autoHiragana = 1;
    Text2(2) = "r";
    // text1 is entered from text2 so that the reading "r" is the starting point for what the
    // composition adds.
    SelectCell(2, 1);
    Enter(GridCell(*view, 2, 0));
    Ime(Utf8ToCp932("か"), "");
    Ime(Utf8ToCp932("かな"), "");
    // The preedit is now kanji. The reading keeps the last preedit in kana, so the commit adds
    // "かな" to it while text1 gets "仮名".
    Ime(Utf8ToCp932("仮名"), "");
    Ime("", Utf8ToCp932("仮名"));
    EXPECT_EQ(Text1(2), Utf8ToCp932("仮名"));
    EXPECT_EQ(Text2(2), "r" + Utf8ToCp932("かな"));
    EXPECT_EQ(view->imeComposing, 0);
}

TEST_F(KeysTest, AutoHiraganaOverASelectionTakesOnlyTheNewKana) {
    EnterText1WithReading("あいう");
    // The composition replaces these two characters in text1, but the reading keeps all of "あいう"
    // and only gains the new kana.
    GridCell(*view, 2, 0).SetSel(1, 3);  // "いう"
    Ime(Utf8ToCp932("か"), "");
    Ime(Utf8ToCp932("かな"), "");
    Ime(Utf8ToCp932("仮名"), "");
    Ime("", Utf8ToCp932("仮名"));
    EXPECT_EQ(Text1(2), Utf8ToCp932("あ仮名"));
    EXPECT_EQ(Text2(2), Utf8ToCp932("あいうかな"));
}

// --- Keys and input-method reports as the platform delivers them.

TEST_F(KeysTest, SpaceSentToTheCellPlaysOutsideTextInputModeAndIsTypedInIt) {
    ui::RichEdit& cell = SelectCellHolding(2, 0, "ab");
    Script("key Space\n");
    EXPECT_EQ(playing.load(), 1);
    EXPECT_EQ(cell.GetWindowText(), "ab");
    // "ab" was put into the cell without a key, and the consumed blank commits nothing, so the
    // tier is still empty. In text input mode the release stores the whole cell, "ab " included.
    EXPECT_EQ(Text1(2), "");
    OnStop(*view);
    view->textInputMode = 1;
    Script("key Space\n");
    EXPECT_EQ(playing.load(), 0);
    EXPECT_EQ(cell.GetWindowText(), "ab ");
    EXPECT_EQ(Text1(2), "ab ");
}

TEST_F(KeysTest, UpAndDownSentToTheCellMoveTheRowAndNeverReachTheCell) {
    // The frame's accelerators take the keys after the view saw them.
    frame->SetAccelerators({{ui::vk::kDown, 32605}, {ui::vk::kUp, 32606}});
    ui::RichEdit& cell = GridCell(*view, 4, 0);
    cell.SetWindowText("kept");
    SelectCell(4, 0);
    // The caret stands in the middle of "kept", so a move to either side would show that the key
    // had reached the cell.
    cell.SetSel(2, 2);
    Script("key Down\n");
    EXPECT_EQ(view->selectedSegment, 5);
    EXPECT_EQ(cell.GetWindowText(), "kept");
    EXPECT_EQ(Caret(cell), "2-2");
    EXPECT_EQ(Text1(4), "");
    Script("key Up\n");
    EXPECT_EQ(view->selectedSegment, 4);
    EXPECT_EQ(Caret(cell), "2-2");
}

TEST_F(KeysTest, LeftAndRightSentToTheCellLeaveItOnlyAtTheEndsOfItsText) {
    GridCell(*view, 3, 3).SetWindowText("ab");
    GridCell(*view, 3, 4).SetWindowText("cd");
    SelectCell(3, 3);
    GridCell(*view, 3, 3).SetSel(1, 1);
    // Here the cell does get the key, unlike with Down(), so the caret really goes from 1 to 2,
    // and editSelStart follows it.
    Script("key Right\n");  // the caret moves inside the cell
    EXPECT_EQ(view->editColumn, 3);
    EXPECT_EQ(Caret(GridCell(*view, 3, 3)), "2-2");
    EXPECT_EQ(view->editSelStart, 2);
    Script("key Right\n");  // at the end: label3
    EXPECT_EQ(view->editColumn, 4);
    EXPECT_EQ(ui::FocusedWindow(), &GridCell(*view, 3, 4));
    // The key that changed the cell is used up: had label3 received it too, its caret would stand
    // at 1.
    EXPECT_EQ(Caret(GridCell(*view, 3, 4)), "0-0");
    Script("key Left\n");  // at the start: back to the end of label2
    EXPECT_EQ(view->editColumn, 3);
    EXPECT_EQ(ui::FocusedWindow(), &GridCell(*view, 3, 3));
    EXPECT_EQ(Caret(GridCell(*view, 3, 3)), "2-2");
    EXPECT_EQ(GridCell(*view, 3, 3).GetWindowText(), "ab");
}

TEST_F(KeysTest, CtrlWSentToTheCellWrapsItsSelection) {
    Text1(6) = "xabcy";
    GridCell(*view, 6, 0).SetWindowText("xabcy");
    SelectCell(6, 0);
    GridCell(*view, 6, 0).SetSel(1, 4);
    // The cell and the tier must show the same text, with no stray "w" typed by the chord.
    Script("key ctrl+W\n");
    EXPECT_EQ(Text1(6), Utf8ToCp932("x(abc)<笑>y"));
    EXPECT_EQ(GridCell(*view, 6, 0).GetWindowText(), Text1(6));
    EXPECT_EQ(Label(6, 1), "wr");
}

TEST_F(KeysTest, ACharacterTypedPastTheLabelsLimitIsCutWithAMessage) {
    ui::RichEdit& cell = SelectCellHolding(4, 2, std::string(254, 'a'));
    // The answer has to be queued before the key that opens the message box. 254 bytes plus a
    // two-byte kanji make 256, one over the limit, so the whole character is dropped from the
    // label and from the cell.
    Script("answer ok\ntype 笑\n");  // byte 255 would be a lead byte
    const std::string stored(254, 'a');
    EXPECT_EQ(Label(4, 1), stored);
    EXPECT_EQ(cell.GetWindowText(), stored);
    EXPECT_NE(ScriptLog().find("text=\"Exceeded maximum number of characters: " + stored + "\""),
              std::string::npos)
        << ScriptLog();
}

TEST_F(KeysTest, AutoHiraganaFromInputMethodReportsToTheCell) {
    struct Case {
        int selStart;
        int selEnd;
        const char* text1;
        const char* text2;
    };
    // Without a selection, and with "いう" selected: the reading takes only
    // the kana typed.
    const Case cases[] = {{3, 3, "あいう仮名", "あいうかな"}, {1, 3, "あ仮名", "あいうかな"}};
    for (const Case& c : cases) {
        // The second pass runs on the view the first one left behind; this makes the reading start
        // afresh from "あいう" and not from the first pass's kana.
        view->kanaRestart = 1;
        EnterText1WithReading("あいう");
        GridCell(*view, 2, 0).SetSel(c.selStart, c.selEnd);
        Script("compose か\ncompose かな\ncompose 仮名\ncommit 仮名\n");
        EXPECT_EQ(Text1(2), Utf8ToCp932(c.text1)) << c.selStart;
        EXPECT_EQ(GridCell(*view, 2, 0).GetWindowText(), Text1(2)) << c.selStart;
        EXPECT_EQ(Text2(2), Utf8ToCp932(c.text2)) << c.selStart;
        EXPECT_EQ(view->imeComposing, 0);
        EXPECT_TRUE(TierCopyWritten());
    }
}

TEST_F(KeysTest, TheInputMethodsSpaceOutsideACompositionPlays) {
    ui::RichEdit& cell = SelectCellHolding(2, 0, "ab");
    // A full-width blank committed with no composition open is treated like the space key: it
    // plays and is not inserted.
    Script("commit 　\n");
    EXPECT_EQ(playing.load(), 1);
    EXPECT_EQ(cell.GetWindowText(), "ab");
    OnStop(*view);
    // In a composition the same key converts and plays nothing.
    Script("compose か\ncompose 化\ncommit 化\n");
    EXPECT_EQ(playing.load(), 0);
    EXPECT_EQ(Text1(2), Utf8ToCp932("ab化"));
    // With "Text input mode" on, the blank is typed.
    view->textInputMode = 1;
    // The same commit now reaches the cell and is stored behind "ab化".
    Script("commit 　\n");
    EXPECT_EQ(playing.load(), 0);
    EXPECT_EQ(Text1(2), Utf8ToCp932("ab化　"));
}

TEST_F(KeysTest, TheConversionKeyInTheGridsHiddenRowPlays) {
    // The fixture leaves the focus in the hidden row with nothing selected.
    ASSERT_EQ(ui::FocusedControlId(), view->textCells[0][49].Id());
    // No blank arrives here: the preedit changing from kana to kanji is what shows that the
    // conversion key was pressed. In the hidden row that counts as the play key.
    Script("compose か\ncompose 化\n");
    EXPECT_EQ(playing.load(), 1);
    OnStop(*view);
    // An empty compose line drops the open composition, so the second round starts from nothing
    // again.
    Script("compose\n");
    view->textInputMode = 1;
    Script("compose か\ncompose 化\n");
    EXPECT_EQ(playing.load(), 0);
}

// --- Pointer messages.

// A script line clicking the centre of `r` (view coordinates).
std::string ClickAt(const gdi::Rect& r, const char* extra = "") {
    // `extra` is put before the line end and can name another button, such as " right".
    return "click " + std::to_string(r.left + r.Width() / 2) + " " +
           std::to_string(r.top + r.Height() / 2) + extra + "\n";
}

TEST_F(KeysTest, ALeftPressIsSeenBeforeTheControlAndTheViewsOwnPressClearsIt) {
    const gdi::Rect cell = PlaceCell();
    // The right button comes first, while the flag is still 0, to show that only the left one
    // raises it.
    ASSERT_TRUE(ui::RunScript(ClickAt(cell, " right"), program_.Path(), "", frame.get()));
    EXPECT_EQ(view->buttonDownSeen, 0);
    ASSERT_TRUE(ui::RunScript(ClickAt(cell), program_.Path(), "", frame.get()));
    EXPECT_EQ(view->buttonDownSeen, 1);
    // A press on the view itself reaches its handler after the hook.
    const gdi::Rect empty = gdi::RectAt(2, 2, 4, 4);
    // The click lands at 4, 4, where no control lies. The hook raises the flag first and the
    // view's own press handler then clears it; mouseDown is back at 0 because the click includes
    // the release.
    ASSERT_TRUE(ui::RunScript(ClickAt(empty), program_.Path(), "", frame.get()));
    EXPECT_EQ(view->buttonDownSeen, 0);
    EXPECT_EQ(view->mouseDown, 0);
}

TEST_F(KeysTest, AClickThatActivatesTheWindowShowsTheMouseActivateLine) {
    const gdi::Rect cell = PlaceCell();
    ASSERT_TRUE(ui::RunScript(ClickAt(cell), program_.Path(), "", frame.get()));
    // The first click may itself activate the window, so the line is emptied before the click that
    // must leave it empty.
    frame->SetStatusText(ui::kPaneMessage, "");
    ASSERT_TRUE(ui::RunScript(ClickAt(cell), program_.Path(), "", frame.get()));
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "");  // the window was active

    // Another window takes the activation; the next click brings it back.
    struct Point {
        int x = 0;
        int y = 0;
    };
    auto clickFromOtherWindow = [&](const gdi::Rect& r) {
        // Lives only as long as this call: it takes the activation when shown and is gone when the
        // lambda returns.
        ui::FormView other;
        other.Create(nullptr, gdi::RectAt(700, 500, 100, 100));
        other.ShowWindow(true);
        ui::PumpMessages(1);
        EXPECT_TRUE(ui::RunScript(ClickAt(r), program_.Path(), "", frame.get()));
        const std::string line = frame->StatusText(ui::kPaneMessage);
        Point p;
        // Starting at -1 makes a field that was not parsed fail the checks for 0 below.
        int mouseDown = -1;
        int seen = -1;
        EXPECT_EQ(std::sscanf(line.c_str(), "mouse activate: %d, %d. (mlb=%d %d)", &p.x, &p.y,
                              &mouseDown, &seen),
                  4)
            << line;
        // No press of the view is held, and the focus leaving the cell for
        // the other window cleared the flag of the last press.
        EXPECT_EQ(mouseDown, 0);
        EXPECT_EQ(seen, 0);
        EXPECT_EQ(view->buttonDownSeen, 1);  // this click's press
        return p;
    };
    const Point a = clickFromOtherWindow(cell);
    // Moves the click from 440, 210 to 450, 212, still inside the cell. Comparing two clicks
    // leaves out the window's position on the screen, which the test does not know.
    gdi::Rect moved = cell;
    moved.left += 10;
    moved.right += 10;
    moved.top += 2;
    moved.bottom += 2;
    const Point b = clickFromOtherWindow(moved);
    // The point is the pointer's on the screen.
    EXPECT_EQ(b.x - a.x, 10);
    EXPECT_EQ(b.y - a.y, 2);
}

TEST_F(KeysTest, PenAndGestureMessagesShowTheirStatusLines) {
    const gdi::Rect cell = PlaceCell();
    const std::string x = std::to_string(cell.left + 5);
    const std::string y = std::to_string(cell.top + 5);
    // The line shows 1f4, which is 500: a pressure of 0.5 from the pen with id 7.
    Script("pen " + x + " " + y + "\n");
    // The pen's id and its pressure x 1000, in hexadecimal.
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "pointer down: 7 1f4");
    EXPECT_EQ(view->buttonDownSeen, 0);  // a pen is not the left button
    // The pinch's argument 250 appears in the status line in hexadecimal, as fa.
    Script("pinch " + x + " " + y + " 250\n");
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage).rfind("gesture: ", 0), 0u);
    EXPECT_NE(frame->StatusText(ui::kPaneMessage).find(" fa"), std::string::npos);
}

}  // namespace
}  // namespace kelvora
