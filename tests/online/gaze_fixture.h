// The main engine for the gaze and idle-blink tests: record 0's lip-sync
// settings fresh, a fixed random seed, a standing wall clock and the motion log
// in the test's own folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/record/feat_extr.h"
#include "online/engine/rec_sound.h"
#include "online/robot/gaze.h"
#include "platform/clock/clock.h"
#include "support/temp_folder.h"

namespace kelvora::testing {

class GazeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        myFeatExtr[0].options.lipsync = LipsyncSettings{};
        savedSeed_ = gazeSeedSource;
        gazeSeedSource = FixedSeed;
        lookAtHoldCount = 0;
    }
    void TearDown() override {
        RecSound& r = engine();
        if (r.motionCommandLog != nullptr) std::fclose(r.motionCommandLog);
        r.motionCommandLog = nullptr;
        gazeSeedSource = savedSeed_;
        myFeatExtr[0].options.lipsync = LipsyncSettings{};
        recsound.Destroy();
    }
    static uint32_t FixedSeed() { return 12345u; }
    static RecSound& engine() { return *recsound; }
    static LipsyncSettings& Gaze() { return myFeatExtr[0].options.lipsync; }
    // Opens the motion log in the test's folder with "[save motion command]" 1.
    std::string OpenLog() {
        const std::string path = folder / "motioncommand-log.txt";
        engine().saveMotionCommand = 1;
        engine().motionCommandLog = std::fopen(path.c_str(), "a");
        return path;
    }
    // Closes the log and returns what it holds.
    std::string CloseLog(const std::string& path) {
        std::fclose(engine().motionCommandLog);
        engine().motionCommandLog = nullptr;
        return TempFolder::Read(path);
    }

    TempFolder folder;
    clock::ManualWallClock wall{1700000000, 250};

  private:
    GazeSeedSource savedSeed_ = nullptr;
};

}  // namespace kelvora::testing
