// RecSound::Run: the body of every engine thread, the frame of a run.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "online/engine/rec_sound.h"
#include "platform/audio/audio_stream.h"
#include "platform/sys/process.h"

namespace kelvora {

namespace {

constexpr auto kIdleWait = std::chrono::microseconds(500);
constexpr int kDeviceSettleMs = 1000;    // the devices are closed before the peers go
constexpr int kFirstPeriodWaitMs = 500;  // the rings fill before the first period opens
// What runFlag tells the view when the capture device cannot be used.
constexpr int kNoAudioDevice = -1;
constexpr int kAudioFormatRefused = -3;

}  // namespace

bool RecSound::RunStep() {
    CopyRingFrame();
    const int32_t span = ReadySpan();
    CleanUpRingLabels();
    const bool inputReady =
        input.connected == 1 || input.format == kFormatMic || input.format == kFormatSsep;
    if (span < frameSamples || runFlag != 1 || !inputReady) return false;
    if (input.format == kFormatTextWav || inputAsynchronous == 1)
        analysisPos = speechFlagPos.load();
    std::lock_guard lock(analysisMutex);
    ProcessFrame();
    return true;
}

int RecSound::Run() {
    DropInputWithoutPort();
    ResetSession(0);
    thresholdsKnown = 0;
    runAnalysedFrames = 0;
    // Only the main engine has a sound card.
    const bool capture = input.format == kFormatMic && instanceNo == 0;
    if (capture) {
        const int opened = OpenCapture();
        if (opened != 0) {
            // The run ends at once; the view reports the device.
            runFlag = opened == audio::kAudioBadFormat ? kAudioFormatRefused : kNoAudioDevice;
            ClearBuffers();
            return 0;
        }
    }
    // A player that cannot be opened leaves the run without local playback.
    const bool player = inputPlayer != 0 && instanceNo == 0 && OpenPlayer() == 0;
    // A stop asked for meanwhile wins: it is read after the flag is raised,
    // and the stopper clears the flag after it asks.
    runFlag = 1;
    if (stopRequested) runFlag = 0;
    StartThreads();
    // Network input starts the player silent; the capture primes it itself.
    if (player && input.format != kFormatMic && input.format != kFormatNone) {
        for (int i = 0; i < kPlayerBuffers; ++i) WritePlayerBuffer(i);
    }
    if (capture) StartCapture();
    // Without a controller or sensor manager to start periods, a run from
    // the sound card or the separation input saves from its start.
    const bool peerStartsPeriods = controller.format != kFormatNone || SensorManagerConfigured();
    if (!peerStartsPeriods && saveAudioFormat != 0 &&
        (input.format == kFormatMic || input.format == kFormatSsep)) {
        sys::SleepMs(kFirstPeriodWaitMs);
        StartProcessing(0);
    }
    while (runFlag == 1) {
        if (!RunStep()) std::this_thread::sleep_for(kIdleWait);
    }
    if (capture) CloseCapture();
    if (player) ClosePlayer();
    sys::SleepMs(kDeviceSettleMs);
    Disconnect();
    CloseThreadHandles();
    if (input.format == kFormatMic) {
        processingActive = 0;
        recording.periodCutRequest = 0;
        sys::SleepMs(kFirstPeriodWaitMs);
        std::lock_guard lock(analysisMutex);
        ClosePeriod();
    }
    ClearBuffers();
    return 0;
}

}  // namespace kelvora
