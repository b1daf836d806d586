// The array engine's online separation: one beamformer per separation
// channel steered at the target the controller reports for it. Channel s
// serves target s + 1 with myBeamformer[s].
//
//   BlockProcessingThread      sets every channel's beamformer up, then runs
//                              SeparationTick on a 1 ms timer: one hop of the
//                              array input analysed by beamformer 0, whose
//                              spectra the other channels share;
//   SeparationChannelThread(s) finds target s + 1 in the target ring, computes
//                              the weights and writes the separated hop into
//                              the beamformer's output rings.
//
// The tick publishes a hop's spectra through separationCounter; channel s
// publishes its output (and the slot flags) through separatedCounter[s].
// The MVDR inverse of beamformer 0 is written by the tick and read by the
// channels under the state's inverseMutex. One step by hand (tests):
//
//   SetUpSeparation(s, state, 2);
//   while (SeparationTick(s, state)) {}                // every hop that is waiting
//   SeparationChannelRun run; ResetSeparationChannel(s, 0, run);
//   while (SeparationChannelStep(s, state, 0, run)) {} // channel 0 follows
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "online/arraysocket/array_socket.h"

namespace kelvora {

struct Beamformer;

// Hops of background noise the type-1 correlation is estimated from.
constexpr int kNoiseCorrelationHops = 200;
// Frames the type-2 correlation lags behind the newest frame.
constexpr int kOnlineCorrelationLag = 100;
// Steps a channel looks back in the target ring for its target's report.
constexpr int kChannelReportSearch = 50;

// What the separation keeps between ticks and shares with the channels.
struct SeparationState {
    std::atomic<int> ticking{0};  // 1 while a tick runs: a tick that comes meanwhile is skipped
    int noiseHops = kNoiseCorrelationHops;  // m: type-1 hops accumulated; 201 once inverted
    int lastBgmsState = 0;                  // bgmsState the previous tick saw
    std::atomic<int> inversions{0};         // type-1 inversions so far
    // 1 once the beamformers are set up; the channel, sender and saver threads
    // wait for it, and the beamformers are finalised only once every one of
    // them has left (SeparationUser).
    std::atomic<int> ready{0};
    std::atomic<int> activeUsers{0};
    // Beamformer 0's corrInv: the tick writes it, the channels read it (and
    // channels 1..n-1 copy it) under this lock; the version counts changes.
    std::mutex inverseMutex;
    int inverseVersion = 0;
    std::array<int, ArraySocket::kMaxSeparationChannels> copiedVersion{};
};

// The separation's state in the running engine.
extern SeparationState arraySeparation;

// Steps 1 and 2 of the block-processing thread: each of the first `channels`
// beamformers reads its settings beside the program, takes the array rings
// as inputs (all enabled) and the engine's ring length; both output rings
// are zeroed. Resets `state` (type-1 count back to the start).
void SetUpSeparation(ArraySocket& s, SeparationState& state, int channels);

// The timer's work: when no other tick runs, the engine is not stopping, the
// audio is connected and three hops of input wait beyond separationCounter,
// analyses one hop (SeparationHop). True when a hop was processed.
bool SeparationTick(ArraySocket& s, SeparationState& state);

// One hop at separationCounter: cut and analyse with beamformer 0, the
// type-1 noise correlation or the type-2 online average, the spectra copied
// to the other channels, separationCounter moved on by one frame shift.
void SeparationHop(ArraySocket& s, SeparationState& state);

// The ring slot AverageCorrMatricesOnline starts from for the frame in ring
// slot `slot`: kOnlineCorrelationLag frames back, wrapping at the 250 slots.
int OnlineCorrelationSlot(int slot);

// The newest report for target `target` in the target ring, looking back
// from slocWriteIndex - 1 over at most `maxSteps` + 1 items; an item with a
// negative target number, or (with `oldestMs`) one stamped before that
// moment in ms since 1970, ends the search. The steps taken to the report
// (0: the newest item), or -1 when there is none; `report` gets a copy.
int FindTargetReport(const ArraySocket& s, int target, int maxSteps, const int64_t* oldestMs,
                     SlocItem& report);

// Where one channel thread stands.
struct SeparationChannelRun {
    int position = 0;            // output ring position separated up to
    std::FILE* debug = nullptr;  // "debug_beamformer-%d.txt" with [debug] 8
};

// A new audio connection: position and separatedCounter[channel] back to 0.
void ResetSeparationChannel(ArraySocket& s, int channel, SeparationChannelRun& run);

// One hop of channel `channel` when the analysis is a frame shift ahead:
// steer at the target's newest report and write the output ending at the
// next position, or silence without a report (or with range 0). False when
// the channel has to wait.
bool SeparationChannelStep(ArraySocket& s, SeparationState& state, int channel,
                           SeparationChannelRun& run);

// Counts a thread that reads the beamformers while it lives; Ready waits
// until they are set up (false when the engine stops first).
class SeparationUser {
  public:
    explicit SeparationUser(SeparationState& state);
    ~SeparationUser();
    SeparationUser(const SeparationUser&) = delete;
    SeparationUser& operator=(const SeparationUser&) = delete;
    bool Ready(const ArraySocket& s) const;

  private:
    SeparationState& state_;
};

// The thread bodies that StartArraySocket starts; both end on the engine's
// stop request. The block-processing thread finalises the beamformers.
void BlockProcessingThread();
void SeparationChannelThread(int channel);

}  // namespace kelvora
