// The array engine's audio saver and its recording files, stepped over
// rings filled in the test (the thread itself in the last tests).
#include "online/arraysocket/array_audio_saver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/arraysocket/array_socket.h"
#include "online/arraysocket/array_socket_engine.h"
#include "support/captured_stderr.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr int kSaverHop = ArraySocket::kHopSamples;

// The test's sample of channel c at stream sample t; the very first sample
// of channel 0 is 0x0102, which shows the byte order.
int16_t SampleAt(int c, int64_t t) {
    if (c == 0 && t == 0) return 0x0102;
    return static_cast<int16_t>((t * 7 + c * 1000) % 30000 - 15000);
}

class ArrayAudioSaver : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        saveDir_ = tmp_.Path() + "sa ve.\xc3\xa9/";
        fs::create_directories(saveDir_);
    }
    void TearDown() override { myArraySocket.Destroy(); }

    // `channels` received channels, the audio set in `format` with `intervalMs`.
    ArraySocket& Configure(int channels, int format, int intervalMs, int separation = 0) {
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = channels;
        s.soundSepChannels = separation;
        s.AllocBuffers();
        s.audioFiles.files.options.saveDir = saveDir_;
        s.audioFiles.files.options.format = format;
        s.audioFiles.files.options.channels = channels;
        s.audioFiles.saveInterval = intervalMs;
        SetArrayFileVariant(s.audioFiles);
        s.audioConnected = 1;
        return s;
    }
    // Writes the next hop of the stream into the rings at the write
    // position and advances it (and, with a noise stage, the processed one).
    void FeedHop(ArraySocket& s) {
        const int write = s.ringWriteCounter.load();
        for (size_t c = 0; c < s.rings.size(); ++c)
            for (int i = 0; i < kSaverHop; ++i)
                s.rings[c][static_cast<size_t>(write + i)] =
                    SampleAt(static_cast<int>(c), streamSample_ + i);
        streamSample_ += kSaverHop;
        const int next = write + kSaverHop >= s.ringLength ? 0 : write + kSaverHop;
        s.ringWriteCounter = next;
        if (s.soundSepChannels > 0) s.processedCounter = next;
    }
    // Feeds `hops` hops, letting the saver take each.
    void Run(ArraySocket& s, int hops) {
        for (int h = 0; h < hops; ++h) {
            FeedHop(s);
            ASSERT_TRUE(SaverStep(s, periodSamples_));
            ASSERT_FALSE(SaverStep(s, periodSamples_));
        }
    }
    // A recording started at 1600000000 s and `ms`, `hops` hops long, closed.
    void Record(ArraySocket& s, int ms, int hops) {
        SetArrayPeriodStart(s.audioFiles, 1600000000, ms);
        StartRecordingPeriod(1);
        Run(s, hops);
        CloseArrayFileSet(s.audioFiles);
    }
    std::string Day() const { return saveDir_ + "20200913/"; }

    testing::TempFolder tmp_;
    testing::TimeZone tz_{"UTC"};
    std::string saveDir_;
    int64_t streamSample_ = 0;
    int periodSamples_ = 0;
};

// The samples of channel c stored big-endian (raw) or little-endian (wave)
// from stream sample `first` on.
std::string Encoded(int c, int64_t first, int64_t count, bool bigEndian) {
    std::string out;
    for (int64_t t = first; t < first + count; ++t) {
        const auto v = static_cast<uint16_t>(SampleAt(c, t));
        const char hi = static_cast<char>(v >> 8), lo = static_cast<char>(v & 0xff);
        out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

TEST_F(ArrayAudioSaver, RawPeriodsLieOneIntervalApartAndKeepTheStartMilliseconds) {
    ArraySocket& s = Configure(3, kRecordRaw, 10000);
    Record(s, 250, 2500);  // 25 s: the ring wraps once

    const char* bases[] = {"20200913-122640-250", "20200913-122650-250", "20200913-122700-250"};
    for (int p = 0; p < 3; ++p) {
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(std::string(bases[p]) + " channel " + std::to_string(c));
            const std::string file = Day() + bases[p] + "-c0" + std::to_string(c + 1) + ".raw";
            const std::string bytes = testing::TempFolder::Read(file);
            const int64_t samples = p < 2 ? 160000 : 80000;
            ASSERT_EQ(bytes.size(), static_cast<size_t>(2 * samples));
            EXPECT_EQ(bytes, Encoded(c, p * 160000LL, samples, true));
        }
    }
    EXPECT_EQ(testing::TempFolder::Read(Day() + bases[0] + "-c01.raw").substr(0, 2), "\x01\x02");
    EXPECT_EQ(testing::TempFolder::Read(saveDir_ + "soundsepdb.sql"),
              "INSERT INTO `arraydata` (`time`,`length`,`filename`,`bps`,`processed`) VALUES\n"
              "\t(1600000000.250, 10.000, \"20200913/20200913-122640-250-c01.raw\", 32000, 0),\n"
              "\t(1600000010.250, 10.000, \"20200913/20200913-122650-250-c01.raw\", 32000, 0),\n"
              "\t(1600000020.250, 5.000, \"20200913/20200913-122700-250-c01.raw\", 32000, 0),\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Day())) ++files;
    EXPECT_EQ(files, 9u);
}

TEST_F(ArrayAudioSaver, WaveFilesAreLittleEndianWithTheirSizesPatched) {
    ArraySocket& s = Configure(2, kRecordWav, 0);
    s.audioFiles.files.options.subfolder = "sub/";  // made below the day folder
    ::testing::internal::CaptureStdout();
    Record(s, 5, 100);
    const std::string sub = Day() + "sub/20200913-122640-005";
    const std::string reopened = "<" + sub + "-c01.wav>\n<" + sub + "-c02.wav>\n";
    EXPECT_EQ(::testing::internal::GetCapturedStdout().substr(0, reopened.size()), reopened);
    CloseArrayFileSet(s.audioFiles);  // the engine's end closes again: nothing changes

    for (int c = 0; c < 2; ++c) {
        const std::string bytes =
            testing::TempFolder::Read(sub + "-c0" + std::to_string(c + 1) + ".wav");
        ASSERT_EQ(bytes.size(), 44u + 32000u);
        auto le32 = [&](size_t at) {
            uint32_t v = 0;
            for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
            return v;
        };
        EXPECT_EQ(bytes.substr(0, 4), "RIFF");
        EXPECT_EQ(le32(40), bytes.size() - 44);
        EXPECT_EQ(le32(4), bytes.size() - 44 + 36);
        EXPECT_EQ(le32(24), 16000u);
        EXPECT_EQ(bytes.substr(44), Encoded(c, 0, 16000, false));
    }
    EXPECT_EQ(testing::TempFolder::Read(sub + "-c01.wav").substr(44, 2), "\x02\x01");
    const std::string sql = testing::TempFolder::Read(saveDir_ + "soundsepdb.sql");
    EXPECT_NE(sql.find("\t(1600000000.005, 1.000, \"20200913/20200913-122640-005-c01.wav\", "
                       "32000, 0),\n"),
              std::string::npos);
    EXPECT_EQ(testing::CountOf(sql, "INSERT INTO"), 1u);
}

TEST_F(ArrayAudioSaver, TextFormatMakesAnEmptyFileAndNoListRow) {
    ArraySocket& s = Configure(2, kRecordTxt, 0);
    Record(s, 0, 50);
    EXPECT_TRUE(fs::exists(Day() + "20200913-122640-000.txt"));
    EXPECT_EQ(fs::file_size(Day() + "20200913-122640-000.txt"), 0u);
    EXPECT_FALSE(fs::exists(saveDir_ + "soundsepdb.sql"));
}

TEST_F(ArrayAudioSaver, MissingSaveFolderTurnsTheSetOffAndCreatesNothing) {
    ArraySocket& s = Configure(1, kRecordRaw, 0);
    const std::string missing = tmp_.Path() + "gone/";
    s.audioFiles.files.options.saveDir = missing;
    SetArrayFileVariant(s.audioFiles);
    SetArrayPeriodStart(s.audioFiles, 1600000000, 0);
    testing::CapturedStderr err;
    StartRecordingPeriod(1);
    Run(s, 10);
    CloseArrayFileSet(s.audioFiles);
    const std::string text = err.Take();
    EXPECT_NE(text.find("Couldn't open " + missing + "20200913/20200913-122640-000-c01.raw!!\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(s.audioFiles.files.options.format, kRecordNone);
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(ArrayAudioSaver, ARecordingBeginsAtTheProcessedPositionOfItsStart) {
    ArraySocket& s = Configure(1, kRecordRaw, 0, 1);
    // 30 s into the connection: the ring has wrapped and holds older audio.
    for (int h = 0; h < 3000; ++h) FeedHop(s);
    ASSERT_EQ(s.processedCounter, 160000);
    SetArrayPeriodStart(s.audioFiles, 1600000000, 0);
    StartRecordingPeriod(1);
    EXPECT_EQ(s.saverPosition, 160000);
    EXPECT_FALSE(SaverStep(s, periodSamples_));
    Run(s, 10);
    CloseArrayFileSet(s.audioFiles);
    EXPECT_EQ(testing::TempFolder::Read(Day() + "20200913-122640-000-c01.raw"),
              Encoded(0, 3000LL * kSaverHop, 10 * kSaverHop, true));
}

TEST_F(ArrayAudioSaver, WithoutNoiseStageTheSaverFollowsTheWritePosition) {
    ArraySocket& s = Configure(1, kRecordRaw, 0, 0);
    SetArrayPeriodStart(s.audioFiles, 1600000000, 0);
    StartRecordingPeriod(1);
    Run(s, 5);  // each hop is taken as soon as it is written
    EXPECT_EQ(s.processedCounter, 0);
    EXPECT_EQ(s.saverPosition, 5 * kSaverHop);
}

TEST_F(ArrayAudioSaver, IntervalMinusOneBeginsAPeriodOnlyOnRequest) {
    ArraySocket& s = Configure(1, kRecordRaw, -1);
    SetArrayPeriodStart(s.audioFiles, 1600000000, 0);
    StartRecordingPeriod(1);
    Run(s, 1500);  // longer than any interval: one period
    SetArrayPeriodStart(s.audioFiles, 1600000100, 500);
    s.periodRestartRequest = 1;
    Run(s, 1);
    EXPECT_EQ(s.periodRestartRequest, 0);
    Run(s, 9);
    CloseArrayFileSet(s.audioFiles);
    EXPECT_EQ(fs::file_size(Day() + "20200913-122640-000-c01.raw"), 2u * 1501 * kSaverHop);
    EXPECT_EQ(fs::file_size(Day() + "20200913-122820-500-c01.raw"), 2u * 9 * kSaverHop);
}

// The saver thread itself: it writes while the recording runs and the audio
// is connected, and ends on the stop request.
TEST_F(ArrayAudioSaver, TheThreadSavesWhileRecordingAndEndsOnStop) {
    ArraySocket& s = Configure(2, kRecordRaw, 0);
    SetArrayPeriodStart(s.audioFiles, 1600000000, 0);
    std::thread saver(ArrayAudioSaverThread);
    for (int h = 0; h < 20; ++h) FeedHop(s);  // before the recording: not saved
    StartRecordingPeriod(1);
    for (int h = 0; h < 30; ++h) FeedHop(s);
    for (int waited = 0; waited < 5000 && s.saverPosition != 50 * kSaverHop; waited += 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    s.stopRequest = 1;
    saver.join();
    CloseArrayFileSet(s.audioFiles);
    EXPECT_EQ(testing::TempFolder::Read(Day() + "20200913-122640-000-c02.raw"),
              Encoded(1, 20 * kSaverHop, 30 * kSaverHop, true));
}

}  // namespace
}  // namespace kelvora
