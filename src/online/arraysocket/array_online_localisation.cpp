/*
 * Localises sound sources in the audio as it arrives and hands each finished block to network
 * clients and result files. The localisation thread copies new ring samples into the array's
 * signals, analyses them frame by frame and, when a block is complete, publishes the number of the
 * next one in soundLocCurrentBlock. The sender and the saver run in threads of their own, each
 * with its own block number that follows the published one round the same ring of results. Both
 * wait on locRunState until the array is prepared, and the results are released after both have
 * left.
 */
#include "online/arraysocket/array_online_localisation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "array/core/mic_array.h"
#include "array/core/sensor_geometry.h"
#include "array/files/soundloc_files.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_socket.h"
#include "online/arraysocket/soundloc_lines.h"
#include "platform/net/socket_send.h"
#include "platform/sys/local_time.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"

namespace kelvora {
namespace {

// With this many separation channels the noise stage runs ahead of the
// localisation and its position is the limit.
constexpr int kSeparationLimitChannels = 2;

bool FollowsNoiseStage(const ArraySocket& s) {
    return s.soundSepChannels >= kSeparationLimitChannels;
}

constexpr auto kIdleWait = std::chrono::microseconds(500);  // the threads' wait for work
constexpr int kSaverWaitMs = 10;                            // the saver's wait for a block
constexpr int kSoundLocData = 2;                            // "[soundloc format]" data
constexpr int kDebugLevelLines = 1;
constexpr int kDebugLevelBlockTimes = 6;

enum ControllerDialect { kHead = 1, kData = 2, kHark = 3 };

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

bool Receiving(const ArraySocket& s) {
    return s.audioConnected.load(std::memory_order_acquire) == 1 && !StopRaised(s);
}

void WaitIdle() {
    std::this_thread::sleep_for(kIdleWait);
}

// "\r<prefix> MM/DD hh:mm" on standard error when the local minute has
// changed since the last line of this kind.
void PrintMinuteLine(const char* prefix, int& lastMinute, bool newline = false) {
    const sys::LocalTime now = sys::NowLocal();
    // Callers start lastMinute at -1, which no minute equals, so the first call prints.
    if (now.minute == lastMinute) return;
    lastMinute = now.minute;
    std::fprintf(stderr, "\r%s %02d/%02d %02d:%02d%s", prefix, now.month, now.day, now.hour,
                 now.minute, newline ? "\n" : "");
}

bool RunsAnalysis(const MicArray& a) {
    return a.locMode == 1 || a.locMode == 3;
}

// The block after `block`, round the ring.
int NextBlock(const MicArray& a, int block) {
    // SoundLocBlockCount is at least 1, so the remainder is always defined. With 5 blocks, 4 is
    // followed by 0.
    return (block + 1) % SoundLocBlockCount(a);
}

void SendToController(const ArraySocket& s, const std::string& line) {
    s.SendToController(line.data(), line.size());
}

// The lines of the controller's dialect for one block.
void SendControllerLines(const ArraySocket& s, const MicArray& a, int block, const SlotStamp& stamp,
                         const std::vector<std::string>& slocm) {
    static int lastMinute = -1;  // the sender is the only caller
    switch (s.controllerFormat) {
        case kHead: {
            // An empty line means no turn for this block, and nothing is sent.
            const std::string turn = MoveHeadLine(a, block);
            if (!turn.empty()) SendToController(s, turn);
            break;
        }
        case kData:
            for (const std::string& line : slocm) SendToController(s, line);
            PrintMinuteLine("[send soundloc]", lastMinute);
            break;
        case kHark:
            for (const std::string& line : HarkLines(a, block, s.sensorId, stamp)) {
                SendToController(s, line);
                if (s.debugLevel == kDebugLevelLines)
                    std::fprintf(stderr, "[HARK] %s", line.c_str());
            }
            break;
        // The control dialect, 4, ends here: such a controller gets no localisation lines.
        default:
            break;
    }
}

// The sender and the saver while they run: the localisation releases the
// array's results only once neither reads them any more.
std::atomic<int> resultReaders{0};

// Counts its thread as a reader for as long as it lives, so the count also falls when the thread
// returns early. Copying is deleted because a copy would be subtracted without having been added.
struct ResultReader {
    ResultReader() { resultReaders.fetch_add(1); }
    ~ResultReader() { resultReaders.fetch_sub(1); }
    ResultReader(const ResultReader&) = delete;
    ResultReader& operator=(const ResultReader&) = delete;
};

// Waits until localisation has been prepared (the array's settings are read)
// or the engine stops; true when it runs.
bool WaitForSoundLoc(const ArraySocket& s, const MicArray& a) {
    while (a.locRunState.load() != 1 && !StopRaised(s)) WaitIdle();
    // The stop request wins: even a prepared array gives false once the engine is stopping.
    return !StopRaised(s);
}

}  // namespace

int SoundLocLimit(const ArraySocket& s) {
    // The acquire load makes the samples written before the counter moved visible to the copy that
    // follows.
    return FollowsNoiseStage(s) ? s.processedCounter.load(std::memory_order_acquire)
                                : s.ringWriteCounter.load(std::memory_order_acquire);
}

// Samples between the localisation position and the limit. In a ring of 16000 with shift 160,
// limit 1000 and position 400 give 600, less the two shifts held back when the raw write position
// is the limit: 280.
int SoundLocAvailable(const ArraySocket& s, int frameShift) {
    int available = SoundLocLimit(s) - s.musicPosition.load(std::memory_order_relaxed);
    if (!FollowsNoiseStage(s)) available -= 2 * frameShift;
    // A difference below minus half the ring means that the limit has wrapped: 100 - 15900 - 320
    // is -16120, which becomes -120. A smaller negative value stays, as the position is then
    // slightly ahead and the step has to wait.
    if (available < -s.ringLength / 2) available += s.ringLength;
    return available;
}

int SoundLocWaitThreshold(int frameLength, int frameShift) {
    // A frame of 512 with a shift of 160 needs 176 samples available.
    return (frameLength - frameShift) / 2;
}

void CopyRingsToSignals(const ArraySocket& s, MicArray& a, int from, int to) {
    if (a.nstotal <= 0 || s.ringLength <= 0) return;
    // The second addition turns a negative remainder positive: from 15900 to 100 in a ring of
    // 16000 is 200 samples. Equal positions copy nothing, so a full lap cannot be told from no new
    // data.
    const int count = ((to - from) % s.ringLength + s.ringLength) % s.ringLength;
    // A negative signal count is raised to 0 before the cast, which would otherwise turn it into a
    // huge channel number.
    const size_t channels = std::min(
        {s.rings.size(), a.signals.size(), static_cast<size_t>(std::max(a.N_arraysignals, 0))});
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<int16_t>& ring = s.rings[c];
        std::vector<int16_t>& signal = a.signals[c];
        // A channel whose buffers are too short is skipped, while the others are still copied.
        if (ring.size() < static_cast<size_t>(s.ringLength) ||
            signal.size() < static_cast<size_t>(a.nstotal))
            continue;
        for (int k = 0; k < count; ++k) {
            const int p = ((from + k) % s.ringLength + s.ringLength) % s.ringLength;
            // PrepareOnlineSoundLoc makes nstotal equal to the ring length, so a sample then keeps
            // its ring index in the signal.
            signal[static_cast<size_t>(p % a.nstotal)] = ring[static_cast<size_t>(p)];
        }
    }
}

}  // namespace kelvora

namespace kelvora {

int SoundLocBlockCount(const MicArray& a) {
    // A remainder shorter than a block is dropped: 16000 samples in blocks of 3000 give 5. A block
    // length of 0 gives 1 instead of a division by zero.
    const int blocks = a.BLOCK_LENGTH > 0 ? a.nstotal / a.BLOCK_LENGTH : 0;
    return blocks > 0 ? blocks : 1;
}

int PrepareOnlineSoundLoc(ArraySocket& s, MicArray& a) {
    a.N_arraysignals = s.Sock_NChannels;
    for (int& enabled : a.channelEnabled) enabled = 1;
    a.InitSoundLoc(sys::ProgramDir());
    // The settings name the geometry's sensors; only the received ones exist.
    if (s.Sock_NChannels < a.N_SENSORS) a.N_SENSORS = s.Sock_NChannels;
    // The signals span exactly one ring, so a block number stands for a fixed stretch of it.
    a.nstotal = s.ringLength;
    std::fprintf(stderr, "nstotal = %d BLOCK_LENGTH = %d N_arraysignals = %d N_SENSORS = %d\n",
                 a.nstotal, a.BLOCK_LENGTH, a.N_arraysignals, a.N_SENSORS);
    const int result = a.AllocSoundLocResults();
    // Set even when the allocation failed, so that the sender and the saver leave their wait. No
    // block is published in that case and they stay idle until the stop.
    a.locRunState = 1;
    return result;
}

void ResetOnlineSoundLoc(ArraySocket& s, MicArray& a, SoundLocProgress& p) {
    p = SoundLocProgress{};
    a.frameInBlock = 0;
    a.framesSkipped = 0;
    s.musicPosition = 0;
    // The sender and the saver also start each connection at block 0, so they wait until the first
    // block is done.
    s.soundLocCurrentBlock.store(0, std::memory_order_release);
}

bool OnlineSoundLocStep(ArraySocket& s, MicArray& a, SoundLocProgress& p) {
    // A frame shift or ring length of zero would stall the position or divide by zero below. False
    // makes the caller wait instead.
    if (a.frameShift <= 0 || a.framesPerBlock <= 0 || s.ringLength <= 0) return false;
    if (SoundLocAvailable(s, a.frameShift) < SoundLocWaitThreshold(a.frameLength, a.frameShift))
        return false;
    // Read once, because the writer moves on during the copy. The same value ends this copy and
    // starts the next, so no sample is left out between them.
    const int limit = SoundLocLimit(s);
    CopyRingsToSignals(s, a, p.copied, limit);
    p.copied = limit;
    a.CutFrame(p.frame, p.block, a.nstotal);
    s.musicPosition =
        (s.musicPosition.load(std::memory_order_relaxed) + a.frameShift) % s.ringLength;
    // In the other modes frames are still cut and counted, so blocks complete at the same pace.
    if (RunsAnalysis(a)) a.AnalyzeFrame(a.frameBuf);
    // True reports progress, not a finished block, and the caller goes on to the next frame
    // without waiting.
    if (++p.frame < a.framesPerBlock) return true;

    static int lastMinute = -1;  // the localisation thread is the only caller
    a.LocalizeBlockAt(p.block);
    onlineSoundLocBlock = p.block;
    PrintMinuteLine("[online sound loc]", lastMinute);
    if (s.debugLevel == kDebugLevelBlockTimes) {
        const clock::WallTime now = clock::NowWall();
        std::fprintf(stderr, "\r%lld.%03d\n", static_cast<long long>(now.seconds), now.ms);
    }
    p.frame = 0;
    p.block = NextBlock(a, p.block);
    // This store comes after LocalizeBlockAt has run. Its release pairs with the acquire loads of
    // the sender and the saver, so they see the finished results of the blocks before this number.
    s.soundLocCurrentBlock.store(p.block, std::memory_order_release);
    return true;
}

void SendSoundLocBlock(const ArraySocket& s, const MicArray& a, int block, clock::WallTime now) {
    const SlotStamp stamp = SlotStampOf(s, BlockFirstSlot(block, a.BLOCK_LENGTH));
    // The latency counts from the first slot of the block, so it includes the length of the block
    // itself.
    const int latency = LatencyMs(stamp, static_cast<int>(now.seconds), now.ms);
    // Built once and used twice: for the localisation clients and for a controller of the data
    // dialect.
    const std::vector<std::string> lines = SlocmLines(a, block, s.sensorId, stamp, latency);
    if (s.soundLocFormat == kSoundLocData && s.soundLocClients.Count() > 0) {
        for (const std::string& line : lines) {
            s.soundLocClients.SendToAll(line.data(), line.size());
            if (s.debugLevel == kDebugLevelLines) std::printf("%s", line.c_str());
        }
    }
    if (s.controllerConnected.load() == 1) SendControllerLines(s, a, block, stamp, lines);
}

void SaveSoundLocBlock(ArraySocket& s, MicArray& a, SoundLocResultFiles& files, int block) {
    ArrayFileSet& audio = s.audioFiles;
    if (s.recordingActive.load() != 1 || audio.paramFormat == 0) return;
    std::string base;
    {
        // The lock covers just the copy of the name, so it is not held while files are opened and
        // written.
        std::lock_guard lock(audio.periodMutex);
        base = audio.files.fileBase;
    }
    // Without audio files the recording's periods have no file base of their
    // own: a START during the recording (interval -1), or a recording that
    // has none yet, names the next results.
    const bool savesAudio = audio.files.options.format != 0;
    // The order of the tests matters: the exchange uses up the restart request, and it is reached
    // only without audio files and with interval -1. Otherwise the request stays up.
    if (!savesAudio &&
        ((audio.saveInterval == -1 && s.periodRestartRequest.exchange(0) == 1) || base.empty()))
        base = RenewArrayFileBase(audio, 1);
    // The check comes before the write, so a block that starts a new period goes into the new
    // files.
    if (ResultFilesDue(files, audio.saveInterval, a.BLOCK_LENGTH, s.sampleRate, base))
        OpenResultFiles(a, files, base, audio.paramFormat);
    WriteResultBlock(a, files, block);
}

void OnlineSoundLocThread() {
    ArraySocket& s = *myArraySocket;
    MicArray& a = myMicArray[0];
    // Without result rows every block would only report that it has none.
    const bool localises = PrepareOnlineSoundLoc(s, a) == 0;
    if (!localises) std::fprintf(stderr, "[online sound loc] no results: nothing is localised\n");
    int lastMinute = -1;
    while (!StopRaised(s)) {
        SoundLocProgress p;
        // This repeats while no audio arrives, so a connection starts at frame 0 of block 0 with
        // nothing copied.
        ResetOnlineSoundLoc(s, a, p);
        PrintMinuteLine("[online sound loc (start)]", lastMinute, Receiving(s));
        {
            const RingPass pass(s);
            // Without results the loop is skipped, but the thread stays until the stop because the
            // release below is its task.
            while (localises && pass.Active() && Receiving(s))
                if (!OnlineSoundLocStep(s, a, p)) WaitIdle();
        }
        WaitIdle();
    }
    // The stop request is up: the sender and the saver are leaving.
    while (resultReaders.load() > 0) WaitIdle();
    a.locRunState = 0;
    a.DeleteSoundLocParams();
    a.FinalizeSoundLoc();
    // The engine's run ends with its localisation.
    s.engineRunning = 0;
    arrayEngineRunning = 0;
}

void SoundLocSenderThread() {
    ArraySocket& s = *myArraySocket;
    const MicArray& a = myMicArray[0];
    // Created before the wait, so the thread already counts as a reader while the array is being
    // prepared.
    const ResultReader reading;
    if (!WaitForSoundLoc(s, a)) return;
    while (!StopRaised(s)) {
        for (int n = 0; Receiving(s);) {
            // The published number is the block in progress. With 3 published and n at 1, blocks 1
            // and 2 are sent without a pause, then the thread waits.
            if (n == s.soundLocCurrentBlock.load(std::memory_order_acquire)) {
                WaitIdle();
                continue;
            }
            SendSoundLocBlock(s, a, n, clock::NowWall());
            n = NextBlock(a, n);
        }
        WaitIdle();
    }
}

void SoundLocResultSaverThread() {
    ArraySocket& s = *myArraySocket;
    MicArray& a = myMicArray[0];
    const ResultReader reading;
    if (!WaitForSoundLoc(s, a)) return;
    // The folders are made once, after the array's settings have been read and before any block
    // can be saved.
    if (s.audioFiles.paramFormat != 0)
        MakeResultFolders(a, s.resultParamDir, ResultName(s.arrayNumber));
    SoundLocResultFiles files;
    while (!StopRaised(s)) {
        for (int n = 0; Receiving(s);) {
            if (n == s.soundLocCurrentBlock.load(std::memory_order_acquire)) {
                sys::SleepMs(kSaverWaitMs);
                continue;
            }
            SaveSoundLocBlock(s, a, files, n);
            n = NextBlock(a, n);
        }
        // Closed when the connection ends, so the results of the next one do not continue in the
        // same open files.
        CloseResultFiles(files);
        WaitIdle();
    }
    CloseResultFiles(files);
}

}  // namespace kelvora
