// The real executable running the array batch tools and the long-term
// measures from a UI script: the batch inter-channel suppression of a job list
// writes the processed channel waves into the list's output folder, and
// "Long-term avg spectrum" over the selected sample recording writes
// "ltas.txt" into the working folder, and the context wave of a segment list
// is written next to the list. "Batch Post Proc Sound Loc" post-filters the
// results that "Batch Sound Localization" stored and adds the recording's
// azimuth histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/array_run_fixture.h"
#include "array/array_signal_generator.h"
#include "array/recording_files.h"
#include "base/ui_codes.h"
#include "support/program_run.h"
#include "support/split_text.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ProgramCopy;
using testing::ProgramRun;
using testing::TempFolder;

void WriteWave(const ProgramCopy& program, const std::string& name,
               const std::vector<int16_t>& samples) {
    const std::string bytes = testing::SampleBytes(samples);
    program.Write(name, testing::Riff(1, 16000, static_cast<uint32_t>(bytes.size()), bytes));
}

TEST(ArrayBatchRun, BatchInterChannelSuppressionWritesEveryChannelOfTheJob) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt",
                  "[paramdir]\n" + program.Path() + "param/\n[load parameters]\n0\n");
    const std::string base = "20240101-101010-000";
    for (int c = 1; c <= 3; ++c)
        WriteWave(program, "jobs in/" + base + "-c0" + std::to_string(c) + ".wav",
                  testing::PseudoNoise(16000, static_cast<uint32_t>(c)));
    fs::create_directories(program / "jobs out");
    const std::string list = program.Write(
        "ics-list.txt", "# one job of three channels\n\"in_dir\": \"" + (program / "jobs in") +
                            "\"\n\"out_dir\": \"" + (program / "jobs out") +
                            "\"\n\"gain\": [1.0, 1.0]\n\"wav\": [\"" + base + "-c01.wav\", \"" +
                            base + "-c02.wav\", \"" + base + "-c03.wav\"]\n");

    const ProgramRun run =
        program.RunScript("answer file " + list + "\nanswer ok\ncommand " +
                          std::to_string(kIdBatchInterChannelSuppression) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    EXPECT_NE(run.log.find("Interchannel suppression batch finished!"), std::string::npos)
        << run.log;
    for (int c = 1; c <= 3; ++c) {
        const std::string out = program / ("jobs out/" + base + "-c0" + std::to_string(c) + ".wav");
        EXPECT_EQ(TempFolder::Read(out).size(), 44u + 2u * 16000u) << out;
    }
}

TEST(ArrayBatchRun, BigBeamformerWavWritesTheContextWaveNextToTheList) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt",
                  "[paramdir]\n" + program.Path() + "param/\n[load parameters]\n0\n");
    testing::WriteArrayFolder(program, "in/", 2);
    testing::WriteChannelFiles(
        program, "in/", "rec",
        {testing::PseudoNoise(16000 * 8, 1), testing::PseudoNoise(16000 * 8, 2)});
    // The recordings' folder, then one segment from 2 s to 4 s.
    const std::string list = program.Write(
        "segments.txt", (program / "in/") + "\nrec\t2.0\t4.0\tword\t\t\t\t\t\t\t\t\t\n");

    const ProgramRun run = program.RunScript("answer file " + list + "\ncommand " +
                                             std::to_string(kIdBigBeamformerWav) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    // The 2 s before the segment (the recording starts there), the segment's
    // 2 s and 5 s after it, in two channels.
    const std::string wave = TempFolder::Read(program / "segments-context.wav");
    EXPECT_EQ(wave.size(), 44u + 2u * 2u * 16000u * 9u) << run.output << run.log;
    for (const char* label : {"segments-context.ctr", "segments-context1.ctr"})
        EXPECT_TRUE(fs::exists(program / label)) << label;
}

TEST(ArrayBatchRun, LongTermSpectrumOfTheSelectedSampleRecording) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt",
                  "[paramdir]\n" + program.Path() + "param/\n[load parameters]\n0\n");
    // The dialog makes the recording's folder the working folder: a copy in the program's.
    fs::copy_file(std::string(KELVORA_SOURCE_DIR) + "/samples/sample.wav", program / "sample.wav");
    const ProgramRun run = program.RunScript(
        "answer file " + (program / "sample.wav") + "\ncommand " + std::to_string(kIdOpenWave) +
        "\nwait-idle\ncommand " + std::to_string(kIdSelectWholeSignal) + "\ncommand " +
        std::to_string(kIdLongTermAvgSpectrum) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    const std::string ltas = TempFolder::Read(program / "ltas.txt");
    EXPECT_EQ(std::count(ltas.begin(), ltas.end(), '\n'), 257) << run.log;
    EXPECT_EQ(ltas.rfind("0.00\t", 0), 0u) << ltas.substr(0, 40);
}

// The one file below `folder` whose name ends in `suffix`; empty when none.
fs::path FileEndingIn(const fs::path& folder, const std::string& suffix) {
    if (!fs::exists(folder)) return {};
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.path().string().ends_with(suffix)) return e.path();
    return {};
}

TEST(ArrayBatchRun, PostProcessingFiltersTheStoredResultsAndAddsTheirHistogram) {
    ProgramCopy program(KELVORA_EXECUTABLE);
    testing::ConfigureArrayRun(program, program.Path() + "param/", "data/rec/");
    // Band noise from 90 degrees at the eight-microphone ring for 3 s.
    const std::vector<testing::SensorPosition> ring = testing::RingPositions(8, 0.1);
    testing::ArrayChannels x(8, std::vector<double>(3 * 16000, 0.0));
    testing::AddPlaneWave(ring, {1.5707963, 0.0, testing::BandNoise(1000, 4000, 300, 1500.0, 1)},
                          x);
    testing::AddWhiteNoise(x, 5.0, 3);
    testing::WriteArrayChannels(program, "data/rec/", testing::ToInt16(x));
    const std::string arrays =
        program.Write("array-list.txt", (program / "data/rec/") + "\nrec-c01.wav\n");
    const ProgramRun localised =
        program.RunScript("answer file " + arrays + "\nanswer ok\ncommand " +
                          std::to_string(kIdBatchSoundLocalization) + "\nclose\n");
    ASSERT_EQ(localised.status, 0) << localised.output << localised.log;
    const fs::path results = FileEndingIn(program / "param/soundloc", "-soundloc.txt");
    ASSERT_FALSE(results.empty()) << localised.output << localised.log;

    // The post-processing reads the localisation settings of the program's
    // own config folder: the recording's.
    for (const char* file : {"ring8.txt", "config-soundlocalization.txt"})
        program.Write(std::string("config/") + file,
                      TempFolder::Read(program / ("data/rec/config/" + std::string(file))));
    // The label names the results' recording folder.
    const std::string label = results.parent_path().filename().string();
    const std::string list = program.Write("pp-list.txt", label + "\n" + results.string() + "\n");
    const ProgramRun run =
        program.RunScript("answer file " + list + "\ncommand " +
                          std::to_string(kIdBatchPostProcSoundLoc) + "\nclose\n");
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
    const fs::path filtered = FileEndingIn(program / "param/soundloc", "-pp-soundloc.txt");
    ASSERT_FALSE(filtered.empty()) << run.output;
    EXPECT_EQ(filtered.parent_path(), results.parent_path());
    EXPECT_FALSE(TempFolder::Read(filtered).empty());
    // One histogram row for the recording: seconds per 10-degree azimuth bin,
    // most of them near 90 degrees.
    const std::string histogram = TempFolder::Read(program / (label + "-soundloc-hist.txt"));
    std::vector<double> bins;
    for (const std::string& line : testing::SplitText(histogram, '\n')) {
        const std::vector<std::string> f = testing::SplitText(line, '\t');
        if (f.size() < 3 || f[0].rfind("rec", 0) != 0) continue;
        for (size_t i = 1; i < f.size(); ++i)
            if (!f[i].empty()) bins.push_back(std::atof(f[i].c_str()));
    }
    ASSERT_GE(bins.size(), 36u) << histogram;
    double total = 0.0;
    for (double b : bins) total += b;
    EXPECT_GT(total, 1.0) << histogram;
}

}  // namespace
}  // namespace kelvora
