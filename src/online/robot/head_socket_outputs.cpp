// Where a head socket's samples go: the sender to the head output, the saver
// to dated head data files, the controller client that starts and stops the
// saving, and the keepers that hold the head output and head input
// connections open.
//
// The sender and the saver read the ring behind the sampling timer, each with
// its own index, starting at the slot the timer fills next. The controller
// client and the saver both change the recorder's file; they do it under
// `recorderMutex`.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/c_file.h"
#include "online/common/controller_words.h"
#include "online/common/tcp_peer_link.h"
#include "online/robot/head_output_lines.h"
#include "online/robot/head_socket.h"
#include "platform/sys/process.h"

namespace kelvora {

void (*headSocketWait)(HeadSocket& s, int ms) = [](HeadSocket& s, int ms) {
    SleepUnlessStopped(s.stopRequest, ms);
};

namespace {

constexpr size_t kMessageBytes = 1460;  // the most one receive takes
constexpr int kReconnectMs = 200;       // wait after a lost or failed connection
constexpr int kSaverPollMs = 10;
constexpr auto kSenderPoll = std::chrono::microseconds(500);
constexpr size_t kWordWidth = 63;  // characters of a controller word

// The fields of one endpoint of a relay.
struct Endpoint {
    const std::string& host;
    int port;
    std::atomic<int32_t>& connected;
    std::atomic<int>& sock;
    std::atomic<int>& listenSock;
};

Endpoint ControllerEndpoint(HeadSocket& s) {
    return {s.controllerHost, s.controllerPort, s.controllerConnected, s.controllerSocket,
            s.controllerListenSocket};
}
Endpoint OutputEndpoint(HeadSocket& s) {
    return {s.headOutputHost, s.headOutputPort, s.headOutputConnected, s.headOutputSocket,
            s.headOutputListenSocket};
}
Endpoint InputEndpoint(HeadSocket& s) {
    return {s.headInputHost, s.headInputPort, s.headInputConnected, s.headInputSocket,
            s.headInputListenSocket};
}

bool Open(HeadSocket& s, const Endpoint& e) {
    return OpenTcpPeer(e.listenSock, e.sock, e.host, e.port, s.stopRequest, s.allowedPeers);
}

int NextSlot(int slot) {
    return slot + 1 == HeadSocket::kRingSlots ? 0 : slot + 1;
}

// Holds one endpoint's connection open until the stop, dropping what
// arrives; `who` names the peer in the loss message.
void KeepConnection(HeadSocket& s, const Endpoint& e, std::mutex* closeMutex, const char* who) {
    std::vector<char> buffer(kMessageBytes);
    while (s.stopRequest == 0) {
        e.connected = 0;
        if (Open(s, e)) e.connected = 1;
        while (e.connected == 1 && s.stopRequest == 0) {
            if (ReceiveUnlessStopped(s.stopRequest, e.sock, buffer.data(), buffer.size()) > 0)
                continue;
            if (s.stopRequest == 0) {
                std::printf("[Headsocket] Disconnected by %s.\n", who);
                std::fflush(stdout);
            }
            break;
        }
        {
            std::unique_lock<std::mutex> lock;
            if (closeMutex != nullptr) lock = std::unique_lock(*closeMutex);
            e.connected = 0;
            CloseTcpPeer(e.listenSock, e.sock);
        }
        headSocketWait(s, kReconnectMs);
    }
}

// Sends one sample on the head output in its format; the "data" line also
// goes to the debug file when it is open.
void SendSample(HeadSocket& s, const HeadSample& sample, std::FILE* debugFile) {
    std::lock_guard lock(s.headOutputSendMutex);
    if (s.headOutputConnected != 1) return;
    const int sock = s.headOutputSocket;
    if (s.headOutputFormat == kHeadOutputData) {
        const std::string block = HeadDataBlock(sample);
        net::SendBytes(sock, block.data(), block.size());
        if (debugFile != nullptr) std::fputs(HeadDataLine(sample).c_str(), debugFile);
        return;
    }
    for (const HeadAxisCommand& c : HeadAxisCommands(s.headOutputFormat, sample)) {
        const std::string line = AxisCommandLine(c);
        net::SendBytes(sock, line.data(), line.size());
    }
}

// With the recorder's lock held: a new period file starting at `seconds`,
// `ms`, created empty and reopened for appending. False when it could not be
// created; the recorder then makes no more files until the settings are read
// again.
bool OpenPeriodFile(RecordingFileSet& r, int mode) {
    r.NewFileBase(mode == 1 && r.periodStartSec > 0 ? 1 : 0);
    if (r.Open(0) != 0) {
        r.options.format = kRecordNone;
        return false;
    }
    r.Reopen();
    return true;
}

void ChangeFile(RecordingFileSet& r, int64_t seconds, int ms) {
    r.Close(0, 0, nullptr);
    r.periodStartSec = seconds;
    r.periodStartMs = ms;
    OpenPeriodFile(r, 1);
}

// With the recorder's lock held: moves to the next file when the sample
// reaches the next whole save period, or (interval -1) the controller's
// latest start time.
void ChangeFileWhenDue(HeadSocket& s, const HeadSample& sample) {
    RecordingFileSet& r = s.recorder;
    if (r.periodStartSec <= 0) return;
    const int64_t at = sample.seconds;
    if (s.saveInterval > 0) {
        const int64_t period = s.saveInterval / 1000;
        const int64_t boundary = r.periodStartSec / period * period + period;
        if (at >= boundary) ChangeFile(r, boundary, 0);
    } else if (s.saveInterval == -1) {
        // A start time that is not positive could name no file: the new
        // file would take the current time and every sample would change
        // files again.
        const int32_t start = s.controllerStartSec;
        if (start > 0 && at >= start && r.periodStartSec != start)
            ChangeFile(r, start, s.controllerStartMs);
    }
}

// Saves one sample; false (nothing done) while the recorder makes no files.
bool SaveSample(HeadSocket& s, const HeadSample& sample) {
    std::lock_guard lock(s.recorderMutex);
    if (s.recorder.options.format <= kRecordNone) return false;
    ChangeFileWhenDue(s, sample);
    // A binary head data record is not defined: ".bin" files stay empty.
    if (s.recorder.options.format == kRecordTxt) s.recorder.WriteSingle(HeadSampleTextLine(sample));
    return true;
}

// "START <seconds> <ms>": the words are bounded tokens; a word that is too
// long or a time that is no number drops the message.
void TakeStart(HeadSocket& s, const char* message) {
    std::string words[3];
    int32_t seconds = 0, ms = 0;
    if (!FirstThreeWords(message, words, kWordWidth) || !WholeNumber(words[1], seconds) ||
        !WholeNumber(words[2], ms)) {
        std::fprintf(stderr,
                     "[Headsocket] START message dropped: it needs a start time in seconds and "
                     "milliseconds, words of at most %zu characters\n",
                     kWordWidth);
        return;
    }
    s.controllerStartSec = seconds;
    s.controllerStartMs = ms;
    std::printf("Received start time: <%s>\n", message);
    std::fflush(stdout);
    // While saving, the saver changes files when the samples reach that time.
    if (s.saving != 0) return;
    {
        std::lock_guard lock(s.recorderMutex);
        s.recorder.periodStartSec = seconds;
        s.recorder.periodStartMs = ms;
    }
    s.StartSaving(1);
}

void TakeStop(HeadSocket& s) {
    {
        std::lock_guard lock(s.recorderMutex);
        if (s.recorder.options.format > kRecordNone) {
            s.recorder.Close(0, 0, nullptr);
            std::printf("filebase: [%s]\n", s.recorder.fileBase.c_str());
            std::fflush(stdout);
        }
    }
    s.saving = 0;
}

void TakeControllerMessage(HeadSocket& s, const char* message) {
    if (std::strstr(message, "START") != nullptr) {
        TakeStart(s, message);
    } else if (std::strstr(message, "STOP") != nullptr) {
        TakeStop(s);
    }
}

}  // namespace

void HeadSocket::SendHeadAngles() {
    CFile debugFile;
    if (debug != 0) debugFile.reset(std::fopen("testsendheaddata.txt", "w"));
    while (stopRequest == 0) {
        // Samples taken while nothing could be sent are skipped.
        senderIndex = writeIndex.load();
        while (serialOpen == 1 && headOutputConnected == 1 && stopRequest == 0) {
            const int slot = senderIndex;
            if (slot == writeIndex) {
                std::this_thread::sleep_for(kSenderPoll);
                continue;
            }
            SendSample(*this, ring[static_cast<size_t>(slot)], debugFile.get());
            senderIndex = NextSlot(slot);
        }
        std::this_thread::sleep_for(kSenderPoll);
    }
}

void HeadSocket::KeepHeadOutput() {
    KeepConnection(*this, OutputEndpoint(*this), &headOutputSendMutex, "HeadSocket");
}

void HeadSocket::KeepHeadInput() {
    // The head input's angles are read and dropped: nothing takes them yet.
    KeepConnection(*this, InputEndpoint(*this), nullptr, "HeadInput");
}

void HeadSocket::ControllerClient() {
    const Endpoint e = ControllerEndpoint(*this);
    std::vector<char> buffer(kMessageBytes + 1);
    while (stopRequest == 0) {
        controllerConnected = 0;
        if (Open(*this, e)) controllerConnected = 1;
        while (controllerConnected == 1 && stopRequest == 0) {
            // One receive is one message; a message split across two is not joined.
            std::fill(buffer.begin(), buffer.end(), '\0');
            const long n =
                ReceiveUnlessStopped(stopRequest, controllerSocket, buffer.data(), kMessageBytes);
            if (n <= 0) {
                if (stopRequest == 0) {
                    std::printf("[Headsocket] Disconnected by Controller.\n");
                    std::fflush(stdout);
                }
                break;
            }
            TakeControllerMessage(*this, buffer.data());
        }
        controllerConnected = 0;
        CloseTcpPeer(controllerListenSocket, controllerSocket);
        headSocketWait(*this, kReconnectMs);
    }
}

void HeadSocket::StartSaving(int mode) {
    {
        std::lock_guard lock(recorderMutex);
        if (recorder.options.format > kRecordNone) {
            recorder.Close(0, 0, nullptr);
            if (OpenPeriodFile(recorder, mode)) {
                std::printf("filebase: [%s]\n", recorder.fileBase.c_str());
                std::fflush(stdout);
            }
        }
    }
    saving = 1;
}

void HeadSocket::SaveHeadData() {
    while (stopRequest == 0) {
        saverIndex = writeIndex.load();
        while (serialOpen == 1 && saving == 1 && stopRequest == 0) {
            const int slot = saverIndex;
            if (slot == writeIndex || !SaveSample(*this, ring[static_cast<size_t>(slot)])) {
                sys::SleepMs(kSaverPollMs);
                continue;
            }
            saverIndex = NextSlot(slot);
        }
        sys::SleepMs(kSaverPollMs);
    }
}

}  // namespace kelvora
