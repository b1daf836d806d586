// The label edit grid's test fixture: one tier of 80 short segments listed in
// the grid, the focus on the grid's hidden cell; shared by the grid's tests
// and the keyboard's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/text/japanese_text.h"
#include "platform/ui/application.h"
#include "platform/ui/responder.h"
#include "view/labels/edit_panels.h"
#include "view/labels/label_file_commands.h"
#include "view/labels/label_grid.h"
#include "view/view_fixture.h"
#include "view/window/label_list.h"
#include "view/window/main_config.h"

namespace kelvora::testing {

constexpr float kRate = 16000.0f;
constexpr int kSignal = 160000;  // 10 s

// The id of the label cell of grid row r.
inline int LabelId(int label, int r) {
    return 3000 + 50 * (label - 1) + r;
}

class GridTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        testing::ResetOpenedRecords();
        myFeatExtr[0].nChannels = 1;
        myFeatExtr[0].nstotal = kSignal;
        // Tier 0: segment j from j x 0.1 s to j x 0.1 + 0.05 s, 80 of them.
        LabelTier& tier = labelTiers[0];
        tier.Allocate(100);
        for (int j = 0; j < 80; ++j) {
            const float t = 0.1f * static_cast<float>(j);
            tier.InsertLabel(t, t + 0.05f, j, "rec");
        }
        tier.baseName = "rec-text";
        tier.labelFolder = program_.Path();
        tier.modified = 0;
        nLabelTiers = 1;
        curLabelTier = 0;
        BuildSegmentList(*view);
        view->firstListRow = 0;
        view->lastListRow = 20;
        view->selectedSegment = kNoSegment;
        view->editColumn = 0;
        view->viewStart = 0;
        view->viewEnd = kSignal;
        // The focus starts on the grid's hidden cell, as after a paint
        // without a selection.
        view->textCells[0][49].SetFocus();
        links->calls.clear();
    }
    void TearDown() override {
        ui::InstallResponder(nullptr);
        for (LabelTier& tier : labelTiers) {
            tier.modified = 0;
            tier.Free();
            tier.baseName.clear();
        }
        nLabelTiers = 0;
        curLabelTier = 0;
        segListCount = 0;
        nSignal = 1;
        testing::ResetOpenedRecords();
        FeatExtr& third = myFeatExtr[2];
        third.nChannels = third.nstotal = 0;
        third.wavDir.clear();
        third.wavBase.clear();
        third.wavExt.clear();
        ViewTest::TearDown();
    }

    static LabelTier& Tier() { return labelTiers[0]; }
    static std::string& Label(int j, int n) { return Tier().labelColumns[j][n]; }

    // Focus into a cell, as a click does; the cell left reports it.
    void Enter(ui::RichEdit& cell) {
        cell.SetFocus();
        ui::PumpMessages(1);
    }
    // Selects entry k in column `column` with its cell holding the focus,
    // the cell's edit begun (the state after the report of leaving it).
    void SelectCell(int k, int column) {
        view->selectedSegment = k;
        view->editColumn = column;
        view->editSegment = -1;
        Enter(GridCell(*view, k - view->firstListRow, column));
    }
    bool Called(const std::string& call) const {
        return std::find(links->calls.begin(), links->calls.end(), call) != links->calls.end();
    }
    // A call whose text begins with `prefix` ("panels": any DrawPanels).
    bool CalledPrefix(const std::string& prefix) const {
        return std::any_of(links->calls.begin(), links->calls.end(),
                           [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
    }
    static bool TierCopyWritten() {
        return std::filesystem::exists(LabelCopyPath("rec-text", 0, kLabelCurrentSuffix));
    }
    // Writes the label list and shows it.
    void UseLabelList(const std::string& utf8) {
        program_.Write("labellist.txt", text::Utf8ToCp932(utf8));
        dlgFilePath = program_.Path() + "labellist.txt";
        ASSERT_EQ(ReadLabelList(*view), 0);
        view->showLabelList = 1;
    }
    // A click on label-list button i: it takes the focus (the cell left
    // reports), then reports the click.
    void ClickButton(int i) {
        ASSERT_NE(view->labelButtons[i], nullptr);
        view->labelButtons[i]->SetFocus();
        view->labelButtons[i]->Click();
    }
};

}  // namespace kelvora::testing
