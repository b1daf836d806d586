// The wave, raw, text and angle exports of the view.
#include "view/commands/export_commands.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "view/export_fixture.h"

namespace kelvora {
namespace {

using testing::TempFolder;
using testing::WaveFileSamples;

class ExportCommandsTest : public testing::ExportViewTest {
  protected:
    std::vector<std::string> Lines(const std::string& path) {
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // Both ends are included, as in the selection waves it is compared with.
    static std::vector<int16_t> Ramp(int from, int to) {
        std::vector<int16_t> v;
        for (int i = from; i <= to; ++i) v.push_back(static_cast<int16_t>(i));
        return v;
    }
};

TEST_F(ExportCommandsTest, SelectionWaveProposesItsTimesInTheSignalsFolderAndWritesTheSelection) {
    // The remainder keeps the values within 16 bits, and below 30000 each sample equals its own
    // index, so the file shows which part was written.
    Signal(0, 32000, [](int i) { return i % 30000; });
    // Differs from the folder of the signal, so the check of the proposed folder can tell the two
    // apart.
    myFeatExtr[0].wavOutDir = "/elsewhere/";
    view->selection.start = 8000;  // 0.5 s
    view->selection.end = 20000;   // 1.25 s
    int ignoredWhileAsking = -1;
    // The hook runs while the question is being asked, the only moment at which inFileDialog is
    // expected to be 1.
    responder.SetRecordHook([&](const ui::Question&) { ignoredWhileAsking = view->inFileDialog; });
    responder.AnswerFile(tmp / "sel.wav");
    Command(kIdSaveSelectionWav);

    ASSERT_EQ(responder.Questions().size(), 1u);
    const ui::Question q = responder.Questions()[0];
    EXPECT_EQ(q.kind, ui::Question::Kind::kFileSave);
    EXPECT_EQ(q.initialName, "rec-0.500-1.250.wav");
    EXPECT_EQ(q.initialFolder, tmp.Path());
    EXPECT_EQ(q.filter, "wav file (*.wav)|*.WAV|All files(*,*)|*.*||");
    EXPECT_EQ(ignoredWhileAsking, 1);
    EXPECT_EQ(view->inFileDialog, 0);
    EXPECT_EQ(myFeatExtr[0].wavOutDir, tmp.Path());  // the folder copy stays
    // The sample at selection.end is written too: 20000 - 8000 + 1 = 12001 samples.
    EXPECT_EQ(WaveFileSamples(tmp / "sel.wav"), Ramp(8000, 20000));
}

TEST_F(ExportCommandsTest, CancelledDialogWritesNothingButKeepsTheFolderCopy) {
    Signal(0, 1600, [](int i) { return i; });
    responder.AnswerCancel();
    Command(kIdSaveWav);
    // The folder is copied before the dialog opens, so cancelling does not undo it.
    EXPECT_EQ(myFeatExtr[0].wavOutDir, tmp.Path());
    EXPECT_FALSE(std::filesystem::exists(tmp / "rec-s.wav"));
}

TEST_F(ExportCommandsTest, WholeWaveAndToolbarButtonWriteTheCurrentSignal) {
    // The two signals differ in length, so the 800 samples read back below identify the second
    // one.
    Signal(0, 1600, [](int i) { return i; });
    Signal(
        1, 800, [](int i) { return -i; }, "second");
    nSignal = 2;
    for (int id : {kIdSaveWav, kIdSaveCurrentWave}) {
        responder.AnswerFile(tmp / ("whole" + std::to_string(id) + ".wav"));
        Command(id);
        EXPECT_EQ(responder.Questions().back().initialName, "second-s.wav");
        EXPECT_EQ(WaveFileSamples(tmp / ("whole" + std::to_string(id) + ".wav")).size(), 800u);
    }
}

TEST_F(ExportCommandsTest, StereoRightChannelIsTheSecondSignalOrElseTheSecondChannel) {
    FeatExtr& rec = Signal(0, 100, [](int i) { return i; });
    // While there is only one signal the right channel comes from samples2; values from 1000 up
    // tell it from the left.
    for (int i = 0; i < 100; ++i) rec.samples2[i] = static_cast<int16_t>(1000 + i);
    view->selection.start = 10;
    view->selection.end = 11;
    responder.AnswerFile(tmp / "a.wav");
    Command(kIdSaveSelectionWavStereo);
    EXPECT_EQ(responder.Questions().back().initialName, "rec-sel.wav");
    // The samples alternate left and right, and both ends of the selection are included.
    EXPECT_EQ(WaveFileSamples(tmp / "a.wav"), (std::vector<int16_t>{10, 1010, 11, 1011}));

    Signal(
        1, 100, [](int i) { return -i; }, "other");
    responder.AnswerFile(tmp / "b.wav");
    Command(kIdSaveSelectionWavStereo);
    // With a second signal present its samples take the right side, and samples2 of the first is
    // no longer used.
    EXPECT_EQ(WaveFileSamples(tmp / "b.wav"), (std::vector<int16_t>{10, -10, 11, -11}));

    responder.AnswerFile(tmp / "c.wav");
    Command(kIdSaveWaveStereo);
    EXPECT_EQ(responder.Questions().back().filter,
              "stereo wav file (*.wav)|*.WAV|All files(*,*)|*.*||");
    // 100 samples on each of the two sides.
    EXPECT_EQ(WaveFileSamples(tmp / "c.wav").size(), 200u);
}

TEST_F(ExportCommandsTest, ArraySelectionWritesEveryChannelAndLeavesTheLastInRecordZero) {
    // Record 0 shorter than the array: it grows to hold a channel.
    Signal(0, 100, [](int) { return 0; });
    myMicArray.Construct();
    numArrays = 1;
    MicArray& array = myMicArray[0];
    array.N_arraysignals = 4;
    array.nstotal = 3000;
    array.signals.assign(4, std::vector<int16_t>(3000));
    for (int c = 0; c < 4; ++c) {
        // The thousands give the channel and the remainder depends on the position, so a swapped
        // channel or a shifted start would both show.
        for (int i = 0; i < 3000; ++i)
            array.signals[c][i] = static_cast<int16_t>(1000 * (c + 1) + i % 7);
    }
    view->selection.markStart = 1600;  // 0.1 s
    view->selection.markEnd = 2400;    // 0.15 s
    // The name is given without an extension; the channel number and ".wav" are added for each
    // file.
    responder.AnswerFile(tmp / "arr");
    Command(kIdSaveArraySelectionWav);
    EXPECT_EQ(responder.Questions().back().initialName, "rec-0.100-0.150");
    for (int c = 1; c <= 4; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "arr-c%02d.wav", c);
        const std::vector<int16_t> v = WaveFileSamples(tmp / name);
        // Both marks are included: 2400 - 1600 + 1 = 801.
        ASSERT_EQ(v.size(), 801u) << name;
        // 1600 % 7 is 4, so the files start with 1004, 2004, 3004 and 4004.
        EXPECT_EQ(v[0], 1000 * c + 1600 % 7) << name;
    }
    // The channels pass through the samples of record 0, which keep the fourth: 4000 + 2999 % 7 =
    // 4003. Index 2999 exists only because the record grew from its 100 samples.
    EXPECT_EQ(myFeatExtr[0].samples[2999], 4000 + 2999 % 7);
}

TEST_F(ExportCommandsTest, RawExportsWriteBigEndianSamples) {
    Signal(0, 10, [](int i) { return i == 3 ? 0x1234 : i; });
    responder.AnswerFile(tmp / "all.raw");
    Command(kIdSaveRawBigEndian);
    EXPECT_EQ(responder.Questions().back().initialName, "rec.raw");
    EXPECT_EQ(responder.Questions().back().filter,
              "raw file (*.raw)|*.RAW;*.WAV|All files(*,*)|*.*||");
    const std::string all = TempFolder::Read(tmp / "all.raw");
    ASSERT_EQ(all.size(), 20u);
    // Sample 3 takes bytes 6 and 7 at two bytes each, with the high byte first.
    EXPECT_EQ(all.substr(6, 2), "\x12\x34");

    view->selection.start = 3;
    view->selection.end = 4;
    responder.AnswerFile(tmp / "sel.raw");
    Command(kIdSaveSelectionRawBigEndian);
    // Samples 3 and 4 lie about 0.0002 s from the start, which three decimals show as 0.000.
    EXPECT_EQ(responder.Questions().back().initialName, "rec-0.000-0.000.raw");
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    EXPECT_EQ(TempFolder::Read(tmp / "sel.raw"), std::string("\x12\x34\x00\x04", 4));
}

TEST_F(ExportCommandsTest, SamplesTextHasALinePerMarkedSample) {
    Signal(0, 1000, [](int i) { return i - 500; });
    view->selection.markStart = 160;
    view->selection.markEnd = 320;
    // No answer is queued: this export asks nothing and builds its file name in the parameter
    // folder.
    Command(kIdSaveSamplesText);
    const std::vector<std::string> lines = Lines(paramDir + "rec-0.010-0.020.txt");
    // Unlike in the wave exports the end mark is left out: 320 - 160 = 160 lines. The first is
    // sample 160, at 160 / 16000 = 0.01 s with the value 160 - 500 = -340.
    ASSERT_EQ(lines.size(), 160u);
    EXPECT_EQ(lines[0], "0.0100\t-340");
}

TEST_F(ExportCommandsTest, VeryShortTermPowerWritesFiveLinesPerFrame) {
    FeatExtr& rec = Signal(0, 16000, [](int) { return 0; });
    ASSERT_EQ(rec.nframes, 100);
    rec.power.assign(rec.power.size(), 0);
    rec.power[1] = 4567;
    for (size_t j = 0; j < rec.subframePowerLow.size(); ++j) {
        rec.subframePowerLow[j] = static_cast<int16_t>(j);
        rec.subframePowerMid[j] = static_cast<int16_t>(-static_cast<int>(j));
    }
    Command(kIdSaveVeryShortTermPower);
    const std::vector<std::string> lines = Lines(paramDir + "rec-vstpow.txt");
    ASSERT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines[7], "0.0140\t45.67\t0.07\t-0.07");
}

TEST_F(ExportCommandsTest, RotationAnglesOfTheSelectionWithTheSecondSignalsRow) {
    FeatExtr& rec = Signal(0, 16000, [](int) { return 0; });
    MotionTracks& m = rec.motion;
    m.motionKind = 2;
    m.motionFrameRate = 100;
    // Tracks of 50 frames: the selection reaches past them.
    for (int a = 0; a < 3; ++a) m.angleTracks[a].assign(2, FrameTrack(50, 0));
    m.angleAux1.assign(2, FrameTrack(50, 150));
    for (int f = 0; f < 50; ++f) {
        m.angleTracks[0][1][f] = static_cast<int16_t>(10 * f);
        m.angleTracks[2][1][f] = -25;
        m.angleAux1[1][f] = 175;
    }
    rec.wavOutDir = tmp.Path();
    // Two signals select row 1 of the tracks, the row filled above.
    nSignal = 2;
    view->selection.start = 160 * 47;
    view->selection.end = 160 * 60;
    responder.AnswerFile(tmp / "ang.txt");
    Command(kIdSaveRotationAngleSelection);
    const ui::Question q = responder.Questions().back();
    EXPECT_EQ(q.initialName, "rec-0.470-0.600-ang.txt");
    EXPECT_EQ(q.filter, "output file (*.txt)|*.txt|All files(*,*)|*.*||");
    // The selection covers frames 47 to 60, but the tracks end at frame 49, so three lines remain.
    // Times count from the start of the selection, and angles are in tenths of a degree: 470 is
    // written as 47.0 and -25 as -2.5.
    EXPECT_EQ(
        Lines(tmp / "ang.txt"),
        (std::vector<std::string>{"100\tx", "0.000\t47.0\t0.0\t-2.5\t2.5",
                                  "0.010\t48.0\t0.0\t-2.5\t2.5", "0.020\t49.0\t0.0\t-2.5\t2.5"}));

    // Without rotation angles nothing is asked.
    m.motionKind = 1;
    // No answer is queued for this run; an unchanged number of questions shows that the command
    // ended before its dialog.
    const size_t asked = responder.Questions().size();
    Command(kIdSaveRotationAngleSelection);
    EXPECT_EQ(responder.Questions().size(), asked);
}

TEST_F(ExportCommandsTest, WritersOfOtherSubsystemsAreEnabledOnceInstalled) {
    FeatExtr& rec = Signal(0, 1600, [](int) { return 0; });
    auto enabled = [&](int id) {
        ui::CommandUi ui;
        ui.id = id;
        view->Commands().Update(ui);
        return ui.enabled;
    };
    EXPECT_FALSE(enabled(kIdSaveAndroidMotion));
    EXPECT_FALSE(enabled(kIdSaveAllSegmentsWav));

    std::string path;
    size_t suffix = 0;
    int frames = -1;
    ExportWorkers w;
    // The worker receives the full path, the position in it where the suffix begins, and the
    // number of frames.
    w.saveAndroidMotion = [&](FeatExtr& r, const std::string& p, size_t s, int n) {
        EXPECT_EQ(&r, &rec);
        path = p;
        suffix = s;
        frames = n;
        return 0;
    };
    SetExportWorkers(std::move(w));
    EXPECT_TRUE(enabled(kIdSaveAndroidMotion));
    Command(kIdSaveAndroidMotion);
    EXPECT_EQ(path, tmp / "rec-motion.txt");
    EXPECT_EQ(path.substr(suffix), "-motion.txt");
    // 1600 samples at 160 per frame.
    EXPECT_EQ(frames, 10);
    // The workers are kept outside the view and refer to locals of this test, so they are removed
    // before those locals go.
    SetExportWorkers({});
}

}  // namespace
}  // namespace kelvora
