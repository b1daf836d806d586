/*
 * Batch jobs of the microphone array are run here end to end: each test writes a list file and its
 * inputs into temporary folders, starts the job, then checks the return code, the files left
 * behind and the global records. The jobs work on those global records, so the fixture constructs
 * them before a test and takes them down afterwards. Tests that start from stored results call
 * ResultFolder first, because it sets the block length that WriteResults turns into times. Console
 * output is captured around the jobs, either to be dropped or to be searched for warnings.
 */
#include "array/jobs/batch_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/soundloc_files.h"
#include "array/jobs/job_list.h"
#include "array/music_test_signals.h"
#include "array/recording_files.h"
#include "base/user_message.h"
#include "speechfiles/label_tier.h"
#include "support/current_folder.h"
#include "support/split_text.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using kelvora::testing::CurrentFolder;
using kelvora::testing::FarFieldRecording;
using kelvora::testing::FarFieldSource;
using kelvora::testing::RingPositions;
using kelvora::testing::SplitText;
using kelvora::testing::TempFolder;
using kelvora::testing::TempProgramFolder;
using kelvora::testing::WaveSamples;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Kept at namespace scope because the message handler is a lambda without captures. SetUp empties
// it, so a test sees only its own messages.
std::vector<std::string> shownMessages;

// One source of a stored result: block, azimuth and elevation in degrees.
struct StoredSource {
    // The block is an index, not a time: WriteResults multiplies it by the block length and
    // divides by 16000 to get seconds.
    int block;
    double azimuth, elevation;
};

// The global records the workers use, the localisation settings in the
// program folder, and the parameter folder below the temporary folder.
class BatchJobs : public ::testing::Test {
  protected:
    // Construct has to come first, since the lines after it already reach into myMicArray[0]. The
    // remaining globals are set to one fixed starting state so that no test depends on what ran
    // before it.
    void SetUp() override {
        myMicArray.Construct();
        myBeamformer.Construct();
        myAudioTracker.Construct();
        myMicArray[0].fft.FFTof1Dim();  // as the start-up loader does
        numArrays = 0;
        curArray = 0;
        nSignal = 1;
        nLabelTiers = 0;
        myFeatExtr[0].sampfreq = 16000.0f;
        kelvora::testing::WriteArrayFolder(program_, "", 8);
        shownMessages.clear();
        // The handler receives a string_view, so the text is copied into a string that outlives
        // the call.
        InstallUserMessageHandler([](std::string_view text) { shownMessages.emplace_back(text); });
    }
    // Record contents are released before Destroy, as the loop still goes through myMicArray[k].
    // The fixture neither constructs nor destroys myFeatExtr, so its counts are zeroed by hand and
    // do not reach the next test.
    void TearDown() override {
        InstallUserMessageHandler(nullptr);
        for (int k = 0; k < 2; ++k) {
            myMicArray[k].DeleteSoundLocParams();
            myMicArray[k].FinalizeSoundLoc();
        }
        numArrays = 0;
        myFeatExtr[0].nChannels = 0;
        myFeatExtr[0].nstotal = 0;
        myAudioTracker.Destroy();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    // The result folder of the program folder's settings for `recording`, and
    // the block length they give.
    std::string ResultFolder(const std::string& recording) {
        // The folder name and the block length both come from the settings that InitSoundLoc
        // loads, so they are taken before FinalizeSoundLoc. Finalizing then leaves the record for
        // the job under test to set up again.
        MicArray& a = myMicArray[0];
        Quietly([&] { a.InitSoundLoc(program_.Path()); });
        blockLength_ = a.BLOCK_LENGTH;
        const std::string folder = SoundLocFolder(a, paramDir_, recording);
        a.FinalizeSoundLoc();
        // The jobs expect stored results to be there already, and fopen in WriteResults does not
        // create folders.
        fs::create_directories(folder);
        return folder;
    }

    // "<folder><base>-soundloc.txt" with the sources, 1 m away, 30 dB.
    void WriteResults(const std::string& folder, const std::string& base,
                      const std::vector<StoredSource>& sources) {
        // Needs a prior call of ResultFolder: with blockLength_ still 0 every row would get the
        // time 0. An empty source list gives a file that holds the header alone.
        std::string text = kSoundLocHeader;
        for (const StoredSource& s : sources) {
            char row[128];
            // The time is the start of the block in seconds, block * blockLength_ / 16000, rounded
            // to four decimals. Tests that compare times therefore allow 1e-4.
            std::snprintf(row, sizeof row, "%.4f\t0\t%.1f\t%.1f\t1.0\t30.0\n",
                          s.block * blockLength_ / 16000.0, s.azimuth, s.elevation);
            text += row;
        }
        std::FILE* f = std::fopen((folder + base + "-soundloc.txt").c_str(), "w");
        // A fatal assertion needs a function returning void, and it ends this helper only, not the
        // test that called it.
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    // Runs `f` and throws away what it prints. GoogleTest allows one capture per stream at a time,
    // so `f` must not capture output itself or call Quietly again. Results come back through
    // variables the lambda captures by reference.
    template <typename F>
    static void Quietly(F f) {
        CaptureStdout();
        CaptureStderr();
        f();
        GetCapturedStderr();
        GetCapturedStdout();
    }

    TempProgramFolder program_;
    TempFolder tmp_;
    // Built from tmp_, so it must stay declared after it. The blank in the name makes the jobs
    // cope with paths that hold spaces, and the closing slash lets tests append a name directly.
    const std::string paramDir_ = tmp_ / "pa ram/";
    // Length of a block in samples; 0 until ResultFolder has run.
    int blockLength_ = 0;
};

// --- Post-processing.

std::string HistogramRow(const std::string& name, double firstBinSeconds) {
    // Builds the expected text of one histogram line: the name, then 36 cells of seconds with
    // three decimals. A tab follows each cell, the last one too, so the line ends in a tab and a
    // newline. Only the first bin, -180 to -170 degrees, can be non-zero.
    std::string row = name + "\t";
    char cell[32];
    for (int i = 0; i < 36; ++i) {
        std::snprintf(cell, sizeof cell, "%.03f\t", i == 0 ? firstBinSeconds : 0.0);
        row += cell;
    }
    return row + "\n";
}

// Runs the same data under two pairs of names. When the first 8 characters of the names differ, a
// block of blank lines must separate the two histogram rows; when they agree, the rows follow each
// other directly.
TEST_F(BatchJobs, PostProcessingWritesPpFilesAndOneHistogramRowPerEntry) {
    struct Case {
        std::string first, second;  // result files of the list
        bool sameDay;               // their first 8 characters agree
    };
    for (const Case& c : {Case{"a-soundloc.txt", "b-soundloc.txt", false},
                          Case{"20240101-aa-soundloc.txt", "20240101-bb-soundloc.txt", true}}) {
        SCOPED_TRACE(c.first);
        // Each case gets a new working folder, so the histogram of the first case cannot be
        // mistaken for that of the second. `here` is declared after `work` and is therefore
        // destroyed before it.
        TempFolder work;
        CurrentFolder here(work.Path());
        const std::string folder = ResultFolder("label");
        // 13 is the length of "-soundloc.txt", so "20240101-aa-soundloc.txt" becomes
        // "20240101-aa".
        const std::string a = c.first.substr(0, c.first.size() - 13);
        const std::string b = c.second.substr(0, c.second.size() - 13);
        // -180 degrees over blocks 0..4 counts in the first bin; 180 in none.
        std::vector<StoredSource> sources;
        for (int k = 0; k < 5; ++k) sources.push_back({k, -180.0, 45.0});
        for (int k = 10; k < 15; ++k) sources.push_back({k, 180.0, 45.0});
        WriteResults(folder, a, sources);
        // The second recording has no sources at all. It must still get its own output file and a
        // histogram row of zeros.
        WriteResults(folder, b, {});
        const std::string list =
            work.Write("pp list.txt", "label\n" + c.first + "\n" + c.second + "\n");

        // The jobs in these tests are expected to return 0 or -1, so a remaining -9 would show
        // that the result was not assigned.
        int result = -9;
        Quietly([&] { result = PostProcessSoundLocBatch(list, paramDir_); });
        ASSERT_EQ(result, 0);
        EXPECT_TRUE(fs::exists(folder + a + "-pp-soundloc.txt"));
        EXPECT_TRUE(fs::exists(folder + b + "-pp-soundloc.txt"));
        const std::string pp = TempFolder::Read(folder + a + "-pp-soundloc.txt");
        // One header and ten source rows: the five sources at 180 degrees stay in this file
        // although the histogram leaves them out.
        EXPECT_EQ(SplitText(pp, '\n').size(), 1u + 10u) << pp;

        std::string expected = "filename\t";
        // The headings run from "-180~-170" for i = 0 to "170~180" for i = 35.
        for (int i = 0; i < 36; ++i)
            expected += std::to_string(-180 + 10 * i) + "~" + std::to_string(-170 + 10 * i) + "\t";
        // The first newline ends the heading line and the other four are blank lines, the same gap
        // that stands before a row of another day. Five blocks at -180 degrees give 5 *
        // blockLength_ / 16000 seconds in the first bin.
        expected += "\n\n\n\n\n" + HistogramRow(a, 5.0 * blockLength_ / 16000.0);
        if (!c.sameDay) expected += "\n\n\n\n";
        expected += HistogramRow(b, 0.0);
        EXPECT_EQ(TempFolder::Read(work / "label-soundloc-hist.txt"), expected);
    }
}

// --- Interval detection.

TEST_F(BatchJobs, IntervalDetectionUsesTheStampAsBaseAndTheDirectionInTenthsOfADegree) {
    // The folder line of the list is "recs extra", of which only "recs" counts as the folder. The
    // entry carries "-c01", while the stored results and the output are named by the stamp alone.
    TempFolder work;
    CurrentFolder here(work.Path());
    const std::string stamp = "20240101-101010-000";
    const std::string folder = ResultFolder("recs");
    // One hit at block 10 (30, 15 degrees), and a source elsewhere at block 20.
    WriteResults(folder, stamp, {{10, 30.0, 15.0}, {20, 60.0, 15.0}});
    fs::create_directories(work / "recs");
    const std::string list = work.Write("vad list.txt", "recs extra\n" + stamp + "-c01 30 15\n");

    int result = -9;
    Quietly([&] { result = BatchDirectionSoundIntervalDetection(list, paramDir_); });
    ASSERT_EQ(result, 0);
    ASSERT_TRUE(fs::exists(work / ("recs/" + stamp + "-dirvad.ctr")));
    // The job leaves its labels in tier 0, so they are checked in memory without parsing the
    // written file.
    const LabelTier& tier = labelTiers[0];
    ASSERT_EQ(tier.nLabels, 1);
    const double block = blockLength_ / 16000.0;
    // A hit at block 10 becomes an interval from two blocks before its start to two blocks after
    // it, 8 to 12 blocks. The source at block 20 lies in another direction and must not add a
    // second label.
    EXPECT_NEAR(tier.ti[0], 8 * block, 1e-4);
    EXPECT_NEAR(tier.tf[0], 12 * block, 1e-4);
    EXPECT_EQ(tier.text1[0], stamp);
    // 1.7e9 seconds after the start of 1970 falls in November 2023, so a stamp of 1 January 2024
    // lies above it in any time zone. A time counted from the start of the recording would be far
    // below.
    EXPECT_GT(tier.orig_ti[0], 1.7e9);  // the stamp's wall-clock time added
    EXPECT_EQ(tier.labelFolder, "recs/");
}

// --- Separation jobs.

std::vector<JobLine> Lines(const TempFolder& tmp, const std::string& text) {
    // The reader opens a file by name, so the text goes through "dirs.txt", which each call
    // overwrites. EXPECT is used because a fatal assertion cannot stand in a function that returns
    // a value.
    JobListReader list;
    EXPECT_TRUE(list.Open(tmp.Write("dirs.txt", text)));
    std::vector<JobLine> lines;
    JobLine line;
    while (list.Next(line)) lines.push_back(line);
    return lines;
}

// Angles are held in tenths of a degree and ranges in thousandths of the listed unit, so 30
// becomes 300 and 2 becomes 2000. The azimuth line sets the count. Slots that no line has filled
// read 0 for elevation and 1000 for range.
TEST_F(BatchJobs, DirectionSlotsKeepTheirValuesUntilALineOverwritesThem) {
    SeparationDirections dirs;
    const std::vector<JobLine> lines =
        Lines(tmp_,
              "\"azimuth\": [10, 20, 30]\n\"elevation\": [5]\n\"range\": [2]\n"
              "\"elevation\": [1, 2, 3]\n\"azimuth\": [40]\n\"elevation\": [7]\n");
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReadDirectionLine(lines[i], dirs));
    EXPECT_EQ(dirs.count, 3);
    EXPECT_EQ(dirs.azimuth[2], 300);
    EXPECT_EQ(dirs.elevation[0], 50);
    EXPECT_EQ(dirs.elevation[1], 0);
    EXPECT_EQ(dirs.elevation[2], 0);
    EXPECT_EQ(dirs.range[0], 2000);
    EXPECT_EQ(dirs.range[1], 1000);
    // The elevations become 10, 20, 30, then one azimuth cuts the count to 1, and the last line
    // writes 70 into slot 0 only. Slot 2 still holds 30, beyond the count.
    for (int i = 3; i < 6; ++i) ReadDirectionLine(lines[i], dirs);
    EXPECT_EQ(dirs.count, 1);
    EXPECT_EQ(dirs.elevation[0], 70);
    EXPECT_EQ(dirs.elevation[2], 30);  // left from the earlier line
}

TEST_F(BatchJobs, SeparationJobsWriteOneWavePerDirectionAndKeepTenDirections) {
    const int n = 8000;
    kelvora::testing::WriteArrayFolder(tmp_, "in/", 8);
    kelvora::testing::WriteChannelFiles(
        tmp_, "in/", "rec",
        FarFieldRecording::Make(RingPositions(8, 0.1), {FarFieldSource{0.0, 0.0, 3000.0, 1}}, n));
    fs::create_directories(tmp_ / "out put");
    struct Case {
        std::string azimuths;
        int outputs;
        int warnings;
    };
    // The first case must stay first: both write into the same folder, and the check that
    // "rec-c03.wav" is absent would fail after the case that writes ten files. Twelve azimuths
    // give ten outputs and a single warning.
    for (const Case& c : {Case{"[0, 90]", 2, 0}, Case{"[0,1,2,3,4,5,6,7,8,9,10,11]", 10, 1}}) {
        SCOPED_TRACE(c.azimuths);
        // Here in_dir has no closing slash and out_dir has one; the run for the energy comparison
        // below swaps this, so both spellings are covered for each key.
        const std::string list = tmp_.Write(
            "sep list.txt", "# separation\n\"in_dir\": \"" + (tmp_ / "in") + "\"\n\"out_dir\": \"" +
                                (tmp_ / "out put/") + "\"\n\"azimuth\": " + c.azimuths +
                                "\n\"wav\": \"rec-c01.wav\"\n");
        // Captured by hand because the warnings on standard error are counted. Both streams are
        // given back before the first assertion, which could otherwise leave the test with a
        // capture still open.
        CaptureStdout();
        CaptureStderr();
        const int result = BatchSoundSeparationByDirection(list, paramDir_);
        const std::string err = GetCapturedStderr();
        GetCapturedStdout();
        ASSERT_EQ(result, 0);
        size_t warnings = 0;
        for (size_t at = err.find("ignored"); at != std::string::npos;
             at = err.find("ignored", at + 1))
            ++warnings;
        EXPECT_EQ(warnings, static_cast<size_t>(c.warnings)) << err;
        // The channel number in the output name counts directions, not microphones: "rec-c01.wav"
        // as input gives "rec-c01.wav" up to "rec-c10.wav".
        for (int d = 1; d <= c.outputs; ++d) {
            char name[32];
            std::snprintf(name, sizeof name, "out put/rec-c%02d.wav", d);
            EXPECT_EQ(WaveSamples(tmp_ / name).size(), static_cast<size_t>(n)) << name;
        }
        char beyond[32];
        std::snprintf(beyond, sizeof beyond, "out put/rec-c%02d.wav", c.outputs + 1);
        EXPECT_FALSE(fs::exists(tmp_ / beyond));
        // The separated signals stand in record 1, whose signal count must match the directions
        // kept, not those listed.
        EXPECT_EQ(myMicArray[1].N_arraysignals, c.outputs);
    }
    // Towards the source (0 degrees) more is kept than towards 90 degrees.
    const auto energy = [](const std::vector<int16_t>& v) {
        // The first 2000 samples, 0.125 s, are left out so that the start of the output does not
        // weigh in. The sum is a double because one int16 square can reach 2^30, and two of those
        // overflow an int.
        double e = 0.0;
        for (size_t t = 2000; t < v.size(); ++t) e += static_cast<double>(v[t]) * v[t];
        return e;
    };
    // A new run is needed, since the ten-direction case has overwritten the second file with the
    // output for 1 degree.
    Quietly([&] {
        BatchSoundSeparationByDirection(
            tmp_.Write("two.txt", "\"in_dir\": \"" + (tmp_ / "in/") + "\"\n\"out_dir\": \"" +
                                      (tmp_ / "out put") + "\"\n\"azimuth\": [0, 90]\n" +
                                      "\"wav\": \"rec-c01.wav\"\n"),
            paramDir_);
    });
    EXPECT_GT(energy(WaveSamples(tmp_ / "out put/rec-c01.wav")),
              energy(WaveSamples(tmp_ / "out put/rec-c02.wav")));
}

// Each of the 40 recordings has a folder of its own with a sensor id equal to its number. Entry 31
// holding id 32 shows that the first 32 are kept in order and the later eight are dropped without
// failing the job.
TEST_F(BatchJobs, FortyRecordingsKeepThirtyTwoSensorEntries) {
    std::string list = "\"in_dir\": \"" + tmp_.Path() + "\"\n";
    for (int r = 1; r <= 40; ++r) {
        const std::string folder = "r" + std::to_string(r) + "/";
        kelvora::testing::WriteArrayFolder(tmp_, folder, 2);
        tmp_.Write(folder + "config/sensor.txt", std::to_string(r) + " 0 0 1000 0 0 0\n");
        kelvora::testing::WriteChannelFiles(
            tmp_, folder, "x", {std::vector<int16_t>(800, 1), std::vector<int16_t>(800, 2)});
        list += "\"wav\": \"" + folder + "x-c01.wav\"\n";
    }
    int result = -9;
    Quietly([&] {
        result = BatchSoundSeparationByDirection(tmp_.Write("s list.txt", list), paramDir_);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(myAudioTracker->numRoomSensors, kTrackerRoomSensors);
    EXPECT_EQ(myAudioTracker->roomSensors.size(), static_cast<size_t>(kTrackerRoomSensors));
    EXPECT_EQ(myAudioTracker->roomSensors[31].sensorId, 32);
}

TEST_F(BatchJobs, SavedArraySignalsHoldExactlyTheirSamples) {
    MicArray& a = myMicArray[3];
    a.nstotal = 100;
    a.N_arraysignals = 3;
    a.signals.assign(3, std::vector<int16_t>(100, 0));
    // Only the last sample is non-zero and it names the channel, so a lost, added or shifted
    // sample would show. Signals count from 0 and file names from 1, hence the value c in file c.
    for (int c = 0; c < 3; ++c) a.signals[c][99] = static_cast<int16_t>(c + 1);
    ASSERT_EQ(SaveArraySignalsWav(tmp_.Path(), "rec-s", 3), 0);
    for (int c = 1; c <= 3; ++c) {
        const std::vector<int16_t> v =
            WaveSamples(tmp_ / ("rec-s-c0" + std::to_string(c) + ".wav"));
        ASSERT_EQ(v.size(), 100u);
        EXPECT_EQ(v[99], c);
    }
    EXPECT_FALSE(fs::exists(tmp_ / "rec-s-c04.wav"));
}

// --- Localisation.

TEST_F(BatchJobs, BatchLocalisationStoresTheResultsOfEveryLoadableRecording) {
    kelvora::testing::WriteArrayFolder(tmp_, "recs/rec/", 8);
    tmp_.Write("recs/rec/config/sensor.txt", "7 0 0 1000 0 0 0\n");
    kelvora::testing::WriteChannelFiles(
        tmp_, "recs/rec/", "rec",
        FarFieldRecording::Make(RingPositions(8, 0.1), {FarFieldSource{60.0, 20.0, 3000.0, 1}},
                                8000));
    // A leftover count from earlier work: the job must start again from zero and end with the one
    // sensor of the loadable recording, not with six.
    myAudioTracker->numRoomSensors = 5;
    // The list mixes an entry that loads with a commented one, a blank line and a recording that
    // does not exist. The job still returns 0.
    const std::string list =
        tmp_.Write("batch list.txt", (tmp_ / "recs") +
                                         "\nrec/rec-c01.wav\n#rec/x-c01.wav\n\n"
                                         "rec/missing-c01.wav\n");
    int result = -9;
    Quietly([&] { result = BatchSoundLocalization(list, paramDir_); });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(myMicArray[0].locRunState.load(), 0);
    EXPECT_EQ(myAudioTracker->numRoomSensors, 1);
    EXPECT_EQ(myAudioTracker->roomSensors[0].sensorId, 7);
    // The settings of the recording's folder name the result folder.
    MicArray& a = myMicArray[0];
    // The record is set up again only to work out the result folder name; TearDown finalizes it.
    Quietly([&] { a.InitSoundLoc(tmp_ / "recs/rec/"); });
    const std::string table =
        TempFolder::Read(SoundLocFolder(a, paramDir_, "rec") + "rec-soundloc.txt");
    // rfind with position 0 can match only at the very start, so this tests that the table begins
    // with the header.
    EXPECT_EQ(table.rfind(kSoundLocHeader, 0), 0u);
    EXPECT_GT(SplitText(table, '\n').size(), 3u) << table;
    EXPECT_TRUE(shownMessages.empty());

    EXPECT_EQ(BatchSoundLocalization(tmp_ / "none.txt", paramDir_), -1);
    // Comparing the whole vector demands exactly one message. The missing recording above showed
    // none, whereas an unreadable list does.
    EXPECT_EQ(shownMessages, std::vector<std::string>{"can't open batch array list file"});
}

// --- Recordings checked when a list opens them.

// How a test recording departs from a sound one: 8 channels of 1.5 s at
// 16000 Hz with one talker at 60 degrees, on an 8-sensor ring geometry.
struct RecordingCase {
    // The table of cases fills these fields by position, so their order must match its rows.
    const char* name;
    int missingChannel = 0;    // channel file not written (from 1)
    int shortFrom = 0;         // channels from this one on hold 1 s only
    int rate = 16000;          // rate of every channel's header
    int oddRateChannel = 0;    // this channel's header says 8000 Hz
    std::string geometryLine;  // replaces sensor line 3 of the geometry ("" keeps it)
    int geometryLines = 8;     // sensor lines the geometry holds
    const char* said;          // what standard error names (with the file)
    bool analysed;             // localised, else refused with no result file
};

// Every "-soundloc.txt" below `folder`.
std::vector<fs::path> ResultFiles(const std::string& folder) {
    std::vector<fs::path> found;
    // The directory iterator throws on a folder that does not exist, which is a valid outcome for
    // a refused recording.
    if (!fs::exists(folder)) return found;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder))
        if (e.path().string().ends_with("-soundloc.txt")) found.push_back(e.path());
    return found;
}

// Share of the result's blocks with a source within 15 degrees of `azimuth`;
// `lastTime` is the start of the last block, s.
double BlocksNear(const std::string& table, double azimuth, double& lastTime) {
    // Rows with equal times are taken as one block, which counts once if any of its sources is
    // near. Rows at 0.1, 0.1 and 0.2 s with azimuths 55, 170 and 90 give, for 60 degrees, one near
    // block of two: 0.5, with lastTime 0.2. The header is skipped because it does not parse as
    // three numbers. Without rows the share is 0 and lastTime -1.
    std::vector<double> times, near;
    for (const std::string& row : SplitText(table, '\n')) {
        double t = 0, az = 0;
        int id = 0;
        if (row.empty() || std::sscanf(row.c_str(), "%lf %d %lf", &t, &id, &az) != 3) continue;
        if (times.empty() || times.back() != t) {
            times.push_back(t);
            near.push_back(0.0);
        }
        if (std::abs(az - azimuth) <= 15.0) near.back() = 1.0;
    }
    lastTime = times.empty() ? -1.0 : times.back();
    double sum = 0.0;
    for (double v : near) sum += v;
    return times.empty() ? 0.0 : sum / static_cast<double>(times.size());
}

TEST_F(BatchJobs, ARecordingIsLocalisedOrRefusedByWhatItsFilesHold) {
    // name, missing channel, short from, rate, odd-rate channel, geometry line,
    // geometry lines, what is said, analysed
    const RecordingCase cases[] = {
        {"last channel missing", 8, 0, 16000, 0, "", 8, "rec-c08.wav: missing", false},
        {"middle channel missing", 4, 0, 16000, 0, "", 8, "rec-c04.wav: missing", true},
        {"shorter channels", 0, 2, 16000, 0, "", 8, "channel lengths differ", true},
        {"48 kHz", 0, 0, 48000, 0, "", 8, "rec-c01.wav: recorded at 48000 Hz", false},
        {"one channel at 8 kHz", 0, 0, 16000, 3, "", 8, "rec-c03.wav: recorded at 8000 Hz", false},
        {"NaN in the geometry", 0, 0, 16000, 0, "nan 0.1 0.0", 8,
         "ring.txt line 5: not three finite numbers", false},
        {"missing sensor lines", 0, 0, 16000, 0, "", 6, "ring.txt line 9: missing", false},
    };
    // 1.5 s and 1 s at 16000 Hz. The talker is computed once, and each case works on copies of its
    // channels.
    constexpr int kFull = 24000, kShort = 16000;
    const std::vector<std::vector<int16_t>> talker = FarFieldRecording::Make(
        RingPositions(8, 0.1), {FarFieldSource{60.0, 20.0, 3000.0, 1}}, kFull);
    for (const RecordingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("recs/") + c.name + "/";
        kelvora::testing::WriteArrayFolder(tmp_, folder, 8);
        std::vector<std::string> geometry =
            SplitText(kelvora::testing::RingGeometryText("ring", 8, 0.1), '\n');
        if (!c.geometryLine.empty()) geometry[4] = c.geometryLine;
        geometry.resize(2 + c.geometryLines);
        std::string text;
        for (const std::string& line : geometry) text += line + "\n";
        tmp_.Write(folder + "config/ring.txt", text);
        for (int ch = 1; ch <= 8; ++ch) {
            if (ch == c.missingChannel) continue;
            std::vector<int16_t> x = talker[ch - 1];
            if (c.shortFrom > 0 && ch >= c.shortFrom) x.resize(kShort);
            const std::string bytes = kelvora::testing::SampleBytes(x);
            // Only the rate in the header changes; the samples stay the same.
            const int rate = ch == c.oddRateChannel ? 8000 : c.rate;
            tmp_.Write(folder + "rec-c0" + std::to_string(ch) + ".wav",
                       kelvora::testing::Riff(1, rate, static_cast<uint32_t>(bytes.size()), bytes));
        }
        const std::string list = tmp_.Write("list.txt", (tmp_ / folder) + "\nrec-c01.wav\n");
        // A result folder per case keeps the files of earlier cases out of the search below.
        const std::string results = paramDir_ + c.name + "/";
        BatchCounts counts;
        CaptureStdout();
        CaptureStderr();
        ASSERT_EQ(BatchSoundLocalization(list, results, &counts), 0);
        const std::string said = GetCapturedStderr();
        GetCapturedStdout();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        const std::vector<fs::path> written = ResultFiles(results);
        if (!c.analysed) {
            EXPECT_NE(said.find(tmp_ / folder), std::string::npos) << said;
            EXPECT_EQ(counts.skipped, 1);
            EXPECT_EQ(counts.done, 0);
            EXPECT_TRUE(written.empty());
            continue;
        }
        EXPECT_EQ(counts.done, 1);
        EXPECT_EQ(counts.skipped, 0);
        ASSERT_EQ(written.size(), 1u);
        double lastTime = 0.0;
        EXPECT_GE(BlocksNear(TempFolder::Read(written[0].string()), 60.0, lastTime), 0.9);
        // With shortFrom at 2 only the first channel keeps 1.5 s, and the analysis must end with
        // the shorter ones: the last block then starts between 0.5 and 1 s, otherwise between 1
        // and 1.5 s.
        const double end = (c.shortFrom > 0 ? kShort : kFull) / 16000.0;
        EXPECT_LT(lastTime, end);
        EXPECT_GT(lastTime, end - 0.5);
    }
}

}  // namespace
}  // namespace kelvora
