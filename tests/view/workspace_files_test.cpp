/*
 * Checks how the view's place in a recording and the working directory are written to small text
 * files and read back. Both files lie in the folder named by the global tempDir, which each test
 * points at a temporary folder of its own. The place file is named after record 0's wavBase and
 * repeats that name in its first line, followed by view start, view end, selection start and
 * selection end. Reading ignores a file whose name line does not match and corrects numbers that
 * do not fit the signal. The directory file holds one line, which becomes record 0's wavDir.
 */
#include "view/window/workspace_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "analysis/record/feat_extr.h"
#include "paint/state/view_state.h"
#include "support/temp_folder.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// Record 0 is a global, so SetUp gives it the same name, directory and length before each test; a
// test may then change them freely.
class WorkspaceFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tempDir = tmp_.Path();
        view_ = std::make_unique<ViewState>();
        FeatExtr& rec = myFeatExtr[0];
        rec.wavBase = "rec1";
        rec.wavDir = "/start/";
        rec.nChannels = 1;
        rec.nstotal = 100000;
    }

    struct Place {
        int viewStart, viewEnd, selStart, selEnd;
        friend bool operator==(const Place&, const Place&) = default;
    };
    Place Current() const {
        return {view_->viewStart, view_->viewEnd, view_->selection.start, view_->selection.end};
    }
    // Leaves viewLength alone, so a test can tell whether a read computed it.
    void Set(const Place& p) {
        view_->viewStart = p.viewStart;
        view_->viewEnd = p.viewEnd;
        view_->selection.start = p.selStart;
        view_->selection.end = p.selEnd;
    }

    TempFolder tmp_;
    std::unique_ptr<ViewState> view_;
};

struct WorkspaceCase {
    const char* name;
    std::optional<std::string> file;  // nullopt: no workspace file
    int nstotal;
    int expected[4];  // view start, view end, selection start, selection end
};

TEST_F(WorkspaceFilesTest, SavedPlaceIsRestoredAndClampedToTheSignal) {
    // Four different values, so that a field the read left alone can be told from one it set to 0
    // or to a limit.
    const int kBefore[4] = {11, 22, 3, 4};  // the caller's place before the read
    // An end before its start discards all four numbers: the view becomes 0 to 64000, or up to the
    // last sample of a shorter signal, and the selection covers the whole signal. With 30000
    // samples both end at 29999. Numbers missing at the end of the line leave their fields as they
    // were.
    const WorkspaceCase cases[] = {
        {"no file keeps the caller's place", std::nullopt, 100000, {11, 22, 3, 4}},
        {"another recording's file is ignored", "rec2\n0\t500\t10\t20\n", 100000, {11, 22, 3, 4}},
        {"plain restore", "rec1\n100\t5000\t200\t300\n", 100000, {100, 5000, 200, 300}},
        {"CRLF file", "rec1\r\n100\t5000\t200\t300\r\n", 100000, {100, 5000, 200, 300}},
        {"end before start", "rec1\n1000\t500\t10\t20\n", 100000, {0, 64000, 0, 99999}},
        {"end before start on a short signal",
         "rec1\n1000\t500\t10\t20\n",
         30000,
         {0, 29999, 0, 29999}},
        {"view end beyond the signal", "rec1\n0\t80000\t10\t20\n", 50000, {0, 64000, 10, 20}},
        {"selection end beyond the signal",
         "rec1\n0\t40000\t10\t200000\n",
         50000,
         {0, 40000, 10, 49999}},
        {"selection start beyond the signal",
         "rec1\n0\t40000\t60000\t100\n",
         50000,
         {0, 40000, 0, 100}},
        {"negative selection becomes 0", "rec1\n0\t40000\t-50\t-7\n", 50000, {0, 40000, 0, 0}},
        {"negative view start", "rec1\n-5\t40000\t1\t2\n", 50000, {0, 40000, 1, 2}},
        {"view end 0 becomes the last sample", "rec1\n0\t0\t1\t2\n", 50000, {0, 49999, 1, 2}},
        {"fewer numbers keep the rest", "rec1\n100\t2000\n", 100000, {100, 2000, 3, 4}},
        {"no second line", "rec1\n", 100000, {11, 22, 3, 4}},
        {"name without line end", "rec1", 100000, {11, 22, 3, 4}},
    };
    for (const WorkspaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((tmp_ / "rec1-workspace.txt").c_str());
        if (c.file) tmp_.Write("rec1-workspace.txt", *c.file);
        myFeatExtr[0].nstotal = c.nstotal;
        Set({kBefore[0], kBefore[1], kBefore[2], kBefore[3]});
        // No accepted place gives -1, so this value shows whether the read touched the length.
        view_->viewLength = -1;
        ReadWorkspace(*view_);
        EXPECT_EQ(Current(), (Place{c.expected[0], c.expected[1], c.expected[2], c.expected[3]}));
        // A matching name is enough for the length to be computed anew, even without a second
        // line: the kept place 11 to 22 then gives 11.
        if (c.file && c.file->rfind("rec1", 0) == 0) {
            EXPECT_EQ(view_->viewLength, view_->viewEnd - view_->viewStart);
        } else {
            EXPECT_EQ(view_->viewLength, -1);  // an ignored file changes nothing
        }
    }
}

TEST_F(WorkspaceFilesTest, WrittenPlaceReadsBackUnchanged) {
    Set({1000, 33000, 1500, 2500});
    ASSERT_TRUE(WriteWorkspace(*view_, WorkspaceWriter::kOpenCommand));
    EXPECT_EQ(TempFolder::Read(tmp_ / "rec1-workspace.txt"), "rec1\n1000\t33000\t1500\t2500\n");
    // Wipes the place, so the values found afterwards can only come from the file.
    Set({0, 0, 0, 0});
    ReadWorkspace(*view_);
    EXPECT_EQ(Current(), (Place{1000, 33000, 1500, 2500}));
    EXPECT_EQ(view_->viewLength, 32000);
}

TEST_F(WorkspaceFilesTest, WritersSkipWithoutSignalViewOrName) {
    Set({0, 0, 0, 0});
    EXPECT_FALSE(WriteWorkspace(*view_, WorkspaceWriter::kOpenCommand));  // view end 0
    Set({0, 100, 0, 0});
    myFeatExtr[0].nChannels = 0;
    EXPECT_FALSE(WriteWorkspace(*view_, WorkspaceWriter::kShutdown));
    myFeatExtr[0].nChannels = 2;
    // An empty name stops the writer at shutdown but not the one of the open command, whose file
    // is then called "-workspace.txt" and begins with an empty line.
    myFeatExtr[0].wavBase.clear();
    EXPECT_FALSE(WriteWorkspace(*view_, WorkspaceWriter::kShutdown));
    EXPECT_TRUE(WriteWorkspace(*view_, WorkspaceWriter::kOpenCommand));
    EXPECT_EQ(TempFolder::Read(tmp_ / "-workspace.txt"), "\n0\t100\t0\t0\n");

    myFeatExtr[0].wavDir.clear();
    EXPECT_FALSE(WriteWorkDirectory());
    myFeatExtr[0].wavDir = "/data/rec/";
    ASSERT_TRUE(WriteWorkDirectory());
    EXPECT_EQ(TempFolder::Read(tmp_ / "workspace.txt"), "/data/rec/\n");
    // The writer does not create a missing folder; it reports failure.
    tempDir = tmp_ / "no-such-folder/";
    EXPECT_FALSE(WriteWorkDirectory());
}

TEST_F(WorkspaceFilesTest, WorkDirectoryGetsItsSeparator) {
    // Only the first line counts, and an empty one keeps the old directory. A slash is added
    // unless the path already ends in a slash or a backslash.
    struct Case {
        const char* file;  // nullptr: no file
        const char* expected;
    } cases[] = {
        {nullptr, "/start/"},
        {"", "/start/"},
        {"\n/data/x\n", "/start/"},
        {"/data/rec\n", "/data/rec/"},
        {"/data/rec", "/data/rec/"},  // a last line without line end loses nothing
        {"/data/rec/\r\n", "/data/rec/"},
        {"C:\\data\\rec\\\r\n", "C:\\data\\rec\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "(none)");
        std::remove((tmp_ / "workspace.txt").c_str());
        if (c.file) tmp_.Write("workspace.txt", c.file);
        // Set again for each case, because the read before may have replaced it.
        myFeatExtr[0].wavDir = "/start/";
        ReadWorkDirectory();
        EXPECT_EQ(myFeatExtr[0].wavDir, c.expected);
    }
}

}  // namespace
}  // namespace kelvora
