// The real executable's listening sockets after "Connect2Robot": with no
// "[input format]" line the network input stays closed and nothing listens;
// with a wav input on a port the engine serves, that port and only that one
// listens. The program's sockets are read from /proc (its descriptors and
// the system's TCP tables) while it is connected to the test's robot.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/ui_codes.h"
#include "support/loopback_peers.h"
#include "support/program_run.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;

// The process whose executable is `exe`; 0 when there is none (yet).
pid_t ProcessOf(const fs::path& exe) {
    std::error_code ec;
    const fs::path want = fs::canonical(exe, ec);
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        if (fs::read_symlink(e.path() / "exe", linkError) == want) return std::atoi(name.c_str());
    }
    return 0;
}

// The socket inodes among the process's descriptors.
std::set<std::string> SocketInodes(pid_t pid) {
    std::set<std::string> inodes;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        const std::string target = fs::read_symlink(e.path(), linkError).string();
        if (target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
    }
    return inodes;
}

// The ports the process listens on (TCP over IPv4 and IPv6).
std::vector<int> ListeningPorts(pid_t pid) {
    const std::set<std::string> inodes = SocketInodes(pid);
    std::vector<int> ports;
    for (const char* table : {"tcp", "tcp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the header
        while (std::getline(in, line)) {
            std::istringstream cells(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            cells >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state != "0A" || inodes.count(inode) == 0) continue;  // 0A: listening
            ports.push_back(std::stoi(local.substr(local.rfind(':') + 1), nullptr, 16));
        }
    }
    return ports;
}

TEST(ConnectRobotRun, OnlyAConfiguredNetworkInputListens) {
    struct Case {
        const char* what;
        bool withInput;
    } cases[] = {{"no [input format]", false}, {"a wav input on its port", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ProgramCopy program{KELVORA_EXECUTABLE};
        fs::create_directories(program / "tmp");
        testing::LoopbackAcceptor robot;
        ASSERT_NE(robot.Port(), 0);
        const uint16_t inputPort = testing::FreePort();  // free a moment ago
        program.Write("config/config-kelvora.txt",
                      "[tempdir]\n" + program.Path() + "tmp/\n[load parameters]\n0\n");
        std::string settings = "[robot format]\ntomsa\n[robot host]\n127.0.0.1\n[robot port]\n" +
                               std::to_string(robot.Port()) + "\n";
        if (c.withInput)
            settings += "[input format]\nwav\n[input port]\n" + std::to_string(inputPort) + "\n";
        program.Write("config/config-recsound.txt", settings);

        std::vector<int> listening;
        bool seen = false;
        std::thread watcher([&] {
            testing::ScriptedPeer peer(robot.TakeClient(30000));
            if (!peer.Connected()) return;
            const pid_t pid = ProcessOf(program / "kelvora");
            if (pid == 0) return;
            // The engine's threads have started once the robot is connected;
            // a listener takes a moment more.
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            listening = ListeningPorts(pid);
            seen = true;
            peer.ReadFor(5000);  // until the engine closes
        });
        const testing::ProgramRun run = program.RunScript(
            "command " + std::to_string(kIdConnectToRobot) + "\nwait 2000\ncommand " +
            std::to_string(kIdDisconnectFromRobot) + "\nclose\n");
        watcher.join();
        ASSERT_EQ(run.status, 0) << run.output << run.log;
        ASSERT_TRUE(seen) << run.output;
        if (c.withInput)
            EXPECT_EQ(listening, std::vector<int>{inputPort});
        else
            EXPECT_TRUE(listening.empty()) << listening[0];
    }
}

}  // namespace
}  // namespace kelvora
