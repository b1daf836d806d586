// StartArraySocket, ArraySocketThread, ArraySocket::main and StopArraySocket:
// the array engine's start and its closing order.
#include "online/arraysocket/array_socket_engine.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "base/user_message.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "online/arraysocket/array_audio_client.h"
#include "online/arraysocket/array_audio_out_relay.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_controller_client.h"
#include "online/arraysocket/array_monitor_player.h"
#include "online/arraysocket/array_noise_estimate.h"
#include "online/arraysocket/array_online_localisation.h"
#include "online/arraysocket/array_separated_output.h"
#include "online/arraysocket/array_separation.h"
#include "online/arraysocket/array_servers.h"
#include "online/arraysocket/array_socket.h"
#include "platform/net/socket.h"
#include "platform/net/socket_send.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

constexpr int kStartPollMs = 10;         // the start command's waits
constexpr int kStopPollMs = 100;         // the engine thread's wait for the stop request
constexpr int kChannelStartMs = 200;     // between the starts of two separation channels
constexpr int kHeadDisableWaitMs = 500;  // the controller takes the last command
constexpr int kCloseWaitMs = 100;        // the workers leave the buffers
constexpr char kHeadDisable[] = "MOVE HEAD DISABLE\r\n";

int StartSocketLibrary() {
    return 0;
}
std::atomic<SocketLibraryStart> socketLibraryStart{StartSocketLibrary};
std::atomic<MainParamDirSource> mainParamDirSource{nullptr};

// The stop action of every engine thread: the engine's one stop request.
void RaiseStopRequest() {
    myArraySocket->stopRequest.store(1, std::memory_order_release);
}

// Engine workers whose bodies have not returned: the engine thread frees the
// buffers they share only once this is 0.
std::atomic<int> activeWorkers{0};
constexpr int kWorkerReportMs = 2000;

WorkerId StartEngineWorker(std::string name, std::function<void()> body) {
    activeWorkers.fetch_add(1);
    const WorkerId id =
        StartWorker("array socket: " + std::move(name), RaiseStopRequest, [body = std::move(body)] {
            body();
            activeWorkers.fetch_sub(1, std::memory_order_release);
        });
    if (id == 0) activeWorkers.fetch_sub(1);
    return id;
}

// Waits until every engine worker has left the shared buffers; they end on
// the stop request or on their closed sockets.
void WaitForWorkersToEnd() {
    for (int waited = 0; activeWorkers.load(std::memory_order_acquire) > 0;
         waited += kStartPollMs) {
        if (waited > 0 && waited % kWorkerReportMs == 0)
            std::printf("[ArraySocket] waiting for %d threads to end\n", activeWorkers.load());
        sys::SleepMs(kStartPollMs);
    }
}

void StartSeparation(ArraySocket& s) {
    if (s.audioOutPort > 0)
        s.startedWorkers.push_back(StartEngineWorker("audio-out relay", AudioOutRelayThread));
    const int channels = std::min(s.soundSepChannels, ArraySocket::kMaxSeparationChannels);
    for (int c = 0; c < channels; ++c) {
        Beamformer& b = myBeamformer[c];
        // The sender starts at the live position, or with a send mode at the
        // separated position of the channel the beamformer's index names.
        const int named =
            b.sep_id >= 0 && b.sep_id < ArraySocket::kSeparationChannels ? b.sep_id : 0;
        b.sendPosition = s.soundSepSendMode.load() == 0
                             ? s.ringWriteCounter.load(std::memory_order_acquire)
                             : s.separatedCounter[static_cast<size_t>(named)].load();
    }
    for (int c = 0; c < channels; ++c) {
        Beamformer& b = myBeamformer[c];
        b.ringLength = s.ringLength;
        b.sep_id = c;
        const std::string n = std::to_string(c);
        s.startedWorkers.push_back(
            StartEngineWorker("separation " + n, [c] { SeparationChannelThread(c); }));
        if (c == 0) {
            s.startedWorkers.push_back(
                StartEngineWorker("separated-audio sender", SeparatedAudioSenderThread));
        }
        s.startedWorkers.push_back(StartEngineWorker("separated-output saver " + n,
                                                     [c] { SeparatedOutputSaverThread(c); }));
        sys::SleepMs(kChannelStartMs);
    }
    if (channels > 0)
        s.startedWorkers.push_back(StartEngineWorker("block processing", BlockProcessingThread));
}

// The engine thread's workers, each with its line.
void StartMainWorkers(ArraySocket& s) {
    if (s.audioFormat != 0) {
        std::printf("audio socket client thread\n");
        s.audioThread = StartEngineWorker("audio client", RecvAudio);
    }
    size_t waited = 0;
    s.soundLocClients.Clear();
    if (s.soundLocFormat != 0) {
        std::printf("soundloc socket server thread\n");
        s.waitedThreads[waited++] = StartEngineWorker("soundloc server", SoundLocServerThread);
        std::printf("soundloc socket monitoring thread\n");
        s.waitedThreads[waited++] = StartEngineWorker("soundloc monitor", SoundLocMonitorThread);
    }
    s.soundSepClients.Clear();
    if (s.soundSepSendFormat != 0) {
        std::printf("soundsep socket server thread\n");
        s.waitedThreads[waited++] = StartEngineWorker("soundsep server", SoundSepServerThread);
        std::printf("soundsep socket monitoring thread\n");
        s.waitedThreads[waited++] = StartEngineWorker("soundsep monitor", SoundSepMonitorThread);
    }
    if (s.audioFiles.files.options.format > 0)
        s.saverThread = StartEngineWorker("audio saver", ArrayAudioSaverThread);
    if (s.controllerFormat != 0) {
        std::printf("controller socket client thread\n");
        s.waitedThreads[waited++] = StartEngineWorker("controller client", RecvController);
    }
    std::fflush(stdout);
}

void CloseSockets(ArraySocket& s) {
    std::printf("close sockets\n");
    if (s.controllerFormat == 1) {
        s.SendToController(kHeadDisable, sizeof kHeadDisable - 1);
        sys::SleepMs(kHeadDisableWaitMs);
    }
    WakeAudioListener();
    WakeControllerListener();
    WakeAudioOutListener();
    // The clients and servers close their own sockets once the shutdown wakes
    // them: a socket closed here while its thread still receives on it could
    // hand its descriptor number to another file.
    net::ShutdownField(s.audioSocket);
    std::printf("shutdown audio socket\n");
    std::printf("closed audio socket\n");
    net::ShutdownField(s.controllerSocket);
    s.soundLocClients.Clear();
    net::ShutdownField(s.soundLocListenSocket);
    s.soundSepClients.Clear();
    net::ShutdownField(s.soundSepListenSocket);
}

// The audio client and the saver stop at this point of the closing order:
// their stop request is up and their sockets are shut, so they are joined.
void CloseHandles(ArraySocket& s) {
    std::printf("winsock closed\n");
    std::printf("close handles\n");
    JoinWorker(s.audioThread);
    s.audioThread = 0;
    std::printf("closed audio thread handle\n");
    JoinWorker(s.saverThread);
    s.saverThread = 0;
    std::printf("closed audio save thread\n");
}

void CloseAudioFiles(ArraySocket& s) {
    std::printf("close audio files\n");
    CloseRecordingSets(s);
    std::printf("audio files closed\n");
}

// Raises the stop request when the engine still has threads, then joins
// the engine thread (which closes in order) and every worker.
void JoinEngineThreads(ArraySocket& s) {
    if (s.engineThread != 0 || !s.startedWorkers.empty()) s.stopRequest = 1;
    JoinWorker(s.engineThread);
    s.engineThread = 0;
    for (WorkerId& id : s.waitedThreads) {
        JoinWorker(id);
        id = 0;
    }
    for (WorkerId id : s.startedWorkers) JoinWorker(id);
    s.startedWorkers.clear();
}

}  // namespace

void SetSocketLibraryStart(SocketLibraryStart start) {
    socketLibraryStart = start != nullptr ? start : StartSocketLibrary;
}

void SetMainParamDirSource(MainParamDirSource source) {
    mainParamDirSource = source;
}

int ArraySocket::main() {
    startState = 1;
    stopRequest = 0;
    AllocBuffers();
    if (socketLibraryStart.load()() != 0) {
        std::printf("Error at WSAStartup()\n");
        std::fflush(stdout);
        return -2;
    }
    if (audioPlayerOn == 1)
        MonitorPlayer().Open(static_cast<int>(sampleRate), hopBytes, hopSamples);
    StartMainWorkers(*this);
    startState.store(0, std::memory_order_release);

    while (stopRequest.load(std::memory_order_acquire) == 0) sys::SleepMs(kStopPollMs);

    std::printf("start closing\n");
    MonitorPlayer().Close();
    CloseSockets(*this);
    CloseHandles(*this);
    CloseAudioFiles(*this);
    sys::SleepMs(kCloseWaitMs);
    std::printf("closing ArraySocket buffers: Sock_NChannels=%d.\n", Sock_NChannels);
    WaitForWorkersToEnd();
    FreeBuffers();
    startState.store(-1, std::memory_order_release);
    std::printf("------------------------------------------\n");
    std::fflush(stdout);
    return 0;
}

void ArraySocketThread() {
    ArraySocket& s = *myArraySocket;
    const int result = s.main();
    if (result == -2) ShowUserMessage("[ArraySocketThread] Error at WSAStartup()");
    if (result != 0) {
        s.stopRequest = 1;
        s.startState = 0;
    }
}

int StartArraySocket() {
    ArraySocket& s = *myArraySocket;
    // A run that ended by itself may leave threads that have not been joined.
    JoinEngineThreads(s);
    s.engineRunning = 1;
    arrayEngineRunning = 1;
    bgNoiseState = 0;
    s.startState = 1;
    s.stopRequest = 0;
    s.recordingActive = 0;
    s.soundSepChannels = 0;
    if (s.ReadConfig(sys::ProgramDir() + "config/config-arraysocket.txt") == -1) {
        ShowUserMessage("Can't open config file <config-arraysocket.txt>!");
        return -1;
    }
    arrayNoiseSuppressor->ReadBnsConfig(sys::ProgramDir() + "config/config-noisesuppression.txt",
                                        s.Sock_NChannels);
    const MainParamDirSource mainParamDir = mainParamDirSource.load();
    s.resultParamDir = !s.paramDir.empty()       ? s.paramDir
                       : mainParamDir != nullptr ? mainParamDir()
                                                 : std::string();

    s.engineThread = StartWorker("array socket", RaiseStopRequest, ArraySocketThread);
    while (s.startState.load(std::memory_order_acquire) == 1 &&
           s.stopRequest.load(std::memory_order_acquire) == 0)
        sys::SleepMs(kStartPollMs);
    if (s.engineThread == 0 || s.stopRequest.load(std::memory_order_acquire) != 0) {
        s.startState = 0;
        s.engineRunning = 0;
        arrayEngineRunning = 0;
        return -2;
    }

    s.startedWorkers.push_back(StartEngineWorker("localisation", OnlineSoundLocThread));
    s.startedWorkers.push_back(StartEngineWorker("localisation sender", SoundLocSenderThread));
    s.startedWorkers.push_back(
        StartEngineWorker("localisation result saver", SoundLocResultSaverThread));
    if (s.soundSepChannels > 0)
        s.startedWorkers.push_back(StartEngineWorker("background noise", BackgroundNoiseThread));
    if (s.soundSepSendFormat > 0) StartSeparation(s);

    while (s.stopRequest.load(std::memory_order_acquire) == 0 && myMicArray[0].locRunState != 1)
        sys::SleepMs(kStartPollMs);
    return 0;
}

void StopArraySocket() {
    ArraySocket& s = *myArraySocket;
    if (s.engineRunning == 1) {
        numArrays = 0;
        s.stopRequest = 1;
        s.engineRunning = 0;
    }
    arrayEngineRunning = 0;
    JoinEngineThreads(s);
}

void StopArrayServices() {
    if (myMicArray.Exists()) {
        const bool serving = myArraySocket.Exists() && myArraySocket->soundSepClients.Count() > 0;
        for (int a = 0; a < std::min(numArrays, kMicArrays); ++a) {
            int online = 1;
            myMicArray[a].locRunState.compare_exchange_strong(online, 0);
            if (serving && myBeamformer.Exists()) myBeamformer[a].running = 0;
        }
    }
    if (myArraySocket.Exists()) StopArraySocket();
}

}  // namespace kelvora
