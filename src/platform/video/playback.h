// Running playback of a media source: a presentation clock that advances media
// time with the monotonic clock, and for a source with video a decode thread
// that hands each frame over when its time comes.
//
//   video::Playback playback;
//   playback.Start(source, position, [&](video::RgbImage&& picture, std::int64_t time) {
//       ...                               // on the decode thread
//   });
//   playback.Position();                  // media time now (100 ns)
//   position = playback.Stop();           // joins the thread; the source is free again
//
// While started, the source belongs to the decode thread: the caller touches
// it again only after Stop. Frames the thread is late for are decoded but
// neither converted nor handed over. After the last frame the clock runs on up
// to the source's duration.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/video/media_source.h"
#include "platform/video/picture.h"

namespace kelvora::video {

class Playback {
  public:
    // Called on the decode thread with each frame due and its start (100 ns).
    using FrameSink = std::function<void(RgbImage&& picture, std::int64_t time)>;

    Playback() = default;
    ~Playback();  // stops as Stop does
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    // Starts the clock at media time `from` (stopping a playback that runs).
    // With video, the decode thread first hands over the frame at `from`.
    void Start(MediaSource& source, std::int64_t from, FrameSink sink);
    // Stops the clock and joins the decode thread. Returns the media time
    // reached (at most the duration); without a running playback, the time
    // it stopped at.
    std::int64_t Stop();
    bool Running() const { return running_; }
    // Media time now, at most the duration.
    std::int64_t Position() const;

  private:
    using Clock = std::chrono::steady_clock;

    void Decode(MediaSource& source, std::int64_t from, const FrameSink& sink);
    // Waits until the clock reaches `time`; false when asked to stop meanwhile.
    bool WaitUntil(std::int64_t time);
    Clock::time_point WallTimeOf(std::int64_t time) const;

    bool running_ = false;
    std::int64_t startTime_ = 0;  // media time at startWall_
    std::int64_t endTime_ = 0;    // the clock stops here
    std::int64_t stoppedAt_ = 0;
    Clock::time_point startWall_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool stopRequest_ = false;  // under lock_
    std::thread thread_;
};

}  // namespace kelvora::video
