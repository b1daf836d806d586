/*
 * Exercises the registry of worker threads: a start takes a name, an optional stop callback and a
 * body, and returns an id, or 0 when it is refused. The id then serves to query, join or stop that
 * worker, while the exit routine stops and joins the running ones together. Most tests use
 * LoopingWorker, whose body spins until the stop callback sets its flag. Atomics carry the results
 * between threads, and the fixture checks after each test that the registry is empty.
 */
#include "base/worker_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace kelvora {
namespace {

// Polls until `done` holds; no time limit of its own (ctest's applies).
template <class Done>
void WaitUntil(Done done) {
    while (!done()) std::this_thread::yield();
}

// A body that runs until its flag is set, like a module's receive loop.
struct LoopingWorker {
    std::atomic<int> stop{0};
    std::atomic<int> ended{0};
    // Both callbacks capture this, so the object must outlive the worker.
    WorkerId Start(const char* name) {
        return StartWorker(
            name, [this] { stop = 1; },
            [this] {
                while (stop.load() == 0) std::this_thread::yield();
                // Set last in the body, so a 1 read after a join shows that the body ran to its
                // end.
                ended = 1;
            });
    }
};

// Each test stops its workers before the objects they use go out of scope.
class WorkerRegistryTest : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(RegisteredWorkerCount(), 0); }
};

// Joining also takes the worker off the registry, and its id can still be queried afterwards.
TEST_F(WorkerRegistryTest, JoinsAWorkerThatEndsByItself) {
    std::atomic<int> ran{0};
    WorkerId id = StartWorker("short job", nullptr, [&] { ran = 1; });
    ASSERT_NE(id, 0u);
    JoinWorker(id);
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(WorkerRunning(id));
    EXPECT_EQ(RegisteredWorkerCount(), 0);
}

TEST_F(WorkerRegistryTest, ExitRoutineStopsAndJoinsEveryRunningWorker) {
    LoopingWorker a, b, c;
    WorkerId ids[] = {a.Start("a"), b.Start("b"), c.Start("c")};
    for (WorkerId id : ids) {
        ASSERT_NE(id, 0u);
        EXPECT_TRUE(WorkerRunning(id));
    }
    EXPECT_EQ(RegisteredWorkerCount(), 3);
    StopAndJoinAllWorkers();
    EXPECT_EQ(a.ended.load() + b.ended.load() + c.ended.load(), 3);
    EXPECT_EQ(RegisteredWorkerCount(), 0);
    for (WorkerId id : ids) EXPECT_FALSE(WorkerRunning(id));
}

TEST_F(WorkerRegistryTest, StopAndJoinWorkerStopsOnlyThatWorker) {
    LoopingWorker a, b;
    WorkerId idA = a.Start("a");
    WorkerId idB = b.Start("b");
    StopAndJoinWorker(idA);
    EXPECT_EQ(a.ended.load(), 1);
    // Still 0, so b was not even asked to stop.
    EXPECT_EQ(b.stop.load(), 0);
    EXPECT_TRUE(WorkerRunning(idB));
    StopAndJoinWorker(idB);
    EXPECT_EQ(b.ended.load(), 1);
}

TEST_F(WorkerRegistryTest, WorkersStartedByWorkersAreJoinedByTheExitRoutine) {
    LoopingWorker inner;
    std::atomic<WorkerId> innerId{0};
    std::atomic<int> outerStop{0};
    StartWorker(
        "module main", [&] { outerStop = 1; },
        [&] {
            innerId = inner.Start("module receiver");
            while (outerStop.load() == 0) std::this_thread::yield();
        });
    // Without this wait the exit routine could begin before the inner worker is started; that
    // start would be refused and inner.ended would stay 0.
    WaitUntil([&] { return innerId.load() != 0; });
    StopAndJoinAllWorkers();
    EXPECT_EQ(inner.ended.load(), 1);
}

// The exit routine calls the stop callback, so a start made inside it falls in the time when
// starts are refused.
TEST_F(WorkerRegistryTest, NoWorkerStartsWhileTheExitRoutineRuns) {
    // Begins at 1, so the 0 expected below can only come from the refused start.
    std::atomic<WorkerId> lateId{1};
    std::atomic<int> stop{0};
    StartWorker(
        "stopping module",
        [&] {
            lateId = StartWorker("late", nullptr, [] {});
            stop = 1;
        },
        [&] {
            while (stop.load() == 0) std::this_thread::yield();
        });
    StopAndJoinAllWorkers();
    EXPECT_EQ(lateId.load(), 0u);
    // Once the routine has returned, workers start again.
    WorkerId again = StartWorker("after", nullptr, [] {});
    EXPECT_NE(again, 0u);
    JoinWorker(again);
}

TEST_F(WorkerRegistryTest, CountsOnlyTheWorkersStillRunning) {
    EXPECT_EQ(RunningWorkerCount(), 0);
    LoopingWorker a, b;
    WorkerId idA = a.Start("a");
    b.Start("b");
    WorkerId finished = StartWorker("finished", nullptr, [] {});
    WaitUntil([&] { return !WorkerRunning(finished); });
    // The finished worker stays registered, as nothing has joined it and no worker has started
    // since; hence 3 registered but 2 running.
    EXPECT_EQ(RegisteredWorkerCount(), 3);
    EXPECT_EQ(RunningWorkerCount(), 2);
    StopAndJoinWorker(idA);
    EXPECT_EQ(RunningWorkerCount(), 1);
    StopAndJoinAllWorkers();
    EXPECT_EQ(RunningWorkerCount(), 0);
}

TEST_F(WorkerRegistryTest, FinishedWorkersAreForgottenWhenTheNextStarts) {
    WorkerId first = StartWorker("first", nullptr, [] {});
    WaitUntil([&] { return !WorkerRunning(first); });
    EXPECT_EQ(RegisteredWorkerCount(), 1);
    LoopingWorker second;
    second.Start("second");
    // Still 1 and not 2: starting the second worker dropped the first, whose body had ended.
    EXPECT_EQ(RegisteredWorkerCount(), 1);
    StopAndJoinAllWorkers();
}

// A thread that waited for itself would never return, so the routine has to leave out its caller.
// The test thread joins that worker afterwards.
TEST_F(WorkerRegistryTest, AWorkerThatRunsTheExitRoutineDoesNotJoinItself) {
    LoopingWorker other;
    other.Start("other");
    std::atomic<int> done{0};
    WorkerId self = StartWorker("closing worker", nullptr, [&] {
        StopAndJoinAllWorkers();
        done = 1;
    });
    WaitUntil([&] { return done.load() == 1; });
    EXPECT_EQ(other.ended.load(), 1);
    JoinWorker(self);
}

}  // namespace
}  // namespace kelvora
