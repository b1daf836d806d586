// The clients of a module's multi-client server (localisation, SoundLoc,
// controller and speaker-service servers): up to 32 accepted sockets (or
// another limit given at construction) in
// order of arrival, shared by the accept thread that adds them, the monitor
// thread that watches them and removes the ones that left, and the sender
// threads that write to all of them.
//
//   ClientTable table;
//   // accept thread:
//   if (!table.Add(acceptedSocket)) { the table is full; the socket was closed }
//   // monitor thread:
//   for (const Client& c : table.WaitForInput(1))
//       if (c->Receive(block, sizeof block) <= 0) table.Remove(c);
//   // sender thread:
//   table.SendToAll(line.data(), line.size());
//
// Every change and every snapshot is taken under one mutex. A client is one
// shared connection object: the table and each snapshot hold it, and its
// descriptor is closed only when the last of them lets go. Removing a client
// takes it out of the table first and shuts its connection down, which ends
// any send or receive still under way on it; the descriptor number stays
// taken until no snapshot holds it, so the system cannot hand it to another
// file or socket that a late sender would then write into.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvora {

// One accepted connection. Owns its descriptor and closes it when destroyed.
class ClientConnection {
  public:
    explicit ClientConnection(int socket) : socket_(socket) {}
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    int Socket() const { return socket_; }
    // One send call; the bytes sent, or -1 (also once the client was removed).
    long Send(const void* data, size_t size) const;
    // One receive call: bytes received, 0 when the peer closed, -1 on error.
    long Receive(void* buffer, size_t size) const;

  private:
    int socket_;
};

using Client = std::shared_ptr<const ClientConnection>;

class ClientTable {
  public:
    static constexpr size_t kCapacity = 32;  // clients a server keeps at most

    // A table for at most `capacity` clients.
    explicit ClientTable(size_t capacity = kCapacity) : capacity_(capacity) {}
    ClientTable(const ClientTable&) = delete;
    ClientTable& operator=(const ClientTable&) = delete;
    ~ClientTable();

    // Takes over an accepted socket and appends it. The new client, or null
    // when the table is full or the socket is -1 (a socket given is then closed).
    Client Add(int socket);

    // Takes the client out of the table, the later ones moving down one
    // place, and shuts its connection down. `whileLocked` (may be empty) runs
    // under the table's mutex with the index the client had, for data that
    // the caller keeps per index and moves the same way. False when the
    // client is not in the table (another thread removed it first).
    bool Remove(const Client& client, const std::function<void(size_t index)>& whileLocked = {});
    // Removes every client (at stop).
    void Clear();

    size_t Count() const;
    // The clients in order of arrival, held for as long as the copy lives.
    std::vector<Client> Snapshot() const;
    // The client at `index` now, or null.
    Client At(size_t index) const;

    // Waits at most `timeoutMs` for input (or a closed peer) on the clients of
    // a snapshot; returns those that have some, in table order. Empty on time
    // out or when the table is empty (then it returns at once).
    std::vector<Client> WaitForInput(int timeoutMs) const;

    // Sends the bytes to every client of a snapshot, each with one send call;
    // returns how many took them all.
    int SendToAll(const void* data, size_t size) const;

  private:
    const size_t capacity_;
    mutable std::mutex mutex_;
    std::vector<Client> clients_;
};

}  // namespace kelvora
