// The TCP opener of the online modules: it turns a stream socket that the
// caller created into a connection, either as a one-client server (empty
// host) or as a client of a host given by dotted address or name.
//
//   std::atomic<int> listenSock{net::CreateSocket(net::SocketKind::kTcp)};
//   std::atomic<int> clientSock{net::kNoSocket};
//   net::Ipv4Endpoint where;
//   int code = net::TcpEndpointOpen(listenSock, host, port, clientSock, where, peers,
//                                   net::TcpProgress::kFourLines);
//   if (code == 0) { ... talk on clientSock ... }
//   else           { no socket is left open: wait, create a fresh socket, call again }
//
// Results: 0 connected, -2 bind failed (the port is in use), -3 listen
// failed, -4 accept failed (also when the listening socket is shut down from
// another thread), -5 connect failed (also for a name that does not resolve).
// -1 is never returned: creating the socket is the caller's step.
//
// Server role: the socket is bound to the port on every local address,
// listens with a backlog of 0 and hands out one client per call. A client
// that `peers` refuses (the module's "[allowed peers]") is closed, logged
// once per address, and the call waits on for the next one. After success
// the socket field stays the listening socket; a later call on that still
// listening socket takes the next client without binding again.
//
// Stopping a server call: another thread shuts the listening socket down
// (ShutdownWhenListening below); never close it from there. The waiting call
// then closes both sockets, sets both fields to -1 and returns -4; so does a
// later call on the stopped socket, which is left bound so that it cannot
// listen anew.
//
// The caller owns the sockets after a success. In client mode both fields
// hold the same socket: close it once.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/net/allowed_peers.h"
#include "platform/net/socket.h"

namespace kelvora::net {

enum TcpEndpointResult : int {
    kTcpEndpointOk = 0,
    kTcpEndpointBindFailed = -2,
    kTcpEndpointListenFailed = -3,
    kTcpEndpointAcceptFailed = -4,
    kTcpEndpointConnectFailed = -5,
};

// Which progress lines a module prints on standard error; a fixed property
// of each calling module.
enum class TcpProgress {
    // "Accepted connection from Port [%d]" and "Connected to server <%s:%d>".
    kTwoLines,
    // Also "Waiting connection from Port [%d]" once the socket listens and
    // "Trying connection to server <%s:%d>" before the connect.
    kFourLines,
};

// Characters of a host text that the opener keeps (a longer text, or a
// longer name from the resolver, is cut there).
constexpr size_t kTcpHostWidth = 63;

// `socket`: the caller's TCP socket (in); -1 after a failure; in server mode
// the listening socket after success. `host`: empty for server mode. `port`
// in host order; port 0 in server mode listens on a free port (the progress
// lines name the port bound). `connected`: the accepted client (server) or
// the same socket as `socket` (client); -1 after a failed accept, untouched
// by the other failures (it never holds a socket the call made). `address`: server
// mode the bound address, then the accepted client's; client mode the peer
// connected to. Option refusals are ignored (SO_DEBUG needs privileges).
int TcpEndpointOpen(std::atomic<int>& socket, const std::string& host, uint16_t port,
                    std::atomic<int>& connected, Ipv4Endpoint& address, PeerCheck& peers,
                    TcpProgress progress);

// The wake-up of a stop action for a thread that may wait in a server call
// of TcpEndpointOpen on the socket held by `socket` (StopServerField): a
// listening socket is shut down; a socket not bound yet is bound, so that the
// call returns -4 instead of listening; either way the socket stays bound, so
// a later call on it also returns -4 (a socket listening on a port the system
// chose gives that port back when shut down, and would bind and listen anew
// on another). A socket between its bind and listen is waited for (at most
// `timeoutMs`); one that never came to listen (a client connecting) is shut
// down at the end all the same. Returns at once when the field holds no
// socket. The thread that stores sockets in the field checks its stop flag
// after storing and before calling, so that a socket created after this call
// is never waited on.
void ShutdownWhenListening(const std::atomic<int>& socket, int timeoutMs = 2000);

}  // namespace kelvora::net
