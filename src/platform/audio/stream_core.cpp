#include "platform/audio/stream_core.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/audio/audio_backend.h"

namespace kelvora::audio::detail {
namespace {

// Rates and channel counts beyond any sound card; larger values are refused
// before a backend sees them.
constexpr int kMaxRate = 768000;  // Hz
constexpr int kMaxChannels = 256;

// The open streams, closed at exit before PortAudio ends.
struct Layer {
    std::mutex mu;
    std::vector<std::shared_ptr<StreamCore>> streams;
    std::mutex idleMu;
    std::condition_variable idleCv;  // a stream has begun to wait

    ~Layer() {
        std::vector<std::shared_ptr<StreamCore>> open;
        {
            std::lock_guard guard(mu);
            open.swap(streams);
        }
        // The records that receive completion calls may already be gone.
        for (auto& s : open) s->Close(/*calls=*/false);
        ShutdownPortAudio();
    }
};

Layer& TheLayer() {
    static Layer layer;
    return layer;
}

void Forget(const StreamCore* core) {
    Layer& layer = TheLayer();
    std::lock_guard guard(layer.mu);
    std::erase_if(layer.streams, [core](const auto& s) { return s.get() == core; });
}

void NotifyIdle() {
    TheLayer().idleCv.notify_all();
}

}  // namespace

StreamCore::StreamCore(const StreamFormat& format, std::unique_ptr<DeviceEngine> engine,
                       DoneCall done)
    : format_(format), engine_(std::move(engine)), done_(std::move(done)) {}

StreamCore::~StreamCore() {
    Close(/*calls=*/false);
}

void StreamCore::Launch() {
    watch_ = std::make_unique<clock::ClockWatch>(mu_, cv_);
    thread_ = std::thread([this] { Run(); });
}

bool StreamCore::HasWork() const {
    if (closing_ || reset_.Pending() || stop_.Pending() || start_.Pending()) return true;
    return !queue_.empty() && (!IsInput() || started_);
}

bool StreamCore::InterruptPending() const {
    return closing_ || reset_.Pending() || (IsInput() && stop_.Pending());
}

// The thread: requests first (close, reset, stop, start), then the block at
// the front of the queue.
void StreamCore::Run() {
    std::unique_lock lock(mu_);
    for (;;) {
        if (!HasWork()) {
            wait_ = Wait::kForWork;
            NotifyIdle();
            cv_.wait(lock, [this] { return HasWork(); });
            wait_ = Wait::kBusy;
        }
        if (closing_) {
            HaltEngine(lock);
            Flush(lock);
            return;
        }
        if (reset_.Pending()) {
            reset_.taken = reset_.asked;
            HaltEngine(lock);
            started_ = false;
            Flush(lock);
            reset_.done = reset_.taken;
            cv_.notify_all();
        } else if (stop_.Pending()) {
            stop_.taken = stop_.asked;
            if (started_) HaltEngine(lock);
            started_ = false;
            stop_.done = stop_.taken;
            cv_.notify_all();
        } else if (start_.Pending()) {
            start_.taken = start_.asked;
            if (!started_) startedMs_ = clock::NowMs();
            started_ = true;
            start_.done = start_.taken;
            cv_.notify_all();
        } else {
            TransferFront(lock);
        }
    }
}

void StreamCore::TransferFront(std::unique_lock<std::mutex>& lock) {
    const int frameBytes = format_.FrameBytes();
    Pending block = queue_.front();
    int64_t earliest = IsInput() ? std::max(block.queuedMs, startedMs_) : block.queuedMs;
    int frames = block.size / frameBytes;
    lock.unlock();
    int done = engine_->Transfer(block.data, frames, earliest, *this);
    lock.lock();
    // Only this thread takes blocks off the queue, so the front is still ours.
    block.recorded = done * frameBytes;
    if (done == frames || (IsInput() && !closing_ && !reset_.Pending())) {
        // Played or filled to its end, or a stop ends the filling: the block
        // comes back alone. A reset or close returns it with the others.
        queue_.pop_front();
        Deliver(lock, block);
    } else {
        queue_.front().recorded = block.recorded;
    }
}

void StreamCore::HaltEngine(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    engine_->Halt();
    lock.lock();
}

// Returns every queued block in order. Blocks written by the completion calls
// made here stay queued for later.
void StreamCore::Flush(std::unique_lock<std::mutex>& lock) {
    std::deque<Pending> blocks;
    blocks.swap(queue_);
    for (const Pending& b : blocks) Deliver(lock, b);
}

void StreamCore::Deliver(std::unique_lock<std::mutex>& lock, const Pending& block) {
    if (silent_ || !done_) return;
    DoneBlock done;
    done.data = block.data;
    done.size = block.size;
    done.bytes = IsInput() ? block.recorded : block.size;
    done.user = block.user;
    lock.unlock();
    done_(done);
    lock.lock();
}

int StreamCore::Queue(void* data, int bytes, intptr_t user) {
    if (data == nullptr || bytes <= 0 || bytes % format_.FrameBytes() != 0) return kAudioBadBlock;
    std::lock_guard guard(mu_);
    if (closing_ || closed_) return kAudioNotOpen;
    Pending p;
    p.data = static_cast<char*>(data);
    p.size = bytes;
    p.user = user;
    p.queuedMs = clock::NowMs();
    queue_.push_back(p);
    cv_.notify_all();
    return kAudioOk;
}

int StreamCore::Ask(Request& request) {
    std::unique_lock lock(mu_);
    if (closing_ || closed_) return kAudioNotOpen;
    uint64_t mine = ++request.asked;
    cv_.notify_all();
    // From a completion call the thread does it once the call returns.
    if (OnOwnThread()) return kAudioOk;
    cv_.wait(lock, [&] { return request.done >= mine || closed_; });
    return kAudioOk;
}

int StreamCore::Reset() {
    return Ask(reset_);
}

int StreamCore::Start() {
    return IsInput() ? Ask(start_) : kAudioOk;
}

int StreamCore::Stop() {
    return IsInput() ? Ask(stop_) : kAudioOk;
}

int StreamCore::Close(bool calls) {
    {
        std::unique_lock lock(mu_);
        if (closed_) return kAudioOk;
        if (thread_.joinable() && OnOwnThread()) return kAudioInCallback;
        if (closing_) {
            cv_.wait(lock, [this] { return closed_; });
            return kAudioOk;
        }
        closing_ = true;
        silent_ = !calls;
        cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    watch_.reset();
    engine_.reset();
    {
        std::lock_guard guard(mu_);
        closed_ = true;
        cv_.notify_all();
    }
    Forget(this);
    return kAudioOk;
}

bool StreamCore::IsOpen() {
    std::lock_guard guard(mu_);
    return !closing_ && !closed_;
}

bool StreamCore::IsIdle() {
    std::lock_guard guard(mu_);
    if (closed_) return true;
    switch (wait_) {
        case Wait::kForWork:
            return !HasWork();
        case Wait::kForClock:
            return !InterruptPending() && clock::NowMs() < waitDeadlineMs_;
        case Wait::kBusy:
            break;
    }
    return false;
}

bool StreamCore::Interrupted() {
    std::lock_guard guard(mu_);
    return InterruptPending();
}

bool StreamCore::SleepUntil(int64_t deadlineMs) {
    std::unique_lock lock(mu_);
    wait_ = Wait::kForClock;
    waitDeadlineMs_ = deadlineMs;
    NotifyIdle();
    bool reached = watch_->WaitUntil(lock, deadlineMs, [this] { return InterruptPending(); });
    wait_ = Wait::kBusy;
    return reached;
}

int OpenStream(const StreamFormat& format, DoneCall done, std::shared_ptr<StreamCore>& core) {
    // Built before the first engine, so that it is destroyed after them all.
    Layer& layer = TheLayer();
    if (format.rate <= 0 || format.rate > kMaxRate) return kAudioBadFormat;
    if (format.channels < 1 || format.channels > kMaxChannels) return kAudioBadFormat;
    std::unique_ptr<DeviceEngine> engine;
    int result = kAudioDeviceError;
    switch (ChosenBackend()) {
        case Backend::kPortAudio:
            result = OpenPortAudioEngine(format, engine);
            break;
        case Backend::kNull:
            result = OpenNullEngine(format, engine);
            break;
        case Backend::kRecording:
            result = OpenRecordingEngine(format, engine);
            break;
    }
    if (result != kAudioOk) return result;
    auto opened = std::make_shared<StreamCore>(format, std::move(engine), std::move(done));
    opened->Launch();
    {
        std::lock_guard guard(layer.mu);
        layer.streams.push_back(opened);
    }
    core = std::move(opened);
    return kAudioOk;
}

bool WaitAllIdle(int timeoutMs) {
    Layer& layer = TheLayer();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<std::shared_ptr<StreamCore>> open;
        {
            std::lock_guard guard(layer.mu);
            open = layer.streams;
        }
        if (std::all_of(open.begin(), open.end(), [](const auto& s) { return s->IsIdle(); })) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Streams notify when they begin to wait; the short period covers a
        // notification that came between the look and the wait.
        std::unique_lock lock(layer.idleMu);
        layer.idleCv.wait_for(lock, std::chrono::milliseconds(1));
    }
}

}  // namespace kelvora::audio::detail
