// The array engine's worker bodies that wait for the engine's stop request.
#include "online/array_socket_workers.h"

#include "array/mic_array.h"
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

void SoundLocServerThread() {
    WaitForStopRequest();
}
void SoundLocMonitorThread() {
    WaitForStopRequest();
}
void SoundSepServerThread() {
    WaitForStopRequest();
}
void SoundSepMonitorThread() {
    WaitForStopRequest();
}

void OnlineSoundLocThread() {
    MicArray& array = myMicArray[0];
    array.locRunState = 1;
    WaitForStopRequest();
    array.locRunState = 0;
    // The engine's run ends with its localisation.
    myArraySocket->engineRunning = 0;
    arrayEngineRunning = 0;
}

void SoundLocSenderThread() {
    WaitForStopRequest();
}
void SoundLocResultSaverThread() {
    WaitForStopRequest();
}
void AudioOutRelayThread() {
    WaitForStopRequest();
}
void SeparationChannelThread(int /*channel*/) {
    WaitForStopRequest();
}
void SeparatedOutputSaverThread(int /*channel*/) {
    WaitForStopRequest();
}
void SeparatedAudioSenderThread() {
    WaitForStopRequest();
}
void BlockProcessingThread() {
    WaitForStopRequest();
}

}  // namespace kelvora
