// The life of a head socket: its starter and stopper, the cycles of
// HeadSocket::main and the 30 ms sampling timer that fills the ring.
//
// A cycle allocates the ring, starts the input (the sensor reader and the
// sampling timer for a serial sensor, the input keeper for a "data" input),
// the output keeper and sender, the controller client and the saver, waits
// for the stop request, then wakes the threads blocked on their connections,
// stops the timer, joins the cycle's threads, closes the head data file and
// frees the ring. The stopper raises `stopRequest`, `end` and `serialQuit` and
// joins the relay's thread, so no thread of the relay outlives the stop.
#include <cstdio>
#include <optional>
#include <string>

#include "base/user_message.h"
#include "online/common/tcp_peer_link.h"
#include "online/robot/head_socket.h"
#include "platform/clock/clock.h"
#include "platform/net/tcp_endpoint.h"
#include "platform/sys/process.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

bool (*headSocketStartSocketLibrary)() = [] { return true; };

namespace {

constexpr int kPollMs = 10;
constexpr int kSerialInput = 1;
constexpr int kDataInput = 2;

void RaiseStop(HeadSocket& s) {
    s.stopRequest = 1;
    s.end = 1;
    s.serialQuit = 1;
}

std::string WorkerName(int index, const char* what) {
    return "head socket " + std::to_string(index + 1) + what;
}

void NewRing(HeadSocket& s) {
    s.ring.assign(HeadSocket::kRingSlots, HeadSample{});
    s.writeIndex = 0;
    s.senderIndex = 0;
    s.saverIndex = 0;
    s.saving = 0;
}

// The serial sensor's reader and the sampling timer. The reader's state is
// cleared here, before its thread runs, so that a stop raised meanwhile holds.
void StartSerialInput(HeadSocket& s) {
    const int index = s.index;
    s.serialOpen = 0;
    s.serialQuit = 0;
    s.partialLine.clear();
    s.inputThread = StartWorker(
        WorkerName(index, " sensor"), [index] { myHeadSocket[index].serialQuit = 1; },
        [index] { myHeadSocket[index].ReadSerialSensor(); });
    StartSampleTimer(index);
}

// A host given by name becomes the official name of the resolver's answer,
// which later messages and reconnections use.
void UseOfficialName(std::string& host) {
    if (host.empty() || net::ParseDottedIpv4(host) != net::kNoIpv4) return;
    if (const std::optional<net::ResolvedHost> found = net::LookUpHost(host))
        host = found->name.substr(0, net::kTcpHostWidth);
}

// Wakes every thread of the relay that waits on a connection. The stop flag
// must be up.
void WakeConnections(HeadSocket& s) {
    WakeTcpPeer(s.controllerListenSocket, s.controllerSocket, s.controllerHost.empty());
    WakeTcpPeer(s.headOutputListenSocket, s.headOutputSocket, s.headOutputHost.empty());
    WakeTcpPeer(s.headInputListenSocket, s.headInputSocket, s.headInputHost.empty());
}

void CloseConnections(HeadSocket& s) {
    CloseTcpPeer(s.controllerListenSocket, s.controllerSocket);
    CloseTcpPeer(s.headOutputListenSocket, s.headOutputSocket);
    CloseTcpPeer(s.headInputListenSocket, s.headInputSocket);
}

// A thread of the cycle running `body` on the relay; its stop action (the
// program's exit) stops the whole relay.
WorkerId StartCycleThread(const HeadSocket& s, const char* what, void (HeadSocket::*body)()) {
    const int index = s.index;
    return StartWorker(
        WorkerName(index, what),
        [index] {
            RaiseStop(myHeadSocket[index]);
            WakeConnections(myHeadSocket[index]);
        },
        [index, body] { (myHeadSocket[index].*body)(); });
}

// The output keeper and sender, the controller client and the saver, as the
// settings ask for them.
void StartOutputThreads(HeadSocket& s) {
    if (s.headOutputFormat != 0) {
        s.outputKeeperThread = StartCycleThread(s, " output keeper", &HeadSocket::KeepHeadOutput);
        s.senderThread = StartCycleThread(s, " sender", &HeadSocket::SendHeadAngles);
    }
    if (s.controllerFormat != 0)
        s.controllerThread = StartCycleThread(s, " controller", &HeadSocket::ControllerClient);
    if (s.saveFormat > 0) s.saverThread = StartCycleThread(s, " saver", &HeadSocket::SaveHeadData);
}

void JoinOutputThreads(HeadSocket& s) {
    for (WorkerId* id :
         {&s.outputKeeperThread, &s.senderThread, &s.controllerThread, &s.saverThread}) {
        JoinWorker(*id);
        *id = 0;
    }
}

// Ends the cycle's input: the timer no longer writes the ring once Stop
// returns, and the reader ends on serialQuit and is joined.
void StopInput(HeadSocket& s) {
    timer::Stop(s.timerId.exchange(0));
    s.serialQuit = 1;
    JoinWorker(s.inputThread);
    s.inputThread = 0;
}

void HeadSocketThread(int index) {
    HeadSocket& s = myHeadSocket[index];
    if (s.main() == -2) {
        ShowUserMessage("[HeadSocketThread] Error at WSAStartup()");
        s.stopRequest = 1;
        s.running = 0;
    }
}

}  // namespace

int HeadSocket::main() {
    // `end` and the first cycle's `stopRequest` were cleared by the starter.
    for (bool first = true;; first = false) {
        if (!first) stopRequest = 0;
        NewRing(*this);
        if (!headSocketStartSocketLibrary()) {
            std::printf("Error at WSAStartup()\n");
            std::fflush(stdout);
            ring.clear();
            return -2;
        }
        for (std::string* host : {&controllerHost, &headOutputHost, &headInputHost})
            UseOfficialName(*host);
        if (headInputFormat == kSerialInput) StartSerialInput(*this);
        if (headInputFormat == kDataInput)
            inputThread = StartCycleThread(*this, " input keeper", &HeadSocket::KeepHeadInput);
        StartOutputThreads(*this);

        while (stopRequest == 0 && serialOpen == 0) sys::SleepMs(kPollMs);
        // Without a controller, an interval-saving relay saves from the
        // moment the sensor answers.
        if (controllerFormat == 0 && saveFormat > 0 && saveInterval > 0 && serialOpen == 1 &&
            stopRequest == 0)
            StartSaving(0);
        while (stopRequest == 0) sys::SleepMs(kPollMs);

        WakeConnections(*this);
        JoinOutputThreads(*this);
        StopInput(*this);
        CloseConnections(*this);
        {
            std::lock_guard lock(recorderMutex);
            if (recorder.options.format > kRecordNone) recorder.Close(0, 0, nullptr);
        }
        ring.clear();
        ring.shrink_to_fit();
        if (end != 0) return 0;
    }
}

void HeadSocket::SampleTimerProc() {
    if (end == 1) {
        timer::Stop(timerId);
        return;
    }
    if (serialOpen != 1) return;
    const int slot = writeIndex;
    if (slot < 0 || slot >= static_cast<int>(ring.size())) return;
    const clock::WallTime now = clock::NowWall();
    HeadSample& sample = ring[static_cast<size_t>(slot)];
    sample.seconds = static_cast<uint32_t>(now.seconds);
    sample.ms = static_cast<int16_t>(now.ms);
    sample.word1 = 0;
    sample.sampleNumber = headSampleNumber.fetch_add(1);
    sample.yaw = static_cast<int16_t>(angles[0].load());
    sample.pitch = static_cast<int16_t>(angles[1].load());
    sample.roll = static_cast<int16_t>(angles[2].load());
    sample.word2 = -1;
    sample.word3 = -1;
    // The slot is complete before the index moves past it.
    writeIndex.store(slot + 1 == kRingSlots ? 0 : slot + 1, std::memory_order_release);
}

int StartSampleTimer(int index) {
    const int id = timer::Start(HeadSocket::kSamplePeriodMs,
                                [index] { myHeadSocket[index].SampleTimerProc(); });
    myHeadSocket[index].timerId = id;
    return id;
}

int StartHeadSocket(int index, const std::string& configPath) {
    if (index < 0 || index >= kHeadSockets || !myHeadSocket.Exists()) return -2;
    HeadSocket& s = myHeadSocket[index];
    int32_t idle = 0;
    if (!s.running.compare_exchange_strong(idle, 1)) return 1;
    // A thread that ended by itself (a failed socket-library start) is joined.
    JoinWorker(s.mainThread);
    s.mainThread = 0;
    if (s.ReadConfig(configPath) != 0) {
        std::printf("Can't open config file <config-headsocket%d.txt><%s>!\n", index + 1,
                    configPath.c_str());
        std::fflush(stdout);
        s.running = 0;
        return -1;
    }
    s.index = index;
    s.end = 0;
    s.stopRequest = 0;
    s.mainThread = StartWorker(
        WorkerName(index, ""), [index] { RaiseStop(myHeadSocket[index]); },
        [index] { HeadSocketThread(index); });
    if (s.mainThread == 0) {
        s.running = 0;
        return -2;
    }
    return 0;
}

void StopHeadSocket(int index) {
    if (index < 0 || index >= kHeadSockets || !myHeadSocket.Exists()) return;
    HeadSocket& s = myHeadSocket[index];
    if (s.running != 1) return;
    RaiseStop(s);
    s.running = 0;
    StopAndJoinWorker(s.mainThread);
    s.mainThread = 0;
}

}  // namespace kelvora
