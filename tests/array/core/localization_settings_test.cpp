/*
 * Checks how a text settings file becomes a microphone-array record: keys are clamped over
 * defaults, frame, block and bin values are derived from the result, and a named geometry yields
 * the grid of directions. Some tests go through a helper that returns a fresh record, others read
 * into a record filled beforehand to see which fields survive. The lookup tests follow the search
 * from the recording folder to its parent and the program folder; they change the process-wide
 * program folder, which their fixture restores. The last test reads an array's placement, where
 * absent keys keep the old values.
 */
#include "array/core/localization_settings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "array/array_fixtures.h"
#include "array/core/mic_array.h"
#include "platform/sys/program_dir.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::RingGeometryText;
using kelvora::testing::SettingsText;
using kelvora::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using Keys = std::vector<std::pair<std::string, std::string>>;

// Reads settings made of `keys` from a temporary folder into a fresh record. With
// `geometry` the settings name a one-sensor geometry, so that the grid settings are
// not replaced by those of a set-up file.
std::unique_ptr<MicArray> ReadSettings(Keys keys, const std::string& lineEnd = "\n",
                                       bool geometry = false) {
    TempFolder tmp;
    if (geometry) {
        tmp.Write("config/one.txt", "one\n1\n0 0 0\n");
        // keys is a copy, so the added entry stays out of the caller's list. The file name is
        // resolved beside the settings file, in config/.
        keys.insert(keys.begin(), {"[sensor geometry]", "one.txt"});
    }
    const std::string path =
        tmp.Write("config/config-soundlocalization.txt", SettingsText(keys, lineEnd));
    auto a = std::make_unique<MicArray>();
    CaptureStderr();
    EXPECT_EQ(ReadLocalizationSetup(*a, tmp.Path(), path), 0);
    // googletest allows one stderr capture at a time, so it has to be ended here even though the
    // text is thrown away.
    GetCapturedStderr();
    return a;
}

// The record expected after one read. Rows start from the defaults 1600, 1000, 3000, 6000, 1.8,
// FAR and 0 and differ where their keys take effect.
struct LocalizationSettingsCase {
    Keys keys;
    // blockLength is in samples while its key is in milliseconds: at 16 samples a millisecond 200
    // becomes 3200, and both 19 and -5 end at the lower limit of 20, which is 320. The bands are
    // in Hz.
    int blockLength, flow, fmid, fhih;
    // 0.5 is raised to 1.0, but -1.8 passes unchanged, so the lower limit does not catch that
    // negative value.
    double thResponse;
    // An accepted range is appended to the tag, as in NEAR1.5; 0.0005 is too small to count and
    // leaves FAR with a range of 0.
    std::string rangeTag;
    float sourceRange;
};

TEST(LocalizationSettings, KeysAreClampedAsTheReaderDefinesWithEitherLineEnd) {
    // Besides their own limits the bands must keep the order low < mid < high. Mid 7000 is cut to
    // 6000: with high at 8000 that holds, with high at its default 6000 it fails, and all three go
    // back to 1000, 3000 and 6000. Mid 500 is raised to 1000, which stays above a low of 500.
    const LocalizationSettingsCase cases[] = {
        {{{"[block length]", "19"}}, 320, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[block length]", "20"}}, 320, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[block length]", "200"}}, 3200, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[block length]", "-5"}}, 320, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[freq high]", "50"}}, 1600, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[freq high]", "9000"}}, 1600, 1000, 3000, 8000, 1.8, "FAR", 0.0f},
        {{{"[freq mid]", "7000"}, {"[freq high]", "8000"}},
         1600,
         1000,
         6000,
         8000,
         1.8,
         "FAR",
         0.0f},
        {{{"[freq low]", "500"}, {"[freq mid]", "500"}}, 1600, 500, 1000, 6000, 1.8, "FAR", 0.0f},
        // A mid band pushed up to the high one breaks the order: all three reset.
        {{{"[freq mid]", "7000"}}, 1600, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[freq low]", "4000"}, {"[freq mid]", "3000"}},
         1600,
         1000,
         3000,
         6000,
         1.8,
         "FAR",
         0.0f},
        {{{"[freq low]", "50"}, {"[freq mid]", "2000"}}, 1600, 100, 2000, 6000, 1.8, "FAR", 0.0f},
        {{{"[th_response]", "0.5"}}, 1600, 1000, 3000, 6000, 1.0, "FAR", 0.0f},
        {{{"[th_response]", "-1.8"}}, 1600, 1000, 3000, 6000, -1.8, "FAR", 0.0f},
        {{{"[th_response]", "2.5"}}, 1600, 1000, 3000, 6000, 2.5, "FAR", 0.0f},
        {{{"[source range]", "0.0005"}}, 1600, 1000, 3000, 6000, 1.8, "FAR", 0.0f},
        {{{"[source range]", "1.5"}}, 1600, 1000, 3000, 6000, 1.8, "NEAR1.5", 1.5f},
        // The last occurrence of a key wins.
        {{{"[source range]", "1.5"}, {"[source range]", "2.3"}},
         1600,
         1000,
         3000,
         6000,
         1.8,
         "NEAR2.3",
         2.3f},
    };
    // Both line ends must give the same record; a carriage return left on a key could keep it from
    // matching.
    for (const std::string lineEnd : {"\n", "\r\n"}) {
        for (const LocalizationSettingsCase& c : cases) {
            const auto a = ReadSettings(c.keys, lineEnd);
            // The label names just the last key of a row, such as [freq mid] 3000 for the row that
            // also sets low to 4000.
            const std::string what = c.keys.back().first + " " + c.keys.back().second;
            EXPECT_EQ(a->BLOCK_LENGTH, c.blockLength) << what;
            EXPECT_EQ(a->FLOW, c.flow) << what;
            EXPECT_EQ(a->FMID, c.fmid) << what;
            EXPECT_EQ(a->FHIH, c.fhih) << what;
            EXPECT_DOUBLE_EQ(a->th_response, c.thResponse) << what;
            EXPECT_EQ(a->rangeTag, c.rangeTag) << what;
            EXPECT_FLOAT_EQ(a->sourceRange, c.sourceRange) << what;
        }
    }
}

// Counts and angles outside their range move to the nearest limit, such as 20 to 14 or 400 to 360,
// whereas an angle step of 0 and a sound velocity of -1 are replaced by fixed values, 5 and 340.
TEST(LocalizationSettings, GridAndCountSettingsAreClamped) {
    const auto a = ReadSettings({{"[fix_nos]", "20"},
                                 {"[max_nos]", "15"},
                                 {"[NFFT]", "0"},
                                 {"[angle step]", "0"},
                                 {"[azimuth min]", "-10"},
                                 {"[azimuth max]", "400"},
                                 {"[elevation min]", "-100"},
                                 {"[elevation max]", "100"},
                                 {"[sound velocity]", "-1"}},
                                "\n", true);
    EXPECT_EQ(a->fix_nos, 14);
    EXPECT_EQ(a->max_nos, 14);
    EXPECT_EQ(a->NFFT, 64);
    EXPECT_EQ(a->angleStep, 5.0f);  // not the default 2
    EXPECT_EQ(a->azimuthRange[0], 0.0f);
    EXPECT_EQ(a->azimuthRange[1], 360.0f);
    EXPECT_EQ(a->elevationRange[0], -90.0f);
    EXPECT_EQ(a->elevationRange[1], 90.0f);
    EXPECT_EQ(a->soundVelocity, 340.0f);

    const auto b = ReadSettings(
        {{"[angle step]", "-3"}, {"[fix_nos]", "5"}, {"[azimuth max]", "180"}}, "\n", true);
    EXPECT_EQ(b->angleStep, 5.0f);
    EXPECT_EQ(b->fix_nos, 5);
    EXPECT_EQ(b->azimuthRange[1], 180.0f);
    // No key sets the lower elevation here, so this is its default.
    EXPECT_EQ(b->elevationRange[0], 5.0f);

    // Without a geometry the set-up reader takes the grid settings from its file name.
    const auto c =
        ReadSettings({{"[angle step]", "3"}, {"[azimuth max]", "180"}, {"[elevation min]", "0"}});
    // None of the three keys survives: 3, 180 and 0 become 5, 360 and -90. The -90 also differs
    // from the default of 5 seen above, so it is not a leftover.
    EXPECT_EQ(c->angleStep, 5.0f);
    EXPECT_EQ(c->azimuthRange[1], 360.0f);
    EXPECT_EQ(c->elevationRange[0], -90.0f);
}

// Every key of the band, count and grid tables, each given its own value
// inside its range, lands in its own field.
TEST(LocalizationSettings, EachTableKeyReachesItsOwnField) {
    // The values all differ, so two keys swapped between fields would be noticed. The bands keep
    // their order, since a broken one would reset all three.
    const auto a = ReadSettings({{"[freq low]", "500"},
                                 {"[freq mid]", "2000"},
                                 {"[freq high]", "7000"},
                                 {"[fix_nos]", "4"},
                                 {"[max_nos]", "6"},
                                 {"[NFFT]", "128"},
                                 {"[azimuth min]", "10"},
                                 {"[azimuth max]", "200"},
                                 {"[elevation min]", "-20"},
                                 {"[elevation max]", "60"}},
                                "\n", true);
    EXPECT_EQ(a->FLOW, 500);
    EXPECT_EQ(a->FMID, 2000);
    EXPECT_EQ(a->FHIH, 7000);
    EXPECT_EQ(a->fix_nos, 4);
    EXPECT_EQ(a->max_nos, 6);
    EXPECT_EQ(a->NFFT, 128);
    EXPECT_EQ(a->azimuthRange[0], 10.0f);
    EXPECT_EQ(a->azimuthRange[1], 200.0f);
    EXPECT_EQ(a->elevationRange[0], -20.0f);
    EXPECT_EQ(a->elevationRange[1], 60.0f);
}

TEST(LocalizationSettings, DefaultsDeriveFrameBlockAndBandValues) {
    TempFolder tmp;
    const std::string path = tmp.Write("config/config-soundlocalization.txt", "");
    MicArray a;
    // Set beforehand so that a read which kept a record's earlier values, instead of restoring the
    // defaults, would fail below.
    a.BLOCK_LENGTH = 999;
    a.rangeTag = "NEAR3.0";
    CaptureStderr();
    ASSERT_EQ(ReadLocalizationSetup(a, tmp.Path(), path), 0);
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(a.BLOCK_LENGTH, 1600);
    EXPECT_EQ(a.rangeTag, "FAR");
    // The frame is as long as the FFT, 64 samples or 4 ms, and advances by half of that; 1600 / 32
    // gives 50 frames a block.
    EXPECT_EQ(a.frameLength, 64);
    EXPECT_EQ(a.frameShift, 32);
    EXPECT_EQ(a.framesPerBlock, 50);
    // A bin is 16000 / 64 = 250 Hz wide, so 1000, 3000 and 6000 Hz fall on bins 4, 12 and 24.
    EXPECT_EQ(a.flowBin, 4);
    EXPECT_EQ(a.fmidBin, 12);
    EXPECT_EQ(a.fhighBin, 24);
    EXPECT_EQ(a.nBinsTop, 25);
    // Bins 4 to 24 are 21 with both ends counted. Bin 12 belongs to the lower part, 4 to 12, and
    // the upper part runs from 13 to 24, so 9 + 12 makes 21 without counting it twice.
    EXPECT_EQ(a.TOTAL_NUMBER_OF_BINS_FOR_RESPONSE, 21);
    EXPECT_EQ(a.NUMBER_OF_BINS_FOR_RESPONSE1, 9);
    EXPECT_EQ(a.NUMBER_OF_BINS_FOR_RESPONSE2, 12);
    EXPECT_THAT(
        err,
        HasSubstr(
            "Frame length = 4.0 ms\nFrame shift = 2.0 ms\nBlock length = 100.0 ms\n"
            "Number of frames per block = 50 frames/block\n"
            "FLOW = 1000 Hz\nFMID = 3000 Hz\nFHIH = 6000 Hz\n"
            "TOTAL_NUMBER_OF_BINS_FOR_RESPONSE = 21 bins\n"
            "NUMBER_OF_BINS_FOR_RESPONSE1 = 9 bins\nNUMBER_OF_BINS_FOR_RESPONSE2 = 12 bins\n"));
    // Neither a geometry nor a set-up file is named: the set-up reader reports it.
    EXPECT_THAT(err, HasSubstr("setup file could not be found: \n"));
    // There is nothing to build directions from, yet the read itself returned 0.
    EXPECT_EQ(a.arraysetup.Ndir, 0);
}

TEST(LocalizationSettings, FrameShiftFollowsTheFftSizeAndIsKeptForOtherSizes) {
    // The shift is half the FFT size for 64 and 128 but 80 samples, or 5 ms, for 256 and 512.
    // Frames per block are 1600 divided by it, such as 1600 / 64 = 25. Bins grow with the FFT
    // size: 6000 Hz is bin 6000 * 512 / 16000 = 192.
    struct Case {
        int nfft, shift, framesPerBlock, flowBin, fhighBin;
    } cases[] = {
        {64, 32, 50, 4, 24}, {128, 64, 25, 8, 48}, {256, 80, 20, 16, 96}, {512, 80, 20, 32, 192}};
    for (const Case& c : cases) {
        const auto a = ReadSettings({{"[NFFT]", std::to_string(c.nfft)}});
        EXPECT_EQ(a->frameLength, c.nfft);
        EXPECT_EQ(a->frameShift, c.shift);
        EXPECT_EQ(a->framesPerBlock, c.framesPerBlock);
        EXPECT_EQ(a->flowBin, c.flowBin);
        EXPECT_EQ(a->fhighBin, c.fhighBin);
    }
    // Another size leaves a fresh record without a frame shift, and divides nothing by it.
    const auto fresh = ReadSettings({{"[NFFT]", "1000"}});
    EXPECT_EQ(fresh->frameLength, 1000);
    EXPECT_EQ(fresh->frameShift, 0);
    EXPECT_EQ(fresh->framesPerBlock, 0);
    // 1000 * 1000 / 16000 is 62.5, cut to 62.
    EXPECT_EQ(fresh->flowBin, 62);

    TempFolder tmp;
    MicArray a;
    CaptureStderr();
    // This read leaves a shift of 64 in the record, and the next one, with a size that has no
    // shift of its own, has to keep it. Its block of 40 ms is 640 samples, and 640 / 64 gives 10
    // frames.
    ReadLocalizationSetup(a, tmp.Path(), tmp.Write("a.txt", SettingsText({{"[NFFT]", "128"}})));
    ReadLocalizationSetup(
        a, tmp.Path(),
        tmp.Write("b.txt", SettingsText({{"[NFFT]", "100"}, {"[block length]", "40"}})));
    GetCapturedStderr();
    EXPECT_EQ(a.frameShift, 64);
    EXPECT_EQ(a.framesPerBlock, 10);
}

TEST(LocalizationSettings, GeometryBuildsTheGridAndSteeringVectors) {
    TempFolder tmp;
    // The settings name this file with a backslash, and it still has to be found below the folder
    // of the settings file.
    tmp.Write("config/geometry/ring8.txt", RingGeometryText("ring8", 8, 0.1));
    const std::string path = tmp.Write("config/config-soundlocalization.txt",
                                       SettingsText({{"[sensor geometry]", "geometry\\ring8.txt"},
                                                     {"[NFFT]", "128"},
                                                     {"[angle step]", "10"},
                                                     {"[elevation min]", "0"},
                                                     {"[elevation max]", "40"}}));
    MicArray a;
    // A different count set beforehand makes sure that the geometry's own number of sensors takes
    // its place.
    a.N_SENSORS = 3;
    CaptureStderr();
    // Building the grid logs to stdout while the settings summary goes to stderr, so both streams
    // are captured.
    CaptureStdout();
    ASSERT_EQ(ReadLocalizationSetup(a, tmp.Path(), path), 0);
    const std::string out = GetCapturedStdout();
    GetCapturedStderr();
    EXPECT_EQ(a.N_SENSORS, 8);
    EXPECT_EQ(a.sensorgeometry.Nsensor, 8);
    EXPECT_EQ(a.geometryName, "ring8");
    // A real FFT of 128 points has 128 / 2 + 1 = 65 distinct bins, counting 0 Hz and half the
    // sampling rate.
    EXPECT_EQ(a.nBins, 65);
    // Rings at 0, 10, 20, 30 and 40 degrees: 36, 36, 34, 32 and 28 directions.
    EXPECT_EQ(a.arraysetup.Ndir, 36 + 36 + 34 + 32 + 28);
    ASSERT_EQ(static_cast<int>(a.arraysetup.A.size()), a.arraysetup.Ndir);
    EXPECT_EQ(a.arraysetup.A[0].rows, 8);
    EXPECT_EQ(a.arraysetup.A[0].cols, 65);
    EXPECT_THAT(out, HasSubstr("arraysetup.A = new Matrix[166]\n"));
    EXPECT_THAT(out, HasSubstr("[SteeringVector] NFFT = 128\n"));
}

TEST(LocalizationSettings, UnreadableOrOversizedGeometryLeavesNoGridAndTheSensorCount) {
    // The first pass writes no geometry file, the second writes one with 17 sensors, which is
    // refused. The read returns 0 in both, so the missing grid can be told from Ndir but not from
    // the result.
    for (const std::string& geometry : {std::string(), RingGeometryText("big", 17, 0.1)}) {
        TempFolder tmp;
        if (!geometry.empty()) tmp.Write("config/big.txt", geometry);
        const std::string path = tmp.Write("config/config-soundlocalization.txt",
                                           SettingsText({{"[sensor geometry]", "big.txt"}}));
        MicArray a;
        a.N_SENSORS = 4;
        a.geometryName = "before";
        CaptureStderr();
        ASSERT_EQ(ReadLocalizationSetup(a, tmp.Path(), path), 0);
        const std::string err = GetCapturedStderr();
        // N_SENSORS and the name keep their earlier values while sensorgeometry.Nsensor is 0, so
        // the two counts differ after a geometry that could not be used.
        EXPECT_EQ(a.N_SENSORS, 4);
        EXPECT_EQ(a.sensorgeometry.Nsensor, 0);
        EXPECT_EQ(a.geometryName, "before");
        EXPECT_EQ(a.arraysetup.Ndir, 0);
        EXPECT_TRUE(a.arraysetup.A.empty());
        // Naming a geometry, even an unusable one, rules out the set-up file, so the message seen
        // with an empty settings file must not appear.
        EXPECT_EQ(err.find("setup file could not be found"), std::string::npos);
    }
}

TEST(LocalizationSettings, MissingFileSetsTheDefaultsAndKeepsDerivedValues) {
    MicArray a;
    // 4800 / 80 gives 60, so these values agree before the call. Afterwards the block length is
    // back at 1600, while shift, frame count and bin still describe the earlier settings, because
    // nothing is derived when the file is missing.
    a.BLOCK_LENGTH = 4800;
    a.frameShift = 80;
    a.framesPerBlock = 60;
    a.fhighBin = 192;
    CaptureStderr();
    EXPECT_EQ(ReadLocalizationSetup(a, "/nonexistent/",
                                    "/nonexistent/config/config-soundlocalization.txt"),
              -1);
    EXPECT_EQ(GetCapturedStderr(), "");
    EXPECT_EQ(a.BLOCK_LENGTH, 1600);
    EXPECT_EQ(a.NFFT, 64);
    EXPECT_EQ(a.frameShift, 80);
    EXPECT_EQ(a.framesPerBlock, 60);
    EXPECT_EQ(a.fhighBin, 192);
}

// Saves and restores the program folder around each test, because the whole process shares it and
// a test's temporary folder must not be used by later tests.
class SettingsLookup : public ::testing::Test {
  protected:
    void SetUp() override { savedProgramDir_ = sys::ProgramDir(); }
    void TearDown() override { sys::SetProgramDir(savedProgramDir_); }

  private:
    std::string savedProgramDir_;
};

TEST_F(SettingsLookup, FoldersAreRecordingParentAndProgram) {
    TempFolder program;
    sys::SetProgramDir(program.Path());
    // The list is in search order, nearest first. A missing separator is added at the end, so a
    // file name can simply be appended, and a path with backslashes keeps them.
    EXPECT_EQ(LocalizationSettingsFolders("/data/rec-1"),
              (std::vector<std::string>{"/data/rec-1/", "/data/", program.Path()}));
    EXPECT_EQ(LocalizationSettingsFolders("D:\\data\\rec\\"),
              (std::vector<std::string>{"D:\\data\\rec\\", "D:\\data\\", program.Path()}));
    EXPECT_EQ(LocalizationSettingsFolders("/rec/"),
              (std::vector<std::string>{"/rec/", "/", program.Path()}));
    // A bare name has no parent part, so that entry is left out instead of becoming an empty path.
    EXPECT_EQ(LocalizationSettingsFolders("rec"),
              (std::vector<std::string>{"rec/", program.Path()}));
    EXPECT_EQ(LocalizationSettingsFolders(""), (std::vector<std::string>{program.Path()}));
}

TEST_F(SettingsLookup, NearestSettingsWinAndNameFilesBesideThemselves) {
    TempFolder root;
    const std::string recording = root / "parent dir.ü/recording";
    // The levels are listed in search order. Each has its own FFT size and sensor count, so a
    // geometry taken from another level's config folder would show up in N_SENSORS.
    struct Level {
        std::string folder;
        int nfft;
        int sensors;
    } levels[] = {
        {recording + "/", 64, 2}, {root / "parent dir.ü/", 128, 3}, {root / "program/", 256, 4}};
    for (const Level& l : levels) {
        // Write gets a name relative to the temporary folder, so the root part is cut off.
        const std::string rel = l.folder.substr(root.Path().size());
        root.Write(rel + "config/geometry.txt",
                   RingGeometryText("g" + std::to_string(l.sensors), l.sensors, 0.05));
        root.Write(rel + "config/config-soundlocalization.txt",
                   SettingsText({{"[NFFT]", std::to_string(l.nfft)},
                                 {"[sensor geometry]", "geometry.txt"},
                                 {"[angle step]", "30"}}));
    }
    sys::SetProgramDir(root / "program");
    for (const Level& l : levels) {
        MicArray a;
        CaptureStderr();
        CaptureStdout();
        a.InitSoundLoc(recording);
        GetCapturedStdout();
        GetCapturedStderr();
        EXPECT_EQ(a.NFFT, l.nfft) << l.folder;
        EXPECT_EQ(a.N_SENSORS, l.sensors) << l.folder;
        EXPECT_EQ(a.geometryName, "g" + std::to_string(l.sensors));
        EXPECT_GT(a.arraysetup.Ndir, 0);
        // The sizes 64, 128 and 256 all come with a frame shift, so localisation stays on.
        EXPECT_EQ(a.locMode, 1);
        // Removing the settings just used lets the next pass fall through to the following level.
        // The geometry file stays behind and does not stop the search by itself.
        std::filesystem::remove(l.folder + "config/config-soundlocalization.txt");
    }
    // None left: the defaults, no grid, and no localisation without a frame shift.
    MicArray a;
    CaptureStderr();
    CaptureStdout();
    a.InitSoundLoc(recording);
    GetCapturedStdout();
    const std::string err = GetCapturedStderr();
    EXPECT_EQ(a.NFFT, 64);
    EXPECT_EQ(a.BLOCK_LENGTH, 1600);
    EXPECT_EQ(a.arraysetup.Ndir, 0);
    // A fresh record has no shift, and without a settings file nothing is derived to replace the
    // 0.
    EXPECT_EQ(a.frameShift, 0);
    EXPECT_EQ(a.locMode, 0);
    // No settings were read, so not even the message about a missing set-up file is printed.
    EXPECT_EQ(err, "");
}

TEST(ArrayPlacement, KeysSetThePoseAndAbsentKeysKeepTheirFields) {
    TempFolder tmp;
    MicArray a;
    // posY and rotX have no key in the file below, so they must come through unchanged;
    // selectedInRoom has none either but is cleared by the read.
    a.posY = 77;
    a.rotX = 3.5f;
    a.selectedInRoom = 1;
    const std::string path = tmp.Write("sensorposition.txt", SettingsText({{"[id]", "-5"},
                                                                           {"[pos_x]", "1200"},
                                                                           {"[pos_z]", "-300"},
                                                                           {"[rot_z]", "45.5"},
                                                                           {"[rot_y]", "-10"}},
                                                                          "\r\n"));
    ASSERT_EQ(ReadArrayPlacement(a, path), 0);
    // The id of -5 is raised to -1, whereas a position such as -300 may be negative.
    EXPECT_EQ(a.sensorId, -1);
    EXPECT_EQ(a.posX, 1200);
    EXPECT_EQ(a.posY, 77);
    EXPECT_EQ(a.posZ, -300);
    // 45.5, 3.5 and -10 are exact in binary, so plain equality is enough.
    EXPECT_EQ(a.rotZ, 45.5f);
    EXPECT_EQ(a.rotX, 3.5f);
    EXPECT_EQ(a.rotY, -10.0f);
    EXPECT_EQ(a.selectedInRoom, 0);

    // A file with just an id changes the id and leaves the pose from the first read.
    ASSERT_EQ(ReadArrayPlacement(a, tmp.Write("id.txt", SettingsText({{"[id]", "7"}}))), 0);
    EXPECT_EQ(a.sensorId, 7);
    EXPECT_EQ(a.posX, 1200);

    a.selectedInRoom = 1;
    // The room selection is cleared even though the file is missing, while the id stays.
    EXPECT_EQ(ReadArrayPlacement(a, tmp / "missing.txt"), -1);
    EXPECT_EQ(a.selectedInRoom, 0);
    EXPECT_EQ(a.sensorId, 7);
}

}  // namespace
}  // namespace kelvora
