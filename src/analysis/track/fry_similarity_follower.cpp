#include "analysis/track/fry_similarity_follower.h"

#include <algorithm>

#include "analysis/record/feat_extr.h"

namespace kelvora {

FrySimilarityFollower::FrySimilarityFollower(FeatExtr& rec, bool search, long long releaseStep)
    : rec_(rec), search_(search), pulses_(rec), releaseStep_(releaseStep) {
    // The detector over frames 0 .. FrameCount - 1 tests sub-frames 5 .. 5 (FrameCount - 1) - 1.
    lastSubframe_ = 5 * (FrameCount(rec) - 1) - 1;
    found_.settings = pulses_.s;
}

int FrySimilarityFollower::ReadyEnd(int frames) const {
    // Sub-frame powers of frames before `frames`; a kind reads 5 sub-frames on.
    int end = 5 * frames - 5;
    // The band signal before frames x shift - shift / 2.
    long long signalDone = static_cast<long long>(frames) * pulses_.s.shift - pulses_.s.shift / 2;
    while (end > next_ && pulses_.HighestSampleRead(end - 1) >= signalDone) --end;
    return std::min(end, lastSubframe_ + 1);
}

int16_t FrySimilarityFollower::KindOf(int k) {
    while (kindsFrom_ + static_cast<int>(kinds_.size()) <= k) {
        int next = kindsFrom_ + static_cast<int>(kinds_.size());
        kinds_.push_back(next >= kFryFirstTested ? pulses_.PeakKind(next) : 0);
    }
    return kinds_[k - kindsFrom_];
}

void FrySimilarityFollower::SearchUpTo(int end) {
    if (search_) {
        for (int k = next_; k < end; ++k) {
            if (KindOf(k) != kFryPulse) continue;
            found_.pulses.push_back(k);
            found_.best.push_back(
                pulses_.Best(k, [this](int kp) { return KindOf(kp) == kFryPulse; }));
        }
        found_.last = end - 1;
    }
    next_ = std::max(next_, end);
    // Kinds of sub-frames no later search looks back to.
    int drop = std::min(next_ - pulses_.s.lookBack - kindsFrom_, static_cast<int>(kinds_.size()));
    if (drop > 4096) {
        kinds_.erase(kinds_.begin(), kinds_.begin() + drop);
        kindsFrom_ += drop;
    }
    // The band signal no later search reads (the track gives back the page
    // cut by the last end now).
    long long done = std::min<long long>(pulses_.LowestSampleRead(next_), rec_.lowBandWave.size());
    if (done - released_ >= releaseStep_) {
        rec_.lowBandWave.GiveBack(static_cast<size_t>(done), static_cast<size_t>(released_));
        released_ = done;
    }
}

void FrySimilarityFollower::Passed(int frames) {
    int seen = front_.load();
    while (frames > seen && !front_.compare_exchange_weak(seen, frames)) {
    }
    // One thread searches at a time; another that finds it busy leaves its
    // progress to it (or to the next call, or to Finished).
    std::unique_lock<std::mutex> hold(mutex_, std::try_to_lock);
    if (!hold.owns_lock()) return;
    for (int end = ReadyEnd(front_.load()); end > next_; end = ReadyEnd(front_.load()))
        SearchUpTo(end);
}

void FrySimilarityFollower::Finished() {
    std::lock_guard<std::mutex> hold(mutex_);
    SearchUpTo(lastSubframe_ + 1);
    if (search_) found_.last = std::max(found_.last, lastSubframe_);
    rec_.lowBandWave.GiveBack(rec_.lowBandWave.size());
    finished_ = true;
}

}  // namespace kelvora
