// The view of the main frame with the program's menu and the batch tools'
// workers installed as the start-up installs them; the workers that were set
// before come back at the end of the test.
#pragma once

#include "app/batch_workers.h"
#include "app/kelvora_app.h"
#include "app/main_menu.h"
#include "view/commands/analysis_commands.h"
#include "view/commands/batch_commands.h"
#include "view/commands/view_file_commands.h"
#include "view/view_fixture.h"

namespace kelvora::testing {

class InstalledWorkers : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        frame->SetMenu(MainMenuBar());
        InstallRoomFileWorkers();
        InstallBatchCommandWorkers();
    }
    void TearDown() override {
        SetFileCommandWorkers(files_);
        SetBatchCommandWorkers(batch_);
        SetAnalysisCommandWorkers(analysis_);
        ViewTest::TearDown();
    }

  private:
    FileCommandWorkers files_ = GetFileCommandWorkers();
    BatchCommandWorkers batch_ = GetBatchCommandWorkers();
    AnalysisCommandWorkers analysis_ = GetAnalysisCommandWorkers();
};

}  // namespace kelvora::testing
