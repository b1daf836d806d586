// The threads of the online engines: the engine threads that run
// RecSound::Run, and the workers each engine starts for its peers.
//
// Every thread goes through the worker registry with a stop action that
// clears the engine's run flag and shuts down the sockets the thread may
// block on, so that it ends on its next poll or returns from its blocked
// call; nothing kills a thread, and every thread is joined (by the engine,
// by the view's status timer or by the program's exit routine).
#include <chrono>
#include <cstdio>
#include <string>

#include "analysis/record/feat_extr.h"
#include "analysis/record/motion_track_sizing.h"
#include "online/engine/engine_timers.h"
#include "online/engine/motion_timing.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"

namespace kelvora {

std::array<WorkerId, kRecSoundInstances + 1> recsoundThreads{};

namespace {

constexpr int kPollMs = 10;           // a worker's poll of the run flag
constexpr int kFsyncWarmUpMs = 5000;  // the fsync recogniser starts up

using WorkerBody = int (*)(RecSound&);
using Endpoint = SocketEndpoint RecSound::*;

int InputReceiverBody(RecSound& r) {
    if (r.instanceNo == 0 && r.input.format == kFormatSpeex) return r.ReceiveSpeexAudio();
    return r.ReceiveAudioInput();
}

int AsrReceiverBody(RecSound& r) {
    return r.ReceiveAsr();
}

int SaveAudioBody(RecSound& r) {
    return r.SaveAudio();
}

int EchoCancellerBody(RecSound& r) {
    return r.RunEchoCanceller();
}

// The main engine with "[output format]" speex sends Speex over UDP instead
// of connecting a player.
int PlayerConnectBody(RecSound& r) {
    if (r.SendsSpeex()) return r.SendSpeexAudio();
    return r.ConnectPlayer();
}

int OutputSenderBody(RecSound& r) {
    return r.RunOutputSender();
}

int Player2ConnectBody(RecSound& r) {
    return r.ConnectPlayer2();
}

int Output2SenderBody(RecSound& r) {
    return r.RunOutput2Sender();
}

int RobotConnectBody(RecSound& r) {
    return r.ConnectRobot();
}

int ProsodyConnectBody(RecSound& r) {
    return r.ConnectProsody();
}

int ProsodyLoopBody(RecSound& r) {
    return r.RunProsodyLoop();
}

int ControllerBody(RecSound& r) {
    return r.ReceiveControllerCommands();
}

int SensorManagerBody(RecSound& r) {
    return r.ServeSensorManager();
}

int FaceTrackBody(RecSound& r) {
    return r.ReceiveFaceTrack();
}

int MotionInputClientBody(RecSound& r) {
    return r.ReceiveMotionInput();
}

int MotionInputAcceptBody(RecSound& r) {
    return r.AcceptMotionInputClients();
}

int MotionInputReceiveBody(RecSound& r) {
    return r.ReceiveMotionInputCommands();
}

struct WorkerRow {
    const char* name;   // the entry routine
    Endpoint endpoint;  // the peer whose sockets its stop action shuts down (may be null)
    WorkerBody body;
};

// In the order of EngineWorker.
const WorkerRow kWorkers[kEngineWorkers] = {
    {"InputReceiverThread", &RecSound::input, InputReceiverBody},
    {"SaverThread", nullptr, SaveAudioBody},
    {"PlayerConnectThread", &RecSound::output, PlayerConnectBody},
    {"OutputSenderThread", &RecSound::output, OutputSenderBody},
    {"Player2ConnectThread", &RecSound::output2, Player2ConnectBody},
    {"Output2SenderThread", &RecSound::output2, Output2SenderBody},
    {"ControllerThread", &RecSound::controller, ControllerBody},
    {"SensorManagerThread", &RecSound::sensorManager, SensorManagerBody},
    {"RobotConnectThread", &RecSound::robot, RobotConnectBody},
    {"ProsodyConnectThread", &RecSound::prosody, ProsodyConnectBody},
    {"ProsodyLoopThread", &RecSound::prosody, ProsodyLoopBody},
    {"FaceTrackThread", &RecSound::faceTrack, FaceTrackBody},
    {"MotionInputClientThread", &RecSound::motionInput, MotionInputClientBody},
    {"MotionInputAcceptThread", &RecSound::motionInput, MotionInputAcceptBody},
    {"MotionInputReceiveThread", &RecSound::motionInput, MotionInputReceiveBody},
    {"EchoCancellerThread", nullptr, EchoCancellerBody},
    {"AsrReceiverThread", &RecSound::asr, AsrReceiverBody},
};

constexpr Endpoint kAllEndpoints[] = {
    &RecSound::output,        &RecSound::output2,  &RecSound::input,   &RecSound::asr,
    &RecSound::motionInput,   &RecSound::robot,    &RecSound::prosody, &RecSound::controller,
    &RecSound::sensorManager, &RecSound::faceTrack};

void WakeWorker(RecSound& r, EngineWorker w) {
    if (kWorkers[w].endpoint != nullptr) ShutDownEndpoint(r.*(kWorkers[w].endpoint));
}

// Starts worker `w` of the engine; its body receives the engine's instance number.
void StartEngineWorker(RecSound& r, EngineWorker w) {
    const int n = r.instanceNo;
    const WorkerBody body = kWorkers[w].body;
    r.workersRunning += 1;
    const WorkerId id = StartWorker(
        std::string(kWorkers[w].name) + " " + std::to_string(n),
        [&r, w] {
            r.runFlag = 0;
            WakeWorker(r, w);
        },
        [n, body] {
            RecSound& engine = EngineInstance(n);
            body(engine);
            engine.workersRunning -= 1;
        });
    if (id == 0) r.workersRunning -= 1;
    r.threadHandles[w] = id;
}

// The fsync recogniser needs time before audio reaches it; a stop ends the wait.
void WaitForFsyncRecogniser(const RecSound& r) {
    std::fprintf(stderr, "Waiting 5 seconds for QOXASR initialization...\n");
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kFsyncWarmUpMs);
    while (r.runFlag == 1 && std::chrono::steady_clock::now() < end) sys::SleepMs(kPollMs);
}

// Ends an engine thread: asks it to stop (a no-op once its run ended) and joins it.
void StopAndForget(WorkerId& id) {
    StopAndJoinWorker(id);
    id = 0;
}

WorkerId StartEngineThread(int n, const std::string& name) {
    RecSound& r = EngineInstance(n);
    // A previous run of this engine winds down first.
    JoinRecSoundThread(n);
    r.stopRequested = false;
    return StartWorker(
        name,
        [&r] {
            r.stopRequested = true;
            r.runFlag = 0;
        },
        [n] { EngineInstance(n).Run(); });
}

}  // namespace

const char* EngineWorkerName(EngineWorker worker) {
    return worker >= 0 && worker < kEngineWorkers ? kWorkers[worker].name : "";
}

RecSound& EngineInstance(int n) {
    return n == 0 ? *recsound : recsounds[n];
}

void RecSound::DropInputWithoutPort() {
    // Written only when it changes: Run drops the input before it raises
    // runFlag and StartThreads looks again after, while others may read it.
    const int format = input.format;
    if (input.port == 0 && format != kFormatNone && format != kFormatMic && format != kFormatSsep)
        input.format = kFormatNone;
}

int RecSound::StartThreads() {
    // Nothing listens for a network input whose port is not set (Connect2Robot
    // comes here without Run).
    DropInputWithoutPort();
    // The engine's threads write and read the records' motion tracks.
    for (int k = 0; k < kAnalysisRecords; ++k) SizeMotionTracksNow(myFeatExtr[k].motion);
    // The socket library needs no start on this system.
    if (input.format != kFormatNone && input.format != kFormatMic)
        StartEngineWorker(*this, kInputReceiverWorker);
    if (saveAudioFormat != 0) StartEngineWorker(*this, kSaverWorker);
    if (output.format == kFormatFsync) WaitForFsyncRecogniser(*this);
    if (output.format != kFormatNone) {
        StartEngineWorker(*this, kPlayerConnectWorker);
        // Without the local player the output is paced by the audio packet
        // timer (the main engine's); in play-selection mode the selection
        // sender starts that timer when a selection is played. The Speex
        // sender paces itself and alone moves the output read position.
        if (SendsSpeex()) {
            // no second writer
        } else if (inputPlayer != 0) {
            StartEngineWorker(*this, kOutputSenderWorker);
        } else if (instanceNo == 0 && playSelectionMode == 0) {
            StartAudioPacketTimer();
        }
        if (output2.format > 0) {
            StartEngineWorker(*this, kPlayer2ConnectWorker);
            StartEngineWorker(*this, kOutput2SenderWorker);
        }
    }
    if (controller.format != kFormatNone) StartEngineWorker(*this, kControllerWorker);
    if (SensorManagerConfigured()) StartEngineWorker(*this, kSensorManagerWorker);
    if (robot.format != 0) StartEngineWorker(*this, kRobotConnectWorker);
    if (prosody.format != 0) {
        StartEngineWorker(*this, kProsodyConnectWorker);
        if (inputAsynchronous == 1) StartEngineWorker(*this, kProsodyLoopWorker);
    }
    if (faceTrack.format != 0) StartEngineWorker(*this, kFaceTrackWorker);
    if (motionInput.format != 0) {
        if (!motionInput.host.empty()) {
            StartEngineWorker(*this, kMotionInputClientWorker);
        } else {
            StartEngineWorker(*this, kMotionInputAcceptWorker);
            StartEngineWorker(*this, kMotionInputReceiveWorker);
        }
    }
    if (echoCanceller == 1) StartEngineWorker(*this, kEchoCancellerWorker);
    if (asr.format != 0) StartEngineWorker(*this, kAsrReceiverWorker);
    return 0;
}

int RecSound::CloseThreadHandles() {
    // The timers tick on the engine's rings and sockets: they end first.
    for (EngineTimer* t : {&audioPacketTimer, &motionTimer, &prosodyTimer, &idleBlinkTimer})
        StopEngineTimer(*t);
    for (int w = 0; w < kEngineWorkers; ++w) {
        WorkerId& id = threadHandles[w];
        if (id == 0) continue;
        // A shutdown before a server listens does not wake it: repeat it
        // until the thread has returned.
        while (WorkerRunning(id)) {
            WakeWorker(*this, static_cast<EngineWorker>(w));
            sys::SleepMs(kPollMs);
        }
        JoinWorker(id);
        id = 0;
    }
    // Workers that the exit routine took over are joined there; their
    // bodies have returned once the count is 0.
    while (workersRunning > 0) sys::SleepMs(kPollMs);
    for (Endpoint e : kAllEndpoints) {
        if (e == &RecSound::robot) {
            std::lock_guard lock(robotSendMutex);
            CloseEndpointSockets(robot);
        } else {
            CloseEndpointSockets(this->*e);
        }
    }
    return 0;
}

void JoinRecSoundThread(int n) {
    if (n >= 0 && n < kRecSoundInstances)
        StopAndForget(recsoundThreads[n == 0 ? kMainEngineThread : n]);
}

void StartRecSoundThread() {
    recsound->instanceNo = 0;
    recsoundThreads[kMainEngineThread] = StartEngineThread(0, "RecSoundThread");
}

void StartRecSoundInstanceThread(int n) {
    if (n < 1 || n >= kRecSoundInstances) return;
    recsounds[n].instanceNo = n;
    recsoundThreads[n] = StartEngineThread(n, "RecSoundInstanceThread " + std::to_string(n));
}

void CloseRecSoundThreads() {
    if (recsound->playSelectionMode == 0) StopAndForget(recsoundThreads[kMainEngineThread]);
    for (int n = 1; n <= kRecordedInstances; ++n) {
        if (recsounds[n].playSelectionMode == 0) StopAndForget(recsoundThreads[n]);
    }
}

}  // namespace kelvora
