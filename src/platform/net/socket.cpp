/*
 * Wraps the Linux socket calls for IPv4 TCP and UDP and turns failures into -1, false or empty
 * results. Addresses stay in host byte order on the caller's side: ToSockaddr swaps them on the
 * way in, FromSockaddr and LocalEndpoint on the way out. A server goes through CreateSocket, Bind,
 * Listen and Accept, a client through CreateSocket and Connect. CloseField, ShutdownField and
 * StopServerField share one mutex, so that closing a socket held in a field and shutting it down
 * from another thread cannot overlap.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace kelvora::net {

namespace {

sockaddr_in ToSockaddr(Ipv4Endpoint e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.address);
    a.sin_port = htons(e.port);
    return a;
}

// An address of another family comes back as a default PeerAddress, with family kNone and port 0.
PeerAddress FromSockaddr(const sockaddr_storage& s) {
    if (s.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(s);
        return PeerAddress::FromIpv4(ntohl(a.sin_addr.s_addr), ntohs(a.sin_port));
    }
    PeerAddress p;
    if (s.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(s);
        p.family = PeerAddress::kIpv6;
        std::memcpy(p.bytes.data(), &a.sin6_addr, 16);
        p.port = ntohs(a.sin6_port);
    }
    return p;
}

// A system call that a signal interrupted is repeated.
template <class Call>
auto Retrying(Call call) {
    auto r = call();
    while (r < 0 && errno == EINTR) r = call();
    return r;
}

}  // namespace

void IgnoreBrokenPipe() {
    // The once_flag lets several threads create sockets at the same time while the signal
    // disposition is set a single time.
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int CreateSocket(SocketKind kind) {
    IgnoreBrokenPipe();
    const int type = kind == SocketKind::kUdp ? SOCK_DGRAM : SOCK_STREAM;
    // SOCK_CLOEXEC takes effect with the creation itself, so a program started by another thread
    // at that moment cannot inherit the descriptor.
    const int s = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s < 0 ? kNoSocket : s;
}

bool SetOption(int socket, SocketOption option, bool on) {
    int level = SOL_SOCKET;
    int name = SO_BROADCAST;
    switch (option) {
        case SocketOption::kBroadcast:
            name = SO_BROADCAST;
            break;
        case SocketOption::kDebug:
            name = SO_DEBUG;
            break;
        case SocketOption::kReuseAddress:
            name = SO_REUSEADDR;
            break;
        case SocketOption::kNoDelay:
            level = IPPROTO_TCP;
            name = TCP_NODELAY;
            break;
    }
    // Linux takes these options as a whole int; a one-byte value is refused.
    const int value = on ? 1 : 0;
    return ::setsockopt(socket, level, name, &value, sizeof value) == 0;
}

bool SetNonBlocking(int socket, bool on) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and only
    // O_NONBLOCK is changed.
    const int flags = ::fcntl(socket, F_GETFL, 0);
    if (flags < 0) return false;
    const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

bool Bind(int socket, Ipv4Endpoint local) {
    const sockaddr_in a = ToSockaddr(local);
    return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(int socket, int backlog) {
    return ::listen(socket, backlog) == 0;
}

bool IsListening(int socket) {
    int on = 0;
    socklen_t size = sizeof on;
    return socket >= 0 && ::getsockopt(socket, SOL_SOCKET, SO_ACCEPTCONN, &on, &size) == 0 &&
           on != 0;
}

int Accept(int socket, PeerAddress* peer) {
    sockaddr_storage from{};
    socklen_t size = sizeof from;
    // Only EINTR is repeated. Any other error, such as a client that gave up before it was
    // accepted, ends the call with kNoSocket.
    const int s = Retrying(
        [&] { return ::accept4(socket, reinterpret_cast<sockaddr*>(&from), &size, SOCK_CLOEXEC); });
    if (s < 0) return kNoSocket;
    if (peer != nullptr) *peer = FromSockaddr(from);
    return s;
}

bool Connect(int socket, Ipv4Endpoint remote) {
    const sockaddr_in a = ToSockaddr(remote);
    // Not repeated on EINTR: the kernel goes on with an interrupted connect, and a second call
    // would report EALREADY.
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

void Shutdown(int socket) {
    if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void Close(int& socket) {
    // A close is not repeated after EINTR, because Linux has released the number by then and
    // another thread may already own it.
    if (socket >= 0) ::close(socket);
    socket = kNoSocket;
}

namespace {

// One mutex serves the fields of the whole process. It is held only for short calls, never during
// a blocking accept or receive.
std::mutex& FieldGuard() {
    static std::mutex guard;
    return guard;
}

}  // namespace

void CloseField(std::atomic<int>& field) {
    std::lock_guard<std::mutex> lock(FieldGuard());
    // The field is emptied before the descriptor is closed, so a later load cannot pick up a freed
    // number. Of two callers, the second gets kNoSocket and closes nothing.
    int s = field.exchange(kNoSocket);
    Close(s);
}

bool ShutdownField(const std::atomic<int>& field, bool onlyWhenListening) {
    std::lock_guard<std::mutex> lock(FieldGuard());
    const int s = field.load();
    if (s < 0 || (onlyWhenListening && !IsListening(s))) return false;
    Shutdown(s);
    return true;
}

bool StopServerField(const std::atomic<int>& field) {
    std::lock_guard<std::mutex> lock(FieldGuard());
    const int s = field.load();
    if (s < 0) return true;
    // Remembered before the shutdown, which ends the listening state. The result needs it: a
    // socket that was listening counts as stopped even when the final Bind fails because it kept
    // its port, while for an unbound socket the Bind itself decides.
    const bool listening = IsListening(s);
    if (listening) {
        Shutdown(s);
    } else if (LocalEndpoint(s).port != 0) {
        // Bound but not listening may mean that the server is just about to call Listen, so the
        // caller is told to try again.
        return false;
    }
    // Fails harmlessly for a socket that keeps its own port after the shutdown.
    return Bind(s, {LoopbackIpv4(), 0}) || listening;
}

int WaitReadable(int socket, int timeoutMs) {
    pollfd p{socket, POLLIN, 0};
    const int r = Retrying([&] { return ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs); });
    if (r < 0) return -1;
    if (r == 0) return 0;
    // POLLHUP and POLLERR count as ready, since the next receive then returns at once with the end
    // or the error. POLLNVAL means the descriptor is not open.
    return (p.revents & POLLNVAL) != 0 ? -1 : 1;
}

std::vector<size_t> WaitReadableSet(const std::vector<int>& sockets, int timeoutMs) {
    std::vector<pollfd> polled;
    polled.reserve(sockets.size());
    // poll skips negative descriptors, so a kNoSocket entry keeps its place and the positions
    // still match: for {5, -1, 7} with input on 7 the result is {2}.
    for (int s : sockets) polled.push_back({s, POLLIN, 0});
    std::vector<size_t> ready;
    const int r = Retrying(
        [&] { return ::poll(polled.data(), polled.size(), timeoutMs < 0 ? -1 : timeoutMs); });
    if (r <= 0) return ready;
    for (size_t i = 0; i < polled.size(); ++i)
        if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ready.push_back(i);
    return ready;
}

long Receive(int socket, void* buffer, size_t size) {
    if (socket < 0) return -1;
    return Retrying([&] { return static_cast<long>(::recv(socket, buffer, size, 0)); });
}

long ReceiveFrom(int socket, void* buffer, size_t size, PeerAddress* from) {
    if (socket < 0) return -1;
    sockaddr_storage sender{};
    socklen_t length = sizeof sender;
    const long n = Retrying([&] {
        return static_cast<long>(
            ::recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &length));
    });
    // A count of 0 is a valid empty datagram, so its sender is reported too. The zeroed `sender`
    // gives family kNone if the system fills in no address.
    if (n >= 0 && from != nullptr) *from = FromSockaddr(sender);
    return n;
}

long SendTo(int socket, const void* data, size_t size, Ipv4Endpoint to) {
    if (socket < 0) return -1;
    const sockaddr_in a = ToSockaddr(to);
    return static_cast<long>(::sendto(socket, data, size, MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

Ipv4Endpoint LocalEndpoint(int socket) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    // An unbound socket also reports port 0, which is how StopServerField tells it from a bound
    // one.
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &size) != 0 ||
        a.sin_family != AF_INET)
        return {};
    return {ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

uint32_t ParseDottedIpv4(std::string_view text) {
    const std::string s(text);
    const in_addr_t a = ::inet_addr(s.c_str());
    return a == INADDR_NONE ? kNoIpv4 : ntohl(a);
}

namespace {

// Names under the reserved top-level domain "invalid" never resolve; they are
// answered at once instead of asking a name server.
bool IsReservedInvalidName(std::string_view name) {
    while (!name.empty() && name.back() == '.') name.remove_suffix(1);
    constexpr std::string_view kTld = "invalid";
    if (name.size() < kTld.size()) return false;
    const std::string_view tail = name.substr(name.size() - kTld.size());
    const bool same = std::equal(tail.begin(), tail.end(), kTld.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
    // The label must match as a whole: "host.INVALID." loses its final dot and matches, while
    // "notinvalid" fails because a 't' stands before the tail.
    return same && (name.size() == kTld.size() || name[name.size() - kTld.size() - 1] == '.');
}

}  // namespace

std::optional<ResolvedHost> LookUpHost(const std::string& name) {
    if (IsReservedInvalidName(name)) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type the resolver would list each address once per type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr)
        return std::nullopt;
    std::optional<ResolvedHost> found;
    for (const addrinfo* a = list; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET) continue;
        ResolvedHost host;
        host.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
        // The resolver puts the canonical name in the first entry only, so it is read from `list`
        // and not from `a`. The string is copied before the list is freed.
        host.name = list->ai_canonname != nullptr ? list->ai_canonname : name;
        found = host;
        break;
    }
    ::freeaddrinfo(list);
    return found;
}

std::string DottedIpv4(uint32_t address) {
    return PeerAddress::FromIpv4(address).Text();
}

}  // namespace kelvora::net
