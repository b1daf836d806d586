// The real executable streaming its live audio to a wav player: "Record
// audio data" with the sound card (the recording backend playing in.wav, a
// 440 Hz sine) and a wav output peer at the test's listening port. The player
// is greeted, receives the audio frame by frame, and hears the stop and the
// end of the stream.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_codes.h"
#include "platform/sys/process.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPacketBytes = 4 + 320;  // one channel of 10 ms at 16 kHz

int32_t Int32At(const std::string& b, size_t at) {
    return static_cast<int32_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8 |
                                static_cast<uint8_t>(b[at + 2]) << 16 |
                                static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

int16_t Int16At(const std::string& b, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

// Where the samples of `packet` (from byte 4) stand in `wave`; -1 when nowhere.
long FindInWave(const std::string& packet, const std::string& wave) {
    const std::string samples = packet.substr(4);
    const size_t at = wave.find(samples);
    return at == std::string::npos || at % 2 != 0 ? -1 : static_cast<long>(at);
}

TEST(OutputStreamRun, AWavPlayerHearsTheLiveRunFromGreetingToEnd) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    fs::create_directories(program / "audio");
    const std::string in = program / "audio/in.wav";
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", "-n", "-r", "16000", "-b", "16", "-c", "1", in, "synth",
                               "4", "sine", "440"}),
              0);
    const std::string raw = program / "in.raw";
    ASSERT_EQ(sys::RunAndWait({"sox", "-R", in, "-t", "raw", raw}), 0);
    const std::string wave = testing::TempFolder::Read(raw);
    ASSERT_EQ(wave.size(), 4u * 16000 * 2);

    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    // The local player paces the output sender thread.
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[input player]\n1\n[output format]\nwav\n"
                  "[output host]\n127.0.0.1\n[output port]\n" +
                      std::to_string(server.Port()) + "\n");

    std::string received;
    std::thread player([&] {
        testing::ScriptedPeer p(server.TakeClient(15000));
        if (p.Connected()) received = p.ReadFor(20000);  // until the engine closes
    });
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    const testing::ProgramRun run =
        program.RunScript("wait 200\n" + record + "wait 3000\n" + record + "close\n",
                          "KELVORA_AUDIO=recording:audio");
    player.join();
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;

    // Greeting, audio packets, the stop packet and the end packet, all one size.
    ASSERT_EQ(received.size() % kPacketBytes, 0u) << received.size();
    std::vector<std::string> packets;
    for (size_t at = 0; at < received.size(); at += kPacketBytes)
        packets.push_back(received.substr(at, kPacketBytes));
    ASSERT_GE(packets.size(), 200u) << run.output;
    EXPECT_EQ(Int32At(packets[0], 0), -2);
    EXPECT_EQ(Int16At(packets[0], 12), 1);      // channels
    EXPECT_EQ(Int32At(packets[0], 14), 16000);  // Hz
    EXPECT_EQ(Int32At(packets.back(), 0), -9);
    // The stop packet comes while the engine still runs its last second: the
    // audio goes on around it.
    std::vector<std::string> audio;
    int stops = 0;
    for (size_t k = 1; k + 1 < packets.size(); ++k) {
        if (Int32At(packets[k], 0) == -6)
            ++stops;
        else
            audio.push_back(packets[k]);
    }
    EXPECT_EQ(stops, 1);

    const long first = FindInWave(audio[0], wave);
    ASSERT_GE(first, 0) << "the first packet's samples are not in in.wav";
    size_t continued = 0;
    for (size_t k = 0; k < audio.size(); ++k) {
        const std::string& p = audio[k];
        EXPECT_EQ(Int32At(p, 0), Int32At(audio[0], 0) + static_cast<int32_t>(k)) << k;
        const size_t at = static_cast<size_t>(first) + k * 320;
        if (at + 320 <= wave.size() && p.compare(4, 320, wave, at, 320) == 0) ++continued;
    }
    // Every packet while in.wav lasts continues it.
    const size_t inWave = std::min(audio.size(), (wave.size() - static_cast<size_t>(first)) / 320);
    EXPECT_EQ(continued, inWave);
}

}  // namespace
}  // namespace kelvora
