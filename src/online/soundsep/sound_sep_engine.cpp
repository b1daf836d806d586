// The run cycle of a sound-separation socket: its thread routine, the
// starter and stopper, main() with its start-up and tear-down of the
// stream's threads, and the start of a recording period.
//
// A stop is cooperative: the stopper raises noRestart and quit; main()
// wakes the threads blocked on their sockets (shutdown), joins them, closes
// the recorders' files and frees the cycle's buffers.
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "base/c_file.h"
#include "base/user_message.h"
#include "online/common/sound_sep_socket.h"
#include "online/soundsep/sound_sep_link.h"
#include "online/soundsep/sound_sep_saver.h"
#include "platform/clock/clock.h"

namespace kelvora {

// Replaceable start-up hook for the platform's socket library; the default does nothing and
// reports success. main() calls it in every cycle before any thread starts, and false ends main()
// with -2.
bool (*soundSepStartSocketLibrary)() = [] { return true; };

namespace {

constexpr int kQuitPollMs = 10;
constexpr int kPlayerCloseWaitMs = 100;

// Writes seconds, a tab and three-digit milliseconds, so 7 ms reads 007. The flush puts the trace
// in the file even if the program ends abruptly later. A null file is ignored, so callers need no
// check.
void WriteTime(std::FILE* f) {
    if (f == nullptr) return;
    const clock::WallTime now = clock::NowWall();
    std::fprintf(f, "%d\t%03d\n", static_cast<int>(now.seconds), now.ms);
    std::fflush(f);
}

template <class T>
void Free(std::vector<T>& v) {
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity
    // allocated between cycles.
    std::vector<T>().swap(v);
}

void SetGeometry(SoundSepSocket& s) {
    s.packetBufSize = SoundSepSocket::kPacketBytes;
    s.packetRingBytes = SoundSepSocket::kPacketRingBytes;
    s.blockSamples = SoundSepSocket::kBlockSamples;
    s.playerBufferLength = SoundSepSocket::kPlayerBufferValues;
    s.ringSamples = SoundSepSocket::kRingSamples;
}

// Starts one thread of the cycle; its stop action raises quit and wakes the
// module's sockets, which ends every thread of the cycle.
WorkerId StartStreamThread(SoundSepSocket& s, const char* what, std::function<void()> body) {
    // Gives names such as "sound separation 0 player", which keep the threads of the two instances
    // apart.
    const std::string name =
        std::string("sound separation ") + std::to_string(s.index) + " " + what;
    return StartWorker(
        name,
        [&s] {
            // Raised before the sockets are woken: a client woken while quit is still 0 would take
            // it for a lost connection and go on to reconnect.
            s.quit = 1;
            WakeSoundSepPeer(s.audio);
            WakeSoundSepPeer(s.controller);
            WakeSoundSepPeer(s.headAngle);
        },
        std::move(body));
}

// The settings decide which threads a cycle has. The player's thread depends on playerOpen, not on
// the setting alone, so a device that failed to open gets no thread.
void StartThreads(SoundSepSocket& s, bool playerOpen) {
    if (playerOpen) s.playerThread = StartStreamThread(s, "player", [&s] { s.StartPlayer(); });
    if (s.audio.format != 0)
        s.receiverThread = StartStreamThread(s, "receiver", [&s] { s.recvSeparatedAudio(); });
    if (s.hrtfMode == 1)
        s.rendererThread = StartStreamThread(s, "renderer", [&s] { s.RenderHeadDirection(); });
    if (s.headAngle.format != 0)
        s.headAngleThread = StartStreamThread(s, "head angle", [&s] { s.HeadAngleClient(); });
    s.running = 1;
    if (s.controller.format != 0)
        s.controllerThread = StartStreamThread(s, "controller", [&s] { s.ControllerClient(); });
    if (s.saveAudioFormat > 0)
        s.saverThread = StartStreamThread(s, "saver", [&s] { s.SaveAudio(); });
}

void JoinThreads(SoundSepSocket& s) {
    for (std::atomic<WorkerId>* id : {&s.receiverThread, &s.playerThread, &s.rendererThread,
                                      &s.saverThread, &s.controllerThread, &s.headAngleThread}) {
        // Waits for the thread to end. The id is then set to 0, so a thread that the next cycle
        // does not start is not joined again under its old id.
        JoinWorker(*id);
        *id = 0;
    }
}

void CloseRecorders(SoundSepSocket& s) {
    // Goes over all ten recorders rather than the first channels of them, so the result does not
    // depend on the current channel count. main() calls this after the join, when the saver no
    // longer runs.
    for (int c = 0; c < SoundSepSocket::kChannels; ++c) {
        std::lock_guard lock(s.recorderLocks[c]);
        s.recorders[c].Close(0, 0, nullptr);
    }
}

// Clears quit for a new cycle unless a stop is under way. The stopper raises
// noRestart before quit, so a stop that falls between the two steps here
// is never lost.
void ClearQuitForCycle(SoundSepSocket& s) {
    // If the stop came earlier, this line wipes its quit, but noRestart is already 1 and the next
    // line raises quit again. If the stop comes after that check, its own quit stays. Testing
    // noRestart before clearing quit would lose a stop that falls between the two.
    s.quit = 0;
    if (s.noRestart != 0) s.quit = 1;
}

void WaitForQuit(SoundSepSocket& s, std::FILE* debugFile) {
    while (s.quit == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kQuitPollMs));
        // With a trace file, this adds a line about every 10 ms for the whole cycle; the last one
        // can already show quit as 1.
        if (debugFile != nullptr) {
            const clock::WallTime now = clock::NowWall();
            std::fprintf(debugFile, "%d\t.%03d\t%d\n", static_cast<int>(now.seconds), now.ms,
                         s.quit.load());
        }
    }
}

}  // namespace

// Sizes and clears everything the cycle's threads index, for all ten channels whatever the channel
// count. Each ring holds 320000 samples, which is 2000 blocks of 160, so packetInfo gets 2000
// records. Index -1 marks a block as empty, because zeroed memory would look like packet 0.
void AllocateSoundSepBuffers(SoundSepSocket& s) {
    PacketInfo empty{};
    empty.packetIndex = -1;
    s.receiveBuffer.assign(SoundSepSocket::kPacketBytes, 0);
    s.packetRing.assign(SoundSepSocket::kPacketRingBytes, 0);
    for (int c = 0; c < SoundSepSocket::kChannels; ++c) {
        s.packetInfo[c].assign(SoundSepSocket::kRingBlocks, empty);
        s.channelRing[c].assign(SoundSepSocket::kRingSamples, 0);
        s.renderedLeft[c].assign(SoundSepSocket::kRingSamples, 0);
        s.renderedRight[c].assign(SoundSepSocket::kRingSamples, 0);
        s.ring_ch_reccnt[c] = 0;
    }
    s.workRing.assign(SoundSepSocket::kRingSamples, 0);
    s.headRing.assign(SoundSepSocket::kHeadRingSize, HeadSample{});
    s.headRingIndex = 0;
}

// Call only when no thread of the cycle is running, since the threads work on these vectors
// without a check that they still exist.
void FreeSoundSepBuffers(SoundSepSocket& s) {
    Free(s.receiveBuffer);
    Free(s.packetRing);
    for (int c = 0; c < SoundSepSocket::kChannels; ++c) {
        Free(s.packetInfo[c]);
        Free(s.channelRing[c]);
        Free(s.renderedLeft[c]);
        Free(s.renderedRight[c]);
    }
    Free(s.workRing);
    Free(s.headRing);
}

// Runs cycles until noRestart is set: raising quit alone ends the current cycle and begins another
// with fresh buffers. The body runs at least once, but after an early stop ClearQuitForCycle
// leaves quit at 1 and the wait ends at once. Returns 0 after a stop and -2 when the socket
// library does not start.
int SoundSepSocket::main() {
    CFile debugFile;
    if (debug == 1) {
        const std::string name = "debug-soundsep" + std::to_string(index) + ".txt";
        debugFile.reset(std::fopen(name.c_str(), "w"));
        if (debugFile) {
            const clock::WallTime now = clock::NowWall();
            std::fprintf(debugFile.get(), "soundsepsocket main(%d) started.\n%d\t%03d\n", index,
                         static_cast<int>(now.seconds), now.ms);
        }
    }
    std::FILE* dbg = debugFile.get();
    do {
        running = 0;
        AllocateSoundSepBuffers(*this);
        SetGeometry(*this);
        audioConnected = 0;
        playerRunning = 0;
        // Lets the first START of the new cycle set the period start and open files again.
        started = 0;
        // Until a head line arrives the listener's angle equals the bias, as if the third angle
        // received were 0.
        headAngles[2] = headAngleBias.load();

        if (!soundSepStartSocketLibrary()) {
            std::printf("Error at WSAStartup()\n");
            // No thread has started yet, so freeing the buffers is all the clean-up needed.
            FreeSoundSepBuffers(*this);
            return -2;
        }
        ClearQuitForCycle(*this);
        const bool playerOpen = audioPlayer == 1 && OpenPlayer();
        StartThreads(*this, playerOpen);

        if (dbg != nullptr) {
            std::fprintf(dbg, "[Soundsep] quit: %d\n", quit.load());
            WriteTime(dbg);
        }
        WaitForQuit(*this, dbg);
        if (dbg != nullptr) {
            WriteTime(dbg);
            std::fprintf(dbg, "start closing\n");
        }

        // The threads blocked on a socket wake up and end on quit.
        WakeSoundSepPeer(audio);
        WakeSoundSepPeer(controller);
        WakeSoundSepPeer(headAngle);
        playerRunning = 0;
        std::printf("winsock closed\n");
        std::printf("[soundsep] close handles\n");
        // Has to come before the recorders are closed and the buffers freed, as the threads may
        // use both until they end.
        JoinThreads(*this);
        std::printf("close audio files\n");
        CloseRecorders(*this);
        std::printf("audio files closed\n");
        std::printf("------------------------------------------\n");

        if (playerOpen) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPlayerCloseWaitMs));
            ClosePlayer();
            std::printf("player closed\n");
            if (dbg != nullptr) {
                WriteTime(dbg);
                std::fprintf(dbg, "quit: %d\n", quit.load());
            }
        }
        FreeSoundSepBuffers(*this);
        WriteTime(dbg);
        std::fflush(stdout);
        running = 0;
    } while (noRestart == 0);
    return 0;
}

// Locks each recorder in turn, so the caller must hold none of these locks.
void SoundSepSocket::StartSaving(int mode) {
    if (saveAudioFormat > 0) {
        for (int c = 0; c < channels; ++c) {
            std::lock_guard lock(recorderLocks[c]);
            // A recorder whose files could not be created stays off.
            if (recorders[c].options.format != kRecordNone) OpenSoundSepPeriod(*this, c, mode);
        }
    }
    // Set even when nothing is saved, so later START messages leave the recorders' period start
    // alone.
    started = 1;
}

void SoundSepSocketThread(int n) {
    SoundSepSocket& s = mySoundSepSocket[n];
    // main() returned before clearing or raising quit, so it is raised here to show the module as
    // stopped.
    if (s.main() == -2) {
        ShowUserMessage("[SoundSepSocketThread] Error at WSAStartup()");
        s.quit = 1;
        s.running = 0;
    }
}

// The flags are set before the worker exists, so main() sees them from its first step. An earlier
// run of the same instance must have ended: clearing noRestart and quit under it would cancel its
// stop.
WorkerId StartSoundSepSocket(int n) {
    SoundSepSocket& s = mySoundSepSocket[n];
    s.index = n;
    s.active = 1;
    s.noRestart = 0;
    s.quit = 0;
    s.running = 0;
    return StartWorker(
        "sound separation " + std::to_string(n), [&s] { StopSoundSepSocket(s); },
        [n] { SoundSepSocketThread(n); });
}

// Only raises flags and returns without waiting. main() notices quit at its next 10 ms poll, then
// wakes and joins the threads itself.
void StopSoundSepSocket(SoundSepSocket& s) {
    // noRestart before quit: see ClearQuitForCycle.
    s.noRestart = 1;
    s.quit = 1;
    s.active = 0;
}

}  // namespace kelvora
