// A connected local pair for the audio tracker's tests: the engine's client
// table keeps one end, the test reads the other.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "online/client_table.h"

namespace kelvora::testing {

// A connected local pair: the engine keeps one end as a client, the test reads the other.
struct ClientPair {
    int peer = -1;
    explicit ClientPair(ClientTable& table) {
        int ends[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        peer = ends[0];
        table.Add(ends[1]);
    }
    ~ClientPair() { ::close(peer); }
    // Everything the engine sent until it closed its end.
    std::string ReadAll() const {
        std::string text;
        char buffer[4096];
        for (int i = 0; i < 1000; ++i) {
            long n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }
};

}  // namespace kelvora::testing
