#include "online/soundsep/sound_sep_player.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>
#include <string>

#include "online/tracker/tracker_renderer.h"
#include "platform/clock/clock.h"

namespace kelvora {

namespace {

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr int kBlocks = SoundSepSocket::kRingBlocks;
constexpr int kChannels = SoundSepSocket::kChannels;
constexpr int kPlayerRate = 16000;  // Hz, 2 channels

constexpr int64_t kStaleMs = 15000;     // a block this old is dropped
constexpr int64_t kTooOldMs = 20000;    // a block this old ends a latency search
constexpr int kBlocksPerCheck = 6000;   // 60 s of 10 ms buffers between latency checks
constexpr int kLateMarginMs = 40;       // later than delay - 40 ms: skip forward
constexpr int kEarlyMarginMs = 120;     // earlier than delay - 120 ms: replay
constexpr int kTargetMarginMs = 80;     // both searches aim at delay - 80 ms
constexpr int kClearBehind = 160000;    // samples: the block 10 s behind is cleared
constexpr int kWrappedAhead = 1000;     // blocks: a play block this far past the newest has wrapped
constexpr double kPlayerLimit = 32000;  // the player's sample limit

int Wrap(int64_t position) {
    const int64_t m = position % kRing;
    return static_cast<int>(m < 0 ? m + kRing : m);
}

int64_t Ms(int64_t seconds, int ms) {
    return seconds * 1000 + ms;
}

// How old the block of a record is at `now`, ms (an empty record is as old
// as the epoch).
int64_t AgeMs(const PacketInfo& record, clock::WallTime now) {
    return Ms(now.seconds, now.ms) - Ms(record.seconds, record.ms);
}

int AsInt(int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

bool Empty(const PacketInfo& record) {
    return record.seconds == 0;
}

// The rings of the cycle exist (the player may be called between cycles).
bool RingsReady(const SoundSepSocket& s) {
    for (int c = 0; c < kChannels; ++c) {
        if (s.channelRing[c].size() != static_cast<size_t>(kRing) ||
            s.renderedLeft[c].size() != static_cast<size_t>(kRing) ||
            s.renderedRight[c].size() != static_cast<size_t>(kRing) ||
            s.packetInfo[c].size() != static_cast<size_t>(kBlocks))
            return false;
    }
    return true;
}

// Silences block b of channel c in the three rings and marks its record empty.
void ClearBlock(SoundSepSocket& s, int c, int b) {
    const auto from = static_cast<size_t>(b) * kBlock;
    for (std::vector<int16_t>* ring : {&s.channelRing[c], &s.renderedLeft[c], &s.renderedRight[c]})
        std::fill_n(ring->begin() + static_cast<std::ptrdiff_t>(from), kBlock, int16_t{0});
    PacketInfo& record = s.packetInfo[c][b];
    record.seconds = 0;
    record.flagFocus = 0;
    record.packetIndex = -1;
}

void ClearBlockEverywhere(SoundSepSocket& s, int b) {
    for (int c = 0; c < kChannels; ++c) ClearBlock(s, c, b);
}

// Appends one line to the player's diagnostic file "test-playpacket%d.txt".
template <class... Args>
void AppendPlayLog(const SoundSepSocket& s, const char* format, Args... args) {
    const std::string name = "test-playpacket" + std::to_string(s.index) + ".txt";
    std::FILE* f = std::fopen(name.c_str(), "a");
    if (f == nullptr) return;
    std::fprintf(f, format, args...);
    std::fclose(f);
}

int PlayChannelMode() {
    return trackerPlayChannelMode != nullptr ? trackerPlayChannelMode() : 1;
}

// Drops the data of block d of every channel whose record there is stale.
void DropStaleBlocks(SoundSepSocket& s, int d, clock::WallTime now) {
    for (int c = 0; c < kChannels; ++c)
        if (AgeMs(s.packetInfo[c][d], now) > kStaleMs) ClearBlock(s, c, d);
}

// Steps from block d towards the target age, one block at a time in
// `direction` (+1 forward, -1 backward), and returns the block to play. An
// empty neighbour keeps the current block; a block older than 20 s is cleared
// and ends the search.
int SearchBlock(SoundSepSocket& s, int d, int direction, clock::WallTime now, int64_t target) {
    const std::vector<PacketInfo>& records = s.packetInfo[0];
    int b = d;
    for (int step = 0; step < kBlocks; ++step) {
        const int next = (b + direction + kBlocks) % kBlocks;
        if (Empty(records[next])) break;
        b = next;
        const int64_t age = AgeMs(records[b], now);
        if (age > kTooOldMs) {
            ClearBlockEverywhere(s, b);
            break;
        }
        if (direction > 0 ? age <= target : age >= target) break;
    }
    return b;
}

// The check made about once a minute: a play position that has drifted out
// of "[audio player delay]" - 120 .. - 40 ms is moved back to - 80 ms.
void CorrectLatency(SoundSepSocket& s, int d, clock::WallTime now) {
    const int64_t delay = s.playerDelay;
    const int64_t m = AgeMs(s.packetInfo[0][d], now);
    int chosen = d;
    const char* what = nullptr;
    if (m > delay - kLateMarginMs) {
        chosen = SearchBlock(s, d, +1, now, delay - kTargetMarginMs);
        what = "skip";
    } else if (m < delay - kEarlyMarginMs) {
        chosen = SearchBlock(s, d, -1, now, delay - kTargetMarginMs);
        what = "replay";
    }
    if (what != nullptr && s.debug == 6) {
        const PacketInfo& r = s.packetInfo[0][chosen];
        AppendPlayLog(s, "%s\t%d\t%d\t%d\t%d\t%d\t%d.%03d\t%d.%03d\n", what, d, chosen, chosen - d,
                      AsInt(m), AsInt(AgeMs(r, now)), static_cast<int>(now.seconds), now.ms,
                      r.seconds, r.ms);
    }
    s.blocksPlayed = 0;
    s.playPos = chosen * kBlock;
}

// The mono mix of the channels in focus at block b, each weighted by its
// distance gain raised to at least 0.5, on both sides.
void MixMono(const SoundSepSocket& s, int play, int b, int16_t* out) {
    double gains[kChannels];
    int focused = 0;
    for (int c = 0; c < kChannels; ++c) {
        const PacketInfo& r = s.packetInfo[c][b];
        gains[c] = r.flagFocus == 1 ? std::max(SoundSepDistanceGain(r), 0.5) : 0.0;
        if (r.flagFocus == 1) ++focused;
    }
    const double g = s.playerGain;
    for (int u = 0; u < kBlock; ++u) {
        double sum = 0.0;
        const int p = Wrap(play + u);
        for (int c = 0; c < kChannels; ++c)
            if (gains[c] != 0.0) sum += s.channelRing[c][p] * gains[c];
        const int16_t v = focused > 0 ? SoundSepPlayerClip(g * sum / focused) : int16_t{0};
        out[2 * u] = v;
        out[2 * u + 1] = v;
    }
}

// A distance gain that is not positive counts as 1 on the stereo sides.
double SideGain(const PacketInfo& record) {
    const double gain = SoundSepDistanceGain(record);
    return gain > 0.0 ? gain : 1.0;
}

// Play channel mode 2 without the renderer: channel 0 left, channel 1 right
// (with one channel, the left value before clipping on the right as well).
void MixSides(const SoundSepSocket& s, int play, int b, int16_t* out) {
    const double g = s.playerGain;
    const double leftGain = SideGain(s.packetInfo[0][b]);
    const double rightGain = SideGain(s.packetInfo[1][b]);
    const bool single = s.channels < 2;
    for (int u = 0; u < kBlock; ++u) {
        const int p = Wrap(play + u);
        const double left = g * (s.channelRing[0][p] * leftGain);
        const double second = single ? left : s.channelRing[1][p];
        out[2 * u] = SoundSepPlayerClip(left);
        out[2 * u + 1] = SoundSepPlayerClip(g * (second * rightGain));
    }
}

// The position of channel c's rendered data that belongs with channel 0's
// packet pi0: from c's renderer position back to the first block whose
// packet counter is not above pi0 (stepping back sample by sample gives the
// last sample of that block). -1 unless that block holds pi0 and is in focus.
int AlignedPosition(const SoundSepSocket& s, int c, int32_t pi0) {
    const std::vector<PacketInfo>& records = s.packetInfo[c];
    int q = Wrap(s.rendererPosition[c]);
    for (int step = 0; step < kBlocks && records[q / kBlock].packetIndex > pi0; ++step)
        q = Wrap(q / kBlock * kBlock - 1);
    const PacketInfo& r = records[q / kBlock];
    return r.packetIndex == pi0 && r.flagFocus > 0 ? q : -1;
}

// Play channel mode 2 with the renderer: the binaural sums of the channels
// in focus, each aligned on channel 0's packet.
void MixRendered(const SoundSepSocket& s, int play, int b, int16_t* out) {
    const PacketInfo& r0 = s.packetInfo[0][b];
    int from[kChannels];
    from[0] = r0.flagFocus > 0 ? play : -1;
    for (int c = 1; c < kChannels; ++c) from[c] = AlignedPosition(s, c, r0.packetIndex);
    const double g = s.playerGain;
    for (int u = 0; u < kBlock; ++u) {
        double left = 0.0, right = 0.0;
        for (int c = 0; c < kChannels; ++c) {
            if (from[c] < 0) continue;
            const int p = Wrap(from[c] + u);
            left += 2.0 * s.renderedLeft[c][p];
            right += 2.0 * s.renderedRight[c][p];
        }
        out[2 * u] = SoundSepPlayerClip(g * left);
        out[2 * u + 1] = SoundSepPlayerClip(g * right);
    }
}

// Fills one buffer from the rings when the play position is behind the
// newest data; advances the play position by one block.
void PlayBlock(SoundSepSocket& s, int16_t* out, clock::WallTime now) {
    const int newest =
        s.hrtfMode == 1 ? Wrap(s.rendererPosition[0] - kBlock) : s.ring_ch_reccnt[0].load();
    const int c = newest / kBlock;
    int d = Wrap(s.playPos) / kBlock;
    const bool streaming = s.started == 1 && s.audioConnected == 1;
    if (!streaming || s.playerRunning != 1 || !(d < c || d > c + kWrappedAhead)) {
        if (streaming && s.debug == 7) {
            AppendPlayLog(s, "skip\t%d\t%d\t%d\t%d.%03d\n", newest, s.playPos.load(),
                          newest - s.playPos, static_cast<int>(now.seconds), now.ms);
        }
        return;
    }
    DropStaleBlocks(s, d, now);
    if (s.blocksPlayed > kBlocksPerCheck) {
        CorrectLatency(s, d, now);
        d = s.playPos / kBlock;
    }
    ClearBlockEverywhere(s, Wrap(s.playPos - kClearBehind) / kBlock);

    const int play = s.playPos;
    if (s.hrtfMode == 1 && PlayChannelMode() == 2) {
        MixRendered(s, play, d, out);
    } else if (PlayChannelMode() == 2) {
        MixSides(s, play, d, out);
    } else {
        MixMono(s, play, d, out);
    }
    s.playPos = Wrap(play + kBlock);
}

}  // namespace

double SoundSepDistanceGain(const PacketInfo& record) {
    return std::min(record.range / 1000.0, 2.0);
}

int16_t SoundSepPlayerClip(double value) {
    if (value > kPlayerLimit) return static_cast<int16_t>(kPlayerLimit);
    if (value < -kPlayerLimit) return static_cast<int16_t>(-kPlayerLimit);
    return static_cast<int16_t>(value);  // truncates toward zero
}

void PrepareSoundSepPlayerBuffers(SoundSepSocket& s) {
    for (int i = 0; i < SoundSepSocket::kPlayerBuffers; ++i) {
        s.playerBuffers[i].assign(SoundSepSocket::kPlayerBufferValues, 0);
        s.playerStopMarks[i] = 0;
    }
}

bool SoundSepSocket::OpenPlayer() {
    PrepareSoundSepPlayerBuffers(*this);
    const int opened = playerStream.Open(
        playerDevice, kPlayerRate, 2,
        [this](const audio::DoneBlock& block) { FillPlayerBlock(static_cast<int>(block.user)); });
    if (opened != audio::kAudioOk) {
        std::fprintf(stderr, "waveOutOpen error\n");
        return false;
    }
    return true;
}

void SoundSepSocket::StartPlayer() {
    if (quit != 0) return;
    playPos = 0;
    for (int i = 0; i < kPlayerBuffers; ++i) {
        std::fill(playerBuffers[i].begin(), playerBuffers[i].end(), int16_t{0});
        playerStopMarks[i] = 0;
    }
    // Raised before the buffers go out, so that one played at once is queued again.
    playerRunning = 1;
    for (int i = 0; i < kPlayerBuffers; ++i) QueuePlayerBuffer(i);
}

void SoundSepSocket::FillPlayerBlock(int buffer) {
    if (buffer < 0 || buffer >= kPlayerBuffers) return;
    if (quit == 1 || playerStopMarks[buffer] != 0) return;
    std::vector<int16_t>& out = playerBuffers[buffer];
    std::fill(out.begin(), out.end(), int16_t{0});
    ++blocksPlayed;
    if (out.size() == static_cast<size_t>(kPlayerBufferValues)) {
        const std::lock_guard lock(ringMutex);
        if (RingsReady(*this)) PlayBlock(*this, out.data(), clock::NowWall());
    }
    if (playerRunning == 1) QueuePlayerBuffer(buffer);
}

void SoundSepSocket::QueuePlayerBuffer(int buffer) {
    std::vector<int16_t>& out = playerBuffers[buffer];
    if (out.empty()) return;
    playerStopMarks[buffer] = 0;
    playerStream.Write(out.data(), static_cast<int>(out.size() * sizeof(int16_t)), buffer);
}

void SoundSepSocket::StopPlayer() {
    for (auto& mark : playerStopMarks) mark = 1;
    playerStream.Reset();
}

void SoundSepSocket::ClosePlayer() {
    for (auto& mark : playerStopMarks) mark = 1;
    playerStream.Close();  // every queued buffer comes back first, and is left alone
    for (auto& buffer : playerBuffers) std::vector<int16_t>().swap(buffer);
}

}  // namespace kelvora
