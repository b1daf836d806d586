#include "online/common/client_table.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_peers.h"
#include "support/scripted_peer.h"

namespace kelvora {
namespace {

using testing::LoopbackAcceptor;
using testing::OwnedSocket;
using testing::ScriptedPeer;

// A loopback connection: the test's end and the accepted socket that the
// table is given.
struct Connection {
    ScriptedPeer peer;
    int accepted = net::kNoSocket;
};

Connection Connect(LoopbackAcceptor& server) {
    Connection c;
    c.peer = ScriptedPeer::Connect(server.Port());
    c.accepted = server.TakeClient();
    return c;
}

TEST(ClientTable, AClientThatLeavesMovesTheLaterOnesDown) {
    LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    ClientTable table;
    std::vector<Connection> connections;
    std::vector<Client> clients;
    for (int i = 0; i < 3; ++i) {
        connections.push_back(Connect(server));
        ASSERT_TRUE(connections.back().peer.Connected());
        clients.push_back(table.Add(connections.back().accepted));
        ASSERT_NE(clients.back(), nullptr);
    }
    size_t removedAt = 99;
    ASSERT_TRUE(table.Remove(clients[1], [&](size_t index) { removedAt = index; }));
    EXPECT_EQ(removedAt, 1u);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.At(0), clients[0]);
    EXPECT_EQ(table.At(1), clients[2]);
    EXPECT_EQ(table.At(2), nullptr);
    EXPECT_FALSE(table.Remove(clients[1]));  // gone already
    // The leaver's connection is shut down; the others still talk.
    EXPECT_TRUE(connections[1].peer.WaitClosed());
    EXPECT_EQ(table.SendToAll("SEPMODE\t1\n", 10), 2);
    EXPECT_EQ(connections[0].peer.ReadUntil("\n"), "SEPMODE\t1\n");
    EXPECT_EQ(connections[2].peer.ReadUntil("\n"), "SEPMODE\t1\n");
}

TEST(ClientTable, TheMonitorSeesInputAndClosedPeers) {
    LoopbackAcceptor server;
    ClientTable table;
    EXPECT_TRUE(table.WaitForInput(0).empty());
    Connection quiet = Connect(server);
    Connection talking = Connect(server);
    Connection leaving = Connect(server);
    const Client q = table.Add(quiet.accepted);
    const Client t = table.Add(talking.accepted);
    const Client l = table.Add(leaving.accepted);
    EXPECT_TRUE(table.WaitForInput(0).empty());
    ASSERT_TRUE(talking.peer.Send("BGMS ON"));
    leaving.peer.Close();
    std::vector<Client> ready;
    for (int i = 0; i < 100 && ready.size() < 2; ++i) ready = table.WaitForInput(50);
    ASSERT_EQ(ready, (std::vector<Client>{t, l}));
    char block[16] = {};
    EXPECT_EQ(t->Receive(block, sizeof block), 7);
    EXPECT_EQ(l->Receive(block, sizeof block), 0);
    EXPECT_TRUE(table.Remove(l));
    EXPECT_EQ(table.Snapshot(), (std::vector<Client>{q, t}));
}

TEST(ClientTable, AFullTableRefusesAndClosesTheNextClient) {
    LoopbackAcceptor server;
    ClientTable table;
    std::vector<Connection> connections;
    for (size_t i = 0; i < ClientTable::kCapacity; ++i) {
        connections.push_back(Connect(server));
        ASSERT_NE(table.Add(connections.back().accepted), nullptr) << i;
    }
    Connection extra = Connect(server);
    ASSERT_TRUE(extra.peer.Connected());
    EXPECT_EQ(table.Add(extra.accepted), nullptr);
    EXPECT_TRUE(extra.peer.WaitClosed());
    EXPECT_EQ(table.Count(), ClientTable::kCapacity);
    EXPECT_EQ(table.Add(net::kNoSocket), nullptr);
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_TRUE(connections.front().peer.WaitClosed());
    // A table of another size keeps its own limit.
    ClientTable small(2);
    for (int i = 0; i < 3; ++i) {
        Connection c = Connect(server);
        EXPECT_EQ(small.Add(c.accepted) != nullptr, i < 2) << i;
    }
    EXPECT_EQ(small.Count(), 2u);
}

// Bytes waiting on a socket, read without blocking.
std::string Waiting(int socket) {
    std::string bytes;
    char block[256];
    for (int i = 0; i < 1000; ++i) {
        const long n = ::recv(socket, block, sizeof block, MSG_DONTWAIT);
        if (n <= 0) break;
        bytes.append(block, static_cast<size_t>(n));
    }
    return bytes;
}

// Clients come and go 1000 times while a sender writes to every client of
// its snapshots. Each client is sent its own tag byte, so a byte written to a
// descriptor that was closed and handed on would show up at the wrong peer,
// or at the socket pair opened right after each removal, which takes the
// lowest free descriptor numbers.
TEST(ClientTable, ASenderNeverWritesToADescriptorThatWasHandedOn) {
    LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    ClientTable table;
    std::mutex tagsMutex;
    std::map<const ClientConnection*, char> tags;
    std::atomic<bool> stop{false};
    std::thread sender([&] {
        for (long round = 0; round < 100'000'000 && !stop; ++round) {
            const std::vector<Client> clients = table.Snapshot();
            if (clients.empty()) std::this_thread::yield();
            for (const Client& c : clients) {
                char tag = 0;
                {
                    std::lock_guard<std::mutex> lock(tagsMutex);
                    tag = tags.at(c.get());
                }
                c->Send(&tag, 1);
            }
        }
    });
    int wrongBytes = 0;
    int bystanderBytes = 0;
    int served = 0;
    for (int i = 0; i < 1000; ++i) {
        Connection c = Connect(server);
        if (!c.peer.Connected() || c.accepted < 0) break;
        const char tag = static_cast<char>('A' + i % 50);
        std::unique_lock<std::mutex> lock(tagsMutex);
        const Client client = table.Add(c.accepted);
        tags[client.get()] = tag;
        lock.unlock();
        // The sender reaches the client, then the monitor drops it.
        const std::optional<std::string> first = c.peer.ReadBytes(1);
        if (first == std::string(1, tag)) ++served;
        table.Remove(client);
        int pair[2] = {net::kNoSocket, net::kNoSocket};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        OwnedSocket bystanderA(pair[0]);
        OwnedSocket bystanderB(pair[1]);
        ASSERT_TRUE(c.peer.WaitClosed());
        for (char b : c.peer.Pending()) wrongBytes += b != tag;
        bystanderBytes +=
            static_cast<int>(Waiting(bystanderA.fd).size() + Waiting(bystanderB.fd).size());
    }
    stop = true;
    sender.join();
    EXPECT_EQ(served, 1000);
    EXPECT_EQ(wrongBytes, 0);
    EXPECT_EQ(bystanderBytes, 0);
    EXPECT_EQ(table.Count(), 0u);
}

}  // namespace
}  // namespace kelvora
