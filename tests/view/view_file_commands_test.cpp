/*
 * Runs the view's file commands through a real frame window, with a scripted responder answering
 * their dialogs and replaceable workers standing in for the file readers. A test queues its
 * answers, routes a command, then compares what the workers logged with the record, tier and view
 * state left behind. The commands work on globals such as record 0, the label tiers, `tempDir` and
 * `dlgFilePath`, so the fixtures redirect or reset these around a test. Two plain helpers, the
 * path splitter and the workspace clamp, are checked first with tables of cases.
 */
#include "view/commands/view_file_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "base/ui_codes.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "view/view_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::ViewTest;

// The cut falls at the "-audio.raw" ending, not at the first dash: "/rec/s-1-audio.raw" keeps
// "s-1". A name without that ending leaves just its folder, so "/rec/a.raw" gives the base path
// "/rec/" and an empty name. A path with no folder gets "./" as its folder.
TEST(VarmolenPath, IsCutToItsBasePathAndSplitIntoFolderAndName) {
    struct Case {
        const char* chosen;
        const char* basePath;
        const char* wavBase;
        const char* wavDir;
    } cases[] = {
        {"/rec/a-audio.raw", "/rec/a", "a", "/rec/"},
        {"/rec/a.raw", "/rec/", "", "/rec/"},
        {"a-audio.raw", "a", "a", "./"},
        {"D:\\rec\\a-audio.raw", "D:\\rec\\a", "a", "D:\\rec\\"},
        {"/rec/s-1-audio.raw", "/rec/s-1", "s-1", "/rec/"},
        {"", "", "", "./"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        VarmolenPaths p = SplitVarmolenPath(c.chosen);
        EXPECT_EQ(p.basePath, c.basePath);
        EXPECT_EQ(p.wavBase, c.wavBase);
        EXPECT_EQ(p.wavDir, c.wavDir);
    }
}

// Out-of-range values are not simply cut to the nearest bound. With 1000 samples a start of 1001
// goes back to 0, a selection end of 1001 becomes 999, the last sample, and a view end of 1000 is
// kept because it may equal the length.
TEST(VarmolenWorkspace, ClampsEachValueToTheSignal) {
    struct Case {
        int in[4];  // view start, view end, selection start, selection end
        int out[4];
    } cases[] = {
        {{10, 500, 20, 30}, {10, 500, 20, 30}},
        {{0, 0, 0, 0}, {0, 1000, 0, 0}},  // a view end of 0 is the whole signal
        {{0, -3, 0, 0}, {0, 1000, 0, 0}},
        {{0, 1001, 0, 0}, {0, 64000, 0, 0}},  // beyond the signal
        {{1001, 1000, 1001, 1001}, {0, 1000, 0, 999}},
        {{-5, 900, -7, -2}, {0, 900, 0, 0}},   // nothing negative remains
        {{800, 100, 0, 0}, {800, 100, 0, 0}},  // an end before the start stays
    };
    for (const Case& c : cases) {
        // The clamp changes its first four arguments in place, so it gets a copy and the constant
        // row stays usable for the failure message.
        int v[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        ClampVarmolenWorkspace(v[0], v[1], v[2], v[3], 1000);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[k], c.out[k]) << c.in[0] << " " << c.in[1] << " " << k;
    }
}

class FileCommandsTest : public ViewTest {
  protected:
    // The base set-up must come first: it makes the frame and the view, and the view reads its
    // configuration then. `tempDir` is saved and redirected only after that, so a later command
    // looks for workspace files in `temp`.
    void SetUp() override {
        ViewTest::SetUp();
        ui::InstallResponder(&responder);
        savedTempDir_ = tempDir;
        // Shifting label times moves the process into the chosen folder, which is a temporary one,
        // so the starting folder is kept for the tear-down.
        savedCwd_ = std::filesystem::current_path();
        tempDir = temp.Path();
    }
    // The order matters. The workers go first, because their lambdas may refer to locals of a test
    // body that has already ended. The tiers and record 0 are emptied before the base tear-down
    // destroys the view, since a view that still has a recording open writes a workspace file on
    // leaving.
    void TearDown() override {
        ui::InstallResponder(nullptr);
        SetFileCommandWorkers({});
        tempDir = savedTempDir_;
        std::filesystem::current_path(savedCwd_);
        for (int t = 0; t < 2; ++t) labelTiers[t] = LabelTier{};
        nLabelTiers = 0;
        curLabelTier = 0;
        FeatExtr& rec = myFeatExtr[0];
        rec.nChannels = 0;
        rec.nstotal = 0;
        rec.nframes = 0;
        rec.wavBase.clear();
        rec.wavDir.clear();
        ViewTest::TearDown();
    }

    // A varmolen recording "a" in `recording`: its segment labels, the last
    // of which ends at 0.
    void WriteSegmentLabels() {
        LabelTier tier;
        tier.CreateNew("a", recording.Path(), 0.0, 10);
        tier.InsertLabel(0.5f, 1.0f, 0, "a");
        tier.InsertLabel(1.5f, 2.0f, 1, "a");
        // A third row of 0 to 0, which the command is expected to drop: three rows are written
        // here and two are counted after opening.
        tier.InsertLabel(0.0f, 0.0f, 2, "a");
        std::string path = recording.Path() + "a-segm";
        // A fatal assertion in a helper leaves just the helper, so a failed write is reported here
        // while the calling test goes on without the file.
        ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    }

    // Workers whose audio reader fills record 0 with n samples and whose
    // label closer records the tiers it closed.
    FileCommandWorkers AvWorkers(int n) {
        FileCommandWorkers w;
        // Stands for a successful read: one channel, n samples and one frame per 160 samples, so
        // 16000 samples give 100 frames. The command judges by these fields of record 0 whether
        // there is audio.
        w.openAvVadData = [this, n](const std::string& base) {
            opened.push_back(base);
            myFeatExtr[0].nChannels = 1;
            myFeatExtr[0].nstotal = n;
            myFeatExtr[0].nframes = n / 160;
        };
        // The tier to close is taken from `curLabelTier`, which the command sets before the call.
        // Counting `nLabelTiers` down is part of the worker's duty here; the contents of the tier
        // are left as they are.
        w.closeLabel = [this](CKelvoraView&) {
            closed.push_back(curLabelTier);
            --nLabelTiers;
        };
        return w;
    }

    ui::ScriptedResponder responder;
    TempFolder temp;       // tempDir
    TempFolder recording;  // the varmolen files
    // The audio file the dialog offers.
    std::string AudioFile() { return recording.Write("a-audio.raw", std::string(64, '\0')); }

    // Base paths handed to the audio reader, in call order.
    std::vector<std::string> opened;
    // Tier indices in the order they were closed.
    std::vector<int> closed;
    std::string savedTempDir_;
    std::filesystem::path savedCwd_;
};

// A disabled command must also do nothing when it is routed directly, which is why the empty
// question list is checked before the workers are installed.
TEST_F(FileCommandsTest, CommandsStayDisabledUntilTheirWorkersAreInstalled) {
    const int ids[3] = {kIdShiftLabelTimes, kIdOpenAvData, kIdReadRoomGeometry};
    for (int id : ids) EXPECT_FALSE(frame->QueryCommand(id).enabled) << id;
    for (int id : ids) frame->RouteCommand(id);
    EXPECT_TRUE(responder.Questions().empty());  // no dialog was shown

    FileCommandWorkers w = AvWorkers(100);
    w.shiftLabelTimesFromList = [](BatchJob&) { return 0; };
    // One lambda serves both readers. The room command needs these two and the pose worker set
    // below.
    w.readRoomGeometry = w.readRoomSensors = [](const std::string&) { return 0; };
    w.applyRoomSensorPoses = [] { return 0; };
    SetFileCommandWorkers(w);
    for (int id : ids) EXPECT_TRUE(frame->QueryCommand(id).enabled) << id;
}

// In the workspace text the first line names the recording and the second holds view start, view
// end, selection start and selection end. In the first case 10, 0, -5, 20 becomes 10, 16000, 0,
// 20. A file naming "b" is ignored, so view and selection cover the whole signal.
TEST_F(FileCommandsTest, OpenAvDataOpensTheRecordingItsSegmentTierAndItsWorkspace) {
    WriteSegmentLabels();
    constexpr int n = 16000;
    struct Case {
        const char* workspace;
        int viewStart, viewEnd, selStart, selEnd;
    } cases[] = {
        {"a\n10\t0\t-5\t20\n", 10, n, 0, 20},             // view end 0: the whole signal
        {"a\n0\t99999\t3\t99999\n", 0, 64000, 3, n - 1},  // beyond the signal
        {"b\n10\t20\t30\t40\n", 0, n, 0, n},              // another recording's file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.workspace);
        temp.Write("a-workspace.txt", c.workspace);
        myFeatExtr[0].nChannels = 0;  // nothing open: no workspace is written on leaving
        SetFileCommandWorkers(AvWorkers(n));
        opened.clear();
        closed.clear();
        // Two tiers count as open and the view fields get values that differ from the expected
        // ones, so a step the command leaves out shows up in the checks below.
        nLabelTiers = 2;
        view->tierPanelCount = 0;
        view->selectedSegment = 5;
        view->loadParameters = 0;
        view->showAvData = 0;
        responder.AnswerFile(AudioFile());
        ASSERT_TRUE(frame->RouteCommand(kIdOpenAvData));

        // Tiers are closed from the last to the first, so the indices of those still open stay
        // valid.
        EXPECT_EQ(closed, (std::vector<int>{1, 0}));
        const std::string base = recording.Path() + "a";
        EXPECT_EQ(opened, std::vector<std::string>{base});
        EXPECT_EQ(myFeatExtr[0].wavBase, "a");
        EXPECT_EQ(myFeatExtr[0].wavDir, recording.Path());

        // The segment tier without its closing row ending at 0.
        ASSERT_EQ(nLabelTiers, 1);
        EXPECT_EQ(curLabelTier, 0);
        EXPECT_EQ(labelTiers[0].nLabels, 2);
        EXPECT_EQ(labelTiers[0].labelFolder, recording.Path());
        EXPECT_EQ(view->tierPanelCount, 1);
        EXPECT_EQ(view->showEditPanels, 1);
        EXPECT_EQ(view->selectedSegment, kNoSegment);

        EXPECT_EQ(view->viewStart, c.viewStart);
        EXPECT_EQ(view->viewEnd, c.viewEnd);
        EXPECT_EQ(view->selection.start, c.selStart);
        EXPECT_EQ(view->selection.end, c.selEnd);
        // The mark end is the signal's length in each case, even where the workspace sets a
        // shorter selection.
        EXPECT_EQ(view->selection.markEnd, n);

        EXPECT_EQ(view->PanelSpin(1402).GetPos(), 81);
        EXPECT_EQ(view->showAvData, 1);
        // The sum is 4 when each of these 0/1 switches has been turned on.
        EXPECT_EQ(
            view->showWaveform + view->showLabelTiers + view->showSpectrogram + view->showFrame, 4);
        EXPECT_EQ(view->paintReason, kPaintAfterLayout);
        // The fake closer does not empty a tier, so the labels are dropped here before the next
        // case reads them again.
        labelTiers[0] = LabelTier{};
    }
}

TEST_F(FileCommandsTest, OpenAvDataStartsLoadingTheParameters) {
    SetFileCommandWorkers(AvWorkers(3200));
    view->loadParameters = 1;
    responder.AnswerFile(AudioFile());
    ASSERT_TRUE(frame->RouteCommand(kIdOpenAvData));
    EXPECT_NE(view->loadThread, 0u);
    // The loader works in the background on the recording, so it is joined before the test ends
    // and record 0 is reset.
    JoinWorker(view->loadThread);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "Loading parameters...");
    EXPECT_EQ(nLabelTiers, 0);  // no "-segm.ctr" file
}

TEST_F(FileCommandsTest, OpenAvDataCancelledOrWithoutAudioStillLetsTheOldRecordingGo) {
    SetFileCommandWorkers(AvWorkers(0));
    nLabelTiers = 1;
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdOpenAvData));
    // The old tier is closed although the dialog was cancelled, so closing comes before the
    // question and cancelling does not bring the tier back.
    EXPECT_EQ(closed, std::vector<int>{0});
    EXPECT_TRUE(opened.empty());

    FileCommandWorkers w = AvWorkers(0);
    // Logs the path but leaves record 0 without channels. The reader from `AvWorkers(0)` would not
    // do, as it sets one channel even for zero samples.
    w.openAvVadData = [this](const std::string& base) { opened.push_back(base); };
    SetFileCommandWorkers(w);
    // An arbitrary mark: a layout would replace it with `kPaintAfterLayout`.
    view->paintReason = 5;
    responder.AnswerFile(AudioFile());
    ASSERT_TRUE(frame->RouteCommand(kIdOpenAvData));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(frame->GetWindowText(), recording.Path() + "a");  // the title names the base path
    EXPECT_EQ(view->paintReason, 5);                            // no audio: nothing is laid out
    EXPECT_EQ(view->showAvData, 0);
}

TEST_F(FileCommandsTest, OpenAvDataWaitsUntilNoThreadWorksOnRecordZero) {
    SetFileCommandWorkers(AvWorkers(3200));
    nLabelTiers = 1;
    myFeatExtr[0].busy = 1;
    EXPECT_FALSE(frame->QueryCommand(kIdOpenAvData).enabled);
    frame->RouteCommand(kIdOpenAvData);
    EXPECT_TRUE(closed.empty());
    EXPECT_TRUE(responder.Questions().empty());
    // Besides testing that the command comes back, this frees the record for later tests; the
    // tear-down does not reset `busy`.
    myFeatExtr[0].busy = 0;
    EXPECT_TRUE(frame->QueryCommand(kIdOpenAvData).enabled);
}

TEST_F(FileCommandsTest, ReadRoomGeometryShowsTheRoomOnlyWhenBothFilesWereChosen) {
    std::vector<std::string> read;
    FileCommandWorkers w;
    w.readRoomGeometry = [&](const std::string& p) {
        read.push_back("geometry " + p);
        return 0;
    };
    w.readRoomSensors = [&](const std::string& p) {
        read.push_back("sensors " + p);
        return 0;
    };
    w.applyRoomSensorPoses = [&] {
        // Logs `dlgFilePath` at the moment of the call, which shows that the poses are applied
        // while it still names the sensor file from the second dialog.
        read.push_back("poses " + dlgFilePath);
        return 0;
    };
    SetFileCommandWorkers(w);
    const std::string config = program_.Path() + "config/";
    program_.Write("config/roomgeometry1.txt", "0 0 0\n");
    program_.Write("config/roomsensors1.txt", "1\t0\t0\t0\t0\t0\t0\n");

    view->showRoom = 0;
    responder.AnswerFile(config + "roomgeometry1.txt");
    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdReadRoomGeometry));
    // The geometry is read even though the second dialog is cancelled; the poses and the room
    // display are what need both files.
    EXPECT_EQ(read, std::vector<std::string>{"geometry " + config + "roomgeometry1.txt"});
    EXPECT_EQ(view->showRoom, 0);
    std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].initialFolder, config);
    EXPECT_EQ(asked[0].initialName, "roomgeometry*.txt");
    EXPECT_EQ(asked[1].initialName, "roomsensors*.txt");
    EXPECT_EQ(asked[1].filter, "room sensors (*.txt)|*.TXT;|All files(*,*)|*.*||");

    read.clear();
    responder.AnswerFile(config + "roomgeometry1.txt");
    responder.AnswerFile(config + "roomsensors1.txt");
    ASSERT_TRUE(frame->RouteCommand(kIdReadRoomGeometry));
    EXPECT_EQ(read, (std::vector<std::string>{"geometry " + config + "roomgeometry1.txt",
                                              "sensors " + config + "roomsensors1.txt",
                                              "poses " + config + "roomsensors1.txt"}));
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->paintReason, kPaintAfterLayout);
    view->showRoom = 0;
}

// The tracker's sensor table with arrays 2 and 5 placed, and a configuration
// copy in `copyDir`; the table goes back to empty when the test ends.
class SaveSensorPositionTest : public FileCommandsTest {
  protected:
    void SetUp() override {
        FileCommandsTest::SetUp();
        // Must be asked before `Construct`, so that the tear-down destroys the tracker only if
        // this fixture made it.
        builtTracker_ = !myAudioTracker.Exists();
        myAudioTracker.Construct();
        AudioTracker& t = *myAudioTracker;
        t.AllocBuffers();
        // The 90 is the first angle in the struct but lands in the last column, rot_z, of the
        // saved table: "2 100 200 1100 0.0 0.0 90.0".
        t.roomSensors[0] = RoomSensor{2, 100, 200, 1100, 90.0f, 0.0f, 0.0f, 0};
        t.roomSensors[1] = RoomSensor{5, -100, 0, 900, 0.0f, 0.0f, 0.0f, 0};
        t.numRoomSensors = 2;
        t.configCopyDir = copyDir.Path();
    }
    void TearDown() override {
        // The buffers and the copy folder are cleared while the tracker still exists, as it may be
        // destroyed on the next step.
        myAudioTracker->FreeBuffers();
        myAudioTracker->configCopyDir.clear();
        if (builtTracker_) myAudioTracker.Destroy();
        FileCommandsTest::TearDown();
    }
    TempFolder copyDir;
    bool builtTracker_ = false;
};

TEST_F(SaveSensorPositionTest, NothingIsAskedWhileNoArrayIsPlaced) {
    myAudioTracker->numRoomSensors = 0;
    // The command stays enabled with no array placed; it checks the count itself when it runs and
    // returns before a dialog.
    EXPECT_TRUE(frame->QueryCommand(kIdSaveSensorPosition).enabled);
    ASSERT_TRUE(frame->RouteCommand(kIdSaveSensorPosition));
    EXPECT_TRUE(responder.Questions().empty());
}

TEST_F(SaveSensorPositionTest, TheSecondDialogComesAfterACancelledFirst) {
    const std::string second = copyDir / "roomsensors.txt";
    responder.AnswerCancel();
    responder.AnswerFile(second);
    ASSERT_TRUE(frame->RouteCommand(kIdSaveSensorPosition));
    const std::vector<ui::Question> asked = responder.Questions();
    ASSERT_EQ(asked.size(), 2u);
    for (const ui::Question& q : asked) {
        EXPECT_EQ(q.kind, ui::Question::Kind::kFileSave);
        EXPECT_EQ(q.filter, "sensor file (*.txt)|*.TXT|All files(*,*)|*.*||");
        EXPECT_EQ(q.initialName, "roomsensors.txt");
    }
    EXPECT_EQ(asked[0].initialFolder, program_.Path() + "config/");
    EXPECT_EQ(asked[1].initialFolder, copyDir.Path());
    // The cancelled dialog must not leave a file under its suggested name.
    EXPECT_FALSE(std::filesystem::exists(program_.Path() + "config/roomsensors.txt"));
    EXPECT_EQ(TempFolder::Read(second),
              "# sensorId, x[mm], y[mm], z[mm], rot_x[deg], rot_y[deg], rot_z[deg]\n"
              "2\t100\t200\t1100\t0.0\t0.0\t90.0\n"
              "5\t-100\t0\t900\t0.0\t0.0\t0.0\n");
    EXPECT_EQ(dlgFilePath, second);
}

TEST_F(SaveSensorPositionTest, TwoAnsweredDialogsWriteTwoEqualTables) {
    // The row table gets its full size, but `numRoomSensorRows` limits what counts to the first
    // two. Id 9 has no placed array and is kept; id 5 has one, so its row 5, 7, 7, 7 gives way to
    // the placed position. The saved order is 2, 5, 9.
    myAudioTracker->roomSensorRows.assign(kTrackerRoomSensors, RoomSensor{});
    myAudioTracker->roomSensorRows[0] = RoomSensor{9, 1, 2, 3, 0.0f, 0.0f, 0.0f, 0};
    myAudioTracker->roomSensorRows[1] = RoomSensor{5, 7, 7, 7, 0.0f, 0.0f, 0.0f, 0};
    myAudioTracker->numRoomSensorRows = 2;
    TempFolder chosen;
    responder.AnswerFile(chosen / "first.txt");
    responder.AnswerFile(chosen / "second.txt");
    ASSERT_TRUE(frame->RouteCommand(kIdSaveSensorPosition));
    const std::string first = TempFolder::Read(chosen / "first.txt");
    EXPECT_EQ(first, TempFolder::Read(chosen / "second.txt"));
    // The placed arrays first, then the row that no array has.
    EXPECT_NE(first.find("2\t100\t200\t1100\t0.0\t0.0\t90.0\n5\t-100\t0\t900\t0.0\t0.0\t0.0\n"
                         "9\t1\t2\t3\t0.0\t0.0\t0.0\n"),
              std::string::npos);
    EXPECT_EQ(first.find("5\t7\t7\t7"), std::string::npos);
}

TEST_F(FileCommandsTest, ShiftLabelTimesReadsTheListFromTheChosenFolder) {
    TempFolder lists;
    lists.Write("x-labeltimeshift.txt", "a.ctr\t0\t1\n");
    std::vector<std::string> calls;
    FileCommandWorkers w;
    w.shiftLabelTimesFromList = [&](BatchJob& job) {
        // The worker gets a bare file name, which resolves only because the command has already
        // made the chosen folder the current one.
        EXPECT_EQ(job.list, dlgFilePath);
        calls.push_back(dlgFilePath);
        EXPECT_TRUE(std::filesystem::exists(dlgFilePath));  // relative to the current folder
        return 0;
    };
    SetFileCommandWorkers(w);
    responder.AnswerFile(lists.Path() + "x-labeltimeshift.txt");
    ASSERT_TRUE(frame->RouteCommand(kIdShiftLabelTimes));
    EXPECT_EQ(calls, std::vector<std::string>{"x-labeltimeshift.txt"});

    responder.AnswerCancel();
    ASSERT_TRUE(frame->RouteCommand(kIdShiftLabelTimes));
    // Still the one call from before: a cancelled dialog does not reach the worker.
    EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace kelvora
