#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

const char kRows[] = "/labels/\tti\ttf\ttext1\t\r\nr\t1.5\t2.5\tone\t\r\nr\t3\t4\ttwo\t\r\n";

class LabelFileReader : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
    }
    TempFolder tmp_;
};

TEST_F(LabelFileReader, FileThatCannotBeOpenedLeavesTheTierAndReturnsOne) {
    LabelTier tier;
    tier.CreateNew("kept", "", 0.0, 10);
    tier.InsertLabel(1, 2, 0, "kept");
    tier.modified = 1;
    EXPECT_EQ(tier.ReadLabelFile(tmp_ / "missing.ctr", 0, 0.0), 1);
    EXPECT_EQ(tier.ReadLabelFile(tmp_.Path(), 0, 0.0), 1);  // a folder
    EXPECT_EQ(tier.nLabels, 1);
    EXPECT_EQ(tier.capacity, 10);
    EXPECT_EQ(tier.baseName, "kept-new");
    EXPECT_EQ(tier.modified, 1);
}

TEST_F(LabelFileReader, CtrFileIsReadIntoAFreshlyNamedTier) {
    std::string path = tmp_.Write("set.v2/20210315-101500-000.CTR", kRows);
    LabelTier tier;
    tier.CreateNew("old", "", 0.0, 10);
    tier.InsertLabel(9, 10, 0, "old");
    tier.modified = 1;
    ASSERT_EQ(tier.ReadLabelFile(path, 0, 0.0), 0);
    EXPECT_EQ(tier.baseName, "20210315-101500-000");
    EXPECT_EQ(tier.ext, "CTR");
    EXPECT_EQ(tier.capacity, 8000);
    EXPECT_EQ(tier.modified, 0);
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.text1[0], "one");
    EXPECT_EQ(tier.ti[1], 3.0f);
    EXPECT_FALSE(tier.file.IsOpen());
}

TEST_F(LabelFileReader, StampLaterThanTheRecordingStartAppendsAtTheOffset) {
    // The recording starts at 10:15:00; the label file at 10:15:30.250.
    const double recordingStart = 1615770900.0;
    std::string first = tmp_.Write("20210315-101500-000.ctr", kRows);
    std::string later = tmp_.Write("20210315-101530-250.ctr", kRows);
    LabelTier tier;
    ASSERT_EQ(tier.ReadLabelFile(first, 0, recordingStart), 0);
    ASSERT_EQ(tier.nLabels, 2);
    ASSERT_EQ(tier.ReadLabelFile(later, 0, recordingStart), 0);
    ASSERT_EQ(tier.nLabels, 4);
    EXPECT_EQ(tier.baseName, "20210315-101530-250");
    EXPECT_FLOAT_EQ(tier.ti[2], 31.75f);
    EXPECT_FLOAT_EQ(tier.tf[3], 34.25f);
    EXPECT_EQ(tier.ti[0], 1.5f);
    // A stamp at or before the start gives a fresh tier.
    ASSERT_EQ(tier.ReadLabelFile(first, 0, recordingStart), 0);
    EXPECT_EQ(tier.nLabels, 2);
    // One a minute earlier is shifted back; rows that then end before the start go.
    std::string earlier =
        tmp_.Write("20210315-101400-000.ctr", "r\t61.5\t62.5\tkept\t\r\nr\t1\t2\tgone\t\r\n");
    ASSERT_EQ(tier.ReadLabelFile(earlier, 0, recordingStart), 0);
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_FLOAT_EQ(tier.ti[0], 1.5f);
    EXPECT_EQ(tier.text1[0], "kept");
}

TEST_F(LabelFileReader, ExtensionsAreComparedExactly) {
    std::string path = tmp_.Write("rec.Ctr", kRows);
    LabelTier tier;
    tier.CreateNew("old", "", 0.0, 10);
    tier.InsertLabel(9, 10, 0, "old");
    ASSERT_EQ(tier.ReadLabelFile(path, 0, 0.0), 0);
    EXPECT_EQ(tier.ext, "Ctr");
    EXPECT_EQ(tier.baseName, "rec");
    EXPECT_EQ(tier.nLabels, 0);  // prepared, nothing read
    EXPECT_FALSE(tier.file.IsOpen());
}

TEST_F(LabelFileReader, NegativeChannelRereadsIntoTheTierAsItIs) {
    std::string path = tmp_.Write("backup.ctr", kRows);
    LabelTier tier;
    tier.CreateNew("work", "/labels/", 0.0, 10);
    tier.ext = "ctr";
    tier.modified = 1;
    for (int i = 0; i < 5; ++i) tier.InsertLabel(i, i + 1.0f, i, "work");
    ASSERT_EQ(tier.ReadLabelFile(path, -1, 0.0), 0);
    EXPECT_EQ(tier.baseName, "work-new");
    EXPECT_EQ(tier.capacity, 10);
    EXPECT_EQ(tier.modified, 1);
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.text1[1], "two");
}

}  // namespace
}  // namespace kelvora
