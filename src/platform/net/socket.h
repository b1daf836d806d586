// TCP and UDP sockets over IPv4 as plain descriptors. A socket is an int;
// "no socket" is kNoSocket (-1), never 0. No call raises SIGPIPE: a send to a
// peer that has gone away fails with -1.
//
// Server role (one client):
//   int ls = net::CreateSocket(net::SocketKind::kTcp);
//   net::Bind(ls, {0, port});  net::Listen(ls, 0);
//   net::PeerAddress who;
//   int client = net::Accept(ls, &who);          // blocks; -1 after Shutdown(ls)
// Client role:
//   int s = net::CreateSocket(net::SocketKind::kTcp);
//   net::Connect(s, {net::LoopbackIpv4(), port});
// Ending from another thread: net::Shutdown(s) wakes a thread blocked in
// Accept, Receive or ReceiveFrom on s; the owner then closes it (net::Close).
//
// Addresses are in host byte order; port 0 binds an ephemeral port
// (LocalEndpoint tells which).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/peer_address.h"
#include "platform/net/socket_send.h"

namespace kelvora::net {

enum class SocketKind { kTcp, kUdp };

// An IPv4 address and port, both in host byte order; address 0 is "any".
struct Ipv4Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;
};

constexpr uint32_t kAnyIpv4 = 0;
constexpr uint32_t kNoIpv4 = 0xffffffffu;  // what a dotted text that is no address gives
constexpr uint32_t LoopbackIpv4() {
    return 0x7f000001u;
}

// Options that take an on/off value.
enum class SocketOption { kBroadcast, kDebug, kReuseAddress, kNoDelay };

// Ignores SIGPIPE for the whole process (once; later calls do nothing).
void IgnoreBrokenPipe();

// A new socket, or kNoSocket.
int CreateSocket(SocketKind kind);
// Sets an option to on (1) or off (0); false when the system refuses it
// (kDebug needs privileges on Linux).
bool SetOption(int socket, SocketOption option, bool on);
bool SetNonBlocking(int socket, bool on);

bool Bind(int socket, Ipv4Endpoint local);
bool Listen(int socket, int backlog);
// True once Listen succeeded on the socket (and until it is shut down).
bool IsListening(int socket);
// The next client, or kNoSocket (also after Shutdown of the listening socket).
// `peer` (may be null) receives the client's address.
int Accept(int socket, PeerAddress* peer);
bool Connect(int socket, Ipv4Endpoint remote);

// Shuts both directions down, which wakes a thread blocked on the socket.
void Shutdown(int socket);
// Closes the socket and sets it to kNoSocket; nothing for kNoSocket.
void Close(int& socket);

// Sockets kept in a field that another thread may shut down (to wake the
// thread blocked on them). The owner closes such a socket with CloseField,
// which empties the field and closes under one lock with ShutdownField, so a
// shutdown never reaches a descriptor number the system has handed on.
void CloseField(std::atomic<int>& field);
// Shuts down the socket the field holds; with `onlyWhenListening`, only a
// listening one. True when a socket was shut down.
bool ShutdownField(const std::atomic<int>& field, bool onlyWhenListening = false);
// The stop of a server whose socket the field holds: a listening socket is
// shut down, and the socket is left bound (a socket not bound yet is bound to
// 127.0.0.1 at a port the system chooses; so is one whose chosen port the
// shutdown gave back), so that the server's next bind fails instead of
// listening anew. False, with nothing done, for a socket that is bound and
// does not listen (between its bind and listen, or connected); true otherwise,
// also for an empty field.
bool StopServerField(const std::atomic<int>& field);

// Waits at most `timeoutMs` (negative: without limit) until the socket can be
// read (or accepted from). 1 ready, 0 time out, -1 error.
int WaitReadable(int socket, int timeoutMs);

// Waits at most `timeoutMs` (negative: without limit) until any of the
// sockets can be read; input, a closed peer or an error all count. The
// positions in `sockets` of those that can, in order; empty on time out.
std::vector<size_t> WaitReadableSet(const std::vector<int>& sockets, int timeoutMs);

// One receive call: bytes received, 0 when the peer closed, -1 on error.
long Receive(int socket, void* buffer, size_t size);
// One datagram; `from` (may be null) receives the sender's address.
long ReceiveFrom(int socket, void* buffer, size_t size, PeerAddress* from);
long SendTo(int socket, const void* data, size_t size, Ipv4Endpoint to);

// The address a socket is bound to (port 0 when unknown).
Ipv4Endpoint LocalEndpoint(int socket);

// A dotted IPv4 address ("a.b.c.d") as inet_addr reads it; kNoIpv4 when the
// text is no address.
uint32_t ParseDottedIpv4(std::string_view text);
// The IPv4 address of a host name through the resolver, with its canonical
// name (the name itself when the resolver gives none); nothing when the name
// is unknown. Names under the reserved domain "invalid" are unknown without
// asking the resolver. Safe to call from several threads.
struct ResolvedHost {
    uint32_t address = 0;
    std::string name;
};
std::optional<ResolvedHost> LookUpHost(const std::string& name);

// "a.b.c.d" of an address in host byte order.
std::string DottedIpv4(uint32_t address);

}  // namespace kelvora::net
