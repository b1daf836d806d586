// The real executable localising a streamed array live: "Array Socket" with a
// fake audio server that streams white noise from one direction at an
// 8-microphone ring, and a localisation client that collects the SLOCM lines
// until the view's Stop ends the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/music_test_signals.h"
#include "support/array_packets.h"
#include "support/low_port_server.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

constexpr int kSensors = 8;
constexpr double kRadius = 0.1;  // m
constexpr int kHops = 300;       // 3 s of audio

// The first source of every block among the SLOCM lines of `text`: per packet
// counter, its azimuth and elevation (0.1 degree); -10000 for a block
// without sources.
std::map<int, std::pair<int, int>> FirstSources(const std::string& text) {
    std::map<int, std::pair<int, int>> blocks;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string keyword;
        int sensor = 0, seconds = 0, millis = 0, counter = 0, source = 0, azimuth = 0,
            elevation = 0;
        fields >> keyword >> sensor >> seconds >> millis >> counter >> source >> azimuth >>
            elevation;
        if (keyword != "SLOCM" || !fields) continue;
        if (source <= 0)
            blocks[counter] =
                source == 0 ? std::pair{azimuth, elevation} : std::pair{-10000, -10000};
    }
    return blocks;
}

TEST(ArrayLocalisationRun, ALiveSourceIsLocalisedBlockByBlockAndServedToAClient) {
    testing::LowPortServer audio;
    ASSERT_NE(audio.port, 0);
    uint16_t soundLocPort = 0;
    {
        testing::LowPortServer probe;  // a port free a moment ago
        soundLocPort = probe.port;
    }
    ASSERT_NE(soundLocPort, 0);
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    program.Write("config/config-arraysocket.txt",
                  "[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
                      std::to_string(audio.port) + "\n[audio channels]\n8\n[soundloc port]\n" +
                      std::to_string(soundLocPort) + "\n[soundloc format]\ndata\n[sensor id]\n1\n");
    program.Write("config/ring.txt", testing::RingGeometryText("ring8", kSensors, kRadius));
    program.Write("config/config-soundlocalization.txt",
                  testing::SettingsText({{"[sensor geometry]", "ring.txt"}, {"[max_nos]", "1"}}));
    // White noise from azimuth 60, elevation 30 degrees, with the exact delays
    // of a far-field source at every microphone, and a little sensor noise.
    const std::vector<std::vector<int16_t>> channels = testing::ArrayRecording::Make(
        testing::RingPositions(kSensors, kRadius), {{60.0, 30.0}}, kHops * testing::kPacketHop);
    const int32_t streamStart = static_cast<int32_t>(std::time(nullptr));

    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&program] {
        return program.RunScript("command 32969\nwait 4000\ncommand 32918\nwait-idle\nclose\n");
    });
    testing::ScriptedPeer server(audio.TakeClient(30000));
    ASSERT_TRUE(server.Connected());
    EXPECT_EQ(server.ReadBytes(1460).value_or("").substr(0, 26), "channels=1,2,3,4,5,6,7,8,\n");
    // The client is counted once it has its greeting: from then on it gets every block.
    testing::ScriptedPeer client =
        testing::ScriptedPeer::Connect(soundLocPort, testing::kLoopback1, 1000);
    ASSERT_TRUE(client.Connected());
    EXPECT_EQ(client.ReadUntil("\n", 10000).value_or(""),
              "SENSOR\t1\t0\t0\t0\t0.000\t0.000\t0.000\n");
    for (int h = 0; h < kHops; ++h)
        ASSERT_TRUE(
            server.Send(testing::ArrayPacket(channels, h, testing::StampOf(h, streamStart))));
    // The view's Stop closes the client.
    EXPECT_TRUE(client.WaitClosed(30000));
    const testing::ProgramRun run = running.get();
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;

    const std::map<int, std::pair<int, int>> blocks = FirstSources(client.Pending());
    ASSERT_GE(blocks.size(), 20u) << client.Pending();
    // The offline localisation's accuracy for this ring: the elevation of a
    // planar ring is the less certain direction (it comes out near 25 degrees).
    size_t near = 0;
    for (const auto& [counter, direction] : blocks)
        if (std::abs(direction.first - 600) <= 30 && std::abs(direction.second - 300) <= 60) ++near;
    EXPECT_GE(near * 10, blocks.size() * 9) << client.Pending();
    // Block n starts at packet n x 10 (counters from 1).
    EXPECT_EQ(blocks.begin()->first, 1);
    EXPECT_EQ(std::next(blocks.begin())->first, 11);
    // The array was released at the stop.
    EXPECT_NE(run.output.find("finished finalizing localization processing."), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace kelvora
