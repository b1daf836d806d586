// The preparation of an engine's run: ring geometry, start positions,
// utterance tables, connected flags and robot-motion state (ResetSession),
// the packet queue, rings and per-frame lists (AllocBuffers, ClearBuffers),
// and the end packets of Disconnect as loopback peers receive them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "analysis/record/frame_track.h"
#include "motion/robot_type.h"
#include "online/empty_record.h"
#include "online/engine/rec_sound.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Checks what ResetSession, ClearBuffers and Disconnect leave in the one global engine and in the
// analysis records beside it. Each test sets settings and stale values on the engine, calls
// ResetSession, and compares the resulting state with a table of cases. The cases of a table share
// one engine, so a value left over from the previous case shows up as a failure in the next. The
// engine has to be constructed and configured before a test touches it, and the records are
// restored before it is destroyed.
class RecSoundSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        recsound.Construct();
        // The defaults of every setting: a file that does not exist.
        engine().ReadConfig(folder_.Path() + "none.txt");
    }
    void TearDown() override {
        // Records 0 and 1 as if nothing had been loaded.
        for (FeatExtr& rec : {std::ref(myFeatExtr[0]), std::ref(myFeatExtr[1])}) {
            // std::ref makes the loop work on the global records themselves; a plain list of
            // records would hold copies. The records outlive the engine, so whatever a test left
            // in them would reach the next test.
            testing::EmptyRecord(rec);
            rec.options = FeatExtrOptions{};
        }
        recsound.Destroy();
    }
    static RecSound& engine() { return *recsound; }

    testing::TempFolder folder_;
};

// The ring has 16000 * 20 = 320000 samples. Without echo mode the readers start at 0, in mode 1 at
// 320 samples (two frames) before the end, and in mode 2 at the play position, 1600 samples before
// the end.
TEST_F(RecSoundSessionTest, TheRingIsSizedByRateAndDurationAndTheReadersStartByTheEchoMode) {
    const struct {
        int echo;
        int inputFormat;
        int readerStart;
        int framesLeft;
    } cases[] = {{0, kFormatWav, 0, 1},
                 {1, kFormatWav, 319680, 1},
                 {2, kFormatWav, 318400, 1},
                 {0, kFormatTextWav, 0, 0},
                 {0, kFormatMic, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echo * 100 + c.inputFormat);
        RecSound& r = engine();
        r.sampleRate = 16000.0f;
        r.ringBufferDur = 20;
        r.inputPlayerDelayMs = 100;
        r.echoCanceller = static_cast<int16_t>(c.echo);
        r.input.format = c.inputFormat;
        // Stale counters, so that the zeros expected below can only come from the reset.
        r.ringbuf_reccnt = 1234;
        r.processedFrames = 99;
        r.ResetSession(0);
        EXPECT_EQ(r.ringSamples, 320000);
        EXPECT_EQ(r.frameBytes, 320);
        EXPECT_EQ(r.frameSamples, 160);
        // 100 ms at 16000 Hz are 1600 samples, and 320000 - 1600 = 318400. This holds in every
        // case, since only the readers depend on the echo mode.
        EXPECT_EQ(r.ringbuf_playcnt, 318400);
        for (int p : {r.echoPos.load(), r.saveReadPos.load(), r.outputReadPos.load(),
                      r.output2ReadPos.load(), r.speechFlagPos.load()})
            EXPECT_EQ(p, c.readerStart);
        // The output's frame index has to match its sample position: 319680 / 160 = 1998 in mode 1
        // and 318400 / 160 = 1990 in mode 2.
        EXPECT_EQ(r.outputFrameIndex, c.readerStart / 160);
        EXPECT_EQ(r.playerFramesLeft, c.framesLeft);
        EXPECT_EQ(r.ringbuf_reccnt, 0);
        EXPECT_EQ(r.processedFrames, 0);
        // The analysis record holds the ring, frame for frame.
        const FeatExtr& rec = myFeatExtr[0];
        EXPECT_EQ(rec.nstotal, 320000);
        EXPECT_EQ(rec.frameshift, 160);
        EXPECT_EQ(rec.nframes, 2000);
        // Only a lower bound: the record may hold more samples than the ring, but fewer would
        // leave ring positions without a place in it.
        EXPECT_GE(rec.samples.size(), 320000u);
    }
}

// The play position is the ring's length minus the delay in samples: 48000 * 30 - 48000 * 2 =
// 1344000, and 8000 * 20 - 400 = 159600. With no delay that would be 320000, one past the last
// sample, so it has to wrap to 0.
TEST_F(RecSoundSessionTest, APlayerDelayShorterThanTheRingWrapsAndNoDelayStartsAtZero) {
    const struct {
        int rate;
        int delayMs;
        int ringSeconds;
        int playcnt;
    } cases[] = {{16000, 0, 20, 0}, {48000, 2000, 30, 1344000}, {8000, 50, 20, 159600}};
    for (const auto& c : cases) {
        RecSound& r = engine();
        r.sampleRate = static_cast<float>(c.rate);
        r.inputPlayerDelayMs = static_cast<int16_t>(c.delayMs);
        r.ringBufferDur = static_cast<int16_t>(c.ringSeconds);
        r.ResetSession(1);
        EXPECT_EQ(r.ringSamples, c.rate * c.ringSeconds);
        EXPECT_EQ(r.ringbuf_playcnt, c.playcnt) << c.rate;
        // Ring frame k is frame k of the analysis record.
        EXPECT_EQ(myFeatExtr[0].frameshift, c.rate / 100);
        EXPECT_EQ(myFeatExtr[0].nframes, 100 * c.ringSeconds);
    }
}

// All flags are 1 before the reset. Those in the first list must end up equal to the argument,
// while those in the second stay 1 even when it is 0. The utterance tables are reset either way.
TEST_F(RecSoundSessionTest, EveryUtteranceSlotIsUnsetAndTheConnectedFlagsFollowTheArgument) {
    RecSound& r = engine();
    SocketEndpoint* cleared[] = {&r.output, &r.output2,    &r.input,    &r.asr,
                                 &r.robot,  &r.controller, &r.faceTrack};
    SocketEndpoint* kept[] = {&r.motionInput, &r.prosody, &r.sensorManager};
    for (int keep : {0, 1}) {
        SCOPED_TRACE(keep);
        // Frame 5 looks like a real utterance; an unset slot has -1 at both ends, because 0 is a
        // valid frame.
        for (UtteranceSlot& u : r.utterances) u.startFrame = u.endFrame = 5;
        r.playerUtterances.slots[7].status = 3;
        r.playerUtterances.slots[7].audioDone = 1;
        r.uttCount = 4;
        for (SocketEndpoint* e : cleared) e->connected = 1;
        for (SocketEndpoint* e : kept) e->connected = 1;
        r.ResetSession(keep);
        EXPECT_TRUE(std::all_of(
            r.utterances.begin(), r.utterances.end(),
            [](const UtteranceSlot& u) { return u.startFrame == -1 && u.endFrame == -1; }));
        EXPECT_EQ(r.playerUtterances.slots[7].status, -1);
        EXPECT_EQ(r.playerUtterances.slots[7].audioDone, 0);
        EXPECT_EQ(r.uttCount, 0);
        for (SocketEndpoint* e : cleared) EXPECT_EQ(e->connected, keep);
        for (SocketEndpoint* e : kept) EXPECT_EQ(e->connected, 1);
    }
}

TEST_F(RecSoundSessionTest, TwoInputChannelsPrepareRecordOneAndASelectionLeavesTheRecordsAlone) {
    RecSound& r = engine();
    r.inputChannels = 2;
    r.echoGainBalance = 12;
    r.ResetSession(0);
    for (int k : {0, 1}) {
        EXPECT_EQ(myFeatExtr[k].nstotal, 320000) << k;
        // The record's option holds the engine's setting times 100: 12 becomes 1200, and -3
        // becomes -300 below.
        EXPECT_EQ(myFeatExtr[k].options.echoGainBalance, 1200) << k;
    }
    // Playing a selection: the opened recording stays in the records.
    myFeatExtr[0].nstotal = 4000;
    // From here the reset must not resize record 0, so the 4000 samples stand in for an opened
    // recording. The options are still passed on, which the changed gain balance shows.
    r.playSelectionMode = 1;
    r.echoGainBalance = -3;
    r.ResetSession(1);
    EXPECT_EQ(myFeatExtr[0].nstotal, 4000);
    EXPECT_EQ(myFeatExtr[0].options.echoGainBalance, -300);
}

// Both Lurva types expect the same limits, and they run after the Quintar case, so every -10000 it
// left has to be overwritten except the last one, which they share.
TEST_F(RecSoundSessionTest, TheRobotMotionStateStartsByRobotType) {
    const struct {
        int robot;
        std::array<int32_t, 9> limits;
        std::array<int32_t, 6> extras;
    } cases[] = {
        {kRobotQuintar,
         {-10000, -10000, -10000, -10000, -10000, -10000, -10000, -10000, -10000},
         {0, 0, 0, 0, 0, 0}},
        {kRobotLurva2, {0, 0, 0, -15, 15, 0, 0, 0, -10000}, {80, -4, -80, 4, 0, -5}},
        {kRobotLurva3, {0, 0, 0, -15, 15, 0, 0, 0, -10000}, {80, -4, -80, 4, 0, -5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.robot);
        RecSound& r = engine();
        r.robot.format = c.robot;
        r.lookAngles = {1, 2, 3, 4};
        r.lastGazeYaw = 7;
        r.blinkRequest = 1;
        r.blinkDuration = 160;
        // The lipsync settings live in analysis record 0, not in the engine, yet ResetSession has
        // to restore them too. The reference stays usable across the reset because the record is a
        // global.
        LipsyncSettings& l = myFeatExtr[0].options.lipsync;
        l.aversionPriority = 3;
        l.aversionDuration = 0;
        l.smileReserved = 0;
        l.smileOverride = l.laughType = l.headYawOffset = 9;
        r.ResetSession(0);
        EXPECT_EQ(r.lookAtLimits, c.limits);
        EXPECT_EQ(r.lookAtLimitExtras, c.extras);
        EXPECT_EQ(r.lookAngles, (std::array<double, 4>{}));
        EXPECT_EQ(r.lastGazeYaw, 0.0);
        EXPECT_EQ(r.blinkRequest, 0);
        EXPECT_EQ(r.blinkDuration, 0);
        EXPECT_EQ(r.lookTarget.x, 1000.0);
        EXPECT_EQ(r.lookTarget.z, 500.0);
        EXPECT_EQ(r.lookTarget.weights[0], 0.5);
        EXPECT_EQ(r.lookTarget.weights[1], 0.5);
        EXPECT_EQ(l.aversionPriority, 0);
        // Not every setting returns to zero: this duration restarts at 100 and the next value at
        // 500, which is why both were set to 0 before.
        EXPECT_EQ(l.aversionDuration, 100);
        EXPECT_EQ(l.smileReserved, 500);
        EXPECT_EQ(l.smileOverride + l.laughType + l.headYawOffset, 0);
    }
}

// Three sizing rules are covered. Most formats need packet bytes times ring frames, for example
// 644 * 2000 = 1288000 at 20 s. The kFormatWav80 size is given for 20 s and grows with the
// duration, and the remaining sizes are the same for any duration.
TEST_F(RecSoundSessionTest, ThePacketQueueHoldsOnePacketPerRingFrameByInputFormat) {
    const struct {
        int format;
        size_t packetBytes;  // 0: the queue's whole size is given instead
        size_t queueBytes;
    } cases[] = {{kFormatWav, 644, 0},    {kFormatWav16, 656, 0},     {kFormatArray, 652, 0},
                 {kFormatWav48, 688, 0},  {kFormatTextWav, 324, 0},   {kFormatFsync, 324, 0},
                 {kFormatJulius, 324, 0}, {kFormatWav80, 0, 2048000}, {kFormatSpeex, 0, 183200},
                 {kFormatMic, 0, 0},      {kFormatSsep, 0, 0}};
    for (int seconds : {20, 40}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.format) + " " + std::to_string(seconds));
            RecSound& r = engine();
            r.inputChannels = 2;
            r.input.format = c.format;
            r.ringBufferDur = static_cast<int16_t>(seconds);
            r.ResetSession(0);
            const size_t frames = 100u * seconds;
            // At 40 s kFormatWav80 expects 2048000 * 40 / 20 = 4096000 bytes, while kFormatSpeex
            // stays at 183200 and the last two formats have no queue at all.
            const size_t expected = c.packetBytes > 0          ? c.packetBytes * frames
                                    : c.format == kFormatWav80 ? c.queueBytes * seconds / 20
                                                               : c.queueBytes;
            EXPECT_EQ(r.packetBuffer.size(), expected);
            ASSERT_EQ(r.channelRings.size(), 2u);
            // The test sets no sample rate, so these sizes rest on the configured default of 16000
            // samples per second.
            EXPECT_EQ(r.channelRings[1].size(), 16000u * seconds);
            EXPECT_EQ(r.echoRing2.size(), 16000u * seconds);
            EXPECT_EQ(r.frameSeconds.size(), frames);
            EXPECT_EQ(r.frameNumbers.size(), frames);
        }
    }
    RecSound& r = engine();
    EXPECT_EQ(r.ClearBuffers(), 0);
    EXPECT_TRUE(r.channelRings[0].empty() && r.echoRing1.empty() && r.packetBuffer.empty() &&
                r.frameMillis.empty() && r.speechFlags.empty());
}

// What a loopback peer receives of Disconnect, and that its connection ends.
std::string ReceivedOnDisconnect(RecSound& r, SocketEndpoint& e) {
    // The peer has to be listening before the connection is made; the engine's end then goes into
    // the endpoint and the accepted end is read here.
    testing::LoopbackAcceptor peer;
    const int s = testing::ConnectFrom(testing::kLoopback1, peer.Port());
    const int accepted = peer.TakeClient(testing::kPeerWaitMs);
    EXPECT_GE(accepted, 0);
    e.sock = s;
    r.Disconnect();
    std::string bytes;
    char buffer[4096];
    // The stream may deliver the end packets in several pieces, so reading goes on until the
    // connection ends. The wait and the limit of 100 reads keep a connection that stays open from
    // hanging the test.
    for (int reads = 0; reads < 100 && net::WaitReadable(accepted, testing::kPeerWaitMs) == 1;
         ++reads) {
        const long n = net::Receive(accepted, buffer, sizeof buffer);
        if (n <= 0) break;  // the engine shut its side down
        bytes.append(buffer, static_cast<size_t>(n));
    }
    int owned = accepted;
    net::Close(owned);
    // The engine's socket is held by the endpoint, so it is closed through it before the next case
    // stores a new one there.
    CloseEndpointSockets(e);
    return bytes;
}

TEST_F(RecSoundSessionTest, DisconnectEndsTheStreamsAndTheRobotAsTheirPeersExpect) {
    RecSound& r = engine();
    r.ResetSession(0);
    // Two packets of 324 bytes, all zero except byte 3 of each. The lengths are given explicitly
    // because the zero bytes would end a plain string literal.
    std::string fsync(2 * 324, '\0');
    fsync[3] = 2;
    fsync[324 + 3] = '\n';
    const struct {
        SocketEndpoint* endpoint;
        int format;
        std::string expected;
    } cases[] = {{&r.output, kFormatFsync, fsync},
                 {&r.output2, kFormatFsync, fsync},
                 {&r.output, kFormatJulius, std::string(4, '\0')},
                 {&r.output2, kFormatWav, ""},
                 {&r.robot, kRobotQuintar, "MOVE HEAD DISABLE\r\n"},
                 {&r.robot, kRobotBeaglebone, "E\n"},
                 {&r.robot, kRobotLurva, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.size());
        // Disconnect acts on all three endpoints according to their formats, so the format of the
        // previous case is cleared first.
        for (SocketEndpoint* e : {&r.output, &r.output2, &r.robot}) e->format = 0;
        c.endpoint->format = c.format;
        // An empty expectation means that the peer sees the connection end without receiving a
        // single byte.
        EXPECT_EQ(ReceivedOnDisconnect(r, *c.endpoint), c.expected);
    }
}

}  // namespace
}  // namespace kelvora
