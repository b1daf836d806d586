// Local peers for the audio tracker's tests: a connected pair whose one end
// the engine keeps (as a client of a table or in a socket field) while the
// test reads the other, and bounded reads from a peer.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "online/common/client_table.h"
#include "online/tracker/audio_tracker_engine.h"
#include "online/tracker/tracker_servers.h"
#include "platform/net/socket.h"
#include "platform/net/tcp_endpoint.h"
#include "support/loopback_peers.h"

namespace kelvora::testing {

// The next `size` bytes from the peer, fewer when the other end closes
// (`closed`, may be null, tells) or they do not come within `timeoutMs` in all.
inline std::string ReadBytes(int peer, size_t size, int timeoutMs = 5000, bool* closed = nullptr) {
    std::string text;
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (closed != nullptr) *closed = false;
    while (text.size() < size) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || net::WaitReadable(peer, static_cast<int>(left.count())) != 1)
            break;
        long n = ::recv(peer, buffer, std::min(sizeof buffer, size - text.size()), 0);
        if (n <= 0) {
            if (closed != nullptr) *closed = true;
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
}

// Everything the peer receives until the other end closes, waiting at most
// `timeoutMs` in all.
inline std::string ReadUntilClosed(int peer, int timeoutMs = 5000, bool* closed = nullptr) {
    return ReadBytes(peer, std::string::npos, timeoutMs, closed);
}

// A connected local pair: the engine keeps one end, the test reads the other.
struct ClientPair {
    int peer = -1;
    // The engine's end becomes a client of `table`.
    explicit ClientPair(ClientTable& table) { table.Add(MakePair()); }
    // The engine's end goes into a socket field that the engine closes.
    explicit ClientPair(std::atomic<int>& field) { field = MakePair(); }
    ~ClientPair() { ::close(peer); }
    // Everything the engine sent until it closed its end (waiting at most
    // `timeoutMs` in all).
    std::string ReadAll(int timeoutMs = 5000) const { return ReadUntilClosed(peer, timeoutMs); }

  private:
    int MakePair() {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        peer = ends[0];
        return ends[1];
    }
};

// The SoundLoc (true) or controller server running on a port free a moment ago,
// with its receive thread; stopped (quit set, accept woken) when destroyed.
class RunningServer {
  public:
    explicit RunningServer(bool soundLoc)
        : soundLoc_(soundLoc),
          listen_(soundLoc ? audioTrackerEngine.soundLocListen
                           : audioTrackerEngine.controllerListen) {
        const uint16_t port = FreePort();
        serve_ = std::thread([this, port] { ServeTrackerClients(soundLoc_, port, listen_); });
        receive_ = std::thread([this] { ReceiveTrackerClients(soundLoc_); });
        port_ = WaitUntilListening(listen_);
    }
    ~RunningServer() { Stop(); }
    uint16_t Port() const { return port_; }
    void Stop() {
        if (!serve_.joinable()) return;
        myAudioTracker->quit.store(1);
        net::ShutdownWhenListening(listen_);
        serve_.join();
        receive_.join();
    }

  private:
    bool soundLoc_;
    std::atomic<int>& listen_;
    std::thread serve_, receive_;
    uint16_t port_ = 0;
};

}  // namespace kelvora::testing
