/*
 * Checks how a microphone-array recording is loaded from disk into the global records. The fixture
 * writes a ring geometry into the program folder and channel files into a temporary one.
 * ReadMicArrayFiles starts from the path of channel 1 and fills a MicArray, its beamformer and an
 * analysis record per channel, returning the channel count or 0 for a refusal. The tests send
 * wave, raw and recorder block files along this path and also cover names, poses and the tracker's
 * sensor table. The geometry must be written before the load that uses it.
 */
#include "array/files/array_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/array_fixtures.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/core/recorder_blocks.h"
#include "array/recording_files.h"
#include "platform/sys/process.h"
#include "support/temp_program_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using kelvora::testing::BigEndianSampleBytes;
using kelvora::testing::FmtChunk;
using kelvora::testing::Le32;
using kelvora::testing::RingGeometryText;
using kelvora::testing::SampleBytes;
using kelvora::testing::SettingsText;
using kelvora::testing::TempFolder;
using kelvora::testing::TempProgramFolder;

// Samples of channel c (from 1): a ramp of its own, so that any mix-up shows.
std::vector<int16_t> ChannelSamples(int c, int n) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    // Channel c stays within c * 1000 - 300 and c * 1000 + 399, so the ranges of two channels do
    // not overlap: channel 1 spans 700 .. 1399, channel 2 starts at 1700.
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = static_cast<int16_t>(c * 1000 + i % 700 - 300);
    return v;
}

// Wave layouts: where the "fmt " and "data" chunks lie.
enum class Layout { kPlain, kListFirst, kFactBeforeData };

std::string WaveBytes(const std::vector<int16_t>& v, int rate, Layout layout) {
    // The chunk length is in bytes, two per sample, so 1700 samples give 3400.
    const std::string data = "data" + Le32(static_cast<uint32_t>(2 * v.size())) + SampleBytes(v);
    std::string chunks;
    switch (layout) {
        case Layout::kPlain:
            chunks = FmtChunk(1, rate) + data;
            break;
        case Layout::kListFirst:
            // The length 10 covers INFO and the six letters after it. Being even, it needs none of
            // the padding that RIFF puts after odd chunks.
            chunks = "LIST" + Le32(10) + "INFOabcdef" + FmtChunk(1, rate) + data;
            break;
        case Layout::kFactBeforeData:
            // The fact chunk holds a four-byte sample count. A reader that expects data right
            // after fmt would take these bytes for it.
            chunks =
                FmtChunk(1, rate) + "fact" + Le32(4) + Le32(static_cast<uint32_t>(v.size())) + data;
            break;
    }
    // The RIFF length counts the word WAVE and the chunks, but not its own eight header bytes.
    return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// Array records, beamformers and the audio tracker are built for each test; the
// localisation settings (a ring of `sensors` microphones on a coarse grid) lie
// in the program folder.
class ArrayRecording : public ::testing::Test {
  protected:
    void SetUp() override {
        myMicArray.Construct();
        myBeamformer.Construct();
        myAudioTracker.Construct();
        UseGeometry(4);
    }
    void TearDown() override {
        myAudioTracker.Destroy();
        myBeamformer.Destroy();
        myMicArray.Destroy();
    }

    void UseGeometry(int sensors) {
        // The settings below name this geometry file, whose sensor count decides how many wave or
        // raw channels a recording needs. A second call overwrites both files, so a test can
        // change the ring before it loads.
        program_.Write("config/ring.txt", RingGeometryText("ring", sensors, 0.1));
        program_.Write("config/config-soundlocalization.txt",
                       SettingsText({{"[sensor geometry]", "ring.txt"}, {"[angle step]", "20"}}));
    }

    // Writes channel files 1 .. count (skipping `missing`) of `n` samples each
    // into `folder` below the temporary folder and returns the path of channel 1.
    std::string WriteChannels(const std::string& folder, const std::string& ext, int count, int n,
                              int missing = 0, Layout layout = Layout::kPlain, int rate = 16000) {
        for (int c = 1; c <= count; ++c) {
            // The default of 0 matches no channel, as numbering starts at 1.
            if (c == missing) continue;
            const std::vector<int16_t> v = ChannelSamples(c, n);
            char name[32];
            std::snprintf(name, sizeof name, "x-c%02d.%s", c, ext.c_str());
            // Raw files have no header and store the high byte first, so layout and rate do not
            // affect them.
            tmp_.Write(folder + name,
                       ext == "raw" ? BigEndianSampleBytes(v) : WaveBytes(v, rate, layout));
        }
        return tmp_ / (folder + "x-c01." + ext);
    }

    // The path is taken by value because ReadMicArrayFiles changes its argument into the folder.
    int Load(std::string path, int k = 0) {
        return ReadMicArrayFiles(path, k, 0, -1, tmp_ / "param/");
    }

    TempProgramFolder program_;
    TempFolder tmp_;
};

struct LayoutCase {
    const char* name;
    const char* ext;
    Layout layout;
};

TEST_F(ArrayRecording, EveryChannelReachesItsArraySignalAndAnalysisRecord) {
    const LayoutCase cases[] = {
        {"plain wave", "wav", Layout::kPlain},
        {"LIST chunk before fmt and data", "wav", Layout::kListFirst},
        {"fact chunk before data", "wav", Layout::kFactBeforeData},
        {"big-endian raw", "raw", Layout::kPlain},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = 1700;
        ASSERT_EQ(Load(WriteChannels(std::string("rec/") + c.name + "/", c.ext, 4, n, 0, c.layout)),
                  4);
        const MicArray& a = myMicArray[0];
        EXPECT_EQ(a.nstotal, n);
        EXPECT_EQ(a.N_arraysignals, 4);
        for (int j = 0; j < 4; ++j) {
            const std::vector<int16_t> want = ChannelSamples(j + 1, n);
            EXPECT_EQ(a.signals[j], want);
            EXPECT_EQ(a.channelEnabled[j], 1);
            const FeatExtr& rec = myFeatExtr[j];
            EXPECT_EQ(rec.nstotal, n);
            EXPECT_EQ(rec.nChannels, 1);
            // The size is asserted first because std::equal reads n samples from the record
            // without a bound of its own. The record keeps 100 entries behind the signal.
            ASSERT_EQ(rec.samples.size(), static_cast<size_t>(n + 100));
            EXPECT_TRUE(std::equal(want.begin(), want.end(), rec.samples.begin()));
            // The channel files are mono, so the second track stays zero over its whole length.
            EXPECT_EQ(rec.samples2, std::vector<int16_t>(n + 100, 0));
            EXPECT_EQ(rec.sampfreq, 16000.0f);
        }
    }
}

TEST_F(ArrayRecording, TwelveChannelsOnASixteenSensorGeometryAreRefusedNamingTheLastChannel) {
    UseGeometry(16);
    // Files 13 to 16 are absent, and the message is expected to name the last of them, not the
    // first.
    std::string path = WriteChannels("rec/", "wav", 12, 400);
    std::string problem;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadMicArrayFiles(path, 0, 0, -1, tmp_ / "param/", &problem), 0);
    // The refusal is the last line on standard error.
    EXPECT_TRUE(::testing::internal::GetCapturedStderr().ends_with("\n" + problem + "\n"));
    EXPECT_NE(problem.find(tmp_ / "rec/x-c16.wav" + ": missing"), std::string::npos) << problem;
    EXPECT_EQ(myMicArray[0].N_arraysignals, 0);
    EXPECT_EQ(myFeatExtr[0].nChannels, 0);
}

TEST_F(ArrayRecording, AMissingMiddleChannelIsDisabledAndAMissingLastChannelRefused) {
    struct Case {
        int missing;
        int channels;
    };
    // The last channel decides: without channel 4 nothing loads, while without 2 or 3 the
    // recording still loads as four. Case 2 follows the refused one and so also shows that a later
    // load works.
    for (const Case c : {Case{3, 4}, Case{4, 0}, Case{2, 4}}) {
        SCOPED_TRACE(c.missing);
        const std::string folder = "rec" + std::to_string(c.missing) + "/";
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(Load(WriteChannels(folder, "wav", 4, 300, c.missing)), c.channels);
        const std::string said = ::testing::internal::GetCapturedStderr();
        const std::string name = "x-c0" + std::to_string(c.missing) + ".wav: missing";
        EXPECT_NE(said.find(name), std::string::npos) << said;
        if (c.channels == 0) continue;
        const MicArray& a = myMicArray[0];
        EXPECT_EQ(a.N_arraysignals, c.channels);
        EXPECT_EQ(a.N_SENSORS, c.channels);
        EXPECT_EQ(a.channelEnabled[c.missing - 1], 0);
        // The gap keeps its place among the signals as 300 zeros, so the channels after it do not
        // move down by one index.
        if (c.missing <= c.channels) {
            EXPECT_EQ(a.signals[c.missing - 1], std::vector<int16_t>(300, 0));
        }
        EXPECT_EQ(myFeatExtr[0].nChannels, 1);
    }
}

TEST_F(ArrayRecording, BrokenOrMissingFirstChannelsLoadNothing) {
    // Read as chunk headers, these zeros announce chunks of length 0. The file without a data
    // chunk therefore makes the search step through a megabyte of empty chunks.
    const std::string silence(1 << 20, '\0');
    const std::string noFmt = "RIFF" + Le32(0) + "WAVE" + "data" + Le32(1 << 20) + silence;
    const std::string noData = "RIFF" + Le32(0) + "WAVE" + FmtChunk(1, 16000) + silence;
    // A block align of 0 would mean a division by zero if the sample count were taken as data
    // bytes over block align.
    const std::string alignZero = "RIFF" + Le32(0) + "WAVE" + FmtChunk(1, 16000, 0) + "data" +
                                  Le32(100) + std::string(100, '\1');
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"no fmt chunk", noFmt}, {"no data chunk", noData}, {"block align 0", alignZero}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from 1 makes sure that the 0 expected below comes from the failed load.
        myFeatExtr[0].nChannels = 1;
        const std::string folder = std::string("bad/") + c.name + "/";
        tmp_.Write(folder + "x-c01.wav", c.bytes);
        tmp_.Write(folder + "x-c02.wav", WaveBytes(ChannelSamples(2, 100), 16000, Layout::kPlain));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Load(tmp_ / (folder + "x-c01.wav")), 0);
        // The wide limit is there to catch a chunk search that hardly advances, not to measure
        // speed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(myFeatExtr[0].nChannels, 0);
    }
    myFeatExtr[0].nChannels = 1;
    EXPECT_EQ(Load(tmp_ / "none/x-c01.wav"), 0);
    EXPECT_EQ(myFeatExtr[0].nChannels, 0);
    WriteChannels("other/", "wav", 2, 100);
    EXPECT_EQ(Load(tmp_ / "other/x-c01.flac"), 0);
}

TEST_F(ArrayRecording, NamesComeFromTheFolderAndTheChannelFile) {
    UseGeometry(2);
    struct Case {
        std::string folder;
        std::string recording;
    };
    // An eight-digit folder with the year first counts as a day folder, and the name comes from
    // its parent. Seven digits, or eight with the day first, are taken as the recording name
    // itself.
    const Case cases[] = {
        {"rec/20210315/", "rec"}, {"rec/2021031/", "2021031"}, {"rec/31032021/", "31032021"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string path = WriteChannels(c.folder, "wav", 2, 200);
        // The load goes to array 1, yet its channels land in analysis records 0 and 1: those
        // records are not shifted by the array index.
        ASSERT_EQ(ReadMicArrayFiles(path, 1, 0, -1, tmp_ / "param/"), 2);
        // The caller's path is changed from the file of channel 1 to its folder.
        EXPECT_EQ(path, tmp_ / c.folder);
        const MicArray& a = myMicArray[1];
        EXPECT_EQ(a.recordingName, c.recording);
        // The array's base name drops the channel part that the analysis records keep, x against
        // x-c01.
        EXPECT_EQ(a.baseName, "x");
        EXPECT_EQ(a.extension, "wav");
        EXPECT_EQ(a.folder, tmp_ / c.folder);
        EXPECT_EQ(myBeamformer[1].folder, tmp_ / c.folder);
        EXPECT_EQ(myBeamformer[1].ringLength, 200);
        EXPECT_EQ(myFeatExtr[0].recordingName, c.recording);
        EXPECT_EQ(myFeatExtr[0].wavBase, "x-c01");
        EXPECT_EQ(myFeatExtr[1].wavBase, "x-c02");
        EXPECT_EQ(myFeatExtr[1].wavDir, tmp_ / c.folder);
        EXPECT_EQ(myFeatExtr[1].recordingName, c.recording);
        EXPECT_EQ(myFeatExtr[1].wavExt, "wav");
    }
    // A day folder without a parent leaves no name to use. Backslashes separate folders just as
    // slashes do.
    EXPECT_EQ(ArrayRecordingName("20210315/"), "");
    EXPECT_EQ(ArrayRecordingName(""), "");
    EXPECT_EQ(ArrayRecordingName("a\\rec\\"), "rec");
}

TEST_F(ArrayRecording, WavesAtAnotherRateThanTheArraysAreRefusedNamingTheRate) {
    // sox does not create folders, so this placeholder makes the folder before the first wave is
    // written.
    tmp_.Write("hi/.keep", "");
    for (int c = 1; c <= 4; ++c) {
        const std::string path = tmp_ / ("hi/x-c0" + std::to_string(c) + ".wav");
        // The test needs sox on the machine. -n replaces the input file, and -R keeps the output
        // the same from run to run. A channel is 0.2 s at 48000 Hz, 9600 samples, with tones from
        // 300 to 1200 Hz.
        ASSERT_EQ(sys::RunAndWait({"sox", "-R", "-n", "-r", "48000", "-b", "16", path, "synth",
                                   "0.2", "sine", std::to_string(300 * c)}),
                  0);
    }
    myFeatExtr[0].nChannels = 1;
    std::string path = tmp_ / "hi/x-c01.wav";
    std::string problem;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadMicArrayFiles(path, 0, 0, -1, tmp_ / "param/", &problem), 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(problem.find(tmp_ / "hi/x-c01.wav" + ": recorded at 48000 Hz"), std::string::npos)
        << problem;
    EXPECT_EQ(myMicArray[0].nstotal, 0);
    EXPECT_EQ(myFeatExtr[0].nChannels, 0);
}

TEST_F(ArrayRecording, RawAndBlockFilesTakeSixteenKilohertzWhenNoWaveGaveARate) {
    // The reference file carries the base name x of the channels, and its 3 must arrive as the
    // source count of block 0.
    tmp_.Write("param/soundloc/SOURCE/x-source.txt", "3\n");
    ASSERT_EQ(Load(WriteChannels("raw/", "raw", 4, 3200)), 4);
    EXPECT_EQ(myMicArray[0].soundlocDir, tmp_ / "param/soundloc/SOURCE/");
    EXPECT_EQ(myMicArray[0].blockSourceCount[0], 3);
    EXPECT_EQ(myMicArray[0].sampleRate, 16000);
    // 160 samples are 10 ms at 16000 Hz.
    EXPECT_EQ(myFeatExtr[1].frameshift, 160);
    EXPECT_EQ(myFeatExtr[1].sampfreq, 16000.0f);
}

TEST_F(ArrayRecording, ThePoseComesFromTheFirstOfThreeFiles) {
    UseGeometry(2);
    const std::string path = WriteChannels("room/rec/", "wav", 2, 100);
    // The three files carry different ids, so the id tells which one was used. The recording's own
    // sensorposition.txt comes first, then the one in the parent folder, then sensor.txt. Removing
    // them in that order uncovers the next.
    tmp_.Write("room/rec/config/sensorposition.txt",
               "[id]\n5\n[pos_x]\n100\n[pos_y]\n200\n[pos_z]\n300\n[rot_z]\n90\n");
    tmp_.Write("room/config/sensorposition.txt", "[id]\n6\n[pos_x]\n-100\n[rot_x]\n10\n");
    // The columns are id, x, y, z and then the turns about z, x and y, in the order of Expected.
    // The second line has no effect.
    tmp_.Write("room/rec/config/sensor.txt", "7 11 12 13 45.5 1.5 2.5\nignored\n");
    struct Expected {
        int id, x, y, z;
        float rotZ, rotX, rotY;
    };
    auto check = [&](const Expected& e) {
        // Loading into the same array again also shows that old values do not linger: y is 200 in
        // the first check and 0 in the second.
        ASSERT_EQ(Load(path), 2);
        const MicArray& a = myMicArray[0];
        EXPECT_EQ(a.sensorId, e.id);
        EXPECT_EQ(a.posX, e.x);
        EXPECT_EQ(a.posY, e.y);
        EXPECT_EQ(a.posZ, e.z);
        EXPECT_EQ(a.rotZ, e.rotZ);
        EXPECT_EQ(a.rotX, e.rotX);
        EXPECT_EQ(a.rotY, e.rotY);
    };
    check({5, 100, 200, 300, 90.0f, 0.0f, 0.0f});
    std::filesystem::remove(tmp_ / "room/rec/config/sensorposition.txt");
    // The parent's file gives just id, x and the turn about x. What it leaves out takes the
    // defaults, among them a height of 1000, as with no file at all.
    check({6, -100, 0, 1000, 0.0f, 10.0f, 0.0f});
    std::filesystem::remove(tmp_ / "room/config/sensorposition.txt");
    check({7, 11, 12, 13, 45.5f, 1.5f, 2.5f});
    std::filesystem::remove(tmp_ / "room/rec/config/sensor.txt");
    check({0, 0, 0, 1000, 0.0f, 0.0f, 0.0f});
}

TEST_F(ArrayRecording, PosesFillTheSensorTableOncePerIdAndAtMostThirtyTwo) {
    UseGeometry(2);
    AudioTracker& t = *myAudioTracker;
    auto loadWithId = [&](int id, int x) {
        // The folder name joins id and position, so a repeated id still gets a folder and a pose
        // file of its own.
        const std::string folder = "ids/" + std::to_string(id) + "-" + std::to_string(x) + "/";
        tmp_.Write(folder + "config/sensor.txt",
                   std::to_string(id) + " " + std::to_string(x) + " 0 900 30 0 0\n");
        return Load(WriteChannels(folder, "wav", 2, 50));
    };
    // Ids 0 and 40000 are written to the next slot without being counted, so the entry after them
    // takes slot 0 again.
    ASSERT_EQ(loadWithId(0, 1), 2);
    EXPECT_EQ(t.numRoomSensors, 0);
    EXPECT_EQ(t.roomSensors[0].sensorId, 0);
    EXPECT_EQ(t.roomSensors[0].x, 1);
    ASSERT_EQ(loadWithId(40000, 2), 2);
    EXPECT_EQ(t.numRoomSensors, 0);
    EXPECT_EQ(t.roomSensors[0].sensorId, 40000);

    // The second load of id 3 updates its entry instead of adding one.
    ASSERT_EQ(loadWithId(3, 10), 2);
    ASSERT_EQ(loadWithId(3, 20), 2);
    EXPECT_EQ(t.numRoomSensors, 1);
    EXPECT_EQ(t.roomSensors[0].sensorId, 3);
    EXPECT_EQ(t.roomSensors[0].x, 20);
    EXPECT_EQ(t.roomSensors[0].rotZ, 30.0f);
    EXPECT_EQ(t.roomSensors[0].z, 900);

    // Id 3 holds slot 0, which leaves 31 slots for these 40 ids. Ids 100 to 130 fill slots 1 to
    // 31, and 131 to 139 find no room.
    for (int id = 100; id < 140; ++id) ASSERT_EQ(loadWithId(id, id), 2);
    EXPECT_EQ(t.numRoomSensors, 32);
    ASSERT_EQ(t.roomSensors.size(), 32u);
    EXPECT_EQ(t.roomSensors[31].sensorId, 130);
    // A sensor already in the full table is still updated.
    ASSERT_EQ(loadWithId(3, 30), 2);
    EXPECT_EQ(t.roomSensors[0].x, 30);
}

TEST_F(ArrayRecording, ARecorderBlockFileLoadsSixteenChannelsAndTheirResults) {
    const int blocks = 9;
    std::string bytes;
    for (int b = 0; b < blocks; ++b) {
        // The header is filled with a byte of its own, so that header bytes taken for samples
        // would break the ramps below.
        bytes += std::string(kRecorderHeaderBytes, '\x7f');
        for (int f = 0; f < kRecorderFramesPerBlock; ++f) {
            std::vector<int16_t> frame(kRecorderChannels);
            // The value is 1000 p plus the running sample number across blocks, so a wrong word or
            // a slip in time both show.
            for (int p = 0; p < kRecorderChannels; ++p)
                frame[p] = static_cast<int16_t>(1000 * p + kRecorderFramesPerBlock * b + f);
            bytes += SampleBytes(frame);
        }
    }
    bytes += std::string(100, '\x55');  // a partial block at the end is not read
    // The ring has eight sensors, but a block file brings sixteen channels regardless.
    UseGeometry(8);
    const std::string path = tmp_.Write("dat/x-c01.dat", bytes);
    ASSERT_EQ(Load(path), 16);
    const MicArray& a = myMicArray[0];
    // The integer division drops the partial block, which leaves nine whole ones.
    const int n = static_cast<int>(bytes.size() / kRecorderBlockBytes) * kRecorderFramesPerBlock;
    ASSERT_EQ(a.nstotal, n);
    EXPECT_EQ(a.N_arraysignals, 16);
    EXPECT_EQ(a.sampleRate, 16000);
    // There is a result row for each whole localisation block and one more.
    EXPECT_EQ(a.azimuth.size(), static_cast<size_t>(n / a.BLOCK_LENGTH + 1));
    // Word position p carries channel kRecorderWordChannel[p]; frame word 1 is channel 0.
    EXPECT_EQ(kRecorderWordChannel[1], 0);
    for (int p = 0; p < kRecorderChannels; ++p) {
        const std::vector<int16_t>& ch = a.signals[kRecorderWordChannel[p]];
        ASSERT_EQ(ch.size(), static_cast<size_t>(n));
        for (int s = 0; s < n; ++s) {
            // The signals come out 45 samples late, with zeros in front: output sample 45 is the
            // first input sample, and the last 45 input samples fall off the end.
            const int16_t want = s < 45 ? 0 : static_cast<int16_t>(1000 * p + s - 45);
            ASSERT_EQ(ch[s], want) << "word " << p << " sample " << s;
        }
        // The analysis record has the same delay, so its sample 100 is input sample 55.
        EXPECT_EQ(myFeatExtr[kRecorderWordChannel[p]].samples[100], 1000 * p + 55);
    }
    // One file holds the sixteen channels, yet the records are named as if each had its own file,
    // so record 15 becomes x-c16.
    EXPECT_EQ(myFeatExtr[15].wavBase, "x-c16");
    EXPECT_EQ(a.soundlocDir, "");  // block files have no reference data
}

}  // namespace
}  // namespace kelvora
