/*
 * Checks which file LocateCompanionDataFile names for the head, body or video data that belong to
 * a recording. The fixture pins the local time zone and builds folder trees below a temporary
 * folder, and Request turns a kind, a device and a suffix into a lookup for a recording in
 * site/rec/. The tests add folders or files step by step and look up again, so that each step
 * shows which candidate now wins. The result code tells where the name came from: 1 for a folder
 * found near the recording, -1 for the configured folder and 0 for none.
 */
#include "array/files/companion_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sys/local_time.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
using kelvora::testing::TimeZone;

// 2024-01-02 10:15:00 in Tokyo.
constexpr double kStart = 1704158100.0;

class CompanionFiles : public ::testing::Test {
  protected:
    CompanionFiles() : tz_("Asia/Tokyo") {}
    // The recording lies in <tmp>/site/rec/.
    std::string RecordingFolder() const { return tmp_ / "site/rec/"; }
    void MakeFolder(const std::string& path) const { std::filesystem::create_directories(path); }
    CompanionRequest Request(const char* kind, int device, const char* suffix,
                             double start = kStart) const {
        return {kind, device, suffix, RecordingFolder(), configured_, start};
    }

    // The expected names spell local time, so the zone has to be fixed: kStart is 10:15:00 in
    // Tokyo but 01:15:00 in UTC.
    TimeZone tz_;
    TempFolder tmp_;
    // Empty unless a test sets it before building its requests.
    std::string configured_;
};

TEST_F(CompanionFiles, DeviceFolderBesideTheRecording) {
    MakeFolder(RecordingFolder() + "head");
    // Without any file the third name is taken untested.
    CompanionFile f = LocateCompanionDataFile(Request("head", 0, ""));
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.folder, RecordingFolder() + "head/");
    EXPECT_EQ(f.path, RecordingFolder() + "head/20240102/20240102-101500-000.txt");
    // The minute file beats the third name, the clock name beats both.
    tmp_.Write("site/rec/head/20240102-101500-000.txt", "h\n");
    EXPECT_EQ(LocateCompanionDataFile(Request("head", 0, "")).path,
              RecordingFolder() + "head/20240102-101500-000.txt");
    tmp_.Write("site/rec/head/20240102/101500.txt", "h\n");
    EXPECT_EQ(LocateCompanionDataFile(Request("head", 0, "")).path,
              RecordingFolder() + "head/20240102/101500.txt");
    // CSV head files.
    EXPECT_EQ(LocateCompanionDataFile(Request("head", 0, "c")).path,
              RecordingFolder() + "head/20240102/20240102-101500-000.csv");
}

// Device numbers count from 0 and folder numbers from 1: head device 1 with suffix c is looked up
// as head2c, video device 0 with suffix a as video1a. site/rec itself is not created here, as the
// search only needs its path to climb from.
TEST_F(CompanionFiles, NumberedFoldersInTheParentThenTheGrandparent) {
    MakeFolder(tmp_ / "head2c");  // grandparent
    CompanionFile f = LocateCompanionDataFile(Request("head", 1, "c"));
    EXPECT_EQ(f.result, 1);
    EXPECT_EQ(f.folder, tmp_ / "head2c/");
    MakeFolder(tmp_ / "site/head2c");  // parent: first
    EXPECT_EQ(LocateCompanionDataFile(Request("head", 1, "c")).folder, tmp_ / "site/head2c/");
    MakeFolder(tmp_ / "site/video1a");
    f = LocateCompanionDataFile(Request("video", 0, "a"));
    EXPECT_EQ(f.folder, tmp_ / "site/video1a/");
    EXPECT_EQ(f.path, tmp_ / "site/video1a/20240102/20240102-101500-000.avi");
}

TEST_F(CompanionFiles, ConfiguredFolderOrNothing) {
    const std::string here = std::filesystem::current_path().string();
    configured_ = tmp_ / "configured";  // the separator is added
    // The configured folder does not exist yet, so the lookup gives up with "*" instead of naming
    // a file in it.
    CompanionFile f = LocateCompanionDataFile(Request("head", 0, ""));
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.path, "*");
    MakeFolder(configured_);
    f = LocateCompanionDataFile(Request("head", 0, ""));
    EXPECT_EQ(f.result, -1);
    EXPECT_EQ(f.path, configured_ + "/20240102/20240102-101500-000.txt");
    // Body data have no configured folder.
    f = LocateCompanionDataFile(Request("body", 0, ""));
    EXPECT_EQ(f.result, 0);
    EXPECT_EQ(f.path, "*");
    EXPECT_EQ(std::filesystem::current_path().string(), here);
}

// Pieces start at seconds 0, 20 and 40, but a boundary second still belongs to the piece before
// it: 20.9 gives 123400 and 21.0 gives 123420. Second 0 stays in 123400, the first piece of its
// own minute.
TEST_F(CompanionFiles, TheTwentySecondPieceHoldingTheStart) {
    MakeFolder(RecordingFolder() + "body");
    const struct {
        double offset;  // s after 12:34:00
        const char* piece;
    } cases[] = {
        {40.5, "123420"}, {41.0, "123440"}, {20.0, "123400"}, {20.9, "123400"},
        {21.0, "123420"}, {59.0, "123440"}, {0.0, "123400"},
    };
    const double minute = 1704166440.0;  // 2024-01-02 12:34:00 in Tokyo
    for (const auto& c : cases) {
        const CompanionFile f = LocateCompanionDataFile(Request("body", 0, "", minute + c.offset));
        EXPECT_EQ(f.path, RecordingFolder() + "body/20240102/20240102-" + c.piece + "-000.txt")
            << c.offset;
    }
}

}  // namespace
}  // namespace kelvora
