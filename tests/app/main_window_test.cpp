/*
 * Checks the main window and what surrounds it: the toolbar and accelerator tables, the frame with
 * its globally published bars, two dialogs, the room file workers and the order of start-up. The
 * dialog tests install a scripted responder that answers the modal dialog, and remove it again
 * before it goes out of scope. Some tests work on process-wide state, such as the bar pointers and
 * the microphone arrays, so what one leaves behind can reach the next. The start-up test needs a
 * process in which Qt has not been started and therefore runs as a death test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "app/app_dialogs.h"
#include "app/global_records.h"
#include "app/kelvora_app.h"
#include "app/main_frame.h"
#include "app/startup_loader.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "base/ui_codes.h"
#include "paint/state/view_globals.h"
#include "platform/gdi/qt_bridge.h"
#include "platform/sys/program_dir.h"
#include "platform/text/japanese_text.h"
#include "platform/ui/responder.h"
#include "platform/ui/window.h"
#include "support/temp_folder.h"
#include "view/commands/view_file_commands.h"

namespace kelvora {
namespace {

TEST(MainFrame, ToolbarButtonsComeInTheirGroups) {
    // A 0 is the gap between two groups, so the comparison fixes the grouping as well as the
    // order.
    const std::vector<int> expected = {kIdOpenWave,
                                       kIdFrameFeatureExtraction,
                                       kIdBestF0PathPerSegment,
                                       kIdSaveCurrentWave,
                                       0,
                                       kIdPlaySelection,
                                       kIdStop,
                                       kIdRecord,
                                       0,
                                       kIdHideAllPanels,
                                       kIdTeleoperationMode,
                                       0,
                                       kIdNewLabel,
                                       kIdOpenLabel,
                                       kIdSaveLabel,
                                       kIdCloseLabel,
                                       kIdSaveAllLabels,
                                       0,
                                       kIdSelectWholeSignal,
                                       0,
                                       kIdZoomToSelection,
                                       kIdZoomOut,
                                       kIdZoomIn,
                                       0,
                                       kIdAppAbout};
    std::vector<int> ids;
    for (const ui::ToolbarButton& b : MainToolbarButtons()) {
        ids.push_back(b.id);
        // Gaps have no command, so no tooltip, prompt or icon is asked of them.
        if (b.id == 0) continue;
        EXPECT_FALSE(b.tooltip.empty()) << b.id;
        // The status bar prompt and the tooltip of a button must be the same text, so a change to
        // one needs the same change to the other.
        EXPECT_EQ(b.prompt, b.tooltip) << b.id;
        EXPECT_TRUE(b.drawIcon) << b.id;
    }
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(MainToolbarButtons()[0].tooltip, "Open a wav file");
    EXPECT_EQ(MainToolbarButtons().back().tooltip, "Kelvora version information");
}

TEST(MainFrame, SixteenAcceleratorsWithoutModifiers) {
    namespace vk = ui::vk;
    // Function keys are counted from F1, so kF1 + 7 is F8 and kF1 + 9 is F10. These two agree with
    // the lines of the about box for inserting and deleting a segment, which have to change along
    // with this table.
    const std::vector<std::pair<int, int>> expected = {{vk::kTab, kIdKeyTab},
                                                       {vk::kF1, kIdPlayChannel1},
                                                       {vk::kF1 + 1, kIdPlayChannel2},
                                                       {vk::kF1 + 2, kIdPlayBothChannels},
                                                       {vk::kF1 + 3, kIdNextChannel},
                                                       {vk::kF1 + 4, kIdPreviousChannel},
                                                       {vk::kF1 + 5, kIdNextArray},
                                                       {vk::kF1 + 6, kIdKeyF7},
                                                       {vk::kF1 + 7, kIdInsertSegment},
                                                       {vk::kF1 + 8, kIdKeyF9},
                                                       {vk::kF1 + 9, kIdDeleteSegment},
                                                       {vk::kF1 + 10, kIdShowEditPanelsKey},
                                                       {vk::kF12, kIdSeparateSelection},
                                                       {vk::kDown, kIdKeyDown},
                                                       {vk::kUp, kIdKeyUp},
                                                       {vk::kReturn, kIdPlaySelectionKey}};
    std::vector<std::pair<int, int>> got;
    // Pairs are collected in table order, so reordering the rows fails the comparison too.
    for (const ui::Accelerator& a : MainAccelerators()) got.emplace_back(a.vk, a.id);
    EXPECT_EQ(got, expected);
}

TEST(MainFrame, WindowHasTitleBarsAndPublishedGlobals) {
    {
        CMainFrame frame;
        // Both pointers are already set by the constructor, before the window is created.
        EXPECT_NE(pStatusBar, nullptr);
        EXPECT_NE(pToolBar, nullptr);
        ASSERT_TRUE(frame.Create());
        EXPECT_EQ(frame.GetWindowText(), "Kelvora V.21");
        EXPECT_EQ(frame.Accelerators().size(), 16u);
        EXPECT_TRUE(pToolBar->IsVisible());
        // The idle text is kept in code page 932, so the UTF-8 literal is converted before
        // comparing.
        EXPECT_EQ(pStatusBar->GetPaneText(ui::kPaneMessage), text::Utf8ToCp932("ﾚﾃﾞｨ"));
        // Each pane is written and read back with a text of its own, "p0" to "p4", so panes that
        // shared storage with a fixed text would show up.
        for (int pane = 0; pane < 5; ++pane) {
            pStatusBar->SetPaneText(pane, "p" + std::to_string(pane));
            EXPECT_EQ(pStatusBar->GetPaneText(pane), "p" + std::to_string(pane));
        }
        // One past the last pane: the write is ignored and the read gives an empty text.
        pStatusBar->SetPaneText(5, "none");
        EXPECT_EQ(pStatusBar->GetPaneText(5), "");  // five panes only

        // No view or application map is set here, so the frame answers these commands itself. Each
        // one switches its bar, and as the toolbar was visible, one call hides it.
        EXPECT_TRUE(frame.RouteCommand(ui::kIdViewToolbar));
        EXPECT_FALSE(pToolBar->IsVisible());
        EXPECT_TRUE(frame.RouteCommand(ui::kIdViewStatusBar));
        EXPECT_FALSE(pStatusBar->IsVisible());
    }
    // The block above has destroyed the frame. It has to clear both pointers, or code that tests
    // them for null would go on to use bars that are gone.
    EXPECT_EQ(pStatusBar, nullptr);
    EXPECT_EQ(pToolBar, nullptr);
}

// Keeps a copy of the dialog's texts while it opens, so that they can be examined after the modal
// call has returned.
class RecordingAbout : public CAboutDlg {
  public:
    bool OnInitDialog() override {
        // Read before the base class initialises, so these are the texts the dialog already has at
        // that point.
        shown = Texts();
        return CAboutDlg::OnInitDialog();
    }
    std::vector<std::string> shown;
};

TEST(AboutBox, ShowsVersionManualLineAndKeyList) {
    ui::ScriptedResponder responder;
    // The answer is queued before the dialog opens, because DoModal does not return until the
    // dialog is closed.
    responder.AnswerButton(ui::kIdOk);
    ui::InstallResponder(&responder);
    RecordingAbout about;
    int result = about.DoModal();
    // Removed before the checks: a failing ASSERT returns from the test at once and would leave a
    // pointer to a destroyed local responder installed.
    ui::InstallResponder(nullptr);
    EXPECT_EQ(result, ui::kIdOk);
    ASSERT_EQ(responder.Questions().size(), 1u);
    // The caption and the first line of the box carry different version texts, and each is
    // compared as it stands.
    EXPECT_EQ(responder.Questions()[0].caption, "Kelvora - version 4");
    // One version line, one line about the manual and seven key lines, at indexes 2 to 8.
    ASSERT_EQ(about.shown.size(), 9u);
    EXPECT_EQ(about.shown[0], "Kelvora - Version 21.11");
    EXPECT_NE(about.shown[1].find("user manual"), std::string::npos);
    EXPECT_EQ(about.shown[2], "F1  play selection (channel 1)");
    EXPECT_EQ(about.shown[7], "F8  insert selected segment as a new segment in the label tier");
    EXPECT_EQ(about.shown[8], "F10  delete selected segment from label tier");
}

TEST(AboutBox, TheApplicationsAboutCommandShowsIt) {
    ui::ScriptedResponder responder;
    responder.AnswerButton(ui::kIdOk);
    ui::InstallResponder(&responder);
    // Goes through the command map of the global application object, with no frame involved; true
    // means that a handler was found.
    EXPECT_TRUE(theApp.Commands().Dispatch(kIdAppAbout));
    ui::InstallResponder(nullptr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].caption, "Kelvora - version 4");
    EXPECT_FALSE(theApp.Commands().Dispatch(kIdAudioInOutConfig));  // no engine dialog yet
}

TEST(ShowResultDialog, StopClearsTheRunFlagAndClosingDoesToo) {
    std::atomic<int> runFlag{1};
    ui::ScriptedResponder responder;
    responder.AnswerButton(ui::kIdOk);
    ui::InstallResponder(&responder);
    {
        // The dialog works on the caller's flag itself, which is why the flag is declared outside
        // the block and outlives the dialog.
        CShowResultDlg dlg(runFlag);
        EXPECT_EQ(dlg.Caption(),
                  text::Utf8ToCp932("「え」・「うん」などの非語彙的発話の意図を認識します"));
        dlg.DoModal();
        // The scripted OK has closed the dialog by now, and that alone must have cleared the flag.
        EXPECT_EQ(runFlag, 0);
        // Raised again so that the check after the block sees the effect of the destructor and not
        // what is left from DoModal.
        runFlag = 1;
    }
    ui::InstallResponder(nullptr);
    EXPECT_EQ(runFlag, 0);  // the destructor stops the engine as well
}

TEST(RoomFileWorkers, ReadTheGeometryAndApplyTheSensorTableNamedByTheDialogPath) {
    GlobalRecords records;
    testing::TempFolder tmp;
    InstallRoomFileWorkers();
    const FileCommandWorkers& w = GetFileCommandWorkers();
    // Both workers are called below, so the test stops here if installing them left either one
    // empty.
    ASSERT_TRUE(w.readRoomGeometry && w.applyRoomSensorPoses);
    EXPECT_TRUE(static_cast<bool>(w.closeLabel));  // the view's "Close Label"
    EXPECT_EQ(w.readRoomGeometry(tmp.Write("roomgeometry.txt", "1 2 3\n")), 0);
    // The first number of the first line, from "1 2 3".
    EXPECT_EQ(roomX[0], 1);
    // One array with sensor id 4, the id that starts the row written below. The row is matched to
    // the array by that id, so both have to be set before the worker runs.
    numArrays = 1;
    myMicArray[0].sensorId = 4;
    // The worker takes no argument and finds its file through this global, so the path must be set
    // before the call.
    dlgFilePath = tmp.Write("roomsensors.txt", "4\t10\t20\t30\t0\t0\t5\n");
    EXPECT_EQ(w.applyRoomSensorPoses(), 0);
    // In the row "4 10 20 30 0 0 5" the second column is the x position and the last one the
    // rotation about z.
    EXPECT_EQ(myMicArray[0].posX, 10);
    EXPECT_EQ(myMicArray[0].rotZ, 5.0f);
    // The count is global and outlasts the test, so it is put back to zero for those that follow.
    numArrays = 0;
}

// Runs the program with an unusable argument and ends the process with 0 when
// Qt never started and the loader refused the argument.
void RunWithoutUsableArgument() {
    char name[] = "kelvora";
    char arg[] = "noext";
    char* argv[] = {name, arg, nullptr};
    GlobalRecords records;
    int status = theApp.Run(2, argv);
    bool ok = !ui::QtStarted() && theApp.StartupResult() == kStartupBadArgument && status == 1;
    std::_Exit(ok ? 0 : 3);
}

// The loader runs before Qt: checked in a fresh process, where nothing else
// of this test program has started it.
TEST(StartupOrder, NoQtApplicationExistsWhileTheLoaderRuns) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithoutUsableArgument(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kelvora
