// The array engine's worker bodies that wait for the engine's stop request.
#include "online/array_socket_workers.h"

#include "online/array_socket.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kStopPollMs = 10;

void WaitForStopRequest() {
    while (myArraySocket->stopRequest.load(std::memory_order_acquire) == 0)
        sys::SleepMs(kStopPollMs);
}

}  // namespace

void AudioOutRelayThread() {
    WaitForStopRequest();
}

}  // namespace kelvora
