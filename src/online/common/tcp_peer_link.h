// One TCP peer of an online module's thread, opened with the module's peer
// check and waited on so that the module's stop flag ends every wait within
// a few tens of milliseconds.
//
//   while (stop == 0) {
//       if (OpenTcpPeer(listenSock, sock, host, port, stop, allowedPeers)) {
//           ... ReceiveUnlessStopped(stop, sock, buffer, size) ...
//       }
//       CloseTcpPeer(listenSock, sock);
//       SleepUnlessStopped(stop, 2000);
//   }
//   // from the stopping thread, after raising `stop`:
//   WakeTcpPeer(listenSock, sock, host.empty());
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/allowed_peers.h"

namespace kelvora {

// A fresh TCP socket opened as a client (host given) or a one-client server
// (empty host) with the four progress lines on standard error. True when
// connected; false on failure or when `stop` is raised first (nothing is left
// open then). A port that is not set (-1) opens nothing: no socket listens
// or connects without one.
bool OpenTcpPeer(std::atomic<int>& listenSock, std::atomic<int>& sock, const std::string& host,
                 int port, const std::atomic<int32_t>& stop, net::PeerCheck& peers);

// Closes the peer's sockets (the listening one too) and sets them to -1.
void CloseTcpPeer(std::atomic<int>& listenSock, std::atomic<int>& sock);

// Wakes a thread blocked on the peer: shuts its connection down and, for a
// server, its listening socket once it listens. For any thread.
void WakeTcpPeer(const std::atomic<int>& listenSock, const std::atomic<int>& sock, bool server);

// Up to `size` bytes from `socket`: the count, 0 when the peer closed, -1 on
// failure or once `stop` is raised.
long ReceiveUnlessStopped(const std::atomic<int32_t>& stop, int socket, void* buffer, size_t size);

// Sleeps `ms` milliseconds, less when `stop` is raised meanwhile.
void SleepUnlessStopped(const std::atomic<int32_t>& stop, int ms);

}  // namespace kelvora
