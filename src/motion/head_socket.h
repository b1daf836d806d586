// The head-socket records: the global array myHeadSocket of two `HeadSocket`
// head-angle relays, each with the serial port of its head-angle sensor.
//
// A record is built by the program's global-records object
// (base/global_record.h) with its serial port closed (handle -1); destroying it
// closes the port when it is open. Its settings, ring, timer and threads are
// added to it by the head socket's code; keep the construction in member
// initialisers.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/global_record.h"
#include "platform/serial/serial_device.h"

namespace kelvora {

// The serial port of a head-angle sensor: an operating-system handle, -1 when closed.
struct SerialPort {
    int handle = serial::kInvalidHandle;
};

struct HeadSocket {
    HeadSocket() = default;
    ~HeadSocket();  // closes the serial port when it is open
    HeadSocket(const HeadSocket&) = delete;
    HeadSocket& operator=(const HeadSocket&) = delete;

    int32_t index = 0;                    // instance number, written by the starter
    SerialPort serialPort;                // the sensor's port
    int32_t serialOpen = 0;               // 1 while the port is open and configured
    std::atomic<int32_t> running{0};      // 1 while the relay's threads run
    std::atomic<int32_t> stopRequest{0};  // 1 asks the relay's threads to end
};

constexpr int kHeadSockets = 2;
extern GlobalRecordArray<HeadSocket, kHeadSockets> myHeadSocket;

}  // namespace kelvora
