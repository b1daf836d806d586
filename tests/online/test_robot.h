// A test robot on the loopback: the engine's robot link is a TCP connection
// to a peer the test reads. What the engine sent is read up to a marker line
// that the test itself sends last on the engine's link, so a check of "no
// bytes" needs no waiting for silence:
//
//   TestRobot robot(engine);               // robot.sock connected, connected = 1
//   engine.SendIdleBlink();
//   EXPECT_EQ(robot.Received(), "moveaxis 3 255 6 80\r\n...");
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "online/engine/rec_sound.h"
#include "online/engine/robot_send.h"
#include "platform/net/socket.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {

// True when `line` is exactly "<header> %d %d %d %d\r\n".
inline bool IsAxisLine(const std::string& line, const std::string& header) {
    if (line.compare(0, header.size() + 1, header + " ") != 0) return false;
    int numbers[4] = {}, used = -1;
    const std::string rest = line.substr(header.size() + 1);
    if (std::sscanf(rest.c_str(), "%d %d %d %d%n", &numbers[0], &numbers[1], &numbers[2],
                    &numbers[3], &used) != 4 ||
        used < 0)
        return false;
    return rest.substr(static_cast<size_t>(used)) == "\r\n" && rest.find("  ") == std::string::npos;
}

class TestRobot {
  public:
    // `link` is the engine's endpoint the peer stands on (the prosody
    // consumer: &RecSound::prosody).
    explicit TestRobot(RecSound& engine, SocketEndpoint RecSound::*link = &RecSound::robot)
        : engine_(engine), link_(engine.*link), robotLink_(link == &RecSound::robot) {
        EXPECT_NE(acceptor_.Port(), 0);
        link_.sock = ConnectFrom(kLoopback1, acceptor_.Port());
        peer_.fd = acceptor_.TakeClient();
        EXPECT_GE(peer_.fd, 0);
        link_.connected = 1;
    }
    ~TestRobot() {
        link_.connected = 0;
        int s = link_.sock.exchange(net::kNoSocket);
        net::Close(s);
    }
    TestRobot(const TestRobot&) = delete;
    TestRobot& operator=(const TestRobot&) = delete;

    // Everything the engine sent since the last call.
    std::string Received() {
        SendMark();
        return ReadUntilMark();
    }

    // For a test that reads while the engine sends: the reader calls
    // ReadUntilMark on its own thread, the test sends the mark when done.
    // The mark goes out whether the engine counts the link as up or not.
    void SendMark() {
        if (robotLink_) {
            std::lock_guard lock(engine_.robotSendMutex);
            SendToEndpoint(link_, kMark.data(), kMark.size());
        } else {
            SendToEndpoint(link_, kMark.data(), kMark.size());
        }
    }
    std::string ReadUntilMark() {
        std::string text;
        char buffer[4096];
        while (!EndsWithMark(text)) {
            if (net::WaitReadable(peer_.fd, kPeerWaitMs) != 1) break;
            const long n = net::Receive(peer_.fd, buffer, sizeof buffer);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        EXPECT_TRUE(EndsWithMark(text)) << text;
        if (EndsWithMark(text)) text.resize(text.size() - kMark.size());
        return text;
    }

    // The received text cut into lines, each with its "\r\n".
    std::vector<std::string> Lines() {
        const std::string text = Received();
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            if (end == std::string::npos) {
                lines.push_back(text.substr(at));
                break;
            }
            lines.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        }
        return lines;
    }

  private:
    inline static const std::string kMark = "#test robot mark#\n";
    static bool EndsWithMark(const std::string& t) {
        return t.size() >= kMark.size() &&
               t.compare(t.size() - kMark.size(), kMark.size(), kMark) == 0;
    }
    RecSound& engine_;
    SocketEndpoint& link_;
    bool robotLink_;
    LoopbackAcceptor acceptor_;
    OwnedSocket peer_;
};

}  // namespace kelvora::testing
