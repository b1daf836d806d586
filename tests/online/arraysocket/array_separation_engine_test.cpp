// The running array engine separates a target end to end: a fake controller
// reports it (SLOC1H1) and starts a recording, a fake audio server streams a
// generated two-source recording, and a separated-audio client receives the
// target's packets while the savers record both outputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "online/array_separation_fixture.h"
#include "online/arraysocket/array_separated_output.h"
#include "online/arraysocket/array_socket_engine.h"
#include "online/tracker_client_pair.h"
#include "platform/net/socket.h"
#include "platform/sys/process.h"
#include "support/array_packets.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

bool WaitForEngine(const std::function<bool()>& done) {
    for (int waited = 0; waited < 10000; waited += 2) {
        if (done()) return true;
        sys::SleepMs(2);
    }
    return false;
}

// A listener on 127.0.0.1 at a free port the 16-bit settings can hold.
struct ShortPortListener {
    uint16_t port = testing::FreePort();
    testing::OwnedSocket socket{net::CreateSocket(net::SocketKind::kTcp)};
    bool ok = net::Bind(socket.fd, {testing::kLoopback1, port}) && net::Listen(socket.fd, 4);
    testing::ScriptedPeer Accept() const {
        if (net::WaitReadable(socket.fd, testing::kPeerWaitMs) != 1) return {};
        return testing::ScriptedPeer(net::Accept(socket.fd, nullptr));
    }
};

std::string ControllerBlock(std::string line) {
    line.resize(1460, '\0');
    return line;
}

TEST(ArraySeparationEngine, AReportedTargetIsSentToTheClientsAndRecorded) {
    testing::SeparationFixture f;
    myMicArray.Construct();
    testing::TempFolder saves;
    ShortPortListener audio, controller;
    ASSERT_TRUE(audio.ok && controller.ok);
    const uint16_t separatedPort = testing::FreePort();
    const std::string ds = saves.Path() + "d s/", wfds = saves.Path() + "wf.\xc3\xa9/";
    std::filesystem::create_directories(ds);
    std::filesystem::create_directories(wfds);
    f.program.Write(
        "config/config-arraysocket.txt",
        "[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
            std::to_string(audio.port) + "\n[audio channels]\n8\n" +
            "[controller format]\ndata\n[controller host]\n127.0.0.1\n[controller port]\n" +
            std::to_string(controller.port) + "\n[sensor id]\n3\n" +
            "[soundsep send format]\ndata\n[soundsep port]\n" + std::to_string(separatedPort) +
            "\n[soundsep channels]\n2\n[soundsep send mode]\nds\n" +
            "[soundsep save format]\nwav\n[soundsep save dir]\n" + ds +
            "\n[soundsep3 save format]\nraw\n[soundsep3 save dir]\n" + wfds + "\n");
    ASSERT_EQ(StartArraySocket(), 0);
    // The engine stops before the fixture goes, also when a check fails.
    const struct EngineStop {
        ~EngineStop() { StopArraySocket(); }
    } engineStop;
    const ArraySocket& s = *myArraySocket;

    testing::ScriptedPeer audioPeer = audio.Accept();
    ASSERT_TRUE(audioPeer.Connected());
    ASSERT_TRUE(audioPeer.ReadBytes(1460).has_value());
    testing::ScriptedPeer controllerPeer = controller.Accept();
    ASSERT_TRUE(controllerPeer.Connected());
    ASSERT_TRUE(controllerPeer.ReadUntil("\n").has_value());
    ASSERT_NE(testing::WaitUntilListening(s.soundSepListenSocket), 0);
    testing::OwnedSocket client(testing::ConnectFrom(testing::kLoopback1, separatedPort));
    ASSERT_NE(client.fd, net::kNoSocket);
    ASSERT_TRUE(WaitForEngine([&] { return s.soundSepClients.Count() == 1; }));

    // Target 1 at 0 degrees, 2 m away, as person 41, reported anew while the
    // test waits (the sender takes reports of the last 5 s only); then a
    // recording starts.
    auto report = [&] {
        const clock::WallTime t = clock::NowWall();
        const std::string stamp = std::to_string(t.seconds) + "\t" + std::to_string(t.ms % 999 + 1);
        return controllerPeer.Send(
            ControllerBlock("SLOC1H1\t1\t41\t" + stamp +
                            "\t3\t7\t0\t0\t2000\t100\t200\t1500\t1\t0\t0\t0\t0\t0\t"
                            "0\t0.9\t1\n"));
    };
    ASSERT_TRUE(report());
    ASSERT_TRUE(WaitForEngine([&] { return s.slocWriteIndex == 1; }));
    const clock::WallTime now = clock::NowWall();
    ASSERT_TRUE(
        controllerPeer.Send(ControllerBlock("START\t" + std::to_string(now.seconds) + "\t1\n")));
    ASSERT_TRUE(WaitForEngine([&] { return s.recordingActive == 1; }));

    const int hops = 150;
    const std::vector<std::vector<int16_t>> channels =
        testing::ToInt16(testing::SeparationFixture::TwoSources(hops * 160));
    for (int h = 0; h < hops; ++h)
        ASSERT_TRUE(audioPeer.Send(
            testing::ArrayPacket(channels, h, testing::StampOf(h, now.seconds - 2))));

    // The client hears target 1 (its first slots come before the beamformer
    // has overlapped two frames, so a later packet is checked).
    std::string packets;
    for (int i = 0; i < 30 && packets.size() < 60u * kSeparatedPacketBytes; ++i) {
        ASSERT_TRUE(report());
        packets += testing::ReadBytes(client.fd, 60 * kSeparatedPacketBytes - packets.size(), 1000);
    }
    ASSERT_EQ(packets.size(), 60u * kSeparatedPacketBytes);
    const std::string last = packets.substr(59 * kSeparatedPacketBytes);
    auto field = [&](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(last[at])) |
               static_cast<int>(static_cast<uint8_t>(last[at + 1])) << 8;
    };
    EXPECT_EQ(field(0), 3);
    EXPECT_EQ(field(16), 2000);
    EXPECT_EQ(field(18), 1);
    EXPECT_EQ(field(22), 41);
    EXPECT_EQ(field(26), 100);
    int loud = 0;
    for (size_t i = 38; i < last.size(); i += 2) loud += field(i) != 0;
    EXPECT_GT(loud, 100);

    // Each output of channel 0 is recorded in its own folder, numbered "-c01".
    const std::pair<std::string, std::string> outputs[] = {{ds, "-c01.wav"}, {wfds, "-c01.raw"}};
    auto saved = [](const std::string& folder, const std::string& suffix) {
        size_t bytes = 0;
        for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
            if (e.path().string().ends_with(suffix)) bytes += std::filesystem::file_size(e.path());
        return bytes;
    };
    const size_t enough = 80u * 320;  // of about 115 separated hops
    for (const auto& output : outputs)
        EXPECT_TRUE(WaitForEngine([&] { return saved(output.first, output.second) > enough; }))
            << output.first;
    ASSERT_TRUE(controllerPeer.Send(ControllerBlock("STOP\n")));
    ASSERT_TRUE(WaitForEngine([&] { return s.recordingActive == 0; }));
    StopArraySocket();
    for (const auto& [folder, suffix] : outputs) EXPECT_GT(saved(folder, suffix), enough) << folder;
}

}  // namespace
}  // namespace kelvora
