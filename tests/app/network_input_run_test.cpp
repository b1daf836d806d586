// The real executable recording a network audio stream: "Record audio data"
// with "[input format]" wav, the engine connecting to the test's wav sender on
// loopback and saving a wave file. The sender's second of audio is in the
// saved wave, every frame in its place.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_codes.h"
#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr int kFrameSamples = 160;  // 10 ms at 16 kHz
constexpr int kPackets = 100;

// Sample n of the sent stream: no 10 ms of it repeats within the second.
int16_t StreamSample(int n) {
    return static_cast<int16_t>((n * 37) % 30011 - 15000);
}

void PutLittleEndian(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> 8 * i & 0xff);
}

// The samples of frame f as they are stored (16-bit little-endian).
std::string FrameBytes(int f) {
    std::string b;
    for (int i = 0; i < kFrameSamples; ++i)
        PutLittleEndian(b, static_cast<uint16_t>(StreamSample(f * kFrameSamples + i)), 2);
    return b;
}

// True when a wave under `folder` has at least `bytes` bytes (files may come
// and go meanwhile).
bool HasWaveOf(const fs::path& folder, uintmax_t bytes) {
    try {
        for (const auto& e : fs::recursive_directory_iterator(folder)) {
            std::error_code ec;
            const uintmax_t size = fs::file_size(e.path(), ec);
            if (!ec && e.path().extension() == ".wav" && size >= bytes) return true;
        }
    } catch (const fs::filesystem_error&) {
    }
    return false;
}

// Waits (at most 30 s) until a wave under `folder` has `bytes` bytes.
void WaitForSavedWave(const fs::path& folder, uintmax_t bytes) {
    for (int waited = 0; waited < 30000 && !HasWaveOf(folder, bytes); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(NetworkInputRun, AWavSendersSecondIsSavedFrameByFrame) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "saved");
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nwav\n[input host]\n127.0.0.1\n[input port]\n" +
                      std::to_string(server.Port()) +
                      "\n[save audio format]\nwav\n[save audio dir]\n" + program.Path() +
                      "saved\n");

    // The sender's stream ends after its second: the engine closes the period
    // with every frame received. Once a saved wave holds them all, the sender
    // tells the script to stop the run.
    bool sent = false;
    std::thread sender([&] {
        testing::ScriptedPeer p(server.TakeClient(15000));
        if (p.Connected()) {
            std::string stream;
            for (int f = 0; f < kPackets; ++f) {
                PutLittleEndian(stream, static_cast<uint32_t>(f + 1), 4);  // frame number
                stream += FrameBytes(f);
            }
            sent = p.Send(stream);
            // The stream ends (what the engine sent back stays unread until
            // the wave is saved, so that the end is not a reset).
            ::shutdown(p.Socket(), SHUT_WR);
            if (sent) WaitForSavedWave(program / "saved", 44u + kPackets * 2 * kFrameSamples);
        }
        program.Write("stream sent.flag", "");
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run =
        program.RunScript("wait 200\n" + record + "wait-file \"stream sent.flag\" 60000\n" +
                          record + "wait-text 1102 START 10000\nclose\n");
    sender.join();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    ASSERT_TRUE(sent) << run.output;

    // The waves of the run, in the order of their names.
    std::vector<fs::path> waves;
    for (const auto& e : fs::recursive_directory_iterator(program / "saved"))
        if (e.path().extension() == ".wav") waves.push_back(e.path());
    ASSERT_FALSE(waves.empty()) << run.output;
    std::sort(waves.begin(), waves.end());
    std::string saved;
    for (const fs::path& w : waves) saved += testing::TempFolder::Read(w).substr(44);

    const std::string first = FrameBytes(0);
    const size_t at = saved.find(first);
    ASSERT_NE(at, std::string::npos) << "the first frame is not in the saved wave";
    ASSERT_EQ(at % 2, 0u);
    int inPlace = 0;
    for (int f = 0; f < kPackets; ++f)
        inPlace += saved.compare(at + static_cast<size_t>(f) * 2 * kFrameSamples, 2 * kFrameSamples,
                                 FrameBytes(f)) == 0;
    EXPECT_EQ(inPlace, kPackets);
}

// A wav16 sender whose clock runs one day ahead: its stamps may start one
// new recording period, not one per frame, and the far stamp is named once.
TEST(NetworkInputRun, AWav16SenderADayAheadMakesAtMostTwoPeriodsInThreeSeconds) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "saved");
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nwav16\n[input host]\n127.0.0.1\n[input port]\n" +
                      std::to_string(server.Port()) +
                      "\n[save audio format]\nwav\n[save audio dir]\n" + program.Path() +
                      "saved\n");

    constexpr int kDayAheadPackets = 300;  // 3 s
    bool sent = true;
    std::thread sender([&] {
        testing::ScriptedPeer p(server.TakeClient(15000));
        if (!p.Connected()) return;
        const clock::WallTime start = clock::NowWall();
        const int64_t ahead = int64_t{start.seconds} + 24 * 3600;
        for (int f = 0; f < kDayAheadPackets && sent; ++f) {
            const int64_t ms = int64_t{start.ms} + 10 * f;
            std::string packet;
            PutLittleEndian(packet, static_cast<uint32_t>(ahead + ms / 1000), 4);
            PutLittleEndian(packet, static_cast<uint32_t>(ms % 1000), 2);
            PutLittleEndian(packet, static_cast<uint32_t>(f + 1), 4);  // frame number
            PutLittleEndian(packet, static_cast<uint32_t>(f + 1), 4);  // packet id
            PutLittleEndian(packet, 0, 2);
            packet += FrameBytes(f % kPackets);
            sent = p.Send(packet);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        p.WaitClosed(20000);  // the stream ends with the run
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run = program.RunScript(
        "wait 200\n" + record + "wait 4000\n" + record + "wait-text 1102 START 10000\nclose\n");
    sender.join();
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(sent) << run.output;

    std::set<std::string> periods;
    for (const auto& e : fs::recursive_directory_iterator(program / "saved"))
        if (e.path().extension() == ".wav") periods.insert(e.path().stem().string());
    EXPECT_GE(periods.size(), 1u) << run.output;
    EXPECT_LE(periods.size(), 2u) << run.output;
    EXPECT_EQ(testing::CountOf(run.output, "from the local clock"), 1u) << run.output;
}

}  // namespace
}  // namespace kelvora
