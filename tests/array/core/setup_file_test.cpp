/*
 * Checks the loading of binary setup files and of the parameters carried in their names.
 * SetupFileContent describes a file, SetupFileBytes turns it into bytes, and Read runs
 * ReadSetupFile on the stored result, filling the array's own grid while collecting both output
 * streams. Most cases change a few fields of the default content to reach one path: a refused
 * header, mismatched dimensions, a truncated block, another sampling rate or an unknown format.
 * One case goes through the settings file instead, and one tests the name parser alone.
 */
#include "array/core/setup_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "array/array_fixtures.h"
#include "array/core/localization_settings.h"
#include "array/core/mic_array.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::SetupFileBytes;
using kelvora::testing::SetupFileContent;
using kelvora::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;

// Carries step 5, elevations -10 to 80, range tag FAR and geometry name ring8. In "5--10" the
// first dash separates the fields and the second is the minus sign.
constexpr char kName[] = "grid-5--10-80-FAR-ring8.bin";

// Keeps the streams apart because the reader writes to both: the differing sampling rate goes to
// standard output, the other messages to standard error.
struct Outcome {
    int result;
    std::string out, err;
};

// Both captures are ended before returning, so the next call can start its own.
Outcome Read(MicArray& a, const std::string& path) {
    CaptureStdout();
    CaptureStderr();
    int result = a.ReadSetupFile(path, a.arraysetup);
    std::string err = GetCapturedStderr();
    return {result, GetCapturedStdout(), err};
}

TEST(SetupFileName, FieldsAreReadFromTheEnd) {
    // Working back from the end, "setup--90--5-FAR-r" gives name r, tag FAR, maximum -5 and
    // minimum -90; "setup" is no number, so the step keeps its default. The defaults are step 5,
    // elevations -90 to 90 and no tag.
    struct Case {
        std::string path;
        float step, elMin, elMax;
        bool hasTag;
        std::string tag, name;
    } cases[] = {
        {"grid-5--10-80-FAR-ring8.bin", 5, -10, 80, true, "FAR", "ring8"},
        {"/a-b/c-d/x-y-2.5-0-90-NEAR1.5-cube.set.bin", 2.5f, 0, 90, true, "NEAR1.5", "cube.set"},
        {"dir/setup--90--5-FAR-r.bin", 5, -90, -5, true, "FAR",
         "r"},                                              // "--90" before the step field
        {"tag-ring8.bin", 5, -90, 90, false, "", "ring8"},  // "tag" has no "-" of its own
        {"x-grid-5-0-90-FAR-.bin", 5, 0, 90, true, "FAR", ""},
        {"/tmp/with-dash/ring8.bin", 5, -90, 90, false, "",
         ""},  // the folder is not part of the name
        {"", 5, -90, 90, false, "", ""},
    };
    for (const Case& c : cases) {
        const SetupFileName n = ParseSetupFileName(c.path);
        EXPECT_EQ(n.angleStep, c.step) << c.path;
        EXPECT_EQ(n.elevationMin, c.elMin) << c.path;
        EXPECT_EQ(n.elevationMax, c.elMax) << c.path;
        EXPECT_EQ(n.hasRangeTag, c.hasTag) << c.path;
        EXPECT_EQ(n.rangeTag, c.tag) << c.path;
        EXPECT_EQ(n.name, c.name) << c.path;
    }
    // Fields are cut at 63 characters.
    EXPECT_EQ(ParseSetupFileName("a-" + std::string(70, 't') + "-n.bin").rangeTag,
              std::string(63, 't'));
}

TEST(SetupFile, WrittenGridReadsBackElementByElement) {
    TempFolder tmp;
    const SetupFileContent content;
    const std::string path = tmp.Write(kName, SetupFileBytes(content));
    MicArray a;
    // A value other than the expected 0, so the check below shows that reading sets the full
    // circle again.
    a.azimuthRange[0] = 40.0f;
    const Outcome o = Read(a, path);
    ASSERT_EQ(o.result, 0) << o.err;
    EXPECT_EQ(a.NFFT, 64);
    EXPECT_EQ(a.N_SENSORS, 2);
    EXPECT_EQ(a.angleStep, 5.0f);
    EXPECT_EQ(a.azimuthRange[0], 0.0f);
    EXPECT_EQ(a.azimuthRange[1], 360.0f);
    EXPECT_EQ(a.elevationRange[0], -10.0f);
    EXPECT_EQ(a.elevationRange[1], 80.0f);
    EXPECT_EQ(a.rangeTag, "FAR");
    EXPECT_EQ(a.geometryName, "ring8");
    ASSERT_EQ(a.arraysetup.Ndir, 3);
    ASSERT_EQ(a.arraysetup.A.size(), 3u);
    for (int d = 0; d < 3; ++d) {
        EXPECT_EQ(a.arraysetup.angles[0][d], content.angle(0, d));
        EXPECT_EQ(a.arraysetup.angles[1][d], content.angle(1, d));
        ASSERT_EQ(a.arraysetup.A[d].rows, 2);
        // 33 bins are NFFT / 2 + 1 for NFFT = 64.
        ASSERT_EQ(a.arraysetup.A[d].cols, 33);
        for (int m = 0; m < 2; ++m) {
            for (int k = 0; k < 33; ++k) {
                // The matrices count rows and columns from 1 while the content counts from 0,
                // hence m + 1 and k + 1. The last argument of value chooses the real (false) or
                // imaginary (true) part.
                EXPECT_EQ(a.arraysetup.A[d].re[m + 1][k + 1], content.value(k, m, d, false));
                EXPECT_EQ(a.arraysetup.A[d].im[m + 1][k + 1], content.value(k, m, d, true));
            }
        }
    }
    // Compared character by character, so a change to the printed text or its spacing has to be
    // made here too.
    EXPECT_THAT(
        o.err,
        HasSubstr(
            "Sampling frequency = 16000 Hz\nNFFT = 64 samples\nNumber of sensors = 2 microphones\n"
            "Frame lenght = 0.0 ms\nFrame shift = 0.0 ms\nBlock length = 100.0 ms\n"
            "Number of frames per block = 0 frames/block\nFLOW = 1000 Hz\n"));
    EXPECT_THAT(o.err, HasSubstr("Number of directions in the searching mesh = 3 points\n\n"));
    // This prefix is common to the dimension messages, so one check rules them all out.
    EXPECT_THAT(o.err, Not(HasSubstr("Attemp")));
    EXPECT_EQ(o.out, "");
}

TEST(SetupFile, SettingsWithoutAGeometryLoadTheNamedSetupFile) {
    TempFolder tmp;
    tmp.Write(std::string("config/grids/") + kName, SetupFileBytes(SetupFileContent{}));
    // The setup file is named relative to the config folder, not to the recording folder:
    // "grids/..." has to resolve to "config/grids/...".
    const std::string settings = tmp.Write(
        "config/config-soundlocalization.txt",
        kelvora::testing::SettingsText({{"[setup file]", std::string("grids/") + kName}}));
    MicArray a;
    CaptureStderr();
    ASSERT_EQ(ReadLocalizationSetup(a, tmp.Path(), settings), 0);
    GetCapturedStderr();
    EXPECT_EQ(a.setupFile, tmp.Path() + "config/grids/" + kName);
    EXPECT_EQ(a.arraysetup.Ndir, 3);
    EXPECT_EQ(a.N_SENSORS, 2);
    EXPECT_EQ(a.geometryName, "ring8");
    EXPECT_EQ(a.frameShift, 32);
}

TEST(SetupFile, TooManySensorsOrNegativeSizesAreRefusedWithoutAGrid) {
    struct Case {
        // Each row spoils one header value and leaves the other two at valid ones: too many
        // sensors, no sensors, no samples per frame, a negative number of directions.
        int16_t sensors, nfft, directions;
    } cases[] = {{17, 64, 3}, {0, 64, 3}, {2, 0, 3}, {2, 64, -4}};
    for (const Case& c : cases) {
        TempFolder tmp;
        SetupFileContent content;
        // The sensor size of the value block follows the header, so the two agree and the header
        // value alone causes the refusal.
        content.sensors = content.d2 = c.sensors;
        content.nfft = c.nfft;
        content.directions = c.directions;
        MicArray a;
        // Differs from each count in the cases, so finding 5 afterwards proves that a refused
        // header leaves the array's sensor count alone. NFFT likewise stays at 64, even when the
        // header says 0.
        a.N_SENSORS = 5;
        const Outcome o = Read(a, tmp.Write(kName, SetupFileBytes(content)));
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(a.N_SENSORS, 5);
        EXPECT_EQ(a.NFFT, 64);
        EXPECT_EQ(a.arraysetup.Ndir, 0);
        EXPECT_TRUE(a.arraysetup.A.empty());
        EXPECT_THAT(o.err, HasSubstr("refused"));
    }
}

TEST(SetupFile, MismatchedDimensionsAreReportedAndOnlyTheAllocatedPartIsStored) {
    TempFolder tmp;
    // The file's value block claims 5 directions, 3 sensors and 40 bins where the
    // header announced 3, 2 and 33; its angle table claims 3 rows.
    SetupFileContent content;
    // The two dimension counts, 4 instead of 2 and 2 instead of 3, call up the "does not have"
    // messages; the sizes in the other fields call up the "expected dimensions" ones.
    content.angleDims = 4;
    content.angleRows = 3;
    content.valueDims = 2;
    content.d1 = 5;
    content.d2 = 3;
    content.d3 = 40;
    MicArray a;
    const Outcome o = Read(a, tmp.Write(kName, SetupFileBytes(content)));
    // A mismatch is only reported. The result stays 0 and the grid is kept.
    ASSERT_EQ(o.result, 0);
    for (const char* message : {"Attempted to read a 2D array from file. Yet, the array in the "
                                "file does not have 2 dimensions.",
                                "Attemped to read a 2D array from file. Yet, the array in the file "
                                "does not contain the expected dimensions.",
                                "Attempted to read a 3D matrix from file. Yet, the matrix in the "
                                "file does not have 3 dimensions.",
                                "Attemped to read a 3D matrix from file. Yet, the matrix in the "
                                "file does not contain the expected "
                                "dimensions."})
        EXPECT_THAT(o.err, HasSubstr(message));
    ASSERT_EQ(a.arraysetup.Ndir, 3);
    for (int d = 0; d < 3; ++d) {
        // Each stored element must still belong to its own bin, sensor and direction, whatever
        // sizes the file claims. The loops stop at the 3 x 2 x 33 elements the header announced.
        EXPECT_EQ(a.arraysetup.angles[1][d], content.angle(1, d));
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < 33; ++k)
                EXPECT_EQ(a.arraysetup.A[d].re[m + 1][k + 1], content.value(k, m, d, false));
    }
}

TEST(SetupFile, ATruncatedFileKeepsWhatItHolds) {
    TempFolder tmp;
    SetupFileContent content;
    content.truncateAfterValues = 7;  // bin 0 and half of bin 1
    MicArray a;
    const Outcome o = Read(a, tmp.Write(kName, SetupFileBytes(content)));
    ASSERT_EQ(o.result, 0);
    // One bin holds 2 sensors x 3 directions = 6 pairs, so direction 2 of bin 0 is still present,
    // and the 7th pair is the first one of bin 1.
    EXPECT_EQ(a.arraysetup.A[2].re[1][1], content.value(0, 0, 2, false));
    EXPECT_EQ(a.arraysetup.A[0].im[1][2], content.value(1, 0, 0, true));  // the 7th pair
    // Bin 1 of direction 1 lies behind the cut. Elements the file no longer holds stay zero, and
    // the short read is not an error.
    EXPECT_EQ(a.arraysetup.A[1].re[1][2], 0.0);
}

TEST(SetupFile, OtherSamplingRateIsReportedAndReadingGoesOn) {
    TempFolder tmp;
    SetupFileContent content;
    // Differs from the 16000 Hz the program works with. The rate found goes to standard output and
    // the advice to standard error, but the grid is still loaded.
    content.rate = 8000;
    MicArray a;
    const Outcome o = Read(a, tmp.Write(kName, SetupFileBytes(content)));
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.out, "The sample frequency in the setup file is: 8000\n");
    EXPECT_THAT(
        o.err,
        HasSubstr(
            "Differences were found between the information in the setup file and the current "
            "constant definitions. Modify the constant's definitions to match the values in "
            "the setup file."));
    EXPECT_EQ(a.arraysetup.Ndir, 3);
}

TEST(SetupFile, UnknownFormatAndMissingFileReturnMinusOneAtOnce) {
    TempFolder tmp;
    SetupFileContent content;
    content.format = 2;
    MicArray a;
    Outcome o = Read(a, tmp.Write(kName, SetupFileBytes(content)));
    EXPECT_EQ(o.result, -1);
    EXPECT_THAT(o.err, HasSubstr("The setup file format was not recognized."));
    EXPECT_EQ(a.arraysetup.Ndir, 0);

    const std::string missing = tmp / "config/grid-2-0-90-NEAR1.0-gone.bin";
    // A leftover count, so the 0 below shows that the grid is emptied even when the file cannot be
    // opened.
    a.arraysetup.Ndir = 9;
    o = Read(a, missing);
    EXPECT_EQ(o.result, -1);
    EXPECT_EQ(o.err, "setup file could not be found: " + missing + "\n");
    EXPECT_EQ(a.arraysetup.Ndir, 0);
    // The step, tag and geometry name come from the path alone, so they are set although there is
    // no file to read.
    EXPECT_EQ(a.angleStep, 2.0f);
    EXPECT_EQ(a.rangeTag, "NEAR1.0");
    EXPECT_EQ(a.geometryName, "gone");
}

}  // namespace
}  // namespace kelvora
