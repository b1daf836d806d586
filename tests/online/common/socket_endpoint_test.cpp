/*
 * Drives OpenSocket over real loopback sockets as TCP server, TCP client, UDP server and UDP
 * sender. A TCP server call waits until it has accepted a client, so it runs on a ServerCall's
 * thread while the test learns the port from listenSock, connects, and then collects the return
 * code. Both threads therefore work on the same SocketEndpoint. The later tests replace the
 * default peer check with the one RecSound reads from its configuration, and look at both the
 * connection and stderr to see who was let in.
 */
#include "online/common/socket_endpoint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online/engine/rec_sound.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::BoundedCall;
using testing::CapturedStderr;
using testing::ConnectFrom;
using testing::CountOf;
using ::testing::HasSubstr;
using testing::kLoopback1;
using testing::kLoopback2;
using testing::OwnedSocket;

// An endpoint's server call on its own thread, ended by shutting the
// listening socket down if it is still waiting when the test ends.
struct ServerCall {
    // The thread keeps references to the endpoint and the peer check, so both must outlive this
    // object. The second function reads listenSock only when it is called, because the socket does
    // not exist yet when the call starts.
    ServerCall(SocketEndpoint& e, net::PeerCheck& peers)
        : call([&e, &peers] { return OpenSocket(e, peers); },
               [&e] { net::Shutdown(e.listenSock.load()); }) {}
    BoundedCall call;
};

// A ServerCall is a local of the test body, so it is destroyed before TearDown closes the sockets
// its thread uses. Endpoints that a test declares itself are not covered by TearDown and have to
// be closed there.
class SocketEndpointTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseEndpointSockets(endpoint); }
    SocketEndpoint endpoint;  // server on an ephemeral port unless a test says otherwise
    net::PeerCheck loopbackOnly;
};

TEST_F(SocketEndpointTest, TcpServerAcceptsOneClientAndKeepsItsListeningSocket) {
    CapturedStderr err;
    ServerCall server(endpoint, loopbackOnly);
    // The port is chosen by the system, so it can only be read from the socket once the server is
    // listening.
    const uint16_t port = testing::WaitUntilListening(endpoint.listenSock);
    ASSERT_NE(port, 0);
    OwnedSocket client(ConnectFrom(kLoopback1, port));
    ASSERT_GE(client.fd, 0);
    // 99 is only a start value; Finished puts the server's return code in its place.
    int code = 99;
    ASSERT_TRUE(server.call.Finished(code));
    EXPECT_EQ(code, kOpenSocketOk);
    ASSERT_GE(endpoint.sock.load(), 0);
    // Only a TCP server has two descriptors. A client and a UDP server hold the same one in both
    // fields, as the tests below check.
    EXPECT_NE(endpoint.listenSock.load(), endpoint.sock.load());
    EXPECT_EQ(endpoint.connected.load(), 0);  // the caller's flag
    // The accepted socket talks to the client.
    ASSERT_EQ(net::SendBytes(client.fd, "ping", 4), 4);
    char got[4] = {};
    // Waiting with a limit first makes a lost message fail the test; a bare Receive could block
    // for good.
    ASSERT_EQ(net::WaitReadable(endpoint.sock, testing::kPeerWaitMs), 1);
    EXPECT_EQ(net::Receive(endpoint.sock, got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "ping");
    // The listening socket stays open: the next client is queued on it.
    EXPECT_TRUE(net::IsListening(endpoint.listenSock));
    OwnedSocket second(ConnectFrom(kLoopback1, port, 1));
    EXPECT_GE(second.fd, 0);
    const std::string text = err.Take();
    // Both lines must name the port the system picked, which the test knows only from the socket.
    EXPECT_THAT(text, HasSubstr("Waiting connection from Port [" + std::to_string(port) + "]\n"));
    EXPECT_THAT(text, HasSubstr("Accepted connection from Port [" + std::to_string(port) + "]\n"));
}

TEST_F(SocketEndpointTest, ClientConnectsByHostNameAndByDottedAddress) {
    for (const std::string host : {"localhost", "127.0.0.1"}) {
        SCOPED_TRACE(host);
        testing::LoopbackAcceptor server;
        ASSERT_NE(server.Port(), 0);
        SocketEndpoint e;
        e.host = host;
        e.port = server.Port();
        CapturedStderr err;
        // This needs no second thread: the system completes the connection in the listening
        // socket's queue, so the call can return before TakeClient fetches the accepted end.
        EXPECT_EQ(OpenSocket(e, loopbackOnly), kOpenSocketOk);
        OwnedSocket accepted(server.TakeClient());
        EXPECT_GE(accepted.fd, 0);
        EXPECT_GE(e.sock.load(), 0);
        EXPECT_EQ(e.listenSock.load(), e.sock.load());
        EXPECT_EQ(e.address.address, kLoopback1);
        EXPECT_EQ(e.address.port, server.Port());
        const std::string text = err.Take();
        const std::string where = "<" + host + ":" + std::to_string(server.Port()) + ">\n";
        EXPECT_THAT(text, HasSubstr("Trying connection to server " + where));
        EXPECT_THAT(text, HasSubstr("Connected to server " + where));
        CloseEndpointSockets(e);
    }
}

TEST_F(SocketEndpointTest, FailuresGiveTheirCodesAndLeaveNoSocket) {
    // A port that a listening socket holds cannot be bound again, TCP or UDP.
    testing::LoopbackAcceptor holder;
    OwnedSocket udpHolder(net::CreateSocket(net::SocketKind::kUdp));
    // Port 0 lets the system pick a free port, which LocalEndpoint then reports for the table
    // below.
    ASSERT_TRUE(net::Bind(udpHolder.fd, {net::kAnyIpv4, 0}));
    // A port where nobody listens refuses connections.
    OwnedSocket idle(net::CreateSocket(net::SocketKind::kTcp));
    // Binding without listening keeps the port reserved, so no other program can start listening
    // on it while the test runs.
    ASSERT_TRUE(net::Bind(idle.fd, {kLoopback1, 0}));
    struct Case {
        std::string host;
        uint16_t port;
        // 0 selects TCP here.
        int socketType;
        int code;
    } cases[] = {
        {"", holder.Port(), 0, kOpenSocketBindFailed},
        {"", net::LocalEndpoint(udpHolder.fd).port, kUdpSocket, kOpenSocketBindFailed},
        {"127.0.0.1", net::LocalEndpoint(idle.fd).port, 0, kOpenSocketConnectFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.port) + " type " + std::to_string(c.socketType));
        SocketEndpoint e;
        e.host = c.host;
        e.port = c.port;
        e.socketType = c.socketType;
        CapturedStderr err;
        EXPECT_EQ(OpenSocket(e, loopbackOnly), c.code);
        // Both fields must be reset even where a socket had been created before the failing step,
        // so that a later close cannot hit a descriptor that has since been reused.
        EXPECT_EQ(e.sock.load(), net::kNoSocket);
        EXPECT_EQ(e.listenSock.load(), net::kNoSocket);
    }
}

TEST_F(SocketEndpointTest, UdpWithAHostOnlyFillsThePeerAddressAndWithoutOneBinds) {
    SocketEndpoint sender;
    sender.host = "127.0.0.1";
    sender.port = 5004;
    sender.socketType = kUdpSocket;
    CapturedStderr err;
    ASSERT_EQ(OpenSocket(sender, loopbackOnly), kOpenSocketOk);
    EXPECT_EQ(sender.address.address, kLoopback1);
    EXPECT_EQ(sender.address.port, 5004);
    // This has to be checked before the first SendTo, since sending from an unbound UDP socket
    // makes the system bind it to a port.
    EXPECT_EQ(net::LocalEndpoint(sender.sock).port, 0);  // never bound
    EXPECT_EQ(err.Take().find("Opened udp server"), std::string::npos);

    endpoint.socketType = kUdpSocket;
    CapturedStderr err2;
    ASSERT_EQ(OpenSocket(endpoint, loopbackOnly), kOpenSocketOk);
    const uint16_t port = net::LocalEndpoint(endpoint.sock).port;
    EXPECT_NE(port, 0);
    EXPECT_EQ(endpoint.listenSock.load(), endpoint.sock.load());
    EXPECT_THAT(err2.Take(),
                HasSubstr("Opened udp server in Port [" + std::to_string(port) + "]\n"));
    // The sender's datagram reaches the server.
    sender.address.port = port;
    ASSERT_EQ(net::SendTo(sender.sock, "frame", 5, sender.address), 5);
    char got[8] = {};
    ASSERT_EQ(net::WaitReadable(endpoint.sock, testing::kPeerWaitMs), 1);
    EXPECT_EQ(ReceiveFromAllowedPeer(endpoint.sock, got, sizeof got, loopbackOnly), 5);
    CloseEndpointSockets(sender);
}

TEST_F(SocketEndpointTest, ShuttingTheServerDownFromAnotherThreadEndsTheWait) {
    CapturedStderr err;
    ServerCall server(endpoint, loopbackOnly);
    // Without this wait the shutdown could come before there is a listening socket, and the server
    // would then wait on.
    ASSERT_NE(testing::WaitUntilListening(endpoint.listenSock), 0);
    // Shutdown wakes the waiting thread but leaves the descriptor number taken until that thread
    // gives it up; closing it here could let the number be reused under it.
    net::Shutdown(endpoint.listenSock.load());
    int code = 99;
    ASSERT_TRUE(server.call.Finished(code));
    EXPECT_EQ(code, kOpenSocketAcceptFailed);
    EXPECT_EQ(endpoint.sock.load(), net::kNoSocket);
    EXPECT_EQ(endpoint.listenSock.load(), net::kNoSocket);
}

TEST_F(SocketEndpointTest, SendingToAClosedPeerFailsWithoutEndingTheProgram) {
    testing::LoopbackAcceptor server;
    OwnedSocket client(ConnectFrom(kLoopback1, server.Port()));
    ASSERT_GE(client.fd, 0);
    {
        // The accepted end is closed when this block ends, which is what makes the peer a closed
        // one.
        OwnedSocket accepted(server.TakeClient());
        ASSERT_GE(accepted.fd, 0);
    }
    ASSERT_TRUE(testing::PeerClosed(client.fd));
    // The first send may still be taken by the system; the reset follows.
    long result = 0;
    // Retries for up to 50 * 10 ms = 500 ms. On a reset connection a plain send raises SIGPIPE,
    // which ends a process by default, so getting -1 back shows that the signal was kept away.
    for (int i = 0; i < 50 && result >= 0; ++i) {
        result = net::SendBytes(client.fd, "data", 4);
        if (result >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(net::SendBytes(net::kNoSocket, "data", 4), -1);
}

// The engine's "[allowed peers]" decides who may be its client.
class AllowedPeersServerTest : public SocketEndpointTest {
  protected:
    // A failed ASSERT in here leaves only this helper, not the test that called it. The engine
    // stays a member because the tests pass its allowedPeers by reference to a server thread.
    void Configure(const std::string& text) {
        engine = std::make_unique<RecSound>();
        ASSERT_EQ(engine->ReadConfig(folder.Write("config-recsound7.txt", text)), 0);
    }
    testing::TempFolder folder;
    std::unique_ptr<RecSound> engine;
};

TEST_F(AllowedPeersServerTest, RefusedClientsAreClosedAndLoggedOnceAndTheServerWaitsOn) {
    Configure("[allowed peers]\n127.0.0.2\n");
    CapturedStderr err;
    ServerCall server(endpoint, engine->allowedPeers);
    const uint16_t port = testing::WaitUntilListening(endpoint.listenSock);
    ASSERT_NE(port, 0);
    for (int i = 0; i < 2; ++i) {
        OwnedSocket stranger(ConnectFrom(kLoopback1, port));
        // Even a refused client connects, since the system accepts it into the queue before the
        // address is checked; the refusal shows as the close that follows.
        ASSERT_GE(stranger.fd, 0);
        EXPECT_TRUE(testing::PeerClosed(stranger.fd)) << i;
    }
    int code = 99;
    // A short limit of 50 ms, because here the call is expected not to finish. It can be asked
    // again afterwards.
    EXPECT_FALSE(server.call.Finished(code, 50));  // still waiting
    OwnedSocket allowed(ConnectFrom(kLoopback2, port));
    ASSERT_GE(allowed.fd, 0);
    ASSERT_TRUE(server.call.Finished(code));
    EXPECT_EQ(code, kOpenSocketOk);
    // The byte arriving at endpoint.sock shows that the server kept the allowed client's
    // connection and not one of the refused ones.
    ASSERT_EQ(net::SendBytes(allowed.fd, "x", 1), 1);
    EXPECT_EQ(net::WaitReadable(endpoint.sock, testing::kPeerWaitMs), 1);
    const std::string text = err.Take();
    EXPECT_EQ(CountOf(text, "refused peer 127.0.0.1"), 1u) << text;
    EXPECT_THAT(text, HasSubstr("[config-recsound7] refused peer 127.0.0.1: add it to "
                                "\"[allowed peers]\" in config-recsound7.txt"));
    EXPECT_EQ(CountOf(text, "Accepted connection"), 1u);
}

TEST_F(AllowedPeersServerTest, WithoutTheKeyALoopbackClientIsAcceptedAndAnotherAddressIsNot) {
    // The file is valid but has no "[allowed peers]" section, so the default rule applies.
    Configure("[input format]\nwav\n");
    EXPECT_TRUE(engine->allowedPeers.Admit(*net::PeerAddress::Parse("127.0.0.2")));
    EXPECT_TRUE(engine->allowedPeers.Admit(*net::PeerAddress::Parse("::1")));
    CapturedStderr err;
    EXPECT_FALSE(engine->allowedPeers.Admit(*net::PeerAddress::Parse("192.168.1.5")));
    ServerCall server(endpoint, engine->allowedPeers);
    const uint16_t port = testing::WaitUntilListening(endpoint.listenSock);
    OwnedSocket client(ConnectFrom(kLoopback1, port));
    int code = 99;
    ASSERT_TRUE(server.call.Finished(code));
    EXPECT_EQ(code, kOpenSocketOk);
}

TEST_F(AllowedPeersServerTest, AUdpServerDropsTheDatagramsOfRefusedSenders) {
    Configure("[allowed peers]\n127.0.0.2\n");
    endpoint.socketType = kUdpSocket;
    CapturedStderr err;
    ASSERT_EQ(OpenSocket(endpoint, engine->allowedPeers), kOpenSocketOk);
    const uint16_t port = net::LocalEndpoint(endpoint.sock).port;
    // The stranger's datagram is queued first, so a receive that did not look at the sender would
    // return it.
    ASSERT_TRUE(testing::SendDatagramFrom(kLoopback1, port, "stranger"));
    ASSERT_TRUE(testing::SendDatagramFrom(kLoopback2, port, "friend"));
    char got[16] = {};
    net::PeerAddress from;
    const int s = endpoint.sock;
    // If both datagrams were dropped the receive would wait on, so it runs on its own thread and
    // is ended by a shutdown. Its buffer and sender address are captured by reference and may be
    // read only after Finished.
    BoundedCall receive(
        [&] {
            return static_cast<int>(
                ReceiveFromAllowedPeer(s, got, sizeof got, engine->allowedPeers, &from));
        },
        [s] { net::Shutdown(s); });
    int n = 0;
    ASSERT_TRUE(receive.Finished(n));
    // A negative result would turn into a huge length in the string constructor, hence the 0.
    EXPECT_EQ(std::string(got, n > 0 ? n : 0), "friend");
    EXPECT_EQ(from.Text(), "127.0.0.2");
    EXPECT_THAT(err.Take(), HasSubstr("refused peer 127.0.0.1"));
}

}  // namespace
}  // namespace kelvora
