// RecSound::Run: the body of every engine thread, the frame of a run.
#include <cstdint>

#include "online/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr int kLoopPollMs = 1;
constexpr int kDeviceSettleMs = 1000;  // the devices are closed before the peers go

}  // namespace

int RecSound::Run() {
    // No network input without a port.
    if (static_cast<int16_t>(input.port) < 1 && input.format != kFormatMic &&
        input.format != kFormatSsep)
        input.format = kFormatNone;
    ResetSession(0);
    thresholdsKnown = 0;
    runFlag = 1;
    StartThreads();
    while (runFlag == 1) sys::SleepMs(kLoopPollMs);
    sys::SleepMs(kDeviceSettleMs);
    Disconnect();
    CloseThreadHandles();
    ClearBuffers();
    return 0;
}

}  // namespace kelvora
