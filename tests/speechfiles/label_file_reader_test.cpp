/*
 * Drives ReadLabelFile from a path on disk to a filled tier, checking its return codes: 0 for a
 * read, 1 for a path that cannot be opened, 2 for an extension it does not know. The file's
 * extension picks the reader, and the channel and recording start decide whether the tier is made
 * afresh, appended to or reread in place. Several tests put labels into the tier first, so that
 * what survives a call shows which of these paths it took.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "transcript_fixtures.h"

namespace kelvora {
namespace {

using testing::TempFolder;

const char kRows[] = "/labels/\tti\ttf\ttext1\t\r\nr\t1.5\t2.5\tone\t\r\nr\t3\t4\ttwo\t\r\n";

class LabelFileReader : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stamps in file names are read as local time, so the zone must be fixed before a test
        // compares them with an epoch value. In Tokyo time 1615770900 is 10:15:00 on 15 March
        // 2021; in another zone the offsets expected below would not hold.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
    }
    TempFolder tmp_;
};

// Opening comes before any change to the tier, so on return 1 the caller still has its old labels,
// names and modified mark.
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
    // The folder name has a dot too, so this also shows that base name and extension come from the
    // last path component.
    std::string path = tmp_.Write("set.v2/20210315-101500-000.CTR", kRows);
    LabelTier tier;
    tier.CreateNew("old", "", 0.0, 10);
    tier.InsertLabel(9, 10, 0, "old");
    tier.modified = 1;
    // With a recording start of 0.0 the stamp in the name shifts nothing: the second row keeps its
    // time of 3.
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
    // The stamp lies 30.25 s after the start, so the new first row begins at 1.5 + 30.25 = 31.75
    // and the last ends at 4 + 30.25 = 34.25. Labels already in the tier are not shifted.
    EXPECT_FLOAT_EQ(tier.ti[2], 31.75f);
    EXPECT_FLOAT_EQ(tier.tf[3], 34.25f);
    EXPECT_EQ(tier.ti[0], 1.5f);
    // A stamp at or before the start gives a fresh tier.
    ASSERT_EQ(tier.ReadLabelFile(first, 0, recordingStart), 0);
    EXPECT_EQ(tier.nLabels, 2);
    // One a minute earlier is shifted back; rows that then end before the start go.
    std::string earlier =
        tmp_.Write("20210315-101400-000.ctr", "r\t61.5\t62.5\tkept\t\r\nr\t1\t2\tgone\t\r\n");
    // The shift is -60 s: 61.5 becomes 1.5 and stays, while the row from 1 to 2 would end at -58
    // and is dropped.
    ASSERT_EQ(tier.ReadLabelFile(earlier, 0, recordingStart), 0);
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_FLOAT_EQ(tier.ti[0], 1.5f);
    EXPECT_EQ(tier.text1[0], "kept");
    // A stamp before 1970 is no stamp: a fresh tier, times as in the file.
    std::string old = tmp_.Write("19600101-000000-000.ctr", kRows);
    ASSERT_EQ(tier.ReadLabelFile(old, 0, recordingStart), 0);
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_FLOAT_EQ(tier.ti[0], 1.5f);
}

TEST_F(LabelFileReader, ExtensionsAreComparedExactly) {
    std::string path = tmp_.Write("rec.Ctr", kRows);
    LabelTier tier;
    tier.CreateNew("old", "", 0.0, 10);
    tier.InsertLabel(9, 10, 0, "old");
    // Return 2 comes after the tier has been renamed and emptied, so unlike return 1 it costs the
    // caller the old labels.
    ASSERT_EQ(tier.ReadLabelFile(path, 0, 0.0), 2);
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
    // Channel -1 skips the fresh setup: name, capacity of 10 and modified mark stay, yet the rows
    // replace the five labels instead of following them.
    ASSERT_EQ(tier.ReadLabelFile(path, -1, 0.0), 0);
    EXPECT_EQ(tier.baseName, "work-new");
    EXPECT_EQ(tier.capacity, 10);
    EXPECT_EQ(tier.modified, 1);
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.text1[1], "two");
}

}  // namespace
}  // namespace kelvora

namespace kelvora::testing {
namespace {

TEST(ReadLabelFile, ChoosesTheReaderByTheExactExtension) {
    struct Case {
        const char* name;
        const char* content;
        // Compared with speaker marks in the .txt and .trn contents; the other formats here are
        // read with 0.
        signed char channel;
        const char* firstText;
    };
    const Case cases[] = {
        {"a.txt", "x:T 1\nx:S L\nx:X あ\nx:T 2\nx:S L\nx:X い\n", 'L', "あ"},
        {"a.TXT", "x:T 1\nx:S R\nx:X あ\nx:T 2\nx:S R\nx:X い\n", 'R', "あ"},
        {"a.trs", "<Sync time=\"1\"/>\nあ\n", 0, "あ"},
        {"a.TRS", "<Sync time=\"1\"/>\nあ\n", 0, "あ"},
        {"a.stm", "r \"A\" 1 2 <o> あ\n", 0, "あ"},
        {"a.STM", "r \"A\" 1 2 <o> あ\n", 0, "あ"},
        {"a.lcf", "1 2 A: あ\n", 0, "あ"},
        {"a.LCF", "1 2 A: あ\n", 0, "あ"},
        {"a.lab", "1 2 あ\n", 0, "あ"},
        {"a.LAB", "1 2 あ\n", 0, "あ"},
        {"a.esp", "f 1 2 A あ\n", 0, "あ"},
        {"a.ESP", "f 1 2 A あ\n", 0, "あ"},
        {"a.ctr", "/d\tti\ttf\ttext1\t\nf\t1\t2\tあ\t\n", 0, "あ"},
        {"a.CTR", "/d\tti\ttf\ttext1\t\nf\t1\t2\tあ\t\n", 0, "あ"},
        {"a.trn", "h\n0001 00001.000-00002.000 L\nあ\n", 'L', "あ"},
        {"a.TRN", "h\n0001 00001.000-00002.000 L\nあ\n", 'L', "あ"},
        {"a.labs", "1 n-0 1 2 L あ\n", 0, "あ"},
        {"a.LABS", "1 n-0 1 2 L あ\n", 0, "あ"},
        {"a.seg", "#\n2 x あ\n", 0, "あ"},
        {"a.SEG", "#\n2 x あ\n", 0, "あ"},
        {"a.TextGrid", "intervals: size = 1\nxmin = 1\nxmax = 2\ntext = \"あ\"\n", 0, "あ"},
        {"a.textgrid", "intervals: size = 1\nxmin = 1\nxmax = 2\ntext = \"あ\"\n", 0, "あ"},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        LabelTier tier;
        ASSERT_EQ(ReadTranscript(tier, tmp, c.name, c.content, c.channel), 0) << c.name;
        ASSERT_GE(tier.nLabels, 1) << c.name;
        EXPECT_EQ(U(tier.text1[0]), c.firstText) << c.name;
        EXPECT_EQ(tier.capacity, 8000);
        EXPECT_FALSE(tier.file.IsOpen()) << c.name;
        std::string name = c.name;
        // Dropping the two characters "a." leaves the extension, whose case the tier must keep.
        EXPECT_EQ(tier.ext, name.substr(2)) << c.name;
    }
}

TEST(ReadLabelFile, AnExtensionInAnotherCaseIsNotALabelFile) {
    TempFolder tmp;
    // The content is valid .ctr text, so an empty tier shows that the name alone picks the reader.
    // All capitals do not help TextGrid, though they do for the other formats.
    for (const char* name : {"a.Ctr", "a.Lab", "a.Textgrid", "a.TEXTGRID", "a.doc", "noext"}) {
        LabelTier tier;
        tier.CreateNew("held", "", 0.0, 4);
        tier.InsertLabel(0, 1, 0, "held");
        EXPECT_EQ(ReadTranscript(tier, tmp, name, "/d\tti\ttf\ttext1\t\nf\t1\t2\tx\t\n"), 2)
            << name;
        EXPECT_EQ(tier.nLabels, 0) << name;  // prepared as a fresh tier, nothing read
        EXPECT_EQ(tier.capacity, 8000);
        EXPECT_FALSE(tier.file.IsOpen());
    }
}

}  // namespace
}  // namespace kelvora::testing
