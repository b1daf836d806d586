// A scripted TCP peer for tests of the online modules: a fake audio server,
// controller, tracker or client that talks to the module under test over
// loopback line by line. Every read has a deadline, so a module that stays
// silent or hangs makes its test fail instead of stalling the run.
//
//   LoopbackAcceptor server;                       // the module connects to it
//   ScriptedPeer peer = ScriptedPeer::Accept(server);
//   ASSERT_TRUE(peer.Connected());
//   peer.SendLine("SENSOR\t1\t0\t0\t0\t0.000\t0.000\t0.000");
//   std::optional<std::string> got = peer.ReadUntil("\n");   // nothing when none came
//   EXPECT_TRUE(peer.ExpectSilence(100));
//   peer.Close();
//
//   ScriptedPeer client = ScriptedPeer::Connect(port);        // to a module's server
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/loopback_peers.h"

namespace kelvora::testing {

class ScriptedPeer {
  public:
    ScriptedPeer() = default;
    // Takes over a connected socket.
    explicit ScriptedPeer(int socket) : socket_(socket) {}
    ScriptedPeer(ScriptedPeer&& other) noexcept;
    ScriptedPeer& operator=(ScriptedPeer&& other) noexcept;

    // A connection to 127.0.0.1:port from `localAddress`, retried while
    // nobody listens (at most `attempts` times, 10 ms apart).
    static ScriptedPeer Connect(uint16_t port, uint32_t localAddress = kLoopback1,
                                int attempts = 200);
    // The next client of `server` within `timeoutMs`.
    static ScriptedPeer Accept(LoopbackAcceptor& server, int timeoutMs = kPeerWaitMs);

    bool Connected() const { return socket_.fd >= 0; }
    int Socket() const { return socket_.fd; }

    // Sends the bytes as one block; false when not all were sent.
    bool Send(std::string_view block);
    // Sends the text followed by "\n".
    bool SendLine(std::string_view line);

    // The bytes received up to and including the first `text`; nothing when
    // `text` did not arrive within `timeoutMs` or the peer closed first. Bytes
    // received after `text` are kept for the next read.
    std::optional<std::string> ReadUntil(std::string_view text, int timeoutMs = kPeerWaitMs);
    // Exactly `count` bytes, or nothing when they did not all arrive in time.
    std::optional<std::string> ReadBytes(size_t count, int timeoutMs = kPeerWaitMs);
    // Everything that arrives within `durationMs` (waits the whole time
    // unless the peer closes).
    std::string ReadFor(int durationMs);
    // True when nothing arrives for `durationMs` and the peer stays connected.
    bool ExpectSilence(int durationMs);
    // True when the other side closes within `timeoutMs` (or this side holds
    // no connection); bytes that arrive before are kept.
    bool WaitClosed(int timeoutMs = kPeerWaitMs);

    // Bytes received and not yet taken by a read.
    const std::string& Pending() const { return pending_; }
    void Close() { net::Close(socket_.fd); }

  private:
    // Receives what is there within the time left; false at the deadline,
    // when the peer closed or on error.
    bool ReceiveMore(int timeoutMs);

    OwnedSocket socket_;
    std::string pending_;
    bool peerClosed_ = false;
};

}  // namespace kelvora::testing
