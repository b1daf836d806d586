#include "online/common/tcp_peer_link.h"

#include <chrono>
#include <thread>

#include "platform/net/tcp_endpoint.h"

namespace kelvora {

namespace {

constexpr int kPollMs = 10;  // longest a wait runs on after the stop

}  // namespace

bool OpenTcpPeer(std::atomic<int>& listenSock, std::atomic<int>& sock, const std::string& host,
                 int port, const std::atomic<int32_t>& stop, net::PeerCheck& peers) {
    if (port < 0 || port > 65535) return false;
    listenSock = net::CreateSocket(net::SocketKind::kTcp);
    // A stop that came before the socket was stored would not wake the call.
    if (stop != 0 || listenSock < 0) {
        CloseTcpPeer(listenSock, sock);
        return false;
    }
    net::Ipv4Endpoint where;
    const int code = net::TcpEndpointOpen(listenSock, host, static_cast<uint16_t>(port), sock,
                                          where, peers, net::TcpProgress::kFourLines);
    if (code != net::kTcpEndpointOk) CloseTcpPeer(listenSock, sock);
    return code == net::kTcpEndpointOk;
}

void CloseTcpPeer(std::atomic<int>& listenSock, std::atomic<int>& sock) {
    // A client holds one socket in both fields: the listening field lets go
    // of it while it is still open, and the connected field closes it.
    if (listenSock == sock) listenSock = net::kNoSocket;
    net::ShutdownField(sock);
    net::CloseField(sock);
    net::CloseField(listenSock);
}

void WakeTcpPeer(const std::atomic<int>& listenSock, const std::atomic<int>& sock, bool server) {
    net::ShutdownField(sock);
    if (server) {
        net::ShutdownWhenListening(listenSock);
    } else {
        net::ShutdownField(listenSock);
    }
}

long ReceiveUnlessStopped(const std::atomic<int32_t>& stop, int socket, void* buffer, size_t size) {
    while (stop == 0) {
        const int ready = net::WaitReadable(socket, kPollMs);
        if (ready < 0) return -1;
        if (ready > 0) return net::Receive(socket, buffer, size);
    }
    return -1;
}

void SleepUnlessStopped(const std::atomic<int32_t>& stop, int ms) {
    for (int slept = 0; slept < ms && stop == 0; slept += kPollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

}  // namespace kelvora
