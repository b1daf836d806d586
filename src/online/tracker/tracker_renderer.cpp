// The audio tracker's renderer: gathering, suppression, mixing and hand-over
// of one 10 ms block (see tracker_renderer.h).
#include "online/tracker/tracker_renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "dsp/hrtf_set.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/debug_log.h"
#include "online/common/hrtf_files.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/sys/program_dir.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

int (*trackerPlayChannelMode)() = nullptr;
std::atomic<int> backgroundNoiseTaper{1};
void (*trackerRendererSleep)(int ms) = [](int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
};

namespace {

constexpr int kSources = kTrackerRendererSources;
constexpr int kBlock = 160;  // samples per block, 10 ms at 16 kHz
constexpr int kFrame = NoiseSuppressor::kFrameLength;
// A suppression frame starts this far before its block: the 512 samples are
// centred on the block's end, and the frame's finished output samples 96 ..
// 255 are then the block itself.
constexpr int kFrameLead = NoiseSuppressor::kTaper;
constexpr int kMaxLag = 3200;           // samples; a larger lag resynchronises
constexpr double kFreshSeconds = 4.0;   // a block older than this is stale
constexpr int kClearDistance = 240000;  // samples behind the block that are cleared
constexpr int kNoiseStartBlock = 10;    // the noise estimate gathers from here ...
constexpr int kNoiseEndBlock = 300;     // ... and is finalised here
constexpr int kBlockCountEnd = 301;
constexpr int kUnknownHead = -10000;      // the socket's head angle when none is known
constexpr double kLoudFrameDb = 70.0;     // louder microphone frames are halved
constexpr int kFirstStreamInstance = 16;  // engine instances of the separated voices
constexpr int kLastCleanedEngine = 15;    // numbered engines that get their cleaned input back
constexpr char kResyncLog[] = "test-icsallcnt-update.txt";

int PlayChannelMode() {
    return trackerPlayChannelMode != nullptr ? trackerPlayChannelMode() : 1;
}

int Wrap(long long position, int length) {
    const long long r = position % length;
    return static_cast<int>(r < 0 ? r + length : r);
}

int16_t ToSample(double v) {
    return static_cast<int16_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
}

bool SeparationUsesProcessed(int mode) {
    return mode == -3 || mode == -4;
}
bool SeparationMarksMicrophones(int mode) {
    return mode == -2 || mode == -4;
}

void AppendResyncLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendDebugLogV(kResyncLog, format, args);
    va_end(args);
}

// ---- Gathering.

struct Gatherer {
    AudioTracker& t;
    size_t ringLength;
    int count = 0;

    void Add(std::vector<int16_t>& ring, int socket, int engine, int channel) {
        if (count >= kSources || ring.size() < ringLength) return;
        t.rendererRings[count++] = RendererRing{&ring, socket, engine, channel};
    }

    void AddEngine(RecSound& e, int engine) {
        const int channels =
            std::min<int>(e.inputChannels, static_cast<int>(e.channelRings.size()));
        for (int c = 0; c < channels; ++c) Add(e.channelRings[c], -1, engine, c);
    }
};

// The sources in their order: the main engine's own channels, the channels of
// each running socket, then the channels of each numbered engine whose input
// is connected. Engines count only while they run and sockets while their
// cycle has not been told to quit, so that no ring is reached while its owner
// sizes or frees it.
void GatherSources(AudioTracker& t, RecSound& main) {
    Gatherer g{t, static_cast<size_t>(main.ringSamples)};
    const bool mainInput = main.input.format == kFormatMic || main.input.connected.load() == 1;
    if (main.runFlag.load() == 1 && mainInput &&
        (main.inputChannels == 1 || main.inputChannels == 2) && main.markState != 0)
        g.AddEngine(main, 0);
    if (mySoundSepSocket.Exists()) {
        for (int s = 0; s < kSoundSepSockets; ++s) {
            SoundSepSocket& k = mySoundSepSocket[s];
            if (k.running.load() != 1 || k.quit.load() != 0) continue;
            const int channels = std::clamp(k.channels, 0, SoundSepSocket::kChannels);
            for (int c = 0; c < channels; ++c) {
                if (k.packetInfo[c].size() * kBlock < g.ringLength) continue;
                g.Add(k.channelRing[c], s, -1, c);
            }
        }
    }
    if (recsounds.Exists()) {
        for (int n = 1; n < kRecSoundInstances; ++n) {
            RecSound& e = recsounds[n];
            if (e.runFlag.load() == 1 && e.input.connected.load() == 1) g.AddEngine(e, n);
        }
    }
    for (int i = g.count; i < kSources; ++i) t.rendererRings[i] = RendererRing{};
    icsChannelCount = g.count;
}

// ---- The block.

// What one block needs besides the rings: settings, listener and clock.
struct BlockContext {
    AudioTracker& t;
    RecSound& main;
    int position;  // the block's first sample
    int length;    // ring length
    int count;     // sources gathered
    int playMode;
    int separationMode;
    bool hrtfOn;
    int listenerX, listenerY;
    int head;  // degrees, kUnknownHead when unknown
    clock::WallTime now;
};

const PacketInfo& BlockRecord(const BlockContext& b, const RendererRing& r) {
    return mySoundSepSocket[r.socket].packetInfo[r.channel][b.position / kBlock];
}

// Focus, freshness, kind, position and direction of each source for this block.
void ReadSourceStates(const BlockContext& b) {
    for (int i = 0; i < b.count; ++i) {
        const RendererRing& r = b.t.rendererRings[i];
        RendererSource& s = b.t.rendererSources[i];
        if (r.socket >= 0) {
            const SoundSepSocket& k = mySoundSepSocket[r.socket];
            const PacketInfo& info = BlockRecord(b, r);
            s.focus = info.flagFocus == 0 ? -1 : info.flagFocus;
            const double age =
                static_cast<double>(b.now.seconds - info.seconds) + (b.now.ms - info.ms) / 1000.0;
            s.fresh = age <= kFreshSeconds ? 1 : 0;
            s.kind = r.socket + 1;
            s.x = k.sourceX[r.channel];
            s.y = k.sourceY[r.channel];
            s.z = k.sourceZ[r.channel];
            s.azimuth = info.azimuth;
            s.elevation = info.elevation;
            s.range = info.range;
        } else {
            // An engine's own channels have no block records: they are always
            // fresh and take their focus and kind from the engine's settings.
            const RecSound& e = EngineInstance(r.engine);
            s.focus = e.markState;
            s.fresh = 1;
            s.kind = e.inputIcsType;
            s.x = e.roomPosition[0];
            s.y = e.roomPosition[1];
            s.z = e.roomPosition[2];
            if (r.engine == 0) {  // the listener's own microphones
                s.direction = 0;
                continue;
            }
        }
        if (b.head != kUnknownHead)
            s.direction = RelativeDirection(s.x - b.listenerX, s.y - b.listenerY, b.head);
    }
}

bool InFocus(const RendererSource& s) {
    return s.fresh == 1 && s.focus > 0 && s.kind >= 0;
}
bool IsBackground(const RendererSource& s) {
    return s.kind == -1;
}

void SetGains(const BlockContext& b) {
    for (int i = 0; i < b.count; ++i) {
        RendererSource& s = b.t.rendererSources[i];
        if (InFocus(s))
            s.gain = FocusSourceGain(b.playMode, s.direction, b.t.frontGain);
        else if (IsBackground(s))
            s.gain = BackgroundGainFactor(b.t.backgroundGain);
    }
}

// The 512 samples centred on the block's end into the suppressor's input
// frames; a loud microphone frame other than the first source's is halved.
void FillFrames(const BlockContext& b) {
    NoiseSuppressor& ns = b.t.icsNoiseSuppressor;
    for (int i = 0; i < b.count; ++i) {
        const std::vector<int16_t>& ring = *b.t.rendererRings[i].ring;
        double* frame = ns.icsInput[i];
        double energy = 0.0;
        for (int j = 0; j < kFrame; ++j) {
            frame[j] = ring[Wrap(static_cast<long long>(b.position) - kFrameLead + j, b.length)];
            energy += frame[j] * frame[j];
        }
        const bool loud = 10.0 * std::log10(energy / kFrame) > kLoudFrameDb;
        if (i > 0 && b.t.rendererSources[i].kind == 0 && loud)
            for (int j = 0; j < kFrame; ++j) frame[j] *= 0.5;
    }
}

// Weight of source m in the suppression of source l: background sources
// suppress only what is out of focus; a socket's voices only each other.
double PairWeight(const BlockContext& b, int l, int m) {
    const RendererSource& target = b.t.rendererSources[l];
    const RendererRing& ring = b.t.rendererRings[l];
    if (IsBackground(target)) return b.t.rendererSources[m].focus < 0 ? 0.4 : 0.0;
    if (ring.socket >= 0) {
        const bool sameSocket = b.t.rendererRings[m].socket == ring.socket;
        return m != l && sameSocket ? 1.0 : 0.0;
    }
    return 1.0;
}

// Suppression of the block, scaled into each fresh source's processed ring.
void SuppressBlock(const BlockContext& b) {
    AudioTracker& t = b.t;
    NoiseSuppressor& ns = t.icsNoiseSuppressor;
    const bool mark = SeparationMarksMicrophones(b.separationMode);
    for (int l = 0; l < kSources; ++l) {
        const bool used = l < b.count;
        if (used && mark && t.rendererSources[l].kind == 0) t.rendererMarkedKinds[l] = 1;
        ns.active[l] = used ? 1 : 0;
        ns.channelLevel[l] = 1.0;
        ns.channelTag[l] = t.rendererMarkedKinds[l];
        for (int m = 0; m < kSources; ++m) ns.coupling[l][m] = used ? PairWeight(b, l, m) : 0.0;
    }
    ns.SuppressInterChannelFrame(kSources, bgNoiseState.load(), backgroundNoiseTaper.load());
    for (int i = 0; i < b.count; ++i) {
        if (t.rendererSources[i].fresh != 1) continue;
        std::vector<double>& processed = t.processedRings[i];
        for (int n = 0; n < kBlock; ++n)
            processed[Wrap(b.position + n, b.length)] = ns.icsOutput[i][n] * ns.gain;
    }
}

struct MixSums {
    double mono[kBlock] = {};
    double left[kBlock] = {};
    double right[kBlock] = {};
};

// Adds one in-focus source through its transfer-function pair: its processed
// samples from 186 before the block to the block's end.
void AddBinaural(const BlockContext& b, int i, MixSums& sums) {
    const RendererSource& s = b.t.rendererSources[i];
    const std::vector<double>& processed = b.t.processedRings[i];
    double history[HrtfSet::kAppliedTaps + kBlock];
    for (int j = 0; j < HrtfSet::kAppliedTaps + kBlock; ++j)
        history[j] = processed[Wrap(static_cast<long long>(b.position) - HrtfSet::kAppliedTaps + j,
                                    b.length)];
    const int k = HrtfSlotOfDirection(s.direction);
    AddHrtfFiltered(b.t.hrtfSet.left[k], s.gain, history, kBlock, sums.left);
    AddHrtfFiltered(b.t.hrtfSet.right[k], s.gain, history, kBlock, sums.right);
}

void MixBlock(const BlockContext& b) {
    AudioTracker& t = b.t;
    const bool binaural = b.hrtfOn && (b.playMode == 2 || b.playMode == 3);
    const bool fromProcessed = SeparationUsesProcessed(b.separationMode);
    MixSums sums;
    for (int i = 0; i < b.count; ++i) {
        const RendererSource& s = t.rendererSources[i];
        const std::vector<double>& processed = t.processedRings[i];
        if (IsBackground(s)) {
            for (int n = 0; n < kBlock; ++n) {
                const double v = processed[Wrap(b.position + n, b.length)] * s.gain;
                sums.mono[n] += v;
                sums.left[n] += v;
                sums.right[n] += v;
            }
            continue;
        }
        if (!InFocus(s)) continue;
        const std::vector<int16_t>& ring = *t.rendererRings[i].ring;
        for (int n = 0; n < kBlock; ++n) {
            const int p = Wrap(b.position + n, b.length);
            sums.mono[n] += (fromProcessed ? processed[p] : ring[p]) * s.gain;
        }
        if (binaural) AddBinaural(b, i, sums);
    }
    const bool twoChannels = b.hrtfOn && b.playMode > 1;
    std::vector<int16_t>& outLeft = b.main.echoRing1;
    std::vector<int16_t>& outRight = b.main.echoRing2;
    if (outLeft.size() < static_cast<size_t>(b.length) ||
        outRight.size() < static_cast<size_t>(b.length))
        return;
    const double c = t.outputCompression;
    for (int n = 0; n < kBlock; ++n) {
        const int p = Wrap(b.position + n, b.length);
        const double mono = LimitOutputValue(sums.mono[n] * t.outputGain, c);
        double left = mono, right = mono;
        if (twoChannels) {
            const double l = binaural ? sums.left[n] : sums.mono[n];
            const double r = binaural ? sums.right[n] : sums.mono[n];
            left = LimitOutputValue(l * t.outputLeftGain, c);
            right = LimitOutputValue(r * t.outputRightGain, c);
        }
        outLeft[p] = ToSample(left);
        outRight[p] = ToSample(right);
    }
}

template <class T, class V>
void StoreAt(std::vector<T>& v, int index, V value) {
    if (index >= 0 && static_cast<size_t>(index) < v.size()) v[index] = static_cast<T>(value);
}

// A separated voice to its engine instance: the processed block into its
// input ring, the block's time, number and speaker activity into its
// per-block arrays.
void HandOverVoice(const BlockContext& b, int i, const RendererRing& r) {
    const int instance = kFirstStreamInstance + r.socket * mySoundSepSocket[0].channels + r.channel;
    if (instance < kFirstStreamInstance || instance >= kRecSoundInstances) return;
    RecSound& e = recsounds[instance];
    const std::vector<double>& processed = b.t.processedRings[i];
    if (!e.channelRings.empty() && e.channelRings[0].size() >= static_cast<size_t>(b.length)) {
        for (int n = 0; n < kBlock; ++n) {
            const int p = Wrap(b.position + n, b.length);
            e.channelRings[0][p] = ToSample(processed[p]);
        }
    }
    const PacketInfo& info = BlockRecord(b, r);
    const int block = b.position / kBlock;
    StoreAt(e.frameSeconds, block, info.seconds);
    StoreAt(e.frameMillis, block, info.ms);
    StoreAt(e.frameNumbers, block, info.packetIndex);
    StoreAt(e.speechFlags, block, SlotHolderActivity(b.t, info.localSourceId));
    e.handedBlockField = info.field22;
}

// A numbered engine's channel back into its ring (cleaned, when the mix uses
// cleaned sources) and into the analysis record of its number (cleaned in
// the first sample array, as received in the second).
void HandOverInput(const BlockContext& b, int i, const RendererRing& r) {
    if (r.engine > kLastCleanedEngine) return;
    std::vector<int16_t>& ring = *r.ring;
    const std::vector<double>& processed = b.t.processedRings[i];
    const bool cleanRing = SeparationUsesProcessed(b.separationMode);
    FeatExtr& rec = myFeatExtr[r.engine];
    for (int n = 0; n < kBlock; ++n) {
        const int p = Wrap(b.position + n, b.length);
        const int16_t raw = ring[p];
        const int16_t clean = ToSample(processed[p]);
        if (cleanRing) ring[p] = clean;
        StoreAt(rec.samples, p, clean);
        StoreAt(rec.samples2, p, raw);
    }
}

// Every source past the main engine's own channels, in the order gathered,
// so that each instance receives its own source's block.
void HandOver(const BlockContext& b) {
    for (int i = 0; i < b.count; ++i) {
        const RendererRing& r = b.t.rendererRings[i];
        if (r.socket >= 0)
            HandOverVoice(b, i, r);
        else if (r.engine > 0)
            HandOverInput(b, i, r);
    }
}

// Moves to the next block, publishes it, and clears the samples that lie
// 240000 behind it, so that stale audio is never mixed a ring later. A ring
// so short that those samples would fall among the ones still to be
// rendered is not cleared.
void Advance(const BlockContext& b, int behind) {
    const int next = Wrap(b.position + kBlock, b.length);
    icsallcnt = next;
    if (b.main.runFlag.load() == 1) b.main.renderedPosition = next;
    if (recsounds.Exists())
        for (int n = kFirstStreamInstance; n < kRecSoundInstances; ++n)
            recsounds[n].ringbuf_reccnt = next;
    const long long old = static_cast<long long>(next) - kClearDistance;
    const int ahead = Wrap(-static_cast<long long>(kClearDistance), b.length);
    if (ahead < behind + kMaxLag + kFrame) return;
    for (int i = 0; i < kSources; ++i) {
        std::vector<int16_t>* ring = i < b.count ? b.t.rendererRings[i].ring : nullptr;
        std::vector<double>& processed = b.t.processedRings[i];
        for (int n = 0; n < kBlock; ++n) {
            const int p = Wrap(old + n, b.length);
            if (ring != nullptr) (*ring)[p] = 0;
            if (processed.size() == static_cast<size_t>(b.length)) processed[p] = 0.0;
        }
    }
}

void StepBlockCounter(AudioTracker& t) {
    if (t.rendererBlockCount == kNoiseStartBlock) bgNoiseState = 1;
    if (t.rendererBlockCount == kNoiseEndBlock) bgNoiseState = -1;
    if (t.rendererBlockCount < kBlockCountEnd) ++t.rendererBlockCount;
}

void SizeProcessedRings(AudioTracker& t, int length) {
    for (std::vector<double>& ring : t.processedRings)
        ring.assign(static_cast<size_t>(length), 0.0);
}

bool MainEngineRuns() {
    return recsound.Exists() && recsound->runFlag.load() == 1;
}

int SamplesBehind(const RecSound& main, double delay) {
    return static_cast<int>(main.sampleRate * delay);
}

}  // namespace

int SlotHolderActivity(AudioTracker& t, int slot, TrackedHuman* holder) {
    if (slot <= 0) return -1;
    std::lock_guard lock(t.humanDataMutex);
    const int known = std::min<int>(t.numHumans, static_cast<int>(t.humans.size()));
    for (int h = 0; h < known; ++h) {
        if (t.humans[h].prioritySlot != slot) continue;
        if (holder != nullptr) *holder = t.humans[h];
        return t.humans[h].activity == -1 ? 0 : t.humans[h].activity;
    }
    return -1;
}

double RendererDelaySeconds(int inputPlayerDelayMs) {
    return std::max(0.03, (inputPlayerDelayMs - 30) / 1000.0);
}

double FocusSourceGain(int playChannelMode, int direction, int frontGain) {
    const double front =
        1.0 + (frontGain - 1.0) * (1.0 + std::cos(std::numbers::pi * direction / 600.0)) / 2.0;
    switch (playChannelMode) {
        case 2:
            return 4.0;
        case 3:
            return std::abs(direction) > 399 ? 4.0 : 4.0 * front;
        case 4:
            return std::abs(direction) > 400 ? 1.0 : front;
        default:
            return 1.0;
    }
}

double BackgroundGainFactor(int decibels) {
    return std::pow(10.0, decibels / 20.0);
}

double LimitOutputValue(double value, double compression) {
    constexpr double kKnee = 16000.0, kLimit = 32000.0;
    // Without a compression the division would be by zero: a value past the
    // knee goes straight to the limit, where a division by ever smaller
    // compressions tends.
    if (value > kKnee) value = compression > 0.0 ? kKnee + (value - kKnee) / compression : kLimit;
    if (value < -kKnee)
        value = compression > 0.0 ? -kKnee + (value + kKnee) / compression : -kLimit;
    return std::clamp(value, -kLimit, kLimit);
}

int RelativeDirection(double dx, double dy, int headDegrees) {
    const double degrees = std::atan2(dy, dx) * 180.0 / std::numbers::pi - headDegrees;
    int d = static_cast<int>(10.0 * degrees) % 3600;
    if (d > 1800) d -= 3600;
    if (d <= -1800) d += 3600;
    return d;
}

void LoadHrtfSet() {
    AudioTracker& t = *myAudioTracker;
    t.rendererReady = 0;
    LoadHrtfFiles(t.hrtfSet, sys::ProgramDir(), HrtfDefault::kUnitImpulse);
    t.rendererBlockCount = 0;
    icsChannelCount = 0;
    t.icsNoiseSuppressor.Reset(kSources);
    while (!MainEngineRuns() && t.quit.load() == 0) trackerRendererSleep(10);
    // The engine's first blocks settle for a second (cut short by quit).
    for (int waited = 0; waited < 1000 && t.quit.load() == 0; waited += 10)
        trackerRendererSleep(10);
    if (!recsound.Exists()) return;
    RecSound& main = *recsound;
    const int length = main.ringSamples;
    SizeProcessedRings(t, length);
    for (int i = 0; i < kSources; ++i) {
        t.rendererRings[i] = RendererRing{};
        t.rendererSources[i].fresh = 0;
    }
    t.rendererDelay = RendererDelaySeconds(main.inputPlayerDelayMs);
    if (length > 0) {
        const int blockStart = main.ringbuf_reccnt.load() / kBlock * kBlock;
        icsallcnt = Wrap(blockStart - SamplesBehind(main, t.rendererDelay), length);
    }
    t.rendererReady = 1;
}

void FreeHrtfSet() {
    AudioTracker& t = *myAudioTracker;
    t.rendererReady = 0;
    for (std::vector<double>& ring : t.processedRings) std::vector<double>().swap(ring);
    for (RendererRing& r : t.rendererRings) r = RendererRing{};
    icsChannelCount = 0;
}

int UpdateIcsBlockCount() {
    AudioTracker& t = *myAudioTracker;
    if (!recsound.Exists()) return 0;
    RecSound& main = *recsound;
    const int length = main.ringSamples;
    if (length <= 0) return 0;
    if (t.processedRings[0].size() != static_cast<size_t>(length)) SizeProcessedRings(t, length);
    t.rendererDelay = RendererDelaySeconds(main.inputPlayerDelayMs);
    GatherSources(t, main);

    const int behind = SamplesBehind(main, t.rendererDelay);
    const int reccnt = main.ringbuf_reccnt.load();
    const int before = icsallcnt.load();
    int lag = reccnt - behind - before;
    if (lag < -length / 2) lag += length;
    if (lag < 0 || lag > kMaxLag) {
        const int after = Wrap(static_cast<long long>(reccnt) - behind, length);
        icsallcnt = after;
        AppendResyncLog("%d\treccnt=\t%d\ticsallcnt(before)=\t%d\t", lag, reccnt, before);
        AppendResyncLog("icsallcnt(after)=\t%d\n", after);
        lag = 0;
    }
    if (lag < kBlock) return 0;
    StepBlockCounter(t);
    return 1;
}

void RenderHrtfBlock() {
    AudioTracker& t = *myAudioTracker;
    if (!recsound.Exists()) return;
    RecSound& main = *recsound;
    const int length = main.ringSamples;
    if (length <= 0 || t.processedRings[0].size() != static_cast<size_t>(length)) return;
    const SoundSepSocket* first = mySoundSepSocket.Exists() ? &mySoundSepSocket[0] : nullptr;
    BlockContext b{t,
                   main,
                   Wrap(icsallcnt.load(), length),
                   length,
                   std::clamp(icsChannelCount.load(), 0, kSources),
                   PlayChannelMode(),
                   soundSepMode.load(),
                   first != nullptr && first->hrtfMode == 1,
                   main.roomPosition[0],
                   main.roomPosition[1],
                   first != nullptr ? first->headAngles[2].load() : kUnknownHead,
                   clock::NowWall()};
    ReadSourceStates(b);
    SetGains(b);
    FillFrames(b);
    if (t.rendererReady.load() == 1) SuppressBlock(b);
    if (main.runFlag.load() == 1) MixBlock(b);
    HandOver(b);
    Advance(b, SamplesBehind(main, t.rendererDelay));
}

void HrtfRendererTimerProc() {
    AudioTracker& t = *myAudioTracker;
    if (t.rendererBusy.exchange(1) == 1) return;
    if (t.rendererReady.load() == 1 && UpdateIcsBlockCount() > 0) RenderHrtfBlock();
    t.rendererBusy = 0;
}

int RunHrtfRenderer() {
    AudioTracker& t = *myAudioTracker;
    LoadHrtfSet();
    const int id = timer::MinimumResolutionMs() > 0 ? timer::Start(1, HrtfRendererTimerProc) : 0;
    if (id == 0) {
        std::fprintf(stderr, "[AudioTracker] the renderer's 1 ms timer could not be started\n");
        FreeHrtfSet();
        return -3;
    }
    while (t.quit.load() == 0) trackerRendererSleep(100);
    // Stop returns after a running tick has ended, so the rings can go at once.
    timer::Stop(id);
    FreeHrtfSet();
    return 0;
}

}  // namespace kelvora
