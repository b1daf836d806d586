// The live output senders: which frames go out, from where, and where an
// idle sender keeps its position.
#include <gtest/gtest.h>

#include <string>

#include "analysis/record/feat_extr.h"
#include "online/output_stream_engine.h"
#include "platform/clock/clock.h"

namespace kelvora::testing {
namespace {

// Runs the sender loops of both outputs against a loopback player and compares the bytes that
// arrive with the ring's known contents. The tests first set formats, channels and other options,
// then call Prepare, connect the player where one is needed, place the positions by hand and only
// then start the sender on its own thread. Test and sender meet in those positions: the test
// decides how far audio is recorded or analysed, and the sender moves its read position up to that
// point. A silence check after the expected packets shows that no further one follows.
class OutputSendersTest : public OutputStreamEngine {
  protected:
    // Connects the endpoint to a test player; the player's side of the connection.
    ScriptedPeer ConnectPlayer(SocketEndpoint& e) {
        // A TCP connect completes as soon as the listening socket has queued it, so the same
        // thread can connect here and accept afterwards without blocking.
        e.sock = ConnectFrom(kLoopback1, server_.Port());
        e.connected = 1;
        return ScriptedPeer::Accept(server_);
    }
    LoopbackAcceptor server_;
};

// A packet is a 4-byte count of 640 and 320 samples of 2 bytes, 644 bytes in all. One second is
// 16000 samples, and 16000 / 320 gives exactly 50 packets.
TEST_F(OutputSendersTest, JuliusSendsTwentyMillisecondsPerPacketWithoutOverlap) {
    RecSound& r = engine();
    r.output.format = kFormatJulius;
    Prepare();
    ScriptedPeer player = ConnectPlayer(r.output);
    ASSERT_TRUE(player.Connected());
    r.ringbuf_reccnt = 16000;  // one second of audio
    r.outputReadPos = 0;
    Start([] { engine().RunOutputSender(); });
    for (int k = 0; k < 50; ++k) {
        SCOPED_TRACE(k);
        const std::optional<std::string> p = player.ReadBytes(644);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(Int32At(*p, 0), 640);
        // Packet 1 must start at sample 320 and end at sample 639, so a step of one 10 ms frame
        // would show up as overlap here.
        EXPECT_EQ(Int16At(*p, 4), RingSample(0, 2 * kFrameSamples * k));
        EXPECT_EQ(Int16At(*p, 642), RingSample(0, 2 * kFrameSamples * k + 319));
    }
    // The loop alone proves only that at least 50 packets came; the silence rules out a 51st.
    EXPECT_TRUE(player.ExpectSilence(100));
    EXPECT_EQ(r.outputReadPos, 16000);
}

// The three source positions hold different values, so the final read position tells which one the
// sender followed. The record position 8005 is not a multiple of 160 and is cut to 50 whole
// frames, 8000 samples; 4800 and 3200 already are 30 and 20 whole frames.
TEST_F(OutputSendersTest, AnIdleSenderKeepsItsPositionOnTheNewestData) {
    const struct {
        const char* what;
        int echoCanceller;
        int format;
        int activeSegment;
        int32_t expected;
    } cases[] = {
        {"the record position, whole frames", 0, kFormatWav, 0, 8000},
        {"the canceller's output", 1, kFormatWav, 0, 4800},
        {"wav16: the analysed position", 0, kFormatWav16, 0, 3200},
        {"active segment: the analysed position", 1, kFormatWav, 1, 3200},
    };
    RecSound& r = engine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        r.echoCanceller = static_cast<int16_t>(c.echoCanceller);
        r.output.format = c.format;
        r.outputActiveSegment = static_cast<int16_t>(c.activeSegment);
        // Prepare runs again in each round, after the options are set and before the positions are
        // placed.
        Prepare();
        r.output.connected = 0;
        r.ringbuf_reccnt = 8005;
        r.echoPos = 4800;
        r.speechFlagPos = 3200;
        r.runFlag = 1;
        // The thread belongs to one round and is joined at its end, so the next case changes the
        // engine's fields while no sender is running.
        std::thread sender([] { engine().RunOutputSender(); });
        // This has to stay an EXPECT: an ASSERT would leave the function with the thread still
        // joinable, and destroying such a std::thread terminates the program.
        EXPECT_TRUE(WaitFor([&] { return r.outputReadPos == c.expected; }));
        r.runFlag = 0;
        sender.join();
    }
}

// With an active segment the sender follows the analysed position and holds frames back until one
// is flagged. Frame 130 is flagged and the pre-roll is 20 frames, so sending starts at 130 - 20 =
// 110 and 21 packets arrive, 110 to 130.
TEST_F(OutputSendersTest, ActiveSegmentSendsNothingUntilAFlaggedFrameThenItsPreRollFirst) {
    RecSound& r = engine();
    r.outputActiveSegment = 1;
    Prepare();
    myFeatExtr[0].options.preRoll = 200;  // ms: 20 frames
    ScriptedPeer player = ConnectPlayer(r.output);
    ASSERT_TRUE(player.Connected());
    r.ringbuf_reccnt = 200 * kFrameSamples;
    // 200 frames are recorded but only 100 analysed, so a sender that followed the record position
    // would run past the value awaited below.
    r.speechFlagPos = 100 * kFrameSamples;
    Start([] { engine().RunOutputSender(); });
    ASSERT_TRUE(WaitFor([&] { return r.outputReadPos == 100 * kFrameSamples; }));
    EXPECT_TRUE(player.ExpectSilence(100));

    // The flag is written before the position that exposes it. In the other order the sender could
    // pass frame 130 while its flag is still 0.
    r.speechFlags[130] = 1;
    r.speechFlagPos = 131 * kFrameSamples;
    for (int f = 110; f <= 130; ++f) {
        SCOPED_TRACE(f);
        const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
        ASSERT_TRUE(p.has_value());
        // The expected frame numbers are offset by 1000 from the ring index, so frame 110 carries
        // 1110.
        EXPECT_EQ(Int32At(*p, 0), 1000 + f);
        EXPECT_EQ(Int16At(*p, 4), RingSample(0, f * kFrameSamples));
    }
    EXPECT_TRUE(player.ExpectSilence(100));
    // Unflagged frames sent as pre-roll are marked 2. Frame 109, just before the pre-roll, keeps
    // 0, which fixes where the marking begins.
    for (int f = 110; f < 130; ++f) EXPECT_EQ(r.speechFlags[static_cast<size_t>(f)], 2) << f;
    EXPECT_EQ(r.speechFlags[109], 0);
    EXPECT_EQ(r.outputReadPos, 131 * kFrameSamples);
}

TEST_F(OutputSendersTest, FrameSenderChecksItsIndexAndSocketAndMeasuresTheDelay) {
    RecSound& r = engine();
    Prepare();
    const int frames = static_cast<int>(r.frameNumbers.size());
    // Index 5 is within range, so the -2 can only come from the socket.
    EXPECT_EQ(r.SendAudioFrame(5), -2);  // no socket yet
    ScriptedPeer player = ConnectPlayer(r.output);
    ASSERT_TRUE(player.Connected());
    EXPECT_EQ(r.SendAudioFrame(-1), -1);
    // The frame count is one past the last valid index, the tightest upper bound to test.
    EXPECT_EQ(r.SendAudioFrame(frames), -1);
    EXPECT_TRUE(player.ExpectSilence(50));

    // The delay is the wall clock minus the frame's own time: 1700000000.500 - 1699999998.250 =
    // 2.250 s, hence 2250 ms. A fixed clock is what makes an exact comparison possible.
    clock::ManualWallClock wall(1700000000, 500);
    r.frameSeconds[5] = 1699999998;
    r.frameMillis[5] = 250;
    r.outputReadPos = 5 * kFrameSamples;
    EXPECT_EQ(r.SendAudioFrame(5), 0);
    const std::optional<std::string> p = player.ReadBytes(4 + kFrameBytes);
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(Int32At(*p, 0), 1005);
    EXPECT_EQ(r.outputDelayMs, 2250);
}

// Array packets have a 12-byte header with the frame number at byte 8, followed by one block of
// samples per channel.
TEST_F(OutputSendersTest, TheSecondOutputSendsItsFormatWithTheOutputChannels) {
    RecSound& r = engine();
    r.inputChannels = 2;
    r.outputChannels = 2;
    r.output2.format = kFormatArray;
    Prepare();
    ScriptedPeer player = ConnectPlayer(r.output2);
    ASSERT_TRUE(player.Connected());
    // Read position 40 and record position 42 leave exactly two frames to send.
    r.output2ReadPos = 40 * kFrameSamples;
    r.ringbuf_reccnt = 42 * kFrameSamples;
    Start([] { engine().RunOutput2Sender(); });
    for (int f = 40; f < 42; ++f) {
        const std::optional<std::string> p = player.ReadBytes(12 + 2 * kFrameBytes);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(Int32At(*p, 8), 1000 + f);
        EXPECT_EQ(Int16At(*p, 12), RingSample(0, f * kFrameSamples));
        // The channels are not interleaved: channel 1 starts only after all 320 bytes of channel
        // 0, at byte 332.
        EXPECT_EQ(Int16At(*p, 12 + kFrameBytes), RingSample(1, f * kFrameSamples));
    }
    EXPECT_TRUE(player.ExpectSilence(100));
}

// In this format the sender passes on queued 324-byte packets instead of building frames from the
// ring. The type in the first four bytes decides: the negative types -5 and -1 go out unchanged,
// the audio packet of type 7 does not.
TEST_F(OutputSendersTest, TextwavRelaysOnlyTheQueuedTextPackets) {
    RecSound& r = engine();
    r.output.format = kFormatTextWav;
    r.input.format = kFormatTextWav;
    Prepare();
    r.input.connected = 1;
    ScriptedPeer player = ConnectPlayer(r.output);
    ASSERT_TRUE(player.Connected());
    const int32_t types[] = {-5, 7, -1};  // text, audio, text
    for (size_t k = 0; k < 3; ++k) {
        uint8_t* packet = r.packetBuffer.data() + k * 324;
        for (size_t i = 0; i < 324; ++i) packet[i] = static_cast<uint8_t>(k + i);
        // Stores the type low byte first, so -5 becomes FB FF FF FF. Shifting the unsigned value
        // keeps the sign out of it.
        for (int b = 0; b < 4; ++b)
            packet[b] = static_cast<uint8_t>(static_cast<uint32_t>(types[k]) >> (8 * b));
    }
    // The index counts bytes, not packets, and is moved after the contents are in place.
    r.packetWriteIndex = 3 * 324;
    Start([] { engine().RunOutputSender(); });
    for (size_t k : {0u, 2u}) {
        const std::optional<std::string> p = player.ReadBytes(324);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, std::string(r.packetBuffer.begin() + static_cast<long>(k * 324),
                                  r.packetBuffer.begin() + static_cast<long>((k + 1) * 324)));
    }
    EXPECT_TRUE(player.ExpectSilence(100));
    // The read index ends at 972, so the audio packet was consumed as well, not left in the queue.
    EXPECT_EQ(r.packetReadIndex, 3 * 324);
}

}  // namespace
}  // namespace kelvora::testing
