// The real executable's multi-client servers under churn: 200 clients that
// connect and close at once, then as many clients at once as the server
// takes (16 on the Motion Input port of the online engine, 32 on the array
// engine's SoundLoc port). Clients that left free their places, every later
// client is served, the server keeps listening, and the program's log grows
// by a bounded number of lines, not by lines per connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

constexpr int kCycles = 200;
constexpr size_t kLogLinesAtMost = 120;  // whatever the number of connections

// What the clients of one server saw.
struct Churn {
    int cycles = 0;          // connections made and closed
    int served = 0;          // clients at once that got their greeting
    bool stillOpen = false;  // none of them closed by the server
};

// 200 connect-and-close cycles, then `atOnce` clients held together, each
// reading `greeting` (the first line of what it gets).
Churn ChurnAndFill(uint16_t port, int atOnce, const std::string& greeting) {
    Churn c;
    // The server comes up with the engine.
    testing::ScriptedPeer first = testing::ScriptedPeer::Connect(port, testing::kLoopback1, 1000);
    if (!first.Connected()) return c;
    first.Close();
    for (int i = 0; i < kCycles; ++i) {
        testing::ScriptedPeer p = testing::ScriptedPeer::Connect(port, testing::kLoopback1, 100);
        if (!p.Connected()) break;
        p.Close();
        ++c.cycles;
    }
    std::vector<testing::ScriptedPeer> clients;
    for (int i = 0; i < atOnce; ++i) {
        clients.push_back(testing::ScriptedPeer::Connect(port, testing::kLoopback1, 100));
        const auto line = clients.back().ReadUntil(greeting, 5000);
        c.served += line.has_value() ? 1 : 0;
    }
    c.stillOpen = std::none_of(clients.begin(), clients.end(),
                               [](testing::ScriptedPeer& p) { return p.WaitClosed(20); });
    return c;
}

size_t CountLines(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ServerChurnRun, TheMotionInputServerServesSixteenClientsAfterTwoHundredCycles) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    program.Write("tmp/.keep", "");
    const uint16_t port = testing::FreePort();  // free a moment ago
    ASSERT_NE(port, 0);
    program.Write("config/config-kelvora.txt",
                  "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
    program.Write("config/config-recsound.txt",
                  "[input format]\nmic\n[motion input format]\ntomsa\n[motion input port]\n" +
                      std::to_string(port) + "\n");
    const std::string record = "command " + std::to_string(kIdRecord) + "\n";
    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&] {
        return program.RunScript("wait 200\n" + record + "wait 12000\n" + record +
                                 "wait-text 1102 START 10000\nclose\n");
    });
    const Churn c = ChurnAndFill(port, 16, "/facemotion state");
    const testing::ProgramRun run = running.get();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(c.cycles, kCycles) << run.output;
    EXPECT_EQ(c.served, 16);
    EXPECT_TRUE(c.stillOpen);
    EXPECT_EQ(testing::CountOf(run.output, "Exceeded allowed number of clients"), 0u) << run.output;
    EXPECT_LE(CountLines(run.output), kLogLinesAtMost) << run.output;
}

TEST(ServerChurnRun, TheSoundLocServerServesThirtyTwoClientsAfterTwoHundredCycles) {
    testing::ProgramCopy program{KELVORA_EXECUTABLE};
    program.Write("tmp/.keep", "");
    const uint16_t port = testing::FreePort();  // free a moment ago
    ASSERT_NE(port, 0);
    program.Write("config/config-kelvora.txt", "[tempdir]\n" + program.Path() + "tmp/\n");
    program.Write("config/config-arraysocket.txt",
                  "[audio format]\nnone\n[soundsep send format]\nnone\n[controller format]\nnone\n"
                  "[save audio format]\nnone\n[sensor id]\n3\n[soundloc format]\ndata\n"
                  "[soundloc port]\n" +
                      std::to_string(port) + "\n");
    std::future<testing::ProgramRun> running = std::async(std::launch::async, [&] {
        return program.RunScript(
            "command 32969\nwait-title Online sound localization\nwait 12000\ncommand 32918\n"
            "wait-idle\nclose\n");
    });
    const Churn c = ChurnAndFill(port, 32, "SENSOR\t3\t");
    const testing::ProgramRun run = running.get();
    ASSERT_EQ(run.status, 0) << run.output << run.log;
    EXPECT_EQ(c.cycles, kCycles) << run.output;
    EXPECT_EQ(c.served, 32);
    EXPECT_TRUE(c.stillOpen);
    // The server ended with the engine's stop, once.
    EXPECT_EQ(testing::CountOf(run.output, "SoundLocServer finished."), 1u) << run.output;
    EXPECT_LE(CountLines(run.output), kLogLinesAtMost + 60)
        << run.output;  // the engine's own closing
}

}  // namespace
}  // namespace kelvora
