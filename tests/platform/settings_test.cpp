/*
 * Checks that the recent file list is kept in an ini file in the settings folder, so that a new
 * list object of the same size starts with what an earlier one saved.
 */
#include "platform/ui/settings.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace kelvora::ui {
namespace {

TEST(RecentFileList, KeepsTheNewestFirstUpToItsSizeAcrossRuns) {
    kelvora::testing::TempFolder tmp;
    SetSettingsFolder(tmp.Path());
    {
        RecentFileList mru(4);
        EXPECT_TRUE(mru.Files().empty());
        for (const char* f : {"/a.wav", "/b.wav", "/c.wav", "/d.wav", "/e.wav", "/b.wav"})
            mru.Add(f);
        // After five additions /a.wav has dropped out. Adding /b.wav again moves it to the front
        // instead of listing it twice.
        EXPECT_EQ(mru.Files(), (std::vector<std::string>{"/b.wav", "/e.wav", "/d.wav", "/c.wav"}));
    }
    RecentFileList again(4);  // read back from the settings
    EXPECT_EQ(again.Files(), (std::vector<std::string>{"/b.wav", "/e.wav", "/d.wav", "/c.wav"}));
    again.Remove(0);
    // A third list already sees the removal while the second is still alive, so Remove saves at
    // once.
    EXPECT_EQ(RecentFileList(4).Files().front(), "/e.wav");
    EXPECT_NE(kelvora::testing::TempFolder::Read(tmp.Path() + "Kelvora.ini").find("File1"),
              std::string::npos);
    SetSettingsFolder("");
}

}  // namespace
}  // namespace kelvora::ui
