/*
 * Checks the commands that open microphone-array recordings, from the files on disk to the arrays,
 * source records and panels they leave. Recordings are made by sox as one wave per channel, with a
 * ring geometry and localisation settings in a config folder beside them, and then opened with the
 * dialog skipped or answered by the scripted responder. The arrays read are held in the global
 * myMicArray, and numArrays says how many are in use. Whoever changes that count by hand must
 * release the arrays first, because releasing goes by the count.
 */
#include "view/commands/open_arrays.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/core/room_geometry.h"
#include "array/files/array_recording.h"
#include "view/array_results_fixture.h"
#include "view/commands/view_file_commands.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

using kelvora::testing::OpenWaveTest;

constexpr int kArraysRate = 16000;

class OpenArraysTest : public OpenWaveTest {
  protected:
    void SetUp() override {
        OpenWaveTest::SetUp();
        myMicArray.Construct();
        myBeamformer.Construct();
        // The program's own settings describe a ring of 8 sensors, while WriteRecording puts
        // settings with the matching number of sensors beside each recording.
        program_.Write("config/ring.txt", kelvora::testing::RingGeometryText("ring", 8, 0.1));
        program_.Write("config/config-soundlocalization.txt",
                       kelvora::testing::SettingsText(
                           {{"[sensor geometry]", "ring.txt"}, {"[angle step]", "20"}}));
        // The blank in the name makes every path built from this folder contain one.
        paramDir = data_ / "pa ram/";
        SetDefaultRoomGeometry();
        numReflectorPlanes = 0;
    }
    void TearDown() override {
        // Must come before the base's teardown, which sets numArrays to 0: after that this loop
        // would find nothing to release. The array globals themselves are destroyed last.
        ReleaseHeld();
        OpenWaveTest::TearDown();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }
    // Goes from the last array to the first, dropping the localisation parameters before
    // finalizing each. With no arrays held it does nothing, so it may be called twice.
    static void ReleaseHeld() {
        for (int a = numArrays - 1; a >= 0; --a) {
            myMicArray[a].DeleteSoundLocParams();
            myMicArray[a].FinalizeSoundLoc();
        }
        numArrays = 0;
    }

    // `channels` waves "<base>-cNN.wav" of `seconds` s in `folder` (a sine per channel),
    // with localisation settings of a ring of as many sensors beside them.
    std::string WriteRecording(const std::string& folder, int channels, double seconds,
                               const std::string& base = "rec") {
        data_.Write(folder + "config/ring.txt",
                    kelvora::testing::RingGeometryText("ring", channels, 0.1));
        data_.Write(folder + "config/config-soundlocalization.txt",
                    kelvora::testing::SettingsText(
                        {{"[sensor geometry]", "ring.txt"}, {"[angle step]", "20"}}));
        // Channels count from 1 and get different tones: channel 1 is "rec-c01.wav" at 400 Hz,
        // channel 4 is "rec-c04.wav" at 700 Hz. The path returned is that of the first channel,
        // which stands for the whole recording.
        for (int c = 1; c <= channels; ++c) {
            char name[64];
            std::snprintf(name, sizeof name, "%s-c%02d.wav", base.c_str(), c);
            Sox(folder + name, "synth " + std::to_string(seconds) + " sine " +
                                   std::to_string(300 + 100 * c) + " vol 0.3");
        }
        return data_ / (folder + base + "-c01.wav");
    }

    // Loads the recording once and stores results for it (`counts` sources per block).
    void StoreResults(const std::string& path, const std::vector<int>& counts) {
        std::string p = path;
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_GT(ReadMicArrayFiles(p, 0, 0, -1, paramDir), 0);
        // The array was read directly and not by a command, so the count is set here for the
        // writer and for ReleaseHeld.
        numArrays = 1;
        ASSERT_EQ(kelvora::testing::WriteStoredArrayResults(0, paramDir, counts), 0);
        ReleaseHeld();
    }

    // With noFileDialog set, the command takes the path from dlgFilePath. It is reset afterwards
    // so that later commands ask again.
    void Open(const std::string& path) {
        dlgFilePath = path;
        view->noFileDialog = 1;
        OnOpenMicArrayFile(*view);
        view->noFileDialog = 0;
    }
};

TEST_F(OpenArraysTest, AFourChannelRecordingWithStoredResultsGivesOneRecordPerSource) {
    const std::string path = WriteRecording("four/", 4, 1.0);
    const std::vector<int> counts = {1, 2, 0, 1, 3};
    StoreResults(path, counts);

    Open(path);
    EXPECT_EQ(numArrays, 1);
    EXPECT_EQ(view->showDetectedSources, 1);
    EXPECT_EQ(view->showMusicSpectrogram, 1);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showDirectionLines, 1);
    EXPECT_EQ(view->showMaskedSpectrogram, 0);
    // The recording may have fewer blocks than there are counts, so only counts of existing blocks
    // are summed; with all five the sum is 1 + 2 + 0 + 1 + 3 = 7.
    const int blocks = myMicArray[0].nstotal / myMicArray[0].BLOCK_LENGTH;
    int expected = 0;
    for (int b = 0; b < blocks && b < static_cast<int>(counts.size()); ++b) expected += counts[b];
    EXPECT_EQ(myAudioTracker->numSoundLocRecords, expected);
    // Block 0 has one source, so record 1 is the first source of block 1. The hundreds of the
    // stored azimuth carry the block number, and block 1 begins at packet 10.
    EXPECT_EQ(myAudioTracker->soundLocRecords[1].azimuth / 100, 1);  // a source of block 1
    EXPECT_EQ(myAudioTracker->soundLocRecords[1].packetIndex, 10);
    EXPECT_EQ(dlgFilePath, data_ / "four/rec-c01.wav");

    // Read again as the continuation of itself: the records are appended.
    view->continuationMode = CKelvoraView::kContinueNext;
    Open(path);
    view->continuationMode = CKelvoraView::kNotContinued;
    EXPECT_EQ(myAudioTracker->numSoundLocRecords, 2 * expected);
    EXPECT_GE(static_cast<int>(myAudioTracker->soundLocRecords.size()), 2 * expected);
}

// Parameter loading is switched on, yet only the three-channel recording starts it; five channels
// show the room instead.
TEST_F(OpenArraysTest, ThreeChannelsShowTheMaskedSpectrogramAndFiveStartNoLoading) {
    Configure("[load parameters]\n1\n");
    Open(WriteRecording("three/", 3, 0.5));
    EXPECT_EQ(numArrays, 1);
    EXPECT_EQ(view->showRoom, 0);
    EXPECT_EQ(view->showDirectionLines, 0);
    EXPECT_EQ(view->showMaskedSpectrogram, 1);
    EXPECT_NE(view->loadThread, 0u);
    // The loaders are joined and the handles zeroed, so a zero after the next opening proves that
    // it started no loader.
    JoinWorker(view->loadThread);
    JoinWorker(view->loadThread2);
    view->loadThread = view->loadThread2 = 0;

    Open(WriteRecording("five/", 5, 0.5));
    EXPECT_EQ(myMicArray[0].N_arraysignals, 5);
    EXPECT_EQ(view->loadThread, 0u);
    EXPECT_EQ(view->showRoom, 1);
}

// The recording has 21 s, or 336000 samples. The view stops at 320000 while the selection reaches
// the end. With a tier open, the view's limits stay as the user left them.
TEST_F(OpenArraysTest, NoTierLimitsTheViewToTwentySecondsAndAnOpenTierKeepsIt) {
    const std::string path = WriteRecording("long/", 4, 21.0);
    Open(path);
    EXPECT_EQ(view->viewStart, 0);
    EXPECT_EQ(view->viewEnd, 20 * kArraysRate);
    EXPECT_EQ(view->selection.end, 21 * kArraysRate);

    MakeTier(0, "rec-c01", data_ / "long/");
    nLabelTiers = 1;
    view->viewStart = 100;
    view->viewEnd = 5000;
    view->continuationMode = CKelvoraView::kContinueNext;  // keeps the tier
    Open(path);
    view->continuationMode = CKelvoraView::kNotContinued;
    EXPECT_EQ(view->viewStart, 100);
    EXPECT_EQ(view->viewEnd, 5000);
}

TEST_F(OpenArraysTest, RoomFilesOfTheRecordingWinOverTheProgramsAndAMissingArrayIsReported) {
    program_.Write("config/roomgeometry.txt", "-9 -9 0\n-9 9 0\n9 9 9\n9 -9 0\n");
    const std::string path = WriteRecording("room/", 4, 0.5);
    // At first only the program's room file exists, so its -9 is used; once the recording has its
    // own, -1 wins.
    Open(path);
    EXPECT_EQ(roomX[0], -9);
    data_.Write("room/config/roomgeometry.txt", "-1 -2 0\n-1 2 0\n1 2 3\n1 -2 0\n");
    Open(path);
    EXPECT_EQ(roomX[0], -1);
    EXPECT_EQ(roomZ[2], 3);

    // The responder keeps its questions for the whole test, so only the growth by one is checked.
    const size_t asked = responder.Questions().size();
    Open(data_ / "none/rec-c01.wav");
    ASSERT_EQ(responder.Questions().size(), asked + 1);
    EXPECT_EQ(responder.Questions().back().text,
              "Can't open mic array files. Check [sensor geometry] configuration!");
    EXPECT_EQ(numArrays, 0);
}

// Round 0 opens a wave, round 1 the other data command. DeleteSoundLocParams returning -1 shows
// that nothing was left to release in either array.
TEST_F(OpenArraysTest, OpeningAWaveOrVarmolenDataReleasesEveryArrayTheLastFirst) {
    const std::string path = WriteRecording("two/", 4, 0.5);
    for (int round = 0; round < 2; ++round) {
        Open(path);
        std::string second = path;
        ASSERT_GT(ReadMicArrayFiles(second, 1, 0, -1, paramDir), 0);
        numArrays = 2;
        if (round == 0) {
            OpenWithoutDialog(Sox("speech.wav", "synth 0.5 sine 440"));
        } else {
            const FileCommandWorkers saved = GetFileCommandWorkers();
            FileCommandWorkers w = saved;
            // Replaced by stubs because only the release before the dialog matters here. The
            // workers are shared by the program, so the saved ones are put back.
            w.openAvVadData = [](const std::string&) {};
            w.closeLabel = [](CKelvoraView& v) { v.OnCloseLabel(); };
            SetFileCommandWorkers(w);
            OnOpenAvData(*view);  // the dialog is cancelled after the arrays went
            SetFileCommandWorkers(saved);
        }
        EXPECT_EQ(numArrays, 0) << round;
        for (int a = 0; a < 2; ++a) {
            EXPECT_EQ(myMicArray[a].DeleteSoundLocParams(), -1) << round << a;
        }
    }
}

// After each recording the next dialog proposes the folder of the following array, array03 to
// array04 to array05, with the same date. The proposed name is cut to the minute, so a partner
// started a second later, 10:15:31 after 10:15:30, still matches. Cancelling ends the series and
// keeps the two arrays read so far.
TEST_F(OpenArraysTest, MultipleArraysFollowThePartnerFoldersUntilTheUserCancels) {
    const std::string stamp = "20240102-101530-123";
    const std::string first = WriteRecording("array03/20240102/", 4, 0.5, stamp);
    const std::string second = WriteRecording("array04/20240102/", 4, 0.5, "20240102-101531-000");
    responder.AnswerFile(first);
    responder.AnswerFile(second);
    responder.AnswerCancel();
    OnOpenMultipleMicArrays(*view);

    const std::vector<ui::Question> q = responder.Questions();
    ASSERT_GE(q.size(), 3u);
    EXPECT_EQ(q[1].initialFolder, data_ / "array04/20240102/");
    EXPECT_EQ(q[1].initialName, "20240102-1015*-c01*");
    EXPECT_EQ(q[2].initialFolder, data_ / "array05/20240102/");
    EXPECT_EQ(numArrays, 2);
    EXPECT_EQ(view->showSpectrogram, 2);
    EXPECT_EQ(view->showRoom, 1);
    EXPECT_EQ(view->showDirectionLines, 1);
    EXPECT_EQ(view->viewEnd, myFeatExtr[0].nstotal);
}

}  // namespace
}  // namespace kelvora
