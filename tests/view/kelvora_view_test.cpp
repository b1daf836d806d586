#include "view/window/kelvora_view.h"

#include <gtest/gtest.h>

#include "analysis/record/frame_track.h"
#include "base/ui_codes.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::ResetOpenedRecords;
using testing::ViewTest;

class KelvoraViewTest : public ViewTest {};

TEST_F(KelvoraViewTest, ChildControlsExistByIdAndStartHidden) {
    struct Control {
        int id;
        const char* caption;  // nullptr: not checked
    } controls[] = {{1003, nullptr},
                    {1004, nullptr},
                    {1401, nullptr},
                    {1415, nullptr},
                    {1603, nullptr},
                    {1621, nullptr},
                    {1102, "START"},
                    {1103, "HIDE VOWEL MAP"},
                    {1104, "ANALYSIS VIEW"},
                    {1105, "Estimate Background Noise"},
                    {1106, "CONFIG"},
                    {1107, "MUTE"},
                    {7000, "x-"},
                    {7011, "rz+"},
                    {7012, "all"},
                    {7100, nullptr},
                    {7109, nullptr},
                    {7150, nullptr},
                    {7159, nullptr},
                    {1490, nullptr},
                    {1491, nullptr},
                    {1950, nullptr},
                    {1951, nullptr},
                    {1960, nullptr},
                    {1964, nullptr},
                    {2000, nullptr},
                    {2099, nullptr},
                    {3000, nullptr},
                    {3249, nullptr}};
    ASSERT_EQ(view->UpdateLayout(), 1);  // places nothing while every panel is off
    for (const Control& c : controls) {
        SCOPED_TRACE(c.id);
        ui::Window* w = view->GetDlgItem(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(Place(*w).IsEmpty());
        if (c.caption != nullptr) {
            EXPECT_EQ(w->GetWindowText(), c.caption);
        }
    }
    EXPECT_EQ(view->GetDlgItem(2049), &view->textCells[0][49]);
    EXPECT_EQ(view->GetDlgItem(2050), &view->textCells[1][0]);
    EXPECT_EQ(view->GetDlgItem(3050), &view->labelCells[1][0]);
    EXPECT_EQ(view->GetDlgItem(1412), &view->PanelSpin(1412));
    // The two separated-sound gain spins share one id.
    EXPECT_EQ(view->sepGainSpins[0].Id(), 1108);
    EXPECT_EQ(view->sepGainSpins[1].Id(), 1108);
    EXPECT_NE(&view->sepGainSpins[0], &view->sepGainSpins[1]);
    EXPECT_EQ(view->allObjectsCheckBox.Kind(), ui::ButtonKind::kAutoCheckBox);
    EXPECT_EQ(view->arrayRadioButtons[3].Kind(), ui::ButtonKind::kRadio);
}

TEST_F(KelvoraViewTest, StartsWithItsStartValuesAndTheConfiguredSettings) {
    EXPECT_EQ(view->mainFrame, frame.get());
    EXPECT_EQ(view->labelWidth, 77);  // from the program's config-kelvora.txt
    EXPECT_EQ(view->selection.start, 0);
    EXPECT_EQ(view->selection.end, 0);
    EXPECT_EQ(view->selectedSegment, kNoSegment);
    EXPECT_EQ(view->vzoom, 2);
    EXPECT_EQ(view->bestF0Only, 1);
    EXPECT_EQ(view->showTotalPower, 1);
    EXPECT_EQ(view->showLipHeight + view->showDeltaLipHeight + view->showSmoothedDeltaLip, 3);
    EXPECT_EQ(view->tierColumnShown, (std::array<int, 8>{1, 0, 1, 1, 1, 1, 0, 0}));
    EXPECT_EQ(view->tierPanelsEnabled, 1);
    EXPECT_EQ(view->showWaveform + view->showSpectrogram + view->showEditPanels, 0);
    EXPECT_EQ(view->closing, 0);
    EXPECT_EQ(view->paintReason, kPaintDrawingEntry);  // the start-up layout's 98, then its paint
    EXPECT_EQ(view->colourTable[2], gdi::Rgb(0, 0, 255));
    EXPECT_EQ(view->selection.markStart, 0);
    EXPECT_EQ(view->selection.markEnd, 0);
    EXPECT_EQ(frame->GetWindowText(), "Kelvora");
    EXPECT_EQ(view->GetClientRect().Height(), 1);  // nothing shown
}

TEST_F(KelvoraViewTest, MissingConfigurationIsReportedAndTheDefaultsStay) {
    std::remove((program_ / "config/config-kelvora.txt").c_str());
    ui::ScriptedResponder responder;
    ui::InstallResponder(&responder);
    ui::FrameWindow other;
    ASSERT_TRUE(other.Create("Kelvora V.21"));
    other.SetView(std::make_unique<CKelvoraView>());
    ui::InstallResponder(nullptr);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "Can't open config-kelvora.txt!");
    EXPECT_EQ(static_cast<CKelvoraView*>(other.View())->labelWidth, 50);
}

TEST_F(KelvoraViewTest, ViewHandlerRunsBeforeTheApplicationsAndUnhandledIdsAreDisabled) {
    ui::CommandMap app;
    std::vector<std::string> ran;
    app.On(kIdWaveform, [&] { ran.push_back("app"); });
    app.On(kIdAppAbout, [&] { ran.push_back("about"); });
    frame->SetApplicationCommands(&app);
    view->Commands().On(kIdWaveform, [&] { ran.push_back("view"); });
    EXPECT_TRUE(frame->RouteCommand(kIdWaveform));
    EXPECT_TRUE(frame->RouteCommand(kIdAppAbout));
    EXPECT_EQ(ran, (std::vector<std::string>{"view", "about"}));
    EXPECT_TRUE(frame->QueryCommand(kIdWaveform).enabled);
    EXPECT_FALSE(frame->QueryCommand(33333).enabled);
    EXPECT_FALSE(frame->RouteCommand(33333));
    frame->SetApplicationCommands(nullptr);
}

TEST_F(KelvoraViewTest, TimersReachTheViewsDispatcher) {
    // Timer 9, the long press, ends at its first tick.
    view->mouseDown = 1;
    view->longPressFired = 0;
    view->SetTimer(9, 5);
    for (int i = 0; i < 100 && view->longPressFired == 0; ++i) ui::PumpMessages(10);
    EXPECT_EQ(view->longPressFired, 1);
    EXPECT_EQ(view->TimerPeriod(9), -1);
    view->mouseDown = 0;
}

// Ctrl+D and F12 separate the selection towards look direction 0 with the
// current array and repaint every panel with fresh spectral columns; without
// arrays they do nothing at all.
TEST_F(KelvoraViewTest, SelectionSeparationRunsOnlyWithArraysAndRepaints) {
    view->selection.start = 4800;
    view->selection.end = 16000;
    clickAzimuth[0] = 450;
    clickElevation[0] = 300;
    view->paintReason = kPaintNone;
    links->calls.clear();
    view->redrawAll = 0;
    view->spectrogramDirty = 0;
    EXPECT_TRUE(frame->RouteCommand(kIdSeparateSelection));
    EXPECT_TRUE(links->calls.empty());
    EXPECT_EQ(view->redrawAll, 0);

    links->arrays = 3;
    links->currentArray = 2;
    links->onPanels = [&] {
        EXPECT_EQ(view->redrawAll, 1);
        EXPECT_EQ(view->spectrogramDirty, 1);
    };
    for (int id : {kIdSoundSeparationDirection, kIdSeparateSelection}) {
        links->calls.clear();
        EXPECT_TRUE(frame->RouteCommand(id));
        EXPECT_EQ(links->calls,
                  (std::vector<std::string>{"separate 4800 16000 450 300 0 2", "panels 0"}));
    }
    clickAzimuth.fill(kDefaultClickAzimuth);
    clickElevation.fill(kDefaultClickElevation);
}

// The noise-interval command estimates the current signal's thresholds from
// the selected frames and repaints, also when the estimate changes nothing.
TEST_F(KelvoraViewTest, NoiseIntervalEstimatesThresholdsAndRepaints) {
    ResetOpenedRecords();
    FeatExtr& rec = myFeatExtr[0];
    rec.nstotal = 32000;
    ResizeFrameArrays(rec, 200);
    for (int i = 0; i < 200; ++i) {
        rec.power[i] = static_cast<int16_t>(i < 30 || i > 100 ? 5000 : 1000);
        rec.sonorantPower[i] = rec.power[i];
    }
    nSignal = 1;
    view->selection.start = 4800;  // frames 30 .. 100 at a frame shift of 160
    view->selection.end = 16000;
    view->paintReason = kPaintNone;
    links->calls.clear();
    EXPECT_TRUE(frame->RouteCommand(kIdSelectNoiseInterval));
    EXPECT_EQ(rec.options.powerAfThreshold, 1600);
    EXPECT_EQ(rec.options.powerThreshold, 1600);
    EXPECT_EQ(links->calls, std::vector<std::string>{"panels 0"});

    view->selection.end = 32160;  // frame 201, past the last one: the thresholds stay
    links->calls.clear();
    EXPECT_TRUE(frame->RouteCommand(kIdSelectNoiseInterval));
    EXPECT_EQ(rec.options.powerAfThreshold, 1600);
    EXPECT_EQ(links->calls, std::vector<std::string>{"panels 0"});
    ResetOpenedRecords();
}

// Without linked subsystems the view still paints: its default painter runs,
// and ends each paint with the request's flags and tag cleared.
TEST_F(KelvoraViewTest, WithoutLinkedSubsystemsTheDefaultPainterPaints) {
    UseDefaultLinks();
    view->showVideo = 1;
    view->ClearView();
    EXPECT_EQ(view->UpdateLayout(), 1);
    view->OnDraw(view->ClientDc());
    EXPECT_EQ(view->paintReason, kPaintNone);
    EXPECT_EQ(view->redrawAll, 0);
}

// The default ClearView wipes the window, hides every child control and, only
// while videos are shown, hides the players through the video links.
TEST_F(KelvoraViewTest, ClearingTheViewHidesEveryControlAndTheShownVideos) {
    view->SetPainterLinks(nullptr);
    links->videos = 2;
    const int ids[] = {1003, 1004, 1401, 1415, 1491, 1603, 1621, 1102,
                       7000, 7012, 7100, 7159, 2000, 3049, 1964};
    for (int id : ids) view->GetDlgItem(id)->MoveWindow(40, 40, 30, 30);
    // The layout left the window as high as its empty panel stack.
    ASSERT_GT(ClientHeight(), 0);
    view->ClientDc().FillSolidRect(gdi::RectAt(100, 0, 50, 50), gdi::Rgb(1, 2, 3));
    view->showVideo = 0;
    view->ClearView();
    for (int id : ids) EXPECT_TRUE(Place(*view->GetDlgItem(id)).IsEmpty()) << id;
    EXPECT_EQ(view->ClientDc().GetPixel(120, 0), view->backgroundColour);
    EXPECT_TRUE(links->videoWindows.empty());

    view->showVideo = 1;
    view->ClearView();
    ASSERT_EQ(links->videoWindows.size(), 40u);  // two groups of 20 players
    EXPECT_EQ(links->videoWindows.front().first, 0);
    EXPECT_EQ(links->videoWindows.back().first, 39);
    for (const auto& [player, r] : links->videoWindows) EXPECT_TRUE(r.IsEmpty()) << player;
}

// Before the default painter paints, a picked stretch that is not empty
// becomes the marked interval; an empty one, or a paint that does not happen
// (hidden panels), leaves the marked interval as it was.
TEST_F(KelvoraViewTest, APaintMarksAPickedStretchThatIsNotEmpty) {
    view->SetPainterLinks(nullptr);
    const struct {
        int start, end, hideAll;
        int markStart, markEnd;
    } cases[] = {
        {100, 200, 0, 100, 200}, {300, 300, 0, 7, 9}, {400, 300, 0, 7, 9}, {100, 200, 1, 7, 9}};
    for (const auto& c : cases) {
        view->selection.markStart = 7;
        view->selection.markEnd = 9;
        view->selection.start = c.start;
        view->selection.end = c.end;
        view->hideAllPanels = c.hideAll;
        view->DrawPanels();
        EXPECT_EQ(view->selection.markStart, c.markStart) << c.start << " " << c.hideAll;
        EXPECT_EQ(view->selection.markEnd, c.markEnd) << c.start << " " << c.hideAll;
    }
}

// The painters' status texts (a ray's reflection in the room view) land in
// the main frame's message pane.
TEST_F(KelvoraViewTest, StatusMessageGoesToTheFramesMessagePane) {
    PanelView& painted = *view;
    painted.SetStatusMessage("reflection: 6000 4000 1200");
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "reflection: 6000 4000 1200");
}

}  // namespace
}  // namespace kelvora
