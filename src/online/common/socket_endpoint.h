// The peers of an online engine and the one routine that opens their
// connections.
//
// `SocketEndpoint` describes one peer (output, input, recogniser, robot, ...):
// where it is, which protocol it speaks, and the sockets of its connection.
// `OpenSocket` makes a UDP or TCP socket and either waits for one client
// (server role, empty host) or connects to a host (client role):
//
//   SocketEndpoint& e = engine.output;          // host, port, socketType from the settings
//   int code = OpenSocket(e, engine.allowedPeers);
//   if (code == 0) { e.connected = 1; ... talk on e.sock ... }
//   else            { print the caller's message, wait, try again while the engine runs }
//
// Results: 0 success, -1 no socket could be made, -2 bind failed, -3 listen
// failed (TCP) or the broadcast option was refused (UDP), -4 accept failed, -5
// connect failed (also for a host name that cannot be resolved).
//
// Server role: the accepted client must pass the peer check (the engine's
// "[allowed peers]", loopback only without it); a refused client is closed,
// logged once per address, and the call waits for the next one. The call
// blocks until a client passes or the listening socket is shut down: another
// thread ends the wait with net::Shutdown(e.listenSock.load()) once IsListening
// (never close it); the call then closes both sockets and returns -4. A UDP
// socket without a host is bound to the port and receives from anyone: its
// receivers drop datagrams of refused senders (ReceiveFromAllowedPeer).
//
// Sockets are -1 when there is none. OpenSocket never touches `connected`.
#pragma once

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"

namespace kelvora {

// One peer of an engine. The connection threads set `connected`; the painters
// and the view read it.
struct SocketEndpoint {
    static constexpr size_t kHostWidth = 65;  // characters a host name may have

    std::atomic<int> sock{net::kNoSocket};        // connected, accepted or UDP socket
    std::atomic<int> listenSock{net::kNoSocket};  // TCP server: the listening socket; else = sock
    uint16_t port = 0;
    std::string host;    // empty: the engine is the server; at most kHostWidth characters
    int32_t format = 0;  // the peer's protocol code; 0 = not used, 6 = microphone capture
    std::atomic<int32_t> connected{0};  // 1 while the peer is connected
    int32_t socketType = 0;             // 1 = UDP, otherwise TCP
    net::Ipv4Endpoint address;          // bound or connected address; for UDP senders the peer
    // Held shared by SendToEndpoint for the send and alone by
    // CloseEndpointSockets for the close: the number of a socket being sent
    // on is never closed and handed on under the sender.
    mutable std::shared_mutex sendGuard;
};

enum OpenSocketResult : int {
    kOpenSocketOk = 0,
    kOpenSocketNoSocket = -1,
    kOpenSocketBindFailed = -2,
    kOpenSocketListenFailed = -3,  // also: UDP broadcast option refused
    kOpenSocketAcceptFailed = -4,
    kOpenSocketConnectFailed = -5,
};

constexpr int kUdpSocket = 1;  // socketType of a UDP endpoint

// The routine itself. `listenSocket` receives the socket made (for a TCP
// server the listening socket, which stays open after success; otherwise the
// same socket as `result`); `result` the socket to use; `addr` the address
// bound to or connected to (for a UDP endpoint with a host: the peer that
// datagrams go to; no bind, no name lookup). `port` in host order. Progress
// and option failures are printed as the engine always printed them.
int OpenSocket(std::atomic<int>& listenSocket, const std::string& host, uint16_t port,
               std::atomic<int>& result, net::Ipv4Endpoint& addr, int socketType,
               net::PeerCheck& peers);

// The same for an endpoint: its listenSock, host, port, sock, address and socketType.
int OpenSocket(SocketEndpoint& endpoint, net::PeerCheck& peers);

// One datagram from an admitted sender on a UDP server socket; datagrams of
// refused senders are dropped (the refusal is logged once) and the next one
// is awaited. Returns the byte count, 0 once the socket is shut down (or for
// an empty datagram), -1 when it fails.
long ReceiveFromAllowedPeer(int socket, void* buffer, size_t size, net::PeerCheck& peers,
                            net::PeerAddress* from = nullptr);

// Sends on the endpoint's socket: to its peer `address` for UDP, on the
// connection for TCP. Bytes sent, -1 when there is no socket or it failed.
long SendToEndpoint(const SocketEndpoint& endpoint, const void* data, size_t size);

// Shuts down (without closing) the endpoint's sockets, the listening one too:
// a thread blocked on them returns. For any thread; the owner closes them.
void ShutDownEndpoint(const SocketEndpoint& endpoint);

// Shuts down and closes the endpoint's sockets (the listening one too) and
// sets them to -1. For the thread that owns the endpoint's connection.
void CloseEndpointSockets(SocketEndpoint& endpoint);

}  // namespace kelvora
