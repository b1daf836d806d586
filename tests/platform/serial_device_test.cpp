/*
 * Tests the serial port functions, with a pseudo terminal standing in for the hardware: the code
 * opens and configures the slave side, while the test reads and writes the master side. A port is
 * opened, then configured, then used, and closed at the end. Bytes may arrive late or in pieces,
 * so the tests poll with a bound.
 */
#include "platform/serial/serial_device.h"

#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "support/pseudo_terminal.h"

namespace kelvora::serial {
namespace {

using testing::PseudoTerminal;

TEST(SerialDevice, ComNamesMapToTtySAndPathsStayAsGiven) {
    // COMn maps to ttyS(n - 1), so COM12 gives ttyS11. Names without a number, with number 0, with
    // trailing text or in lower case pass through unchanged.
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"COM3", "/dev/ttyS2"},
        {"COM12", "/dev/ttyS11"},
        {"COM0", "COM0"},
        {"COM", "COM"},
        {"COM3x", "COM3x"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/tmp/a b.é/pty", "/tmp/a b.é/pty"},
        {"com3", "com3"},
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePath(c.name), c.path) << c.name;
}

TEST(SerialDevice, AMissingDeviceDoesNotOpen) {
    EXPECT_EQ(OpenDevice("/nonexistent/serial port"), kInvalidHandle);
    EXPECT_EQ(OpenDevice(""), kInvalidHandle);
}

TEST(SerialDevice, ConfiguresAPseudoTerminalRaw115200) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    int fd = OpenDevice(pty.SlavePath());
    ASSERT_GE(fd, 0);
    // Default settings mean 115200 baud, eight data bits, no parity, one stop bit and no flow
    // control, as the flags read back below confirm.
    ASSERT_TRUE(Configure(fd, LineSettings{}));
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | INPCK | ICRNL), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);

    ASSERT_TRUE(Configure(fd, LineSettings{9600, true, false}));
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    EXPECT_EQ(cfgetospeed(&tio), B9600);
    // With INPCK set and both other flags clear, the terminal driver delivers a byte with a parity
    // error as a zero byte instead of dropping or marking it.
    EXPECT_EQ(tio.c_iflag & (INPCK | IGNPAR | PARMRK), static_cast<tcflag_t>(INPCK));
    EXPECT_FALSE(Configure(fd, LineSettings{12345, false, true}));
    CloseDevice(fd);
}

TEST(SerialDevice, WritesReadsAndFlushesThroughThePseudoTerminal) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    int fd = OpenDevice(pty.SlavePath());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(Configure(fd, LineSettings{}));

    EXPECT_EQ(Write(fd, "S", 1), 1);
    EXPECT_EQ(pty.ReadMaster(1, 2000), "S");

    // Nothing sent: the read comes back empty once its time is up.
    char buf[23];
    EXPECT_EQ(ReadFor(fd, buf, sizeof buf, 25), 0);

    ASSERT_TRUE(pty.WriteMaster("12 -3 45\n"));
    std::string got;
    // The nine bytes may come in several reads, and a read that times out with 0 is no error. The
    // bound is 200 reads of 25 ms, about 5 s.
    for (int i = 0; i < 200 && got.size() < 9; ++i) {
        int n = ReadFor(fd, buf, sizeof buf, 25);
        ASSERT_GE(n, 0);
        got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, "12 -3 45\n");

    // Pending input is dropped by a flush of the input queue.
    ASSERT_TRUE(pty.WriteMaster("abc"));
    // Waits until all three bytes are queued, at most about 2 s; a flush before they arrive would
    // leave them to be read later.
    for (int i = 0; i < 400 && PendingInput(fd) < 3; ++i) usleep(5000);
    EXPECT_EQ(PendingInput(fd), 3);
    EXPECT_EQ(Flush(fd, Queue::kInput), 0);
    EXPECT_EQ(PendingInput(fd), 0);
    EXPECT_EQ(ReadFor(fd, buf, sizeof buf, 25), 0);
    EXPECT_EQ(Flush(fd, Queue::kBoth), 0);
    CloseDevice(fd);
}

TEST(SerialDevice, AClosedHandleReadsAndWritesNothing) {
    char buf[4];
    // Reading gives 0, the same as a timeout, whereas Write and Flush report -1.
    EXPECT_EQ(ReadFor(kInvalidHandle, buf, sizeof buf, 25), 0);
    EXPECT_EQ(Write(kInvalidHandle, "S", 1), -1);
    EXPECT_EQ(Flush(kInvalidHandle, Queue::kOutput), -1);
    EXPECT_EQ(PendingInput(kInvalidHandle), 0);
    EXPECT_FALSE(Configure(kInvalidHandle, LineSettings{}));
}

}  // namespace
}  // namespace kelvora::serial
