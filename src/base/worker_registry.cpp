#include "base/worker_registry.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kelvora {

namespace {

struct Worker {
    WorkerId id = 0;
    std::string name;
    std::function<void()> stop;
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done = std::make_shared<std::atomic<bool>>(false);
};

using WorkerList = std::vector<std::unique_ptr<Worker>>;

struct Registry {
    std::mutex mutex;
    WorkerList workers;  // registered and not yet joined
    WorkerId nextId = 1;
    int closing = 0;  // > 0 while an exit routine runs
};

// The registry is never destroyed, so the exit routine also works from an
// atexit handler, whatever the order in which static objects go. It is
// registered as such a handler on first use, so that a program that ends
// through exit() still stops its workers before the static records go.
Registry& TheRegistry() {
    static Registry* registry = [] {
        auto* r = new Registry;
        std::atexit(StopAndJoinAllWorkers);
        return r;
    }();
    return *registry;
}

bool IsCallingThread(const Worker& w) {
    return w.thread.get_id() == std::this_thread::get_id();
}

// Moves the entries that `pick` selects out of the list (under the lock).
template <class Pick>
WorkerList TakeWorkers(Registry& r, Pick pick) {
    WorkerList taken;
    for (auto it = r.workers.begin(); it != r.workers.end();) {
        if (pick(**it)) {
            taken.push_back(std::move(*it));
            it = r.workers.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void JoinAll(WorkerList& list) {
    for (auto& w : list) {
        if (w->thread.joinable()) w->thread.join();
    }
}

// Takes one worker out of the registry unless it is the calling thread.
std::unique_ptr<Worker> TakeWorker(WorkerId id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    WorkerList taken =
        TakeWorkers(r, [id](const Worker& w) { return w.id == id && !IsCallingThread(w); });
    return taken.empty() ? nullptr : std::move(taken.front());
}

}  // namespace

WorkerId StartWorker(std::string name, std::function<void()> stop, std::function<void()> body) {
    Registry& r = TheRegistry();
    WorkerList finished;
    WorkerId id = 0;
    {
        std::lock_guard lock(r.mutex);
        finished =
            TakeWorkers(r, [](const Worker& w) { return w.done->load() && !IsCallingThread(w); });
        if (r.closing > 0) {
            std::fprintf(stderr, "[workers] %s not started: the program is stopping its threads\n",
                         name.c_str());
        } else {
            auto w = std::make_unique<Worker>();
            w->id = r.nextId;
            w->name = std::move(name);
            w->stop = std::move(stop);
            try {
                w->thread = std::thread([done = w->done, body = std::move(body)] {
                    body();
                    done->store(true);
                });
                id = r.nextId++;
                r.workers.push_back(std::move(w));
            } catch (const std::system_error& e) {
                std::fprintf(stderr, "[workers] %s not started: %s\n", w->name.c_str(), e.what());
            }
        }
    }
    JoinAll(finished);
    return id;
}

bool WorkerRunning(WorkerId id) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& w : r.workers) {
        if (w->id == id) return !w->done->load();
    }
    return false;
}

void JoinWorker(WorkerId id) {
    std::unique_ptr<Worker> w = TakeWorker(id);
    if (w != nullptr && w->thread.joinable()) w->thread.join();
}

void StopAndJoinWorker(WorkerId id) {
    std::unique_ptr<Worker> w = TakeWorker(id);
    if (w == nullptr) return;
    if (w->stop) w->stop();
    if (w->thread.joinable()) w->thread.join();
}

int RegisteredWorkerCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.workers.size());
}

int RunningWorkerCount() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(std::count_if(r.workers.begin(), r.workers.end(),
                                          [](const auto& w) { return !w->done->load(); }));
}

void StopAndJoinAllWorkers() {
    Registry& r = TheRegistry();
    {
        std::lock_guard lock(r.mutex);
        ++r.closing;
    }
    for (;;) {
        WorkerList batch;
        {
            std::lock_guard lock(r.mutex);
            batch = TakeWorkers(r, [](const Worker& w) { return !IsCallingThread(w); });
        }
        if (batch.empty()) break;
        // Every worker is asked first, so that they wind down side by side.
        for (auto& w : batch) {
            if (w->stop) w->stop();
        }
        JoinAll(batch);
    }
    std::lock_guard lock(r.mutex);
    --r.closing;
}

}  // namespace kelvora
