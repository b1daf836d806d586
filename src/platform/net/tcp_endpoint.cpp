#include "platform/net/tcp_endpoint.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace kelvora::net {

namespace {

// A failed step leaves no socket behind: the field is emptied and closed.
int Fail(std::atomic<int>& field, int code) {
    CloseField(field);
    return code;
}

// The end of a server call whose socket was shut down or stopped before it
// listened, and of a failed accept.
int Stopped(std::atomic<int>& socket, std::atomic<int>& connected) {
    connected = kNoSocket;
    return Fail(socket, kTcpEndpointAcceptFailed);
}

// Switched on as the modules always did; a refusal (SO_DEBUG without
// privileges) changes nothing for the connection.
void SetStreamOptions(int s) {
    SetOption(s, SocketOption::kDebug, true);
    SetOption(s, SocketOption::kReuseAddress, true);
    SetOption(s, SocketOption::kNoDelay, true);
}

int ServeOneClient(std::atomic<int>& socket, uint16_t port, std::atomic<int>& connected,
                   Ipv4Endpoint& address, PeerCheck& peers, TcpProgress progress) {
    const int s = socket.load();
    // A socket still listening from an earlier call hands out its next client.
    if (!IsListening(s)) {
        // A socket bound already was stopped (ShutdownWhenListening): before
        // this call, or while it binds.
        if (LocalEndpoint(s).port != 0) return Stopped(socket, connected);
        address = {kAnyIpv4, port};
        if (!Bind(s, address)) {
            if (LocalEndpoint(s).port != 0) return Stopped(socket, connected);
            return Fail(socket, kTcpEndpointBindFailed);
        }
        if (!Listen(s, 0)) return Fail(socket, kTcpEndpointListenFailed);
    }
    const int bound = LocalEndpoint(s).port;
    if (progress == TcpProgress::kFourLines)
        std::fprintf(stderr, "Waiting connection from Port [%d]\n", bound);
    for (;;) {
        PeerAddress peer;
        int client = Accept(s, &peer);
        if (client == kNoSocket) return Stopped(socket, connected);
        if (peers.Admit(peer)) {
            address = {peer.Ipv4(), peer.port};
            connected = client;
            std::fprintf(stderr, "Accepted connection from Port [%d]\n", bound);
            return kTcpEndpointOk;
        }
        Close(client);  // refused: logged once by the check; wait for the next
    }
}

int ConnectToServer(std::atomic<int>& socket, const std::string& host, uint16_t port,
                    std::atomic<int>& connected, Ipv4Endpoint& address, TcpProgress progress) {
    std::string name = host.substr(0, kTcpHostWidth);
    address = {ParseDottedIpv4(name), port};
    bool known = address.address != kNoIpv4;
    if (!known) {
        if (const std::optional<ResolvedHost> found = LookUpHost(name)) {
            address.address = found->address;
            name = found->name.substr(0, kTcpHostWidth);
            known = true;
        }
    }
    if (progress == TcpProgress::kFourLines)
        std::fprintf(stderr, "Trying connection to server <%s:%d>\n", name.c_str(), port);
    // A name that did not resolve has no address to try: the connect fails.
    if (!known || !Connect(socket.load(), address)) return Fail(socket, kTcpEndpointConnectFailed);
    std::fprintf(stderr, "Connected to server <%s:%d>\n", name.c_str(), port);
    connected = socket.load();
    return kTcpEndpointOk;
}

}  // namespace

int TcpEndpointOpen(std::atomic<int>& socket, const std::string& host, uint16_t port,
                    std::atomic<int>& connected, Ipv4Endpoint& address, PeerCheck& peers,
                    TcpProgress progress) {
    IgnoreBrokenPipe();
    const int s = socket.load();
    if (s < 0) return host.empty() ? kTcpEndpointBindFailed : kTcpEndpointConnectFailed;
    if (!IsListening(s)) SetStreamOptions(s);
    if (host.empty()) return ServeOneClient(socket, port, connected, address, peers, progress);
    return ConnectToServer(socket, host, port, connected, address, progress);
}

void ShutdownWhenListening(const std::atomic<int>& socket, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (StopServerField(socket)) return;
        if (Clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ShutdownField(socket);
}

}  // namespace kelvora::net
