// Serial devices on termios: a head-angle sensor on a COM port or on a pseudo
// terminal. A handle is a file descriptor; -1 stands for "no device".
//
//   int fd = serial::OpenDevice("COM3");            // /dev/ttyS2, or a path as given
//   if (fd >= 0 && serial::Configure(fd, serial::LineSettings{})) {
//       serial::Write(fd, "S", 1);
//       char buf[23];
//       int n = serial::ReadFor(fd, buf, sizeof buf, 25);   // returns after 25 ms at most
//   }
//   serial::CloseDevice(fd);
//
// Pseudo-terminals have no modem lines: raising DTR and RTS fails on them and is
// ignored, so a pty is served like a real port.
#pragma once

#include <string>

namespace kelvora::serial {

constexpr int kInvalidHandle = -1;

// The device path of a port name: "COMn" (n from 1) is /dev/ttyS(n-1); any other
// name is taken as a path as given.
std::string DevicePath(const std::string& name);

// Opens the port's device for reading and writing, without making it the
// controlling terminal, and claims it exclusively (TIOCEXCL). Returns the handle,
// or kInvalidHandle when the device cannot be opened.
int OpenDevice(const std::string& name);

// How the line is set up. The character format is always 8 data bits, no
// parity bit, 1 stop bit, raw, with the receiver on and modem status ignored,
// and no hardware or software flow control.
struct LineSettings {
    int baud = 115200;
    // Parity errors are checked and a byte received in error reads as 0;
    // otherwise no input check.
    bool checkParity = false;
    // DTR and RTS raised after the set-up (lowered when false).
    bool modemLinesOn = true;
};

// Sets the line up as `settings` say. False when the device refuses the
// settings or the baud rate is not one termios knows; a failure to switch the
// modem lines is ignored.
bool Configure(int handle, const LineSettings& settings);

// Reads up to `n` bytes, waiting at most `timeoutMs` ms for them. Returns the
// number of bytes read (0 when none came in time or the handle is closed), or -1
// on a read error.
int ReadFor(int handle, void* buffer, int n, int timeoutMs);

// Writes `n` bytes; returns the number written, or -1 on an error.
int Write(int handle, const void* data, int n);

// Bytes received and not read yet; 0 for a closed handle or on an error.
int PendingInput(int handle);

enum class Queue { kInput, kOutput, kBoth };

// Discards the data pending in the given queue. Returns 0, or -1 on an error
// or a closed handle.
int Flush(int handle, Queue queue);

// Closes an open device handle; kInvalidHandle and other negative values are ignored.
void CloseDevice(int handle);

}  // namespace kelvora::serial
