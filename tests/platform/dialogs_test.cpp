/*
 * Runs the message box, file, folder and custom dialogs without a user, by queueing answers in a
 * ScriptedResponder and then calling the ordinary dialog functions. Queued answers are used in the
 * order they were added, and the responder keeps a list of the questions it was asked, which the
 * tests read back for text, style, caption and thread. The installed responder is shared state, so
 * a test that installs one must also take it out. Other tests cover caption and filter parsing,
 * the fallback to stderr, and a message box raised from a worker thread.
 */
#include "platform/ui/dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/responder.h"
#include "support/temp_folder.h"
#include "ui_fixture.h"

namespace kelvora::ui {
namespace {

using kelvora::testing::TempFolder;

// Installs a responder for one test and restores the current folder after it.
class ResponderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Remembered because a successful file choice changes the current folder of the whole
        // process, which would otherwise leak into later tests.
        cwd_ = std::filesystem::current_path();
        InstallResponder(&responder);
    }
    void TearDown() override {
        // The responder is a member of the fixture and dies with it, so the global pointer has to
        // be cleared first. Tests that expect no responder, such as the stderr one below, also
        // depend on this.
        InstallResponder(nullptr);
        std::filesystem::current_path(cwd_);
    }
    ScriptedResponder responder;

  private:
    std::filesystem::path cwd_;
};

TEST_F(ResponderTest, AnswersAYesNoCancelMessageBoxAndRecordsTheQuestion) {
    responder.AnswerButton(kIdNo);
    responder.AnswerButton(kIdCancel);
    // The first queued button answers the first box and the second answers the next. The third box
    // finds the queue empty and falls back to its default, which kMbDefButton2 makes the second of
    // Yes, No, Cancel.
    EXPECT_EQ(MessageBox("Do you want to save the label file? a.ctr", kMbYesNoCancel), kIdNo);
    EXPECT_EQ(MessageBox("Can't save file!", kMbYesNoCancel, "Kelvora"), kIdCancel);
    EXPECT_EQ(MessageBox("no answer left", kMbYesNoCancel | kMbDefButton2), kIdNo);  // its default
    std::vector<Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, Question::Kind::kMessageBox);
    EXPECT_EQ(asked[0].text, "Do you want to save the label file? a.ctr");
    EXPECT_EQ(asked[0].style, kMbYesNoCancel);
    EXPECT_EQ(asked[0].answer, "no");
    EXPECT_EQ(asked[0].thread, std::this_thread::get_id());
}

TEST_F(ResponderTest, AnAnswerThatDoesNotFitGivesTheDefault) {
    responder.AnswerButton(kIdYes);
    // Yes is not a button of an OK box, so the box returns OK instead of an id its caller could
    // not expect.
    EXPECT_EQ(MessageBox("only OK", kMbOk), kIdOk);
    responder.AnswerCancel();
    // A Yes/No box has no Cancel button, so even a cancel answer resolves to its default, here the
    // first button, Yes.
    EXPECT_EQ(MessageBox("yes or no", kMbYesNo), kIdYes);
}

TEST_F(ResponderTest, FileOpenAnswerMakesTheChosenFolderCurrent) {
    TempFolder tmp;
    tmp.Write("sub/take1.ctr", "x");
    // A relative answer is resolved against initialFolder, not against the folder the test was
    // started in.
    responder.AnswerFile("sub/take1.ctr");
    FileDialogRequest req;
    req.filter = "Label files|*.ctr;*.txt|All|*.*||";
    req.initialName = "take*.ctr";
    req.initialFolder = tmp.Path();
    FileDialogResult r = FileDialog(req);
    ASSERT_TRUE(r.ok);
    // Both sides are made canonical before comparing, because the temporary folder may be reached
    // through a symbolic link while the current folder is reported with links resolved. Path()
    // already ends in a slash, so names are appended to it directly.
    std::string folder = std::filesystem::canonical(tmp.Path() + "sub").string() + "/";
    EXPECT_EQ(std::filesystem::canonical(r.path).string(), folder + "take1.ctr");
    EXPECT_EQ(r.name, "take1.ctr");
    EXPECT_EQ(std::filesystem::current_path().string() + "/",
              std::filesystem::canonical(r.folder).string() + "/");
    EXPECT_EQ(std::filesystem::canonical(std::filesystem::current_path()).string() + "/", folder);
    std::vector<Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, Question::Kind::kFileOpen);
    EXPECT_EQ(asked[0].filter, "Label files|*.ctr;*.txt|All|*.*||");
    EXPECT_EQ(asked[0].initialName, "take*.ctr");
    EXPECT_EQ(asked[0].initialFolder, tmp.Path());
}

TEST_F(ResponderTest, FilterMatchIgnoresCase) {
    TempFolder tmp;
    tmp.Write("b.TXT", "x");
    tmp.Write("a.txt", "x");
    tmp.Write("c.wav", "x");
    // The number is a zero-based index among the files that pass the filter. The pattern *.TXT
    // accepts a.txt and b.TXT but not c.wav, so a.txt is 0, b.TXT is 1, and index 2 is past the
    // end and cancels the dialog.
    responder.AnswerFileMatch(1);
    responder.AnswerFileMatch(2);
    FileDialogRequest req;
    req.filter = "Text|*.TXT||";
    req.initialFolder = tmp.Path();
    FileDialogResult r = FileDialog(req);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.name, "b.TXT");
    EXPECT_FALSE(FileDialog(req).ok);  // only two files match
}

TEST_F(ResponderTest, MissingFileOrCancelLeavesTheDialogCancelled) {
    TempFolder tmp;
    responder.AnswerFile("nothing.wav");
    responder.AnswerCancel();
    FileDialogRequest req;
    req.initialFolder = tmp.Path();
    EXPECT_FALSE(FileDialog(req).ok);
    EXPECT_FALSE(FileDialog(req).ok);
    // A save dialog accepts a name that does not exist yet, whereas the open dialog above was
    // cancelled by one. The answer "new" has no extension, so defaultExt turns it into "new.ctr".
    req.open = false;
    req.defaultExt = "ctr";
    responder.AnswerFile("new");
    FileDialogResult saved = FileDialog(req);
    ASSERT_TRUE(saved.ok);
    EXPECT_EQ(saved.name, "new.ctr");
}

TEST_F(ResponderTest, DialogOfSeveralFilesReturnsEveryChosenFileInOrder) {
    TempFolder tmp;
    tmp.Write("a.ctr", "");
    tmp.Write("b.lab", "");
    FileDialogRequest req;
    req.initialFolder = tmp.Path();
    req.multiple = true;
    // One relative and one absolute answer are mixed on purpose: both come back as full paths, in
    // the order given and not sorted. The single path field repeats the first entry of paths.
    responder.AnswerFiles({"a.ctr", tmp.Path() + "b.lab"});
    const FileDialogResult both = FileDialog(req);
    ASSERT_TRUE(both.ok);
    EXPECT_EQ(both.path, tmp.Path() + "a.ctr");
    EXPECT_EQ(both.paths, (std::vector<std::string>{tmp.Path() + "a.ctr", tmp.Path() + "b.lab"}));
    // A missing file cancels the choice, as a real dialog would not offer it.
    responder.AnswerFiles({"a.ctr", "gone.ctr"});
    EXPECT_FALSE(FileDialog(req).ok);
    // A dialog of one file takes only the first.
    req.multiple = false;
    responder.AnswerFiles({"a.ctr", "b.lab"});
    EXPECT_EQ(FileDialog(req).paths, (std::vector<std::string>{tmp.Path() + "a.ctr"}));
}

TEST_F(ResponderTest, FolderPickerTakesAnExistingFolder) {
    TempFolder tmp;
    // Writing a file below "out" is what brings the folder into being. "missing" gets no such
    // file, so the second pick yields no value.
    tmp.Write("out/x", "");
    responder.AnswerFolder(tmp.Path() + "out");
    responder.AnswerFolder(tmp.Path() + "missing");
    EXPECT_EQ(BrowseForFolder("Choose", ""), tmp.Path() + "out");
    EXPECT_FALSE(BrowseForFolder("Choose", "").has_value());
}

TEST(CommandCaptions, AreTheMenuNamesWithoutMnemonicShortcutOrDots) {
    const struct {
        const char* menu;
        const char* caption;
    } cases[] = {{"Open wave (&O)...\tCtrl+O", "Open wave"},
                 {"Frame Feature Extraction ", "Frame Feature Extraction"},
                 {"&Save As...", "Save As"},
                 {"Copy && paste (&C)", "Copy & paste"},
                 {"Merge segments (file list)", "Merge segments (file list)"},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(CommandCaption(c.menu), c.caption) << c.menu;
}

// A file dialog without a title of its own carries the running command's
// name; one with a title keeps it, and after the command neither has a name.
TEST_F(ResponderTest, AFileDialogCarriesTheRunningCommandsName) {
    FileDialogRequest plain;
    FileDialogRequest titled;
    titled.title = "Own title";
    // One cancel for each of the three dialogs below. Cancelled dialogs are still recorded, and
    // the caption is all this test needs.
    for (int i = 0; i < 3; ++i) responder.AnswerCancel();
    {
        // The name lasts as long as this object, so the inner block decides which dialogs see it.
        // The third dialog runs after the block ends and gets an empty caption.
        CommandCaptionScope running("Open wave");
        FileDialog(plain);
        FileDialog(titled);
    }
    FileDialog(plain);
    const std::vector<Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].caption, "Open wave");
    EXPECT_EQ(asked[1].caption, "Own title");
    EXPECT_EQ(asked[2].caption, "");
}

TEST(FileFilters, ParseTheWindowsForm) {
    // Descriptions and pattern lists alternate between bars, a list is split at semicolons, and
    // the double bar ends the filter. This string therefore gives two filters, the first with two
    // patterns.
    std::vector<FileFilter> f = ParseFileFilter("Text|*.txt;*.ctr|All|*.*||");
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "Text");
    EXPECT_EQ(f[0].patterns, (std::vector<std::string>{"*.txt", "*.ctr"}));
    EXPECT_EQ(f[1].patterns, std::vector<std::string>{"*.*"});
    struct Case {
        const char* name;
        bool text, all;
    } cases[] = {{"a.txt", true, true},
                 {"A.CTR", true, true},
                 {"a.wav", false, true},
                 {"README", false, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesFileFilter(f[0], c.name), c.text) << c.name;
        EXPECT_EQ(MatchesFileFilter(f[1], c.name), c.all) << c.name;
    }
    EXPECT_TRUE(ParseFileFilter("").empty());
}

TEST(MessageBoxes, WithoutDisplayOrResponderPrintTheTextAndReturnTheDefault) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBox("Can't open config-kelvora.txt!"), kIdOk);
    // The third button of Yes, No, Cancel is the default here, so the result is Cancel although
    // nobody answered.
    EXPECT_EQ(MessageBox("Save?", kMbYesNoCancel | kMbDefButton3), kIdCancel);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Can't open config-kelvora.txt!"), std::string::npos);
    EXPECT_NE(err.find("Save?"), std::string::npos);
}

// Based on UiTest and not on ResponderTest, so the test below has to install and remove its
// responder itself.
class WorkerMessageBoxTest : public testing::UiTest {};

TEST_F(WorkerMessageBoxTest, MessageBoxFromAWorkerIsShownByTheWindowThread) {
    ScriptedResponder responder;
    responder.AnswerButton(kIdOk);
    InstallResponder(&responder);
    // Zero means that no answer has arrived yet, which works only while button ids are not zero.
    // It is atomic because the worker writes it while this thread polls it.
    std::atomic<int> result{0};
    std::thread worker([&] { result = MessageBox("Sound separation failed", kMbOk); });
    // This thread has to keep pumping, since it is the one that shows the box the worker waits
    // for. Joining straight away would leave both threads waiting for each other. The limit of 600
    // rounds bounds the polling.
    for (int i = 0; i < 600 && result.load() == 0; ++i) PumpMessages(5);
    // Taken before join, because a joined std::thread reports the empty id and the last comparison
    // would then prove nothing.
    std::thread::id workerId = worker.get_id();
    worker.join();
    InstallResponder(nullptr);
    EXPECT_EQ(result.load(), kIdOk);
    std::vector<Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].thread, std::this_thread::get_id());
    EXPECT_NE(asked[0].thread, workerId);
}

// A dialog with an edit field, a check box and a list, exchanged with members.
class SettingsDialog : public Dialog {
  public:
    SettingsDialog() : Dialog("Recsound configuration", 300, 200) {}
    // Runs again for each DoModal. The ids given here must match those in DoDataExchange, as the
    // exchange and the scripted answers find a control by its id alone.
    void CreateControls() override {
        host.Create(this, 1002, gdi::RectAt(10, 10, 140, 25));
        port.Create(this, 1003, gdi::RectAt(160, 10, 60, 25));
        player.Create(this, 1059, "Input player", ButtonKind::kAutoCheckBox, 0,
                      gdi::RectAt(10, 40, 150, 20));
        format.Create(this, 1057, gdi::RectAt(10, 70, 120, 20));
        // The order matters, because formatIndex stores a position: "no" is 0, "mic" is 1 and
        // "wav" is 2. The initial value 1 therefore selects "mic".
        for (const char* f : {"no", "mic", "wav"}) format.AddString(f);
        ok.Create(this, kIdOk, "OK", ButtonKind::kDefaultPush, 0, gdi::RectAt(100, 160, 80, 25));
    }
    // Ties each control id to one member. The member's type selects the conversion, so portNumber
    // is read as an integer and hostName as text. Cancelling leaves the members as they were.
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(1002, hostName);
        dx.Text(1003, portNumber);
        dx.Check(1059, inputPlayer);
        dx.CurSel(1057, formatIndex);
    }
    Edit host, port;
    Button player, ok;
    ComboBox format;
    std::string hostName = "localhost";
    int portNumber = 5530;
    int inputPlayer = 0;
    int formatIndex = 1;
};

TEST_F(ResponderTest, DialogDataExchangeTakesTheAnsweredFields) {
    // Answers are text keyed by control id, whatever the control: "1" ticks the check box and "2"
    // selects the third list entry, "wav".
    responder.AnswerDialog(kIdOk,
                           {{1002, "192.168.0.5"}, {1003, "7000x"}, {1059, "1"}, {1057, "2"}});
    responder.AnswerDialog(kIdCancel, {{1002, "ignored"}});
    SettingsDialog dlg;
    EXPECT_EQ(dlg.DoModal(), kIdOk);
    EXPECT_EQ(dlg.hostName, "192.168.0.5");
    EXPECT_EQ(dlg.portNumber, 7000);  // the integer prefix
    EXPECT_EQ(dlg.inputPlayer, 1);
    EXPECT_EQ(dlg.formatIndex, 2);
    EXPECT_EQ(dlg.DoModal(), kIdCancel);  // shown again: controls made anew, nothing stored
    EXPECT_EQ(dlg.hostName, "192.168.0.5");
    std::vector<Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, Question::Kind::kDialog);
    EXPECT_EQ(asked[0].caption, "Recsound configuration");
    EXPECT_EQ(asked[0].answer, "ok");
}

}  // namespace
}  // namespace kelvora::ui
