/*
 * Defines the two global head-socket records and closes a record's serial port when it is
 * destroyed.
 */
#include "motion/head_socket.h"

namespace kelvora {

GlobalRecordArray<HeadSocket, kHeadSockets> myHeadSocket{"myHeadSocket"};

HeadSocket::~HeadSocket() {
    if (serialPort.handle != serial::kInvalidHandle) {
        serial::CloseDevice(serialPort.handle);
        serialPort.handle = serial::kInvalidHandle;
    }
}

}  // namespace kelvora
