/*
 * Checks that a HeadSocket array starts with its serial ports closed and that destroying it closes
 * just the descriptors it holds.
 */
#include "online/robot/head_socket.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

namespace kelvora {
namespace {

// EBADF is how fcntl reports a closed descriptor; any other failure counts as open.
bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(HeadSocket, StartsWithItsSerialPortClosed) {
    GlobalRecordArray<HeadSocket, kHeadSockets> sockets{"test head sockets"};
    sockets.Construct();
    for (const HeadSocket& s : sockets) {
        EXPECT_EQ(s.serialPort.handle, -1);
        EXPECT_EQ(s.serialOpen, 0);
    }
    sockets.Destroy();
}

TEST(HeadSocket, DestroyingClosesAnOpenSerialPortOnly) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    GlobalRecordArray<HeadSocket, kHeadSockets> sockets{"test head sockets"};
    sockets.Construct();
    // The socket now owns the read end; the write end stays with the test.
    sockets[0].serialPort.handle = fds[0];
    sockets.Destroy();  // socket 1 holds -1 and closes nothing
    EXPECT_FALSE(IsOpen(fds[0]));
    EXPECT_TRUE(IsOpen(fds[1]));
    ::close(fds[1]);
}

}  // namespace
}  // namespace kelvora
