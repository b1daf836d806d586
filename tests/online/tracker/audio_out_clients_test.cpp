// The audio-out clients: the packets by format, the sender's rounds over
// hand-over rings the test fills (ungated, gated with pre-roll and
// after-roll, skipping ahead, silent channels, the nearer array, the mix),
// and the connection thread with the sender against a loopback audio server.
#include "online/tracker/audio_out_clients.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "online/audio_out_fixture.h"
#include "online/tracker_client_pair.h"
#include "support/captured_stderr.h"
#include "support/current_folder.h"
#include "support/loopback_peers.h"
#include "support/scripted_peer.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using testing::AudioOutScene;
using testing::BlockTimeMs;
using testing::kOutBlock;
using testing::OutPacket;
using testing::PacketIndexOf;
using testing::SampleBytes;
using testing::WallAt;

// Checks the audio-out clients from the single packet up to the running threads. The packet test
// compares BuildAudioPacket's bytes with layouts put together by hand. The sender tests act as the
// renderer: they fill the rings, set icsallcnt as the rendered position, call StartAudioOut to fix
// where sending begins, then raise icsallcnt and run rounds, reading the result from the far end
// of a socket pair. The last three tests run the connection thread against loopback sockets, the
// first of them with the sender thread as well. Rings, icsallcnt and tracker are globals shared by
// all of this.
PacketInfo GoldenRecord() {
    PacketInfo info{};
    info.firstField = 0x0102;
    info.seconds = 0x11223344;
    info.ms = 0x0155;
    info.packetIndex = 0x0A0B0C0D;
    info.azimuth = -450;
    info.elevation = 300;
    info.range = 1500;
    info.localSourceId = 2;
    info.flagFocus = 1;
    info.field22 = 0x66778899;
    info.x = -1000;
    info.y = 2000;
    info.z = 70000;
    return info;
}

std::string Le(int64_t v, int bytes) {
    std::string s;
    // Lowest byte first, keeping just the low `bytes` bytes. Negative values come out in two's
    // complement: -450 in two bytes is 3E FE.
    for (int b = 0; b < bytes; ++b) s += static_cast<char>((v >> (8 * b)) & 0xff);
    return s;
}

TEST(AudioPacket, EachFormatHasItsGoldenLayout) {
    // The fields differ in value, and many differ in each of their bytes, so swapped fields or a
    // wrong byte order change the packet.
    const PacketInfo info = GoldenRecord();
    std::vector<int16_t> s160(160), s320(320);
    for (int n = 0; n < 320; ++n)
        (n < 160 ? s160[n] : s320[n]) = static_cast<int16_t>(n * 97 - 9000);
    // The loop above gave s320 just its second half. With this copy it is one unbroken ramp whose
    // first 160 samples equal s160. The largest value, 319 * 97 - 9000 = 21943, still fits in
    // int16_t.
    for (int n = 0; n < 160; ++n) s320[n] = s160[n];
    // These fields make 4 + 2 + 4 + 4 + 2 = 16 bytes. The closing 3 is the fifth argument given to
    // BuildAudioPacket below, not a field of the record.
    const std::string wav16Head = Le(info.seconds, 4) + Le(info.ms, 2) + Le(info.packetIndex, 4) +
                                  Le(info.field22, 4) + Le(3, 2);
    const std::string wav38Head =
        Le(info.firstField, 2) + Le(info.seconds, 4) + Le(info.ms, 2) + Le(info.packetIndex, 4) +
        Le(info.azimuth, 2) + Le(info.elevation, 2) + Le(info.range, 2) +
        Le(info.localSourceId, 2) + Le(info.flagFocus, 2) + Le(info.field22, 4) + Le(info.x, 4) +
        Le(info.y, 4) + Le(info.z, 4);
    struct Case {
        const char* name;
        int format;
        const std::vector<int16_t>* samples;
        // For wav80 the head is 16 + 64 = 80 bytes and the packet is filled up with zeros to a
        // fixed size: 80 + 320 = 400 becomes 512, and 80 + 640 = 720 becomes 1024. Julius sends
        // the byte count of its samples first, so a count of zero with no samples is its end mark.
        // Raw yields no packet at all.
        std::string expected;
    } cases[] = {
        {"wav", kFormatWav, &s160, Le(info.packetIndex, 4) + SampleBytes(s160)},
        {"julius", kFormatJulius, &s320, Le(640, 4) + SampleBytes(s320)},
        {"julius end", kFormatJulius, nullptr, std::string(4, '\0')},
        {"wav16", kFormatWav16, &s160, wav16Head + SampleBytes(s160)},
        {"wav38", kFormatWav38, &s160, wav38Head + SampleBytes(s160)},
        {"wav80 small", kFormatWav80, &s160,
         wav16Head + std::string(64, '\0') + SampleBytes(s160) + std::string(512 - 400, '\0')},
        {"wav80 large", kFormatWav80, &s320,
         wav16Head + std::string(64, '\0') + SampleBytes(s320) + std::string(1024 - 720, '\0')},
        {"raw", kFormatRaw, &s160, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[2048];
        const int count = c.samples != nullptr ? static_cast<int>(c.samples->size()) : 0;
        const size_t n = BuildAudioPacket(info, c.samples != nullptr ? c.samples->data() : nullptr,
                                          count, c.format, 3, out, sizeof out);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), n), c.expected);
    }
    EXPECT_EQ(wav38Head.size(), 38u);
    // The builder refuses a buffer of 1023 bytes even though this wav packet needs just 324, so
    // callers have to provide room for the largest packet whatever the format.
    uint8_t small[1023];
    EXPECT_EQ(BuildAudioPacket(info, s160.data(), 160, kFormatWav, 0, small, sizeof small), 0u);
}

class AudioOutSenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        // server_ is the end the test reads as the audio server; client_ goes into the tracker's
        // entry as its connected socket.
        server_ = ends[0];
        client_ = ends[1];
    }
    void TearDown() override {
        ::close(server_);
        // The engine's slot lets go of the descriptor before it is closed here, so nothing that
        // uses the slot afterwards can reach a closed or reused number.
        audioTrackerEngine.audioOut[0].socket = -1;
        ::close(client_);
    }
    // What the server received, waiting at most `timeoutMs` for `bytes`.
    std::string Received(size_t bytes, int timeoutMs = 2000) {
        // May return fewer bytes than asked for when the time runs out, which is why callers check
        // the size before they cut the text into packets.
        return testing::ReadBytes(server_, bytes, timeoutMs);
    }
    // Everything that arrived by now.
    std::string Pending() { return testing::ReadBytes(server_, 1 << 20, 50); }

    // A member, so the scene exists before SetUp and outlives TearDown.
    AudioOutScene scene_;
    int server_ = -1, client_ = -1;
};

TEST_F(AudioOutSenderTest, AnUngatedEntrySendsEveryBlockInOrderWithItsPacketIndex) {
    AudioOutScene::RunSocket(0, 2);
    AudioOutScene::Entry(0, kFormatWav, 0, client_);
    // StartAudioOut takes the rendered position of this moment as its starting point, so this has
    // to be set first. Blocks before 40 are therefore not sent.
    icsallcnt = 40 * kOutBlock;
    StartAudioOut(0);
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(40))), 0);  // nothing rendered yet
    icsallcnt = 45 * kOutBlock;
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(45))), 5);
    // A wav packet is 4 bytes of packet index and 160 samples of 2 bytes, 324 in all.
    const std::string got = Received(5 * 324);
    ASSERT_EQ(got.size(), 5u * 324);
    for (int k = 0; k < 5; ++k) {
        const std::string p = got.substr(324 * k, 324);
        EXPECT_EQ(testing::Int32At(p, 0), PacketIndexOf(40 + k, 0, 0));
        EXPECT_EQ(testing::Int16At(p, 4), testing::BlockValue(40 + k, 0, 0));
        // The samples of a block rise by one, so the last of 160 is the first plus 159. Checking
        // both ends shows that the whole block is there and in place.
        EXPECT_EQ(testing::Int16At(p, 322), testing::BlockValue(40 + k, 0, 0) + 159);
    }
    EXPECT_EQ(AudioOutScene::T().audioOutSend[0].lastPacketIndex, PacketIndexOf(44, 0, 0));
}

// A person in slot 1 who speaks from block 50; the sender stands at block 60.
void Speak(int activity, int speechStartBlock, int lastMatchBlock) {
    AudioTracker& t = AudioOutScene::T();
    // The sender may be running on its own thread and reading the people meanwhile; the lock makes
    // it see the whole change or none of it.
    std::lock_guard lock(t.humanDataMutex);
    TrackedHuman& h = t.humans[0];
    h.id = 7;
    h.prioritySlot = 1;
    h.activity = activity;
    // Times are kept as whole seconds and the remaining milliseconds, so both parts have to come
    // from the same block time.
    h.speechStartSeconds = static_cast<int>(BlockTimeMs(speechStartBlock) / 1000);
    h.speechStartMs = static_cast<int>(BlockTimeMs(speechStartBlock) % 1000);
    h.activitySeconds = static_cast<int>(BlockTimeMs(lastMatchBlock) / 1000);
    h.activityMs = static_cast<int>(BlockTimeMs(lastMatchBlock) % 1000);
    t.numHumans = 1;
}

std::vector<OutPacket> Blocks(int first, int end, int step, int state, std::vector<int> skip = {}) {
    std::vector<OutPacket> packets;
    for (int b = first; b < end; b += step) {
        // With a step of 2 just the first block of each pair is looked up. Skipping 34 and 35 thus
        // drops a single Julius packet, the one beginning at 34.
        if (std::find(skip.begin(), skip.end(), b) != skip.end()) continue;
        packets.push_back({b, PacketIndexOf(b, 0, 0), state});
    }
    return packets;
}

std::vector<OutPacket> Join(std::vector<std::vector<OutPacket>> parts) {
    std::vector<OutPacket> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(AudioOutSenderTest, AGatedEntrySendsPreRollLiveBlocksAfterRollAndItsEndMark) {
    for (const int format : {kFormatJulius, kFormatWav16}) {
        SCOPED_TRACE(format);
        const bool julius = format == kFormatJulius;
        // A Julius packet carries 320 samples, two ring blocks, and has 4 + 640 = 644 bytes; a
        // wav16 packet carries one block in 16 + 320 = 336.
        const int step = julius ? 2 : 1;  // ring blocks per sent block
        const int bytes = julius ? 644 : 336;
        AudioOutScene::RunSocket(0, 1);
        for (int b : {34, 35}) AudioOutScene::Silence(0, 0, b);  // pre-roll blocks without sound
        AudioOutScene::Entry(0, format, 1, client_);
        Speak(-1, 50, 50);
        icsallcnt = 60 * kOutBlock;
        StartAudioOut(0);
        icsallcnt = 64 * kOutBlock;
        EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(64))), 0);  // silent: nothing
        // The gate holds the audio back but the position still follows the renderer. Live sending
        // will thus go on from block 64, and what came before can leave as pre-roll alone.
        EXPECT_EQ(AudioOutScene::T().audioOutSend[0].position[0], 64 * kOutBlock);
        // Speech from block 50 with "[pre roll]" 200: the blocks from 30 on.
        Speak(1, 50, 64);
        icsallcnt = 68 * kOutBlock;
        AudioOutScene::Rounds(WallAt(BlockTimeMs(68)));
        const std::vector<OutPacket> expected =
            Join({Blocks(30, 64, step, 1, {34, 35}), Blocks(64, 68, step, 1)});
        const std::string got = Received(expected.size() * bytes);
        const std::vector<OutPacket> packets = testing::SplitPackets(got, format);
        std::vector<OutPacket> compare = expected;
        if (julius)
            for (OutPacket& p : compare) p.packetIndex = p.state = 0;
        EXPECT_EQ(packets, compare);
        // The speech ended at block 70; "[after roll]" 200 ms carries on to 90.
        Speak(-1, 50, 70);
        icsallcnt = 96 * kOutBlock;  // 28 blocks: within the 0.3 s the sender catches up
        AudioOutScene::Rounds(WallAt(BlockTimeMs(72)));
        std::vector<OutPacket> after = Blocks(68, 90, step, 0);
        // The end mark depends on the format: an empty packet for Julius, and for wav16 block 90
        // itself with state 0.
        after.push_back(julius ? OutPacket{} : OutPacket{90, PacketIndexOf(90, 0, 0), 0});
        std::string tail = Pending();
        std::vector<OutPacket> got2 = testing::SplitPackets(tail, format);
        if (julius)
            for (OutPacket& p : after) p.packetIndex = p.state = 0;
        EXPECT_EQ(got2, after);
        if (julius) {
            ASSERT_GE(tail.size(), 4u);
            EXPECT_EQ(tail.substr(tail.size() - 4), std::string(4, '\0'));
        }
        EXPECT_EQ(AudioOutScene::T().audioOutSend[0].speaking, 0);
        // A new segment's pre-roll stops at the last block sent.
        Speak(1, 94, 96);
        icsallcnt = 98 * kOutBlock;
        AudioOutScene::Rounds(WallAt(BlockTimeMs(98)));
        const std::vector<OutPacket> again = testing::SplitPackets(Pending(), format);
        ASSERT_FALSE(again.empty());
        // Speech from 94 would ask for pre-roll from block 74, but that part was already sent.
        // Wav16 resumes at 91, as its end mark carried block 90; the Julius mark carried no audio,
        // so 90 is still due.
        EXPECT_EQ(again.front().block, julius ? 90 : 91);
        // Rendering stands at 98. The last Julius packet begins at 96 and covers 97 as well.
        EXPECT_EQ(again.back().block, julius ? 96 : 97);
        {
            std::lock_guard lock(AudioOutScene::T().humanDataMutex);
            // The person must go before the next format's pass, which starts its own scene from
            // the beginning.
            AudioOutScene::T().numHumans = 0;
        }
    }
}

TEST_F(AudioOutSenderTest, ARendererFarBehindMakesTheSenderSkipAheadInsteadOfSendingOldAudio) {
    AudioOutScene::RunSocket(0, 1);
    AudioOutScene::Entry(0, kFormatWav, 0, client_);
    icsallcnt = 10 * kOutBlock;
    StartAudioOut(0);
    icsallcnt = 10 * kOutBlock + 6000;  // 0.375 s: more than 0.3 s to catch up
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(50))), 0);
    // The position jumps straight to the rendered one, 1600 + 6000 = 7600, which lies in the
    // middle of a block.
    EXPECT_EQ(AudioOutScene::T().audioOutSend[0].position[0], 10 * kOutBlock + 6000);
    icsallcnt = 10 * kOutBlock + 6000 + kOutBlock;
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(50))), 1);
    const std::string got = Received(324);
    ASSERT_EQ(got.size(), 324u);
    // 7600 / 160 is 47.5, so the packet carries the index of block 47, in which its first sample
    // lies.
    const int block = (10 * kOutBlock + 6000) / kOutBlock;
    EXPECT_EQ(testing::Int32At(got, 0), PacketIndexOf(block, 0, 0));
    // 4800 samples behind is not yet too far: those blocks all go out.
    icsallcnt = icsallcnt + 4800;
    // The limit itself is still allowed: 4800 samples are 0.3 s, or 30 blocks of 160.
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(90))), 30);
}

TEST_F(AudioOutSenderTest, AChannelWithoutDataSendsNothingAndKeepsPace) {
    struct Case {
        const char* name;
        int channels;  // of the socket; the entry is on channel 3
    } cases[] = {{"no such channel", 2}, {"no packets", 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioOutScene::RunSocket(0, c.channels);
        if (c.channels > 3) {
            for (PacketInfo& info : mySoundSepSocket[0].packetInfo[3]) {
                // Marks every packet record of channel 3 as empty. The channel then exists but has
                // nothing to send, unlike the first case, where the socket has just two channels.
                info.seconds = 0;
                info.packetIndex = -1;
            }
        }
        AudioOutScene::Entry(3, kFormatWav, 0, client_);
        icsallcnt = 20 * kOutBlock;
        StartAudioOut(0);
        icsallcnt = 30 * kOutBlock;
        EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(30))), 0);
        // Further rounds at the same time must not send anything late, and the position has to
        // stand at the renderer's block 30 once they are done.
        for (int k = 0; k < 20; ++k) SendAudioOutRound(0, WallAt(BlockTimeMs(30)));
        EXPECT_EQ(AudioOutScene::T().audioOutSend[0].position[0], 30 * kOutBlock);
        EXPECT_EQ(Pending(), "");
    }
}

TEST_F(AudioOutSenderTest, WithBothSocketsTheArrayNearerToTheFirstBlocksPositionIsSent) {
    AudioOutScene::RunSocket(0, 1, 3);
    AudioOutScene::RunSocket(1, 1, 4);
    AudioTracker& t = AudioOutScene::T();
    // The first value matches the last argument of RunSocket, which ties each socket to its
    // sensor. The sensors stand at x = 0 and x = 5000.
    t.roomSensors[0] = RoomSensor{3, 0, 0, 0, 0, 0, 0, 0};
    t.roomSensors[1] = RoomSensor{4, 5000, 0, 3000, 0, 0, 0, 0};
    t.numRoomSensors = 2;
    AudioOutScene::Entry(0, kFormatWav, 0, client_);
    struct Case {
        int x;  // of the first socket's block, mm
        int socket;
    } cases[] = {{1000, 0}, {4000, 1}, {2500, 1}};  // a tie goes to the second
    int block = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Just the first socket's record is changed, so the choice follows from its position even
        // when the second socket's audio is then sent.
        mySoundSepSocket[0].packetInfo[0][block].x = c.x;
        icsallcnt = block * kOutBlock;
        // Each case starts the sender anew at its own block, so the choice made for the previous
        // case has no part in it.
        StartAudioOut(0);
        icsallcnt = (block + 1) * kOutBlock;
        EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(block))), 1);
        const std::string got = Received(324);
        ASSERT_EQ(got.size(), 324u);
        EXPECT_EQ(testing::Int32At(got, 0), PacketIndexOf(block, c.socket, 0));
        EXPECT_EQ(testing::Int16At(got, 4), testing::BlockValue(block, c.socket, 0));
        block += 5;
    }
}

TEST_F(AudioOutSenderTest, TheMixEntrySendsTheAverageOfTheFocusedChannels) {
    AudioOutScene::RunSocket(0, 3);
    // The mix starts from this receive position, not from icsallcnt.
    mySoundSepSocket[0].ring_ch_reccnt[0] = 20 * kOutBlock;
    // Channel 1 is out of focus and must leave no trace, so the sum is divided by two, not by
    // three.
    for (PacketInfo& info : mySoundSepSocket[0].packetInfo[1]) info.flagFocus = 0;
    // Channel 2 holds the opposite sign, one lower: the sums are odd.
    std::vector<int16_t>& c2 = AudioOutScene::HandOver(0, 2);
    for (int n = 0; n < kOutBlock; ++n)
        c2[20 * kOutBlock + n] = static_cast<int16_t>(-(n * 200) - 1);
    std::vector<int16_t>& c0 = AudioOutScene::HandOver(0, 0);
    for (int n = 0; n < kOutBlock; ++n) c0[20 * kOutBlock + n] = static_cast<int16_t>(n * 100);
    AudioOutScene::Entry(-1, kFormatWav16, 0, client_);
    icsallcnt = 5 * kOutBlock;  // the renderer lags; the mix starts at the receive position
    StartAudioOut(0);
    EXPECT_EQ(AudioOutScene::T().audioOutSend[0].position[0], 20 * kOutBlock);
    // Starting at the receive position does not free the mix from the renderer: with icsallcnt at
    // block 5, block 20 has to wait.
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(20))), 0);
    icsallcnt = 21 * kOutBlock;
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(21))), 1);
    const std::string got = Received(336);
    ASSERT_EQ(got.size(), 336u);
    // The header comes from channel 0: its packet index at offset 6 and its field at offset 10.
    // The state at offset 14 is 1 although the entry is not gated.
    EXPECT_EQ(testing::Int32At(got, 6), PacketIndexOf(20, 0, 0));
    EXPECT_EQ(testing::Int32At(got, 10), 70);  // channel 0's field at 22
    EXPECT_EQ(testing::Int16At(got, 14), 1);
    for (int n = 0; n < kOutBlock; ++n)
        EXPECT_EQ(testing::Int16At(got, 16 + 2 * n), (n * 100 - n * 200 - 1) / 2) << n;
}

TEST_F(AudioOutSenderTest, ADisconnectedSlotSendsNothingAndForgetsTheLastPacket) {
    AudioOutScene::RunSocket(0, 1);
    AudioOutScene::Entry(0, kFormatWav, 0, client_);
    icsallcnt = 0;
    StartAudioOut(0);
    icsallcnt = 2 * kOutBlock;
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(2))), 2);
    // Marks the slot as disconnected while its socket is still open, so the silence that follows
    // comes from the state and not from a failed send.
    AudioOutScene::T().audioOut.state[0] = 0;
    icsallcnt = 4 * kOutBlock;
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(4))), 0);
    EXPECT_EQ(AudioOutScene::T().audioOutSend[0].lastPacketIndex, -1);
    // Blocks 2 and 3 are passed over rather than kept, so a later connection would not begin with
    // old audio.
    EXPECT_EQ(AudioOutScene::T().audioOutSend[0].position[0], 4 * kOutBlock);
    // Asks for more than can come, so the read runs its full 200 ms and would also catch a packet
    // sent by mistake.
    EXPECT_EQ(Received(10 * 324, 200).size(), 2u * 324);
}

TEST_F(AudioOutSenderTest, DebugLevelThreeLogsEveryStepOfTheSender) {
    testing::TempFolder folder;
    // The log is written under a bare file name, so the test works inside the temp folder and
    // finds it there.
    testing::CurrentFolder here(folder.Path());
    AudioOutScene::T().debugLevel = 3;
    AudioOutScene::RunSocket(0, 1);
    AudioOutScene::Entry(0, kFormatWav16, 1, client_);
    Speak(1, 30, 32);
    icsallcnt = 32 * kOutBlock;
    StartAudioOut(0);
    icsallcnt = 33 * kOutBlock;
    // The pre-roll does not count in the result: one live block is reported although 22 earlier
    // blocks leave before it.
    EXPECT_EQ(AudioOutScene::Rounds(WallAt(BlockTimeMs(33))), 1);
    Speak(-1, 30, 32);
    // 60 - 33 = 27 blocks are 4320 samples, below the 4800 at which the sender would skip ahead
    // and lose the after-roll.
    icsallcnt = 60 * kOutBlock;
    AudioOutScene::Rounds(WallAt(BlockTimeMs(34)));
    std::ifstream in(folder / "test-controller-sendaudioout0.txt");
    std::vector<std::string> tags;
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line.rfind("ch\t(long)UnixTime\t", 0), 0u) << line;
    std::getline(in, line);
    EXPECT_EQ(line, "ch (AudioOutSourceId) = 0\tnclient = 0, host = 7010");
    while (std::getline(in, line)) tags.push_back(line.substr(line.rfind('\t') + 1));
    // Start at 32, pre-roll 10 .. 31 (back to 200 ms before the start at 30),
    // block 32, the after-roll 33 .. 51 (to 200 ms after the last match at
    // 32), then the end with block 52 once more.
    std::vector<std::string> expected = {"start"};
    expected.insert(expected.end(), 22, "preroll");
    expected.push_back("send");
    expected.insert(expected.end(), 19, "afterroll");
    expected.push_back("end");
    EXPECT_EQ(tags, expected);
}

// The connection thread and the sender against an audio server on loopback.
TEST(AudioOutClient, AServerReceivesAGatedSegmentThenSeesTheClientReconnectAfterItCloses) {
    AudioOutScene scene;
    testing::LoopbackAcceptor server;
    ASSERT_NE(server.Port(), 0);
    AudioTracker& t = AudioOutScene::T();
    AudioOutScene::RunSocket(0, 1);
    t.audioOut.count = 1;
    t.audioOut.port[0] = server.Port();
    t.audioOut.host[0] = "127.0.0.1";
    t.audioOut.channel[0] = 0;
    t.audioOut.format[0] = kFormatJulius;
    t.audioOut.flag[0] = 1;
    // A value the sender cannot reach by itself, so the wait below can tell that it has started
    // and taken block 40 as its position.
    t.audioOutSend[0].position[0] = -1;
    Speak(-1, 10, 10);
    icsallcnt = 40 * kOutBlock;
    // The wall clock stands still at block 40, so the time of day cannot change what the sender
    // does while the threads run.
    clock::ManualWallClock wall(BlockTimeMs(40) / 1000, static_cast<int>(BlockTimeMs(40) % 1000));
    ::testing::internal::CaptureStdout();
    std::thread client([] { RunAudioServerClient(0); });
    std::thread sender([] { SendAudioOut(0); });
    testing::ScriptedPeer peer(server.TakeClient(5000));
    ASSERT_TRUE(peer.Connected());
    for (int i = 0; i < 500 && t.audioOutSend[0].position[0] != 40 * kOutBlock; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(t.audioOutSend[0].position[0], 40 * kOutBlock);  // the sender has started
    Speak(1, 38, 40);                                          // pre-roll from block 18
    icsallcnt = 44 * kOutBlock;
    // Blocks 18 to 43 go out two at a time, 13 packets of 644 bytes.
    const std::optional<std::string> segment = peer.ReadBytes(13 * 644);
    ASSERT_TRUE(segment.has_value());
    std::vector<OutPacket> expected;
    for (int b = 18; b < 44; b += 2) expected.push_back({b, 0, 0});
    EXPECT_EQ(testing::SplitPackets(*segment, kFormatJulius), expected);
    // Silent since block 44, the after-roll lasts to block 64.
    Speak(-1, 38, 44);
    // The end of speech is set before the renderer moves on. The other way round, the running
    // sender could still take the person as speaking and send live blocks up to 70. After-roll
    // from 44 to 63 makes 10 packets, followed by the 4-byte end mark.
    icsallcnt = 70 * kOutBlock;
    const std::optional<std::string> after = peer.ReadBytes(10 * 644 + 4);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->substr(after->size() - 4), std::string(4, '\0'));
    peer.Close();
    // The second connection is the client's own doing: the test merely closes the first one and
    // accepts again.
    testing::ScriptedPeer again(server.TakeClient(5000));
    EXPECT_TRUE(again.Connected());
    for (int i = 0; i < 500 && t.audioOut.state[0].load() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.audioOut.state[0].load(), 1);
    t.quit = 1;
    // Both threads have to end before the captured output and the final state are read, since they
    // may change them until then.
    client.join();
    sender.join();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[AudioTracker] Disconnected by Audio server <127.0.0.1:" +
                       std::to_string(server.Port()) + ">\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(t.audioOut.state[0].load(), 0);
    EXPECT_EQ(audioTrackerEngine.audioOut[0].socket.load(), -1);
}

TEST(AudioOutClient, AnEntryWithoutHostAdmitsOnlyAnAllowedServer) {
    AudioOutScene scene;
    AudioTracker& t = AudioOutScene::T();
    t.allowedPeers = net::AllowedPeers::Parse("127.0.0.1");
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    t.audioOut.count = 1;
    t.audioOut.port[0] = port;
    // With no host to call, the client listens on the port and waits for the server to connect.
    t.audioOut.host[0] = "";
    testing::CapturedStderr err;
    std::thread client([] { RunAudioServerClient(0); });
    testing::OwnedSocket refused(testing::ConnectFrom(testing::kLoopback2, port));
    // The connection itself succeeds, because the system completes it before the client can look
    // at the address. The refusal shows as the close that follows.
    ASSERT_GE(refused.fd, 0);
    EXPECT_TRUE(testing::PeerClosed(refused.fd));
    EXPECT_EQ(t.audioOut.state[0].load(), 0);
    // Coming after the refused peer, this also shows that the client goes on listening after a
    // refusal.
    testing::OwnedSocket admitted(testing::ConnectFrom(testing::kLoopback1, port));
    ASSERT_GE(admitted.fd, 0);
    for (int i = 0; i < 500 && t.audioOut.state[0].load() != 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(t.audioOut.state[0].load(), 1);
    t.quit = 1;
    client.join();
    EXPECT_TRUE(testing::PeerClosed(admitted.fd));
    EXPECT_NE(err.Take().find("127.0.0.2"), std::string::npos);
}

TEST(AudioOutClient, TheStopWakesAClientThatWaitsForItsServer) {
    AudioOutScene scene;
    AudioTracker& t = AudioOutScene::T();
    const uint16_t port = testing::FreePort();
    ASSERT_NE(port, 0);
    t.audioOut.count = 1;
    t.audioOut.port[0] = port;
    std::thread client([] { RunAudioServerClient(0); });
    // Waits until the client is really listening; stopping it earlier would not test the waking of
    // a blocked wait.
    ASSERT_NE(testing::WaitUntilListening(audioTrackerEngine.audioOutListen[0].socket), 0);
    // Set before StopTracker, so that the client finds it as soon as it wakes. If the stop failed
    // to wake it, the join below would hang.
    t.quit = 1;
    testing::CapturedStderr err;
    StopTracker();
    client.join();
    EXPECT_EQ(audioTrackerEngine.audioOutListen[0].socket.load(), -1);
}

}  // namespace
}  // namespace kelvora
