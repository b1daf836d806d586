// Log lines that repeat for the same event and peer (a client accepted,
// refused or gone, a bad datagram): the first one is printed, the later ones
// are counted, and the count is printed with the line at the 10th, 100th,
// 1000th ... repeat, so a churning or hostile peer cannot fill the log.
//
//   RepeatedLines accepted;                      // one per server and event
//   accepted.Print(stdout, PeerText(peer), "[Server] Accepted a client from " + PeerText(peer));
//   // 1st: "[Server] Accepted a client from 127.0.0.1"
//   // 10th: "[Server] Accepted a client from 127.0.0.1 (10 times)"
#pragma once

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace kelvora {

class RepeatedLines {
  public:
    // Counts the event of `peer` and prints `line` (no newline) when due;
    // true when it was printed. Safe from any thread.
    bool Print(std::FILE* to, const std::string& peer, const std::string& line);
    // How often the event of `peer` came.
    long Count(const std::string& peer) const;
    // Forgets every count (a server's new run).
    void Clear();

  private:
    static constexpr size_t kMaxPeers = 256;  // further peers share one count
    mutable std::mutex mutex_;
    std::map<std::string, long> counts_;
};

}  // namespace kelvora
