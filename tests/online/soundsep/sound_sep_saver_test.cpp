// The saver of a sound-separation socket: files per channel in day folders,
// new periods at the interval or at the controller's start time, wave and
// raw sample files, the formats that take no samples, an unusable folder, and
// a controller START arriving while the saver changes period.
#include "online/soundsep/sound_sep_saver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "online/sound_sep_fixture.h"
#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

using testing::SepPacket;
using testing::SoundSepFixture;

constexpr int64_t kSaverStart = 1704078041;  // 2024-01-01 12:00:41 in Tokyo
constexpr int kBlockBytes = 320;
constexpr int kHeaderBytes = 44;

class SoundSepSaverTest : public ::testing::Test {
  protected:
    // Reads a settings file saving into "saved files é/" of the temporary
    // folder, then allocates the cycle's buffers; the connection is up.
    void Configure(const std::string& format, int channels, const std::string& more = "") {
        const std::string config = "[save audio dir]\n" + saveDir + "\n[save audio format]\n" +
                                   format + "\n[audio channels]\n" + std::to_string(channels) +
                                   "\n" + more;
        s.ReadConfig(folder.Write("config-soundsepsocket.txt", config));
        AllocateSoundSepBuffers(s);
        s.audioConnected = 1;
    }

    // Files `count` packets of channel `source`, 10 ms apart from `startMs`
    // (ms since 1970), saving whatever is ready every 100 packets and at the end.
    void FeedAndSave(int64_t startMs, int count, uint16_t source = 1) {
        for (int k = 0; k < count; ++k) {
            const int64_t t = startMs + 10LL * k;
            const std::string p =
                SepPacket(static_cast<int32_t>(t / 1000), static_cast<int>(t % 1000), source, k);
            ASSERT_TRUE(FileSoundSepPacket(s, reinterpret_cast<const uint8_t*>(p.data())));
            if (k % 100 == 99) SaveAll();
        }
        SaveAll();
    }
    // A connection at 12:00:41.000 starts the period; `packets` packets of
    // channel `source` from then on are saved, and the files closed.
    void SaveFromConnection(int packets, uint16_t source = 1) {
        clock::ManualWallClock wall(kSaverStart, 0);
        s.StartSaving(0);
        FeedAndSave(kSaverStart * 1000, packets, source);
        CloseAll();
    }
    void SaveAll() {
        for (int pass = 0; pass < 1000 && SaveAudioPass(s) > 0; ++pass) {
        }
    }
    void CloseAll() {
        for (auto& r : s.recorders) r.Close(0, 0, nullptr);
    }
    std::string Day() const { return saveDir + "20240101/"; }
    static std::uintmax_t Size(const std::string& path) {
        std::error_code error;
        const std::uintmax_t n = std::filesystem::file_size(path, error);
        return error ? 0 : n;
    }
    static uint32_t Le32(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<uint8_t>(bytes[at + b]);
        return v;
    }

    testing::TimeZone zone{"Asia/Tokyo"};
    testing::TempFolder folder;
    std::string saveDir = folder / "saved files é/";
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    bool madeDir = std::filesystem::create_directory(saveDir);
};

TEST_F(SoundSepSaverTest, ThePeriodChangesAtTheNextWholeInterval) {
    Configure("wav", 1, "[save time interval]\n60000\n");
    clock::ManualWallClock wall(kSaverStart, 230);  // the connection is made at 12:00:41.230
    ::testing::internal::CaptureStdout();
    s.StartSaving(0);
    FeedAndSave(kSaverStart * 1000 + 230, 1900);  // up to 12:01:00.220
    const std::string printed = ::testing::internal::GetCapturedStdout();
    CloseAll();
    const std::string first = Day() + "20240101-120041-230-c01.wav";
    const std::string second = Day() + "20240101-120100-000-c01.wav";
    // 41.230 .. 59.990 in the first; the newest block waits for its successor.
    EXPECT_EQ(Size(first), kHeaderBytes + 1877u * kBlockBytes);
    EXPECT_EQ(Size(second), kHeaderBytes + 22u * kBlockBytes);
    EXPECT_EQ(printed, first + "\n" + second + "\n");
    EXPECT_EQ(s.started, 1);
}

TEST_F(SoundSepSaverTest, AWaveOfOneSecondHasItsSizesInTheHeader) {
    Configure("wav", 1);
    SaveFromConnection(101);
    const std::string bytes = folder.Read(Day() + "20240101-120041-000-c01.wav");
    ASSERT_EQ(bytes.size(), 32044u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(bytes, 4), 32036u);
    EXPECT_EQ(Le32(bytes, 40), 32000u);
    EXPECT_EQ(static_cast<uint8_t>(bytes[kHeaderBytes + 2]), 1);  // sample 1, little-endian
    EXPECT_EQ(static_cast<uint8_t>(bytes[kHeaderBytes + 3]), 0);
}

TEST_F(SoundSepSaverTest, RawFilesHoldBigEndianSamples) {
    Configure("raw", 2);
    SaveFromConnection(3, 2);  // channel 2 only
    const std::string bytes = folder.Read(Day() + "20240101-120041-000-c02.raw");
    ASSERT_EQ(bytes.size(), 2u * kBlockBytes);
    // Packet 1's sample 58 is 1 * 200 + 58 = 0x0102.
    EXPECT_EQ(static_cast<uint8_t>(bytes[kBlockBytes + 2 * 58]), 0x01);
    EXPECT_EQ(static_cast<uint8_t>(bytes[kBlockBytes + 2 * 58 + 1]), 0x02);
    // Channel 1's file is created, and nothing was received for it.
    EXPECT_TRUE(std::filesystem::exists(Day() + "20240101-120041-000-c01.raw"));
    EXPECT_EQ(Size(Day() + "20240101-120041-000-c01.raw"), 0u);
}

TEST_F(SoundSepSaverTest, TextFormatFilesAreCreatedAndStayEmpty) {
    Configure("txt", 1);
    SaveFromConnection(50);
    EXPECT_TRUE(std::filesystem::exists(Day() + "20240101-120041-000.txt"));
    EXPECT_EQ(Size(Day() + "20240101-120041-000.txt"), 0u);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Day()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(SoundSepSaverTest, AnUnusableFolderTurnsTheRecorderOff) {
    saveDir = folder / "missing/";
    Configure("wav", 1);
    testing::CapturedStderr err;
    SaveFromConnection(50);
    const std::string text = err.Take();
    EXPECT_EQ(testing::CountOf(text, "Couldn't open " + Day() + "20240101-120041-000-c01.wav!!\n"),
              1u)
        << text;
    EXPECT_EQ(testing::CountOf(text, "Couldn't open"), 1u);
    EXPECT_EQ(s.recorders[0].options.format, kRecordNone);
    EXPECT_FALSE(std::filesystem::exists(saveDir));
}

TEST_F(SoundSepSaverTest, WithAControllerThePeriodStartsAtItsStartTime) {
    Configure("wav", 1, "[controller format]\ndata\n");
    s.controllerStartSec = static_cast<int32_t>(kSaverStart);
    s.controllerStartMs = 500;
    s.recorders[0].periodStartSec = kSaverStart;
    s.recorders[0].periodStartMs = 500;
    s.StartSaving(1);
    s.controllerStartSec = static_cast<int32_t>(kSaverStart + 3);  // a second START
    s.controllerStartMs = 250;
    FeedAndSave(kSaverStart * 1000 + 500, 500);
    CloseAll();
    EXPECT_EQ(Size(Day() + "20240101-120041-500-c01.wav"), kHeaderBytes + 250u * kBlockBytes);
    EXPECT_EQ(Size(Day() + "20240101-120044-250-c01.wav"), kHeaderBytes + 249u * kBlockBytes);
}

TEST(SoundSepSaverModule, AControllerStartWhileThePeriodChangesLeavesWholeFiles) {
    testing::TimeZone zone("Asia/Tokyo");
    testing::TempFolder folder;
    SoundSepFixture fixture;
    SoundSepSocket& s = SoundSepFixture::Socket();
    s.ReadConfig(folder.Write("config-soundsepsocket.txt",
                              "[save audio dir]\n" + folder.Path() +
                                  "\n[save audio format]\nwav\n[audio channels]\n2\n"
                                  "[save time interval]\n60000\n"));
    testing::LoopbackAcceptor audio, controller;
    SoundSepFixture::ConnectTo(s.audio, audio, 4);
    SoundSepFixture::ConnectTo(s.controller, controller, 2);
    ::testing::internal::CaptureStdout();
    fixture.Start();
    testing::ScriptedPeer a = testing::ScriptedPeer::Accept(audio);
    testing::ScriptedPeer c = testing::ScriptedPeer::Accept(controller);
    ASSERT_TRUE(a.Connected() && c.Connected());
    ASSERT_TRUE(c.Send("START " + std::to_string(kSaverStart) + " 0"));
    ASSERT_TRUE(SoundSepFixture::WaitUntil([&] { return s.started == 1; }));
    const std::string day = folder.Path() + "20240101/";
    for (int k = 0; k < 400; ++k) {
        const int64_t t = kSaverStart * 1000 + 10LL * k;
        for (uint16_t source : {1, 2})
            ASSERT_TRUE(a.Send(SepPacket(static_cast<int32_t>(t / 1000), t % 1000, source, k)));
        // The next START comes while the saver works through the first seconds.
        if (k == 150) {
            ASSERT_TRUE(c.Send("START " + std::to_string(kSaverStart + 2) + " 0"));
            ASSERT_TRUE(SoundSepFixture::WaitUntil(
                [&] { return s.controllerStartSec == kSaverStart + 2; }));
        }
    }
    // All 400 blocks filed from 12:00:41.000 (ring position 16000) on, and
    // all but the newest saved.
    const int end = 16000 + 400 * 160;
    const bool saved = SoundSepFixture::WaitUntil([&] {
        return s.ring_ch_reccnt[0] == end && s.ring_ch_reccnt[1] == end &&
               s.saverPosition[0] == end - 160 && s.saverPosition[1] == end - 160;
    });
    EXPECT_TRUE(fixture.Stop());
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(saved);
    for (const char* channel : {"c01", "c02"}) {
        const std::string first = day + "20240101-120041-000-" + channel + ".wav";
        const std::string second = day + "20240101-120043-000-" + channel + ".wav";
        EXPECT_EQ(std::filesystem::file_size(first), kHeaderBytes + 200u * kBlockBytes) << channel;
        EXPECT_EQ(std::filesystem::file_size(second), kHeaderBytes + 199u * kBlockBytes) << channel;
    }
}

}  // namespace
}  // namespace kelvora
