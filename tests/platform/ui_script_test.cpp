/*
 * Runs small text scripts against a real frame on the offscreen platform and checks what they did
 * to the controls, to the recording view and to the script's log. Handlers, files and control
 * texts are set up first, then Run plays the whole script on the test thread, and the results are
 * read afterwards. A failed step makes Run return false, but the steps after it are still carried
 * out. Dialog answers stand in the script before the command that opens the dialog. The last test
 * takes the other way in, where Application::Run finds its script through an environment variable.
 */
#include "platform/ui/ui_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/dc.h"
#include "platform/sys/files.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "support/temp_folder.h"
#include "ui_fixture.h"

namespace kelvora::ui {
namespace {

using kelvora::testing::TempFolder;
using testing::UiTest;

// Scripts aim at fixed coordinates, so the rectangles set up here are part of what the tests rely
// on; moving a control means changing the clicks as well.
class ScriptTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        cwd_ = std::filesystem::current_path();
        // START covers x 10 to 100 and y 10 to 80, the cell x 120 to 320 and y 10 to 50. So "click
        // 50 40" presses the button and "click 200 30" puts the focus in the cell.
        start.Create(view, 1102, "START", ButtonKind::kDefaultPush, 0, gdi::RectAt(10, 10, 90, 70));
        cell.Create(view, 2000, kRichMultiLine | kRichBorder, gdi::RectAt(120, 10, 200, 40));
        view->Commands().On(1102, [this] { ++starts; });
        view->Commands().On(32609, [this] { ++played; });
        // Enter is tied to command 32609, so a "key Enter" step shows up as one more in played.
        frame->SetAccelerators({{vk::kReturn, 32609}});
    }
    // A file dialog answered by a script makes its folder current.
    void TearDown() override {
        // This runs while tmp still exists, so the process is out of the temporary folder before
        // that folder is removed.
        std::filesystem::current_path(cwd_);
        UiTest::TearDown();
    }
    // Relative names in a script are taken from the temporary folder, and the log is written there
    // too.
    bool Run(const std::string& script) {
        return RunScript(script, tmp.Path(), tmp.Path() + "log.txt", frame.get());
    }
    std::string Log() const { return TempFolder::Read(tmp.Path() + "log.txt"); }

    std::filesystem::path cwd_;
    TempFolder tmp;
    Button start;
    RichEdit cell;
    int starts = 0;
    int played = 0;
};

TEST_F(ScriptTest, ClicksTypesAndWaitsLikeAPerson) {
    // In the wait-text step the first 2000 is the cell's control id and the last one the time
    // limit.
    EXPECT_TRUE(
        Run("click 50 40\n"
            "click 200 30\n"
            "type Hello 笑\n"
            "wait-text 2000 \"Hello 笑\" 2000\n"
            "key Enter\n"));
    EXPECT_EQ(starts, 1);
    // The control holds its text in code page 932, so it is converted back before it is compared
    // with the UTF-8 literal.
    EXPECT_EQ(text::Cp932ToUtf8(cell.GetWindowText()), "Hello 笑");
    EXPECT_EQ(played, 1);
    EXPECT_NE(Log().find("done"), std::string::npos);
}

// A character outside the Basic Multilingual Plane is typed as one key; the
// cell's text holds one "?" for it and counts it once in character positions.
TEST_F(ScriptTest, ACharacterOutsideTheBasicPlaneIsOneCharacterOfTheCell) {
    EXPECT_TRUE(Run("click 200 30\ntype a😀b漢\n"));
    EXPECT_EQ(cell.GetWindowText(), "a?b" + text::Utf8ToCp932("漢"));
    // The text has four characters but five UTF-16 units, as the emoji takes two. Unit 3 is
    // therefore character 2, and the character range 1 to 4 below comes back as units 1 to 5.
    cell.SetSel(3, 3);  // UTF-16 units: between the emoji and "b"
    int s = 0, e = 0;
    cell.GetSelChars(s, e);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    cell.SetSelChars(1, 4);  // from the emoji to the end
    cell.GetSel(s, e);
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 5);
    cell.SetSelChars(-1, 0);  // the selection goes, the caret stays
    cell.GetSelChars(s, e);
    EXPECT_EQ(s, e);
}

TEST_F(ScriptTest, MouseStepsReachTheView) {
    // The wheel step gives the position first and the delta last, while the view records the delta
    // first. The drag's events are searched for rather than counted, since the number of moves in
    // between is left open.
    EXPECT_TRUE(Run("drag 400 300 480 320\nwheel 410 310 -120\ndblclick 500 400\n"));
    std::vector<std::string>& e = view->events;
    ASSERT_FALSE(e.empty());
    EXPECT_EQ(e.front(), "ldown 400 300");
    EXPECT_NE(std::find(e.begin(), e.end(), "drag 480 320"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "lup 480 320"), e.end());
    EXPECT_NE(std::find(e.begin(), e.end(), "wheel -120 410 310"), e.end());
}

// Each press reaches the view's pointer hook once, before its window sees
// it, also when a control passes the press on to the view.
TEST_F(ScriptTest, PointerMessagesReachTheViewOnceBeforeTheirWindow) {
    Static label;
    label.Create(view, 1500, "label", gdi::RectAt(400, 100, 80, 20));
    // The four clicks hit the bare view, the START button, the label and the view again with the
    // right button. A press hooked a second time when the label passes it on would make five
    // entries instead of four.
    ASSERT_TRUE(Run("click 400 300\nclick 50 40\nclick 410 105\nclick 410 305 right\n"));
    std::vector<std::string>& e = view->events;
    const auto down = std::find(e.begin(), e.end(), "ldown 400 300");
    ASSERT_NE(down, e.end());
    ASSERT_FALSE(view->pointers.empty());
    // The size noted at the first pointer message must equal the index of "ldown". If that event
    // is at 0, the size has to be 0; a hook called after the window would have noted 1.
    EXPECT_EQ(view->eventsBeforePointer.front(), static_cast<size_t>(down - e.begin()));
    std::vector<unsigned> buttons;
    for (const PointerMessage& m : view->pointers) {
        if (m.kind == PointerKind::kButtonDown) buttons.push_back(m.button);
    }
    const std::vector<unsigned> want = {kMkLButton, kMkLButton, kMkLButton, kMkRButton};
    EXPECT_EQ(buttons, want);
    EXPECT_EQ(starts, 1);  // the button still saw its click
}

TEST_F(ScriptTest, InputMethodAndPenStepsReachTheHooksAndTheControl) {
    // The first click matters: it gives the cell the focus, so the input method messages carry its
    // id 2000.
    ASSERT_TRUE(Run("click 200 30\ncompose かな\ncommit 仮名\npen 400 300\npinch 400 300 500\n"));
    std::vector<KeyMessage> im;
    for (const KeyMessage& k : view->keys) {
        if (k.kind == KeyKind::kInputMethod) im.push_back(k);
    }
    ASSERT_EQ(im.size(), 2u);
    EXPECT_EQ(im[0].preedit, text::Utf8ToCp932("かな"));
    EXPECT_EQ(im[0].focusId, 2000);
    EXPECT_EQ(im[1].commit, text::Utf8ToCp932("仮名"));
    // Only the committed text ends up in the cell; the composed "かな" was seen by the hook but must
    // not remain.
    EXPECT_EQ(cell.GetWindowText(), text::Utf8ToCp932("仮名"));
    ASSERT_GE(view->pointers.size(), 2u);
    // The click at the start of the script also leaves pointer messages, so the pen and the pinch
    // are counted from the end of the list.
    const PointerMessage& pen = view->pointers[view->pointers.size() - 2];
    const PointerMessage& pinch = view->pointers.back();
    EXPECT_EQ(pen.kind, PointerKind::kPenDown);
    // The script gives no pressure, so 500 is the step's default of 0.5.
    EXPECT_EQ(pen.value, 500);  // pressure x 1000
    EXPECT_EQ(pinch.kind, PointerKind::kGesture);
    EXPECT_EQ(pinch.value, 500);
    EXPECT_EQ(pen.x, pinch.x);
}

TEST_F(ScriptTest, AnswersAreLoggedBesideTheScript) {
    view->Commands().On(32805, [this] {
        // Each dialog that gets the expected answer adds one, so 2 at the end means both did. The
        // answers are used in the order in which the script gives them.
        if (MessageBox("Do you want to save the label file? a.ctr", kMbYesNoCancel) == kIdNo)
            ++starts;
        FileDialogRequest req;
        req.filter = "ctr|*.ctr||";
        req.initialFolder = tmp.Path();
        if (FileDialog(req).ok) ++starts;
    });
    // The name is in capitals while the filter says *.ctr, so the match must ignore case for
    // "file-match 0" to find it.
    tmp.Write("A.CTR", "x");
    EXPECT_TRUE(Run("answer no\nanswer file-match 0\ncommand 32805\n"));
    EXPECT_EQ(starts, 2);
    std::string log = Log();
    EXPECT_NE(log.find("asked messagebox caption=\"Kelvora\" text=\"Do you want to save the label "
                       "file? a.ctr\" answer=\"no\""),
              std::string::npos);
    EXPECT_NE(log.find("asked fileopen"), std::string::npos);
    EXPECT_NE(log.find("A.CTR"), std::string::npos);
    EXPECT_EQ(InstalledResponder(), nullptr);  // the script's responder is gone afterwards
}

// "answer file" takes the rest of its line: a path with blanks and a
// non-ASCII letter reaches the dialog whole, given absolute, relative or in quotes.
TEST_F(ScriptTest, AFileAnswerKeepsBlanksAndNonAsciiLettersOfItsPath) {
    std::vector<std::string> chosen;
    view->Commands().On(32805, [&] {
        FileDialogRequest req;
        req.initialFolder = tmp.Path();
        FileDialogResult r = FileDialog(req);
        chosen.push_back(r.ok ? r.path : "(cancelled)");
    });
    const std::string file = tmp.Write("my data/rec é 1.wav", "x");
    // The four answers are the absolute path, a relative one with blanks at its end, a quoted one,
    // and one cut off after "rec". The last names no file, so the dialog returns as cancelled.
    EXPECT_TRUE(Run("answer file " + file + "\ncommand 32805\n" +
                    "answer file my data/rec é 1.wav  \ncommand 32805\n" + "answer file \"" + file +
                    "\"\ncommand 32805\n" + "answer file " + tmp.Path() +
                    "my data/rec\ncommand 32805\n"));
    // The path is normalised because the dialog's result is compared as text, where a doubled
    // separator would count as a difference.
    const std::string whole = std::filesystem::path(file).lexically_normal().string();
    EXPECT_EQ(chosen, (std::vector<std::string>{whole, whole, whole, "(cancelled)"}));
    EXPECT_NE(Log().find("(no such file)"), std::string::npos);  // only the cut path
}

TEST_F(ScriptTest, DumpListsTitleAndVisibleControls) {
    frame->SetWindowText("rec1.wav");
    frame->SetStatusText(kPaneMessage, "Loading parameters...");
    Button hidden;
    hidden.Create(view, 1103, "HIDE VOWEL MAP", ButtonKind::kPush, kButtonMultiLine);
    // A part of the title is enough for wait-title: "rec1" matches "rec1.wav".
    EXPECT_TRUE(Run("wait-title rec1\ndump dump.txt\n"));
    std::string dump = TempFolder::Read(tmp.Path() + "dump.txt");
    EXPECT_NE(dump.find("title\trec1.wav\n"), std::string::npos);
    EXPECT_NE(dump.find("status\tLoading parameters...\n"), std::string::npos);
    // A control's line holds its id, left, top, width, height and text, separated by tabs.
    EXPECT_NE(dump.find("1102\t10\t10\t90\t70\tSTART\n"), std::string::npos);
    EXPECT_EQ(dump.find("1103"), std::string::npos);  // at the empty rectangle
}

// wait-status goes on once the status bar's message holds the text, and
// fails when it does not within the time given.
TEST_F(ScriptTest, WaitStatusWaitsForTheStatusText) {
    frame->SetStatusText(kPaneMessage, "Loading parameters finished.");
    EXPECT_TRUE(Run("wait-status \"parameters finished\" 3000\ndump dump.txt\n"));
    EXPECT_NE(
        TempFolder::Read(tmp.Path() + "dump.txt").find("status\tLoading parameters finished."),
        std::string::npos);
    // Steps are numbered afresh for each script, so the failure is step 1 although another script
    // ran before it.
    EXPECT_FALSE(Run("wait-status never 100\n"));
    EXPECT_NE(
        Log().find("step 1 FAILED: timed out waiting for \"never\" (have \"Loading parameters "
                   "finished.\")"),
        std::string::npos)
        << Log();
}

// wait-file goes on once the file exists (made by another thread meanwhile,
// as a test peer does), and fails when it does not come in time.
TEST_F(ScriptTest, WaitFileWaitsUntilTheFileExists) {
    // The file appears only after 200 ms, so the script has to be waiting already and cannot pass
    // by finding it at once.
    std::thread peer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tmp.Write("peer done.flag", "");
    });
    const bool ran = Run("wait-file \"peer done.flag\" 10000\ncommand 1102\n");
    // The thread is joined before anything is checked, because a std::thread destroyed while
    // joinable ends the program.
    peer.join();
    EXPECT_TRUE(ran) << Log();
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(Run("wait-file \"" + tmp.Path() + "never.flag\" 100\ncommand 1102\n"));
    EXPECT_NE(Log().find("step 1 FAILED: timed out waiting for " + tmp.Path() + "never.flag"),
              std::string::npos)
        << Log();
    // The first script raised the count to 1. Reaching 2 shows that the command after the failed
    // wait was still carried out.
    EXPECT_EQ(starts, 2);
}

TEST_F(ScriptTest, FailedStepsAreReported) {
    // One step runs out of time, one has an unknown verb and one an unknown key. Finding all three
    // numbers in the log shows that no failure stops the script.
    EXPECT_FALSE(Run("wait-title never 100\nfly away\nkey Hyper\n"));
    std::string log = Log();
    EXPECT_NE(log.find("step 1 FAILED: timed out"), std::string::npos);
    EXPECT_NE(log.find("step 2 FAILED: unknown step fly"), std::string::npos);
    EXPECT_NE(log.find("step 3 FAILED: unknown key Hyper"), std::string::npos);
}

TEST_F(ScriptTest, WaitIdleGoesOnOnceTheBackgroundWorkHasEnded) {
    int asked = 0;
    // The check answers busy at looks 1, 2 and 3 and idle at look 4, so exactly four looks are
    // expected. It refers to a local variable and so must be replaced before the test ends.
    SetScriptBusyCheck([&] { return ++asked < 4; });  // busy for the first three looks
    EXPECT_TRUE(Run("wait-idle 5000\ncommand 1102\n"));
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(starts, 1);

    SetScriptBusyCheck([] { return true; });
    EXPECT_FALSE(Run("wait-idle 100\ncommand 1102\n"));
    EXPECT_NE(Log().find("step 1 FAILED: timed out waiting for the background work to end"),
              std::string::npos);
    EXPECT_EQ(starts, 2);  // the script goes on after the failed step

    // This also keeps the check from staying installed for later tests.
    SetScriptBusyCheck(nullptr);  // nothing to wait for
    EXPECT_TRUE(Run("wait-idle\n"));
}

// The demonstration form: a few controls and a back buffer with shapes and
// Latin and Japanese text, copied to the window and saved as a PNG.
TEST_F(ScriptTest, DemonstrationFormShowsLatinAndJapaneseText) {
    Button mute, all;
    mute.Create(view, 1107, "HIDE VOWEL MAP", ButtonKind::kPush, kButtonMultiLine | kButtonCentre,
                gdi::RectAt(10, 90, 90, 70));
    all.Create(view, 7012, "all", ButtonKind::kAutoCheckBox, 0, gdi::RectAt(10, 170, 60, 20));
    cell.SetCharFormat({"Arial", 200, gdi::Rgb(0, 0, 0), false});
    cell.SetWindowText(text::Utf8ToCp932("はい、そうです"));
    SpinButton spin;
    spin.Create(view, 1401, false, gdi::RectAt(330, 10, 20, 40));

    // The back buffer is declared before the Dc that draws into it, so it is destroyed after that
    // Dc.
    gdi::Bitmap back(gdi::Bitmap::kMaxSide, gdi::Bitmap::kMaxSide);
    gdi::Dc mem;
    mem.SelectBitmap(&back);
    mem.FillSolidRect(gdi::Rect{0, 0, 600, 300}, gdi::Rgb(255, 255, 255));
    // Pens, brushes and fonts are selected by address, so they are named locals that last until
    // the drawing is finished.
    const gdi::Pen black{gdi::PenStyle::kSolid, 1, 0};
    const gdi::Pen blue2{gdi::PenStyle::kSolid, 2, gdi::Rgb(0, 0, 255)};
    const gdi::Pen dotted{gdi::PenStyle::kDot, 1, gdi::Rgb(255, 0, 0)};
    const gdi::Brush yellow = gdi::SolidBrush(gdi::Rgb(255, 255, 0));
    const gdi::Brush hollow = gdi::HollowBrush();
    mem.SelectPen(&black);
    mem.SelectBrush(&yellow);
    mem.Rectangle(10, 10, 200, 60);
    mem.SelectPen(&blue2);
    mem.SelectBrush(&hollow);
    mem.Ellipse(220, 10, 300, 90);
    mem.SelectPen(&dotted);
    mem.MoveTo(10, 100);
    mem.LineTo(580, 100);
    gdi::Font courier{12, 5, gdi::kWeightNormal, false, "Courier"};
    gdi::Font arial{20, 0, gdi::kWeightBold, false, "Arial"};
    gdi::Font gothic{-24, 0, gdi::kWeightNormal, false, text::Utf8ToCp932("ＭＳ ゴシック")};
    mem.SetBkMode(gdi::BkMode::kTransparent);
    mem.SelectFont(&arial);
    mem.TextOut(20, 25, "Waveform 0:01.500");
    mem.SelectFont(&courier);
    mem.TextOut(20, 110, "Current local time: 1.500 (0:01.500)");
    mem.SelectFont(&gothic);
    mem.TextOut(20, 140, text::Utf8ToCp932("笑い・吸気・えーと"));
    // The copy moves the buffer to (10, 220) in the window, so a buffer point (x, y) is found at
    // (x + 10, y + 220). It has to come before the png step, which saves what the window shows.
    view->ClientDc().BitBlt(10, 220, 600, 300, mem, 0, 0);

    std::string png = tmp / "ui-demo.png";
    EXPECT_TRUE(Run("png " + png + "\n"));
    ASSERT_TRUE(sys::IsRegularFile(png));

    // The Japanese line: three words of glyphs, each with ink, in the window grab.
    gdi::Bitmap shot;
    ASSERT_TRUE(view->Grab(shot));
    int inkLatin = 0, inkJapanese = 0;
    // The Courier line was drawn at (20, 110), so its band starts at window row 330 and column 30.
    // The dotted line at buffer row 100 lands on row 320, above the band, and adds no ink.
    for (int y = 220 + 110; y < 220 + 124; ++y)
        for (int x = 30; x < 200; ++x) inkLatin += shot.GetPixel(x, y) != gdi::Rgb(255, 255, 255);
    // The Japanese line starts at buffer row 140, which is window row 360; the band of 30 rows
    // covers its larger font.
    for (int y = 220 + 140; y < 220 + 170; ++y)
        for (int x = 30; x < 240; ++x)
            inkJapanese += shot.GetPixel(x, y) != gdi::Rgb(255, 255, 255);
    // The limits are far above the 0 that a blank band would give: 200 of 2380 pixels here and 600
    // of 6300 for the Japanese line.
    EXPECT_GT(inkLatin, 200);
    EXPECT_GT(inkJapanese, 600);
}

// A minimal application whose one command asks a question and keeps the answer, so a test can see
// which reply the script gave.
class ScriptedApp : public Application {
  public:
    bool InitInstance() override {
        auto frame = std::make_unique<FrameWindow>();
        frame->Create("Kelvora V.21");
        frame->SetView(std::make_unique<FormView>());
        frame->View()->Commands().On(
            33132, [this] { answered = MessageBox("Read config file?", kMbOkCancel); });
        frame->ShowWindow(true);
        // Ownership of the frame passes to the application here and the local pointer is empty
        // afterwards, so the view, the command and the showing must come first.
        SetMainFrame(std::move(frame));
        return true;
    }
    int answered = 0;
};

TEST(ApplicationRun, RunsTheScriptNamedByTheEnvironmentAndEndsWhenItCloses) {
    TempFolder tmp;
    // The answer is queued before the command that asks for it. The closing step ends the message
    // loop, without which Run would not return to the test.
    std::string script = tmp.Write("s.txt", "answer cancel\ncommand 33132\ndump d.txt\nclose\n");
    ::setenv("KELVORA_UI_SCRIPT", script.c_str(), 1);
    ScriptedApp app;
    // The arguments are writable arrays because argv takes char*, and the list ends with a null
    // pointer that is not counted in the 2 passed on.
    char name[] = "kelvora";
    char arg[] = "my file.wav";
    char* argv[] = {name, arg, nullptr};
    int code = app.Run(2, argv);
    ::unsetenv("KELVORA_UI_SCRIPT");
    // Leaves no responder installed, so dialogs in later tests do not get answers from this one.
    InstallResponder(nullptr);
    EXPECT_EQ(code, 0);
    // The program's name is left out, and the argument is quoted because it contains a blank.
    EXPECT_EQ(app.CommandLine(), "\"my file.wav\"");
    EXPECT_EQ(app.answered, kIdCancel);
    EXPECT_EQ(app.MainFrame(), nullptr);  // destroyed when the loop ended
    EXPECT_NE(TempFolder::Read(tmp.Path() + "d.txt").find("title\tKelvora V.21"),
              std::string::npos);
    // A script started this way logs beside itself, under its own name with ".log" added: s.txt
    // gives s.txt.log.
    std::string log = TempFolder::Read(script + ".log");
    EXPECT_NE(log.find("text=\"Read config file?\" answer=\"cancel\""), std::string::npos);
}

}  // namespace
}  // namespace kelvora::ui
