// The separated audio leaving the array engine: the sender's "data" and
// "julius" streams to real loopback clients, and the savers' recordings.
#include "online/arraysocket/array_separated_output.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "array/core/beamformer.h"
#include "online/arraysocket/array_audio_saver.h"
#include "online/arraysocket/array_separation.h"
#include "online/arraysocket/array_socket.h"
#include "online/tracker_client_pair.h"
#include "platform/clock/clock.h"
#include "support/captured_stderr.h"
#include "support/loopback_peers.h"
#include "support/temp_folder.h"
#include "support/time_zone.h"

namespace kelvora {
namespace {

// Drives the sender and the saver of separated audio by hand, one call at a time, and compares the
// bytes that arrive at a loopback socket or in a file with known ramps. The sender tests first
// fill rings, slot stamps, presence flags and reports, then call the tick, which moves a channel's
// sendPosition up to separatedCounter, and read the packets from the client. The saver test sets
// up two file sets, steps until no hop is due, closes the sets and reads the files back. Both
// halves work on the global array socket and beamformers, which are therefore constructed first
// and destroyed last.
constexpr int kOutputHop = 160;

// Reads a little-endian field by going from its highest byte down to its lowest. The cast to
// uint8_t keeps a byte such as 0xff from being sign-extended into the upper bits. The result is
// zero-extended, so a negative field must be compared with its value cast to the field's own
// width: -450 in two bytes reads as 65086.
uint32_t PacketField(const std::string& packet, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(packet[at + static_cast<size_t>(i)]);
    return v;
}

// The engine with two separation channels whose outputs hold known ramps,
// time-stamped slots 10 ms apart and one real loopback client.
class SeparatedAudioSender : public ::testing::Test {
  protected:
    void SetUp() override {
        myArraySocket.Construct();
        myBeamformer.Construct();
        ArraySocket& s = *myArraySocket;
        s.Sock_NChannels = 1;
        // The channel counts are set before AllocBuffers, which sizes the rings and the
        // per-channel data used below.
        s.soundSepChannels = 2;
        s.soundSepSendFormat = kSoundSepSendData;
        s.soundSepSendMode = -1;
        s.AllocBuffers();
        s.audioConnected = 1;
        const clock::WallTime now = clock::NowWall();
        for (int slot = 0; slot < 100; ++slot) {
            // Slot 0 is stamped two whole seconds before the current second and slot 99 at 990 ms
            // after that, so the stamps lie in the past and slot 0 has 0 milliseconds.
            const int64_t ms = (now.seconds - 2) * 1000 + slot * 10;
            s.slotSeconds[slot] = static_cast<int32_t>(ms / 1000);
            s.slotMillis[slot] = static_cast<int16_t>(ms % 1000);
            s.slotCounter[slot] = 5000 + slot;
        }
        // The input ring falls while the separated rings rise, so a packet's samples show which of
        // them it was cut from. The largest values, -15999 here and 25999 in channel 1, still fit
        // 16 bits.
        for (int i = 0; i < 100 * kOutputHop; ++i) s.rings[0][i] = static_cast<int16_t>(-i);
        for (int c = 0; c < 2; ++c) {
            Beamformer& b = myBeamformer[c];
            b.sep_id = c;
            b.ringLength = s.ringLength;
            b.outRing.assign(static_cast<size_t>(s.ringLength), 0);
            for (int i = 0; i < 100 * kOutputHop; ++i)
                b.outRing[i] = static_cast<int16_t>(i + 10000 * c);
            b.sendPosition = 0;
        }
        client_.fd = testing::ConnectFrom(testing::kLoopback1, server_.Port());
        ASSERT_NE(client_.fd, net::kNoSocket);
        // The client must be in the list before the first tick, since the tests expect the very
        // first packet to reach it.
        ASSERT_TRUE(s.soundSepClients.Add(server_.TakeClient()) != nullptr);
    }
    void TearDown() override {
        myArraySocket->soundSepClients.Clear();
        myBeamformer.Destroy();
        myArraySocket.Destroy();
    }
    ArraySocket& S() { return *myArraySocket; }
    // Channel c has separated `slots` slots, flagged as `present`.
    void Separated(int c, int slots, bool present) {
        // Flags from `slots` onwards keep their old values; the counter, which is in samples and
        // not in slots, is what marks them as not yet separated.
        for (int slot = 0; slot < slots; ++slot) S().separatedSlotFlags[c][slot] = present ? 1 : 0;
        S().separatedCounter[c] = slots * kOutputHop;
    }
    // A report for target `target` stamped `ageMs` ago, as the newest item.
    SlocItem& Report(int target, int ageMs = 0) {
        const clock::WallTime now = clock::NowWall();
        const int64_t stamp = now.seconds * 1000 + now.ms - ageMs;
        const int index = S().slocWriteIndex;
        SlocItem& item = S().slocItems[index];
        // The ring entry is cleared first, so that fields of an item written there earlier can't
        // leak into this report. The returned reference lets a test fill in more fields before it
        // ticks.
        item = SlocItem{};
        item.timeSec = static_cast<int32_t>(stamp / 1000);
        item.timeMs = static_cast<int16_t>(stamp % 1000);
        item.targetNumber = static_cast<int16_t>(target);
        S().slocWriteIndex = (index + 1) % ArraySocket::kSlocItems;
        return item;
    }
    // The same state goes into each tick of a test, so what the sender remembers carries over from
    // one call to the next.
    bool Tick() { return SeparatedSenderTick(S(), state_, clock::NowWall()); }

    testing::LoopbackAcceptor server_;
    testing::OwnedSocket client_;
    SeparatedSenderState state_;
};

TEST_F(SeparatedAudioSender, ADataPacketHoldsTheReportAndTheSlotAtTheirOffsets) {
    // One slot is due in channel 0, which sends for target 1: the target number is the channel
    // index plus one.
    Separated(0, 1, true);
    SlocItem& r = Report(1);
    r.reportSensorId = 3;
    r.azimuth = -450;
    r.elevation = 120;
    r.rangeMm = 70000;
    r.humanId = 123456;
    r.personX = -1200;
    r.personY = 3400;
    r.personZ = 1500;
    r.slotHeld = 0;
    ASSERT_TRUE(Tick());
    const std::string p = testing::ReadBytes(client_.fd, kSeparatedPacketBytes);
    // 38 bytes of fields and 160 samples of two bytes make 358.
    ASSERT_EQ(p.size(), 358u);
    struct FieldCase {
        size_t at;
        int bytes;
        uint32_t value;
    };
    const FieldCase fields[] = {
        {0, 2, 3},
        {2, 4, static_cast<uint32_t>(S().slotSeconds[0])},
        {6, 2, static_cast<uint16_t>(S().slotMillis[0])},
        {8, 4, 5000},
        {12, 2, static_cast<uint16_t>(-450)},
        {14, 2, 120},
        {16, 2, 4464},  // the low 16 bits of 70000
        {18, 2, 1},
        {20, 2, 0},
        {22, 4, 123456},
        {26, 4, static_cast<uint32_t>(-1200)},
        {30, 4, 3400},
        {34, 4, 1500},
    };
    // The offset is printed on a mismatch, because it is what identifies the field.
    for (const FieldCase& f : fields) EXPECT_EQ(PacketField(p, f.at, f.bytes), f.value) << f.at;
    // Channel 0's ramp starts at 0, so sample i of the first slot has the value i.
    for (int i = 0; i < kOutputHop; ++i)
        ASSERT_EQ(PacketField(p, 38 + 2 * i, 2), static_cast<uint32_t>(i));
    EXPECT_EQ(myBeamformer[0].sendPosition, kOutputHop);
}

// Each case offers slot 0 under its own conditions and then slot 1 under conditions that are
// always met. A slot that isn't sent is still consumed, so the client gets either both packets or
// slot 1 alone, and the test needn't wait for a packet that won't come.
TEST_F(SeparatedAudioSender, OnlyAPresentTargetWithAFreshNearReportIsSent) {
    struct Case {
        const char* name;
        bool present;
        int ageMs;
        int itemsAfter;  // other targets' items written after the report
        int mode;
        bool sent;
    };
    const Case cases[] = {
        {"present, fresh", true, 0, 0, -1, true},
        {"absent target", false, 0, 0, -1, false},
        {"report older than 5 s", true, 6000, 0, -1, false},
        {"report 19 items back", true, 0, 19, -1, true},
        {"report 20 items back", true, 0, 20, -1, false},
        {"mode 0 sends the unseparated audio", true, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        S().soundSepSendMode = c.mode;
        // The channel is rewound for each case, while the items of earlier cases stay in the ring.
        // The case with the old report therefore also shows that a fresh report further back isn't
        // used in place of the newest one for the target.
        myBeamformer[0].sendPosition = 0;
        // The input counter moves along with the separated counter, so that mode 0 has the same
        // slot to send from the input ring.
        S().ringWriteCounter = kOutputHop;
        Separated(0, 1, c.present);
        Report(1, c.ageMs);
        // These belong to target 2 and push the report back: with 19 of them it is the 20th newest
        // item and still found, with 20 it is the 21st and too far back.
        for (int i = 0; i < c.itemsAfter; ++i) Report(2);
        ASSERT_TRUE(Tick());
        // A second slot that is always sent closes what this case sent.
        Separated(0, 2, true);
        S().ringWriteCounter = 2 * kOutputHop;
        Report(1);
        ASSERT_TRUE(Tick());
        const std::string got = testing::ReadBytes(client_.fd, (c.sent ? 2 : 1) * 358u);
        ASSERT_EQ(got.size(), (c.sent ? 2 : 1) * 358u);
        // Slot 0 has the counter 5000 and slot 1 has 5001, so the first packet's counter tells
        // whether slot 0 was sent.
        EXPECT_EQ(PacketField(got, 8, 4), c.sent ? 5000u : 5001u);
        if (c.sent) {
            EXPECT_EQ(PacketField(got, 20, 2), c.mode == 0 ? 1u : 0u);
            const int16_t first = c.mode == 0 ? S().rings[0][0] : myBeamformer[0].outRing[0];
            EXPECT_EQ(PacketField(got, 38, 2), static_cast<uint16_t>(first));
            // Both ramps start at 0, so it is the second sample, -1 or 1, that tells the
            // unseparated audio from the separated.
            EXPECT_EQ(PacketField(got, 40, 2), static_cast<uint16_t>(c.mode == 0 ? -1 : 1));
        }
    }
}

TEST_F(SeparatedAudioSender, AfterAStallTheSenderJumpsToTheNewestSlotAndSaysSoOnce) {
    // Slots 1 .. 39 were stamped 0.5 s after slot 0.
    S().slotMillis[0] = 0;
    // The 40 unsent slots now span 500 ms by their stamps, although they are neighbours in the
    // ring.
    for (int slot = 1; slot < 40; ++slot) {
        S().slotSeconds[slot] = S().slotSeconds[0];
        S().slotMillis[slot] = 500;
    }
    Separated(0, 40, true);
    Report(1);
    testing::CapturedStderr err;
    ASSERT_TRUE(Tick());
    // The first tick took the position to the end of slot 39, which equals the separated counter,
    // so the second finds nothing to send and adds no line to the log.
    EXPECT_FALSE(Tick());
    const std::string log = err.Take();
    EXPECT_EQ(testing::CountOf(log, "\n[send soundsep 0] "), 1u);
    EXPECT_NE(log.find(" proc:"), std::string::npos);
    EXPECT_EQ(myBeamformer[0].sendPosition, 40 * kOutputHop);
    const std::string got = testing::ReadBytes(client_.fd, 358);
    // Slot 39 carries the counter 5000 + 39; the first packet is already this one, so slots 0 to
    // 38 were skipped and not sent late.
    EXPECT_EQ(PacketField(got, 8, 4), 5039u);
}

TEST_F(SeparatedAudioSender, TheJuliusStreamCarriesChannelZeroOnly) {
    S().soundSepSendFormat = kSoundSepSendJulius;
    Separated(0, 3, true);
    Separated(1, 3, true);
    Report(1);
    Report(2);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Tick());
    // A hop takes 324 bytes here: a length of four bytes and 320 bytes of samples.
    const std::string got = testing::ReadBytes(client_.fd, 3 * 324);
    ASSERT_EQ(got.size(), 3u * 324);
    for (int hop = 0; hop < 3; ++hop) {
        const size_t at = static_cast<size_t>(hop) * 324;
        // The length is 320, little-endian: 0x40 + 0x01 * 256. The explicit size of 4 is needed
        // because the string holds zero bytes.
        EXPECT_EQ(got.substr(at, 4), std::string("\x40\x01\x00\x00", 4));
        // The ramp must run on from hop to hop, 0 to 479 in total. Channel 1's samples start at
        // 10000, so one of its hops in between would be noticed at once.
        for (int i = 0; i < kOutputHop; ++i)
            ASSERT_EQ(PacketField(got, at + 4 + 2 * i, 2),
                      static_cast<uint32_t>(hop * kOutputHop + i));
    }
    // Channel 1 still moves past its slots although nothing of them is sent, so it builds up no
    // backlog.
    EXPECT_EQ(myBeamformer[1].sendPosition, 3 * kOutputHop);
}

// The time is in seconds and the interval in milliseconds. A time that is itself a boundary gives
// the following one, so a period can't have length zero.
TEST(SeparatedOutputPackets, TheNextPeriodBoundaryIsTheNextMultipleOfTheInterval) {
    EXPECT_EQ(NextPeriodBoundary(1600000005, 10000), 1600000010);
    EXPECT_EQ(NextPeriodBoundary(1600000010, 10000), 1600000020);
    EXPECT_EQ(NextPeriodBoundary(1600000005, 60000), 1600000020);
}

// Channel 0's two savers: the first output as raw, the second as wave, in
// folders of their own, with periods of 10 s.
TEST(SeparatedOutputSaver, BothOutputsAreSavedPeriodByPeriodInTheirFormats) {
    // File names contain the local time of day, so the zone is pinned to match the names expected
    // below.
    testing::TimeZone tz("UTC");
    testing::TempFolder tmp;
    myArraySocket.Construct();
    myBeamformer.Construct();
    ArraySocket& s = *myArraySocket;
    s.soundSepChannels = 1;
    s.AllocBuffers();
    // A space and a two-byte UTF-8 character in the folder name check that paths are passed on
    // unchanged.
    const std::string folders[2] = {tmp.Path() + "ds/", tmp.Path() + "wf ds.\xc3\xa9/"};
    ArrayFileSet* sets[2] = {&s.separatedFiles[0], &s.separatedFiles2[0]};
    const int formats[2] = {kRecordRaw, kRecordWav};
    for (int k = 0; k < 2; ++k) {
        std::filesystem::create_directories(folders[k]);
        sets[k]->files.options.saveDir = folders[k];
        sets[k]->files.options.format = formats[k];
        sets[k]->selectedChannel = 0;
        sets[k]->saveInterval = 10000;
        SetArrayFileVariant(*sets[k]);
        // The period starts 250 ms before a multiple of 10 s, so the first one is cut short after
        // 25 hops of 10 ms.
        SetArrayPeriodStart(*sets[k], 1600000009, 750);
        BeginArrayPeriod(*sets[k], 1);
    }
    Beamformer& b = myBeamformer[0];
    b.ringLength = s.ringLength;
    b.outRing.assign(static_cast<size_t>(s.ringLength), 0);
    b.auxRing.assign(static_cast<size_t>(s.ringLength), 0);
    // The two rings hold different ramps, so swapped outputs would show; the negative values at
    // the start of the first also test the sign bits.
    for (int i = 0; i < 50 * kOutputHop; ++i) {
        b.outRing[i] = static_cast<int16_t>(i - 3000);
        b.auxRing[i] = static_cast<int16_t>(3 * i);
    }
    for (int slot = 0; slot < 50; ++slot) {
        const int64_t ms = 1600000009750LL + slot * 10;
        s.slotSeconds[slot] = static_cast<int32_t>(ms / 1000);
        s.slotMillis[slot] = static_cast<int16_t>(ms % 1000);
    }
    SeparatedSaverRun run;
    ResetSeparatedSaver(s, 0, run);
    s.separatedCounter[0] = 44 * kOutputHop - 1;  // 42 hops with 320 samples beyond them
    int passes = 0;
    while (SeparatedSaverStep(s, 0, run)) ++passes;
    // The counter is 7039. After 41 hops 479 samples are left and one more hop is taken; after 42
    // there are 319 left and the step returns false.
    EXPECT_EQ(passes, 42);
    // The sets are closed before reading, so that the sizes and contents compared below are final.
    for (ArrayFileSet* set : sets) CloseArrayFileSet(*set);

    // 25 hops before 1600000010 (12:26:50 UTC), 17 after it.
    const char* bases[2] = {"20200913/20200913-122649-750-c01", "20200913/20200913-122650-000-c01"};
    const int hops[2] = {25, 17};
    for (int k = 0; k < 2; ++k) {
        // Carries the ring position across the two files: the second must go on at sample 25 * 160
        // = 4000, with nothing lost or repeated at the boundary.
        int first = 0;
        for (int period = 0; period < 2; ++period) {
            SCOPED_TRACE(std::string(bases[period]) + (k == 0 ? ".raw" : ".wav"));
            const std::string bytes =
                testing::TempFolder::Read(folders[k] + bases[period] + (k == 0 ? ".raw" : ".wav"));
            // The raw file is bare samples, and the wave file has a header of 44 bytes before
            // them.
            const size_t header = k == 0 ? 0 : 44;
            ASSERT_EQ(bytes.size(), header + 2u * kOutputHop * hops[period]);
            for (int i = 0; i < kOutputHop * hops[period]; ++i) {
                const auto want =
                    static_cast<uint16_t>(k == 0 ? b.outRing[first + i] : b.auxRing[first + i]);
                // Raw samples are stored with the high byte first and wave samples with the low
                // byte first, so the two offsets swap with the format.
                const auto hi = static_cast<uint8_t>(bytes[header + 2 * i + (k == 0 ? 0 : 1)]);
                const auto lo = static_cast<uint8_t>(bytes[header + 2 * i + (k == 0 ? 1 : 0)]);
                ASSERT_EQ((hi << 8) | lo, want) << i;
            }
            first += kOutputHop * hops[period];
        }
    }
    // A second separation channel's files are numbered after it.
    s.separatedFiles[1].selectedChannel = 1;
    SetArrayFileVariant(s.separatedFiles[1]);
    s.separatedFiles[1].files.options.format = kRecordRaw;
    // A set of separated files holds one channel, so index 0 within the set is numbered by the
    // selected channel: 1 gives "-c02".
    EXPECT_EQ(s.separatedFiles[1].files.ChannelSuffix(0), "-c02.raw");
    myBeamformer.Destroy();
    myArraySocket.Destroy();
}

}  // namespace
}  // namespace kelvora
