// The application's installation of the pose workers: "Segment eye blink"
// segments the pose frames of the current record into a new tier.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "app/motion_file_workers.h"
#include "base/ui_codes.h"
#include "installed_workers_fixture.h"
#include "paint/state/view_globals.h"
#include "speechfiles/label_tier.h"
#include "view/commands/batch_commands.h"
#include "view/commands/export_commands.h"
#include "view/signal_fixture.h"

namespace kelvora {
namespace {

// Runs the pose commands against global state: one silent 20 s record, and a tracker whose data
// cover 100 s to 120 s on its own clock. A command routed through the frame reaches the installed
// workers, which read the tracker's pose frames and append to the global label tiers. Those
// globals outlive a test, so TearDown frees the tiers, zeroes their counts and puts the export
// workers back.
class PoseWorkers : public testing::InstalledWorkers {
  protected:
    void SetUp() override {
        InstalledWorkers::SetUp();
        InstallMotionFileWorkers();
        myAudioTracker.Construct();
        testing::LoadSignal(0, std::vector<int16_t>(16000 * 20));
        myFeatExtr[0].wavBase = "take";
        nSignal = 1;
        nLabelTiers = 0;
        AudioTracker& t = *myAudioTracker;
        t.dataStartTime = 100.0;
        t.dataEndTime = 120.0;
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        for (LabelTier& tier : labelTiers) tier.Free();
        nLabelTiers = 0;
        curLabelTier = 0;
        SetExportWorkers(exports_);
        InstalledWorkers::TearDown();
    }

  private:
    // Initialised while the fixture is constructed, before SetUp installs any worker, so it holds
    // the set that TearDown must restore.
    ExportWorkers exports_ = GetExportWorkers();
};

TEST_F(PoseWorkers, EyeBlinksBecomeATierOfTheCurrentRecord) {
    // Without frames the command says so.
    ASSERT_TRUE(frame->RouteCommand(kIdSegmentEyeBlink));
    EXPECT_EQ(nLabelTiers, 0);

    AudioTracker& t = *myAudioTracker;
    const int ms[] = {0, 200, 400, 600};
    const int16_t eyes[] = {120, 40, 40, 120};
    t.skeletonFrames[0].assign(4, SkeletonFrame{});
    t.eyeOpenness[0].assign(eyes, eyes + 4);
    for (int i = 0; i < 4; ++i) {
        t.skeletonFrames[0][i].seconds = 110;
        t.skeletonFrames[0][i].ms = static_cast<int16_t>(ms[i]);
    }
    // The frame count is kept apart from the vectors, so filling them is not enough.
    t.skeletonFrameCount[0] = 4;
    const int panels = view->tierPanelCount;
    ASSERT_TRUE(frame->RouteCommand(kIdSegmentEyeBlink));
    ASSERT_EQ(nLabelTiers, 1);
    EXPECT_EQ(view->tierPanelCount, panels + 1);
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_EQ(tier.labelColumns[0][1], "eb");
    // Tier times count from dataStartTime. The eyes are low at 200 and 400 ms and open again at
    // 600 ms, so the label runs from 110.2 - 100 = 10.2 s to 110.6 - 100 = 10.6 s.
    EXPECT_NEAR(tier.ti[0], 10.2f, 1e-4);
    EXPECT_NEAR(tier.tf[0], 10.6f, 1e-4);
    EXPECT_EQ(tier.baseName, "take-new");
}

TEST_F(PoseWorkers, ThePoseBatchCommandsAreInstalled) {
    EXPECT_TRUE(GetBatchCommandWorkers().runOpenPoseBatch);
    EXPECT_TRUE(GetBatchCommandWorkers().convertPoseTxtToBinBatch);
    // An unreadable list: the worker's -1.
    BatchJob job;
    job.list = program_ / "no list.txt";
    EXPECT_EQ(GetBatchCommandWorkers().runOpenPoseBatch(job), -1);
    EXPECT_EQ(GetBatchCommandWorkers().convertPoseTxtToBinBatch(job), -1);
}

}  // namespace
}  // namespace kelvora
