/*
 * Plays one end of a TCP connection for a test, buffering what it receives. The reads work out one
 * deadline at the start and pass the time left to ReceiveMore, which appends to pending_ and
 * records a closed connection in peerClosed_. Bytes that a read does not take stay in pending_ for
 * the next one.
 */
#include "support/scripted_peer.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace kelvora::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until `end`, never negative.
int MsLeft(Clock::time_point end) {
    // The cast drops fractions, so less than one millisecond left counts as 0 and ends the waiting
    // loops.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

Clock::time_point After(int ms) {
    return Clock::now() + std::chrono::milliseconds(ms);
}

}  // namespace

ScriptedPeer::ScriptedPeer(ScriptedPeer&& other) noexcept {
    *this = std::move(other);
}

ScriptedPeer& ScriptedPeer::operator=(ScriptedPeer&& other) noexcept {
    if (this != &other) {
        net::Close(socket_.fd);
        // The source gives up its descriptor, so its destructor cannot close the connection that
        // now belongs here.
        socket_.fd = std::exchange(other.socket_.fd, net::kNoSocket);
        pending_ = std::move(other.pending_);
        peerClosed_ = other.peerClosed_;
    }
    return *this;
}

ScriptedPeer ScriptedPeer::Connect(uint16_t port, uint32_t localAddress, int attempts) {
    return ScriptedPeer(ConnectFrom(localAddress, port, attempts));
}

ScriptedPeer ScriptedPeer::Accept(LoopbackAcceptor& server, int timeoutMs) {
    return ScriptedPeer(server.TakeClient(timeoutMs));
}

bool ScriptedPeer::Send(std::string_view block) {
    size_t sent = 0;
    // A large block may go out in several pieces; each piece is one send call.
    for (int calls = 0; sent < block.size() && calls < 1000; ++calls) {
        const long n = net::SendBytes(socket_.fd, block.data() + sent, block.size() - sent);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return sent == block.size();
}

bool ScriptedPeer::SendLine(std::string_view line) {
    // Text and newline are joined first so that they go out as one block.
    return Send(std::string(line) + "\n");
}

bool ScriptedPeer::ReceiveMore(int timeoutMs) {
    // Marking this as closed also ends the loops in ReadFor and ExpectSilence, which would
    // otherwise spin until their deadline.
    if (socket_.fd < 0) peerClosed_ = true;  // no connection: nothing can come
    if (peerClosed_) return false;
    // A timeout leaves peerClosed_ unset, so callers can tell it from a closed connection.
    if (net::WaitReadable(socket_.fd, timeoutMs) != 1) return false;
    char block[4096];
    const long n = net::Receive(socket_.fd, block, sizeof block);
    if (n <= 0) {
        peerClosed_ = true;
        return false;
    }
    pending_.append(block, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> ScriptedPeer::ReadUntil(std::string_view text, int timeoutMs) {
    const auto end = After(timeoutMs);
    for (;;) {
        // The buffer is searched before receiving, so text that came before a close is still
        // found. With "a\nb" pending, reading until "\n" returns "a\n" and keeps "b".
        const size_t at = pending_.find(text);
        if (at != std::string::npos) {
            std::string line = pending_.substr(0, at + text.size());
            pending_.erase(0, at + text.size());
            return line;
        }
        if (!ReceiveMore(MsLeft(end))) return std::nullopt;
    }
}

std::optional<std::string> ScriptedPeer::ReadBytes(size_t count, int timeoutMs) {
    const auto end = After(timeoutMs);
    while (pending_.size() < count)
        if (!ReceiveMore(MsLeft(end))) return std::nullopt;
    std::string bytes = pending_.substr(0, count);
    pending_.erase(0, count);
    return bytes;
}

std::string ScriptedPeer::ReadFor(int durationMs) {
    const auto end = After(durationMs);
    while (MsLeft(end) > 0 && !peerClosed_) ReceiveMore(MsLeft(end));
    // Includes bytes left over from earlier reads.
    return std::exchange(pending_, std::string());
}

bool ScriptedPeer::ExpectSilence(int durationMs) {
    const size_t before = pending_.size();
    const auto end = After(durationMs);
    while (MsLeft(end) > 0 && !peerClosed_) ReceiveMore(MsLeft(end));
    // Receiving only appends, so an equal size means nothing new came; older unread bytes do not
    // count as noise.
    return pending_.size() == before && !peerClosed_;
}

bool ScriptedPeer::WaitClosed(int timeoutMs) {
    const auto end = After(timeoutMs);
    while (!peerClosed_ && MsLeft(end) > 0) ReceiveMore(MsLeft(end));
    return peerClosed_;
}

}  // namespace kelvora::testing
