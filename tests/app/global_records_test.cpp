/*
 * These tests check the lifetime of the program's global records: a GlobalRecords owner brings
 * them into being in a known starting state and takes them away when it is destroyed. The small
 * helpers test a lock, a suppressor's settings and the existence of the records, and the first
 * test runs them around one owner's life. The other tests cover a nested owner and an owner
 * destroyed while a worker is still using the records. The records are shared globals, so each
 * test ends by destroying its owner.
 */
#include "app/global_records.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "array/core/beamformer.h"
#include "array/core/mic_array.h"
#include "array/files/offline_tracker_lists.h"
#include "base/worker_registry.h"
#include "dsp/noise_suppressor.h"
#include "online/common/sound_sep_socket.h"
#include "online/engine/rec_sound.h"
#include "online/robot/head_socket.h"
#include "speechfiles/label_tier.h"
#include "view/commands/audio_player.h"

namespace kelvora {
namespace {

// A lock that can be taken by another thread and is free afterwards.
bool LockUsable(std::mutex& m) {
    bool taken = false;
    // The attempt needs its own thread because try_lock on a std::mutex the calling thread already
    // holds is undefined behaviour. The join makes the plain bool safe to read afterwards.
    std::thread([&] {
        taken = m.try_lock();
        if (taken) m.unlock();
    }).join();
    // The second try_lock shows that the other thread left the mutex free. The comma expression
    // unlocks it again and yields true, so the check leaves the lock as it found it.
    return taken && m.try_lock() && (m.unlock(), true);
}

// Spot check: of the spectrum and the active flags only one element each is read, not the whole
// arrays.
bool NoiseSuppressorAtDefaults(const NoiseSuppressor& ns) {
    return ns.alpha == 1.0 && ns.beta == 0.001 && ns.gain == 1.0 && ns.icsAngle == 20.0 &&
           ns.noiseFromFile == 0 && ns.noiseSpectrum[31][511] == 0.0 && ns.active[0] == 0;
}

// Passing false asks that none of these records exists, which is stricter than the negation of
// passing true: with only some of them present, both calls return false.
bool AllRecordsExist(bool exist) {
    return batchNoiseSuppressor.Exists() == exist && arrayNoiseSuppressor.Exists() == exist &&
           myBeamformer.Exists() == exist && recsound.Exists() == exist &&
           recsounds.Exists() == exist && mySoundSepSocket.Exists() == exist &&
           myHeadSocket.Exists() == exist && myMicArray.Exists() == exist &&
           myAudioTracker.Exists() == exist && offlineTrackerLists.Exists() == exist &&
           audioPlayer.Exists() == exist;
}

TEST(GlobalRecords, BuildsEveryRecordInItsConstructorsStateAndDestroysItAtTheEnd) {
    // Fails if an owner from an earlier test is still alive, since the checks below need freshly
    // built records.
    ASSERT_TRUE(AllRecordsExist(false));
    auto records = std::make_unique<GlobalRecords>();
    ASSERT_TRUE(GlobalRecords::Alive());
    ASSERT_TRUE(AllRecordsExist(true));

    for (const FeatExtr& rec : myFeatExtr) {
        EXPECT_EQ(rec.nstotal, 0);
        EXPECT_TRUE(rec.samples.empty());
        EXPECT_EQ(rec.nChannels, 0);
    }
    for (const LabelTier& tier : labelTiers) EXPECT_EQ(tier.nLabels, 0);

    EXPECT_EQ(recsound->runFlag.load(), 0);
    EXPECT_NE(recsound->fftTables.Table(9), nullptr);
    for (RecSound& e : recsounds) {
        EXPECT_EQ(e.runFlag.load(), 0);
        EXPECT_TRUE(e.channelRings.empty() && e.echoRing1.empty() && e.echoRing2.empty());
        EXPECT_TRUE(e.frameSeconds.empty() && e.packetBuffer.empty());
        EXPECT_NE(e.fftTables.Table(13), nullptr);
        EXPECT_TRUE(LockUsable(e.analysisMutex));
        EXPECT_TRUE(LockUsable(e.robotSendMutex));
    }
    for (SoundSepSocket& s : mySoundSepSocket) {
        for (const auto& ring : s.channelRing) EXPECT_TRUE(ring.empty());
        EXPECT_TRUE(s.workRing.empty());
        EXPECT_EQ(s.blocksPlayed + s.audioConnected + s.running, 0);
        EXPECT_TRUE(LockUsable(s.mutex));
    }
    for (const HeadSocket& h : myHeadSocket) EXPECT_EQ(h.serialPort.handle, -1);
    for (const MicArray& a : myMicArray) {
        EXPECT_EQ(a.nstotal, 0);
        EXPECT_TRUE(a.signals.empty());
    }
    EXPECT_EQ(numArrays, 0);
    EXPECT_EQ(curArray, 0);
    // The loader builds the tables of the arrays, beamformers and stand-alone suppressors.
    EXPECT_EQ(myMicArray[0].fft.Table(9), nullptr);
    EXPECT_EQ(myBeamformer[9].fft.Table(9), nullptr);
    EXPECT_TRUE(LockUsable(myAudioTracker->humanDataMutex));
    EXPECT_TRUE(NoiseSuppressorAtDefaults(myAudioTracker->icsNoiseSuppressor));
    EXPECT_TRUE(NoiseSuppressorAtDefaults(*batchNoiseSuppressor));
    EXPECT_TRUE(NoiseSuppressorAtDefaults(*arrayNoiseSuppressor));

    const OfflineTrackerLists& lists = *offlineTrackerLists;
    // The sizes of all the lists are added up, so a single comparison with zero proves every one
    // empty.
    size_t held = lists.valueList.size();
    for (const auto& table : lists.intTables)
        for (const auto& l : table) held += l.size();
    for (const auto& l : lists.valueTable) held += l.size();
    for (const auto& table : lists.intTables128)
        for (const auto& l : table) held += l.size();
    for (const auto& table : lists.shortTables)
        for (const auto& l : table) held += l.size();
    EXPECT_EQ(held, 0u);

    // Records the program fills are freed with it.
    myMicArray[3].signals.assign(4, std::vector<int16_t>(1000, 7));
    recsounds[5].channelRings.assign(2, std::vector<int16_t>(16000, 0));
    offlineTrackerLists->intTables[2][99].assign(50, 1);

    records.reset();
    EXPECT_FALSE(GlobalRecords::Alive());
    EXPECT_TRUE(AllRecordsExist(false));
}

TEST(GlobalRecords, ASecondOwnerHoldsNothing) {
    auto first = std::make_unique<GlobalRecords>();
    {
        // The inner owner is destroyed at the closing brace while the first still lives. The
        // records must survive that and go only with the first owner.
        GlobalRecords second;
        EXPECT_TRUE(recsound.Exists());
    }
    EXPECT_TRUE(recsound.Exists());
    first.reset();
    EXPECT_FALSE(recsound.Exists());
}

TEST(GlobalRecords, ExitStopsAndJoinsARunningWorkerBeforeAnyRecordGoes) {
    auto records = std::make_unique<GlobalRecords>();
    // A 60 s recording in the first analysis record.
    FeatExtr& rec = myFeatExtr[0];
    constexpr int kSamples = 60 * 16000;
    ResizeSignalBuffers(rec, kSamples);
    rec.nstotal = kSamples;
    for (int i = 0; i < kSamples; ++i)
        rec.samples[i] = static_cast<int16_t>(3000 * std::sin(0.05 * i));
    // Cleared before the worker starts, because a request left standing would end its loop before
    // the first frame.
    rec.stopRequest = 0;

    // A frame loop over the record that also works on online and array records,
    // as the workers do, and stops on the record's stop request.
    std::atomic<int> framesDone{0};
    std::atomic<int> stoppedEarly{0};
    // The second argument is the stop callback and the third the worker's body. The body captures
    // the two counters by reference, so it must have ended before this test returns.
    WorkerId id = StartWorker(
        "frame extraction 0", [] { myFeatExtr[0].stopRequest = 1; },
        [&] {
            FeatExtr& r = myFeatExtr[0];
            r.busy = 1;
            int frames = r.nstotal / r.frameshift;
            for (int f = 0; f < frames; ++f) {
                if (r.stopRequest.load() != 0) {
                    stoppedEarly = 1;
                    break;
                }
                double re[512], im[512] = {};
                for (int i = 0; i < 512; ++i) re[i] = r.samples[f * r.frameshift + i];
                recsound->fftTables.ComputeFft(re, im, 512, 0, re, im);
                recsound->frameSeconds.push_back(
                    static_cast<int32_t>(std::sqrt(re[20] * re[20] + im[20] * im[20])));
                myMicArray[0].nstotal = f;
                // Counted at the end of a frame, so the test's wait on it ends only once the
                // worker has touched all three kinds of record.
                ++framesDone;
            }
            r.busy = 0;
        });
    ASSERT_NE(id, 0u);
    while (framesDone.load() == 0) std::this_thread::yield();

    records.reset();  // the exit routine, then the records go
    EXPECT_EQ(RegisteredWorkerCount(), 0);
    EXPECT_FALSE(WorkerRunning(id));
    EXPECT_EQ(stoppedEarly.load(), 1);
    // 960000 / 160 = 6000 frames, the count a full pass at a frame shift of 160 would reach, so a
    // smaller one shows the loop was cut short.
    EXPECT_LT(framesDone.load(), kSamples / 160);
    EXPECT_EQ(rec.busy.load(), 0);
    // The first test expects these records empty with nstotal 0, so the minute of samples is
    // dropped by hand.
    rec.samples = FrameTrack();
    rec.samples2 = FrameTrack();
    rec.nstotal = 0;
}

}  // namespace
}  // namespace kelvora
