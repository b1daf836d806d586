// A TCP server on 127.0.0.1 at a free port that the engine settings can name
// ("[output port]", "[input port]" take 0 to 32767, below the system's
// ephemeral ports), for runs of the real executable against a test peer.
//
//   LowPortServer server;                       // server.port is 0 when none was free
//   ... the program connects to server.port ...
//   ScriptedPeer peer(server.TakeClient(15000));
#pragma once

#include <unistd.h>

#include <cstdint>

#include "support/loopback_peers.h"

namespace kelvora::testing {

struct LowPortServer {
    OwnedSocket listen;
    uint16_t port = 0;
    LowPortServer() {
        for (int i = 0; i < 200 && port == 0; ++i) {
            const auto candidate = static_cast<uint16_t>(20000 + (getpid() * 7 + i * 131) % 12000);
            int s = net::CreateSocket(net::SocketKind::kTcp);
            if (net::Bind(s, {kLoopback1, candidate}) && net::Listen(s, 4)) {
                listen.fd = s;
                port = candidate;
            } else {
                net::Close(s);
            }
        }
    }
    // The next client within `timeoutMs`, or -1; the caller owns it.
    int TakeClient(int timeoutMs) {
        if (net::WaitReadable(listen.fd, timeoutMs) != 1) return net::kNoSocket;
        return net::Accept(listen.fd, nullptr);
    }
};

}  // namespace kelvora::testing
