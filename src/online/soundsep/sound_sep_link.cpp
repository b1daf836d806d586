/*
 * Binds the shared TCP helpers to a sound-separation socket, handing them the peer's sockets or
 * the module's quit flag as needed.
 */
#include "online/soundsep/sound_sep_link.h"

#include "online/common/tcp_peer_link.h"

namespace kelvora {

bool OpenSoundSepPeer(SoundSepPeer& peer, SoundSepSocket& s) {
    return OpenTcpPeer(peer.listenSock, peer.sock, peer.host, peer.port, s.quit, s.allowedPeers);
}

void CloseSoundSepPeer(SoundSepPeer& peer) {
    CloseTcpPeer(peer.listenSock, peer.sock);
}

void WakeSoundSepPeer(const SoundSepPeer& peer) {
    // True for an empty host, meaning the peer acts as server and has a listening socket too.
    WakeTcpPeer(peer.listenSock, peer.sock, peer.host.empty());
}

long ReceiveUnlessQuit(const SoundSepSocket& s, int socket, void* buffer, size_t size) {
    return ReceiveUnlessStopped(s.quit, socket, buffer, size);
}

void SleepUnlessQuit(const SoundSepSocket& s, int ms) {
    SleepUnlessStopped(s.quit, ms);
}

}  // namespace kelvora
