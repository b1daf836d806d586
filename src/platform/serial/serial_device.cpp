/*
 * Opens, sets up, reads and writes serial ports through termios. OpenDevice maps the port name to
 * a path and returns a non-blocking descriptor, which Configure puts into raw mode before data is
 * exchanged. Because reads never block by themselves, ReadFor does its waiting in poll against a
 * deadline. No state is kept here besides the descriptor, which the caller owns until CloseDevice.
 */
#include "platform/serial/serial_device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace kelvora::serial {
namespace {

speed_t BaudConstant(int baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 9600:
            return B9600;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        case 921600:
            return B921600;
        default:
            // B0 stands for an unknown rate here; termios itself takes it as a request to hang up,
            // so Configure must reject it before using it.
            return B0;
    }
}

// "COMn" with n a whole number from 1.
bool ComNumber(const std::string& name, int& number) {
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return false;
    number = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        // The limit is tested before the next digit is added, so `number` stays below 100000 and
        // cannot overflow. "COM12" gives 12, while "COM0" and "COM100000" are refused and end up
        // as plain paths.
        if (name[i] < '0' || name[i] > '9' || number > 9999) return false;
        number = number * 10 + (name[i] - '0');
    }
    return number >= 1;
}

}  // namespace

std::string DevicePath(const std::string& name) {
    int number = 0;
    if (ComNumber(name, number)) return "/dev/ttyS" + std::to_string(number - 1);
    return name;
}

int OpenDevice(const std::string& name) {
    std::string path = DevicePath(name);
    if (path.empty()) return kInvalidHandle;
    // Non-blocking so that a port waiting for its carrier does not hold the
    // open; reads wait through poll.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return kInvalidHandle;
    // From here on, further opens of the device fail with EBUSY, except for privileged processes.
    if (::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return kInvalidHandle;
    }
    return fd;
}

bool Configure(int handle, const LineSettings& settings) {
    if (handle < 0) return false;
    speed_t speed = BaudConstant(settings.baud);
    if (speed == B0) return false;
    termios tio{};
    if (::tcgetattr(handle, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits, hardware flow control and IXOFF as the previous user of the
    // port set them, so they are cleared explicitly.
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | IGNPAR | PARMRK | INPCK);
    // With INPCK and neither IGNPAR nor PARMRK a byte in error reads as 0.
    if (settings.checkParity) tio.c_iflag |= INPCK;
    tio.c_cc[VMIN] = 0;  // reads return what is there; ReadFor does the waiting
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return false;
    if (::tcsetattr(handle, TCSANOW, &tio) != 0) return false;
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(handle, settings.modemLinesOn ? TIOCMBIS : TIOCMBIC, &lines);
    return true;
}

int ReadFor(int handle, void* buffer, int n, int timeoutMs) {
    if (handle < 0 || n <= 0) return 0;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call, so bytes that trickle in do not extend it. With n 23 and
    // 25 ms, if 10 bytes arrive after 5 ms, the next poll waits about 20 ms more, and 10 is
    // returned if nothing follows.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char* out = static_cast<char*>(buffer);
    int got = 0;
    while (got < n) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        int waitMs = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        pollfd pfd{handle, POLLIN, 0};
        int ready = ::poll(&pfd, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        // Bytes already read take precedence over the error, so they are not lost to the caller.
        if (ready < 0) return got > 0 ? got : -1;
        if (ready == 0) break;  // the time is up
        ssize_t r = ::read(handle, out + got, static_cast<size_t>(n - got));
        if (r > 0) {
            got += static_cast<int>(r);
        } else if (r < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        } else {
            // End of file (the other side of a pty went away) or an error.
            return got > 0 ? got : (r == 0 ? 0 : -1);
        }
        // With no time left, one poll and one read have still taken what was there, so a timeout
        // of 0 works as a plain check. Without this break a steady stream would hold the loop past
        // the deadline.
        if (waitMs == 0) break;
    }
    return got;
}

int Write(int handle, const void* data, int n) {
    if (handle < 0) return -1;
    for (;;) {
        ssize_t w = ::write(handle, data, static_cast<size_t>(n));
        // The count may be less than `n` when the output queue has little room; sending the rest
        // is up to the caller.
        if (w >= 0) return static_cast<int>(w);
        if (errno != EINTR) return -1;
    }
}

int PendingInput(int handle) {
    int pending = 0;
    if (handle < 0 || ::ioctl(handle, FIONREAD, &pending) != 0) return 0;
    return pending;
}

int Flush(int handle, Queue queue) {
    if (handle < 0) return -1;
    int which = queue == Queue::kInput ? TCIFLUSH : queue == Queue::kOutput ? TCOFLUSH : TCIOFLUSH;
    return ::tcflush(handle, which) == 0 ? 0 : -1;
}

void CloseDevice(int handle) {
    // The handle is passed by value, so the caller's copy keeps the old number and must not be
    // used again.
    if (handle >= 0) ::close(handle);
}

}  // namespace kelvora::serial
