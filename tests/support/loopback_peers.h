// Scripted loopback peers for socket tests: a TCP acceptor, a TCP connector
// bound to a chosen local address (127.0.0.1, 127.0.0.2, ...) and a UDP
// sender. Every wait is bounded in count and time, so a fault under test ends
// as a failed expectation, never as a hanging test.
//
//   LoopbackAcceptor server;                          // 127.0.0.1, ephemeral port
//   ... code under test connects to server.Port() ...
//   int client = server.TakeClient(2000);             // -1 when none came
//
//   int s = ConnectFrom(kLoopback2, port);            // retries while nobody listens
//
//   uint16_t port = FreePort();                       // for a server under test
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/net/socket.h"

namespace kelvora::testing {

constexpr uint32_t kLoopback1 = 0x7f000001u;  // 127.0.0.1
constexpr uint32_t kLoopback2 = 0x7f000002u;  // 127.0.0.2
constexpr int kPeerWaitMs = 5000;             // longest wait of any peer step

// A socket that closes itself.
struct OwnedSocket {
    int fd = net::kNoSocket;
    OwnedSocket() = default;
    explicit OwnedSocket(int s) : fd(s) {}
    ~OwnedSocket() { net::Close(fd); }
    OwnedSocket(const OwnedSocket&) = delete;
    OwnedSocket& operator=(const OwnedSocket&) = delete;
};

// Waits until a server socket that another thread sets up listens; returns its
// port, or 0 when it does not listen within `timeoutMs`.
inline uint16_t WaitUntilListening(const std::atomic<int>& listenSocket,
                                   int timeoutMs = kPeerWaitMs) {
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        const int s = listenSocket.load();
        if (s >= 0 && net::IsListening(s)) return net::LocalEndpoint(s).port;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return 0;
}

// A TCP connection to 127.0.0.1:port from `localAddress` (any port). Tries at
// most `attempts` times, 10 ms apart; -1 when every attempt failed.
inline int ConnectFrom(uint32_t localAddress, uint16_t port, int attempts = 200) {
    for (int i = 0; i < attempts; ++i) {
        int s = net::CreateSocket(net::SocketKind::kTcp);
        if (s >= 0 && net::Bind(s, {localAddress, 0}) && net::Connect(s, {kLoopback1, port}))
            return s;
        net::Close(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return net::kNoSocket;
}

// True when the peer closed the connection within `timeoutMs` (a read gives 0 or fails).
inline bool PeerClosed(int socket, int timeoutMs = kPeerWaitMs) {
    if (net::WaitReadable(socket, timeoutMs) != 1) return false;
    char byte = 0;
    return net::Receive(socket, &byte, 1) <= 0;
}

// A port that was free a moment ago, for a server of the code under test to
// listen on when the test has to name its port in a setting: the system's
// choice for a TCP socket bound to it and closed at once (0 when none). A
// port is handed out once per test process, so two servers of one test never
// get the same one.
inline uint16_t FreePort() {
    static std::mutex mutex;
    static std::set<uint16_t> handedOut;
    const std::lock_guard lock(mutex);
    for (int i = 0; i < 100; ++i) {
        OwnedSocket probe(net::CreateSocket(net::SocketKind::kTcp));
        if (!net::Bind(probe.fd, {0, 0})) continue;
        const uint16_t port = net::LocalEndpoint(probe.fd).port;
        if (port != 0 && handedOut.insert(port).second) return port;
    }
    return 0;
}

// A TCP server on 127.0.0.1 with an ephemeral port that takes one client.
class LoopbackAcceptor {
  public:
    LoopbackAcceptor() {
        listen_.fd = net::CreateSocket(net::SocketKind::kTcp);
        if (net::Bind(listen_.fd, {kLoopback1, 0}) && net::Listen(listen_.fd, 4))
            port_ = net::LocalEndpoint(listen_.fd).port;
    }
    uint16_t Port() const { return port_; }  // 0 when the server could not be set up
    // The next client within `timeoutMs`, or -1; the caller owns it.
    int TakeClient(int timeoutMs = kPeerWaitMs) {
        if (net::WaitReadable(listen_.fd, timeoutMs) != 1) return net::kNoSocket;
        return net::Accept(listen_.fd, nullptr);
    }

  private:
    OwnedSocket listen_;
    uint16_t port_ = 0;
};

// Sends one datagram from `localAddress` (any port) to 127.0.0.1:port.
inline bool SendDatagramFrom(uint32_t localAddress, uint16_t port, const std::string& bytes) {
    OwnedSocket s(net::CreateSocket(net::SocketKind::kUdp));
    if (!net::Bind(s.fd, {localAddress, 0})) return false;
    return net::SendTo(s.fd, bytes.data(), bytes.size(), {kLoopback1, port}) ==
           static_cast<long>(bytes.size());
}

// Runs a blocking call on its own thread. Finished() waits at most
// `timeoutMs` for it; the destructor calls `unblock` (for a call that never
// returned, such as a server waiting in accept) and joins the thread.
class BoundedCall {
  public:
    BoundedCall(std::function<int()> call, std::function<void()> unblock)
        : unblock_(std::move(unblock)) {
        auto task = std::packaged_task<int()>(std::move(call));
        result_ = task.get_future();
        thread_ = std::thread(std::move(task));
    }
    ~BoundedCall() {
        if (result_.valid() &&
            result_.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            unblock_();
        thread_.join();
    }
    // True when the call returned within `timeoutMs`; its result goes to `out`.
    bool Finished(int& out, int timeoutMs = kPeerWaitMs) {
        if (result_.wait_for(std::chrono::milliseconds(timeoutMs)) != std::future_status::ready)
            return false;
        out = result_.get();
        return true;
    }

  private:
    std::function<void()> unblock_;
    std::future<int> result_;
    std::thread thread_;
};

}  // namespace kelvora::testing
