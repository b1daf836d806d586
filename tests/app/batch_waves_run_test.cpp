// The real executable running the wave, converter and histogram batch
// commands from a UI script: what it writes equals what the workers write in
// this process, and "Save all segments wav" writes the open tier's segments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "batch/batch_fixture.h"
#include "batch/histogram.h"
#include "batch/join_waves.h"
#include "speechfiles/label_tier.h"
#include "support/program_run.h"
#include "support/split_text.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::Interleave;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::Ramp;
using testing::SamplesAfterHeader;
using testing::TempFolder;
using testing::WaveFileBytes;

// A data table of a few classified rows (tag in column 10, value in 29,
// selector in 36).
std::string DataTable() {
    std::string table = "header\n";
    // Each row here is selector, tag, value, which is not the order of the columns they go to.
    const char* rows[][3] = {{"H", "k", "0.5"},
                             {"H", "g", "-3.2"},
                             {"H?", "b1", "12"},
                             {"L", "k", "1"},
                             {"H", "f", "-100"}};
    for (const auto& r : rows) {
        // Columns are counted from 1 and the vector from 0, so column 10 is cells[9], 29 is
        // cells[28] and 36 is cells[35]. The other cells hold a filler so that no column is empty.
        std::vector<std::string> cells(36, "c");
        cells[9] = r[1];
        cells[28] = r[2];
        cells[35] = r[0];
        for (const std::string& cell : cells) table += cell + "\t";
        table += "\n";
    }
    return table;
}

TEST(BatchWavesRun, JoinAndHistogramWriteWhatTheWorkersWriteInProcess) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    // The inputs differ in length and channel count: a.wav has 1600 mono samples, b.wav 800 frames
    // of two interleaved channels, c.wav 400 mono samples.
    program.Write("in/a.wav", WaveFileBytes(Ramp(1600, -800)));
    program.Write("in/b.wav", WaveFileBytes(Interleave(Ramp(800, 3), Ramp(800, -3)), 2));
    program.Write("in/c.wav", WaveFileBytes(Ramp(400, 9)));
    std::filesystem::create_directories(program / "out");
    std::filesystem::create_directories(program / "ref");
    // The blank line splits the list into two groups. The first joins a.wav and b.wav under the
    // name a.wav, the second holds c.wav alone.
    const std::string files = "a.wav\nb.wav\n\nc.wav\n";
    const std::string list =
        program.Write("join.txt", program / "in\n" + program / "out\n" + files);
    const std::string data = program.Write("data.txt", DataTable());

    const ProgramRun run = program.RunScript(
        "answer file " + list + "\n" + testing::ScriptCommand(kIdJoinWavFiles) + "answer file " +
        data + "\n" + testing::ScriptCommand(kIdCreateHistogram) + "close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.log.find("FAILED"), std::string::npos) << run.log;

    // The workers called below run in the test's own process, so the analysis geometry has to be
    // set here for 16000 Hz before the first of them.
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);
    BatchJob job;
    // This list differs from the program's only in its output folder, so any difference between
    // the results comes from the run and not from the input.
    job.list = program.Write("ref.txt", program / "in\n" + program / "ref\n" + files);
    ASSERT_EQ(JoinWaveFiles(job), 0);
    // The histogram is written beside its data file, so the in-process run gets a copy of the
    // table in ref and leaves the program's data-hist.txt alone.
    job.list = program.Write("ref/data.txt", DataTable());
    ASSERT_EQ(HistogramFromDataFile(job), 0);

    for (const char* name : {"a.wav", "a.wav.ctr", "c.wav", "c.wav.ctr"}) {
        const std::string made = TempFolder::Read(program / "out/" + name);
        // Without this check two empty results would compare equal and the test would pass with
        // nothing written.
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_EQ(made, TempFolder::Read(program / "ref/" + name)) << name;
    }
    // 1600 samples of a.wav and 800 frames of b.wav make 2400, so the stereo file adds one sample
    // per frame and not two.
    EXPECT_EQ(SamplesAfterHeader(TempFolder::Read(program / "out/a.wav")).size(), 2400u);
    const std::string hist = TempFolder::Read(program / "data-hist.txt");
    EXPECT_EQ(testing::SplitText(hist, '\n').size(), 27u) << hist;
    EXPECT_EQ(hist, TempFolder::Read(program / "ref/data-hist.txt"));
}

// The list names the same folder for input and output, where the joined a.wav would replace its
// own source.
TEST(BatchWavesRun, JoiningIntoTheInputFolderIsRefusedWithABox) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    const std::string a = program.Write("in/a.wav", WaveFileBytes(Ramp(160, 0)));
    const std::string list = program.Write("join.txt", program / "in\n" + program / "in\na.wav\n");
    // Two answers are queued in the order they are asked for: the list file first, then the OK for
    // the message box.
    const ProgramRun run = program.RunScript("answer file " + list + "\nanswer ok\n" +
                                             testing::ScriptCommand(kIdJoinWavFiles) + "close\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.log.find(kJoinSameFolderMessage), std::string::npos) << run.log;
    // The recording must still have its exact bytes, and no label file may have appeared beside
    // it, so the refusal comes before any writing.
    EXPECT_EQ(TempFolder::Read(program / "in/a.wav"), WaveFileBytes(Ramp(160, 0)));
    EXPECT_FALSE(std::filesystem::exists(program / "in/a.wav.ctr"));
}

// An own name for the shared fixture puts these tests in a suite of their own.
class BatchWavesVowelRun : public testing::VowelRecordingRun {};

TEST_F(BatchWavesVowelRun, SaveAllSegmentsWavWritesEachSegmentOfTheOpenTier) {
    // The script waits for the program to be idle before the command, because the command works on
    // the tier that is open at that moment.
    ASSERT_EQ(Run("wait-idle\n" + testing::ScriptCommand(kIdSaveAllSegmentsWav) + "close\n"), 0)
        << Output();
    EXPECT_EQ(ScriptLog().find("FAILED"), std::string::npos) << ScriptLog();
    const struct {
        std::string name;
        // Counts are for 16000 Hz. A segment includes both its end samples, so 1.0 s to 2.5 s is
        // 40000 - 16000 + 1 = 24001. The last segment stops at the final sample, 47999, which
        // gives 8000.
        size_t samples;
    } waves[] = {
        {"sil--.wav", 16001},        // 0 .. 16000, both included
        {"a--.wav", 24001},          // 16000 .. 40000
        {"<\x8F\xCE>--.wav", 8000},  // 40000 .. the last sample
    };
    for (const auto& w : waves) {
        EXPECT_EQ(SamplesAfterHeader(TempFolder::Read(T / "rec/v-c01/" + w.name)).size(), w.samples)
            << w.name;
    }
}

TEST_F(BatchWavesVowelRun, LongTermPowerMeasuresTheVowelFromItsStoredParameters) {
    // The parameters have to be on disk before the run, as the measurement is expected to come
    // from them.
    StoreParameters();
    LabelTier tier;
    tier.Allocate(4);
    // The label spans 1.0 s to 2.5 s, which is the vowel segment, samples 16000 to 40000 at 16000
    // Hz.
    tier.InsertLabel(1.0f, 2.5f, 0, "v-c01");
    tier.text1[0] = "a";
    tier.labelColumns[0][2] = "k";  // label2: a speech label that counts
    std::string ctr = T / "labels/v-k.ctr";
    std::filesystem::create_directories(T / "labels");
    ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    // The second row names a label file that is never created, to show what the command writes for
    // a recording it cannot measure.
    const std::string list =
        T.Write("power.txt", T / "rec\n" + T / "labels\nv-c01.wav\tv-k.ctr\nv-c01.wav\tnone.ctr\n");
    ASSERT_EQ(Run("wait-idle\nanswer file " + list + "\n" +
                  testing::ScriptCommand(kIdBatchLongTermPower) + "close\n"),
              0)
        << Output();
    const std::vector<std::string> lines =
        testing::SplitText(TempFolder::Read(T / "power-ltpow.txt"), '\n');
    ASSERT_EQ(lines.size(), 2u) << Output();
    const std::vector<std::string> cells = testing::SplitText(lines[0], '\t');
    ASSERT_EQ(cells.size(), 4u) << lines[0];
    EXPECT_EQ(cells[0], "v-c01");
    // A 150 Hz vowel: 12 log2(150 / 8.1758) = 50.35 semitones.
    EXPECT_NEAR(std::atof(cells[3].c_str()), 150.0, 10.0) << lines[0];
    // The two tolerances agree: 140 Hz lies 1.19 semitones below 150 Hz and 160 Hz lies 1.12
    // above, so 10 Hz corresponds to about 1.2 semitones.
    EXPECT_NEAR(std::atof(cells[2].c_str()), 50.35, 1.2) << lines[0];
    EXPECT_GT(std::atof(cells[1].c_str()), 0.0) << lines[0];
    // A row that cannot be measured still gets its line, with -100.00 in all three value columns,
    // so the output keeps one line per list row.
    EXPECT_EQ(lines[1], "v-c01\t-100.00\t-100.00\t-100.00");
}

}  // namespace
}  // namespace kelvora
