// The application's installation of the batch workers: the commands whose
// workers it installs are enabled in the menu.
#include "app/batch_workers.h"

#include <gtest/gtest.h>

#include "app/main_menu.h"
#include "base/ui_codes.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"
#include "view/view_fixture.h"

namespace kelvora {
namespace {

using testing::ViewTest;

class BatchWorkersTest : public ViewTest {
  protected:
    // Installed workers outlive a test's frame, so both sets are emptied here before the base
    // class takes down the view; otherwise they would carry over into later tests.
    void TearDown() override {
        SetBatchCommandWorkers({});
        SetExportWorkers({});
        ViewTest::TearDown();
    }
};

TEST_F(BatchWorkersTest, WaveListAndHistogramCommandsAreEnabledOnceInstalled) {
    frame->SetMenu(MainMenuBar());
    // Both sets are emptied first so that the disabled state checked below does not depend on what
    // ran earlier in the process.
    SetBatchCommandWorkers({});
    SetExportWorkers({});
    const int ids[] = {kIdSaveAllSegmentsWav,       kIdJoinWavFiles,
                       kIdReadConvertTranscription, kIdConvertTrsToCtr,
                       kIdBatchLongTermPower,       kIdNormalizeAmplitudeOfWavFiles,
                       kIdCreateHistogram};
    for (int id : ids) EXPECT_FALSE(frame->QueryMenuItem(id).enabled) << id;
    // The same frame and menu are queried before and after this call, so the installation alone
    // accounts for the change from disabled to enabled.
    InstallBatchCommandWorkers();
    for (int id : ids) EXPECT_TRUE(frame->QueryMenuItem(id).enabled) << id;
    EXPECT_TRUE(frame->QueryMenuItem(kIdChangeEndian).enabled);
}

}  // namespace
}  // namespace kelvora
