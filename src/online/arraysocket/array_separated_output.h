// Where the separated audio leaves the array engine:
//
//   SeparatedAudioSenderThread      a 1 ms timer whose tick sends each
//                                   separation channel's newest 10 ms to the
//                                   separated-audio clients ("data" packets of
//                                   358 bytes, or the "julius" stream of
//                                   channel 0);
//   SeparatedOutputSaverThread(s)   writes channel s's two output rings to its
//                                   two recording-file sets while a recording
//                                   runs, period by period.
//
// The sender of channel s reads myBeamformer[s].outRing behind
// separatedCounter[s] (or, with send mode 0, the first array ring behind
// ringWriteCounter) from the beamformer's sendPosition, which only the tick
// moves. One tick by hand (tests):
//
//   SeparatedSenderState state;
//   SeparatedSenderTick(s, state, clock::NowWall());
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "online/arraysocket/array_socket.h"
#include "platform/clock/clock.h"

namespace kelvora {

// "[soundsep send format]" codes.
constexpr int kSoundSepSendData = 10;
constexpr int kSoundSepSendJulius = 7;

constexpr int kSeparatedPacketBytes = 358;  // one "data" packet
constexpr int kJuliusHopBytes = 320;        // one "julius" hop after its length word

// The "data" packet of one 10 ms hop: the target's report, the slot's time
// stamp and counter, slotHeld and 160 samples, little-endian.
struct SeparatedHop {
    int32_t seconds = 0;  // the slot's time stamp
    int16_t millis = 0;
    int32_t counter = 0;  // the slot's packet counter
    int16_t slotHeld = 0;
    const int16_t* samples = nullptr;  // 160
};
std::string SeparatedDataPacket(const SlocItem& report, const SeparatedHop& hop);

// What the sender keeps between ticks.
struct SeparatedSenderState {
    std::atomic<int> ticking{0};  // 1 while a tick runs: a tick that comes meanwhile is skipped
    int64_t noticeMinute = -1;    // the minute of the last "[send soundsep]" notice
};

// One tick: for each separation channel with a hop waiting beyond its send
// position, one hop is sent (or passed over). False when another tick runs
// or nothing was waiting.
bool SeparatedSenderTick(ArraySocket& s, SeparatedSenderState& state, clock::WallTime now);

// The 160 samples of `ring` (`length` samples) from `position`, wrapping.
void CopyRingHop(const int16_t* ring, int length, int position, int16_t* out);

// Where one saver thread stands in its channel's two output rings.
struct SeparatedSaverRun {
    std::array<int, 2> position{};  // first and second output
};

// Both positions at separatedCounter[channel] (a recording begins).
void ResetSeparatedSaver(const ArraySocket& s, int channel, SeparatedSaverRun& run);

// One pass of the saver: each of the channel's two sets whose format is set
// writes the next 160 samples once 320 lie waiting, beginning a new period
// first when the slot's time stamp has reached the set's next period
// boundary. False when nothing was written.
bool SeparatedSaverStep(ArraySocket& s, int channel, SeparatedSaverRun& run);

// The next period boundary of a set that started at `startSeconds` with an
// interval of `intervalMs`: the next multiple of the interval (in whole
// seconds) after the start.
int64_t NextPeriodBoundary(int64_t startSeconds, int intervalMs);

// The thread bodies that StartArraySocket starts; they end on the engine's
// stop request.
void SeparatedAudioSenderThread();
void SeparatedOutputSaverThread(int channel);

}  // namespace kelvora
