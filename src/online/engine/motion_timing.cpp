// Starting the motion and prosody timers, the play-selection start, and the
// prosody pacing of an asynchronous input.
#include "online/engine/motion_timing.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "motion/robot_type.h"
#include "online/engine/rec_sound.h"
#include "platform/sys/process.h"
#include "platform/timer/periodic_timer.h"

namespace kelvora {

ProsodySender prosodySender = nullptr;
// Called without a null test, so a replacement must be a real function; prosodySender, by
// contrast, is tested before each call.
LinkWait linkWait = SleepWhileEngineRuns;

namespace {

constexpr int kWaitStepMs = 10;
constexpr int kFastMotionPeriodMs = 10;  // robot types 7 and 10
constexpr int kMotionPeriodMs = 20;
constexpr int kProsodyPeriodMs = 10;
constexpr int kFrameMs = 10;  // one motion-delay frame
constexpr auto kProsodyPoll = std::chrono::microseconds(500);

}  // namespace

int MotionTimerPeriod(int robotType) {
    return robotType == kRobotF0 || robotType == kRobotLayer2 ? kFastMotionPeriodMs
                                                              : kMotionPeriodMs;
}

// The step length bounds how long a dropped run flag goes unnoticed. A wait of 25 ms sleeps 10, 10
// and 5 ms; zero or a negative value returns at once.
void SleepWhileEngineRuns(RecSound& engine, int ms) {
    for (int waited = 0; waited < ms && engine.runFlag == 1; waited += kWaitStepMs)
        sys::SleepMs(std::min(kWaitStepMs, ms - waited));
}

bool StartEngineTimer(EngineTimer& timer, int periodMs, EngineTimerProc proc, int n) {
    // The timer layer keeps its finest period; this is the period "begun".
    timer.resolutionMs = timer::MinimumResolutionMs();
    if (proc == nullptr) return false;
    // One timer per slot: a second start would make the frames run twice as fast.
    const int previous = timer.id.load();
    if (previous != 0 && timer::IsRunning(previous)) timer::Stop(previous);
    // The callback and the instance number are captured by value, since the timer goes on running
    // after this function has returned.
    const int id = timer::Start(periodMs, [proc, n] { proc(n); });
    // After a failed start the slot still holds the previous id, which may belong to a stopped
    // timer; the IsRunning test above allows for that.
    if (id == 0) return false;
    timer.id = id;
    return true;
}

void StopEngineTimer(EngineTimer& timer) {
    // Reading and clearing the id in one atomic step means that two threads stopping the same slot
    // cannot both get the id.
    const int id = timer.id.exchange(0);
    if (id != 0) timer::Stop(id);
}

int RecSound::StartMotionTimer(int periodMs) {
    if (robot.connected == 0) return 0;
    gazeMode = 3;
    StartEngineTimer(motionTimer, periodMs, engineTimerProcs.motion, instanceNo);
    return 0;
}

int RecSound::StartProsodyTimer() {
    if (prosody.connected == 0) return 0;
    StartEngineTimer(prosodyTimer, kProsodyPeriodMs, engineTimerProcs.prosody, instanceNo);
    return 0;
}

int StartPlaySelectionTimers(int32_t start, int32_t length) {
    RecSound& r = *recsound;
    const FeatExtr& rec = myFeatExtr[std::clamp(r.channel, 0, kAnalysisRecords - 1)];
    const int32_t n = rec.nstotal;
    if (start < 0 || r.frameSamples <= 0) return -1;
    // The sum is taken in 64 bits so that a very large length cannot overflow. A start at or past
    // the signal's end makes the length zero or negative, and the next test rejects it.
    if (start + static_cast<int64_t>(length) > n) length = n - start;
    if (length <= 0) return -1;
    r.analysisPos = start;
    r.prosodyPlayPos = start;
    // Both divisions round down: with 160 samples per frame, start 400 and length 1000 give frames
    // 2 and 8. The positions are set before the timers start, so the first tick already finds
    // them.
    r.selectionStartFrame = start / r.frameSamples;
    r.selectionEndFrame = (start + length) / r.frameSamples;
    if (r.robot.connected != 0 && r.motionDelay > 0) linkWait(r, r.motionDelay * kFrameMs);
    r.StartMotionTimer(MotionTimerPeriod(r.robot.format));
    r.StartProsodyTimer();
    return 0;
}

WorkerId PlaybackMotionThread(int32_t playStart, int32_t playEnd) {
    return StartWorker("PlaybackMotionThread", {}, [playStart, playEnd] {
        StartPlaySelectionTimers(playStart, playEnd - playStart);
    });
}

void StopMotionAndProsodyTimers(RecSound& engine) {
    if (engine.robot.connected != 0) linkWait(engine, engine.motionDelay * kFrameMs);
    StopEngineTimer(engine.motionTimer);
    // Set only after the motion timer has been stopped; it replaces the 3 that StartMotionTimer
    // stored.
    engine.gazeMode = 1;
    StopEngineTimer(engine.prosodyTimer);
}

int RecSound::RunProsodyLoop() {
    const auto analysisFrame = [this] { return frameSamples > 0 ? analysisPos / frameSamples : 0; };
    const int ringFrames = frameSamples > 0 ? ringSamples / frameSamples : 0;
    lastProsodyFrame = analysisFrame();
    while (runFlag == 1) {
        if (prosody.connected == 0) {
            std::this_thread::sleep_for(kProsodyPoll);
            // Following the analysis position while the link is down means that a new connection
            // starts at the current frame and not with a backlog.
            lastProsodyFrame = analysisFrame();
            continue;
        }
        const int32_t current = analysisFrame();
        if (lastProsodyFrame == current || ringFrames <= 0) {
            std::this_thread::sleep_for(kProsodyPoll);
            continue;
        }
        // Sends one line for each frame passed, across the ring's end too: with 100 ring frames,
        // last 98 and current 1, it handles 98, 99 and 0.
        while (lastProsodyFrame != current && runFlag == 1) {
            int32_t frame = lastProsodyFrame - motionDelay;
            // One ring length is added once, so the delay must not exceed the ring: frame 5 with a
            // delay of 20 becomes -15, then 85 in a ring of 100.
            if (frame < 0) frame += ringFrames;
            if (prosodySender != nullptr) prosodySender(*this, frame);
            lastProsodyFrame = (lastProsodyFrame + 1) % ringFrames;
        }
    }
    return 0;
}

}  // namespace kelvora
