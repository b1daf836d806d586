// The real executable localising a streamed array live: "Array Socket" with a
// fake audio server that streams white noise from one direction at an
// 8-microphone ring, and a localisation client that collects the SLOCM lines
// until the view's Stop ends the engine. With "[param dir]" and a result
// format set, the localisation results are written under that folder instead
// of the program's parameter folder. With empty "[audio host]" and
// "[controller host]" the engine listens for its audio source and its
// controller instead of dialling them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <sstream>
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

// Writes the array engine's `settings`, the ring's geometry and the
// localisation settings into the program's config folder, and returns 3 s of
// white noise from azimuth 60, elevation 30 degrees with the exact delays of a
// far-field source at every microphone, and a little sensor noise.
std::vector<std::vector<int16_t>> ConfigureRing(const testing::ProgramCopy& program,
                                                const std::string& settings) {
    program.Write("config/config-arraysocket.txt", settings);
    program.Write("config/ring.txt", testing::RingGeometryText("ring8", kSensors, kRadius));
    program.Write("config/config-soundlocalization.txt",
                  testing::SettingsText({{"[sensor geometry]", "ring.txt"}, {"[max_nos]", "1"}}));
    return testing::FarFieldRecording::Make(testing::RingPositions(kSensors, kRadius),
                                            {{60.0, 30.0}}, kHops * testing::kPacketHop);
}

// What a live run of the array engine gave: the program's run and the
// lines its localisation client received.
struct LiveRun {
    testing::ProgramRun run;
    std::string received;
};

// Streams 3 s of white noise from azimuth 60, elevation 30 degrees to the
// array engine of `program`, whose settings get `more` added, while a client
// collects the localisation lines, until the view's Stop.
LiveRun LocaliseLive(const testing::ProgramCopy& program, const std::string& more) {
    LiveRun live;
    testing::LoopbackAcceptor audio;
    EXPECT_NE(audio.Port(), 0);
    const uint16_t soundLocPort = testing::FreePort();
    EXPECT_NE(soundLocPort, 0);
    if (audio.Port() == 0 || soundLocPort == 0) return live;
    const std::vector<std::vector<int16_t>> channels = ConfigureRing(
        program, "[audio format]\nbin\n[audio host]\n127.0.0.1\n[audio port]\n" +
                     std::to_string(audio.Port()) + "\n[audio channels]\n8\n[soundloc port]\n" +
                     std::to_string(soundLocPort) + "\n[soundloc format]\ndata\n[sensor id]\n1\n" +
                     more);
    const int32_t streamStart = static_cast<int32_t>(std::time(nullptr));

    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&program] {
        return program.RunScript("command 32969\nwait 4000\ncommand 32918\nwait-idle\nclose\n");
    });
    testing::ScriptedPeer server(audio.TakeClient(30000));
    EXPECT_TRUE(server.Connected());
    EXPECT_EQ(server.ReadBytes(1460).value_or("").substr(0, 26), "channels=1,2,3,4,5,6,7,8,\n");
    // The client is counted once it has its greeting: from then on it gets every block.
    testing::ScriptedPeer client =
        testing::ScriptedPeer::Connect(soundLocPort, testing::kLoopback1, 1000);
    EXPECT_TRUE(client.Connected());
    EXPECT_EQ(client.ReadUntil("\n", 10000).value_or(""),
              "SENSOR\t1\t0\t0\t0\t0.000\t0.000\t0.000\n");
    for (int h = 0; h < kHops && server.Connected(); ++h)
        EXPECT_TRUE(
            server.Send(testing::ArrayPacket(channels, h, testing::StampOf(h, streamStart))));
    // The view's Stop closes the client.
    EXPECT_TRUE(client.WaitClosed(30000));
    live.run = running.get();
    live.received = client.Pending();
    return live;
}

TEST(ArrayLocalisationRun, ALiveSourceIsLocalisedBlockByBlockAndServedToAClient) {
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    const LiveRun live = LocaliseLive(program, "");
    const testing::ProgramRun& run = live.run;
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(run.output.find("LeakSanitizer"), std::string::npos) << run.output;

    const std::map<int, std::pair<int, int>> blocks = FirstSources(live.received);
    ASSERT_GE(blocks.size(), 20u) << live.received;
    // The offline localisation's accuracy for this ring: the elevation of a
    // planar ring is the less certain direction (it comes out near 25 degrees).
    size_t near = 0;
    for (const auto& [counter, direction] : blocks)
        if (std::abs(direction.first - 600) <= 30 && std::abs(direction.second - 300) <= 60) ++near;
    EXPECT_GE(near * 10, blocks.size() * 9) << live.received;
    // Block n starts at packet n x 10 (counters from 1).
    EXPECT_EQ(blocks.begin()->first, 1);
    EXPECT_EQ(std::next(blocks.begin())->first, 11);
    // The array was released at the stop.
    EXPECT_NE(run.output.find("finished finalizing localization processing."), std::string::npos)
        << run.output;
}

// The results of a recording period (opened by "[save time interval]" without
// a controller) go under the array engine's "[param dir]", not under the
// program's "[paramdir]".
TEST(ArrayLocalisationRun, ParamDirMovesTheLocalisationResults) {
    namespace fs = std::filesystem;
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write(
        "config/config-kelvora.txt",
        "[tempdir]\n" + program.Path() + "tmp/\n[paramdir]\n" + program.Path() + "param/\n");
    program.Write("tmp/.keep", "");
    program.Write("param/.keep", "");
    program.Write("moved/.keep", "");
    const LiveRun live = LocaliseLive(program,
                                      "[save time interval]\n10000\n[save param format]\ntxt\n"
                                      "[param dir]\n" +
                                          program.Path() + "moved\n");
    EXPECT_EQ(live.run.status, 0) << live.run.output << live.run.log;
    std::vector<fs::path> tables;
    for (const auto& e : fs::recursive_directory_iterator(program / "moved/soundloc"))
        if (e.path().string().ends_with("-soundloc.txt")) tables.push_back(e.path());
    ASSERT_EQ(tables.size(), 1u) << live.run.output;
    // Rows of the blocks localised while the period was open.
    const std::string table = testing::TempFolder::Read(tables[0]);
    EXPECT_GE(std::count(table.begin(), table.end(), '\n'), 10) << table;
    EXPECT_FALSE(fs::exists(program / "param/soundloc")) << live.run.output;
}

// The server roles: the audio source and the controller connect to the
// engine. The controller gets the array's sensor line, its SEPMODE is taken
// and its START opens a recording period whose results are written from the
// audio the source streams.
TEST(ArrayLocalisationRun, TheEngineListensForItsAudioSourceAndItsController) {
    namespace fs = std::filesystem;
    const uint16_t audioPort = testing::FreePort();  // two ports free a moment ago
    const uint16_t controllerPort = testing::FreePort();
    ASSERT_NE(audioPort, 0);
    ASSERT_NE(controllerPort, 0);
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    program.Write("results/.keep", "");
    const std::vector<std::vector<int16_t>> channels = ConfigureRing(
        program, "[audio format]\nbin\n[audio host]\n\n[audio port]\n" + std::to_string(audioPort) +
                     "\n[audio channels]\n8\n[sensor id]\n1\n[controller format]\ndata\n"
                     "[controller host]\n\n[controller port]\n" +
                     std::to_string(controllerPort) +
                     "\n[save time interval]\n-1\n[save param format]\ntxt\n[param dir]\n" +
                     program.Path() + "results\n");
    const int32_t streamStart = static_cast<int32_t>(std::time(nullptr));

    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&program] {
        return program.RunScript("command 32969\nwait 5000\ncommand 32918\nwait-idle\nclose\n");
    });
    testing::ScriptedPeer controller =
        testing::ScriptedPeer::Connect(controllerPort, testing::kLoopback1, 1500);
    ASSERT_TRUE(controller.Connected());
    EXPECT_EQ(controller.ReadUntil("\n", 10000).value_or(""),
              "SENSOR\t1\t0\t0\t0\t0.000\t0.000\t0.000\n");
    testing::ScriptedPeer source =
        testing::ScriptedPeer::Connect(audioPort, testing::kLoopback1, 1500);
    ASSERT_TRUE(source.Connected());
    EXPECT_EQ(source.ReadBytes(1460).value_or("").substr(0, 26), "channels=1,2,3,4,5,6,7,8,\n");
    EXPECT_TRUE(controller.Send("SEPMODE\t-2\n"));
    EXPECT_TRUE(controller.ExpectSilence(200));
    EXPECT_TRUE(controller.Send("START\t" + std::to_string(streamStart) + "\t0\n"));
    for (int h = 0; h < kHops; ++h)
        ASSERT_TRUE(
            source.Send(testing::ArrayPacket(channels, h, testing::StampOf(h, streamStart))));
    EXPECT_TRUE(controller.WaitClosed(30000));
    const testing::ProgramRun run = running.get();
    EXPECT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_NE(run.output.find("Received SEPMODE: <-2>"), std::string::npos) << run.output;

    std::vector<fs::path> tables;
    for (const auto& e : fs::recursive_directory_iterator(program / "results"))
        if (e.path().string().ends_with("-soundloc.txt")) tables.push_back(e.path());
    ASSERT_EQ(tables.size(), 1u) << run.output;
    const std::string table = testing::TempFolder::Read(tables[0]);
    EXPECT_GE(std::count(table.begin(), table.end(), '\n'), 10) << table;
}

}  // namespace
}  // namespace kelvora
