// The monitor player of the array engine: the fill of one stereo buffer and
// the stream that plays it.
#include "online/arraysocket/array_monitor_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "array/core/beamformer.h"
#include "array/core/mic_array.h"

namespace kelvora {

namespace {

constexpr int kCorrectionCallbacks = 6000;  // about once a minute
constexpr int kAheadMarginMs = 50;          // the correction keeps d - 150 .. d - 50
constexpr int kBehindMarginMs = 150;
constexpr float kClamp = 32000.0f;
constexpr int kSlotsWrap = 1000;  // c + 1000 < e: the limit has wrapped

// The seconds are widened to 64 bits before the multiplication, since seconds times 1000 would
// overflow an int. A slot marked empty has seconds 0, so its result is almost the whole clock
// reading and counts as older than the ring.
int64_t LatencyMs(const ArraySocket& s, int slot, clock::WallTime now) {
    const size_t k = static_cast<size_t>(slot);
    return now.seconds * 1000 + now.ms -
           (static_cast<int64_t>(s.slotSeconds[k]) * 1000 + s.slotMillis[k]);
}

int64_t RingMs(const ArraySocket& s) {
    return static_cast<int64_t>(s.ringSeconds * 1000.0);
}

// Silences slot `slot` in the first channel only, or in every channel, and
// marks it empty.
void SilenceSlot(ArraySocket& s, int slot, bool everyChannel) {
    const size_t at = static_cast<size_t>(slot * ArraySocket::kHopSamples);
    for (size_t c = 0; c < s.rings.size() && (everyChannel || c == 0); ++c)
        std::fill_n(s.rings[c].begin() + static_cast<std::ptrdiff_t>(at), ArraySocket::kHopSamples,
                    int16_t{0});
    // Zero seconds alone are the empty mark that CorrectSlot tests; the milliseconds stay as they
    // were.
    s.slotSeconds[static_cast<size_t>(slot)] = 0;
}

// Steps `slot` towards the target delay; the slot the player goes on from.
int CorrectSlot(ArraySocket& s, int slot, int64_t latency, clock::WallTime now) {
    const int slots = s.ringLength / ArraySocket::kHopSamples;
    const int64_t d = s.audioPlayerDelay;
    // With a delay of 500 the target range is 350 to 450 ms. A latency of 620 steps forward to
    // newer slots and, with slots 10 ms apart, stops after 17 of them at 450; a latency of 300
    // steps back 5 slots to 350. Inside the range the step is 0 and the slot is kept.
    const int step = latency > d - kAheadMarginMs ? 1 : latency < d - kBehindMarginMs ? -1 : 0;
    // The count of slots bounds the walk to one lap, even if no slot on the way meets the target.
    for (int n = 0; step != 0 && n < slots; ++n) {
        const int64_t l = LatencyMs(s, slot, now);
        if ((step > 0 && l <= d - kAheadMarginMs) || (step < 0 && l >= d - kBehindMarginMs)) break;
        const int next = (slot + step + slots) % slots;
        // The walk halts in front of an empty slot, so the player stays on the last one that holds
        // audio.
        if (s.slotSeconds[static_cast<size_t>(next)] == 0) break;
        slot = next;
        // A slot older than the ring is left over from an earlier lap. It is silenced in every
        // channel and the walk ends on it, so the old audio is not heard.
        if (LatencyMs(s, slot, now) > RingMs(s)) {
            SilenceSlot(s, slot, true);
            break;
        }
    }
    return slot;
}

// The ring a side plays, or nullptr for silence.
const int16_t* SideRing(const ArraySocket& s, bool left) {
    const int selection = s.audioPlayerChannel;
    const int channels = static_cast<int>(s.rings.size());
    if (selection == -1 || selection == -2) {
        // Left plays separation channel 0 and right channel 1, so with a single separation channel
        // the right side is silent.
        const int sep = left ? 0 : 1;
        if (sep >= s.soundSepChannels || !myBeamformer.Exists()) return nullptr;
        const Beamformer& b = myBeamformer[sep];
        const std::vector<int16_t>& ring = selection == -1 ? b.outRing : b.auxRing;
        // The fill indexes up to the end of the receive ring, so a shorter separated ring is
        // refused here.
        return static_cast<int>(ring.size()) >= s.ringLength ? ring.data() : nullptr;
    }
    // Channels count from 1. Without a valid selection left plays 1 and right plays 8, 2 or 1,
    // whichever the array has first: with 4 channels that is 1 and 2. A selected channel 6 of 4
    // gives silence on both sides.
    int channel = 1;
    if (selection >= 1 && selection <= ArraySocket::kMaxPlayerChannels)
        channel = selection;
    else if (!left)
        channel = channels >= 8 ? 8 : channels >= 2 ? 2 : 1;
    return channel <= channels ? s.rings[static_cast<size_t>(channel - 1)].data() : nullptr;
}

int16_t Scaled(int16_t v, float gain) {
    // The clamp comes before the cast because a float outside the int16_t range has no defined
    // conversion: 30000 at gain 2 becomes 32000.
    return static_cast<int16_t>(std::clamp(static_cast<float>(v) * gain, -kClamp, kClamp));
}

}  // namespace

void FillPlayerBuffer(ArraySocket& s, int& callbacks, clock::WallTime now, int16_t* out) {
    // Silence goes in first, so the early returns below and a side without a ring still leave a
    // playable buffer.
    std::fill_n(out, kPlayerFrames * 2, int16_t{0});
    ++callbacks;
    const int limit = s.audioPlayerChannel < 0
                          ? s.separatedCounter[0].load(std::memory_order_acquire)
                          : s.processedCounter.load(std::memory_order_acquire);
    const RingPass pass(s);
    if (!pass.Active()) return;
    int e = s.playerPosition.load() / ArraySocket::kHopSamples;
    const int c = limit / ArraySocket::kHopSamples;
    // Slot 1500 with the limit at 3 plays on, because 1003 is below 1500 and the limit has started
    // a new lap. Slot 12 with the limit at 10 has merely caught up: the buffer stays silent and
    // the position waits.
    if (!(e < c || c + kSlotsWrap < e)) return;
    const int64_t latency = LatencyMs(s, e, now);
    if (latency > RingMs(s)) SilenceSlot(s, e, false);
    // Silent calls count too but return earlier, so a correction that falls due during a pause
    // happens at the first call that has data.
    if (callbacks > kCorrectionCallbacks) {
        e = CorrectSlot(s, e, latency, now);
        callbacks = 0;
        s.playerPosition = e * ArraySocket::kHopSamples;
    }
    // Read again because the correction may have moved it.
    const int position = s.playerPosition.load();
    const int16_t* left = SideRing(s, true);
    const int16_t* right = SideRing(s, false);
    for (int i = 0; i < kPlayerFrames; ++i) {
        if (left != nullptr) out[2 * i] = Scaled(left[position + i], s.audioPlayerGain);
        if (right != nullptr) out[2 * i + 1] = Scaled(right[position + i], s.audioPlayerGain);
    }
    int next = position + ArraySocket::kHopSamples;
    if (next >= s.ringLength) next = 0;
    s.playerPosition = next;
}

int ArrayPlayer::Open(int sampleRate, int bytesPerChannel, int hopSamples) {
    (void)bytesPerChannel;
    (void)hopSamples;
    for (auto& b : buffers_) b.fill(0);
    // Close leaves these flags at 1; without clearing them a reopened player would not refill its
    // buffers.
    for (std::atomic<int>& w : userWord_) w = 0;
    for (std::atomic<int>& q : queued_) q = 0;
    callbacks_ = 0;
    if (stream_.Open(audio::kDefaultDevice, sampleRate, 2,
                     [this](const audio::DoneBlock& b) { Done(b); }) != audio::kAudioOk) {
        std::fprintf(stderr, "waveOutOpen error\n");
        return -1;
    }
    return 0;
}

void ArrayPlayer::Queue(int index) {
    const size_t k = static_cast<size_t>(index);
    // Prime and the completion call can both come here. The exchange lets one of them through, so
    // a buffer is not written to the stream twice.
    if (queued_[k].exchange(1) != 0) return;
    if (stream_.Write(buffers_[k].data(), kPlayerBufferBytes, index) != audio::kAudioOk) {
        queued_[k] = 0;
        std::fprintf(stderr, "prepareHeader error\n");
    }
}

void ArrayPlayer::Prime() {
    if (!stream_.IsOpen()) return;
    for (int index : {0, 2}) {
        // A queued buffer is still being played, so it is cleared only when the stream does not
        // hold it.
        if (queued_[static_cast<size_t>(index)].load() == 0)
            buffers_[static_cast<size_t>(index)].fill(0);
        Queue(index);
    }
}

void ArrayPlayer::Done(const audio::DoneBlock& block) {
    const int index = static_cast<int>(block.user);
    if (index < 0 || index >= kPlayerBuffers) return;
    const size_t k = static_cast<size_t>(index);
    // Lowered before Queue below, which would otherwise take the buffer for queued and drop it
    // from the cycle.
    queued_[k] = 0;
    if (userWord_[k] != 0 || !myArraySocket.Exists()) return;
    FillPlayerBuffer(*myArraySocket, callbacks_, clock::NowWall(), buffers_[k].data());
    Queue(index);
}

void ArrayPlayer::Close() {
    if (!stream_.IsOpen()) return;
    std::printf("audio player closing 1.\n");
    // Raised before the reset, so a completion that arrives during it returns from Done without
    // refilling or queuing.
    for (std::atomic<int>& w : userWord_) w = 1;
    std::printf("audio player closing 2.\n");
    stream_.Reset();
    std::printf("audio player closing 3.\n");
    std::printf("audio player closing 4.\n");
    std::printf("audio player closing 5.\n");
    stream_.Close();
    std::printf("audio player closing 7.\n");
    std::printf("player closed\n");
    std::fflush(stdout);
}

ArrayPlayer& MonitorPlayer() {
    static ArrayPlayer player;
    return player;
}

}  // namespace kelvora
