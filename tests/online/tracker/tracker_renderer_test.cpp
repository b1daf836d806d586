// The audio tracker's renderer: its gains and output limit, the block work on
// rings and a clock set by the test, its resynchronisation and noise-estimate
// steps, the hand-over of each cleaned voice, and its thread's start and stop.
#include "online/tracker/tracker_renderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/tracker/audio_tracker.h"
#include "online/arraysocket/array_socket.h"
#include "online/common/sound_sep_socket.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "platform/clock/clock.h"
#include "platform/timer/manual_timer_driver.h"
#include "support/current_folder.h"
#include "support/temp_folder.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

constexpr int kRendererRing = 320000;  // 20 s at 16 kHz
// 10 ms at 16 kHz; the ring holds 2000 such blocks.
constexpr int kRendererBlock = 160;
constexpr int kBehind = 1120;          // "[input player delay]" 100 ms: 70 ms behind the engine
constexpr int kRendererStart = 16000;  // the engine's write position when the renderer starts
constexpr int64_t kRendererNow = 1700000000;

// Returned by the play-mode hook that SetUp installs, so a test can change the mode by assigning
// it.
int rendererPlayMode = 1;

// A sine of `hz` at ring position p, whole cycles per 10 ms block for
// multiples of 100 Hz.
double Tone(double hz, int p) {
    return std::sin(2.0 * std::numbers::pi * hz * p / 16000.0);
}

// The ring holds 20 s, a whole number of cycles for the tones used, so the tone runs on without a
// jump where the ring wraps.
void FillTone(std::vector<int16_t>& ring, double hz, double amplitude) {
    for (size_t p = 0; p < ring.size(); ++p)
        ring[p] = static_cast<int16_t>(std::lround(amplitude * Tone(hz, static_cast<int>(p))));
}

// Amplitude of the `hz` component of a block of values starting at ring position p.
template <class Ring>
double ToneAmplitude(const Ring& ring, int p, double hz) {
    // Projects the block onto a sine and a cosine, so the phase does not matter. A sine of
    // amplitude A sums to 80 * A over 160 samples, and 2 * 80 * A / 160 gives A back. Other
    // multiples of 100 Hz cancel over a block, which lets the tests separate voices. The block
    // must not cross the ring's end, since the index is not wrapped.
    double s = 0.0, c = 0.0;
    for (int n = 0; n < kRendererBlock; ++n) {
        const double phase = 2.0 * std::numbers::pi * hz * (p + n) / 16000.0;
        s += ring[p + n] * std::sin(phase);
        c += ring[p + n] * std::cos(phase);
    }
    return 2.0 * std::hypot(s, c) / kRendererBlock;
}

// Builds the global engines the renderer works on and steps it without a thread. A test sets up
// its sources, calls Load to place the renderer 1120 samples behind the engine, then calls
// RenderNext once per block and compares the output rings at the position it returns.
class TrackerRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        myAudioTracker.Construct();
        Tracker().ReadConfig("");  // output gains 1, background -18 dB, front gain 3
        Tracker().AllocBuffers();
        Tracker().icsNoiseSuppressor.fft.FFTof1Dim();
        recsound.Construct();
        recsounds.Construct();
        mySoundSepSocket.Construct();
        RecSound& main = Main();
        main.ringSamples = kRendererRing;
        main.sampleRate = 16000.0f;
        main.frameSamples = kRendererBlock;
        main.inputPlayerDelayMs = 100;
        main.runFlag = 1;
        // 555 marks samples the renderer has not written, which separates a block rendered as
        // silence from one left alone.
        main.echoRing1.assign(kRendererRing, 555);
        main.echoRing2.assign(kRendererRing, 555);
        main.ringbuf_reccnt = kRendererStart;
        rendererPlayMode = 1;
        trackerPlayChannelMode = [] { return rendererPlayMode; };
        // Waits in the renderer only yield, so they add no fixed delay to the tests.
        trackerRendererSleep = [](int) { std::this_thread::yield(); };
        soundSepMode = 0;
        bgNoiseState = 0;
    }
    // The hooks, modes and counters are globals that would leak into the next test. The objects
    // are destroyed in the reverse of the order in which SetUp built them.
    void TearDown() override {
        trackerPlayChannelMode = nullptr;
        trackerRendererSleep = savedSleep_;
        soundSepMode = 0;
        bgNoiseState = 0;
        icsallcnt = 0;
        icsChannelCount = 0;
        testing::EmptyRecord(myFeatExtr[1]);
        mySoundSepSocket.Destroy();
        recsounds.Destroy();
        recsound.Destroy();
        myAudioTracker.Destroy();
    }

    static AudioTracker& Tracker() { return *myAudioTracker; }
    static RecSound& Main() { return *recsound; }

    // The main engine records `channels` channels from the sound card.
    static std::vector<int16_t>& MicChannel(int channels = 1) {
        // The result refers to the first channel's ring inside the engine; another call assigns
        // the rings anew and silences what was filled in.
        RecSound& main = Main();
        main.input.format = kFormatMic;
        main.inputChannels = channels;
        main.markState = 1;
        main.channelRings.assign(channels, std::vector<int16_t>(kRendererRing, 0));
        return main.channelRings[0];
    }

    // Socket s runs with `channels` channels whose blocks are all fresh, in
    // focus and from slot c + 1.
    static SoundSepSocket& RunSocket(int s, int channels) {
        SoundSepSocket& k = mySoundSepSocket[s];
        AllocateSoundSepBuffers(k);
        k.channels = channels;
        k.running = 1;
        for (int c = 0; c < channels; ++c) {
            for (int b = 0; b < SoundSepSocket::kRingBlocks; ++b) {
                PacketInfo& info = k.packetInfo[c][b];
                info.localSourceId = static_cast<int16_t>(c + 1);
                // Stamped 0.7 s before wall_, which stands at kRendererNow and 200 ms.
                info.seconds = static_cast<int32_t>(kRendererNow - 1);
                info.ms = 500;
                // Encodes channel and block, so a handed-over number shows its origin: block 97 of
                // channel 2 is 2097.
                info.packetIndex = 1000 * c + b;
                info.flagFocus = 1;
                info.field22 = 70 + c;
            }
        }
        return k;
    }

    // Numbered engine n runs with a connected input of one channel.
    static std::vector<int16_t>& ConnectEngine(int n) {
        // The markers make this engine count as a source; the returned ring is both its input and,
        // in one mode, where the cleaned voice is written back.
        RecSound& e = recsounds[n];
        e.runFlag = 1;
        e.input.connected = 1;
        e.inputChannels = 1;
        e.markState = 1;
        e.channelRings.assign(1, std::vector<int16_t>(kRendererRing, 0));
        return e.channelRings[0];
    }

    // Engine instance n prepared to take a separated voice.
    static RecSound& StreamInstance(int n) {
        RecSound& e = recsounds[n];
        e.channelRings.assign(1, std::vector<int16_t>(kRendererRing, 0));
        // Times, numbers and flags have one entry per block, 2000 in all, while the channel ring
        // has one per sample.
        const size_t blocks = kRendererRing / kRendererBlock;
        e.frameSeconds.assign(blocks, 0);
        e.frameMillis.assign(blocks, 0);
        e.frameNumbers.assign(blocks, 0);
        // 7 is none of the activities the tests expect, so a flag that was not written shows up.
        e.speechFlags.assign(blocks, 7);
        return e;
    }

    // Loads the renderer for a program folder without a transfer-function set.
    void Load() {
        // The folder lasts only for this call, so a test must not load from it later. A failed
        // ASSERT here leaves Load but not the calling test.
        testing::TempProgramFolder program;
        LoadHrtfSet();
        ASSERT_EQ(Tracker().rendererReady.load(), 1);
        // 16000 - 1120 = 14880, the start of block 93.
        ASSERT_EQ(icsallcnt.load(), kRendererStart - kBehind);
    }

    // The engine writes one more block; the renderer renders the block behind it.
    static int RenderNext() {
        RecSound& main = Main();
        // Moving the engine on by exactly one block makes the lag 160, just enough for
        // UpdateIcsBlockCount to report a block ready.
        main.ringbuf_reccnt = (main.ringbuf_reccnt + kRendererBlock) % kRendererRing;
        // Read before rendering, because RenderHrtfBlock moves icsallcnt past the block whose
        // start the caller needs.
        const int block = icsallcnt.load();
        EXPECT_EQ(UpdateIcsBlockCount(), 1);
        RenderHrtfBlock();
        return block;
    }

    clock::ManualWallClock wall_{kRendererNow, 200};
    // Initialised when the fixture is constructed, before SetUp replaces the hook, so TearDown can
    // put the real one back.
    void (*savedSleep_)(int) = trackerRendererSleep;
};

TEST_F(TrackerRendererTest, LoadingWithoutTheSetLeavesUnitImpulsesAndRingsOfTheEnginesLength) {
    Load();
    const AudioTracker& t = Tracker();
    for (int k = 0; k < HrtfSet::kSlots; ++k) {
        // 32767 is the largest 16-bit value, so the first tap passes the signal at practically
        // full scale.
        ASSERT_EQ(t.hrtfSet.left[k][0], 32767) << k;
        ASSERT_EQ(t.hrtfSet.right[k][1], 0) << k;
    }
    // These rings are indexed with the engine's own positions, so their lengths must agree.
    for (const std::vector<double>& ring : t.processedRings)
        ASSERT_EQ(ring.size(), size_t{kRendererRing});
    EXPECT_EQ(t.rendererBlockCount, 0);
}

// Silence still has to be written: the block's 555s become 0 and both positions move on by 160, so
// old output is not replayed.
TEST_F(TrackerRendererTest, WithNoSourceNothingIsMixedAndThePositionAdvances) {
    Load();
    const int block = RenderNext();
    EXPECT_EQ(icsChannelCount.load(), 0);
    EXPECT_EQ(icsallcnt.load(), block + kRendererBlock);
    EXPECT_EQ(Main().renderedPosition.load(), block + kRendererBlock);
    for (int n = 0; n < kRendererBlock; ++n) {
        ASSERT_EQ(Main().echoRing1[block + n], 0) << n;
        ASSERT_EQ(Main().echoRing2[block + n], 0) << n;
    }
    EXPECT_EQ(Main().echoRing1[block + kRendererBlock], 555);  // beyond the block: untouched
}

TEST_F(TrackerRendererTest, MonoPlayGivesBothOutputsTheSourceAsRecorded) {
    std::vector<int16_t>& mic = MicChannel();
    FillTone(mic, 700.0, 3000.0);
    mySoundSepSocket[0].hrtfMode = 1;  // mono all the same
    Load();
    const int block = RenderNext();
    EXPECT_EQ(icsChannelCount.load(), 1);
    EXPECT_DOUBLE_EQ(Tracker().rendererSources[0].gain, 1.0);
    // Compared with the microphone ring and not with processedRings: in mono the recorded samples
    // reach both outputs unchanged.
    for (int n = 0; n < kRendererBlock; ++n) {
        ASSERT_EQ(Main().echoRing1[block + n], mic[block + n]) << n;
        ASSERT_EQ(Main().echoRing2[block + n], mic[block + n]) << n;
    }
}

TEST_F(TrackerRendererTest, ABackgroundSourceIsWeightedByItsDecibelsInEveryOutput) {
    std::vector<int16_t>& mic = MicChannel();
    FillTone(mic, 400.0, 8000.0);
    Main().inputIcsType = -1;  // a background channel
    mySoundSepSocket[0].hrtfMode = 1;
    rendererPlayMode = 2;
    Load();
    int block = 0;
    // The tone is measured on the fourth block, once earlier blocks have been through the
    // processing.
    for (int i = 0; i < 4; ++i) block = RenderNext();
    const double gain = Tracker().rendererSources[0].gain;
    EXPECT_NEAR(gain, 0.125893, 1e-6);  // -18 dB
    const std::vector<double>& processed = Tracker().processedRings[0];
    // Without this check an all-zero processed block would satisfy the comparison below.
    EXPECT_GT(ToneAmplitude(processed, block, 400.0), 4000.0);
    for (int n = 0; n < kRendererBlock; ++n) {
        // The expected value is the processed sample times the gain, rounded. A tone of 8000 comes
        // to about 1000 here, far below the output limit's knee, so the limiter plays no part.
        const long expected = std::lround(processed[block + n] * gain);
        ASSERT_EQ(Main().echoRing1[block + n], expected) << n;
        ASSERT_EQ(Main().echoRing2[block + n], expected) << n;
    }
}

// Directions are tenths of a degree. Mode 1 gives 1 and mode 2 gives 4 at the directions tried;
// modes 3 and 4 favour the front and fall off to the sides. With a front gain of 3, mode 4 goes
// from 3 at 0 to 2 at 30 degrees and 1.5 at 40, then drops to 1 at 40.1, so 400 itself still
// counts as front.
TEST(TrackerRendererGain, FocusGainsFollowThePlayModeAndTheDirection) {
    struct Case {
        int mode, direction;
        double gain;
    } cases[] = {
        {1, 0, 1.0},    {1, 900, 1.0},  {2, 0, 4.0},    {2, -1500, 4.0}, {3, 0, 12.0},
        {3, 400, 4.0},  {3, -400, 4.0}, {3, 300, 8.0},  {4, 0, 3.0},     {4, 401, 1.0},
        {4, -401, 1.0}, {4, 400, 1.5},  {4, -300, 2.0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(FocusSourceGain(c.mode, c.direction, 3), c.gain, 1e-12)
            << "mode " << c.mode << " direction " << c.direction;
}

// The factor is 10^(dB / 20), an amplitude ratio; dividing by 10 instead would give 0.0158 for
// -18.
TEST(TrackerRendererGain, BackgroundGainIsReadAsDecibels) {
    EXPECT_NEAR(BackgroundGainFactor(-18), 0.125893, 1e-6);
    EXPECT_DOUBLE_EQ(BackgroundGainFactor(0), 1.0);
    EXPECT_NEAR(BackgroundGainFactor(6), 1.995262, 1e-6);
}

// The knee is at 16000 and the ceiling at 32000, alike for both signs. The excess is divided by
// the compression: 20000 with 4 gives 16000 + 4000 / 4 = 17000, and 80000 with 2 would give 48000
// and is held at 32000. A compression of 0 or less sends values past the knee straight to the
// ceiling.
TEST(TrackerRendererOutput, ValuesPastTheKneeAreCompressedThenHeld) {
    struct Case {
        double value, compression, out;
    } cases[] = {
        {20000, 4, 17000},   {-20000, 4, -17000}, {20000, 0, 32000},
        {-20000, 0, -32000}, {20000, -1, 32000},  {15999, 0, 15999},
        {40000, 1, 32000},   {80000, 2, 32000},   {1000, 4, 1000},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LimitOutputValue(c.value, c.compression), c.out)
            << c.value << " / " << c.compression;
}

// The angle of (dx, dy) less the head angle in whole degrees, brought within half a turn. A source
// at 90 degrees with the head at -90 comes to 180 and stays 1800; a half turn is expected as
// +1800, not -1800.
TEST(TrackerRendererDirection, DirectionsAreTenthsFromTheFaceWithinHalfATurn) {
    struct Case {
        double dx, dy;
        int head, direction;
    } cases[] = {
        {1000, 0, 0, 0},     {0, 1000, 0, 900},    {0, -1000, 0, -900}, {-1000, 0, 0, 1800},
        {1000, 0, 90, -900}, {0, 1000, -90, 1800}, {-1000, 1, 0, 1799}, {1000, 0, -180, 1800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelativeDirection(c.dx, c.dy, c.head), c.direction) << c.dx << "," << c.dy;
}

TEST(TrackerRendererDelay, ThePlayerDelayLessThirtyMillisecondsAtLeastThirty) {
    // 0.07 s at 16 kHz is the 1120 samples of kBehind. At 60 ms the subtraction just reaches the
    // floor of 30, and at 0 the floor takes over.
    EXPECT_DOUBLE_EQ(RendererDelaySeconds(100), 0.07);
    EXPECT_DOUBLE_EQ(RendererDelaySeconds(60), 0.03);
    EXPECT_DOUBLE_EQ(RendererDelaySeconds(0), 0.03);
}

// The pair's left response is half scale at tap 0 and its right at tap 185:
// the left ear hears the source 186 samples late, the right 1 sample late.
TEST_F(TrackerRendererTest, BinauralPlayFiltersEachVoiceThroughItsPair) {
    SoundSepSocket& k = RunSocket(0, 1);
    FillTone(k.channelRing[0], 300.0, 1500.0);
    k.hrtfMode = 1;
    k.sourceX[0] = 2000;  // straight ahead of the listener at the origin, facing x
    k.headAngles[2] = 0;
    rendererPlayMode = 2;
    Load();
    // The responses are replaced after Load because loading fills the slots with its defaults. All
    // slots are silenced first, so whatever is heard comes from the two taps of slot 0, the one
    // used for direction 0.
    HrtfSet& set = Tracker().hrtfSet;
    for (int s = 0; s < HrtfSet::kSlots; ++s) {
        SetHrtfDefault(set.left[s], HrtfDefault::kSilence);
        SetHrtfDefault(set.right[s], HrtfDefault::kSilence);
    }
    // 16384 is half of 32768, the 0.5 in the expected values; the 4.0 beside it is the focus gain
    // of play mode 2.
    set.left[0][0] = 16384;
    set.right[0][185] = 16384;
    int block = 0;
    for (int i = 0; i < 4; ++i) block = RenderNext();
    const RendererSource& s = Tracker().rendererSources[0];
    EXPECT_EQ(s.direction, 0);
    EXPECT_DOUBLE_EQ(s.gain, 4.0);
    const std::vector<double>& p = Tracker().processedRings[0];
    for (int n = 0; n < kRendererBlock; ++n) {
        // Tap k reads the sample k + 1 back, so echoRing1 shows the tap stored in `right` and
        // echoRing2 the one in `left`. Reaching 186 back goes past the previous block, one reason
        // to render several first. The tolerance is the half unit lost in rounding to whole
        // samples.
        ASSERT_NEAR(Main().echoRing1[block + n], 0.5 * 4.0 * p[block + n - 186], 0.5 + 1e-9) << n;
        ASSERT_NEAR(Main().echoRing2[block + n], 0.5 * 4.0 * p[block + n - 1], 0.5 + 1e-9) << n;
    }
    EXPECT_GT(ToneAmplitude(Main().echoRing2, block, 300.0), 1000.0);
}

TEST_F(TrackerRendererTest, ALagOutsideItsRangeResynchronisesAndIsLogged) {
    testing::TempFolder folder;
    // The log is written to the current folder, so the test moves into its own. Declared after
    // `folder`, this object is destroyed first and leaves the folder before it is removed.
    testing::CurrentFolder here(folder.Path());
    Load();
    const int before = icsallcnt.load();
    // The lag is the engine's position less kBehind less icsallcnt. 3200 samples, 20 blocks, is
    // still accepted; 5000 and -200 move the position to where it should be and report no block;
    // 159 is one sample short of a block and simply waits.
    struct Case {
        int lag;
        bool resync;
        int ready;
    } cases[] = {{3200, false, 1}, {5000, true, 0}, {-200, true, 0}, {159, false, 0}};
    std::string expected;
    for (const Case& c : cases) {
        icsallcnt = before;
        Main().ringbuf_reccnt = before + kBehind + c.lag;
        EXPECT_EQ(UpdateIcsBlockCount(), c.ready) << c.lag;
        EXPECT_EQ(icsallcnt.load(), c.resync ? before + c.lag : before) << c.lag;
        // Only resynchronisations are logged. For 5000 the line reads reccnt 21000, 14880 before
        // and 19880 after.
        if (c.resync)
            expected += std::to_string(c.lag) + "\treccnt=\t" +
                        std::to_string(before + kBehind + c.lag) + "\ticsallcnt(before)=\t" +
                        std::to_string(before) + "\ticsallcnt(after)=\t" +
                        std::to_string(before + c.lag) + "\n";
    }
    EXPECT_EQ(testing::TempFolder::Read(folder / "test-icsallcnt-update.txt"), expected);
}

TEST_F(TrackerRendererTest, ALagAcrossTheRingsEndCountsFromTheStart) {
    Load();
    // Position 319900 against 1180 - 1120 = 60: across the end that is 60 + 320000 - 319900 = 160,
    // exactly one block. Without the wrap it would be a large negative lag and force a
    // resynchronisation.
    icsallcnt = kRendererRing - 100;
    Main().ringbuf_reccnt = kBehind + 60;  // 160 ahead, past the end
    EXPECT_EQ(UpdateIcsBlockCount(), 1);
    EXPECT_EQ(icsallcnt.load(), kRendererRing - 100);
}

TEST_F(TrackerRendererTest, TheNoiseEstimateStartsAtBlockTenAndIsFinalisedAtBlockThreeHundred) {
    Load();
    std::vector<int> modes;
    for (int i = 0; i < 320; ++i) {
        Main().ringbuf_reccnt = (Main().ringbuf_reccnt + kRendererBlock) % kRendererRing;
        ASSERT_EQ(UpdateIcsBlockCount(), 1) << i;
        // Stands in for RenderHrtfBlock, which would otherwise advance the position; without it
        // the lag would grow and end in a resynchronisation.
        icsallcnt = (icsallcnt + kRendererBlock) % kRendererRing;
        modes.push_back(bgNoiseState.load());
    }
    // Blocks counted from 0: the mode changes when block 10 and block 300 are ready.
    EXPECT_EQ(modes[9], 0);
    EXPECT_EQ(modes[10], 1);
    EXPECT_EQ(modes[299], 1);
    EXPECT_EQ(modes[300], -1);
    EXPECT_EQ(modes[319], -1);
    // The count stops once the estimate is final: 320 blocks were ready, but it stays at 301, the
    // number reached with block 300.
    EXPECT_EQ(Tracker().rendererBlockCount, 301);
}

// Socket 0 runs three separated voices and numbered engine 1 has a connected
// input, each a tone of its own: every engine instance receives its own
// source's cleaned block, with the block's time, number and its slot
// holder's activity.
TEST_F(TrackerRendererTest, EachCleanedVoiceReachesItsOwnInstance) {
    // All multiples of 100 Hz, so ToneAmplitude can measure each voice without the others leaking
    // in.
    const double tones[] = {500.0, 1500.0, 2500.0, 3500.0};
    SoundSepSocket& k = RunSocket(0, 3);
    for (int c = 0; c < 3; ++c) FillTone(k.channelRing[c], tones[c], 4000.0);
    std::vector<int16_t>& engineInput = ConnectEngine(1);
    FillTone(engineInput, tones[3], 4000.0);
    // Copied now because this mode overwrites the engine's ring with the cleaned voice; the raw
    // samples are needed at the end.
    const std::vector<int16_t> engineRaw = engineInput;
    // Instances 16 to 18 receive channels 0 to 2 of socket 0.
    for (int n = 16; n < 19; ++n) StreamInstance(n);
    FeatExtr& rec = myFeatExtr[1];
    rec.samples.assign(kRendererRing + 100, 0);
    rec.samples2.assign(kRendererRing + 100, 0);
    AudioTracker& t = Tracker();
    t.numHumans = 2;
    t.humans[0].prioritySlot = 1;  // holds channel 0's slot, speaking
    t.humans[0].activity = 5;
    t.humans[1].prioritySlot = 2;  // holds channel 1's slot, silent
    t.humans[1].activity = -1;
    soundSepMode = -3;  // cleaned voices into the mix and back into the engines' rings
    Load();
    int block = 0;
    for (int i = 0; i < 5; ++i) block = RenderNext();
    ASSERT_EQ(icsChannelCount.load(), 4);
    // The three socket channels come first in the source list, so the numbered engine is source 3.
    EXPECT_EQ(t.rendererRings[3].engine, 1);

    // Channels 0 and 1 take the activity of the person holding slot 1 or 2; nobody holds slot 3,
    // which gives 0 for channel 2.
    const int activities[] = {5, 0, -1};
    for (int c = 0; c < 3; ++c) {
        RecSound& e = recsounds[16 + c];
        const std::vector<int16_t>& got = e.channelRings[0];
        // The own tone must keep over 3000 of its 4000 and the others stay below a tenth of it, so
        // swapped or mixed voices fail.
        const double own = ToneAmplitude(got, block, tones[c]);
        EXPECT_GT(own, 3000.0) << c;
        for (int other = 0; other < 4; ++other) {
            if (other == c) continue;
            EXPECT_LT(ToneAmplitude(got, block, tones[other]), 0.1 * own) << c;
        }
        for (int n = 0; n < kRendererBlock; ++n)
            ASSERT_EQ(got[block + n], std::lround(t.processedRings[c][block + n])) << c << " " << n;
        // Position 15520 after five blocks is block 97, the index of the per-block entries.
        const int b = block / kRendererBlock;
        EXPECT_EQ(e.frameSeconds[b], kRendererNow - 1) << c;
        EXPECT_EQ(e.frameMillis[b], 500) << c;
        EXPECT_EQ(e.frameNumbers[b], 1000 * c + b) << c;
        EXPECT_EQ(e.speechFlags[b], activities[c]) << c;
        EXPECT_EQ(e.handedBlockField.load(), 70 + c) << c;
        // The instance's write position follows the renderer, so its readers see the block as
        // recorded.
        EXPECT_EQ(e.ringbuf_reccnt.load(), icsallcnt.load()) << c;
    }
    const double own = ToneAmplitude(engineInput, block, tones[3]);
    EXPECT_GT(own, 3000.0);
    for (int other = 0; other < 3; ++other)
        EXPECT_LT(ToneAmplitude(engineInput, block, tones[other]), 0.1 * own);
    for (int n = 0; n < kRendererBlock; ++n) {
        const int p = block + n;
        ASSERT_EQ(engineInput[p], std::lround(t.processedRings[3][p])) << n;
        // The record keeps both versions at the same position: the cleaned voice in `samples` and
        // the input as it was before cleaning in `samples2`.
        ASSERT_EQ(rec.samples[p], engineInput[p]) << n;
        ASSERT_EQ(rec.samples2[p], engineRaw[p]) << n;
    }
}

TEST_F(TrackerRendererTest, ThePositionClearsTheSamplesFarBehindIt) {
    std::vector<int16_t>& mic = MicChannel();
    FillTone(mic, 700.0, 3000.0);
    Load();
    // Filled after Load, which gives these rings their length. Ring 5 has no source here, so its
    // zeros show that clearing does not depend on use.
    for (std::vector<double>& ring : Tracker().processedRings)
        std::fill(ring.begin(), ring.end(), 9.0);
    const int block = RenderNext();
    // 240000 samples are 15 s behind the new position, which on a 20 s ring is also 5 s ahead:
    // 14880 + 160 + 80000 = 95040.
    const int cleared = block + kRendererBlock - 240000 + kRendererRing;
    for (int n = 0; n < kRendererBlock; ++n) {
        ASSERT_EQ(mic[cleared + n], 0) << n;
        ASSERT_EQ(Tracker().processedRings[5][cleared + n], 0.0) << n;
    }
    // One sample further on, because the tone is 0 by itself at the start of each block; the next
    // sample is about 813.
    EXPECT_NE(mic[cleared + kRendererBlock + 1], 0);
    EXPECT_EQ(Tracker().processedRings[5][cleared + kRendererBlock], 9.0);
}

// The thread on a manual timer: it loads, renders while ticks come, and
// on quit stops its timer and frees its rings.
TEST_F(TrackerRendererTest, TheThreadRendersOnItsTimerAndStopsCleanly) {
    // Kept for the whole test, since the thread does its own loading from this folder.
    testing::TempProgramFolder program;
    MicChannel();
    timer::ManualTimerDriver driver;
    // 99 is not a value the test expects, so the 0 checked at the end must come from the
    // renderer's return.
    std::atomic<int> result{99};
    std::thread renderer([&result] { result = RunHrtfRenderer(); });
    for (int i = 0; i < 5000 && Tracker().rendererReady.load() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(Tracker().rendererReady.load(), 1);
    // The timer may start after the ready flag is set, so the two are awaited separately; a tick
    // sent too early would be lost to the count below.
    for (int i = 0; i < 5000 && driver.RunningCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(driver.RunningCount(), 1);
    const int start = icsallcnt.load();
    for (int block = 0; block < 3; ++block) {
        // The engine must be ahead before the tick, or the tick would find no full block. Three
        // steps stay far from the ring's end, so no wrap is needed.
        Main().ringbuf_reccnt = Main().ringbuf_reccnt + kRendererBlock;
        driver.Advance(10);
    }
    // Checked straight after the ticks without waiting, which relies on Advance returning only
    // when a tick's work is done.
    EXPECT_EQ(icsallcnt.load(), start + 3 * kRendererBlock);
    EXPECT_EQ(Tracker().rendererBusy.load(), 0);
    // Only the flag is set; the thread must notice it, stop its timer, free its rings and clear
    // the ready flag and source count before the join returns.
    Tracker().quit = 1;
    renderer.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(driver.RunningCount(), 0);
    EXPECT_EQ(Tracker().rendererReady.load(), 0);
    EXPECT_TRUE(Tracker().processedRings[0].empty());
    EXPECT_EQ(icsChannelCount.load(), 0);
}

}  // namespace
}  // namespace kelvora
