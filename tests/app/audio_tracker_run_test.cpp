// The real executable running the online audio tracker against two scripted
// peers: an array engine that greets the tracker's SoundLoc server with its
// sensor and streams localisation lines towards one person, and a human
// tracker that streams that person. "Record audio data" opens a result
// period, Stop ends the tracker, and the day folder holds the period's
// localisation, human and speaker-activity files. "[auto start mode]" 3 does
// the same at start-up without a command; with head angles taken as data the
// tracker's start also starts the head socket, which connects to its peer.
// The recorded run, opened again with its tracker data, goes through "Offline
// audio tracker", which writes the person's activity once more.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/ui_codes.h"
#include "platform/clock/clock.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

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
void RunHumanTracker(testing::LoopbackAcceptor& server, std::string& request) {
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

// The path of the one file below `folder` whose name ends in `suffix`.
fs::path ResultPath(const fs::path& folder, const std::string& suffix) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.ends_with(suffix)) return entry.path();
    }
    return {};
}

// The text of that file.
std::string ResultText(const fs::path& folder, const std::string& suffix) {
    const fs::path path = ResultPath(folder, suffix);
    return path.empty() ? std::string() : testing::TempFolder::Read(path);
}

// The program copy with the tracker's settings and room, its human tracker
// and a free port for its SoundLoc server; `more` is added to the main
// configuration.
class TrackerProgram {
  public:
    explicit TrackerProgram(const std::string& more = "") {
        program.Write("config/config-kelvora.txt",
                      "[tempdir]\n" + program.Path() + "tmp/\n" + more);
        program.Write("tmp/.keep", "");
        soundLocPort = testing::FreePort();
        fs::create_directories(save);
        program.Write("config/config-controllersocket.txt",
                      "[soundloc port]\n" + std::to_string(soundLocPort) +
                          "\n[human track host]\n127.0.0.1\n[human track port]\n" +
                          std::to_string(humanTracker.Port()) +
                          "\n[soundloc save]\n1\n[human track save]\n1\n[audio track save]\n1\n"
                          "[save dir]\n" +
                          save + "\n");
        program.Write("config/config-multiarrayspeechactivity.txt", "");
        program.Write("config/roomgeometry.txt",
                      "-3000 -3000 0\n3000 -3000 0\n3000 3000 0\n"
                      "-3000 3000 0\n");
        program.Write("config/roomsensors.txt", "1\t0\t0\t1150\t0.0\t0.0\t0.0\n");
        program.Write("config/config-soundsepsocket.txt", "");
    }
    bool Ready() const { return humanTracker.Port() != 0 && soundLocPort != 0; }

    // Runs the script with both peers; `request` and `received` are what the
    // human tracker and the array engine were sent.
    testing::ProgramRun RunWithPeers(const std::string& script) {
        std::thread tracker([&] { RunHumanTracker(humanTracker, request); });
        std::thread array([&] { RunArrayEngine(soundLocPort, received); });
        testing::ProgramRun run = program.RunScript(script);
        tracker.join();
        array.join();
        return run;
    }

    // The period's three result files hold the array's sensor, person 5 and
    // the person's activity where the array's ray hit them.
    void ExpectResultsOfThePerson() const {
        EXPECT_EQ(request, "GETALL HT 1.1\n");
        EXPECT_NE(received.find("SEPMODE"), std::string::npos);
        EXPECT_NE(received.find("START"), std::string::npos);
        const std::string soundLoc = ResultText(save, "-soundloc.txt");
        EXPECT_NE(soundLoc.find("\n1\t"), std::string::npos) << soundLoc;
        const std::string humans = ResultText(save, "-humandata.txt");
        EXPECT_NE(humans.find("\n5\t"), std::string::npos) << humans;
        const std::string activity = ResultText(save, "-speakeractivity.txt");
        // Rows of person 5, hit by the array's ray at (2000, 0, 1150).
        EXPECT_NE(activity.find("\n5\t"), std::string::npos) << activity;
        EXPECT_NE(activity.find("\t2000\t0\t1150\n"), std::string::npos) << activity;
    }

    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    testing::LoopbackAcceptor humanTracker;
    uint16_t soundLocPort = 0;
    const std::string save = program.Path() + "results/";
    std::string request, received;
};

void ExpectCleanEnd(const testing::ProgramRun& run) {
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
}

TEST(AudioTrackerRun, TheTrackerRecordsTheArraysAndThePersonItFollows) {
    TrackerProgram p;
    ASSERT_TRUE(p.Ready());
    const testing::ProgramRun run = p.RunWithPeers(
        "command 33033\nwait-title Audio tracker running\ncommand 32921\nwait 3000\n"
        "command 32918\nclose\n");
    ExpectCleanEnd(run);
    p.ExpectResultsOfThePerson();
}

// The recorded run opened again: a wave named after the period (its time
// base), its tracker data, then "Offline audio tracker" writes the person's
// activity from the recorded rays into the period's folder.
TEST(AudioTrackerRun, TheOfflineTrackerScoresARecordedRunAgain) {
    TrackerProgram p;
    ASSERT_TRUE(p.Ready());
    ExpectCleanEnd(
        p.RunWithPeers("command 33033\nwait-title Audio tracker running\ncommand 32921\nwait 3000\n"
                       "command 32918\nclose\n"));
    const fs::path soundLoc = ResultPath(p.save, "-soundloc.txt");
    ASSERT_FALSE(soundLoc.empty());
    const std::string name = soundLoc.filename().string();
    const std::string stem = name.substr(0, name.size() - std::string("-soundloc.txt").size());
    const std::string wave = (soundLoc.parent_path() / (stem + ".wav")).string();
    const std::string silence(2 * 16000 * 10, '\0');
    p.program.Write(fs::relative(wave, p.program.Path()).string(),
                    testing::Riff(1, 16000, static_cast<uint32_t>(silence.size()), silence));

    const testing::ProgramRun run =
        p.program.RunScript("answer file " + wave + "\ncommand " + std::to_string(kIdOpenWave) +
                            "\nwait-idle\nanswer file " + soundLoc.string() + "\ncommand " +
                            std::to_string(kIdOpenAudioTrackerData) + "\ncommand " +
                            std::to_string(kIdOfflineAudioTracker) + "\nclose\n");
    ExpectCleanEnd(run);
    const std::string activity =
        testing::TempFolder::Read(soundLoc.parent_path() / (stem + "-offlinespeakeractivity.txt"));
    EXPECT_NE(activity.find("\n5\t"), std::string::npos) << activity << run.output;
    EXPECT_NE(activity.find("\t2000\t0\t1150\n"), std::string::npos) << activity;
    EXPECT_TRUE(fs::exists(soundLoc.parent_path() / (stem + "-offlinesoundactivity.txt")));
}

// "[auto start mode]" 3: the tracker starts at start-up and, 2 s later,
// "Record audio data" opens the result period; the script only stops it.
TEST(AudioTrackerRun, AutoStartModeThreeStartsTheTrackerAndItsPeriod) {
    TrackerProgram p("[auto start mode]\n3\n");
    ASSERT_TRUE(p.Ready());
    const testing::ProgramRun run = p.RunWithPeers(
        "wait-title Audio tracker running\ndump D\nwait 3000\ncommand 32918\nclose\n");
    ExpectCleanEnd(run);
    EXPECT_EQ(run.log.find("command 33033"), std::string::npos);
    EXPECT_EQ(testing::TempFolder::Read(p.program / "D").find("title\tAudio tracker running"), 0u);
    p.ExpectResultsOfThePerson();
}

// With head angles taken as data, the tracker's start starts the head socket
// too: it connects to its head output peer and takes the angles its input
// peer sends.
TEST(AudioTrackerRun, HeadAnglesAsDataStartTheHeadSocketWithTheTracker) {
    TrackerProgram p;
    ASSERT_TRUE(p.Ready());
    testing::LoopbackAcceptor headOutput;
    testing::LoopbackAcceptor headInput;
    ASSERT_NE(headOutput.Port(), 0);
    ASSERT_NE(headInput.Port(), 0);
    p.program.Write("config/config-soundsepsocket.txt", "[headangle format]\ndata\n");
    p.program.Write("config/config-headsocket.txt",
                    "[head output host]\n127.0.0.1\n[head output port]\n" +
                        std::to_string(headOutput.Port()) +
                        "\n[head output format]\ndata\n[head input host]\n127.0.0.1\n"
                        "[head input port]\n" +
                        std::to_string(headInput.Port()) + "\n[head input format]\ndata\n");
    bool outputConnected = false, inputConnected = false;
    std::thread output([&] {
        ScriptedPeer peer(headOutput.TakeClient(15000));
        outputConnected = peer.Connected();
        peer.WaitClosed(kPeerRunMs);
    });
    std::thread input([&] {
        ScriptedPeer peer(headInput.TakeClient(15000));
        inputConnected = peer.Connected();
        peer.WaitClosed(kPeerRunMs);
    });
    const testing::ProgramRun run = p.RunWithPeers(
        "command 33033\nwait-title Audio tracker running\nwait 1000\ncommand 32918\nclose\n");
    output.join();
    input.join();
    ExpectCleanEnd(run);
    EXPECT_TRUE(outputConnected) << run.output;
    EXPECT_TRUE(inputConnected) << run.output;
}

}  // namespace
}  // namespace kelvora
