// The real executable running the online audio tracker against two scripted
// peers: an array engine that greets the tracker's SoundLoc server with its
// sensor and streams localisation lines towards one person, and a human
// tracker that streams that person. "Record audio data" opens a result
// period, Stop ends the tracker, and the day folder holds the period's
// localisation, human and speaker-activity files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/clock/clock.h"
#include "support/low_port_server.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPeer;

constexpr int kPeerRunMs = 20000;  // longest a peer streams
constexpr int kStepMs = 50;

std::string Now(const char* separator) {
    const clock::WallTime now = clock::NowWall();
    char text[32];
    std::snprintf(text, sizeof text, "%lld%s%d", static_cast<long long>(now.seconds), separator,
                  now.ms);
    return text;
}

// The human tracker: greets, takes the request, then streams person 5 at
// (2000, 0, 1300) mm until the tracker leaves.
void RunHumanTracker(testing::LowPortServer& server, std::string& request) {
    ScriptedPeer peer(server.TakeClient(15000));
    if (!peer.Connected() || !peer.SendLine("HumanTracker")) return;
    request = peer.ReadUntil("\n").value_or("");
    for (int waited = 0; waited < kPeerRunMs; waited += kStepMs) {
        if (!peer.SendLine(Now(",") + ",0,0,0,5,0,2000,0,1300")) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kStepMs));
    }
}

// The array engine: its sensor 150 mm below the person's head, then one source straight ahead every
// 50 ms until the tracker closes the connection; what it received.
void RunArrayEngine(uint16_t port, std::string& received) {
    ScriptedPeer peer = ScriptedPeer::Connect(port, testing::kLoopback1, 1500);
    if (!peer.Connected() || !peer.SendLine("SENSOR\t1\t0\t0\t1150\t0.000\t0.000\t0.000")) return;
    for (int packet = 0, waited = 0; waited < kPeerRunMs; ++packet, waited += kStepMs) {
        const std::string line =
            "SLOCM\t1\t" + Now("\t") + "\t" + std::to_string(packet) + "\t0\t0\t0\t0\t3000\t0";
        if (!peer.SendLine(line)) break;
        received += peer.ReadFor(kStepMs);
        if (peer.WaitClosed(0)) break;
    }
    received += peer.Pending();
}

// The text of the one file below `folder` whose name ends in `suffix`.
std::string ResultFile(const fs::path& folder, const std::string& suffix) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.ends_with(suffix))
            return testing::TempFolder::Read(entry.path());
    }
    return {};
}

TEST(AudioTrackerRun, TheTrackerRecordsTheArraysAndThePersonItFollows) {
    testing::ProgramCopy program(KELVORA_EXECUTABLE);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("tmp/.keep", "");
    testing::LowPortServer humanTracker;
    ASSERT_NE(humanTracker.port, 0);
    // A free port for the tracker's SoundLoc server.
    uint16_t soundLocPort = 0;
    {
        testing::LowPortServer probe;
        soundLocPort = probe.port;
    }
    ASSERT_NE(soundLocPort, 0);
    const std::string save = program.Path() + "results/";
    fs::create_directories(save);
    program.Write("config/config-controllersocket.txt",
                  "[soundloc port]\n" + std::to_string(soundLocPort) +
                      "\n[human track host]\n127.0.0.1\n[human track port]\n" +
                      std::to_string(humanTracker.port) +
                      "\n[soundloc save]\n1\n[human track save]\n1\n[audio track save]\n1\n"
                      "[save dir]\n" +
                      save + "\n");
    program.Write("config/config-multiarrayspeechactivity.txt", "");
    program.Write("config/roomgeometry.txt",
                  "-3000 -3000 0\n3000 -3000 0\n3000 3000 0\n"
                  "-3000 3000 0\n");
    program.Write("config/roomsensors.txt", "1\t0\t0\t1150\t0.0\t0.0\t0.0\n");
    program.Write("config/config-soundsepsocket.txt", "");

    std::string request, received;
    std::thread tracker([&] { RunHumanTracker(humanTracker, request); });
    std::thread array([&] { RunArrayEngine(soundLocPort, received); });
    const testing::ProgramRun run = program.RunScript(
        "command 33033\nwait-title Audio tracker running\ncommand 32921\nwait 3000\n"
        "command 32918\nclose\n");
    tracker.join();
    array.join();

    ASSERT_EQ(run.status, 0) << run.output << run.log;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    EXPECT_EQ(request, "GETALL HT 1.1\n");
    EXPECT_NE(received.find("SEPMODE"), std::string::npos);
    EXPECT_NE(received.find("START"), std::string::npos);
    const std::string soundLoc = ResultFile(save, "-soundloc.txt");
    EXPECT_NE(soundLoc.find("\n1\t"), std::string::npos) << soundLoc;
    const std::string humans = ResultFile(save, "-humandata.txt");
    EXPECT_NE(humans.find("\n5\t"), std::string::npos) << humans;
    const std::string activity = ResultFile(save, "-speakeractivity.txt");
    // Rows of person 5, hit by the array's ray at (2000, 0, 1150).
    EXPECT_NE(activity.find("\n5\t"), std::string::npos) << activity;
    EXPECT_NE(activity.find("\t2000\t0\t1150\n"), std::string::npos) << activity;
}

}  // namespace
}  // namespace kelvora
