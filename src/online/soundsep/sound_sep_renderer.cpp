/*
 * Turns each channel's samples into a left and a right ear signal, block by block, on a thread of
 * its own. The thread loads the filter set once, then makes passes over the channels while the
 * stream runs, and a pass renders at most one block per channel. The filter pair is picked anew
 * for every block from the source positions and the head angle, so movement takes effect at the
 * next block. Samples are read and the position advanced under ringMutex.
 */
#include "online/soundsep/sound_sep_renderer.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>

#include "base/c_file.h"
#include "base/sample_clip.h"
#include "online/common/hrtf_files.h"
#include "platform/sys/program_dir.h"

namespace kelvora {

namespace {

constexpr int kRing = SoundSepSocket::kRingSamples;
constexpr int kBlock = SoundSepSocket::kBlockSamples;
constexpr int kTaps = HrtfSet::kAppliedTaps;
// A block is rendered once its filter's look-ahead (186 taps, within two
// blocks) has arrived behind it.
constexpr int kLookAhead = 2 * kBlock;
constexpr auto kIdleSleep = std::chrono::microseconds(500);

int Wrap(int64_t position) {
    const int64_t m = position % kRing;
    // The remainder takes the sign of position in C++, so -160 gives -160 here and becomes kRing -
    // 160.
    return static_cast<int>(m < 0 ? m + kRing : m);
}

// Samples waiting in channel c between its renderer position and the newest data.
int Waiting(const SoundSepSocket& s, int c) {
    int waiting = s.ring_ch_reccnt[c] - s.rendererPosition[c];
    // A large negative difference means the data has wrapped and the renderer has not: position
    // kRing - 400 and count 100 give 500. A small negative one stays negative and counts as not
    // ready.
    if (waiting < -kRing / 2) waiting += kRing;
    return waiting;
}

void WriteDirectionLine(std::FILE* log, const SoundSepSocket& s, int c, double theta, int head,
                        int k) {
    const double dx = s.sourceX[c] - s.sourceX[0];
    const double dy = s.sourceY[c] - s.sourceY[0];
    const double dz = s.sourceZ[c] - s.sourceZ[0];
    const double headRadians = head * std::numbers::pi / 180.0;
    std::fprintf(log, "%d\t%.3f\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.3f\n", c, -(theta - headRadians),
                 s.focusDirection.load(), head, k,
                 static_cast<int>(theta * 180.0 / std::numbers::pi), s.sourceY[c].load(),
                 s.sourceY[0].load(), s.sourceX[c].load(), s.sourceX[0].load(),
                 std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

void RenderSoundSepBlock(SoundSepSocket& s, const HrtfSet& set, int c, std::FILE* log) {
    const double dx = s.sourceX[c] - s.sourceX[0];
    const double dy = s.sourceY[c] - s.sourceY[0];
    const int head = s.headAngles[2];
    const int k = PickHrtfSlot(dx, dy, head);
    // Passes run from the last channel down, so log lines of channels above 1 show the slot from
    // channel 1's previous block.
    if (c == 1) s.focusDirection = static_cast<int16_t>(k);
    if (log != nullptr) WriteDirectionLine(log, s, c, std::atan2(dy, dx), head, k);

    // The block and the filter's look-ahead; the filter does not wrap at the
    // ring's end, so the terms beyond it count as zero. The receiver may
    // realign the ring, and the position with it, until the block is done.
    const std::lock_guard lock(s.ringMutex);
    const int q = Wrap(s.rendererPosition[c]);
    double x[kBlock + kTaps - 1];
    const std::vector<int16_t>& ring = s.channelRing[c];
    // Output sample n needs x[n] up to x[n + 185], so the last of the 160 reads x[344], which lies
    // within the 480 samples the pass has seen waiting.
    for (int i = 0; i < kBlock + kTaps - 1; ++i) x[i] = q + i < kRing ? ring[q + i] : 0.0;
    double left[kBlock] = {}, right[kBlock] = {};
    AddHrtfFiltered(set.left[k], 1.0, x, kBlock, left);
    AddHrtfFiltered(set.right[k], 1.0, x, kBlock, right);
    for (int n = 0; n < kBlock; ++n) {
        // No wrap here: q must leave room for a whole block. Steps of kBlock from 0 keep that in a
        // ring of whole blocks, so whatever else moves the position must do so by whole blocks.
        s.renderedLeft[c][q + n] = ClipSample(left[n]);
        s.renderedRight[c][q + n] = ClipSample(right[n]);
    }
    s.rendererPosition[c] = Wrap(q + kBlock);
}

int RenderHeadDirectionPass(SoundSepSocket& s, const HrtfSet& set, std::FILE* log) {
    int rendered = 0;
    for (int c = s.channels - 1; c >= 0; --c) {
        if (Waiting(s, c) <= kBlock + kLookAhead) continue;
        RenderSoundSepBlock(s, set, c, log);
        ++rendered;
    }
    return rendered;
}

void WriteHrtfDump(const HrtfSet& set, std::FILE* f) {
    for (int i = 0; i < HrtfSet::kSlotSamples; ++i) {
        for (int k = 0; k < HrtfSet::kSlots; ++k) std::fprintf(f, "%d\t", set.left[k][i]);
        for (int k = 0; k < HrtfSet::kSlots; ++k) std::fprintf(f, "%d\t", set.right[k][i]);
        std::fputs("\n", f);
    }
}

void SoundSepSocket::RenderHeadDirection() {
    CFile directionLog, dump;
    if (debug == 4) {
        const std::string n = std::to_string(index);
        directionLog.reset(std::fopen(("debug_headdir" + n + ".txt").c_str(), "w"));
        dump.reset(std::fopen(("debug_hrtf" + n + ".txt").c_str(), "w"));
    }
    // A missing response file leaves its direction silent.
    auto set = std::make_unique<HrtfSet>();
    LoadHrtfFiles(*set, sys::ProgramDir(), HrtfDefault::kSilence);
    // Closed before the loop, so the dump is complete while rendering still runs.
    if (dump) {
        WriteHrtfDump(*set, dump.get());
        dump.reset();
    }
    while (quit == 0) {
        for (auto& position : rendererPosition) position = 0;
        while (audioConnected == 1 && started == 1 && quit == 0) {
            if (RenderHeadDirectionPass(*this, *set, directionLog.get()) == 0)
                std::this_thread::sleep_for(kIdleSleep);
        }
        std::this_thread::sleep_for(kIdleSleep);
    }
}

}  // namespace kelvora
