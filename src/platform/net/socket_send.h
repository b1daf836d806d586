// Sending on a connected stream socket. "No socket" is -1 throughout the
// program. A send to a peer that has gone away fails with a result of -1 and
// never raises SIGPIPE, so a closed client cannot end the process.
//
//   long sent = net::SendBytes(fd, line.data(), line.size());   // -1 on failure
#pragma once

#include <cstddef>

namespace kelvora::net {

constexpr int kNoSocket = -1;

// One send call with the bytes as they are; returns the bytes sent, or -1.
long SendBytes(int socket, const void* data, size_t size);

}  // namespace kelvora::net
