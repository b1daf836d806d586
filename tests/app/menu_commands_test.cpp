// Every command of the program's menu, with the view, the application's own
// commands and every worker installed as the start-up installs them: each item
// is either enabled with a handler or marked disabled in the menu table. The
// one that is neither is listed with the reason it stays unbuilt.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/kelvora_app.h"
#include "app/main_menu.h"
#include "app/motion_file_workers.h"
#include "base/ui_codes.h"
#include "installed_workers_fixture.h"
#include "view/commands/export_commands.h"
#include "view/commands/noise_commands.h"

namespace kelvora {
namespace {

using ui::MenuItem;

// The commands of the items below `items` (separators and popups left out).
void CommandItems(const std::vector<MenuItem>& items, std::vector<const MenuItem*>& out) {
    for (const MenuItem& m : items) {
        if (!m.popup.empty())
            CommandItems(m.popup, out);
        else if (m.id != 0)
            out.push_back(&m);
    }
}

class MenuCommands : public testing::InstalledWorkers {
  protected:
    void SetUp() override {
        InstalledWorkers::SetUp();
        InstallMotionFileWorkers();
        InstallArrayJobWorkers();
        frame->SetApplicationCommands(&theApp.Commands());
    }
    void TearDown() override {
        frame->SetApplicationCommands(nullptr);
        SetExportWorkers(exports_);
        SetNoiseCommandWorkers(noise_);
        InstalledWorkers::TearDown();
    }

  private:
    ExportWorkers exports_ = GetExportWorkers();
    NoiseCommandWorkers noise_ = GetNoiseCommandWorkers();
};

TEST_F(MenuCommands, EveryItemHasAHandlerOrIsMarkedDisabled) {
    const std::vector<MenuItem> bar = MainMenuBar();
    std::vector<const MenuItem*> items;
    CommandItems(bar, items);
    ASSERT_GT(items.size(), 250u);
    std::vector<int> neither;
    for (const MenuItem* m : items) {
        // "Read config file" has the application's handler and is enabled
        // while the program's main view exists (this test's view is not it).
        const bool served =
            frame->QueryMenuItem(m->id).enabled || theApp.Commands().HasHandler(m->id);
        if (!served && !m->disabled) neither.push_back(m->id);
    }
    // Unbuilt on purpose (the README's "does not do" list): the help file.
    EXPECT_EQ(neither, (std::vector<int>{kIdUserManual}));
}

}  // namespace
}  // namespace kelvora
