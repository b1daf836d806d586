/*
 * Checks that changing the sampling rate of a label file rescales its times in the file itself. A
 * helper writes three labels, the conversion runs on the path alone, and a fresh tier reads the
 * result back. Refusals are checked by comparing the file's bytes before and after. One case fills
 * the global tier table first, because the conversion must not need a free entry there.
 */
#include "analysis/files/label_rate_conversion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

// Binary mode keeps the bytes as they are on disk, so comparing two results shows any change at
// all.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a ".ctr" file of three labels at `folder`/name and returns its path.
std::string WriteLabels(const std::string& folder, const std::string& name, int featureFlag) {
    auto tier = std::make_unique<LabelTier>();
    tier->CreateNew("utt", folder, 0.0, 16);
    tier->InsertLabel(0.5f, 1.25f, 0, "utt");
    tier->InsertLabel(2.0f, 2.75f, 1, "utt");
    tier->InsertLabel(3.0f, 4.5f, 2, "utt");
    tier->text1[1] = "ka";
    std::string path = folder + name;
    EXPECT_EQ(tier->WriteCtrFile(path, featureFlag, 0), 0);
    tier->Free();
    return path;
}

std::unique_ptr<LabelTier> ReadBack(const std::string& path) {
    auto tier = std::make_unique<LabelTier>();
    EXPECT_EQ(tier->ReadLabelFile(path, 'L', 0.0), 0);
    return tier;
}

TEST(LabelRateConversion, RateOfHalfTheRecordsDoublesEveryTimeAndKeepsTheTexts) {
    testing::TempFolder tmp;
    std::string path = WriteLabels(tmp.Path(), "a.ctr", 0);
    // Times scale by record rate over given rate, here 16000 / 8000 = 2, so the label 0.5 to 1.25
    // becomes 1.0 to 2.5.
    ASSERT_EQ(ChangeLabelSamplingRate(path, 8000, 16000.0f), 0);
    auto tier = ReadBack(path);
    ASSERT_EQ(tier->nLabels, 3);
    const float expected[3][2] = {{1.0f, 2.5f}, {4.0f, 5.5f}, {6.0f, 9.0f}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(tier->ti[i], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(tier->tf[i], expected[i][1]) << i;
        EXPECT_FLOAT_EQ(tier->lsti[i], expected[i][0]) << i;
        EXPECT_FLOAT_EQ(tier->lstf[i], expected[i][1]) << i;
    }
    EXPECT_EQ(tier->text1[1], "ka");
    tier->Free();
}

TEST(LabelRateConversion, RunsWithEveryTierInUseAndLeavesThemUntouched) {
    testing::TempFolder tmp;
    std::string path = WriteLabels(tmp.Path(), "b.ctr", 0);
    // The tier count is a global that other tests see too, so it is put back below, as is the
    // marker 7 in the last tier.
    int saved = nLabelTiers;
    nLabelTiers = kLabelTierCount;
    labelTiers[kLabelTierCount - 1].nLabels = 7;
    EXPECT_EQ(ChangeLabelSamplingRate(path, 32000, 16000.0f), 0);
    EXPECT_EQ(nLabelTiers, kLabelTierCount);
    EXPECT_EQ(labelTiers[kLabelTierCount - 1].nLabels, 7);
    labelTiers[kLabelTierCount - 1].nLabels = 0;
    nLabelTiers = saved;
    auto tier = ReadBack(path);
    // The factor is 16000 / 32000 = 0.5, which takes the last end time from 4.5 to 2.25.
    EXPECT_FLOAT_EQ(tier->tf[2], 2.25f);
    tier->Free();
}

TEST(LabelRateConversion, RefusedFilesStayUntouched) {
    testing::TempFolder tmp;
    // A file written with feature flag 1 is refused even though its labels equal those of the
    // plain file.
    std::string features = WriteLabels(tmp.Path(), "f.ctr", 1);
    std::string before = ReadAll(features);
    EXPECT_EQ(ChangeLabelSamplingRate(features, 8000, 16000.0f), -1);
    EXPECT_EQ(ReadAll(features), before);

    std::string plain = WriteLabels(tmp.Path(), "p.ctr", 0);
    before = ReadAll(plain);
    // A rate of 0 would be the divisor of the time factor, so it must be refused before anything
    // is written.
    EXPECT_EQ(ChangeLabelSamplingRate(plain, 0, 16000.0f), -1);
    EXPECT_EQ(ReadAll(plain), before);
    EXPECT_EQ(ChangeLabelSamplingRate(tmp.Path() + "missing.ctr", 8000, 16000.0f), -1);
}

}  // namespace
}  // namespace kelvora
