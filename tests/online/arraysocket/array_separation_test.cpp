// The array engine's online separation: the tick's hops, the channels that
// steer their beamformers at the reported targets, the MVDR correlations, and
// the block-processing thread's start and stop on a manual timer.
#include "online/arraysocket/array_separation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "online/array_separation_fixture.h"
#include "platform/sys/process.h"
#include "platform/timer/manual_timer_driver.h"
#include "platform/timer/periodic_timer.h"
#include "support/captured_stderr.h"

namespace kelvora {
namespace {

using testing::kShift;
using testing::SeparationFixture;
using cplx = std::complex<double>;

// Feeds generated two-source recordings through the online separation and measures what comes out
// of the beamformers. A test prepares the engine and adds reports; each tick then analyses one
// waiting hop into the spectra of beamformer 0 and advances separationCounter, after which a
// channel follows up to that point and writes its rings and slot flags. Most tests do this in the
// calling thread, so the results are repeatable; the last one runs the real threads on a timer it
// advances by hand. The array socket, the beamformers and the fixture's state are shared by these
// steps, so a test prepares them again before each new case.
constexpr int kFar = 1000000;  // mm: 1000 m, a far target

class ArraySeparation : public ::testing::Test {
  protected:
    ArraySocket& S() { return *myArraySocket; }
    SeparationFixture f_;
};

TEST_F(ArraySeparation, ASteeredChannelPassesItsTargetAndAttenuatesTheOther) {
    // Channel 0 listens to 0 degrees, channel 1 to 90 degrees; each source alone.
    const int samples = 2 * 16000;
    // Both channels run for both sources, so each channel gives one level for its own target and
    // one for the other.
    double level[2][2];  // [source][channel] output RMS
    for (int source = 0; source < 2; ++source) {
        f_.Prepare(SeparationFixture::Sources(samples, source == 0, source == 1), 2);
        // Angles are in tenths of a degree, so 900 is 90 degrees. Both targets are reported in
        // both runs; what changes is which source is actually heard.
        f_.AddReport(1, 0, 0, kFar);
        f_.AddReport(2, 900, 0, kFar);
        // The ticks come before the channels follow, because a channel can only separate hops that
        // have been analysed.
        f_.Ticks();
        f_.Follow(0);
        f_.Follow(1);
        // The range leaves out the start and the end of the 32000 samples, where the output isn't
        // steady.
        for (int c = 0; c < 2; ++c) level[source][c] = SeparationFixture::Rms(c, 4096, 28000);
    }
    // The band noise has an RMS of 1000 at every sensor.
    EXPECT_NEAR(level[0][0], 1000.0, 150.0);
    EXPECT_NEAR(level[1][1], 1000.0, 150.0);
    // 6 dB is a factor of about two in amplitude: with 1000 in the steered channel the other must
    // stay below about 501.
    EXPECT_GT(20 * std::log10(level[0][0] / level[0][1]), 6.0);
    EXPECT_GT(20 * std::log10(level[1][1] / level[1][0]), 6.0);
}

TEST_F(ArraySeparation, ChannelZeroGivesWhatTheBeamformerGivesOfflineSampleForSample) {
    f_.Prepare(SeparationFixture::TwoSources(16000 + 4 * kShift), 1);
    f_.AddReport(1, 300, 100, 2000);  // 30 and 10 degrees at 2 m
    // A tick needs three waiting hops, so the last two of the 16000 / kShift + 4 hops stay
    // unprocessed.
    EXPECT_EQ(f_.Ticks(), 16000 / kShift + 2);
    f_.Follow(0);
    const int separated = f_.Separated(0);
    // The comparison below covers 16000 samples, so at least that many must have been separated.
    ASSERT_GE(separated, 16000);

    Beamformer offline;
    offline.folder = f_.program.Path();
    // The ring length must match the engine's and be set before the initialisation, so that both
    // beamformers map a position to the same place in the shared input rings.
    offline.ringLength = S().ringLength;
    offline.InitSoundSeparation();
    testing::AttachInputs(offline, S().rings);
    // The report's units are converted by hand: 300 tenths of a degree are 300 / 1800 * pi = 0.524
    // radians, and 2000 mm are 2 m.
    offline.ComputeDsWeights(static_cast<float>(300 / 1800.0 * std::numbers::pi),
                             static_cast<float>(100 / 1800.0 * std::numbers::pi), 2.0f);
    // A position names the end of a hop, so the first is kShift and not 0. For each hop the frames
    // are cut, then analysed, then filtered, as each step uses the result of the one before.
    for (int p = kShift; p <= separated; p += kShift) {
        offline.CutArrayFrames(p, testing::kRingSensors);
        offline.AnalyzeArrayBlock(p, 0, 0);
        offline.ApplyBeamformer(p, offline.outRing.data(), 1.0f);
    }
    const Beamformer& online = myBeamformer[0];
    int differing = 0;
    for (int i = 0; i < 16000; ++i) differing += online.outRing[i] != offline.outRing[i];
    EXPECT_EQ(differing, 0);
    // Two silent outputs would also be equal, so the level is checked as well.
    EXPECT_GT(SeparationFixture::Rms(0, 0, 16000), 100.0);
    // The second output carries the same samples.
    for (int i = 0; i < separated; ++i) ASSERT_EQ(online.auxRing[i], online.outRing[i]) << i;
    offline.FinalizeBeamformer();
}

TEST_F(ArraySeparation, ATargetWithoutAUsableReportIsSilentAndItsSlotsUnflagged) {
    struct Case {
        const char* name;
        // A negative value stands for a report that exists but has the range 0, which is different
        // from having no report.
        int reportedRange;  // mm; 0 none
        int itemsAfter;     // other items written after the report
        bool negativeAfter;
        bool silent;
    };
    const Case cases[] = {
        {"no report", 0, 0, false, true},
        {"a report 50 steps back", 2000, 50, false, false},
        {"a report 51 steps back", 2000, 51, false, true},
        {"a report with range 0", -1, 0, false, true},
        {"an item with a negative target after it", 2000, 3, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f_.Prepare(SeparationFixture::TwoSources(8000), 2);
        f_.AddReport(1, 0, 0, 2000);
        // Target 1 is reported in all cases and target 2 as the case says, so channel 1 must not
        // fall back on the other target's report.
        if (c.reportedRange != 0) f_.AddReport(2, 900, 0, c.reportedRange < 0 ? 0 : 2000);
        // The additional items have target 0 and merely add distance. In the last case the second
        // of three is negative; the report is just 3 steps back, well within 50, but the search
        // ends at the negative item before reaching it.
        for (int i = 0; i < c.itemsAfter; ++i)
            f_.AddReport(i == 1 && c.negativeAfter ? -1 : 0, 0, 0, 2000);
        Beamformer& b = myBeamformer[1];
        // Old samples and set flags are put in place first, so the silent cases prove that the
        // channel writes zeros and clears flags, and doesn't just leave them alone.
        std::fill(b.outRing.begin(), b.outRing.end(), int16_t{777});
        std::fill(S().separatedSlotFlags[1].begin(), S().separatedSlotFlags[1].end(), 1);
        f_.Ticks();
        f_.Follow(1);
        const int separated = f_.Separated(1);
        ASSERT_GE(separated, 7000);
        int zeros = 0;
        for (int i = 0; i < separated; ++i) zeros += b.outRing[i] == 0;
        int flagged = 0;
        for (int slot = 1; slot <= separated / 160; ++slot)
            flagged += S().separatedSlotFlags[1][slot];
        if (c.silent) {
            EXPECT_EQ(zeros, separated);
            EXPECT_EQ(flagged, 0);
        } else {
            // Zeros are tolerated up to a tenth, since the sound may pass through zero and the
            // output needs some samples to build up.
            EXPECT_LT(zeros, separated / 10);
            EXPECT_EQ(flagged, separated / 160);
        }
    }
}

TEST_F(ArraySeparation, TheOtherChannelsShareTheSpectraOfBeamformerZero) {
    f_.Prepare(SeparationFixture::TwoSources(4000), 3);
    // No channel has followed yet, so the tick alone must have made the spectra available to the
    // others.
    ASSERT_TRUE(SeparationTick(S(), f_.state));
    EXPECT_EQ(S().separationCounter, kShift);
    const Beamformer& b0 = myBeamformer[0];
    const int slot = b0.SlotOf(kShift);
    // The values must be exactly equal, not just close: a separate analysis isn't expected here.
    for (int c = 1; c < 3; ++c) {
        const Beamformer& b = myBeamformer[c];
        for (int h = 0; h < testing::kRingSensors; ++h) {
            for (int k = 0; k < b0.Bins(); ++k) {
                ASSERT_EQ(b.ringRe[b.RingIndex(h, k, slot)], b0.ringRe[b0.RingIndex(h, k, slot)]);
                ASSERT_EQ(b.ringIm[b.RingIndex(h, k, slot)], b0.ringIm[b0.RingIndex(h, k, slot)]);
            }
        }
    }
    // Guards against spectra that agree because they are all still zero.
    EXPECT_NE(b0.ringRe[b0.RingIndex(0, 100, slot)], 0.0);
}

TEST_F(ArraySeparation, ATickProcessesOneHopOnlyWhenThreeAreWaiting) {
    struct Case {
        const char* name;
        int written;
        int connected, stop, ticking;
        bool hop;
    };
    const Case cases[] = {
        {"three hops waiting", 3 * kShift, 1, 0, 0, true},
        {"one sample short", 3 * kShift - 1, 1, 0, 0, false},
        {"audio not connected", 10 * kShift, 0, 0, 0, false},
        {"engine stopping", 10 * kShift, 1, 1, 0, false},
        {"another tick still running", 10 * kShift, 1, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f_.Prepare(SeparationFixture::TwoSources(4000), 1);
        // Overrides the counter left by Prepare, so that the case alone decides how much audio is
        // waiting.
        S().ringWriteCounter = c.written;
        S().audioConnected = c.connected;
        S().stopRequest = c.stop;
        f_.state.ticking = c.ticking;
        EXPECT_EQ(SeparationTick(S(), f_.state), c.hop);
        EXPECT_EQ(S().separationCounter, c.hop ? kShift : 0);
        // A tick that ran has cleared its own mark, and one that was refused must leave the mark
        // of the running tick in place.
        EXPECT_EQ(f_.state.ticking, c.ticking);
        f_.state.ticking = 0;
        S().stopRequest = 0;
    }
}

// Largest deviation of corrInv[k] x R from the identity.
double IdentityError(const linalg::Matrix& inverse, const std::vector<cplx>& R, int n) {
    double worst = 0.0;
    // The library's matrices count from 1 and R is a row-major array counting from 0, hence the +
    // 1 on one side only.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            cplx sum = 0.0;
            for (int m = 0; m < n; ++m)
                sum += cplx(inverse.re[i + 1][m + 1], inverse.im[i + 1][m + 1]) * R[m * n + j];
            worst = std::max(worst, std::abs(sum - (i == j ? 1.0 : 0.0)));
        }
    }
    return worst;
}

// Copies a matrix into the row-major form that IdentityError takes and that can be compared with
// ==.
std::vector<cplx> MatrixOf(const linalg::Matrix& m, int n) {
    std::vector<cplx> v(static_cast<size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) v[i * n + j] = cplx(m.re[i + 1][j + 1], m.im[i + 1][j + 1]);
    return v;
}

TEST_F(ArraySeparation, TypeOneInvertsTheNoiseCorrelationOnceAfter200HopsFromEachBgmsOn) {
    f_.WriteSettings({{"[beamformer type]", "1"}});
    // The steps below use 411 ticks and a tick needs three waiting hops, so at least 413 hops are
    // required; 420 leave some room.
    f_.Prepare(SeparationFixture::TwoSources(420 * kShift), 2);
    f_.AddReport(1, 0, 0, kFar);
    f_.AddReport(2, 900, 0, kFar);
    const Beamformer& b0 = myBeamformer[0];
    auto tick = [&](int hops) {
        for (int i = 0; i < hops; ++i) ASSERT_TRUE(SeparationTick(S(), f_.state));
    };
    // Multiplies the inverse by the correlation it was made from in each frequency bin; 8 is the
    // number of sensors.
    auto expectInverse = [&] {
        for (int k = 0; k < b0.Bins(); ++k)
            ASSERT_LT(IdentityError(b0.corrInv[k], MatrixOf(b0.corr[k], 8), 8), 1e-9) << k;
    };
    // From the start.
    tick(199);
    // The 200th hop triggers the inversion, so 199 must not; the ten ticks after it must not
    // repeat it.
    EXPECT_EQ(f_.state.inversions, 0);
    tick(1);
    EXPECT_EQ(f_.state.inversions, 1);
    expectInverse();
    tick(10);
    EXPECT_EQ(f_.state.inversions, 1);
    // BGMS RESET, then BGMS ON: a new estimate of 200 hops.
    S().bgmsState = 0;
    // One tick has to run while the state is 0, since the engine notices the change in a tick.
    // Setting it back to 1 then starts a new count.
    tick(1);
    S().bgmsState = 1;
    tick(199);
    EXPECT_EQ(f_.state.inversions, 1);
    tick(1);
    EXPECT_EQ(f_.state.inversions, 2);
    expectInverse();

    // Channel 1 takes beamformer 0's inverse and is heard once it exists.
    f_.Follow(1);
    const Beamformer& b1 = myBeamformer[1];
    for (int k = 0; k < b0.Bins(); ++k)
        ASSERT_EQ(MatrixOf(b1.corrInv[k], 8), MatrixOf(b0.corrInv[k], 8)) << k;
    // The level is taken between hops 300 and 400, inside the 411 hops that were analysed.
    EXPECT_GT(SeparationFixture::Rms(1, 300 * kShift, 400 * kShift), 100.0);
}

TEST_F(ArraySeparation, TypeTwoAveragesSixtyFramesFromAHundredBackWrappingAtTheRing) {
    // The first slot is (slot + 150) mod 250, which is 100 slots back in a ring of 250: 99 gives
    // 249 and 100 wraps to 0.
    const std::pair<int, int> slots[] = {{0, 150}, {30, 180}, {99, 249}, {100, 0}, {249, 149}};
    for (auto [slot, first] : slots) EXPECT_EQ(OnlineCorrelationSlot(slot), first) << slot;

    f_.WriteSettings({{"[beamformer type]", "2"}});
    f_.Prepare(SeparationFixture::TwoSources(282 * kShift), 1);
    testing::CapturedStderr err;
    // Of 282 hops the last two stay waiting, which leaves 280 ticks and one log line for each.
    EXPECT_EQ(f_.Ticks(), 280);
    const std::string log = err.Take();
    EXPECT_EQ(testing::CountOf(log, "online avg corr mat2: 60 60\n"), 280u);
    // The last hop analysed slot 30 and averaged slots 180 .. 239.
    const Beamformer& b0 = myBeamformer[0];
    // Hop 280 falls on slot 280 - 250 = 30. Slots 180 to 239 haven't been overwritten in the
    // second round, so they still hold the frames that were averaged.
    ASSERT_EQ(b0.SlotOf(S().separationCounter), 30);
    for (int k = 0; k < b0.Bins(); k += 8) {
        // The mean is computed again from the ring, so this checks which frames were averaged and
        // not just the inversion.
        std::vector<cplx> mean(64, 0.0);
        for (int slot = 180; slot < 240; ++slot) {
            for (int i = 0; i < 8; ++i) {
                for (int j = 0; j < 8; ++j) {
                    const cplx xi(b0.ringRe[b0.RingIndex(i, k, slot)],
                                  b0.ringIm[b0.RingIndex(i, k, slot)]);
                    const cplx xj(b0.ringRe[b0.RingIndex(j, k, slot)],
                                  b0.ringIm[b0.RingIndex(j, k, slot)]);
                    mean[i * 8 + j] += xi * std::conj(xj) / 60.0;
                }
            }
        }
        EXPECT_LT(IdentityError(b0.corrInv[k], mean, 8), 1e-9) << k;
    }
}

TEST_F(ArraySeparation, WithTheGainSwitchTheRangeInMetresIsTheGain) {
    std::vector<int16_t> outputs[2];
    for (int gainSwitch = 0; gainSwitch < 2; ++gainSwitch) {
        // The settings are written before Prepare, which has to see the new switch.
        f_.WriteSettings({{"[range normalization]", std::to_string(gainSwitch)}});
        f_.Prepare(SeparationFixture::TwoSources(8000), 1);
        f_.AddReport(1, 0, 0, 1500);
        f_.Ticks();
        f_.Follow(0);
        // The output is copied because the next round uses the same beamformer again.
        outputs[gainSwitch].assign(myBeamformer[0].outRing.begin(),
                                   myBeamformer[0].outRing.begin() + f_.Separated(0));
    }
    ASSERT_EQ(outputs[0].size(), outputs[1].size());
    // A range of 1500 mm gives a gain of 1.5. Both outputs are stored as whole numbers, so they
    // can't match exactly: an error of 0.5 in the first becomes 0.75 after scaling, and the second
    // adds its own.
    double worst = 0.0;
    for (size_t i = 0; i < outputs[0].size(); ++i)
        worst = std::max(worst, std::abs(outputs[1][i] - 1.5 * outputs[0][i]));
    EXPECT_LE(worst, 2.0);
    EXPECT_GT(SeparationFixture::Rms(0, 1000, 7000), 500.0);
}

TEST_F(ArraySeparation, TheBlockThreadRunsOnItsTimerAndFinalisesAtStop) {
    // The driver exists before the threads start, so the block thread's timer runs on it and moves
    // only when the test advances it.
    timer::ManualTimerDriver driver;
    ArraySocket& s = S();
    s.Sock_NChannels = testing::kRingSensors;
    s.soundSepChannels = 1;
    s.AllocBuffers();
    f_.AddReport(1, 0, 0, 2000);
    ::testing::internal::CaptureStdout();
    std::thread block(BlockProcessingThread);
    std::thread channel(SeparationChannelThread, 0);
    // The block thread must have finished its setup and started its timer before the test advances
    // time. The wait gives up after 5000 rounds, and the check below then fails instead of
    // hanging.
    for (int i = 0; i < 5000 && (arraySeparation.ready == 0 || driver.RunningCount() == 0); ++i)
        sys::SleepMs(1);
    ASSERT_EQ(driver.RunningCount(), 1);
    EXPECT_EQ(myBeamformer[0].ringLength, ArraySocket::kRingLength);

    // Audio arrives: each tick of the timer analyses one hop, the channel follows.
    s.ringWriteCounter = 20 * kShift;
    s.audioConnected = 1;
    // The channel has to be running before hops are analysed, so that it follows from the first
    // one.
    for (int i = 0; i < 5000 && myBeamformer[0].running == 0; ++i) sys::SleepMs(1);
    // 20 hops are waiting, more than five ticks can use, so the timer and not the audio limits the
    // progress.
    EXPECT_EQ(driver.Advance(5), 5);
    EXPECT_EQ(s.separationCounter, 5 * kShift);
    // The ticks are done when Advance returns, but the channel works in a thread of its own and
    // has to be waited for.
    for (int i = 0; i < 5000 && s.separatedCounter[0] != 5 * kShift; ++i) sys::SleepMs(1);
    EXPECT_EQ(s.separatedCounter[0], 5 * kShift);

    s.stopRequest = 1;
    // Both threads are joined before the output and the shared state are read, so the checks see
    // the final values.
    block.join();
    channel.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("finalize beamformer.\n"), std::string::npos);
    EXPECT_NE(out.find("beamformer finalized. \n"), std::string::npos);
    EXPECT_EQ(driver.RunningCount(), 0);
    EXPECT_FALSE(myBeamformer[0].Allocated());
    EXPECT_EQ(myBeamformer[0].running, 0);
    EXPECT_EQ(arraySeparation.activeUsers, 0);
}

}  // namespace
}  // namespace kelvora
