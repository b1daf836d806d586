// The real executable driving a robot from an opened recording: a spoken
// vowel is analysed, "Connect2Robot" connects the main engine to the test's
// robot peer and "Set first motion" sends the motion frame at the selection's
// start, inside the vowel: the jaw line opens the mouth.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_codes.h"
#include "support/low_port_server.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"
#include "support/spoken_vowel.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

std::string Command(int id) {
    return "command " + std::to_string(id) + "\n";
}

// The values of the "moveaxis <actuator> <value> 5 50\r\n" lines in `text`.
std::vector<int> AxisValues(const std::string& text, int actuator) {
    std::vector<int> values;
    const std::string head = "moveaxis " + std::to_string(actuator) + " ";
    for (size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + 1)) {
        int value = 0, priority = 0, keep = 0, used = 0;
        const std::string rest = text.substr(at + head.size());
        if (std::sscanf(rest.c_str(), "%d %d %d%n", &value, &priority, &keep, &used) == 3 &&
            priority == 5 && keep == 50 && rest.compare(static_cast<size_t>(used), 2, "\r\n") == 0)
            values.push_back(value);
    }
    return values;
}

TEST(RobotMotionRun, SetFirstMotionSendsTheJawOfTheSelectionsFirstFrame) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    fs::create_directories(program / "tmp");
    const std::string voice = program / "v.wav", wave = program / "vowel.wav";
    ASSERT_TRUE(testing::MakeSpokenVowel(voice, wave));  // with 0.5 s of silence before it

    testing::LowPortServer server;
    ASSERT_NE(server.port, 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[robot format]\ntomsa\n[robot host]\n127.0.0.1\n"
                  "[robot port]\n" +
                      std::to_string(server.port) + "\n");
    program.Write("config/config-lipsync.txt", "[jaw actuator]\n6\n");
    // The selection starts 0.6 s in: 0.1 s into the vowel.
    program.Write("tmp/vowel-workspace.txt", "vowel\n0\t16000\t9600\t12800\n");

    std::string received;
    std::thread robot([&] {
        testing::ScriptedPeer peer(server.TakeClient(30000));
        if (peer.Connected()) received = peer.ReadFor(30000);  // until the engine closes
    });
    const testing::ProgramRun run = program.RunScript(
        "answer file " + wave + "\nanswer cancel\n" + Command(kIdOpenWave) +
        Command(kIdFrameFeatureExtraction) + Command(kIdConnectToRobot) + "wait 1500\n" +
        Command(kIdSetFirstMotion) + "wait 200\n" + Command(kIdDisconnectFromRobot) + "close\n");
    robot.join();
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    for (const char* report : {"Sanitizer", "runtime error", "[globals]", "[workers]"})
        EXPECT_EQ(run.output.find(report), std::string::npos) << report << "\n" << run.output;
    const std::vector<int> jaw = AxisValues(received, 6);
    ASSERT_EQ(jaw.size(), 1u) << received << "\n" << run.log;
    EXPECT_GT(jaw[0], 0) << received;
    EXPECT_LE(jaw[0], 255);
}

}  // namespace
}  // namespace kelvora
