/*
 * Checks how a tab-separated list file becomes caption buttons on the view, first by calling
 * ReadLabelList directly and then through the command that asks for a file. The direct tests
 * compare the parallel labelButton arrays and the button windows with the bytes written. The
 * command tests begin with a one-entry list, so that a kept list and a replaced one can be told
 * apart. The last fixture writes the configured list before the view exists.
 */
#include "view/window/label_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "view/view_fixture.h"

namespace kelvora::testing {
namespace {

namespace fs = std::filesystem;

class LabelListTest : public ViewTest {
  protected:
    // Writes a list file and reads it as the view does.
    int Read(const std::string& bytes) {
        // ReadLabelList takes no path argument, so dlgFilePath must name the file before the call.
        dlgFilePath = lists_.Write("list.txt", bytes);
        return ReadLabelList(*view);
    }
    // A missing button gives "(none)", which tells it apart from a button with an empty caption.
    std::string Caption(int i) const {
        ui::Window* button = view->GetDlgItem(kLabelButtonFirstId + i);
        return button != nullptr ? button->GetWindowText() : "(none)";
    }
    std::vector<int> Gaps() const {
        std::vector<int> gaps;
        for (int i = 0; i < view->labelButtonCount; ++i)
            gaps.push_back(view->labelButtonGapAfter[i]);
        return gaps;
    }
    TempFolder lists_;
};

// An entry needs text in the first column and a code in the second; a line that begins with a tab,
// a space or # gives none. Target and colours fall back to l2 and 200 field by field: in
// "Laugh\tL\t\t\t5" red is empty and stays 200 while green becomes 5. A number is read from its
// leading part, so " 12x" gives 12 and "abc" gives 0.
TEST_F(LabelListTest, LinesGiveEntriesWithDefaultsOrNone) {
    const std::string kana = text::Utf8ToCp932("ﾚ");  // one byte, 0xDA: not a lead byte
    ASSERT_EQ(kana, "\xDA");
    const struct {
        std::string line;
        int entries;
        std::string caption, text, code, target;
        int red, green, blue;
    } cases[] = {
        {"A\ta\r\n", 1, "A (a)", "A", "a", "l2", 200, 200, 200},
        {"A\t\tt1\t10\t20\t30\n", 0, "(none)", "", "", "", 0, 0, 0},
        {"\tA\ta\n", 0, "(none)", "", "", "", 0, 0, 0},
        {" A\ta\n", 0, "(none)", "", "", "", 0, 0, 0},
        {"# A\ta\n", 0, "(none)", "", "", "", 0, 0, 0},
        {"A\n", 0, "(none)", "", "", "", 0, 0, 0},
        {"Laugh\tL\tt1\t255\t0\t 12x\n", 1, "Laugh (L)", "Laugh", "L", "t1", 255, 0, 12},
        {"Laugh\tL\t\t\t5\n", 1, "Laugh (L)", "Laugh", "L", "l2", 200, 5, 200},
        {"Red\tr\tl1\t300\t-1\tabc\n", 1, "Red (r)", "Red", "r", "l1", 300, -1, 0},
        {kana + "\tr\n", 1, kana + " (r)", kana, "r", "l2", 200, 200, 200},
        // A lead byte takes the tab after it: the first field runs on (no
        // character of the window's text, so the caption is not compared).
        {"\x81\tX\tb\n", 1, "", "\x81\tX", "b", "l2", 200, 200, 200},
        // Lines are read up to 1023 bytes.
        {std::string(1020, 't') + "\tcode\n", 1, "", std::string(255, 't'), "co", "l2", 200, 200,
         200},
        // Lone lead bytes at the end of the line stay out of the field.
        {"A\ta\x81\n", 1, "A (a)", "A", "a", "l2", 200, 200, 200},
        {"A\ta\tl2\t1\t2\t3\xE0", 1, "A (a)", "A", "a", "l2", 1, 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The cases share one view, so a read must also clear the entry left by the case before
        // it.
        ASSERT_EQ(Read(c.line), 0);
        ASSERT_EQ(view->labelButtonCount, c.entries);
        if (!c.caption.empty()) {
            EXPECT_EQ(Caption(0), c.caption);
        }
        if (c.entries == 0) continue;
        EXPECT_EQ(view->labelButtonText[0], c.text);
        EXPECT_EQ(view->labelButtonCode[0], c.code);
        EXPECT_EQ(view->labelButtonTarget[0], c.target);
        EXPECT_EQ(view->labelButtonColour[0], (std::array<int, 3>{c.red, c.green, c.blue}));
        EXPECT_EQ(view->GetDlgItem(kLabelButtonFirstId)->GetWindowRect().Width(), 0);  // unplaced
    }
}

// Components are stored as written and reduced when the colour is made: 300 - 256 = 44, 256 gives
// 0 and -1 gives 255.
TEST_F(LabelListTest, DrawingUsesTheLowEightBitsOfEachComponent) {
    ASSERT_EQ(Read("Red\tr\tl1\t300\t256\t-1\n"), 0);
    EXPECT_EQ(view->labelButtonColour[0][0], 300);
    gdi::Colour c = LabelButtonColourOf(*view, 0);
    EXPECT_EQ(gdi::RedOf(c), 44);
    EXPECT_EQ(gdi::GreenOf(c), 0);
    EXPECT_EQ(gdi::BlueOf(c), 255);
}

// The first separator follows a single entry and has no effect; the second follows B and marks
// index 1. The match is by prefix, so "#separate and more" counts, while "#separat" is a plain
// comment.
TEST_F(LabelListTest, SeparateEndsTheRowFromTheSecondEntryOn) {
    ASSERT_EQ(Read("A\ta\n#separate\nB\tb\n#separate and more\nC\tc\n#separat\nD\td\n"), 0);
    EXPECT_EQ(view->labelButtonCount, 4);
    EXPECT_EQ(Gaps(), (std::vector<int>{0, 1, 0, 0}));
}

// The code holds 31 bytes. The 30 letters and the two-byte character need 32, so the character is
// dropped whole rather than split.
TEST_F(LabelListTest, FieldsAreCutAtTheirWidthsOnACharacterBoundary) {
    const std::string kanji = text::Utf8ToCp932("笑");  // two bytes
    std::string code = std::string(30, 'c') + kanji;    // the character would end at byte 32
    std::string line =
        std::string(300, 't') + "\t" + code + "\tl2abcdefgh\t" + std::string(600, '9') + "\t7\t8\n";
    // The line has 950 bytes, below the 1023 read at a time, so the cuts come from the field
    // widths.
    ASSERT_EQ(Read(line), 0);
    ASSERT_EQ(view->labelButtonCount, 1);
    EXPECT_EQ(view->labelButtonText[0], std::string(255, 't'));
    EXPECT_EQ(view->labelButtonCode[0], std::string(30, 'c'));
    EXPECT_EQ(view->labelButtonTarget[0], "l2abcde");
    // The overlong red field is consumed up to its tab and does not shift green.
    EXPECT_EQ(view->labelButtonColour[0][1], 7);
}

TEST_F(LabelListTest, AtMostTwoHundredButtonsAndANewListReplacesTheOld) {
    std::string many;
    for (int i = 0; i < 250; ++i) many += "e" + std::to_string(i) + "\tc\n";
    ASSERT_EQ(Read(many), 0);
    EXPECT_EQ(view->labelButtonCount, 200);
    EXPECT_EQ(Caption(0), "e0 (c)");
    EXPECT_EQ(Caption(199), "e199 (c)");
    // 200 buttons take the ids 6000 to 6199, so 6200 is the first that must not exist.
    EXPECT_EQ(view->GetDlgItem(6200), nullptr);

    ASSERT_EQ(Read("X\tx\n"), 0);
    EXPECT_EQ(view->labelButtonCount, 1);
    EXPECT_EQ(Caption(0), "X (x)");
    EXPECT_EQ(view->GetDlgItem(6001), nullptr);

    // A file that cannot be opened gives -1 and leaves the list just read in place.
    dlgFilePath = lists_ / "missing.txt";
    EXPECT_EQ(ReadLabelList(*view), -1);
    EXPECT_EQ(view->labelButtonCount, 1);
    EXPECT_EQ(Caption(0), "X (x)");
}

// The dialog of "Open Label List" answered by the scripted responder, from a
// current folder of the test's own.
class OpenLabelListTest : public LabelListTest {
  protected:
    // The base class makes the view that Read needs, and the current folder is saved before it is
    // changed because it belongs to the whole process.
    void SetUp() override {
        LabelListTest::SetUp();
        cwd_ = fs::current_path();
        fs::current_path(work_.Path());
        ASSERT_EQ(Read("Old\to\n"), 0);
        ui::InstallResponder(&responder_);
    }
    // The responder is a member of the fixture, so its pointer is withdrawn before the fixture is
    // destroyed.
    void TearDown() override {
        ui::InstallResponder(nullptr);
        fs::current_path(cwd_);
        LabelListTest::TearDown();
    }
    fs::path cwd_;
    TempFolder work_;
    ui::ScriptedResponder responder_;
};

TEST_F(OpenLabelListTest, ChosenListReplacesTheButtonsAndTheFolderIsRestored) {
    program_.Write("config/labellist.txt", "Laugh\tL\nBreath\tB\n");
    responder_.AnswerFileMatch(0);
    view->showLabelList = 0;
    view->Commands().Dispatch(kIdOpenLabelList);
    ASSERT_EQ(responder_.Questions().size(), 1u);
    const ui::Question q = responder_.Questions()[0];
    EXPECT_EQ(q.filter, "label list (*.txt)|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(q.initialName, "labellist*.txt");
    // The list filter's empty pattern is ignored and its pattern matches in any case.
    std::vector<ui::FileFilter> filters = ui::ParseFileFilter(q.filter);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_EQ(filters[0].patterns, std::vector<std::string>{"*.TXT"});
    EXPECT_TRUE(ui::MatchesFileFilter(filters[0], "labellist.txt"));
    EXPECT_EQ(view->labelButtonCount, 2);
    EXPECT_EQ(Caption(1), "Breath (B)");
    EXPECT_EQ(view->showLabelList, 1);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);  // laid out again
    EXPECT_EQ(fs::current_path(), fs::path(work_.Path()).parent_path());
}

TEST_F(OpenLabelListTest, CancelKeepsTheButtonsAndTheFolder) {
    responder_.AnswerCancel();
    view->showLabelList = 0;
    view->Commands().Dispatch(kIdOpenLabelList);
    EXPECT_EQ(view->labelButtonCount, 1);
    EXPECT_EQ(Caption(0), "Old (o)");
    EXPECT_EQ(view->showLabelList, 0);
    EXPECT_EQ(fs::current_path(), fs::path(work_.Path()).parent_path());
}

TEST_F(OpenLabelListTest, UnreadableListKeepsTheButtonsButSwitchesTheListOn) {
    std::string path = lists_.Write("gone.txt", "New\tn\n");
    responder_.AnswerFile(path);
    // The file disappears between the dialog and the read.
    responder_.SetRecordHook([path](const ui::Question&) { fs::remove(path); });
    view->showLabelList = 0;
    // Both traces are cleared first, so the paint reason and the "clear" call found below come
    // from this command.
    view->paintReason = kPaintNone;
    links->calls.clear();
    view->Commands().Dispatch(kIdOpenLabelList);
    EXPECT_EQ(view->labelButtonCount, 1);
    EXPECT_EQ(Caption(0), "Old (o)");
    EXPECT_EQ(view->showLabelList, 1);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    EXPECT_NE(std::find(links->calls.begin(), links->calls.end(), "clear"), links->calls.end());
    EXPECT_EQ(fs::current_path(), fs::path(work_.Path()).parent_path());
}

// The lines are a comment, a separator with no entry before it and a line with an empty first
// column. The read therefore succeeds with no entries and removes the old button, unlike a read
// that fails.
TEST_F(OpenLabelListTest, ListOfCommentsOnlyIsOnAndTakesNoRoom) {
    view->showLabelList = 0;
    view->UpdateLayout();
    const int heightWithoutList = ClientHeight();
    responder_.AnswerFile(lists_.Write("comments.txt", "# codes\n#separate\n\tx\ty\n"));
    view->Commands().Dispatch(kIdOpenLabelList);
    EXPECT_EQ(view->labelButtonCount, 0);
    EXPECT_EQ(view->GetDlgItem(kLabelButtonFirstId), nullptr);
    EXPECT_EQ(view->showLabelList, 1);
    EXPECT_EQ(ClientHeight(), heightWithoutList);
}

class LabelListStartTest : public ViewTest {
  protected:
    // The list must be in place before the base SetUp, which creates the view and with it the
    // buttons.
    void SetUp() override {
        program_.Write("config/labellist.txt",
                       "Laugh\tL\tl1\t255\t0\t0\nYes\ty\n#separate\nNo\tn\n");
        ViewTest::SetUp();
    }
};

TEST_F(LabelListStartTest, InitialUpdateCreatesTheButtonsOfTheConfiguredList) {
    EXPECT_EQ(view->labelButtonCount, 3);
    ASSERT_NE(view->GetDlgItem(6000), nullptr);
    EXPECT_EQ(view->GetDlgItem(6000)->GetWindowText(), "Laugh (L)");
    EXPECT_EQ(view->GetDlgItem(6002)->GetWindowText(), "No (n)");
    EXPECT_EQ(view->labelButtonGapAfter[1], 1);
    EXPECT_EQ(view->labelButtonTarget[0], "l1");
}

}  // namespace
}  // namespace kelvora::testing
