// The localisation result saver's files: when a new pair begins, and what each
// block adds to the open pair.
#include "online/arraysocket/soundloc_result_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "array/core/mic_array.h"
#include "online/soundloc_result_rows.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A stand-in array of `blocks` result rows, block b holding one source at
// azimuth 100 x b (0.1 degree), and a 3-direction spectrogram row per block;
// its result folders lie in `folder`.
std::unique_ptr<MicArray> ArrayIn(const std::string& folder, int blocks) {
    auto array = testing::EmptyResultRows(blocks, 2);
    MicArray& a = *array;
    a.BLOCK_LENGTH = 1600;
    a.soundlocDir = folder;
    a.musicDir = folder;
    a.arraysetup.Ndir = 3;
    a.arraysetup.angles[0] = {0.0, 0.5, 1.0};
    a.arraysetup.angles[1] = {0.0, 0.0, 0.5};
    const auto rows = static_cast<size_t>(blocks);
    a.sourceCount.assign(rows, 1);
    a.musicRows.assign(rows, std::vector<int16_t>{100, 200, 300});
    for (size_t b = 0; b < rows; ++b) {
        a.azimuth[b][0] = static_cast<int16_t>(100 * b);
        a.elevation[b][0] = 300;
        a.range[b][0] = 1000;
        a.power[b][0] = 1234;
    }
    return array;
}

std::vector<std::string> ResultLines(const std::string& path) {
    return testing::SplitText(TempFolder::Read(path), '\n');
}

TEST(SoundLocResultFiles, ResultNameIsThePositiveArrayNumber) {
    EXPECT_EQ(ResultName(3), "3");
    EXPECT_EQ(ResultName(0), "");
    EXPECT_EQ(ResultName(-2), "");
}

struct DueCase {
    int intervalMs;
    int blocksWritten;
    const char* fileBase;
    bool due;
};

TEST(SoundLocResultFiles, NewPairBeginsAtTheIntervalOrANewFileBase) {
    TempFolder tmp;
    const auto array = ArrayIn(tmp.Path(), 1);
    SoundLocResultFiles files;
    EXPECT_TRUE(ResultFilesDue(files, 60000, 1600, 16000.0, "a"));  // none open
    ASSERT_EQ(OpenResultFiles(*array, files, "a", 2), 0);
    const DueCase cases[] = {
        {60000, 599, "a", false}, {60000, 600, "a", true},  // 600 x 1600 = 60 s at 16 kHz
        {-1, 5, "a", false},      {-1, 5, "b", true},       // a period per file base
        {0, 100000, "b", false},
    };
    for (const DueCase& c : cases) {
        files.blocksWritten = c.blocksWritten;
        EXPECT_EQ(ResultFilesDue(files, c.intervalMs, 1600, 16000.0, c.fileBase), c.due)
            << c.intervalMs << " " << c.blocksWritten << " " << c.fileBase;
    }
}

TEST(SoundLocResultFiles, RenewedFileBaseStartsANewPairAtTheNextBlock) {
    TempFolder tmp;
    const std::string folder = tmp / "ré sults.d/";
    fs::create_directories(folder);
    const auto array = ArrayIn(folder, 4);
    MicArray& a = *array;
    SoundLocResultFiles files;
    int block = 0;
    for (const char* base : {"20261217-100000-000", "20261217-100000-000", "20261217-100005-500"}) {
        if (ResultFilesDue(files, -1, a.BLOCK_LENGTH, 16000.0, base)) {
            ASSERT_EQ(OpenResultFiles(a, files, base, 2), 0);
        }
        WriteResultBlock(a, files, block++);
    }
    CloseResultFiles(files);
    EXPECT_EQ(a.baseName, "20261217-100005-500");

    const std::vector<std::string> first = {"0.000\t0\t0.0\t30.0\t1.000\t12.34",
                                            "0.100\t0\t10.0\t30.0\t1.000\t12.34"};
    EXPECT_EQ(ResultLines(folder + "20261217-100000-000-soundloc.txt"), first);
    const std::vector<std::string> second = {"0.000\t0\t20.0\t30.0\t1.000\t12.34"};
    EXPECT_EQ(ResultLines(folder + "20261217-100005-500-soundloc.txt"), second);

    // Spectrogram: the two angle lines, then one row per block of the pair.
    EXPECT_EQ(ResultLines(folder + "20261217-100000-000-musicspectrogram.txt").size(), 4u);
    const std::vector<std::string> spectrum =
        ResultLines(folder + "20261217-100005-500-musicspectrogram.txt");
    ASSERT_EQ(spectrum.size(), 3u);
    EXPECT_EQ(spectrum[2], "1.00\t2.00\t3.00\t");
}

struct FormatCase {
    int paramFormat;
    const char* spectrogram;  // the spectrogram file written, "" for none
    size_t spectrogramBytes;
};

TEST(SoundLocResultFiles, ParamFormatChoosesTheSpectrogramFile) {
    // ".bin": int16 Ndir, Ndir azimuths, Ndir elevations, then Ndir values per block.
    // ".txt": two angle lines, then one line per block.
    const FormatCase cases[] = {{1, "base-musicspectrogram.bin", 2u * (1 + 3 + 3 + 2 * 3)},
                                {2, "base-musicspectrogram.txt", 15u + 14u + 2u * 16u},
                                {0, "", 0}};
    for (const FormatCase& c : cases) {
        TempFolder tmp;
        const auto array = ArrayIn(tmp.Path(), 2);
        SoundLocResultFiles files;
        ASSERT_EQ(OpenResultFiles(*array, files, "base", c.paramFormat), 0);
        WriteResultBlock(*array, files, 0);
        WriteResultBlock(*array, files, 1);
        CloseResultFiles(files);
        for (const char* name : {"base-musicspectrogram.bin", "base-musicspectrogram.txt"}) {
            const bool written = std::string(name) == c.spectrogram;
            EXPECT_EQ(fs::exists(tmp / name), written) << c.paramFormat << " " << name;
            if (written) {
                EXPECT_EQ(TempFolder::Read(tmp / name).size(), c.spectrogramBytes);
            }
        }
        EXPECT_EQ(ResultLines(tmp / "base-soundloc.txt").size(), 2u) << c.paramFormat;
    }
}

TEST(SoundLocResultFiles, UnopenableFolderLeavesTheFilesClosed) {
    TempFolder tmp;
    const auto array = ArrayIn(tmp / "missing/", 1);
    SoundLocResultFiles files;
    EXPECT_EQ(OpenResultFiles(*array, files, "base", 2), -1);
    WriteResultBlock(*array, files, 0);  // nothing to write into, nothing breaks
    EXPECT_EQ(files.blocksWritten, 1);
    EXPECT_TRUE(ResultFilesDue(files, 60000, 1600, 16000.0, "base"));
    EXPECT_FALSE(fs::exists(tmp / "missing"));
}

}  // namespace
}  // namespace kelvora
