/*
 * Checks how a beamformer is set up from its settings and geometry files, what it falls back to
 * when these are missing or refused, and what finalizing releases. MakeBeamformer writes both
 * files and sets the folder and ring length before InitSoundSeparation, which reads the files and
 * sizes the output rings. After a refusal or a missing file the tests go on to attach inputs,
 * compute weights and run frames, because the beamformer must still work. The expected values are
 * the members left behind by set-up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "array/beamformer_fixtures.h"
#include "array/core/beamformer.h"
#include "support/temp_program_folder.h"

namespace kelvora {
namespace {

using kelvora::testing::AttachInputs;
using kelvora::testing::GeometryText;
using kelvora::testing::MakeBeamformer;
using kelvora::testing::RingPositions;
using kelvora::testing::RunFrames;
using kelvora::testing::SettingsText;
using kelvora::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::internal::CaptureStderr;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStderr;
using ::testing::internal::GetCapturedStdout;
using Keys = std::vector<std::pair<std::string, std::string>>;

// The program folder is an empty temporary folder, so that no settings are
// found there unless a test writes them.
class BeamformerSettings : public ::testing::Test {
  protected:
    // The search for settings ends in the program folder, so a file there would change the tests
    // of defaults. A test can write to it like any other TempFolder.
    kelvora::testing::TempProgramFolder program_;
};

// `keys` are added to the geometry key that MakeBeamformer writes; the other fields are the values
// expected after set-up. The frame shift is a quarter of the FFT size.
struct SettingsCase {
    Keys keys;
    int nfft, frameShift, type;
    float soundVelocity, sourceRange;
    std::string rangeTag;
    int rangeNormalization;
};

// An FFT size of 0 or -5 becomes 64; a type of 1.7 is cut to 1, -3 is raised to 0 and 1e30 is
// limited to the largest int. A sound velocity of 0 gives the default 340. A source range of
// 0.0005 counts as 0, the far field, while 1.5 gives the tag NEAR1.5. When a key occurs twice the
// last value holds.
TEST_F(BeamformerSettings, KeysAreConvertedAndClampedAsTheReaderDefines) {
    const SettingsCase cases[] = {
        {{}, 512, 128, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[NFFT]", "256"}}, 256, 64, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[NFFT]", "0"}}, 64, 16, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[NFFT]", "-5"}}, 64, 16, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[beamformer type]", "1.7"}}, 512, 128, 1, 340.0f, 0.0f, "FAR", 0},
        {{{"[beamformer type]", "-3"}}, 512, 128, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[beamformer type]", "2"}}, 512, 128, 2, 340.0f, 0.0f, "FAR", 0},
        {{{"[beamformer type]", "1e30"}}, 512, 128, 2147483647, 340.0f, 0.0f, "FAR", 0},
        {{{"[sound velocity]", "0"}}, 512, 128, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[sound velocity]", "343.5"}}, 512, 128, 0, 343.5f, 0.0f, "FAR", 0},
        {{{"[source range]", "0.0005"}}, 512, 128, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[source range]", "1.5"}}, 512, 128, 0, 340.0f, 1.5f, "NEAR1.5", 0},
        {{{"[range normalization]", "-2"}}, 512, 128, 0, 340.0f, 0.0f, "FAR", 0},
        {{{"[range normalization]", "3"}}, 512, 128, 0, 340.0f, 0.0f, "FAR", 3},
        {{{"[NFFT]", "128"}, {"[NFFT]", "64"}}, 64, 16, 0, 340.0f, 0.0f, "FAR", 0},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.keys.empty() ? "defaults" : c.keys[0].first + " " + c.keys[0].second);
        TempFolder tmp;
        auto b = MakeBeamformer(tmp, RingPositions(2, 0.05), c.keys, 1000);
        EXPECT_EQ(b->NFFT, c.nfft);
        EXPECT_EQ(b->frameLength, c.nfft);
        EXPECT_EQ(b->frameShift, c.frameShift);
        EXPECT_EQ(b->type, c.type);
        EXPECT_FLOAT_EQ(b->soundVelocity, c.soundVelocity);
        EXPECT_FLOAT_EQ(b->sourceRange, c.sourceRange);
        EXPECT_EQ(b->rangeTag, c.rangeTag);
        EXPECT_EQ(b->rangeNormalization, c.rangeNormalization);
        EXPECT_EQ(b->N_sensors, 2);
        EXPECT_EQ(b->geometryName, "test");
    }
}

TEST_F(BeamformerSettings, FftSizeOf256GivesAShiftOf64AndASpectralRingOfOneSecond) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(4, 0.05), {{"[NFFT]", "256"}}, 32000);
    EXPECT_EQ(b->frameShift, 64);
    EXPECT_EQ(kSpectralRingFrames * b->frameShift, kArraySampleRate);
    // Positions one second apart share a ring slot; one shift further is the next slot.
    EXPECT_EQ(b->SlotOf(5000), b->SlotOf(5000 + kArraySampleRate));
    // 5000 / 64 is 78, and 21000 / 64 is 328, again 78 modulo 250; 5064 / 64 is 79.
    EXPECT_EQ(b->SlotOf(5000 + 64), (b->SlotOf(5000) + 1) % kSpectralRingFrames);
    // Four sensors, 129 bins (0 .. 256 / 2) and 250 slots.
    EXPECT_EQ(b->ringRe.size(), static_cast<size_t>(4) * 129 * kSpectralRingFrames);
}

// Unlike 0 or a negative size, which becomes 64, these values are turned down with a message.
TEST_F(BeamformerSettings, UnsupportedFftSizesAreRefusedAndTheDefaultKept) {
    for (const char* value : {"1024", "100", "32", "4096"}) {
        SCOPED_TRACE(value);
        TempFolder tmp;
        std::vector<std::vector<int16_t>> rings(2, std::vector<int16_t>(4000, 1000));
        CaptureStderr();
        auto b = MakeBeamformer(tmp, RingPositions(2, 0.05), {{"[NFFT]", value}}, 4000);
        EXPECT_THAT(GetCapturedStderr(), HasSubstr(std::string("[NFFT] ") + value + " refused"));
        EXPECT_EQ(b->NFFT, 512);
        EXPECT_EQ(b->frameShift, 128);
        // Inputs are plain pointers without a length, so each ring needs the 4000 samples given as
        // ringLength and has to outlive the frames.
        AttachInputs(*b, rings);
        b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
        RunFrames(*b, 0, 4000);  // the frames fit the work spectra
    }
}

// A refused geometry leaves N_sensors at its default of 16, so that count alone does not tell
// whether a geometry was read; Nsensor does. Sixteen loud rings are attached so that the zero
// output cannot come from missing input.
TEST_F(BeamformerSettings, GeometryOfSeventeenSensorsIsRefusedAndTheOutputIsSilent) {
    TempFolder tmp;
    std::vector<std::vector<int16_t>> rings(16, std::vector<int16_t>(4000, 3000));
    CaptureStderr();
    auto b = MakeBeamformer(tmp, RingPositions(17, 0.1), {}, 4000);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("17 sensors"));
    EXPECT_EQ(b->sensorGeometry.Nsensor, 0);
    EXPECT_TRUE(b->sensorGeometry.x.empty());
    EXPECT_EQ(b->geometryName, "");
    EXPECT_EQ(b->N_sensors, 16);
    AttachInputs(*b, rings);
    b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    RunFrames(*b, 0, 4000);
    EXPECT_TRUE(
        std::all_of(b->outRing.begin(), b->outRing.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(BeamformerSettings, MissingEverywhereLeavesTheDefaultsAnEmptyGeometryAndSilence) {
    TempFolder tmp;
    std::vector<std::vector<int16_t>> rings(16, std::vector<int16_t>(4000, 3000));
    // MakeBeamformer would write the files that must be absent here, so the folder and ring length
    // are set by hand before set-up. The folder lacks its final slash, which set-up appends, and
    // finding no settings still returns 0.
    auto b = std::make_unique<Beamformer>();
    b->folder = tmp.Path() + "recording";
    b->ringLength = 4000;
    EXPECT_EQ(b->InitSoundSeparation(), 0);
    EXPECT_EQ(b->folder, tmp.Path() + "recording/");
    EXPECT_EQ(b->NFFT, 512);
    EXPECT_EQ(b->frameShift, 128);
    EXPECT_EQ(b->type, kDelayAndSum);
    EXPECT_EQ(b->N_sensors, 16);
    EXPECT_EQ(b->sensorGeometry.Nsensor, 0);
    AttachInputs(*b, rings);
    b->ComputeDsWeights(0.0f, 0.0f, 1000.0f);
    RunFrames(*b, 0, 4000);
    EXPECT_TRUE(
        std::all_of(b->outRing.begin(), b->outRing.end(), [](int16_t v) { return v == 0; }));
}

// FFT size and sensor count differ at each level, so the pair shows which settings and which
// geometry were read. The folder name brings a dot, a space and an accented letter into the path.
TEST_F(BeamformerSettings, SettingsComeFromTheRecordingThenItsParentThenTheProgramFolder) {
    TempFolder root;
    const std::string recording = root.Path() + "day.1 é/rec";
    // `sub` is empty or ends in a slash, as "config/" is appended to it directly.
    auto writeAt = [](const TempFolder& t, const std::string& sub, const char* nfft, int sensors) {
        t.Write(sub + "config/g.txt", GeometryText("g", RingPositions(sensors, 0.1)));
        t.Write(sub + "config/config-soundseparation.txt",
                SettingsText({{"[NFFT]", nfft}, {"[sensor geometry]", "g.txt"}}));
    };
    // Each level names a geometry of its own beside it.
    writeAt(program_, "", "64", 3);
    writeAt(root, "day.1 é/", "128", 5);
    writeAt(root, "day.1 é/rec/", "256", 7);
    struct Expect {
        int nfft, sensors;
    };
    for (Expect e : {Expect{256, 7}, Expect{128, 5}, Expect{64, 3}}) {
        auto b = std::make_unique<Beamformer>();
        b->folder = recording;
        b->InitSoundSeparation();
        EXPECT_EQ(b->NFFT, e.nfft);
        EXPECT_EQ(b->N_sensors, e.sensors);
        // Remove the level just used, so that the next one is found.
        std::filesystem::remove(e.nfft == 256
                                    ? recording + "/config/config-soundseparation.txt"
                                    : root.Path() + "day.1 é/config/config-soundseparation.txt");
    }
}

TEST_F(BeamformerSettings, SetUpSizesEverythingAndFinalizingReleasesIt) {
    TempFolder tmp;
    auto b = MakeBeamformer(tmp, RingPositions(3, 0.05), {{"[NFFT]", "128"}}, 2000);
    // Values changed after the first set-up, to show that the second puts the target back to range
    // 1 and angles 0.
    b->targetRange = 7.0f;
    b->targetAzimuth = 1.0f;
    b->InitSoundSeparation();  // a second set-up replaces the first
    EXPECT_TRUE(b->Allocated());
    // Each of the 3 sensors has two frames of NFFT samples. The taper is half as long as a frame,
    // and its value 31 is about 0.9994, next to the top of the window.
    EXPECT_EQ(b->frames.size(), 6u);
    EXPECT_EQ(b->frames[5].size(), 128u);
    EXPECT_EQ(b->taper.size(), 64u);
    EXPECT_DOUBLE_EQ(b->taper[0], 0.0);
    EXPECT_NEAR(b->taper[31], 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * 31 / 63.0), 1e-15);
    EXPECT_EQ(b->outRing.size(), 2000u);
    EXPECT_EQ(b->auxRing.size(), 2000u);
    EXPECT_EQ(b->corr.size(), 128u);
    EXPECT_EQ(b->corrInv[64].rows, 3);
    EXPECT_EQ(b->dsWeights.rows, 3);
    EXPECT_EQ(b->dsWeights.cols, 128);
    EXPECT_FLOAT_EQ(b->targetRange, 1.0f);
    EXPECT_FLOAT_EQ(b->targetAzimuth, 0.0f);
    EXPECT_FLOAT_EQ(b->targetElevation, 0.0f);

    CaptureStdout();
    b->FinalizeBeamformer();
    EXPECT_EQ(GetCapturedStdout(),
              "finalizing beamformer.\nN_sensors=3\nfinished finalizing beamformer.\n");
    EXPECT_FALSE(b->Allocated());
    EXPECT_TRUE(b->outRing.empty());
    EXPECT_TRUE(b->corr.empty());
    // The two calls below must return 0 without touching the released arrays; the first is even
    // given a null output ring.
    EXPECT_EQ(b->dsWeights.re, nullptr);
    // Released routines do nothing.
    EXPECT_EQ(b->ApplyBeamformer(0, nullptr, 1.0f), 0);
    EXPECT_EQ(b->AverageCorrMatrices(0, 1000), 0);
}

}  // namespace
}  // namespace kelvora
