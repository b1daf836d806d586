#include "analysis/record/pulse_similarities.h"

#include <algorithm>

namespace kelvora {

namespace {

// FNV-1a over the values and the length: a change of the powers, however
// small, changes the stamp (barring a 64-bit collision).
uint64_t Stamp(const FrameTrack& t) {
    uint64_t h = 14695981039346656037ull;
    auto add = [&h](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    add(t.size());
    for (int16_t v : t) add(static_cast<uint16_t>(v));
    return h;
}

}  // namespace

double PulseSimilarities::At(int k) const {
    auto at = std::lower_bound(pulses.begin(), pulses.end(), k);
    if (at == pulses.end() || *at != k) return 0.0;
    return best[static_cast<size_t>(at - pulses.begin())];
}

void KeptPulseSimilarities::Keep(const PulseSimilarities& found, const FrameTrack& subframePower) {
    found_ = found;
    stamp_ = Stamp(subframePower);
    held_ = true;
}

void KeptPulseSimilarities::Forget() {
    found_ = PulseSimilarities();
    held_ = false;
}

const PulseSimilarities* KeptPulseSimilarities::For(const FrameTrack& subframePower) const {
    return held_ && Stamp(subframePower) == stamp_ ? &found_ : nullptr;
}

}  // namespace kelvora
