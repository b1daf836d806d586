/*
 * Keeps a server's connections in one vector behind a mutex and does the slow socket work on
 * copies of it. Waiting and sending first take a snapshot and then run without the lock, so a slow
 * peer does not hold up adds or removals.
 */
#include "online/common/client_table.h"

#include <algorithm>

#include "platform/net/socket.h"

namespace kelvora {

ClientConnection::~ClientConnection() {
    net::Close(socket_);
}

long ClientConnection::Send(const void* data, size_t size) const {
    return net::SendBytes(socket_, data, size);
}

long ClientConnection::Receive(void* buffer, size_t size) const {
    return net::Receive(socket_, buffer, size);
}

ClientTable::~ClientTable() {
    Clear();
}

Client ClientTable::Add(int socket) {
    if (socket < 0) return nullptr;
    // The object owns the socket before the capacity check, so the early return below needs no
    // close of its own.
    auto client = std::make_shared<const ClientConnection>(socket);
    std::lock_guard<std::mutex> lock(mutex_);
    if (clients_.size() >= capacity_) return nullptr;  // `client` closes the socket
    clients_.push_back(client);
    return client;
}

bool ClientTable::Remove(const Client& client,
                         const std::function<void(size_t index)>& whileLocked) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto at = std::find(clients_.begin(), clients_.end(), client);
    if (at == clients_.end()) return false;
    const size_t index = static_cast<size_t>(at - clients_.begin());
    clients_.erase(at);
    // Still open here (the caller holds it): the shutdown reaches this very
    // connection, and its descriptor closes with the last holder.
    net::Shutdown(client->Socket());
    // Runs under the same lock as the erase, so the caller's per-index data shifts in step with
    // the table. The callback must not call back into the table: the mutex is not recursive.
    if (whileLocked) whileLocked(index);
    return true;
}

void ClientTable::Clear() {
    std::vector<Client> removed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Swapping empties the table at once and leaves the shutdowns and final releases to run
        // after the lock is dropped.
        removed.swap(clients_);
    }
    for (const Client& c : removed) net::Shutdown(c->Socket());
}

size_t ClientTable::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_.size();
}

std::vector<Client> ClientTable::Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clients_;
}

Client ClientTable::At(size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index < clients_.size() ? clients_[index] : nullptr;
}

std::vector<Client> ClientTable::WaitForInput(int timeoutMs) const {
    const std::vector<Client> clients = Snapshot();
    std::vector<Client> ready;
    if (clients.empty()) return ready;
    std::vector<int> sockets;
    for (const Client& c : clients) sockets.push_back(c->Socket());
    // The indexes refer to `sockets`, built in the order of `clients`, so they stay valid even if
    // the table changes during the wait.
    for (size_t i : net::WaitReadableSet(sockets, timeoutMs)) ready.push_back(clients[i]);
    return ready;
}

int ClientTable::SendToAll(const void* data, size_t size) const {
    int delivered = 0;
    for (const Client& c : Snapshot())
        if (c->Send(data, size) == static_cast<long>(size)) ++delivered;
    return delivered;
}

}  // namespace kelvora
