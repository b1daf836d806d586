/*
 * Sends bytes with a single call, so a partial send leaves the rest to the caller.
 */
#include "platform/net/socket_send.h"

#include <sys/socket.h>

namespace kelvora::net {

long SendBytes(int socket, const void* data, size_t size) {
    if (socket < 0) return -1;
    return static_cast<long>(::send(socket, data, size, MSG_NOSIGNAL));
}

}  // namespace kelvora::net
