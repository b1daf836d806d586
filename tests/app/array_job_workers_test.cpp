// The array workers the program installs behind "Manual MUSIC SS" and "Batch
// inter-channel suppression".
#include <gtest/gtest.h>

#include "app/global_records.h"
#include "app/kelvora_app.h"
#include "array/core/mic_array.h"
#include "paint/state/view_globals.h"
#include "view/commands/noise_commands.h"

namespace kelvora {
namespace {

// The worker table is emptied before the install, so a worker found afterwards must come from it,
// and emptied again at the end to keep it from later tests.
TEST(ArrayJobWorkers, ManualMusicSsAveragesTheFirstArraysMusicResponse) {
    GlobalRecords records;
    SetNoiseCommandWorkers({});
    InstallArrayJobWorkers();
    const NoiseCommandWorkers& w = GetNoiseCommandWorkers();
    ASSERT_TRUE(static_cast<bool>(w.averageMusicSpectrum));
    // Starting from 0 shows that the 2 below is set by the call itself, even with nothing to sum.
    myMicArray[0].responseSumState = 0;
    w.averageMusicSpectrum(0, 16000);  // an array without samples: nothing summed
    EXPECT_EQ(myMicArray[0].responseSumState, 2);
    SetNoiseCommandWorkers({});
}

TEST(ArrayJobWorkers, TheBatchSuppressionReadsTheListNamedInTheDialogPath) {
    GlobalRecords records;
    SetNoiseCommandWorkers({});
    InstallArrayJobWorkers();
    const NoiseCommandWorkers& w = GetNoiseCommandWorkers();
    ASSERT_TRUE(static_cast<bool>(w.batchInterChannelSuppression));
    // The worker takes no arguments, so the list's path has to be in this global before the call;
    // a list that can't be opened gives -1.
    dlgFilePath = "/nonexistent folder/jobs-list.txt";
    EXPECT_EQ(w.batchInterChannelSuppression(), -1);
    SetNoiseCommandWorkers({});
}

}  // namespace
}  // namespace kelvora
