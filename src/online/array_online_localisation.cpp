/*
 * Measures how many ring samples the localisation has yet to read and copies them from the
 * received rings into the array's channel signals. One limit, chosen by the number of separation
 * channels, bounds that count. The copy writes the signals and nothing else; the ring positions
 * are read here and left for the caller to advance.
 */
#include "online/array_online_localisation.h"

#include <algorithm>
#include <cstddef>

#include "array/mic_array.h"
#include "online/array_socket.h"

namespace kelvora {
namespace {

// With this many separation channels the noise stage runs ahead of the
// localisation and its position is the limit.
constexpr int kSeparationLimitChannels = 2;

bool FollowsNoiseStage(const ArraySocket& s) {
    return s.soundSepChannels >= kSeparationLimitChannels;
}

}  // namespace

int SoundLocLimit(const ArraySocket& s) {
    return FollowsNoiseStage(s) ? s.processedCounter.load(std::memory_order_acquire)
                                : s.ringWriteCounter.load(std::memory_order_acquire);
}

int SoundLocAvailable(const ArraySocket& s, int frameShift) {
    int available = SoundLocLimit(s) - s.musicPosition.load(std::memory_order_relaxed);
    if (!FollowsNoiseStage(s)) available -= 2 * frameShift;
    // Behind the noise stage, with a ring of 320000, limit 160 and position 319840, the difference
    // is -319680 and becomes 320. A small negative value is left as it is: the held-back shifts
    // have not arrived yet.
    if (available < -s.ringLength / 2) available += s.ringLength;
    return available;
}

int SoundLocWaitThreshold(int frameLength, int frameShift) {
    return (frameLength - frameShift) / 2;
}

void CopyRingsToSignals(const ArraySocket& s, MicArray& a, int from, int to) {
    if (a.nstotal <= 0 || s.ringLength <= 0) return;
    // Equal positions give 0, so nothing is copied then.
    const int count = ((to - from) % s.ringLength + s.ringLength) % s.ringLength;
    const size_t channels = std::min(
        {s.rings.size(), a.signals.size(), static_cast<size_t>(std::max(a.N_arraysignals, 0))});
    for (size_t c = 0; c < channels; ++c) {
        const std::vector<int16_t>& ring = s.rings[c];
        std::vector<int16_t>& signal = a.signals[c];
        if (ring.size() < static_cast<size_t>(s.ringLength) ||
            signal.size() < static_cast<size_t>(a.nstotal))
            continue;
        for (int k = 0; k < count; ++k) {
            const int p = ((from + k) % s.ringLength + s.ringLength) % s.ringLength;
            signal[static_cast<size_t>(p % a.nstotal)] = ring[static_cast<size_t>(p)];
        }
    }
}

}  // namespace kelvora
