/*
 * Defines the two global relay records and the sample counter they share.
 */
#include "online/robot/head_socket.h"

namespace kelvora {

GlobalRecordArray<HeadSocket, kHeadSockets> myHeadSocket{"myHeadSocket"};

std::atomic<int32_t> headSampleNumber{0};

HeadSocket::~HeadSocket() {
    serialPort.Close();
}

}  // namespace kelvora
