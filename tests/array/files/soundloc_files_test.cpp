/*
 * Checks the files that hold localisation results: the folders named after the settings, the
 * source table, the MUSIC spectrogram in binary and in text, and the filter applied to the sources
 * afterwards. The fixture keeps one MicArray; a test sizes its result tables with Allocate, fills
 * them, writes them out, wipes them and reads them back. MakeResultFolders has to run before a
 * file is opened, since it stores the folder paths in the record. Angles are kept in 0.1 degree,
 * ranges in mm and powers in 0.01 dB, so the text formats have to bring back whole numbers from
 * decimals.
 */
#include "array/files/soundloc_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "array/core/mic_array.h"
#include "base/user_message.h"
#include "platform/sys/files.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::TempFolder;

// Global because the handler is a plain function; SetUp empties it for each test.
std::vector<std::string> soundLocMessages;
void RecordSoundLocMessage(std::string_view text) {
    soundLocMessages.emplace_back(text);
}

std::string ReadAll(const std::string& path) {
    // Binary mode keeps line ends and byte counts as they are in the file, which the size and
    // offset checks depend on.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Source {
    int16_t azimuth, elevation, range, power;
    // Compares all four fields and lets EXPECT_EQ work on whole vectors of sources.
    bool operator==(const Source&) const = default;
};

// An array record with default settings, geometry "ring8", 4 sensors and 1 s of
// recording (blocks 0 .. 10), its results sized; the parameter folder has a space,
// a dot and a non-ASCII letter in its name.
class SoundLocFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        soundLocMessages.clear();
        InstallUserMessageHandler(&RecordSoundLocMessage);
        paramDir_ = tmp_ / "pa ram.\xc3\xa9/";
        a_ = std::make_unique<MicArray>();
        a_->geometryName = "ring8";
        a_->baseName = "rec1";
        a_->recordingName = "rec1";
        a_->N_SENSORS = 4;
        a_->nstotal = 16000;
    }
    void TearDown() override { InstallUserMessageHandler(nullptr); }

    // Sizes the results; with `grid` also the default 2-degree grid (4739 directions).
    void Allocate(bool grid = false) {
        if (grid) {
            const float az[2] = {0.0f, 360.0f}, el[2] = {5.0f, 80.0f};
            // The grid has to exist before the allocation below, because a spectrogram row gets
            // one value for each direction.
            MakeDirectionGrid(2.0f, a_->arraysetup, az, el);
        }
        ASSERT_EQ(a_->AllocSoundLocResults(), 0);
    }

    void SetSources(int r, const std::vector<Source>& sources) {
        // The count and the slots must agree: slots past the count are ignored when the sources
        // are read back. The slots are indexed without a check, so Allocate has to come first and
        // the list must fit the block.
        a_->sourceCount[r] = static_cast<int>(sources.size());
        for (size_t c = 0; c < sources.size(); ++c) {
            a_->azimuth[r][c] = sources[c].azimuth;
            a_->elevation[r][c] = sources[c].elevation;
            a_->range[r][c] = sources[c].range;
            a_->power[r][c] = sources[c].power;
        }
    }

    std::vector<Source> SourcesOf(int r) const {
        std::vector<Source> s;
        for (int c = 0; c < a_->sourceCount[r]; ++c)
            s.push_back({a_->azimuth[r][c], a_->elevation[r][c], a_->range[r][c], a_->power[r][c]});
        return s;
    }

    // Writes a source table where the reader looks for it.
    void WriteTable(const std::string& text) {
        // Sets soundlocDir, which the next line uses.
        MakeResultFolders(*a_, paramDir_, a_->recordingName);
        std::ofstream(a_->soundlocDir + "rec1-soundloc.txt", std::ios::binary) << text;
    }

    TempFolder tmp_;
    std::string paramDir_;
    std::unique_ptr<MicArray> a_;
};

// The settings are part of the folder name, so results from different settings do not overwrite
// each other. The music folder leaves out the last two, 3 and the threshold 1.8, so runs that
// differ only in those share one spectrogram.
TEST_F(SoundLocFiles, FolderNamesCarryTheSettingsAndAreCreatedLevelByLevel) {
    EXPECT_EQ(MakeResultFolders(*a_, paramDir_, "rec1"), 0);
    EXPECT_EQ(a_->soundlocDir,
              paramDir_ + "soundloc/ring8-FAR-64-2-0-360-5-80-1000-6000-2-3-1.8/rec1/");
    EXPECT_EQ(a_->musicDir, paramDir_ + "music/ring8-FAR-64-2-0-360-5-80-1000-6000-2/rec1/");
    EXPECT_TRUE(sys::IsDirectory(a_->soundlocDir));
    EXPECT_TRUE(sys::IsDirectory(a_->musicDir));
    EXPECT_EQ(SoundLocFolder(*a_, paramDir_, "rec1"), a_->soundlocDir);
    EXPECT_EQ(MusicFolder(*a_, paramDir_, "rec1"), a_->musicDir);
    // Existing folders are no error.
    EXPECT_EQ(MakeResultFolders(*a_, paramDir_, "rec1"), 0);

    // A negative threshold keeps its sign, which gives the double dash in the expected name.
    a_->th_response = -1.8;
    a_->rangeTag = "NEAR1.5";
    // Without the cut to the plain name, the two ".." would lead out of the soundloc folder.
    a_->geometryName = "../../ring8";  // from a geometry file: only its plain name is used
    EXPECT_EQ(SoundLocFolder(*a_, paramDir_, "rec2"),
              paramDir_ + "soundloc/ring8-NEAR1.5-64-2-0-360-5-80-1000-6000-2-3--1.8/rec2/");
}

// The writer starts with the last slot of a block and the reader fills slots in the order of the
// lines, so one round trip turns each block around. Values such as 603 and -1595 also show that
// 60.3 and -159.5 come back exactly.
TEST_F(SoundLocFiles, WholeTableReadBackRestoresEverySourceInReversedSlotOrder) {
    Allocate();
    const std::vector<std::vector<Source>> blocks = {
        {{603, 301, 1001, 2345}, {-1595, 449, 100, 57}},
        {},
        {{-1, 251, 5000, 1801}, {1799, 799, 2999, 3}, {-1800, 50, 1, 32767}},
        {{1950, 849, 4500, -10000}}};
    for (size_t r = 0; r < blocks.size(); ++r) SetSources(static_cast<int>(r), blocks[r]);
    MakeResultFolders(*a_, paramDir_, "rec1");
    ASSERT_EQ(WriteSoundLocFile(*a_, 4), 0);
    const std::string text = ReadAll(a_->soundlocDir + "rec1-soundloc.txt");
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), kSoundLocHeader);
    // Block 2 at 0.1 s each is 0.2000 s; the slot holds 1799, 799, 2999 and 3, printed as 179.9,
    // 79.9, 2.999 and 0.03.
    EXPECT_NE(text.find("\n0.2000\t1\t179.9\t79.9\t2.999\t0.03\n"), std::string::npos);

    a_->AllocSoundLocResults();
    // A wrong count in every block, so that the zeros expected for blocks 4 to 10 can only come
    // from the reader.
    a_->sourceCount.assign(a_->sourceCount.size(), 9);
    ASSERT_EQ(ReadSoundLocResults(*a_, paramDir_), 0);
    EXPECT_EQ(a_->soundLocLoaded, 1);
    for (size_t r = 0; r < blocks.size(); ++r)
        EXPECT_EQ(SourcesOf(static_cast<int>(r)),
                  std::vector<Source>(blocks[r].rbegin(), blocks[r].rend()))
            << r;
    for (int r = 4; r <= 10; ++r) EXPECT_EQ(a_->sourceCount[r], 0) << r;
}

TEST_F(SoundLocFiles, RowWriterWritesTheBlockTimeWithThreeDecimalsLastSlotFirst) {
    Allocate();
    SetSources(3, {{600, 300, 1500, 2000}, {-900, 455, 250, 181}});
    MakeResultFolders(*a_, paramDir_, "rec1");
    ResultFile file;
    ASSERT_EQ(OpenSoundLocFile(*a_, file, "rec1"), 0);
    // The two numbers differ on purpose: sources come from result row 3, the time from block 7,
    // which is 0.700 s.
    EXPECT_EQ(WriteSoundLocRows(*a_, file.get(), 3, 7), 0);
    EXPECT_EQ(WriteSoundLocRows(*a_, file.get(), 99, 99), 0);  // no such row: nothing
    // Closes the file, so that buffered rows are on disk before it is read.
    file.reset();
    // No heading here: opening the file does not write one, and the row writer adds only rows.
    EXPECT_EQ(ReadAll(a_->soundlocDir + "rec1-soundloc.txt"),
              "0.700\t1\t-90.0\t45.5\t0.250\t1.81\n"
              "0.700\t0\t60.0\t30.0\t1.500\t20.00\n");
}

// Lines are placed by their time, 0.4 s / 0.2 s = block 2, and a line that does not fit is passed
// over while the reader goes on. A time past the recording is different: it ends the reading, so
// block 5 stays empty although a line for 1.0 s follows.
TEST_F(SoundLocFiles, ReaderPlacesLinesByTimeAndSkipsWhatDoesNotFit) {
    a_->BLOCK_LENGTH = 3200;  // 200 ms: blocks 0 .. 5
    Allocate();
    WriteTable(
        "time (s)\tsource number\tazi(degrees)\tele(degrees)\trange(m)\tMUSIC power(dB)\r\n"
        "# a comment\n"
        " 0.2\t0\t1\t1\t1\t1\n"
        "\n"
        "-0.2000\t0\t10.0\t20.0\t1.000\t3.00\n"
        "0.4000\t0\t10.0\t30.0\t1.000\t5.00\n"
        "0.4000\t1\t11.0\t31.0\t1.100\t5.10\n"
        "0.4000\t2\t12.0\t32.0\t1.200\t5.20\n"
        "0.4000\t3\t13.0\t33.0\t1.300\t5.30\n"
        "0.4000\t4\t14.0\t34.0\t1.400\t5.40\n"  // a fifth source: block 2 has 4 slots
        "0.4000\t0\tsixty\t30.0\t1.000\t5.00\n"
        "0.6000\t0\t-170.5\t40.0\t2.000\t6.00\n"
        "1.2000\t0\t50.0\t50.0\t3.000\t7.00\n"  // block 6: past the recording, reading ends
        "1.0000\t0\t60.0\t60.0\t3.000\t7.00\n");
    ASSERT_EQ(ReadSoundLocResults(*a_, paramDir_), 0);
    EXPECT_EQ(SourcesOf(2), (std::vector<Source>{{100, 300, 1000, 500},
                                                 {110, 310, 1100, 510},
                                                 {120, 320, 1200, 520},
                                                 {130, 330, 1300, 530}}));
    EXPECT_EQ(SourcesOf(3), (std::vector<Source>{{-1705, 400, 2000, 600}}));
    for (int r : {0, 1, 4, 5}) EXPECT_EQ(a_->sourceCount[r], 0) << r;
}

TEST_F(SoundLocFiles, MissingTableLeavesTheResultsAsPrepared) {
    Allocate();
    EXPECT_EQ(ReadSoundLocResults(*a_, paramDir_), -1);
    EXPECT_EQ(a_->soundLocLoaded, 0);
    // -10000 is the marker the allocation leaves for "no direction"; a failed read must not
    // disturb it.
    EXPECT_EQ(a_->azimuth[0][0], -10000);
    EXPECT_EQ(a_->power[0][0], 0);
    EXPECT_EQ(ReadMusicSpectrogram(*a_, paramDir_), -1);
    EXPECT_EQ(a_->musicLoaded, 0);
}

TEST_F(SoundLocFiles, BinarySpectrogramLayoutFloorAndReadBack) {
    Allocate(true);
    const int Ndir = a_->arraysetup.Ndir;
    ASSERT_EQ(Ndir, 4739);
    for (int d = 0; d < Ndir; ++d) {
        // Row 0 runs from -2000 to 2738 and row 1 down to -4738, all above the floor of -9000, so
        // only the value set below is changed by the writer.
        a_->musicRows[0][d] = static_cast<int16_t>(d - 2000);
        a_->musicRows[1][d] = static_cast<int16_t>(-d);
    }
    a_->musicRows[0][5] = -9500;
    MakeResultFolders(*a_, paramDir_, "rec1");
    ResultFile file;
    ASSERT_EQ(OpenMusicSpectrogramFile(*a_, file, "rec1", SpectrogramFormat::kBinary), 0);
    WriteMusicSpectrumHeader(*a_, file.get(), SpectrogramFormat::kBinary);
    WriteMusicSpectrumRow(*a_, file.get(), 0, SpectrogramFormat::kBinary);
    WriteMusicSpectrumRow(*a_, file.get(), 1, SpectrogramFormat::kBinary);
    // Closing flushes the data; the size check below needs the complete file.
    file.reset();
    EXPECT_EQ(a_->musicRows[0][5], -9000);  // raised in memory too

    const std::string bytes = ReadAll(a_->musicDir + "rec1-musicspectrogram.bin");
    // One 16-bit direction count, two angle tables of 4739 values and two rows of 4739 values, at
    // two bytes each.
    ASSERT_EQ(bytes.size(), 2u + 4u * 4739u + 2u * 9478u);
    // Reads the i-th 16-bit value, low byte first, whatever the byte order of the machine.
    auto at = [&](size_t i) {
        return static_cast<int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                    (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    };
    EXPECT_EQ(at(0), 4739);
    // Angles in 0.1 degree, truncated: the first direction lies at azimuth 1 and
    // elevation 5 degrees, the second ring starts at azimuth 0.
    auto deg10 = [](double rad) { return static_cast<int16_t>(rad / std::numbers::pi * 1800.0); };
    EXPECT_EQ(at(1), deg10(a_->arraysetup.angles[0][0]));
    // Truncation may turn 1.0 degree into 9 instead of 10, hence the tolerance of 1.
    EXPECT_NEAR(at(1), 10, 1);
    EXPECT_EQ(at(1 + 4739), deg10(a_->arraysetup.angles[1][0]));
    EXPECT_NEAR(at(1 + 4739), 50, 1);
    // At 2 degrees a full ring has 360 / 2 = 180 directions, so index 180 is the first one of the
    // second ring.
    EXPECT_EQ(at(1 + 180), 0);
    EXPECT_EQ(at(1 + 9478 + 5), -9000);  // row 0, direction 5
    EXPECT_EQ(at(1 + 9478 + 4739 + 7), -7);

    std::vector<std::vector<int16_t>> written = {a_->musicRows[0], a_->musicRows[1]};
    // Ones are not what was written, so a row that still holds them was not touched by the reader;
    // row 2, absent from the file, must keep them.
    for (auto& row : a_->musicRows) row.assign(row.size(), 1);
    ASSERT_EQ(ReadMusicSpectrogram(*a_, paramDir_), 0);
    EXPECT_EQ(a_->musicLoaded, 1);
    EXPECT_EQ(a_->musicRows[0], written[0]);
    EXPECT_EQ(a_->musicRows[1], written[1]);
    EXPECT_EQ(a_->musicRows[2], std::vector<int16_t>(4739, 1));
    EXPECT_TRUE(soundLocMessages.empty());
}

TEST_F(SoundLocFiles, SpectrogramOfAnotherDirectionCountIsReportedAndStillRead) {
    Allocate(true);
    MakeResultFolders(*a_, paramDir_, "rec1");
    std::string bytes;
    auto put = [&](int16_t v) {
        bytes += static_cast<char>(v & 0xff);
        bytes += static_cast<char>((v >> 8) & 0xff);
    };
    // The file claims 4000 directions while the grid has 4739.
    put(4000);
    for (int i = 0; i < 2 * 4739; ++i) put(0);  // skipped as the grid's two angle tables
    // The values repeat every 300, so a start at the wrong offset shows up in the checks of 299
    // and 300. Skipping two tables of 4000 instead of 4739 would leave row 0 starting with zeros.
    for (int i = 0; i < 4739; ++i) put(static_cast<int16_t>(i % 300));
    std::ofstream(a_->musicDir + "rec1-musicspectrogram.bin", std::ios::binary) << bytes;
    ASSERT_EQ(ReadMusicSpectrogram(*a_, paramDir_), 0);
    EXPECT_EQ(a_->musicLoaded, 1);
    EXPECT_EQ(soundLocMessages,
              std::vector<std::string>{
                  "Music spectrogram is incompatible with the current array's number of points."});
    EXPECT_EQ(a_->musicRows[0][299], 299);
    EXPECT_EQ(a_->musicRows[0][300], 0);
}

TEST_F(SoundLocFiles, TextSpectrogramRoundTripAndOverlongFile) {
    a_->nstotal = 3200;  // blocks 0 .. 2
    Allocate(true);
    const int Ndir = a_->arraysetup.Ndir;
    for (int r = 0; r < 3; ++r)
        for (int d = 0; d < Ndir; ++d)
            a_->musicRows[r][d] = static_cast<int16_t>((d * 37 + r) % 20001 - 10000);
    a_->musicRows[2][0] = -9500;
    MakeResultFolders(*a_, paramDir_, "rec1");
    ResultFile file;
    ASSERT_EQ(OpenMusicSpectrogramFile(*a_, file, "rec1", SpectrogramFormat::kText), 0);
    WriteMusicSpectrumHeader(*a_, file.get(), SpectrogramFormat::kText);
    for (int r = 0; r < 3; ++r) WriteMusicSpectrumRow(*a_, file.get(), r, SpectrogramFormat::kText);
    file.reset();
    const std::string text = ReadAll(a_->musicDir + "rec1-musicspectrogram.txt");
    // The heading line lists azimuths, and the first ring starts at 1 degree in steps of 2.
    EXPECT_EQ(text.substr(0, 11), "1.0\t3.0\t5.0");
    EXPECT_NE(text.find("\n-90.00\t"), std::string::npos);

    // Copied after writing, because the writer also raises the values in memory to the floor; an
    // earlier copy would not match what is read.
    const std::vector<std::vector<int16_t>> written = a_->musicRows;
    for (auto& row : a_->musicRows) row.assign(row.size(), 1);
    ASSERT_EQ(ReadMusicSpectrogram(*a_, paramDir_), 0);
    EXPECT_EQ(a_->musicRows, written);
    EXPECT_TRUE(soundLocMessages.empty());

    // A fourth row does not fit a recording of three blocks.
    std::ofstream(a_->musicDir + "rec1-musicspectrogram.txt", std::ios::app) << "12.34\t";
    for (auto& row : a_->musicRows) row.assign(row.size(), 1);
    ASSERT_EQ(ReadMusicSpectrogram(*a_, paramDir_), 0);
    // The surplus is reported but is no failure: the three rows that fit are kept and the record
    // counts as loaded.
    EXPECT_EQ(soundLocMessages, std::vector<std::string>{"Parameter file larger than audio file!"});
    EXPECT_EQ(a_->musicRows, written);
    EXPECT_EQ(a_->musicLoaded, 1);
}

// A source stays if its elevation is inside the window and a source in the block before or after
// lies close to it. Blocks 0 and 1 hold each other up with 10 and 15 degrees of azimuth, so
// looking in one direction only would lose one of them.
TEST_F(SoundLocFiles, PostFilterKeepsSourcesWithANeighbourInTheWindow) {
    Allocate();
    SetSources(0, {{100, 400, 1000, 500}, {900, 200, 1000, 500}});    // 20 degrees: out
    SetSources(1, {{150, 400, 1000, 500}, {-1200, 600, 1000, 500}});  // 5 degrees from block 0
    SetSources(2, {{1790, 860, 1000, 500}});                          // 86 degrees: out
    SetSources(4, {{-1795, 700, 1000, 500}, {0, 850, 1000, 500}});    // 85 degrees: in
    // 179.0 and -179.5 degrees are 1.5 degrees apart around the circle, although the plain
    // difference is 358.5.
    SetSources(5, {{1790, 700, 1000, 500}, {10, 845, 1000, 500}});    // across +-180
    SetSources(7, {{500, 500, 1000, 500}});
    SetSources(8, {{1300, 500, 1000, 500}});  // 80 degrees from block 7: both isolated
    // The two sources are only 3 degrees apart in azimuth, but they share a block and blocks 9 and
    // 11 offer no neighbour, so both go.
    SetSources(10, {{0, 300, 1000, 500}, {30, 300, 1000, 500}});  // the same block does not count
    ASSERT_EQ(PostFilterSoundLoc(*a_), 0);
    EXPECT_EQ(SourcesOf(0), (std::vector<Source>{{100, 400, 1000, 500}}));
    EXPECT_EQ(SourcesOf(1), (std::vector<Source>{{150, 400, 1000, 500}}));
    EXPECT_EQ(a_->sourceCount[2], 0);
    EXPECT_EQ(SourcesOf(4), (std::vector<Source>{{-1795, 700, 1000, 500}, {0, 850, 1000, 500}}));
    EXPECT_EQ(SourcesOf(5), (std::vector<Source>{{1790, 700, 1000, 500}, {10, 845, 1000, 500}}));
    for (int r : {7, 8, 10}) EXPECT_EQ(a_->sourceCount[r], 0) << r;
}

// The elevation window runs first: a source that only a removed low source of the
// previous block would have kept goes too.
TEST_F(SoundLocFiles, PostFilterAppliesTheElevationWindowBeforeContinuity) {
    Allocate();
    SetSources(1, {{600, 240, 0, 0}});  // 24 degrees
    // Near enough to be kept by its neighbour, as 5 degrees of azimuth already are in the test
    // above, so its removal shows that the neighbour was gone first.
    SetSources(2, {{620, 260, 0, 0}});  // 2.8 degrees from it
    ASSERT_EQ(PostFilterSoundLoc(*a_), 0);
    EXPECT_EQ(a_->sourceCount[1], 0);
    EXPECT_EQ(a_->sourceCount[2], 0);
}

}  // namespace
}  // namespace kelvora
