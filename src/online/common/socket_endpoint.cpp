#include "online/common/socket_endpoint.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>

namespace kelvora {

namespace {

// Closes a socket that OpenSocket made and reports "no socket" to the caller.
int GiveUp(int& socket, std::atomic<int>& listenSocket, int code) {
    net::Close(socket);
    listenSocket = net::kNoSocket;
    return code;
}

int OpenUdp(std::atomic<int>& listenSocket, const std::string& host, uint16_t port,
            std::atomic<int>& result, net::Ipv4Endpoint& addr) {
    int s = net::CreateSocket(net::SocketKind::kUdp);
    listenSocket = s;
    if (s == net::kNoSocket) return kOpenSocketNoSocket;
    if (!net::SetOption(s, net::SocketOption::kBroadcast, true))
        return GiveUp(s, listenSocket, kOpenSocketListenFailed);
    if (!host.empty()) {
        // A sender: the peer must be a dotted (or broadcast) address.
        addr = {net::ParseDottedIpv4(host), port};
    } else {
        addr = {net::kAnyIpv4, port};
        if (!net::Bind(s, addr)) return GiveUp(s, listenSocket, kOpenSocketBindFailed);
        std::fprintf(stderr, "Opened udp server in Port [%d]\n", net::LocalEndpoint(s).port);
    }
    result = s;
    return kOpenSocketOk;
}

// The three options of a TCP socket; a refusal is reported and the socket used all the same.
void SetTcpOptions(int s) {
    if (!net::SetOption(s, net::SocketOption::kDebug, true)) std::printf("tcp setting error!\n");
    if (!net::SetOption(s, net::SocketOption::kReuseAddress, true))
        std::printf("tcp setting (reuseaddr) error!\n");
    if (!net::SetOption(s, net::SocketOption::kNoDelay, true)) std::printf("tcp setting error!\n");
    std::fflush(stdout);
}

int ServeOneClient(int s, std::atomic<int>& listenSocket, uint16_t port, std::atomic<int>& result,
                   net::Ipv4Endpoint& addr, net::PeerCheck& peers) {
    addr = {net::kAnyIpv4, port};
    if (!net::Bind(s, addr)) return GiveUp(s, listenSocket, kOpenSocketBindFailed);
    if (!net::Listen(s, 0)) return GiveUp(s, listenSocket, kOpenSocketListenFailed);
    const int bound = net::LocalEndpoint(s).port;
    std::fprintf(stderr, "Waiting connection from Port [%d]\n", bound);
    for (;;) {
        net::PeerAddress peer;
        int client = net::Accept(s, &peer);
        if (client == net::kNoSocket) {
            result = net::kNoSocket;
            return GiveUp(s, listenSocket, kOpenSocketAcceptFailed);
        }
        if (peers.Admit(peer)) {
            std::fprintf(stderr, "Accepted connection from Port [%d]\n", bound);
            result = client;
            return kOpenSocketOk;
        }
        net::Close(client);
    }
}

int ConnectToServer(int s, std::atomic<int>& listenSocket, const std::string& host, uint16_t port,
                    std::atomic<int>& result, net::Ipv4Endpoint& addr) {
    std::string name = host.substr(0, SocketEndpoint::kHostWidth);
    addr = {net::ParseDottedIpv4(name), port};
    if (addr.address == net::kNoIpv4) {
        if (std::optional<net::ResolvedHost> found = net::LookUpHost(name)) {
            addr.address = found->address;
            name = found->name.substr(0, SocketEndpoint::kHostWidth);
        }
    }
    std::fprintf(stderr, "Trying connection to server <%s:%d>\n", name.c_str(), port);
    if (!net::Connect(s, addr)) return GiveUp(s, listenSocket, kOpenSocketConnectFailed);
    std::fprintf(stderr, "Connected to server <%s:%d>\n", name.c_str(), port);
    result = s;
    return kOpenSocketOk;
}

}  // namespace

int OpenSocket(std::atomic<int>& listenSocket, const std::string& host, uint16_t port,
               std::atomic<int>& result, net::Ipv4Endpoint& addr, int socketType,
               net::PeerCheck& peers) {
    if (socketType == kUdpSocket) return OpenUdp(listenSocket, host, port, result, addr);
    int s = net::CreateSocket(net::SocketKind::kTcp);
    listenSocket = s;
    if (s == net::kNoSocket) return kOpenSocketNoSocket;
    SetTcpOptions(s);
    if (host.empty()) return ServeOneClient(s, listenSocket, port, result, addr, peers);
    return ConnectToServer(s, listenSocket, host, port, result, addr);
}

int OpenSocket(SocketEndpoint& endpoint, net::PeerCheck& peers) {
    return OpenSocket(endpoint.listenSock, endpoint.host, endpoint.port, endpoint.sock,
                      endpoint.address, endpoint.socketType, peers);
}

long ReceiveFromAllowedPeer(int socket, void* buffer, size_t size, net::PeerCheck& peers,
                            net::PeerAddress* from) {
    for (;;) {
        net::PeerAddress sender;
        const long n = net::ReceiveFrom(socket, buffer, size, &sender);
        if (n < 0) return n;
        // A shut-down socket reads as empty and has no sender.
        if (sender.family == net::PeerAddress::kNone || peers.Admit(sender)) {
            if (from != nullptr) *from = sender;
            return n;
        }
    }
}

long SendToEndpoint(const SocketEndpoint& endpoint, const void* data, size_t size) {
    std::shared_lock lock(endpoint.sendGuard);
    const int s = endpoint.sock.load();
    if (endpoint.socketType == kUdpSocket) return net::SendTo(s, data, size, endpoint.address);
    return net::SendBytes(s, data, size);
}

void ShutDownEndpoint(const SocketEndpoint& endpoint) {
    net::ShutdownField(endpoint.sock);
    net::ShutdownField(endpoint.listenSock);
}

void CloseEndpointSockets(SocketEndpoint& endpoint) {
    // A client or UDP endpoint keeps its one socket in both fields.
    if (endpoint.listenSock.load() == endpoint.sock.load()) endpoint.listenSock = net::kNoSocket;
    // Under the fields' lock: a shutdown from another thread never reaches
    // a descriptor number the system has handed on. The shutdown returns a
    // send blocked on the socket, so the close, which waits for the senders,
    // waits only for ones already leaving.
    net::ShutdownField(endpoint.sock);
    {
        std::unique_lock lock(endpoint.sendGuard);
        net::CloseField(endpoint.sock);
    }
    net::ShutdownField(endpoint.listenSock);
    net::CloseField(endpoint.listenSock);
}

}  // namespace kelvora
