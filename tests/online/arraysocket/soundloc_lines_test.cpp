// The sender's lines of one localisation block: SLOCM, MOVE HEAD and HARK.
#include "online/arraysocket/soundloc_lines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "online/arraysocket/array_socket.h"
#include "online/soundloc_result_rows.h"

namespace kelvora {
namespace {

// One source of a stand-in result row: 0.1 degree, mm, 0.01 dB.
struct LineSource {
    int16_t azimuth;
    int16_t elevation;
    int16_t range;
    int16_t power;
};

// A stand-in array with `blocks` result rows of 4 slots each; block `block`
// holds `sources`, the other rows none.
std::unique_ptr<MicArray> ArrayWith(int block, const std::vector<LineSource>& sources,
                                    int blocks = 4) {
    auto array = testing::EmptyResultRows(blocks, 4);
    MicArray& a = *array;
    // The caller must keep block within 0 to blocks - 1 and pass at most 4 sources: the indexing
    // below is unchecked, and each row has 4 slots.
    const auto row = static_cast<size_t>(block);
    a.sourceCount[row] = static_cast<int>(sources.size());
    for (size_t j = 0; j < sources.size(); ++j) {
        a.azimuth[row][j] = sources[j].azimuth;
        a.elevation[row][j] = sources[j].elevation;
        a.range[row][j] = sources[j].range;
        a.power[row][j] = sources[j].power;
    }
    return array;
}

// Seconds, milliseconds and packet counter, which reappear in that order in the SLOCM and HARK
// lines. The 42 is printed there without zero padding.
const SlotStamp kStamp{1700000000, 42, 3210};

TEST(SoundLocLines, BlockStartsAtItsFirstPacketSlot) {
    EXPECT_EQ(BlockFirstSlot(0, 1600), 0);
    // A slot covers 160 samples, so block 3 of 1600 samples starts at sample 4800, which is slot
    // 30.
    EXPECT_EQ(BlockFirstSlot(3, 1600), 30);
    EXPECT_EQ(BlockFirstSlot(2, 3200), 40);
}

TEST(SoundLocLines, SlotStampIsReadModuloTheSlotCount) {
    ArraySocket s;
    EXPECT_EQ(SlotStampOf(s, 5).counter, 0);  // no slot arrays yet: a zero stamp
    s.slotSeconds.assign(ArraySocket::kSlots, 0);
    s.slotMillis.assign(ArraySocket::kSlots, 0);
    s.slotCounter.assign(ArraySocket::kSlots, 0);
    s.slotSeconds[7] = 1700000001;
    s.slotMillis[7] = 250;
    s.slotCounter[7] = 99;
    // The second index lies one full turn of the ring further on and must read the same entry 7.
    for (const int slot : {7, 7 + ArraySocket::kSlots}) {
        const SlotStamp stamp = SlotStampOf(s, slot);
        EXPECT_EQ(stamp.seconds, 1700000001);
        EXPECT_EQ(stamp.millis, 250);
        EXPECT_EQ(stamp.counter, 99);
    }
}

TEST(SoundLocLines, LatencyCountsMillisecondsFromTheSlotStamp) {
    // The seconds have to be counted too: 900 ms to 100 ms is -800, and the one second between
    // them adds 1000, giving 200.
    EXPECT_EQ(LatencyMs({100, 900, 0}, 101, 100), 200);
    EXPECT_EQ(LatencyMs({100, 100, 0}, 100, 130), 30);
}

TEST(SoundLocLines, OneSlocmLinePerSourceWithTheSlotStamp) {
    const auto array = ArrayWith(2, {{600, 300, 1500, 1234}, {-450, -20, 2000, 87}});
    const MicArray& a = *array;
    // The 3 comes back as the field after SLOCM and the 17 as the last field of every line; the
    // field after the stamp is the source's index within the block.
    const std::vector<std::string> lines = SlocmLines(a, 2, 3, kStamp, 17);
    const std::vector<std::string> expected = {
        "SLOCM\t3\t1700000000\t42\t3210\t0\t600\t300\t1500\t1234\t17\n",
        "SLOCM\t3\t1700000000\t42\t3210\t1\t-450\t-20\t2000\t87\t17\n"};
    EXPECT_EQ(lines, expected);
}

TEST(SoundLocLines, BlockWithoutSourcesGivesTheNoSourceLine) {
    // Row 1, asked for below, exists but holds no source. That differs from a row that does not
    // exist, which gives no line at all.
    const auto array = ArrayWith(2, {{600, 300, 1500, 1234}});
    const MicArray& a = *array;
    const std::vector<std::string> expected = {
        "SLOCM\t-1\t1700000000\t42\t3210\t-1\t0\t0\t0\t0\t5\n"};
    // The first -1 in the expected line is the number passed in; the second stands where a source
    // index would be, followed by zeros for the four measurements.
    EXPECT_EQ(SlocmLines(a, 1, -1, kStamp, 5), expected);
}

TEST(SoundLocLines, BlockWithoutAResultRowGivesNoLine) {
    // Only row 0 exists, so the calls below try the index just past the end and the one just
    // before the start.
    const auto array = ArrayWith(0, {{600, 300, 1500, 1234}}, 1);
    const MicArray& a = *array;
    EXPECT_TRUE(SlocmLines(a, 1, 3, kStamp, 5).empty());
    EXPECT_TRUE(SlocmLines(a, -1, 3, kStamp, 5).empty());
    EXPECT_TRUE(HarkLines(a, 1, 3, kStamp).empty());
    EXPECT_EQ(MoveHeadLine(a, 1), "");
}

TEST(SoundLocLines, SourceCountBeyondTheRowIsCutToTheRow) {
    const auto array = ArrayWith(0, {{600, 300, 1500, 1234}});
    MicArray& a = *array;
    a.sourceCount[0] = 9;  // more than the row's 4 slots
    // Only slot 0 was filled, yet all 4 slots give a line: the count decides how many are written,
    // up to the row's size.
    EXPECT_EQ(SlocmLines(a, 0, 3, kStamp, 5).size(), 4u);
}

struct HeadCase {
    LineSource first;
    const char* line;  // "" when the head does not turn
};

TEST(SoundLocLines, HeadTurnsTowardStrongFrontalFirstSource) {
    // Tenths are cut to whole degrees before the angle is turned into a head angle. Azimuth 2901
    // becomes 290 and then 360 - 290 = 70, while 699 becomes 69 and then -69. The cut goes toward
    // zero for negative values as well: -55 gives 5 and elevation -99 gives -9.
    const HeadCase cases[] = {
        {{500, 100, 1000, 5}, "MOVE HEAD -50 10 0 \r\n"},
        {{3000, 100, 1000, 5}, "MOVE HEAD 60 10 0 \r\n"},
        {{2901, -150, 1000, 5}, "MOVE HEAD 70 -15 0 \r\n"},
        {{699, 699, 1000, 5}, "MOVE HEAD -69 69 0 \r\n"},
        {{-55, -99, 1000, 5}, "MOVE HEAD 5 -9 0 \r\n"},
        {{1000, 100, 1000, 5}, ""},  // beside the head
        {{700, 100, 1000, 5}, ""},   // the side range includes 70 degrees
        {{2900, 100, 1000, 5}, ""},  // and 290 degrees
        {{500, 100, 1000, 4}, ""},   // too weak
        {{500, 700, 1000, 5}, ""},   // too high
        {{500, -151, 1000, 5}, ""},  // too low
    };
    for (const HeadCase& c : cases) {
        // The second source is frontal and strong enough to turn the head by itself, so the cases
        // with an empty line also show that it is not used when the first source fails.
        const auto array = ArrayWith(1, {c.first, {500, 100, 1000, 900}});
        const MicArray& a = *array;
        EXPECT_EQ(MoveHeadLine(a, 1), c.line) << c.first.azimuth << " " << c.first.power;
    }
    EXPECT_EQ(MoveHeadLine(*ArrayWith(1, {}), 1), "");  // no source
}

TEST(SoundLocLines, HarkLinesRunFromTheLastSourceToTheFirst) {
    const auto array =
        ArrayWith(3, {{600, 300, 1500, 1234}, {-450, -20, 2000, 87}, {1800, 0, 900, 5}});
    const MicArray& a = *array;
    // The index field counts down 2, 1, 0, and range is left out: the last source shows 1800, 0
    // and 5, without its 900.
    const std::vector<std::string> expected = {"7\t1700000000\t42\t3210\t2\t1800\t0\t5\n",
                                               "7\t1700000000\t42\t3210\t1\t-450\t-20\t87\n",
                                               "7\t1700000000\t42\t3210\t0\t600\t300\t1234\n"};
    EXPECT_EQ(HarkLines(a, 3, 7, kStamp), expected);
    // Row 0 exists without sources and still yields nothing, unlike SlocmLines, which writes a
    // placeholder line for such a block.
    EXPECT_TRUE(HarkLines(a, 0, 7, kStamp).empty());
}

}  // namespace
}  // namespace kelvora
