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

#include "robot_run.h"

namespace kelvora {
namespace {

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
    const std::string received = testing::RunSetFirstMotion("tomsa");
    const std::vector<int> jaw = AxisValues(received, 6);
    ASSERT_EQ(jaw.size(), 1u) << received;
    EXPECT_GT(jaw[0], 0) << received;
    EXPECT_LE(jaw[0], 255);
}

// A live run with a beaglebone robot: greeted with "S", driven while the
// engine records a spoken vowel, and "E" is the last thing it gets when the
// run stops, whatever timer was still ticking.
TEST(RobotMotionRun, ABeagleboneGetsNothingAfterItsEndCommand) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    std::filesystem::create_directories(program / "tmp");
    std::filesystem::create_directories(program / "audio");
    ASSERT_TRUE(testing::MakeSpokenVowel(program / "v.wav", program / "audio/in.wav"));
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[robot format]\nbeaglebone\n[robot host]\n127.0.0.1\n"
                  "[robot port]\n" +
                      std::to_string(server.Port()) + "\n");
    std::string received;
    std::thread robot([&] {
        testing::ScriptedPeer peer(server.TakeClient(30000));
        if (peer.Connected()) received = peer.ReadFor(20000);  // until the engine closes
    });
    const std::string record = testing::Command(kIdRecord);
    const testing::ProgramRun run = program.RunScript(
        "wait 200\n" + record + "wait 3000\n" + record + "wait-text 1102 START 10000\nclose\n",
        "KELVORA_AUDIO=recording:audio");
    robot.join();
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_EQ(received.rfind("S\n", 0), 0u) << received;
    ASSERT_GE(received.size(), 4u) << received;
    EXPECT_EQ(received.substr(received.size() - 2), "E\n") << received;
    EXPECT_EQ(received.find("\nE\n"), received.size() - 3) << received;
}

}  // namespace
}  // namespace kelvora
