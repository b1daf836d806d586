/*
 * Plays a source against the steady clock: Start fixes a pair of media and wall times, and
 * Position and WallTimeOf convert between them. A decode thread sleeps in WaitUntil until each
 * frame is due. Stop wakes and joins that thread before it freezes the position.
 */
#include "platform/video/playback.h"

#include <algorithm>
#include <utility>

namespace kelvora::video {

Playback::~Playback() {
    Stop();
}

void Playback::Start(MediaSource& source, std::int64_t from, FrameSink sink) {
    Stop();
    const std::int64_t duration = source.Duration();
    // Without a known duration the clock has no practical end.
    endTime_ = duration > 0 ? duration : INT64_MAX;
    startTime_ = std::clamp<std::int64_t>(from, 0, endTime_);
    startWall_ = Clock::now();
    {
        std::lock_guard<std::mutex> guard(lock_);
        stopRequest_ = false;
    }
    running_ = true;
    if (!source.HasVideo()) return;
    thread_ =
        std::thread([this, &source, sink = std::move(sink)] { Decode(source, startTime_, sink); });
}

std::int64_t Playback::Stop() {
    if (!running_) return stoppedAt_;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Set under the lock so that a waiter between its check and its sleep cannot miss the
        // wake-up.
        stopRequest_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    // Read while running_ is still true; afterwards Position would return the old stoppedAt_.
    stoppedAt_ = Position();
    running_ = false;
    return stoppedAt_;
}

std::int64_t Playback::Position() const {
    if (!running_) return stoppedAt_;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - startWall_).count();
    return std::min(startTime_ + elapsed / 100, endTime_);
}

Playback::Clock::time_point Playback::WallTimeOf(std::int64_t time) const {
    return startWall_ + std::chrono::nanoseconds((time - startTime_) * 100);
}

bool Playback::WaitUntil(std::int64_t time) {
    std::unique_lock<std::mutex> guard(lock_);
    wake_.wait_until(guard, WallTimeOf(time), [this] { return stopRequest_; });
    return !stopRequest_;
}

void Playback::Decode(MediaSource& source, std::int64_t from, const FrameSink& sink) {
    if (!source.HoldsFrameAt(from) && !source.SeekToFrame(from)) return;
    RgbImage picture;
    if (source.ConvertFrame(picture)) sink(std::move(picture), source.FrameTime());
    const std::int64_t interval = source.FrameInterval();
    while (source.NextFrame()) {
        const std::int64_t time = source.FrameTime();
        // A frame whose interval has passed already is skipped unconverted.
        if (Position() >= time + interval && time + interval < endTime_) {
            std::lock_guard<std::mutex> guard(lock_);
            // Skipped frames bypass WaitUntil, so a stop request must be checked here.
            if (stopRequest_) return;
            continue;
        }
        if (!WaitUntil(time)) return;
        if (source.ConvertFrame(picture)) sink(std::move(picture), time);
    }
}

}  // namespace kelvora::video
