// A module's server thread waiting for its client is stopped the way every
// online module stops it: the worker's stop action shuts the listening socket
// down, the thread's call returns -4 and the thread is joined.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/worker_registry.h"
#include "platform/net/tcp_endpoint.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

struct ServerThread {
    std::atomic<int> listenSock{net::kNoSocket};
    std::atomic<int> clientSock{net::kNoSocket};
    std::atomic<bool> stopRequest{false};
    std::atomic<int> result{99};
    std::atomic<int> calls{0};
    net::PeerCheck peers;

    // Serves one client per call until stopped, as the modules' server threads do.
    void Body() {
        for (int round = 0; round < 100 && !stopRequest; ++round) {
            listenSock = net::CreateSocket(net::SocketKind::kTcp);
            if (stopRequest) break;  // a stop that came before the socket was there
            net::Ipv4Endpoint where;
            ++calls;
            result = net::TcpEndpointOpen(listenSock, "", 0, clientSock, where, peers,
                                          net::TcpProgress::kFourLines);
            net::CloseField(clientSock);
            net::CloseField(listenSock);
        }
        net::CloseField(listenSock);
    }
    void Stop() {
        stopRequest = true;
        net::ShutdownWhenListening(listenSock);
    }
};

TEST(TcpEndpointStop, TheStopActionEndsAWaitingServerAndItsThreadIsJoined) {
    const int before = RegisteredWorkerCount();
    ServerThread server;
    testing::CapturedStderr err;
    const WorkerId id = StartWorker(
        "test server", [&] { server.Stop(); }, [&] { server.Body(); });
    ASSERT_NE(id, 0u);
    ASSERT_NE(testing::WaitUntilListening(server.listenSock), 0);
    EXPECT_EQ(RegisteredWorkerCount(), before + 1);
    StopAndJoinWorker(id);
    EXPECT_FALSE(WorkerRunning(id));
    EXPECT_EQ(RegisteredWorkerCount(), before);
    EXPECT_EQ(server.calls.load(), 1);
    EXPECT_EQ(server.result.load(), net::kTcpEndpointAcceptFailed);
    EXPECT_EQ(server.listenSock.load(), net::kNoSocket);
    EXPECT_EQ(server.clientSock.load(), net::kNoSocket);
}

TEST(TcpEndpointStop, AStopRightAfterTheStartStillEndsTheThread) {
    // The stop action may run before the thread has made its socket, between
    // making and listening, or while it waits: every case must end the thread.
    const int before = RegisteredWorkerCount();
    for (int i = 0; i < 20; ++i) {
        ServerThread server;
        testing::CapturedStderr err;
        const WorkerId id = StartWorker(
            "test server", [&] { server.Stop(); }, [&] { server.Body(); });
        ASSERT_NE(id, 0u);
        StopAndJoinWorker(id);
        EXPECT_LE(server.calls.load(), 1) << i;
        EXPECT_EQ(server.listenSock.load(), net::kNoSocket) << i;
    }
    EXPECT_EQ(RegisteredWorkerCount(), before);
}

TEST(TcpEndpointStop, AServedClientIsClosedAndTheNextCallWaitsAgain) {
    ServerThread server;
    testing::CapturedStderr err;
    const WorkerId id = StartWorker(
        "test server", [&] { server.Stop(); }, [&] { server.Body(); });
    ASSERT_NE(id, 0u);
    const uint16_t port = testing::WaitUntilListening(server.listenSock);
    ASSERT_NE(port, 0);
    testing::ScriptedPeer client = testing::ScriptedPeer::Connect(port);
    ASSERT_TRUE(client.Connected());
    EXPECT_TRUE(client.WaitClosed());  // the body closes its client at once
    for (int waited = 0; waited < testing::kPeerWaitMs && server.calls < 2; waited += 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_NE(testing::WaitUntilListening(server.listenSock), 0);
    StopAndJoinWorker(id);
    EXPECT_EQ(server.calls.load(), 2);
    EXPECT_EQ(server.result.load(), net::kTcpEndpointAcceptFailed);
}

}  // namespace
}  // namespace kelvora
