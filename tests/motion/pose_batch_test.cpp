/*
 * Runs whole pose batch jobs against a fake estimator in a temporary folder and checks the files
 * they leave behind. The fixture builds the folder tree and the list file, RunOpenPoseBatch turns
 * keypoint files into text and binary tables, and ConvertPoseTxtToBinBatch must then make
 * identical binaries from the text tables alone. Both jobs touch process-wide state (the audio
 * tracker, the feature extractor and the video frame sizes), so the fixture sets it up and puts it
 * back around each test. The remaining tests cover the frame index reader and the return codes for
 * bad folders.
 */
#include "motion/pose_batch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "motion/video_frame_size.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string, not an error, so two missing files would compare equal unless the caller checks for
// content first.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A newline at the end of the text adds no empty last line, so a table of one header and four rows
// gives five entries. Empty text gives no entries, and indexing [0] then is out of range.
std::vector<std::string> BatchLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

// Builds the expected header with a tab after the last column too. It is compared character by
// character with the written table, so the column names must keep exactly this spelling.
std::string Header(int points) {
    std::string h = "time stamp\tframe number\thuman index\t";
    for (int i = 0; i < points; ++i) {
        const std::string n = std::to_string(i);
        h += "joint_x[" + n + "]\tjoint_y[" + n + "]\treliablitiy[" + n + "]\t";
    }
    return h;
}

// Reads a little-endian 16-bit value: bytes ED 03 give 0x03ED = 1005. The casts to uint8_t stop a
// byte of 0x80 or more from being sign-extended and spoiling the other half. Both bytes must lie
// inside the string.
int16_t Int16At(const std::string& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) |
                                (static_cast<uint8_t>(b[at + 1]) << 8));
}

// A batch tree in a folder whose name holds a space, a dot and a non-ASCII
// letter, with the fake estimator installed as "install/bin/OpenPoseDemo".
class PoseBatch : public ::testing::Test {
  protected:
    // The trailing slash of root_ matters, since the tests append names to it directly. The bin
    // folder must exist before the link can be made in it.
    void SetUp() override {
        myAudioTracker.Construct();
        root_ = tmp_ / "pose r\xC3\xA9un.1/";
        fs::create_directories(root_ + "install/bin");
        fs::create_symlink(KELVORA_FAKE_OPEN_POSE, root_ + "install/bin/OpenPoseDemo");
        tmp_.Write("pose r\xC3\xA9un.1/videos/clip.avi", "not decoded by the fake");
        savedFolder_ = fs::current_path();
    }
    // Later tests in the same process see these globals, so the tracker is released and the sizes
    // return to their defaults.
    void TearDown() override {
        EXPECT_EQ(fs::current_path(), savedFolder_);  // never changed
        myAudioTracker.Destroy();
        myFeatExtr[0].nstotal = 0;
        videoFrameWidth[0] = videoFrameHeight[0] = kDefaultVideoFrameSize;
    }
    // The list has five folder lines in fixed order (videos, keypoints, tables, further, install),
    // then the entries. Some folders end in a slash and some do not, so both forms are exercised.
    // The comment and the blank line must not count as entries.
    std::string WriteList(const std::string& tables = "tables/") const {
        return tmp_.Write("list.txt", root_ + "videos\n" + root_ + "keypoints\n" + root_ + tables +
                                          "\n" + root_ + "further/\n" + root_ + "install\n" +
                                          "# a comment\n\nclip.avi\n");
    }
    std::string Table(const std::string& tables, const char* part, const char* ext) const {
        return root_ + tables + "clip-" + part + ext;
    }

    TempFolder tmp_;
    std::string root_;
    fs::path savedFolder_;
};

TEST_F(PoseBatch, RunsTheEstimatorAndCollectsItsKeypointFiles) {
    std::vector<int> reached;
    ASSERT_EQ(RunOpenPoseBatch(WriteList(),
                               [&](int n, int entries) {
                                   // The callback counts from 1, so a list with one clip reports 1
                                   // of 1.
                                   reached.push_back(n);
                                   EXPECT_EQ(entries, 1);
                               }),
              0);
    EXPECT_EQ(reached, std::vector<int>{1});
    // The estimator saw its argument vector and ran in its installation folder.
    const std::vector<std::string> log = BatchLines(ReadAll(root_ + "install/estimator.log"));
    // One line for the working folder and six for the arguments.
    ASSERT_EQ(log.size(), 7u);
    // Compares the folders themselves, as the estimator may log another spelling of the same path.
    EXPECT_TRUE(fs::equivalent(log[0], root_ + "install"));
    const std::vector<std::string> args(log.begin() + 1, log.end());
    EXPECT_EQ(args,
              (std::vector<std::string>{"--video", root_ + "videos/clip.avi", "--write_keypoint",
                                        root_ + "keypoints/", "--face", "--hand"}));
    // Four text tables with their headers; rows per person, "-1" for frame 2.
    const std::vector<std::string> pose = BatchLines(ReadAll(Table("tables/", "pose", ".txt")));
    // The header, two people in frame 0, one in frame 1 and the row of the empty frame 2.
    ASSERT_EQ(pose.size(), 5u);
    EXPECT_EQ(pose[0], Header(18));
    EXPECT_EQ(pose[1].substr(0, 32), "0.000\t0\t0\t100.5\t50.2\t0.00\t101.5\t");
    EXPECT_EQ(pose[2].substr(0, 20), "0.000\t0\t1\t110.5\t50.2");
    EXPECT_EQ(pose[3].substr(0, 10), "0.033\t1\t0\t");
    EXPECT_EQ(pose[4], "0.067\t2\t-1");
    EXPECT_EQ(BatchLines(ReadAll(Table("tables/", "face", ".txt")))[0], Header(70));
    EXPECT_EQ(BatchLines(ReadAll(Table("tables/", "hand_left", ".txt")))[0], Header(21));
    EXPECT_EQ(BatchLines(ReadAll(Table("tables/", "hand_right", ".txt"))).size(), 5u);
    // Binary files of four records each: 118, 430 and 136 bytes.
    const struct {
        const char* part;
        // Each record has a 10-byte head (4 for seconds, 2 each for milliseconds, frame and
        // person) and 6 bytes per point: 10 + 6 x 18 = 118, 10 + 6 x 70 = 430, 10 + 6 x 21 = 136.
        size_t record;
    } sizes[] = {{"pose", 118}, {"face", 430}, {"hand_left", 136}, {"hand_right", 136}};
    for (const auto& s : sizes) {
        EXPECT_EQ(fs::file_size(Table("tables/", s.part, ".bin")), 4 * s.record) << s.part;
    }
    const std::string bin = ReadAll(Table("tables/", "pose", ".bin"));
    EXPECT_EQ(Int16At(bin, 8), 0);        // frame 0, person 0
    EXPECT_EQ(Int16At(bin, 10), 1005);    // x 100.5 x 10
    EXPECT_EQ(Int16At(bin, 14), 0);       // reliability 0.00
    // Point 1 starts at 10 + 6 = 16, and its reliability follows x and y, at 20.
    EXPECT_EQ(Int16At(bin, 20), 25);      // reliability of point 1: 0.25 x 100
    EXPECT_EQ(Int16At(bin, 118 + 8), 1);  // frame 0, person 1
    EXPECT_EQ(Int16At(bin, 118 + 10), 1105);
    EXPECT_EQ(Int16At(bin, 2 * 118 + 4), 33);  // frame 1 at 0.033 s
    EXPECT_EQ(Int16At(bin, 2 * 118 + 6), 1);
    EXPECT_EQ(Int16At(bin, 3 * 118 + 8), -1);  // frame 2 without people
    // The 18 points still take their 18 x 6 = 108 bytes, so records keep one size and can be found
    // by multiplication.
    EXPECT_EQ(bin.substr(3 * 118 + 10), std::string(108, '\0'));
    // The per-frame files are gone.
    EXPECT_TRUE(fs::is_empty(root_ + "keypoints"));
    // SetUp doesn't make this folder; the job does.
    EXPECT_TRUE(fs::is_directory(root_ + "further"));
}

// One person with two points of three values stands in for an earlier estimator run.
TEST_F(PoseBatch, AnExistingFirstPoseFileIsCollectedWithoutRunningTheEstimator) {
    tmp_.Write("pose r\xC3\xA9un.1/keypoints/clip_000000000000_pose.yml",
               "%YAML:1.0\npose_0: !!opencv-nd-matrix\n   sizes: [ 1, 2, 3 ]\n   dt: f\n"
               "   data: [ 1.5, 2.5, 0.75,\n       3.5, 4.5, 1.00 ]\n");
    ASSERT_EQ(RunOpenPoseBatch(WriteList()), 0);
    EXPECT_FALSE(fs::exists(root_ + "install/estimator.log"));
    const std::vector<std::string> pose = BatchLines(ReadAll(Table("tables/", "pose", ".txt")));
    ASSERT_EQ(pose.size(), 2u);
    // The text row lists just the two points given and keeps the digits as the keypoint file
    // spells them, unlike the padded binary record.
    EXPECT_EQ(pose[1], "0.000\t0\t0\t1.5\t2.5\t0.75\t3.5\t4.5\t1.00\t");
    // Two points given, the record holds 18: the rest are zeros.
    const std::string bin = ReadAll(Table("tables/", "pose", ".bin"));
    ASSERT_EQ(bin.size(), 118u);
    // Reliability of point 1: 1.00 x 100.
    EXPECT_EQ(Int16At(bin, 10 + 6 * 1 + 4), 100);
    // Two points fill 12 bytes after the head, which leaves 16 x 6 = 96.
    EXPECT_EQ(bin.substr(10 + 12), std::string(96, '\0'));
    // Without face keypoints the table is still created, but gets no record.
    EXPECT_EQ(fs::file_size(Table("tables/", "face", ".bin")), 0u);
}

TEST_F(PoseBatch, IndexTimesAndTheConverterGiveTheSameRecords) {
    const std::string index = "1920 1080\n0 0.125\n1 0.250\n2 0.375\n";
    // With an index beside the clip, the rows take their times from it, 0.125 for frame 0 where
    // the run without one has 0.000.
    tmp_.Write("pose r\xC3\xA9un.1/videos/clip.idx", index);
    tmp_.Write("pose r\xC3\xA9un.1/video3/clip.idx", index);
    ASSERT_EQ(RunOpenPoseBatch(WriteList("tables3/")), 0);
    const std::vector<std::string> pose = BatchLines(ReadAll(Table("tables3/", "pose", ".txt")));
    ASSERT_EQ(pose.size(), 5u);
    EXPECT_EQ(pose[1].substr(0, 10), "0.125\t0\t0\t");
    EXPECT_EQ(pose[3].substr(0, 10), "0.250\t1\t0\t");
    EXPECT_EQ(pose[4], "0.375\t2\t-1");

    myFeatExtr[0].nstotal = 30 * 100;  // room for 100 rows
    const std::string list =
        tmp_.Write("convert.txt", root_ + "tables3\n" + root_ + "converted\n#\nclip-pose.txt\n");
    ASSERT_EQ(ConvertPoseTxtToBinBatch(list), 0);
    // The list names the pose table alone, yet all four parts must be converted.
    for (const char* part : {"pose", "face", "hand_left", "hand_right"}) {
        const std::string made = ReadAll(root_ + "converted/clip-" + part + ".bin");
        // Needed before the comparison, which two unreadable files would pass.
        EXPECT_FALSE(made.empty()) << part;
        EXPECT_TRUE(made == ReadAll(Table("tables3/", part, ".bin"))) << part;
    }
    EXPECT_EQ(videoFrameWidth[0], 1920);
    EXPECT_EQ(videoFrameHeight[0], 1080);
    EXPECT_EQ(myAudioTracker->dataEndTime, 2147483647.0);
    // The conversion leaves no skeleton frames behind in the shared tracker.
    EXPECT_TRUE(myAudioTracker->skeletonFrames[0].empty());
    EXPECT_EQ(myAudioTracker->skeletonFrameCount[0], 0);
}

TEST_F(PoseBatch, ListEntriesStayInTheirFolders) {
    // "../clip.avi" names the video folder's "clip.avi": the tables go to the
    // table folder, nothing above it.
    const std::string list =
        tmp_.Write("up.txt", root_ + "videos\n" + root_ + "keypoints\n" + root_ + "tables/\n" +
                                 root_ + "further/\n" + root_ + "install\n../clip.avi\n..\n");
    ASSERT_EQ(RunOpenPoseBatch(list), 0);
    EXPECT_TRUE(fs::exists(Table("tables/", "pose", ".bin")));
    // Where the tables would land if the entry's "../" were joined to the table folder.
    EXPECT_FALSE(fs::exists(root_ + "clip-pose.bin"));
}

TEST_F(PoseBatch, FrameIndexHeaderRule) {
    std::vector<IndexedFrame> frames;
    ASSERT_TRUE(ReadPoseFrameIndex(tmp_.Write("a.idx", "1920 1080\n5 0.5\n"), frames));
    // The first line was taken as the frame size, so one frame remains.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].frame, 5);
    // A calendar time stamp in the first line makes it a frame.
    ASSERT_TRUE(ReadPoseFrameIndex(tmp_.Write("b.idx", "0 1704158100.125\n1 x\n"), frames));
    // The vector held one frame before the call, so the reader replaces its content. The line "1
    // x" still counts, as the time is kept as text.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].time, "1704158100.125");
    EXPECT_FALSE(ReadPoseFrameIndex(tmp_ / "none.idx", frames));
}

// Each pass spoils one folder line and expects its negative position, -1 for the first to -5 for
// the fifth. The video and install folders must already exist, so a missing path is enough there.
// The job creates the other three, so they need a path that can't be created: "file" is a regular
// file, and nothing can be made below it.
TEST_F(PoseBatch, FolderProblemsEndTheJobWithTheirCodes) {
    tmp_.Write("file", "x");
    const std::string good[] = {root_ + "videos", root_ + "k", root_ + "t", root_ + "f",
                                root_ + "install"};
    for (int line = 0; line < 5; ++line) {
        std::string text;
        for (int i = 0; i < 5; ++i)
            text += (i == line ? (line == 0 || line == 4 ? tmp_ / "missing" : tmp_ / "file/sub")
                               : good[i]) +
                    "\n";
        EXPECT_EQ(RunOpenPoseBatch(tmp_.Write("bad.txt", text + "clip.avi\n")), -(line + 1))
            << line;
    }
    EXPECT_FALSE(fs::exists(root_ + "install/estimator.log"));
    // A list that can't be read shares the code of a bad first folder.
    EXPECT_EQ(RunOpenPoseBatch(tmp_ / "no list.txt"), -1);
    EXPECT_EQ(ConvertPoseTxtToBinBatch(tmp_ / "no list.txt"), -1);
    EXPECT_EQ(ConvertPoseTxtToBinBatch(tmp_.Write("c.txt", root_ + "\n" + tmp_ / "file/sub\n")),
              -4);
}

}  // namespace
}  // namespace kelvora
