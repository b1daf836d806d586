// A view in its frame with the audio tracker built, dialogs answered by a
// scripted responder, the main configuration rewritten per test, and waves
// made by sox in a data folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/mic_array.h"
#include "base/worker_registry.h"
#include "paint/state/view_globals.h"
#include "platform/sys/program_dir.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora::testing {

class OpenWaveTest : public ViewTest {
  protected:
    void SetUp() override {
        ResetRecords();
        myAudioTracker.Construct();
        ViewTest::SetUp();
        cwd_ = std::filesystem::current_path();
        ui::InstallResponder(&responder);
        Configure("[load parameters]\n0\n");
    }
    void TearDown() override {
        if (frame) {  // a test may have ended the view already
            JoinWorker(view->loadThread);
            JoinWorker(view->loadThread2);
        }
        for (LabelTier& tier : labelTiers) tier = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        ViewTest::TearDown();
        ui::InstallResponder(nullptr);
        // Dialogs and closing tiers change the working folder.
        std::filesystem::current_path(cwd_);
        myAudioTracker.Destroy();
        ResetRecords();
        numArrays = 0;
    }

    static void ResetRecords() {
        ResetOpenedRecords();
        globalStartTime = 0.0;
    }

    // Rewrites the main configuration (its temporary folder kept) and reads it.
    void Configure(const std::string& extra) {
        program_.Write("config/config-kelvora.txt",
                       "[tempdir]\n" + program_.Path() + "tmp/\n" + extra);
        ASSERT_EQ(view->ReadMainConfig(sys::ConfigDir() + "config-kelvora.txt"), 0);
    }

    // A wave made by sox in the data folder: "sox -n -r RATE -b 16 OPTIONS file SYNTH".
    std::string Sox(const std::string& name, const std::string& synth,
                    const std::string& options = "", int rate = 16000) {
        const std::string path = data_ / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const std::string cmd =
            "sox -n -r " + std::to_string(rate) + " -b 16 " + options + " '" + path + "' " + synth;
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    }

    // Opens a wave through "Open wave" without a dialog, as other commands do.
    void OpenWithoutDialog(const std::string& path) {
        dlgFilePath = path;
        view->noFileDialog = 1;
        view->OnOpenWave();
        view->noFileDialog = 0;
    }

    static void MakeTier(int t, const std::string& name, const std::string& folder) {
        MakeModifiedTier(t, name, folder);
    }

    std::string Workspace(const std::string& base) const {
        return program_.Path() + "tmp/" + base + "-workspace.txt";
    }

    ui::ScriptedResponder responder;
    TempFolder data_;
    std::filesystem::path cwd_;
};

}  // namespace kelvora::testing
