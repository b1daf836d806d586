// Handles of serial devices (a head-angle sensor on a COM port or a pseudo
// terminal). A handle is a file descriptor; -1 stands for "no device".
#pragma once

namespace kelvora::serial {

constexpr int kInvalidHandle = -1;

// Closes an open device handle; kInvalidHandle and other negative values are ignored.
void CloseDevice(int handle);

}  // namespace kelvora::serial
