// The transfer-function set's files: names, formats, defaults, and the set the
// build computes.
#include "online/common/hrtf_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "support/captured_stderr.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"

namespace kelvora {
namespace {

using testing::FmtChunk;
using testing::Le32;
using testing::SampleBytes;

// Every value differs from its neighbours and from the filler -7, so a shifted, swapped or
// unwritten sample shows up. The longest ramp used, 1000 samples, ends at 100 + 3 * 999 = 3097 and
// stays within int16_t.
std::vector<int16_t> Ramp(int n) {
    std::vector<int16_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(100 + 3 * i);
    return v;
}

std::string MonoWave(const std::vector<int16_t>& samples) {
    const std::string data = SampleBytes(samples);
    return testing::Riff(1, 16000, static_cast<uint32_t>(data.size()), data);
}

TEST(HrtfFilePath, NamesTheEarElevationAndThreeDigitAzimuth) {
    EXPECT_EQ(HrtfFilePath("/p/", HrtfEar::kLeft, 0, 5), "/p/hrtf/wav/16k/elev0/L0e005a.wav");
    EXPECT_EQ(HrtfFilePath("/p/", HrtfEar::kRight, 0, 355), "/p/hrtf/wav/16k/elev0/R0e355a.wav");
}

// What one file gives: its samples, or -1 with the slot untouched.
TEST(HrtfResponse, ReadsEachFormatItsOwnWay) {
    testing::TempFolder folder;
    const std::vector<int16_t> ramp = Ramp(1000);
    // 186 samples are 372 bytes, the size of the headerless case below.
    const std::vector<int16_t> first186(ramp.begin(), ramp.begin() + 186);
    const std::string extraChunk = "LIST" + Le32(6) + "abcdef";
    const std::string data = SampleBytes(first186);
    // The RIFF size counts all that follows it: 4 for "WAVE", 24 for the fmt chunk, 14 for LIST (8
    // of header, 6 of content), 8 for the data header and 372 of samples, 422 in all. A reader
    // that expects data right after fmt would take the LIST bytes for sound.
    const std::string listed = "RIFF" + Le32(static_cast<uint32_t>(4 + 24 + 14 + 8 + data.size())) +
                               "WAVE" + FmtChunk(1, 16000) + extraChunk + "data" +
                               Le32(static_cast<uint32_t>(data.size())) + data;
    const std::string stereoData = SampleBytes(ramp);
    struct Case {
        const char* what;
        std::string bytes;
        // A longer file is not an error: of 1000 samples the first 512 are read, without a
        // message.
        int samples;  // -1: skipped
        bool diagnostic;
    } cases[] = {
        {"headerless 372 bytes", SampleBytes(first186), 186, false},
        {"a chunk before data", listed, 186, false},
        {"1000 samples", MonoWave(ramp), 512, false},
        {"stereo", testing::Riff(2, 16000, static_cast<uint32_t>(stereoData.size()), stereoData),
         -1, true},
        {"a RIFF without data", "RIFF" + Le32(28) + "WAVE" + FmtChunk(1, 16000), -1, true},
    };
    for (const Case& c : cases) {
        const std::string path = folder.Write(std::string(c.what) + ".wav", c.bytes);
        int16_t slot[HrtfSet::kSlotSamples];
        // The filler lets the loops below tell samples that were read from places that were left
        // alone.
        for (int16_t& v : slot) v = -7;
        testing::CapturedStderr err;
        EXPECT_EQ(ReadHrtfResponse(path, slot), c.samples) << c.what;
        EXPECT_EQ(!err.Take().empty(), c.diagnostic) << c.what;
        // A skipped file counts as nothing read, so the second loop then checks the whole slot for
        // the filler.
        const int read = c.samples < 0 ? 0 : c.samples;
        for (int n = 0; n < read; ++n) ASSERT_EQ(slot[n], ramp[n]) << c.what << " " << n;
        for (int n = read; n < HrtfSet::kSlotSamples; ++n) ASSERT_EQ(slot[n], -7) << c.what << n;
    }
}

TEST(HrtfResponse, AMissingFileIsSkippedWithoutAWord) {
    testing::TempFolder folder;
    int16_t slot[HrtfSet::kSlotSamples] = {};
    testing::CapturedStderr err;
    EXPECT_EQ(ReadHrtfResponse(folder / "none.wav", slot), -1);
    EXPECT_EQ(err.Take(), "");
}

// The expected slot comes from SetHrtfDefault itself, so this compares the whole slot without
// fixing here what a default looks like.
bool IsDefault(const int16_t* slot, HrtfDefault d) {
    int16_t expected[HrtfSet::kSlotSamples];
    SetHrtfDefault(expected, d);
    return std::equal(expected, expected + HrtfSet::kSlotSamples, slot);
}

TEST(HrtfSetLoading, WithoutTheFolderEverySlotHoldsTheDefault) {
    testing::TempFolder folder;
    auto set = std::make_unique<HrtfSet>();
    for (HrtfDefault d : {HrtfDefault::kUnitImpulse, HrtfDefault::kSilence}) {
        // A stray value in each left slot shows that loading overwrites old contents. The set is
        // also reused, so the second round starts from the first round's default.
        for (auto& slot : set->left) slot[3] = 99;
        // This folder is never created, so no file can be found for any slot.
        LoadHrtfFiles(*set, folder.Path() + "no program/", d);
        for (int k = 0; k < HrtfSet::kSlots; ++k) {
            ASSERT_TRUE(IsDefault(set->left[k], d)) << k;
            ASSERT_TRUE(IsDefault(set->right[k], d)) << k;
        }
    }
}

TEST(HrtfSetLoading, EachFileFillsItsOwnEarAndAzimuth) {
    testing::TempFolder folder;
    // The space and the accented letter check that the program's path reaches the file system
    // unchanged.
    const std::string program = folder.Path() + "prog ram.é/";
    folder.Write("prog ram.é/hrtf/wav/16k/elev0/L0e005a.wav", MonoWave({11, 12}));
    // This file has no header; its three samples have to arrive just as those of the wave file do.
    folder.Write("prog ram.é/hrtf/wav/16k/elev0/R0e270a.wav", SampleBytes({21, 22, 23}));
    auto set = std::make_unique<HrtfSet>();
    LoadHrtfFiles(*set, program, HrtfDefault::kUnitImpulse);
    // Slots are 5 degrees apart: azimuth 5 is slot 1 and azimuth 270 is slot 270 / 5 = 54.
    EXPECT_EQ(set->left[1][0], 11);
    EXPECT_EQ(set->left[1][1], 12);
    // The file holds two samples; the place after them reads 0.
    EXPECT_EQ(set->left[1][2], 0);
    EXPECT_EQ(set->right[54][2], 23);
    // The same azimuths at the other ear have no file and keep the default, so one ear's file must
    // not fill both.
    EXPECT_TRUE(IsDefault(set->right[1], HrtfDefault::kUnitImpulse));
    EXPECT_TRUE(IsDefault(set->left[54], HrtfDefault::kUnitImpulse));
}

// Gives the index of the largest magnitude among the applied taps; a negative peak counts like a
// positive one, and on a tie the earliest tap wins.
int PeakTap(const int16_t* h) {
    int peak = 0;
    for (int n = 1; n < HrtfSet::kAppliedTaps; ++n)
        if (std::abs(h[n]) > std::abs(h[peak])) peak = n;
    return peak;
}

// The set the build computes beside the program: every file is there, and a
// source on the listener's left (slot 54, azimuth 270) reaches the right ear
// later and weaker than the left.
TEST(HrtfSetLoading, TheBuildsSphericalHeadSetFillsEverySlot) {
    auto set = std::make_unique<HrtfSet>();
    // The default serves as a marker here: a slot that still equals the unit impulse got no file.
    LoadHrtfFiles(*set, KELVORA_BUILD_DIR, HrtfDefault::kUnitImpulse);
    for (int k = 0; k < HrtfSet::kSlots; ++k) {
        ASSERT_FALSE(IsDefault(set->left[k], HrtfDefault::kUnitImpulse)) << k;
        ASSERT_FALSE(IsDefault(set->right[k], HrtfDefault::kUnitImpulse)) << k;
    }
    const int16_t* nearEar = set->left[54];
    const int16_t* farEar = set->right[54];
    // The far ear's peak must come at least 6 taps after the near one's. Only the order and rough
    // size are checked, so small changes in the computed responses do not fail the test.
    EXPECT_GT(PeakTap(farEar), PeakTap(nearEar) + 5);
    EXPECT_GT(std::abs(nearEar[PeakTap(nearEar)]), 3 * std::abs(farEar[PeakTap(farEar)]));
    // Straight ahead both ears hear the same.
    for (int n = 0; n < HrtfSet::kAppliedTaps; ++n) ASSERT_EQ(set->left[0][n], set->right[0][n]);
}

}  // namespace
}  // namespace kelvora
