// The real executable separating a streamed array live: "Array Socket" with
// a fake audio server that streams white noise from one direction at an
// 8-microphone ring, a fake controller that reports that direction as target
// 1, and a separated-audio client that collects the target's 10 ms packets
// until the view's Stop ends the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <future>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/music_test_signals.h"
#include "support/array_packets.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

constexpr int kSeparationSensors = 8;
constexpr double kSeparationRadius = 0.1;  // m
constexpr int kSeparationHops = 300;       // 3 s of audio
constexpr size_t kPacket = 358;

int Field16(const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) |
                                static_cast<uint8_t>(bytes[at + 1]) << 8);
}

// The array engine's settings: audio from `audio`, reports from
// `controller`, separated audio of one channel ("ds") served on `separated`.
void ConfigureStreamedArray(const testing::ProgramCopy& program, uint16_t audio,
                            uint16_t controller, uint16_t separated) {
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    program.Write("config/config-arraysocket.txt",
                  "[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
                      std::to_string(audio) + "\n[audio channels]\n8\n" +
                      "[controller format]\ndata\n[controller host]\n127.0.0.1\n" +
                      "[controller port]\n" + std::to_string(controller) +
                      "\n[sensor id]\n3\n[soundsep send format]\ndata\n[soundsep port]\n" +
                      std::to_string(separated) +
                      "\n[soundsep channels]\n1\n[soundsep send mode]\nds\n");
    program.Write("config/ring.txt",
                  testing::RingGeometryText("ring8", kSeparationSensors, kSeparationRadius));
    program.Write("config/config-soundlocalization.txt",
                  testing::SettingsText({{"[sensor geometry]", "ring.txt"}, {"[max_nos]", "1"}}));
    program.Write("config/config-soundseparation.txt",
                  testing::SettingsText({{"[sensor geometry]", "ring.txt"}}));
}

// A block of the controller, padded as a controller sends it.
std::string ControllerBlock(std::string line) {
    line.resize(1460, '\0');
    return line;
}

// Target 1, person 7, at 60 and 30 degrees and 2.5 m.
std::string TargetReport() {
    return ControllerBlock("SLOC1H1\t1\t7\t" + std::to_string(std::time(nullptr)) +
                           "\t5\t3\t1\t600\t300\t2500\t10\t20\t30\t1\t0\t0\t0\t0\t0\t0\t0.9\t0\n");
}

TEST(ArraySeparationRun, AReportedTargetIsSeparatedAndServedInTenMillisecondPackets) {
    testing::LoopbackAcceptor audio, controller;
    ASSERT_NE(audio.Port(), 0);
    ASSERT_NE(controller.Port(), 0);
    const uint16_t separatedPort = testing::FreePort();  // free a moment ago
    ASSERT_NE(separatedPort, 0);
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    ConfigureStreamedArray(program, audio.Port(), controller.Port(), separatedPort);
    const std::vector<std::vector<int16_t>> channels = testing::FarFieldRecording::Make(
        testing::RingPositions(kSeparationSensors, kSeparationRadius), {{60.0, 30.0}},
        kSeparationHops * testing::kPacketHop);
    const auto now = static_cast<int32_t>(std::time(nullptr));

    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&program] {
        return program.RunScript("command 32969\nwait 6000\ncommand 32918\nwait-idle\nclose\n");
    });
    testing::ScriptedPeer server(audio.TakeClient(30000));
    ASSERT_TRUE(server.Connected());
    ASSERT_TRUE(server.ReadBytes(1460).has_value());
    testing::ScriptedPeer control(controller.TakeClient(30000));
    ASSERT_TRUE(control.Connected());
    EXPECT_EQ(control.ReadUntil("\n", 10000).value_or(""),
              "SENSOR\t3\t0\t0\t0\t0.000\t0.000\t0.000\n");
    // Target 1, person 7, at 60 and 30 degrees and 2.5 m, reported again and
    // again as a controller does (the sender takes reports of the last 5 s).
    auto report = [&control] { return control.Send(TargetReport()); };
    ASSERT_TRUE(report());
    testing::ScriptedPeer client =
        testing::ScriptedPeer::Connect(separatedPort, testing::kLoopback1, 1000);
    ASSERT_TRUE(client.Connected());
    for (int h = 0; h < kSeparationHops; ++h)
        ASSERT_TRUE(server.Send(testing::ArrayPacket(channels, h, testing::StampOf(h, now - 3))));
    // The view's Stop closes the client.
    bool closed = false;
    for (int i = 0; i < 60 && !closed; ++i) closed = client.WaitClosed(500) || !report();
    EXPECT_TRUE(closed || client.WaitClosed(30000));
    const testing::ProgramRun run = running.get();
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("beamformer finalized. \n"), std::string::npos) << run.output;

    const std::string& bytes = client.Pending();
    ASSERT_GE(bytes.size(), 100 * kPacket);
    ASSERT_EQ(bytes.size() % kPacket, 0u);
    size_t voiced = 0;
    for (size_t at = 0; at < bytes.size(); at += kPacket) {
        SCOPED_TRACE(at / kPacket);
        ASSERT_EQ(Field16(bytes, at), 3);          // the report's sensor
        ASSERT_EQ(Field16(bytes, at + 12), 600);   // azimuth
        ASSERT_EQ(Field16(bytes, at + 16), 2500);  // range
        ASSERT_EQ(Field16(bytes, at + 18), 1);     // target
        ASSERT_EQ(Field16(bytes, at + 22), 7);     // person
        int loud = 0;
        for (size_t i = 38; i < kPacket; i += 2) loud += Field16(bytes, at + i) != 0;
        voiced += loud > 100;
    }
    EXPECT_GE(voiced * 10, bytes.size() / kPacket * 9);
}

// SEPMODE 0 from the controller: the separated-audio clients get the
// unseparated first channel; SEPMODE -1 brings the separated audio back.
TEST(ArraySeparationRun, SepModeZeroServesTheFirstChannelAndMinusOneTheSeparatedAudio) {
    testing::LoopbackAcceptor audio, controller;
    ASSERT_NE(audio.Port(), 0);
    ASSERT_NE(controller.Port(), 0);
    const uint16_t separatedPort = testing::FreePort();  // free a moment ago
    ASSERT_NE(separatedPort, 0);
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    ConfigureStreamedArray(program, audio.Port(), controller.Port(), separatedPort);
    const std::vector<std::vector<int16_t>> channels = testing::FarFieldRecording::Make(
        testing::RingPositions(kSeparationSensors, kSeparationRadius), {{60.0, 30.0}},
        kSeparationHops * testing::kPacketHop);
    const auto now = static_cast<int32_t>(std::time(nullptr));

    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&program] {
        return program.RunScript("command 32969\nwait 8000\ncommand 32918\nwait-idle\nclose\n");
    });
    testing::ScriptedPeer server(audio.TakeClient(30000));
    ASSERT_TRUE(server.Connected());
    ASSERT_TRUE(server.ReadBytes(1460).has_value());
    testing::ScriptedPeer control(controller.TakeClient(30000));
    ASSERT_TRUE(control.Connected());
    ASSERT_TRUE(control.ReadUntil("\n", 10000).has_value());
    ASSERT_TRUE(control.Send(ControllerBlock("SEPMODE\t0\n")));
    ASSERT_TRUE(control.Send(TargetReport()));
    testing::ScriptedPeer client =
        testing::ScriptedPeer::Connect(separatedPort, testing::kLoopback1, 1000);
    ASSERT_TRUE(client.Connected());
    // Each half of the stream, then what the client got meanwhile.
    std::string halves[2];
    for (int half = 0; half < 2; ++half) {
        if (half == 1) {
            ASSERT_TRUE(control.Send(ControllerBlock("SEPMODE\t-1\n")));
        }
        for (int h = half * kSeparationHops / 2; h < (half + 1) * kSeparationHops / 2; ++h) {
            if (h % 50 == 0) {
                ASSERT_TRUE(control.Send(TargetReport()));
            }
            ASSERT_TRUE(
                server.Send(testing::ArrayPacket(channels, h, testing::StampOf(h, now - 3))));
        }
        halves[half] = client.ReadFor(1500);
    }
    const testing::ProgramRun run = running.get();
    EXPECT_EQ(run.status, 0) << run.output << run.log;

    // Packets whose samples are the first channel's at their counter (hop + 1).
    auto firstChannelPackets = [&channels](const std::string& bytes, size_t& packets) {
        size_t same = 0;
        packets = bytes.size() / kPacket;
        for (size_t at = 0; at + kPacket <= bytes.size(); at += kPacket) {
            const int hop = static_cast<int>(static_cast<uint8_t>(bytes[at + 8]) |
                                             static_cast<uint8_t>(bytes[at + 9]) << 8) -
                            1;
            if (hop < 0 || hop >= kSeparationHops) continue;
            bool equal = true;
            for (int i = 0; i < testing::kPacketHop && equal; ++i)
                equal = Field16(bytes, at + 38 + 2 * static_cast<size_t>(i)) ==
                        channels[0][static_cast<size_t>(hop * testing::kPacketHop + i)];
            same += equal ? 1 : 0;
        }
        return same;
    };
    size_t packets0 = 0, packets1 = 0;
    const size_t first0 = firstChannelPackets(halves[0], packets0);
    const size_t first1 = firstChannelPackets(halves[1], packets1);
    ASSERT_GE(packets0, 50u) << run.output;
    ASSERT_GE(packets1, 50u) << run.output;
    EXPECT_GE(first0 * 10, packets0 * 9) << first0 << " of " << packets0;
    EXPECT_LE(first1 * 10, packets1) << first1 << " of " << packets1;
}

}  // namespace
}  // namespace kelvora
