/*
 * Two list-driven tools are run here on synthetic noise: one cuts segments with their surrounding
 * context into a single stereo wave with label files, the other suppresses sound between channels.
 * The fixture makes the temporary folder the working folder, so the relative folders in the lists
 * lead into it. Build and Suppress write or take a list, run a tool silently and return its code,
 * after which the tests read back the files. Expected times and sizes follow from 16000 samples a
 * second and 5 s of context.
 */
#include "array/jobs/context_wave.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/recording_files.h"
#include "dsp/noise_suppressor.h"
#include "support/current_folder.h"
#include "support/split_text.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using kelvora::testing::CurrentFolder;
using kelvora::testing::PseudoNoise;
using kelvora::testing::SplitText;
using kelvora::testing::TempFolder;
using kelvora::testing::TempProgramFolder;
using kelvora::testing::WaveSamples;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Reads from the highest byte down: 00 94 11 00 gives 0x00119400, which is 1152000. The cast to
// uint8_t keeps a byte such as 0x94 from being sign-extended. Four bytes must be present from `at`
// on.
uint32_t Le32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// A label row: filebase, ti, tf, text1, seven empty cells, then labels.
std::string Row(const std::string& file, const std::string& ti, const std::string& tf,
                const std::string& labels = "") {
    // Labels are the azimuth and elevation in tenths of a degree, separated by a tab; leaving them
    // out gives a row without a direction.
    return file + "\t" + ti + "\t" + tf + "\tword\t\t\t\t\t\t\t\t\t" + labels + "\n";
}

// The records the tools use; the working folder is the temporary folder,
// which holds a two-microphone recording folder "in/".
class ContextWave : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myBeamformer.Construct();
        batchNoiseSuppressor.Construct();
        myAudioTracker.Construct();
        numArrays = 0;
        curArray = 0;
        nSignal = 1;
        myFeatExtr[0].sampfreq = 16000.0f;
        kelvora::testing::WriteArrayFolder(tmp_, "in/", 2);
    }
    // Goes through all the array and recording records, not just the first. This has to happen
    // before the Destroy calls, and myFeatExtr, which is not destroyed here, would otherwise carry
    // its counts into the next test.
    void TearDown() override {
        for (int k = 0; k < kMicArrays; ++k) {
            myMicArray[k].DeleteSoundLocParams();
            myMicArray[k].FinalizeSoundLoc();
        }
        numArrays = 0;
        for (FeatExtr& rec : myFeatExtr) {
            rec.nChannels = 0;
            rec.nstotal = 0;
        }
        myAudioTracker.Destroy();
        batchNoiseSuppressor.Destroy();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    // Each channel gets noise from a different second argument, so the two microphones do not hold
    // the same signal.
    void WriteRecording(int seconds, const std::string& ext = "wav") {
        kelvora::testing::WriteChannelFiles(
            tmp_, "in/", "rec", {PseudoNoise(16000 * seconds, 1), PseudoNoise(16000 * seconds, 2)},
            ext);
    }

    int Build(const std::string& listName, const std::string& rows) {
        // The first line of the list names the recording folder, so callers pass the rows alone.
        // Outputs take the list's name without its extension: "set.txt" leads to
        // "set-context.wav".
        const std::string list = tmp_.Write(listName, "in/\n" + rows);
        CaptureStdout();
        CaptureStderr();
        const int r = CreateBeamformerContextWav(list, 5.0, tmp_ / "param/");
        GetCapturedStderr();
        GetCapturedStdout();
        return r;
    }

    // The tab-separated rows of an output label file after its header.
    std::vector<std::vector<std::string>> Rows(const std::string& name) const {
        std::vector<std::vector<std::string>> rows;
        const std::vector<std::string> lines = SplitText(TempFolder::Read(tmp_ / name), '\n');
        for (size_t i = 1; i < lines.size(); ++i)
            if (!lines[i].empty()) rows.push_back(SplitText(lines[i], '\t'));
        return rows;
    }

    // Declaration order matters: here_ is built from the path of tmp_, and as members are
    // destroyed in reverse, it ends before that folder does.
    TempFolder tmp_;
    CurrentFolder here_{tmp_.Path()};
    TempProgramFolder program_;
};

TEST_F(ContextWave, TwoSegmentsWithTheirContextMakeOneStereoWaveAndItsLabels) {
    WriteRecording(10);
    // Of these labels only the first lies inside the stretch from 0 to 9 s. The second crosses its
    // end at 9 s and the third lies beyond it, so neither may appear in the output.
    tmp_.Write("in/rec-c01.ctr", "in/\tti\ttf\n" + Row("rec-c01", "3.0", "3.5") +
                                     Row("rec-c01", "8.9", "9.5") + Row("rec-c01", "20", "21"));
    ASSERT_EQ(Build("set.txt", Row("rec-c01.wav", "2.0", "4.0", "0\t0") + "# skipped\n" +
                                   Row("rec-c01.wav", "2.0", "4.0", "0\t0")),
              0);
    const std::string wave = TempFolder::Read(tmp_ / "set-context.wav");
    // The segment from 2 to 4 s with 5 s on either side would start at -3 s and is cut to 0 to 9
    // s, 144000 samples. Two segments, two channels and two bytes a sample make 1152000 bytes
    // after the 44-byte header. The RIFF size field counts 36 bytes more than the data.
    ASSERT_EQ(wave.size(), 44u + 1152000u);
    EXPECT_EQ(Le32At(wave, 40), 1152000u);
    EXPECT_EQ(Le32At(wave, 4), 1152036u);
    // An independent reader confirms the header. The program soxi must be installed, and it
    // reports samples per channel, hence 2 * 144000.
    std::FILE* p = popen(("soxi -s '" + (tmp_ / "set-context.wav") + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, p), nullptr);
    pclose(p);
    EXPECT_EQ(std::stol(line), 2 * 144000);

    struct Expect {
        const char* file;
        std::vector<std::pair<std::string, std::string>> times;  // ti, tf per row
    };
    // Second-row times are shifted by the 9 s of the first stretch: the segment at 2 s lands at 11
    // s and the label at 3 s at 12 s. The recording has no label file for channel 2, so
    // "set-c02.ctr" holds just its header.
    for (const Expect& e : {Expect{"set-context.ctr", {{"0.000", "9.000"}, {"9.000", "18.000"}}},
                            Expect{"set-context1.ctr", {{"2.000", "4.000"}, {"11.000", "13.000"}}},
                            Expect{"set-c01.ctr", {{"3.000", "3.500"}, {"12.000", "12.500"}}},
                            Expect{"set-c02.ctr", {}}}) {
        SCOPED_TRACE(e.file);
        const auto rows = Rows(e.file);
        ASSERT_EQ(rows.size(), e.times.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            ASSERT_GE(rows[i].size(), 12u);
            EXPECT_EQ(rows[i][0], "set");
            EXPECT_EQ(rows[i][1], e.times[i].first);
            EXPECT_EQ(rows[i][2], e.times[i].second);
            EXPECT_EQ(rows[i][7], "-1");
            EXPECT_EQ(rows[i][10], "9.000");  // dur: the whole stretch
        }
    }
    EXPECT_EQ(Rows("set-context.ctr")[0][4], "rec-c01");  // orig_filebase
    EXPECT_EQ(Rows("set-context.ctr")[0][5], "2.0");      // orig_ti as read
    EXPECT_EQ(SplitText(TempFolder::Read(tmp_ / "set-c02.ctr"), '\n')[0],
              "in/\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\t"
              "ls_dur\tlabel1\tlabel2\tlabel3\tlabel4\t");
}

// Without labels the segment is separated straight up (elevation 90 degrees).
TEST_F(ContextWave, ARowWithoutLabelsIsSeparatedTowardsElevationNinety) {
    WriteRecording(3);
    ASSERT_EQ(Build("none.txt", Row("rec-c01.wav", "0.5", "1.0")), 0);
    ASSERT_EQ(Build("up.txt", Row("rec-c01.wav", "0.5", "1.0", "0\t900")), 0);
    // A sideways direction must give a different wave; otherwise the match with elevation 90
    // degrees would prove nothing.
    ASSERT_EQ(Build("side.txt", Row("rec-c01.wav", "0.5", "1.0", "0\t0")), 0);
    const std::string none = TempFolder::Read(tmp_ / "none-context.wav");
    // More than 44 bytes means there are samples to compare, not merely two equal headers.
    ASSERT_GT(none.size(), 44u);
    EXPECT_EQ(none, TempFolder::Read(tmp_ / "up-context.wav"));
    EXPECT_NE(none, TempFolder::Read(tmp_ / "side-context.wav"));
}

// A headerless recording measured without times: two bytes a sample.
TEST_F(ContextWave, AHeaderlessRecordingWithoutTimesCountsTwoBytesASample) {
    WriteRecording(2, "raw");
    // The file holds 64000 bytes, which at two bytes a sample is 2 s. Taking off a 44-byte header
    // first would give 6.999 instead of 7.000.
    ASSERT_EQ(Build("raw.txt", "rec-c01\n"), 0);
    const auto rows = Rows("raw-context.ctr");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][2], "7.000");  // 2 s and 5 s of context after it
}

TEST_F(ContextWave, AListThatCannotBeOpenedCreatesNothing) {
    // The return code alone would not reveal an output file created before the list was opened, so
    // each output name is checked as well.
    EXPECT_EQ(CreateBeamformerContextWav(tmp_ / "gone.txt", 5.0, tmp_ / "param/"), -1);
    for (const char* suffix :
         {"-context.wav", "-context.ctr", "-context1.ctr", "-c01.ctr", "-c02.ctr"})
        EXPECT_FALSE(fs::exists(tmp_ / (std::string("gone") + suffix))) << suffix;
}

// --- Batch inter-channel suppression.

int Suppress(const std::string& list) {
    // Drops the printed text, so a test that needs the warnings has to call the job and capture
    // the streams itself.
    CaptureStdout();
    CaptureStderr();
    const int r = BatchInterChannelSuppression(list);
    GetCapturedStderr();
    GetCapturedStdout();
    return r;
}

TEST_F(ContextWave, ThreeNamesRunTheArrayPathAndWriteThreeChannels) {
    const std::string base = "20240101-101010-000";
    kelvora::testing::WriteChannelFiles(
        tmp_, "jobs/", base, {PseudoNoise(16000, 1), PseudoNoise(16000, 2), PseudoNoise(16000, 3)});
    fs::create_directories(tmp_ / "out");
    // The folders are given without a closing slash and relative to the working folder, and the
    // three names stand in one "wav" entry.
    const std::string list = tmp_.Write(
        "ics list.txt", "\"in_dir\": \"jobs\"\n\"out_dir\": \"out\"\n\"wav\": [\"" + base +
                            "-c01.wav\", \"" + base + "-c02.wav\", \"" + base + "-c03.wav\"]\n");
    ASSERT_EQ(Suppress(list), 0);
    for (int c = 1; c <= 3; ++c) {
        const std::string out = tmp_ / ("out/" + base + "-c0" + std::to_string(c) + ".wav");
        EXPECT_EQ(WaveSamples(out).size(), 16000u) << out;
    }
    EXPECT_FALSE(fs::exists(tmp_ / ("out/" + base + "-c04.wav")));
}

TEST_F(ContextWave, TwoNamesWriteTheirOutputsAsPlainNamesInsideOutDir) {
    kelvora::testing::WriteChannelFiles(tmp_, "jobs/sub/", "a", {PseudoNoise(8000, 1)});
    kelvora::testing::WriteChannelFiles(tmp_, "jobs/", "x", {PseudoNoise(8000, 2)});
    fs::create_directories(tmp_ / "out");
    // Seen from "jobs/sub/", the second name leads to "jobs/x-c01.wav". Joined unchanged to
    // out_dir it would land beside "out", so the output must use the bare file name. The third
    // gain has no matching channel: it draws a warning, but the job still returns 0.
    const std::string list =
        tmp_.Write("pair list.txt",
                   "\"in_dir\": \"jobs/sub/\"\n\"out_dir\": \"out/\"\n\"gain\": [1, 1, 3]\n"
                   "\"wav\": [\"a-c01.wav\", \"../x-c01.wav\"]\n");
    CaptureStdout();
    CaptureStderr();
    ASSERT_EQ(BatchInterChannelSuppression(list), 0);
    const std::string err = GetCapturedStderr();
    GetCapturedStdout();
    EXPECT_EQ(WaveSamples(tmp_ / "out/a-c01.wav").size(), 8000u);
    EXPECT_EQ(WaveSamples(tmp_ / "out/x-c01.wav").size(), 8000u);
    EXPECT_FALSE(fs::exists(tmp_ / "x-c01.wav"));
    EXPECT_NE(err.find("\"gain\": holds more than 2 values"), std::string::npos) << err;
    EXPECT_EQ(Suppress(tmp_ / "missing.txt"), -1);
}

}  // namespace
}  // namespace kelvora
