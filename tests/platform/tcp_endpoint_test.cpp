/*
 * Runs TcpEndpointOpen against real loopback sockets in both of its roles: an empty host makes the
 * call serve on the port, a host text makes it connect. Server calls block until a client comes,
 * so ServerCall runs them on a second thread while the test thread waits for the listening port,
 * connects scripted peers and then collects the result. The two threads share the atomic
 * descriptors in Fields. Stderr is captured before a call starts, since the progress lines it
 * prints are compared word for word. The last tests shut the socket down before or during a call
 * and expect the call to end with its fields cleared.
 */
#include "platform/net/tcp_endpoint.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netdb.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora::net {
namespace {

using kelvora::testing::BoundedCall;
using kelvora::testing::CapturedStderr;
using kelvora::testing::CountOf;
using kelvora::testing::kLoopback1;
using kelvora::testing::kLoopback2;
using kelvora::testing::kPeerWaitMs;
using kelvora::testing::OwnedSocket;
using kelvora::testing::ScriptedPeer;
using ::testing::HasSubstr;

// The fields a module passes to the opener; closed at the end as a caller does.
struct Fields {
    // The kind can be changed so that a test can hand the opener a socket that is unfit for its
    // role.
    explicit Fields(SocketKind kind = SocketKind::kTcp) : sock(CreateSocket(kind)) {}
    // A client call leaves one descriptor in both fields, a server call two different ones. With 5
    // in both, only sock is closed, so 5 is not closed twice; with sock 5 and conn 7, both are
    // closed.
    ~Fields() {
        if (conn.load() != sock.load()) CloseField(conn);
        CloseField(sock);
    }
    // Both descriptors are atomic because a server call works on them in its own thread while the
    // test thread reads them to find the port or to shut the socket down.
    std::atomic<int> sock;
    std::atomic<int> conn{kNoSocket};
    Ipv4Endpoint address;
};

// A server call on its own thread; a call still waiting when the test ends is
// woken by shutting its listening socket down.
class ServerCall {
  public:
    // The fields and the peer check are captured by reference, so a test has to declare them
    // before the ServerCall and keep them until it is gone. The second function is the wake-up for
    // a call that is still blocked. Port 0 lets the system choose a free port.
    ServerCall(Fields& f, PeerCheck& peers, TcpProgress progress, uint16_t port = 0)
        : call_(
              [&f, &peers, progress, port] {
                  return TcpEndpointOpen(f.sock, "", port, f.conn, f.address, peers, progress);
              },
              [&f] { ShutdownWhenListening(f.sock); }) {}
    // The call's result, or 99 when it did not return within `timeoutMs`.
    int Result(int timeoutMs = kPeerWaitMs) {
        // 99 stands for "still waiting" and is told apart from the codes the tests expect. Running
        // out of time does not end the call, so Result can be asked again later with a longer
        // limit.
        int code = 99;
        return call_.Finished(code, timeoutMs) ? code : 99;
    }

  private:
    BoundedCall call_;
};

// The port a listening socket that another thread sets up is bound to.
uint16_t ListeningPort(const Fields& f) {
    return kelvora::testing::WaitUntilListening(f.sock);
}

// F_GETFD fails on a number that is not open. Numbers are reused, so this says something about a
// particular socket only if nothing else was opened since it was closed.
bool IsOpenDescriptor(int fd) {
    return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

// With port 7000, "Accepted connection from Port" becomes "Accepted connection from Port [7000]"
// and a line break.
std::string PortLine(const char* text, uint16_t port) {
    return std::string(text) + " [" + std::to_string(port) + "]\n";
}

TEST(TcpEndpointOpen, FailuresGiveTheirCodesCloseTheSocketAndPrintNothing) {
    // A port that a listener holds cannot be bound again; a port where nobody
    // listens refuses connections.
    kelvora::testing::LoopbackAcceptor holder;
    OwnedSocket idle(CreateSocket(SocketKind::kTcp));
    // The socket is bound but never told to listen, so connecting to its port is refused. As it
    // stays open through all the cases, the port is not handed to another socket meanwhile.
    ASSERT_TRUE(Bind(idle.fd, {kLoopback1, 0}));
    const uint16_t idlePort = LocalEndpoint(idle.fd).port;
    // The first two rows have an empty host and fail as servers; the last two name a host and fail
    // as clients. The port is the one to bind in the first pair and the one to connect to in the
    // second.
    struct Case {
        const char* what;
        // A UDP socket can be bound but not put into listening, so its row gets past the bind and
        // must give the listen code instead.
        SocketKind kind;
        std::string host;
        uint16_t port;
        int code;
    } cases[] = {
        {"port in use", SocketKind::kTcp, "", holder.Port(), kTcpEndpointBindFailed},
        {"socket that cannot listen", SocketKind::kUdp, "", 0, kTcpEndpointListenFailed},
        {"closed loopback port", SocketKind::kTcp, "127.0.0.1", idlePort,
         kTcpEndpointConnectFailed},
        {"name under .invalid", SocketKind::kTcp, "kelvora-peer.invalid", idlePort,
         kTcpEndpointConnectFailed},
    };
    PeerCheck peers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fields f(c.kind);
        ASSERT_GE(f.sock.load(), 0);
        // The call clears the field on failure, so the number is kept here to check afterwards
        // that the descriptor itself was closed.
        const int made = f.sock.load();
        CapturedStderr err;
        EXPECT_EQ(TcpEndpointOpen(f.sock, c.host, c.port, f.conn, f.address, peers,
                                  TcpProgress::kTwoLines),
                  c.code);
        EXPECT_EQ(f.sock.load(), kNoSocket);
        EXPECT_EQ(f.conn.load(), kNoSocket);
        EXPECT_FALSE(IsOpenDescriptor(made));
        // This holds for the client rows because kTwoLines leaves out the "Trying connection"
        // line; with kFourLines that line is printed even when the connection then fails.
        EXPECT_EQ(err.Take(), "");
    }
}

TEST(TcpEndpointOpen, ReservedInvalidNamesNeverResolve) {
    // The spellings cover a plain name, capitals with a trailing dot, and the label standing
    // alone.
    for (const char* name : {"kelvora-peer.invalid", "A.B.INVALID.", "invalid"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LookUpHost(name).has_value());
    }
    // Only the last label counts.
    ASSERT_TRUE(LookUpHost("localhost").has_value());
}

// The canonical name of a host as the resolver gives it, asked here without
// the program's own look-up.
std::string CanonicalName(const char* host) {
    // The empty braces zero the whole structure, as getaddrinfo requires for the hint fields that
    // are not used.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    // A failed look-up leaves no list to free, so it returns early; the caller takes the empty
    // text as a failure.
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0) return "";
    // The canonical name is carried by the first entry only and lives in the list's memory, so it
    // is copied before the list is freed.
    std::string name = list->ai_canonname != nullptr ? list->ai_canonname : host;
    ::freeaddrinfo(list);
    return name;
}

TEST(TcpEndpointOpen, ClientConnectsByAddressOrNameAndPrintsItsLines) {
    // The system's host tables decide which canonical name "localhost" has, so the expected text
    // is looked up instead of written out.
    const std::string canonical = CanonicalName("localhost");
    ASSERT_FALSE(canonical.empty());
    struct Case {
        std::string host;
        std::string named;  // the host text in the lines
        TcpProgress progress;
        bool tryingLine;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", TcpProgress::kTwoLines, false},
        {"127.0.0.1", "127.0.0.1", TcpProgress::kFourLines, true},
        {"localhost", canonical, TcpProgress::kTwoLines, false},
        {"localhost", canonical, TcpProgress::kFourLines, true},
    };
    PeerCheck peers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + (c.tryingLine ? " four lines" : " two lines"));
        kelvora::testing::LoopbackAcceptor server;
        ASSERT_NE(server.Port(), 0);
        Fields f;
        CapturedStderr err;
        // The call can run on the test thread although nobody has accepted yet: the system
        // completes the connection for a listening socket and queues it for the Accept below.
        ASSERT_EQ(
            TcpEndpointOpen(f.sock, c.host, server.Port(), f.conn, f.address, peers, c.progress),
            kTcpEndpointOk);
        const std::string where = "<" + c.named + ":" + std::to_string(server.Port()) + ">\n";
        EXPECT_EQ(err.Take(), (c.tryingLine ? "Trying connection to server " + where : "") +
                                  "Connected to server " + where);
        // One socket in both fields, connected to the peer.
        EXPECT_EQ(f.conn.load(), f.sock.load());
        EXPECT_EQ(f.address.address, kLoopback1);
        EXPECT_EQ(f.address.port, server.Port());
        ScriptedPeer peer = ScriptedPeer::Accept(server);
        ASSERT_TRUE(peer.Connected());
        ASSERT_EQ(SendBytes(f.conn, "hello", 5), 5);
        EXPECT_EQ(peer.ReadBytes(5), "hello");
        // The caller closes it once.
        const int fd = f.sock.load();
        CloseField(f.sock);
        // The field is cleared without a close, because its number was closed through sock. Left
        // as it was, it would differ from sock and Fields would close the old number again.
        f.conn = kNoSocket;
        EXPECT_FALSE(IsOpenDescriptor(fd));
        EXPECT_TRUE(peer.WaitClosed());
    }
}

TEST(TcpEndpointOpen, AHostTextIsCutToItsWidthInTheLines) {
    // The name has 78 characters, 70 of them "k". The expected line consists of k's up to the cut,
    // so it fits only while kTcpHostWidth is at most 70. The reserved ending makes the call fail
    // right after its first line.
    const std::string longName = std::string(70, 'k') + ".invalid";
    Fields f;
    PeerCheck peers;
    CapturedStderr err;
    EXPECT_EQ(
        TcpEndpointOpen(f.sock, longName, 7000, f.conn, f.address, peers, TcpProgress::kFourLines),
        kTcpEndpointConnectFailed);
    EXPECT_EQ(err.Take(),
              "Trying connection to server <" + std::string(kTcpHostWidth, 'k') + ":7000>\n");
}

TEST(TcpEndpointOpen, ServerHandsOutOneLoopbackClientAndKeepsListening) {
    struct Case {
        TcpProgress progress;
        bool waitingLine;
    } cases[] = {{TcpProgress::kTwoLines, false}, {TcpProgress::kFourLines, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waitingLine ? "four lines" : "two lines");
        Fields f;
        PeerCheck peers;
        CapturedStderr err;
        ServerCall server(f, peers, c.progress);
        const uint16_t port = ListeningPort(f);
        ASSERT_NE(port, 0);
        ScriptedPeer client = ScriptedPeer::Connect(port);
        ASSERT_TRUE(client.Connected());
        // Waiting for the result first makes sure the accept line has been printed and the fields
        // are filled before they are checked.
        ASSERT_EQ(server.Result(), kTcpEndpointOk);
        EXPECT_EQ(err.Take(),
                  (c.waitingLine ? PortLine("Waiting connection from Port", port) : "") +
                      PortLine("Accepted connection from Port", port));
        ASSERT_GE(f.conn.load(), 0);
        // Unlike a client call, a server call must keep the listening socket apart from the
        // client's, or closing the client would end the listening too.
        EXPECT_NE(f.conn.load(), f.sock.load());
        EXPECT_TRUE(IsListening(f.sock));
        EXPECT_EQ(f.address.address, kLoopback1);
        // The address describes the far end, so its port is the one the system gave the client's
        // own socket, not the port the server listens on.
        EXPECT_EQ(f.address.port, LocalEndpoint(client.Socket()).port);
        // Bytes flow both ways.
        ASSERT_TRUE(client.SendLine("START"));
        // Six bytes are the five letters plus the line break that SendLine adds. There is no
        // terminating zero, so the length is given when the string is made.
        char got[6] = {};
        ASSERT_EQ(WaitReadable(f.conn, kPeerWaitMs), 1);
        EXPECT_EQ(Receive(f.conn, got, sizeof got), 6);
        EXPECT_EQ(std::string(got, 6), "START\n");
        ASSERT_EQ(SendBytes(f.conn, "STOP\n", 5), 5);
        EXPECT_EQ(client.ReadUntil("\n"), "STOP\n");
    }
}

TEST(TcpEndpointOpen, ASecondClientWaitsForTheNextCall) {
    Fields f;
    PeerCheck peers;
    CapturedStderr err;
    ScriptedPeer first;
    ScriptedPeer second;
    {
        // The block ends the first ServerCall before the test thread uses the same fields for a
        // call of its own.
        ServerCall server(f, peers, TcpProgress::kTwoLines);
        const uint16_t port = ListeningPort(f);
        ASSERT_NE(port, 0);
        first = ScriptedPeer::Connect(port);
        ASSERT_EQ(server.Result(), kTcpEndpointOk);
        // The second client connects only after the first call has returned, so that call cannot
        // have picked it up; it stays queued on the listening socket.
        second = ScriptedPeer::Connect(port);
        ASSERT_TRUE(second.Connected());  // queued by the system, not accepted
    }
    ASSERT_TRUE(first.SendLine("one"));
    ASSERT_TRUE(second.SendLine("two"));
    char got[4] = {};
    ASSERT_EQ(WaitReadable(f.conn, kPeerWaitMs), 1);
    ASSERT_EQ(Receive(f.conn, got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "one\n");
    // The same listening socket, called again, hands out the second client.
    std::atomic<int> firstClient{f.conn.exchange(kNoSocket)};
    const int listening = f.sock.load();
    // This call can run on the test thread, as a client is already queued and the accept need not
    // wait. The first client was moved out of conn beforehand so that its descriptor is not
    // overwritten and can be closed at the end.
    ASSERT_EQ(TcpEndpointOpen(f.sock, "", 0, f.conn, f.address, peers, TcpProgress::kTwoLines),
              kTcpEndpointOk);
    EXPECT_EQ(f.sock.load(), listening);
    ASSERT_EQ(WaitReadable(f.conn, kPeerWaitMs), 1);
    ASSERT_EQ(Receive(f.conn, got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "two\n");
    EXPECT_EQ(CountOf(err.Take(), "Accepted connection"), 2u);
    CloseField(firstClient);
}

TEST(TcpEndpointOpen, RefusedPeersAreClosedLoggedOnceAndTheCallWaitsForAnAllowedOne) {
    Fields f;
    PeerCheck peers;
    peers.Configure(AllowedPeers::Parse("127.0.0.1"), "[Headsocket]",
                    "\"[allowed peers]\" in config-headsocket1.txt");
    CapturedStderr err;
    ServerCall server(f, peers, TcpProgress::kFourLines);
    const uint16_t port = ListeningPort(f);
    ASSERT_NE(port, 0);
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The second argument is the address the client connects from, which the server sees as
        // 127.0.0.2. Waiting for the close each time makes three separate refusals, yet only one
        // log line is expected for them.
        ScriptedPeer stranger = ScriptedPeer::Connect(port, kLoopback2);
        ASSERT_TRUE(stranger.Connected()) << attempt;
        EXPECT_TRUE(stranger.WaitClosed()) << attempt;
    }
    EXPECT_EQ(server.Result(50), 99);  // still waiting
    ScriptedPeer allowed = ScriptedPeer::Connect(port, kLoopback1);
    ASSERT_TRUE(allowed.Connected());
    ASSERT_EQ(server.Result(), kTcpEndpointOk);
    EXPECT_EQ(f.address.address, kLoopback1);
    ASSERT_TRUE(allowed.Send("x"));
    EXPECT_EQ(WaitReadable(f.conn, kPeerWaitMs), 1);
    const std::string text = err.Take();
    EXPECT_EQ(CountOf(text, "refused peer 127.0.0.2"), 1u) << text;
    EXPECT_THAT(text, HasSubstr("[Headsocket] refused peer 127.0.0.2: add it to \"[allowed "
                                "peers]\" in config-headsocket1.txt"));
    // Refusing a peer takes the call back to waiting without announcing it again, so the line
    // appears once despite three refusals.
    EXPECT_EQ(CountOf(text, "Waiting connection"), 1u);
    EXPECT_EQ(CountOf(text, "Accepted connection"), 1u);
}

TEST(TcpEndpointOpen, AShutDownListenerEndsTheWaitWithBothFieldsCleared) {
    Fields f;
    PeerCheck peers;
    CapturedStderr err;
    // The wake-up is asked for before the socket listens: it is not lost.
    std::atomic<int> waker{0};
    // The function returns the raised counter, so a result of 1 shows that the shutdown request
    // came back and ran once.
    BoundedCall wake(
        [&] {
            ShutdownWhenListening(f.sock, kPeerWaitMs);
            return ++waker;
        },
        [] {});
    // The pause gives the waker time to start waiting while the socket is not yet listening, which
    // is the order under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ServerCall server(f, peers, TcpProgress::kFourLines);
    EXPECT_EQ(server.Result(), kTcpEndpointAcceptFailed);
    EXPECT_EQ(f.sock.load(), kNoSocket);
    EXPECT_EQ(f.conn.load(), kNoSocket);
    int woke = 0;
    EXPECT_TRUE(wake.Finished(woke));
    EXPECT_EQ(woke, 1);
}

TEST(TcpEndpointOpen, AStopBeforeAServerCallEndsThatCall) {
    // A module's server thread checks its stop flag, then calls; the stop may
    // land in between: before its first call (the socket made, not bound), or
    // before a later call on the socket still listening from the last client.
    // On a port the system chose, a shut-down socket gives its port back, so
    // that a call would bind again on another port and wait for good.
    uint16_t freePort = 0;
    {
        // The probe only finds a free port number. It is closed at the end of the block so that
        // the cases can bind that port themselves.
        OwnedSocket probe(CreateSocket(SocketKind::kTcp));
        ASSERT_TRUE(Bind(probe.fd, {kLoopback1, 0}));
        freePort = LocalEndpoint(probe.fd).port;
    }
    struct Case {
        const char* what;
        bool afterAClient;
        uint16_t port;
    } cases[] = {{"first call, port 0", false, 0},
                 {"first call, own port", false, freePort},
                 {"later call, port 0", true, 0},
                 {"later call, own port", true, freePort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fields f;
        PeerCheck peers;
        CapturedStderr err;
        // Serving one client and closing it leaves f.sock listening, the state a later call starts
        // from. In the other rows the socket has only been created.
        if (c.afterAClient) {
            ServerCall first(f, peers, TcpProgress::kTwoLines, c.port);
            const uint16_t port = ListeningPort(f);
            ASSERT_NE(port, 0);
            ScriptedPeer client = ScriptedPeer::Connect(port);
            ASSERT_EQ(first.Result(), kTcpEndpointOk);
            CloseField(f.conn);
        }
        // A wait of 0 makes the request at once instead of waiting for the socket to listen, so
        // the stop is in place before the next call begins.
        ShutdownWhenListening(f.sock, 0);
        ServerCall next(f, peers, TcpProgress::kFourLines, c.port);
        EXPECT_EQ(next.Result(), kTcpEndpointAcceptFailed);
        EXPECT_EQ(f.sock.load(), kNoSocket);
        EXPECT_EQ(f.conn.load(), kNoSocket);
        // Four lines are asked for, so a missing "Waiting connection" shows that the call noticed
        // the stop before it announced any waiting.
        EXPECT_EQ(CountOf(err.Take(), "Waiting connection"), 0u);
    }
}

}  // namespace
}  // namespace kelvora::net
