// Inside the audio layer: one open stream, with its queue of blocks and the
// thread that hands them to the device engine and makes the completion calls.
// Not for use outside src/platform/audio.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/audio/audio_stream.h"
#include "platform/audio/device_engine.h"
#include "platform/clock/clock.h"

namespace kelvora::audio::detail {

class StreamCore : public StreamWaits {
  public:
    StreamCore(const StreamFormat& format, std::unique_ptr<DeviceEngine> engine, DoneCall done);
    ~StreamCore() override;
    StreamCore(const StreamCore&) = delete;
    StreamCore& operator=(const StreamCore&) = delete;

    // Starts the stream's thread.
    void Launch();
    int Queue(void* data, int bytes, intptr_t user);
    int Reset();
    int Start();
    int Stop();
    // Resets, joins the thread and closes the device. With `calls` false the
    // blocks still queued are dropped without completion calls (at exit).
    int Close(bool calls = true);
    bool IsOpen();
    // True when the thread waits for the clock, a block or a request, and
    // that wait is not over yet.
    bool IsIdle();

    // StreamWaits, for the engine on the stream's thread.
    bool Interrupted() override;
    bool SleepUntil(int64_t deadlineMs) override;

  private:
    struct Pending {
        char* data = nullptr;
        int size = 0;      // bytes
        int recorded = 0;  // bytes filled (input)
        intptr_t user = 0;
        int64_t queuedMs = 0;  // clock time of the write
    };
    // A request to the thread: asked counts the calls, taken those the thread
    // has begun, done those it has finished.
    struct Request {
        uint64_t asked = 0, taken = 0, done = 0;
        bool Pending() const { return asked > taken; }
    };
    enum class Wait { kBusy, kForWork, kForClock };

    void Run();
    bool HasWork() const;
    bool InterruptPending() const;
    bool IsInput() const { return format_.direction == Direction::kInput; }
    void TransferFront(std::unique_lock<std::mutex>& lock);
    void HaltEngine(std::unique_lock<std::mutex>& lock);
    void Flush(std::unique_lock<std::mutex>& lock);
    void Deliver(std::unique_lock<std::mutex>& lock, const Pending& block);
    int Ask(Request& request);
    bool OnOwnThread() const { return std::this_thread::get_id() == thread_.get_id(); }

    const StreamFormat format_;
    std::unique_ptr<DeviceEngine> engine_;
    const DoneCall done_;

    std::mutex mu_;
    std::condition_variable cv_;
    std::unique_ptr<clock::ClockWatch> watch_;
    std::thread thread_;

    std::deque<Pending> queue_;
    bool started_ = false;   // input: filling blocks
    int64_t startedMs_ = 0;  // input: clock time of the start
    Request reset_, stop_, start_;
    bool closing_ = false, closed_ = false, silent_ = false;
    Wait wait_ = Wait::kBusy;
    int64_t waitDeadlineMs_ = 0;
};

// Opens a stream on the chosen backend and registers it, so that it is
// closed at exit. Returns 0 and sets `core`, or an AudioResult.
int OpenStream(const StreamFormat& format, DoneCall done, std::shared_ptr<StreamCore>& core);

// Waits until every open stream is idle (recording_device.h).
bool WaitAllIdle(int timeoutMs);

}  // namespace kelvora::audio::detail
