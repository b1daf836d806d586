// The array engine's online separation: the block-processing thread with its
// 1 ms tick, and the per-channel threads that steer a beamformer at their
// target.
#include "online/arraysocket/array_separation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <numbers>
#include <string>
#include <thread>

#include "array/core/beamformer.h"
#include "platform/clock/clock.h"
#include "platform/sys/process.h"
#include "platform/sys/program_dir.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

// Separates up to one target per beamformer from the ring audio in two linked stages. A timer tick
// analyses each new hop once in beamformer 0, keeps the noise inverse current, copies the spectra
// to the other beamformers and then advances separationCounter. Each channel thread follows that
// counter, steers its own beamformer by the latest report for its target, writes sound or silence
// to the output rings and advances separatedCounter for the sender and savers. The beamformers
// must be set up before ready becomes 1, and they are finalised after the timer has stopped and
// activeUsers is back to 0.
SeparationState arraySeparation;

namespace {

constexpr int kStopPollMs = 100;      // the block-processing thread's wait for the stop
constexpr int kFinalizeWaitMs = 500;  // the channels leave the beamformers
constexpr int kTimerPeriodMs = 1;     // one hop at most per millisecond
constexpr int kWaitingHops = 3;       // hops of input a tick needs waiting
constexpr int kDebugBeamformer = 8;   // "[debug]" level of "debug_beamformer-%d.txt"
constexpr auto kChannelIdle = std::chrono::microseconds(500);

bool StopRaised(const ArraySocket& s) {
    return s.stopRequest.load(std::memory_order_acquire) != 0;
}

bool AudioConnected(const ArraySocket& s) {
    return s.audioConnected.load(std::memory_order_acquire) == 1;
}

// The smallest of the three counts keeps an input number valid for both s.rings and b.inputs, even
// when the configured channel count is larger than the rings that exist.
int ArrayInputs(const ArraySocket& s) {
    return std::min({s.Sock_NChannels, static_cast<int>(s.rings.size()), kBeamformerInputs});
}

// The array rings as inputs 0 .. n-1, followed by the player rings as the
// reference channels of the analysis.
void AttachRings(ArraySocket& s, Beamformer& b) {
    // Players get what the array leaves free: with 8 array rings and 2 player rings, inputs 0 to 7
    // are the array, 8 and 9 the players, and the rest are null. The pointers refer straight into
    // the ring vectors, so they hold no longer than that storage does.
    const int n = ArrayInputs(s);
    const int extra = std::min(static_cast<int>(s.playerRings.size()), kBeamformerInputs - n);
    for (int c = 0; c < kBeamformerInputs; ++c) {
        b.inputs[c] = c < n           ? s.rings[static_cast<size_t>(c)].data()
                      : c < n + extra ? s.playerRings[static_cast<size_t>(c - n)].data()
                                      : nullptr;
    }
}

// The array channels enabled, the others not; set once, since the channel
// threads read the flags.
void EnableArrayInputs(const ArraySocket& s, Beamformer& b) {
    // Player inputs stay disabled although they are attached, so the noise correlation does not
    // count them as sensors.
    const int n = ArrayInputs(s);
    for (int c = 0; c < kBeamformerInputs; ++c) b.inputEnabled[c] = c < n ? 1 : 0;
}

// --- Type-1 noise correlation ---

void ClearCorrelation(Beamformer& b) {
    for (int k = 0; k < b.Bins(); ++k)
        linalg::FillComplexMatrix(b.corr[static_cast<size_t>(k)], 0.0, 0.0);
}

// R_b += x x^H for every bin of the current frame's spectra (disabled
// sensors count as 0).
void AddFrameCorrelation(Beamformer& b) {
    // The bound protects the two stack arrays, which have room for kMaxArraySensors values.
    const int n = std::min(b.N_sensors, kMaxArraySensors);
    double xr[kMaxArraySensors], xi[kMaxArraySensors];
    for (int k = 0; k < b.Bins(); ++k) {
        for (int i = 0; i < n; ++i) {
            const bool used = b.inputEnabled[i] != 0;  // n <= 16 < 32 inputs
            xr[i] = used ? b.specRe[i][k] : 0.0;
            xi[i] = used ? b.specIm[i][k] : 0.0;
        }
        linalg::Matrix& R = b.corr[static_cast<size_t>(k)];
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // This is x_i times the conjugate of x_j; the matrices count from 1 and the
                // spectra from 0. For x_0 = 1+2i and x_1 = 3+4i, element [1][2] gains 11+2i and
                // [2][1] gains 11-2i, so R stays Hermitian.
                R.re[i + 1][j + 1] += xr[i] * xr[j] + xi[i] * xi[j];
                R.im[i + 1][j + 1] += xi[i] * xr[j] - xr[i] * xi[j];
            }
        }
    }
}

// The average of the accumulated frames, inverted per bin into corrInv
// (a complex inverse: the matrices are Hermitian, not real).
void InvertNoiseCorrelation(Beamformer& b, int frames) {
    // The frame count must not be 0. The scaling is done in place, so afterwards corr holds the
    // average and no longer the sum: 200 frames give a factor of 0.005.
    const double scale = 1.0 / frames;
    for (int k = 0; k < b.Bins(); ++k) {
        linalg::Matrix& R = b.corr[static_cast<size_t>(k)];
        for (int i = 1; i <= R.rows; ++i) {
            for (int j = 1; j <= R.cols; ++j) {
                R.re[i][j] *= scale;
                R.im[i][j] *= scale;
            }
        }
        InvertHermitian(R, b.corrInv[static_cast<size_t>(k)], b.inverseWork);
    }
}

// Step 3 of a hop: the background-noise correlation of beamformer 0, 200
// hops from the start and from each 0 -> 1 change of bgmsState, then one
// inversion.
void UpdateNoiseCorrelation(ArraySocket& s, SeparationState& state, Beamformer& b0) {
    const int bgms = s.bgmsState.load(std::memory_order_acquire);
    const int last = state.lastBgmsState;
    // The state is stored before the type is checked, so a change that comes while another type is
    // in use is used up and does not trigger an estimate later.
    state.lastBgmsState = bgms;
    if (b0.type != kMvdr) {
        // Parks the counter at its limit: a later switch to kMvdr then waits for the next 0 -> 1
        // change before it estimates.
        state.noiseHops = kNoiseCorrelationHops;
        return;
    }
    // A change in the middle of an estimate also restarts it: at hop 120 the count falls back to 0
    // and the frames gathered so far are cleared.
    if (last == 0 && bgms == 1) state.noiseHops = 0;
    if (state.noiseHops >= kNoiseCorrelationHops) return;
    // A new estimate starts from nothing, not from the previous average.
    if (state.noiseHops == 0) ClearCorrelation(b0);
    AddFrameCorrelation(b0);
    // The count is raised before the test, so the hop that brings it from 199 to 200 adds its
    // frame and goes on to the inversion itself.
    if (++state.noiseHops < kNoiseCorrelationHops) return;
    // Channel threads read this inverse under the same mutex in ComputeWeights. Changing the
    // matrices and the version in one locked section keeps them from copying a half-written
    // inverse or missing a new one.
    std::lock_guard lock(state.inverseMutex);
    InvertNoiseCorrelation(b0, kNoiseCorrelationHops);
    ++state.inverseVersion;
    state.inversions.fetch_add(1);
    state.noiseHops = kNoiseCorrelationHops + 1;
}

// Step 5: the new ring slot of beamformer 0 goes to the other channels.
void ShareSpectra(int channels, int slot) {
    const Beamformer& b0 = myBeamformer[0];
    const size_t first = b0.RingIndex(0, 0, slot);
    // The slot is copied as one run of bins times sensors; 257 bins and 8 sensors would make 2056
    // values in each of the two rings.
    const size_t count = static_cast<size_t>(b0.Bins()) * b0.N_sensors;
    for (int c = 1; c < channels; ++c) {
        Beamformer& b = myBeamformer[c];
        // The index worked out from beamformer 0 fits just those rings that have the same sensor
        // count and NFFT; a beamformer that differs is skipped and gets no spectra.
        if (!b.Allocated() || b.N_sensors != b0.N_sensors || b.NFFT != b0.NFFT) continue;
        std::copy_n(b0.ringRe.begin() + first, count, b.ringRe.begin() + first);
        std::copy_n(b0.ringIm.begin() + first, count, b.ringIm.begin() + first);
        b.SlotWritten(slot);
    }
}

int SeparationChannels(const ArraySocket& s) {
    return std::clamp(s.soundSepChannels, 0, ArraySocket::kMaxSeparationChannels);
}

// --- Channels ---

void CopyMatrix(const linalg::Matrix& from, linalg::Matrix& to) {
    // Rows and columns count from 1, hence the + 1 on both pointers. When the sizes differ, the
    // common part is copied and the rest of the target keeps its values.
    for (int i = 1; i <= std::min(from.rows, to.rows); ++i) {
        std::copy_n(from.re[i] + 1, std::min(from.cols, to.cols), to.re[i] + 1);
        std::copy_n(from.im[i] + 1, std::min(from.cols, to.cols), to.im[i] + 1);
    }
}

// Weights for the beamformer's target: delay-and-sum, or MVDR from
// beamformer 0's inverse (every channel listens to the same array in the
// same noise), which channels 1 .. n-1 copy when it has changed.
void ComputeWeights(SeparationState& state, int channel, Beamformer& b) {
    if (b.type == kDelayAndSum) {
        b.ComputeDsWeights(b.targetAzimuth, b.targetElevation, b.targetRange);
        return;
    }
    // The lock is held through the weight computation as well, because channel 0 works directly on
    // the inverse that the tick may replace.
    std::lock_guard lock(state.inverseMutex);
    int& copied = state.copiedVersion[static_cast<size_t>(channel)];
    // Versions are compared for inequality, so a channel that fell from version 5 to 8 behind
    // catches up with one copy. Both start at 0, which means nothing is copied before the first
    // inversion.
    if (channel != 0 && copied != state.inverseVersion) {
        const Beamformer& b0 = myBeamformer[0];
        for (int k = 0; k < std::min(b.Bins(), b0.Bins()); ++k)
            CopyMatrix(b0.corrInv[static_cast<size_t>(k)], b.corrInv[static_cast<size_t>(k)]);
        copied = state.inverseVersion;
    }
    b.ComputeMvdrWeights(b.targetAzimuth, b.targetElevation, b.targetRange);
}

// Sets the slot flag of the output ending at `out`.
void MarkSlot(ArraySocket& s, int channel, int out, uint8_t present) {
    auto& flags = s.separatedSlotFlags;
    if (static_cast<size_t>(channel) >= flags.size()) return;
    // With hops of 160 samples, out = 1600 gives slot 10. The store may be relaxed because readers
    // learn of the output through the release store of separatedCounter that follows.
    const size_t slot = static_cast<size_t>(out / ArraySocket::kHopSamples);
    if (slot >= flags[static_cast<size_t>(channel)].size()) return;
    std::atomic_ref<uint8_t>(flags[static_cast<size_t>(channel)][slot])
        .store(present, std::memory_order_relaxed);
}

// Zeroes both outputs from one frame shift before `out` to one after it:
// the hop itself and the half that the next frame would add to.
void SilenceHop(Beamformer& b, int out) {
    // With a shift of 160 and out = 480 this clears positions 320 to 639; near the ring's start
    // the negative offsets wrap to its end.
    const int shift = b.frameShift;
    for (int i = -shift; i < shift; ++i) {
        const auto p = static_cast<size_t>(Wrap(out + i, b.ringLength));
        b.outRing[p] = 0;
        b.auxRing[p] = 0;
    }
}

// The second output carries the same separated samples as the first.
void CopyHopToAux(Beamformer& b, int out) {
    // Copying stops before `out`: the samples from there on are still waiting for the next frame's
    // overlap.
    for (int i = -b.frameShift; i < 0; ++i) {
        const auto p = static_cast<size_t>(Wrap(out + i, b.ringLength));
        b.auxRing[p] = b.outRing[p];
    }
}

void WriteDebugHeader(std::FILE* f, const ArraySocket& s, const Beamformer& b) {
    std::fprintf(f, "sep_id = %d\n", b.sep_id);
    std::fprintf(f, "%s\n", b.folder.c_str());
    std::fprintf(f, "%s\n", sys::ProgramDir().c_str());
    std::fprintf(f, "nstotal=%d\n", b.ringLength);
    std::fprintf(f, "NFFT=%d\n", b.NFFT);
    std::fprintf(f, "FrameShift = %d\n", b.frameShift);
    std::fprintf(f, "n channels=%d\n", s.Sock_NChannels);
    std::fprintf(f, "soundsep gain=%.2f\n", 1.0);
    std::fprintf(f, "sensor file=%s\n", b.geometryName.c_str());
    std::fprintf(f, "soundsep gain=%.2f\n", b.targetGain);
    std::fflush(f);
}

void WriteDebugLine(std::FILE* f, const ArraySocket& s, int channel, const Beamformer& b, int out) {
    const size_t slot = static_cast<size_t>(out / ArraySocket::kHopSamples);
    const clock::WallTime now = clock::NowWall();
    // Wall clock minus the slot's stamp, in ms: 100 s 20 ms against 99 s 980 ms gives 1000 + 20 -
    // 980 = 40. A slot outside the table gives 0.
    const int64_t latency =
        slot < s.slotSeconds.size()
            ? (now.seconds - s.slotSeconds[slot]) * 1000 + now.ms - s.slotMillis[slot]
            : 0;
    const linalg::Matrix& w = b.type == kDelayAndSum ? b.dsWeights : b.mvdrWeights;
    const double weight = w.rows > 0 && w.cols > 1 ? w.re[1][2] : 0.0;
    const int input = s.rings.empty() ? 0 : s.rings[0][static_cast<size_t>(out)];
    std::fprintf(f, "%d\t%d\t%d\t%d\t%.2f\t%.2f\t%.2f\t%d\t%d\t%.2f\t%d\n",
                 static_cast<int>(latency), out, channel, b.outRing[static_cast<size_t>(out)],
                 b.targetAzimuth, b.targetElevation, b.targetRange, out, input, weight, b.type);
}

}  // namespace

// The user is counted from construction, before it waits in Ready, so finalisation also waits for
// a thread that has not yet touched a beamformer.
SeparationUser::SeparationUser(SeparationState& state) : state_(state) {
    state_.activeUsers.fetch_add(1);
}

SeparationUser::~SeparationUser() {
    // The release pairs with the acquire load in BlockProcessingThread, so the thread's last
    // beamformer accesses come before the finalising.
    state_.activeUsers.fetch_sub(1, std::memory_order_release);
}

bool SeparationUser::Ready(const ArraySocket& s) const {
    // The beamformers are set up by the block-processing thread, started last.
    while (!StopRaised(s)) {
        // Acquire pairs with the store made after SetUpSeparation, so a true result means the
        // set-up beamformers are visible to the caller. A stop request ends the wait with false.
        if (state_.ready.load(std::memory_order_acquire) == 1) return true;
        std::this_thread::sleep_for(kChannelIdle);
    }
    return false;
}

// Steps back by the lag round the spectral ring. With a lag of 20 and 64 slots, slot 5 would give
// -15 + 64 = 49. One addition is enough as long as the lag is no longer than the ring.
int OnlineCorrelationSlot(int slot) {
    const int first = slot - kOnlineCorrelationLag;
    return first < 0 ? first + kSpectralRingFrames : first;
}

void SetUpSeparation(ArraySocket& s, SeparationState& state, int channels) {
    channels = std::clamp(channels, 0, ArraySocket::kMaxSeparationChannels);
    for (int c = 0; c < channels; ++c) {
        Beamformer& b = myBeamformer[c];
        b.folder = sys::ProgramDir();
        // StartArraySocket has set it already (and others may read it).
        if (b.ringLength != s.ringLength) b.ringLength = s.ringLength;
        b.InitSoundSeparation();
        AttachRings(s, b);
        EnableArrayInputs(s, b);
        std::fill(b.outRing.begin(), b.outRing.end(), int16_t{0});
        std::fill(b.auxRing.begin(), b.auxRing.end(), int16_t{0});
    }
    // Starting from 0 lets the first noise estimate begin with the first hop, without waiting for
    // a change of bgmsState.
    state.noiseHops = 0;
    state.lastBgmsState = 0;
    state.inversions = 0;
    std::lock_guard lock(state.inverseMutex);
    state.inverseVersion = 0;
    state.copiedVersion.fill(0);
}

void SeparationHop(ArraySocket& s, SeparationState& state) {
    Beamformer& b0 = myBeamformer[0];
    const int p = s.separationCounter.load(std::memory_order_relaxed);
    AttachRings(s, b0);
    const int q = Wrap(p + b0.frameShift, s.ringLength);
    b0.CutArrayFrames(q, ArrayInputs(s) + s.playerChannels);
    b0.AnalyzeArrayBlock(q, s.soundSepSendMode.load(std::memory_order_relaxed), s.playerChannels);
    const int slot = b0.SlotOf(q);
    UpdateNoiseCorrelation(s, state, b0);
    if (b0.type == kMvdrOnline) {
        // For this type the version rises on each hop, so the MVDR channels take a fresh copy of
        // the inverse each time they find it changed.
        std::lock_guard lock(state.inverseMutex);
        b0.AverageCorrMatricesOnline(OnlineCorrelationSlot(slot));
        ++state.inverseVersion;
    }
    ShareSpectra(SeparationChannels(s), slot);
    // Published last: a channel thread that sees q may read the slot's spectra at once, so the
    // analysis and the sharing have to be complete by then.
    s.separationCounter.store(q, std::memory_order_release);
}

bool SeparationTick(ArraySocket& s, SeparationState& state) {
    int idle = 0;
    // A tick that finds another still running gives up instead of waiting. Its audio stays in the
    // ring for later ticks, and the acquire and release on this flag hand the plain counters in
    // the state from one tick to the next.
    if (!state.ticking.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return false;
    bool hop = false;
    const Beamformer& b0 = myBeamformer[0];
    const RingPass pass(s);
    if (!StopRaised(s) && pass.Active() && b0.Allocated() && b0.frameShift > 0 &&
        s.ringLength > 0) {
        // Wrapping keeps the distance right across the ring's end: in a ring of 16000, write
        // position 320 and separation position 15840 leave 480 samples, which is just enough for
        // one hop at a shift of 160.
        const int waiting = Wrap(s.ringWriteCounter.load(std::memory_order_acquire) -
                                     s.separationCounter.load(std::memory_order_relaxed),
                                 s.ringLength);
        if (waiting >= kWaitingHops * b0.frameShift) {
            SeparationHop(s, state);
            hop = true;
        }
    }
    state.ticking.store(0, std::memory_order_release);
    return hop;
}

// Walks back from the newest item and returns how many steps it took, 0 for the newest, or -1. The
// report is filled in on success alone. A maxSteps of 49 looks at 50 items at most.
int FindTargetReport(const ArraySocket& s, int target, int maxSteps, const int64_t* oldestMs,
                     SlocItem& report) {
    if (s.slocItems.size() != ArraySocket::kSlocItems) return -1;
    int index = s.slocWriteIndex.load(std::memory_order_acquire);
    for (int step = 0;; ++step) {
        index = Wrap(index - 1, ArraySocket::kSlocItems);
        const SlocItem& item = s.slocItems[static_cast<size_t>(index)];
        // Age is tested before the target number, so a match that is too old is refused. Stopping
        // here relies on the items lying in time order; a null oldestMs sets no age limit.
        if (oldestMs != nullptr && int64_t{item.timeSec} * 1000 + item.timeMs < *oldestMs)
            return -1;
        if (item.targetNumber == target) {
            report = item;
            return step;
        }
        // A negative target number ends the search, as does the step limit, which is tested after
        // the match so that the last permitted item still counts.
        if (item.targetNumber < 0 || step >= maxSteps) return -1;
    }
}

void ResetSeparationChannel(ArraySocket& s, int channel, SeparationChannelRun& run) {
    run.position = 0;
    s.separatedCounter[static_cast<size_t>(channel)].store(0, std::memory_order_release);
}

bool SeparationChannelStep(ArraySocket& s, SeparationState& state, int channel,
                           SeparationChannelRun& run) {
    Beamformer& b = myBeamformer[channel];
    const int shift = b.frameShift;
    // Acquire pairs with the store at the end of SeparationHop and makes the spectra up to this
    // position readable.
    const int analysed = s.separationCounter.load(std::memory_order_acquire);
    if (!b.Allocated() || shift <= 0 || Wrap(analysed - run.position, s.ringLength) < shift)
        return false;
    const int out = Wrap(run.position + shift, s.ringLength);

    SlocItem report;
    // Range 0 stands for no target: it stays 0 when no report is found and leads to the silent
    // branch below.
    float range = 0.0f;
    if (FindTargetReport(s, channel + 1, kChannelReportSearch, nullptr, report) >= 0) {
        // Report angles are in tenths of a degree, so 900 becomes pi/2; a rangeMm of 1500 becomes
        // 1.5.
        b.targetAzimuth = static_cast<float>(report.azimuth / 1800.0 * std::numbers::pi);
        b.targetElevation = static_cast<float>(report.elevation / 1800.0 * std::numbers::pi);
        range = static_cast<float>(report.rangeMm / 1000.0);  // m
    }
    b.targetRange = range;

    if (range > 0.0f) {
        ComputeWeights(state, channel, b);
        b.ApplyBeamformer(out, b.outRing.data(), b.rangeNormalization == 1 ? range : 1.0f);
        CopyHopToAux(b, out);
        MarkSlot(s, channel, out, 1);
    } else {
        SilenceHop(b, out);
        MarkSlot(s, channel, out, 0);
    }
    // The sender and savers read up to this counter, so it moves after both rings and the slot
    // flag are written, for silent hops too.
    s.separatedCounter[static_cast<size_t>(channel)].store(out, std::memory_order_release);
    if (run.debug != nullptr && range > 0.0f) WriteDebugLine(run.debug, s, channel, b, out);
    run.position = out;
    return true;
}

void BlockProcessingThread() {
    ArraySocket& s = *myArraySocket;
    SeparationState& state = arraySeparation;
    // Taken once, so the same beamformers are set up and finalised even if the setting changes in
    // between.
    const int channels = SeparationChannels(s);
    SetUpSeparation(s, state, channels);
    state.ready.store(1, std::memory_order_release);

    int timer = 0;
    if (timer::MinimumResolutionMs() < 1) {
        std::fprintf(stderr, "[ArraySocket] no timer resolution: no separation\n");
    } else {
        timer = timer::Start(kTimerPeriodMs, [&s, &st = state] { SeparationTick(s, st); });
        if (timer == 0) std::fprintf(stderr, "[ArraySocket] separation timer did not start\n");
    }
    while (!StopRaised(s)) sys::SleepMs(kStopPollMs);
    // The tick works on the beamformers, so its timer is stopped before they are finalised.
    timer::Stop(timer);

    sys::SleepMs(kFinalizeWaitMs);
    state.ready.store(0, std::memory_order_release);
    while (state.activeUsers.load(std::memory_order_acquire) > 0) sys::SleepMs(1);
    std::printf("finalize beamformer.\n");
    for (int c = 0; c < channels; ++c) myBeamformer[c].FinalizeBeamformer();
    std::printf("beamformer finalized. \n");
    std::fflush(stdout);
}

void SeparationChannelThread(int channel) {
    ArraySocket& s = *myArraySocket;
    SeparationState& state = arraySeparation;
    // Declared ahead of the rest so that it is destroyed last, after `running` is cleared and the
    // debug file closed.
    const SeparationUser user(state);
    if (!user.Ready(s)) return;
    Beamformer& b = myBeamformer[channel];
    SeparationChannelRun run;
    if (s.debugLevel == kDebugBeamformer) {
        const std::string name = "debug_beamformer-" + std::to_string(channel) + ".txt";
        run.debug = std::fopen(name.c_str(), "a");
        if (run.debug != nullptr) WriteDebugHeader(run.debug, s, b);
    }
    b.running = 1;
    while (!StopRaised(s)) {
        if (AudioConnected(s)) {
            // Each connection starts again from position 0; the inner loop then runs until the
            // pass is no longer active or a stop is requested.
            ResetSeparationChannel(s, channel, run);
            const RingPass pass(s);
            while (!StopRaised(s) && pass.Active() && b.frameShift > 0)
                if (!SeparationChannelStep(s, state, channel, run))
                    std::this_thread::sleep_for(kChannelIdle);
        }
        std::this_thread::sleep_for(kChannelIdle);
    }
    b.running = 0;
    if (run.debug != nullptr) std::fclose(run.debug);
}

}  // namespace kelvora
