// The PortAudio backend on an ALSA configuration of this test's own: the
// default PCM is a file PCM over a null PCM, so what is played lands in
// T/out-<channels>-<rate>-<bits>.raw and capture reads T/in.raw, on any
// machine, with or without a sound card.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_backend.h"
#include "platform/audio/audio_stream.h"
#include "support/alsa_quoted.h"
#include "support/temp_folder.h"

namespace kelvora::audio {
namespace {

using kelvora::testing::TempFolder;

// Points ALSA at a configuration in `tmp` and chooses PortAudio, before
// anything in the process has started PortAudio. ALSA splits its path list
// at blanks and colons, which the temporary folder may hold, so the file is
// named by a descriptor that stays open for the rest of the process.
void UseAlsaConfig(const TempFolder& tmp, const std::string& config) {
    int fd = open(tmp.Write("asound.conf", config).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    setenv("ALSA_CONFIG_PATH", ("/proc/self/fd/" + std::to_string(fd)).c_str(), 1);
    setenv("KELVORA_AUDIO", "portaudio", 1);
}

// Bytes of the capture file: longer than any test reads, as reading past
// its end does not give silence.
std::string InputFileBytes() {
    std::string bytes(2'000'000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    return bytes;
}

// The folder T of the file PCM, set up once for the whole program and
// removed at its exit.
const TempFolder& FilePcmFolder() {
    static TempFolder tmp;
    static bool ready = [] {
        tmp.Write("in.raw", InputFileBytes());
        UseAlsaConfig(tmp,
                      "pcm.kvnull { type null }\n"
                      "pcm.!default { type file slave.pcm \"kvnull\" file " +
                          testing::AlsaQuoted(tmp / "out-%c-%r-%b.raw") + " infile " +
                          testing::AlsaQuoted(tmp / "in.raw") + " format \"raw\" }\n");
        return true;
    }();
    (void)ready;
    return tmp;
}

std::string Tone(int frames, int channels, int rate, int offset) {
    std::string bytes;
    for (int f = offset; f < offset + frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            auto v = static_cast<int16_t>((f * (c + 3) * 997 + rate) & 0x7FFF);
            bytes.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    return bytes;
}

struct Completions {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<intptr_t> users;
    std::vector<int> bytes;

    void Add(const DoneBlock& b) {
        std::lock_guard guard(mu);
        users.push_back(b.user);
        bytes.push_back(b.bytes);
        cv.notify_all();
    }
    DoneCall Call() {
        return [this](const DoneBlock& b) { Add(b); };
    }
    // Waits for `n` completion calls; false after 20 s without them.
    bool WaitFor(size_t n) {
        std::unique_lock lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return users.size() >= n; });
    }
};

class PortAudioFilePcm : public ::testing::Test {
  protected:
    PortAudioFilePcm() : tmp(FilePcmFolder()) {}

    // Plays `blocks` blocks of 10 ms and returns what they hold.
    std::string PlayBlocks(int device, int rate, int channels, int blocks) {
        Completions done;
        OutputStream out;
        EXPECT_EQ(out.Open(device, rate, channels, done.Call()), kAudioOk)
            << "the file PCM must open";
        std::vector<std::string> data;
        for (int b = 0; b < blocks; ++b)
            data.push_back(Tone(rate / 100, channels, rate, b * rate / 100));
        for (int b = 0; b < blocks; ++b) {
            EXPECT_EQ(out.Write(data[b].data(), static_cast<int>(data[b].size()), b), kAudioOk);
        }
        EXPECT_TRUE(done.WaitFor(blocks));
        EXPECT_EQ(out.Close(), kAudioOk);
        std::string all;
        for (const auto& d : data) all += d;
        return all;
    }

    const TempFolder& tmp;
};

TEST_F(PortAudioFilePcm, ListsTheConfiguredPcmsOnly) {
    for (auto names : {OutputDeviceNames(), InputDeviceNames()}) {
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"default", "kvnull"}));
    }
}

TEST_F(PortAudioFilePcm, BlocksLandInTheFileByteForByte) {
    struct Case {
        int rate, channels, blocks;
        const char* file;
    };
    const Case cases[] = {
        {16000, 1, 20, "out-1-16000-16.raw"},
        {44100, 2, 12, "out-2-44100-16.raw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string played = PlayBlocks(kDefaultDevice, c.rate, c.channels, c.blocks);
        std::string file = TempFolder::Read(tmp / c.file);
        EXPECT_EQ(file.size(), played.size());
        EXPECT_TRUE(file == played);
    }
}

TEST_F(PortAudioFilePcm, DeviceNumbersFollowTheList) {
    auto names = OutputDeviceNames();
    for (int d = 0; d < static_cast<int>(names.size()); ++d) {
        SCOPED_TRACE(names[d]);
        std::filesystem::remove(tmp / "out-1-8000-16.raw");
        std::string played = PlayBlocks(d, 8000, 1, 3);
        // Only the default PCM writes the file; the null PCM keeps nothing.
        EXPECT_EQ(std::filesystem::exists(tmp / "out-1-8000-16.raw"), names[d] == "default");
        if (names[d] == "default") {
            EXPECT_TRUE(TempFolder::Read(tmp / "out-1-8000-16.raw") == played);
        }
    }
    OutputStream out;
    EXPECT_EQ(out.Open(static_cast<int>(names.size()), 8000, 1), kAudioBadDevice);
}

TEST_F(PortAudioFilePcm, BlocksRequeuedFromTheCompletionCallCompleteInOrder) {
    constexpr int kBlocks = 4, kTotal = 100;
    std::vector<std::string> data;
    for (int b = 0; b < kBlocks; ++b) data.push_back(Tone(160, 2, 16000, b * 160));
    // The order of the writes, which the completion calls must follow: the
    // first blocks may complete before the test has written the last ones.
    std::mutex mu;
    std::vector<intptr_t> written;
    Completions done;
    OutputStream out;
    auto write = [&](const void* block, intptr_t user) {  // with `mu` held
        written.push_back(user);
        return out.Write(block, 640, user);
    };
    ASSERT_EQ(out.Open(kDefaultDevice, 16000, 2,
                       [&](const DoneBlock& b) {
                           done.Add(b);
                           std::lock_guard guard(mu);
                           if (written.size() < kTotal) {
                               EXPECT_EQ(write(b.data, b.user), kAudioOk);
                           }
                       }),
              kAudioOk);
    {
        std::lock_guard guard(mu);
        for (int b = 0; b < kBlocks; ++b) ASSERT_EQ(write(data[b].data(), b), kAudioOk);
    }
    ASSERT_TRUE(done.WaitFor(kTotal));
    ASSERT_EQ(out.Close(), kAudioOk);
    std::lock_guard guard(mu);
    ASSERT_EQ(written.size(), static_cast<size_t>(kTotal));
    EXPECT_EQ(done.users, written);
    std::string all;
    for (intptr_t user : written) all += data[user];
    EXPECT_TRUE(TempFolder::Read(tmp / "out-2-16000-16.raw") == all);
}

TEST_F(PortAudioFilePcm, AnIdleStreamWritesNothing) {
    Completions done;
    OutputStream out;
    ASSERT_EQ(out.Open(kDefaultDevice, 22050, 1, done.Call()), kAudioOk);
    std::string block = Tone(220, 1, 22050, 0);
    ASSERT_EQ(out.Write(block.data(), static_cast<int>(block.size())), kAudioOk);
    ASSERT_TRUE(done.WaitFor(1));
    // Left open and idle: a device that keeps no time would take silence
    // as fast as it is given.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(out.Close(), kAudioOk);
    EXPECT_EQ(TempFolder::Read(tmp / "out-1-22050-16.raw").size(), block.size());
}

TEST_F(PortAudioFilePcm, InputBlocksHoldTheCaptureFileInOrder) {
    constexpr int kChannels = 16, kBlocks = 30, kBlockBytes = 160 * kChannels * 2;
    Completions done;
    InputStream in;
    ASSERT_EQ(in.Open(kDefaultDevice, 16000, kChannels, done.Call()), kAudioOk);
    std::vector<std::string> blocks(kBlocks, std::string(kBlockBytes, '\0'));
    for (int b = 0; b < kBlocks; ++b)
        ASSERT_EQ(in.AddBlock(blocks[b].data(), kBlockBytes, b), kAudioOk);
    ASSERT_EQ(in.Start(), kAudioOk);
    ASSERT_TRUE(done.WaitFor(kBlocks));
    ASSERT_EQ(in.Close(), kAudioOk);
    std::string expected = InputFileBytes();
    for (int b = 0; b < kBlocks; ++b) {
        EXPECT_EQ(done.users[b], b);
        EXPECT_EQ(done.bytes[b], kBlockBytes);
        ASSERT_TRUE(blocks[b] == expected.substr(static_cast<size_t>(b) * kBlockBytes, kBlockBytes))
            << "block " << b;
    }
}

// Without any sound card: run in a process of its own, as PortAudio lists
// the devices once per process.
bool NoCardListsNothingAndOpensNothing() {
    TempFolder tmp;
    UseAlsaConfig(tmp, "pcm.!default { type hw card 7 }\n");
    bool ok = OutputDeviceNames().empty() && InputDeviceNames().empty();
    OutputStream out;
    InputStream in;
    ok = ok && out.Open(kDefaultDevice, 16000, 1) == kAudioBadDevice;
    ok = ok && in.Open(kDefaultDevice, 16000, 1, [](const DoneBlock&) {}) == kAudioBadDevice;
    ok = ok && out.Open(0, 16000, 1) == kAudioBadDevice;
    ok = ok && !out.IsOpen() && !in.IsOpen();
    return ok;
}

TEST(PortAudioWithoutCard, ListsNoDeviceAndFailsToOpen) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool ok = NoCardListsNothingAndOpensNothing();
            std::fprintf(stderr, ok ? "no card: as expected\n" : "no card: wrong\n");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "no card: as expected");
}

}  // namespace
}  // namespace kelvora::audio
