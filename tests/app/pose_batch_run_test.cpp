// The real executable running the pose estimator over a list from a UI
// script: "Batch Process Cuda" with the stand-in estimator, then "Batch
// Convert Cuda Txt to Bin" over its text tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/ui_codes.h"
#include "support/program_run.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;

TEST(PoseBatchRun, EstimatorTablesAndTheirConversion) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string root = program / "pose_data/";
    fs::create_directories(root + "install/bin");
    fs::create_symlink(KELVORA_FAKE_OPEN_POSE, root + "install/bin/OpenPoseDemo");
    program.Write("pose_data/videos/clip.avi", "video");
    program.Write("pose_data/video1/clip.idx", "640 480\n");
    const std::string runList = program.Write(
        "pose_data/avi-list.txt", root + "videos\n" + root + "keypoints\n" + root + "tables1\n" +
                                      root + "further\n" + root + "install\nclip.avi\n");
    const std::string convertList = program.Write(
        "pose_data/convert-list.txt", root + "tables1\n" + root + "converted\nclip-pose.txt\n");
    const ProgramRun run =
        program.RunScript("answer file " + runList + "\ncommand " +
                          std::to_string(kIdBatchProcessCuda) + "\nanswer file " + convertList +
                          "\ncommand " + std::to_string(kIdBatchConvertCudaTxtToBin) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;
    // The estimator's diagnostics were discarded.
    EXPECT_EQ(run.output.find("estimator"), std::string::npos) << run.output;
    EXPECT_TRUE(fs::exists(root + "install/estimator.log"));
    for (const char* part : {"pose", "face", "hand_left", "hand_right"}) {
        const std::string table = root + "tables1/clip-" + part;
        EXPECT_TRUE(fs::exists(table + ".txt")) << part;
        EXPECT_GT(fs::file_size(table + ".bin"), 0u) << part;
    }
    EXPECT_TRUE(fs::is_empty(root + "keypoints"));
    // Without an open recording the converter's reader takes no rows.
    EXPECT_EQ(fs::file_size(root + "converted/clip-pose.bin"), 0u);
}

}  // namespace
}  // namespace kelvora
