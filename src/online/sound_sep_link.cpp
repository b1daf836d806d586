#include "online/sound_sep_link.h"

#include <chrono>
#include <thread>

#include "platform/net/tcp_endpoint.h"

namespace kelvora {

namespace {

constexpr int kPollMs = 10;  // longest a wait runs on after quit

}  // namespace

bool OpenSoundSepPeer(SoundSepPeer& peer, SoundSepSocket& s) {
    peer.listenSock = net::CreateSocket(net::SocketKind::kTcp);
    // A stop that came before the socket was stored would not wake the call.
    if (s.quit != 0 || peer.listenSock < 0) {
        CloseSoundSepPeer(peer);
        return false;
    }
    net::Ipv4Endpoint where;
    const int code =
        net::TcpEndpointOpen(peer.listenSock, peer.host, static_cast<uint16_t>(peer.port),
                             peer.sock, where, s.allowedPeers, net::TcpProgress::kFourLines);
    if (code != net::kTcpEndpointOk) CloseSoundSepPeer(peer);
    return code == net::kTcpEndpointOk;
}

void CloseSoundSepPeer(SoundSepPeer& peer) {
    // A client holds one socket in both fields: the listening field lets go
    // of it while it is still open, and the connected field closes it.
    if (peer.listenSock == peer.sock) peer.listenSock = net::kNoSocket;
    net::ShutdownField(peer.sock);
    net::CloseField(peer.sock);
    net::CloseField(peer.listenSock);
}

void WakeSoundSepPeer(const SoundSepPeer& peer) {
    net::ShutdownField(peer.sock);
    if (peer.host.empty()) {
        net::ShutdownWhenListening(peer.listenSock);
    } else {
        net::ShutdownField(peer.listenSock);
    }
}

long ReceiveUnlessQuit(const SoundSepSocket& s, int socket, void* buffer, size_t size) {
    while (s.quit == 0) {
        const int ready = net::WaitReadable(socket, kPollMs);
        if (ready < 0) return -1;
        if (ready > 0) return net::Receive(socket, buffer, size);
    }
    return -1;
}

void SleepUnlessQuit(const SoundSepSocket& s, int ms) {
    for (int slept = 0; slept < ms && s.quit == 0; slept += kPollMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
}

}  // namespace kelvora
