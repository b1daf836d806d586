/*
 * Checks two converters that write ".ctr" transcriptions. ConvertExportedTranscription reads rows
 * with original times and moves them onto the time line of a mapping tier, given directly or taken
 * from the global tiers. ConvertTranscriptionList reads a list of ".trn" files from one folder and
 * appends their entries to a single output. Both depend on global records and tiers, so each test
 * holds a BatchRecords object and works in a temporary folder.
 */
#include "batch/transcription_converters.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/batch_fixture.h"
#include "speechfiles/label_tier.h"
#include "support/split_text.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::BatchRecords;
using testing::TempFolder;

// A mapping tier of labels (orig_ti, orig_tf, ti).
LabelTier MappingTier(std::initializer_list<std::array<double, 3>> labels) {
    LabelTier tier;
    tier.Allocate(static_cast<int>(labels.size()) + 1);
    for (const auto& l : labels) {
        // nLabels is both the count and the next free slot, so it grows with each label stored.
        const int i = tier.nLabels++;
        tier.orig_ti[i] = l[0];
        tier.orig_tf[i] = l[1];
        tier.ti[i] = static_cast<float>(l[2]);
    }
    return tier;
}

class ConvertExportedTranscriptionTest : public ::testing::Test {
  protected:
    // The output is named after record 0's wavBase and written to the working folder, so the test
    // moves into its temporary folder. TearDown must move back before the members, and with them
    // that folder, are destroyed.
    void SetUp() override {
        saved = std::filesystem::current_path();
        std::filesystem::current_path(tmp.Path());
        myFeatExtr[0].wavBase = "rec";
    }
    void TearDown() override { std::filesystem::current_path(saved); }

    std::string Output() const { return TempFolder::Read(tmp / "rec-text.ctr"); }

    BatchRecords records;
    TempFolder tmp;
    std::filesystem::path saved;
    BatchJob job;
    // A time t inside a label maps to ti + (t - orig_ti). With these two labels 150.0 becomes 0 +
    // 50 = 50.000 and 205.0 becomes 10 + 5 = 15.000.
    const LabelTier tier = MappingTier({{100.0, 160.0, 0.0}, {200.0, 260.0, 10.0}});
};

TEST_F(ConvertExportedTranscriptionTest, TimesAreMappedThroughTheLabelsInOrder) {
    job.list = tmp.Write("talk-exported-data.txt",
                         "# exported\n"
                         "early\t99.0\tbefore\tthe first label\t99.5\n"
                         "\n"
                         "a-very-long-identifier\t150.0\thello\tworld\t151.5\tp\tq\tr\ts\n"
                         "blank\t\tno\ttimes\t\n"
                         "b\t205.0\tx\ty\t204.0\n"
                         "c\t261.0\tafter\tthe last label\t262.0\n"
                         "d\t210.0\tnever\treached\t211.0\n");
    // Rows before the first label or without times are skipped. Row c starts at 261.0, past the
    // last label's end at 260.0, and stops the job, so d is not written although 210.0 lies in the
    // second label. The result is still 0. Identifiers are cut to 15 characters.
    ASSERT_EQ(ConvertExportedTranscription(job, tier), 0);
    EXPECT_EQ(
        Output(),
        "rec\t50.000\t51.500\thello\ta-very-long-ide\t150.000\t151.500\t-1\t-1\tworld\t1.500\t-"
        "1\tp\tq\tr\ts\t\n"
        // An end before the start becomes start + 0.5.
        "rec\t15.000\t15.500\tx\tb\t205.000\t205.500\t-1\t-1\ty\t0.500\t-1\t\t\t\t\t\n");
}

// The start at 210.0 maps, but the end at 270.0 lies beyond 260.0. The row is dropped and so is
// the next one, which would have mapped.
TEST_F(ConvertExportedTranscriptionTest, AnEndPastTheLastLabelEndsTheJob) {
    job.list = tmp.Write("e.txt", "a\t210.0\tin\t\t270.0\nb\t220.0\tlater\t\t221.0\n");
    ASSERT_EQ(ConvertExportedTranscription(job, tier), 0);
    EXPECT_EQ(Output(), "");
}

TEST_F(ConvertExportedTranscriptionTest, TheCommandMapsThroughTheTierBehindThoseInUse) {
    job.list = tmp.Write("e.txt", "a\t150.0\tin\t\t151.0\n");
    // With one tier in use, index 1 is the first tier behind it, and the one-argument call maps
    // through that.
    nLabelTiers = 1;
    labelTiers[1] = tier;
    ASSERT_EQ(ConvertExportedTranscription(job), 0);
    EXPECT_EQ(Output(),
              "rec\t50.000\t51.000\tin\ta\t150.000\t151.000\t-1\t-1\t\t1.000\t-1\t\t\t\t\t\n");
    // With every tier in use there is none to map through: the output stays empty.
    nLabelTiers = kLabelTierCount;
    // The second run writes to the same name, so an empty file also shows that the row of the
    // first run is gone.
    ASSERT_EQ(ConvertExportedTranscription(job), 0);
    EXPECT_TRUE(std::filesystem::exists(tmp / "rec-text.ctr"));
    EXPECT_EQ(Output(), "");
}

TEST_F(ConvertExportedTranscriptionTest, AFileThatCannotBeOpenedWritesNothing) {
    job.list = tmp / "missing-exported-data.txt";
    EXPECT_EQ(ConvertExportedTranscription(job, tier), -1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "rec-text.ctr"));
}

// A ".trn" file of one entry per side.
std::string Trn(const std::string& left, const std::string& right) {
    // Each entry is a line with number, time span and side, followed by its text.
    return "header\n0001 00001.000-00002.000 L\n" + left + "\n0002 00003.000-00004.000 R\n" +
           right + "\n";
}

// The text1 column of the rows of a ".ctr" file after its header row.
std::vector<std::string> Texts(const std::string& ctr) {
    std::vector<std::string> texts;
    const std::vector<std::string> rows = testing::SplitText(ctr, '\n');
    // Row 0 is the header. A row with too few cells adds an empty text, so it shows up as a
    // mismatch instead of a read past the end.
    for (size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string> cells = testing::SplitText(rows[i], '\t');
        texts.push_back(cells.size() > 3 ? cells[3] : "");
    }
    return texts;
}

TEST(ConvertTranscriptionList, EveryFileIsAppendedLeftThenRightAndNoTierStaysInUse) {
    BatchRecords records;
    TempFolder tmp;
    tmp.Write("trs/one.trn", Trn("left1", "right1"));
    tmp.Write("trs/two.trn", Trn("left2", "right2"));
    BatchJob job;
    // The division binds tighter than the plus, so the first line is the full path of trs and the
    // file names follow. missing.trn stands in the middle to show that the files after it are
    // still converted.
    job.list = tmp.Write("mytrsfilelist.txt", tmp / "trs" + "\none.trn\nmissing.trn\ntwo.trn\n");
    nLabelTiers = 3;
    ASSERT_EQ(ConvertTranscriptionList(job), 0);
    const std::string ctr = TempFolder::Read(tmp / "mytrsfilelist.ctr");
    EXPECT_EQ(Texts(ctr), (std::vector<std::string>{"left1", "right1", "left2", "right2"}));
    // One header row, written when the output was created.
    ASSERT_NE(ctr.find("\ttext1\t"), std::string::npos);
    // The first and the last match are at the same place, so the header occurs once although two
    // files were appended.
    EXPECT_EQ(ctr.find("\ttext1\t"), ctr.rfind("\ttext1\t"));
    // The count of 3 set before the call must not survive, and the first tier must be empty again.
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(labelTiers[0].nLabels, 0);
}

TEST(ConvertTranscriptionList, AListThatCannotBeOpenedWritesNothing) {
    BatchRecords records;
    TempFolder tmp;
    BatchJob job;
    job.list = tmp / "trsfilelist.txt";
    EXPECT_EQ(ConvertTranscriptionList(job), -1);
    EXPECT_FALSE(std::filesystem::exists(tmp / "trsfilelist.ctr"));
}

}  // namespace
}  // namespace kelvora
