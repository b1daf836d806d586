/*
 * Checks the writers that turn a tier into a Transcriber file: whole labels, last syllables only,
 * or labels moved onto another time axis by a duration table. Each test starts from the same three
 * labels and compares the complete output with kHead, the expected body and kTail. In such a file
 * a text lasts until the next sync, so a pause needs a sync of its own, and the tests look closely
 * at what is written there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

const char kHead[] =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
    "<!DOCTYPE Trans SYSTEM \"trans-13.dtd\">\n"
    "<Trans scribe=\"(unknown)\" audio_filename=\"filename\" version=\"5\" "
    "version_date=\"021016\">\n"
    "<Episode>\n";
const char kTail[] = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";

// Labels 0.5-1.0 "はい", 1.0-2.0 "ええ", 3.0-4.0 "そう" with last syllables
// 0.8-1.0, 1.5-2.0, 3.5-3.9 and second texts "i", "e", "o".
LabelTier ThreeLabels() {
    // The labels are chosen so that the first two touch at 1.0 and the last two are a second
    // apart, which gives one case without a gap and one with.
    LabelTier t;
    t.CreateNew("talk", "", 0.0, 16);
    const float starts[] = {0.5f, 1.0f, 3.0f}, ends[] = {1.0f, 2.0f, 4.0f};
    const float lastStarts[] = {0.8f, 1.5f, 3.5f}, lastEnds[] = {1.0f, 2.0f, 3.9f};
    const char* texts[] = {"はい", "ええ", "そう"};
    const char* seconds[] = {"i", "e", "o"};
    for (int i = 0; i < 3; ++i) {
        t.InsertLabel(starts[i], ends[i], i, "talk");
        t.text1[i] = S(texts[i]);
        t.text2[i] = seconds[i];
    }
    for (int i = 0; i < 3; ++i) {
        t.lsti[i] = lastStarts[i];
        t.lstf[i] = lastEnds[i];
    }
    return t;
}

TEST(TrsWriter, WritesOneTurnWithGapsMarked) {
    TempFolder tmp;
    LabelTier t = ThreeLabels();
    // Given without an extension: the writer adds ".trs" and hands the completed path back through
    // the argument.
    std::string path = tmp / "out";
    ASSERT_EQ(t.WriteTrsFile(path), 0);
    EXPECT_EQ(path, tmp / "out.trs");
    EXPECT_EQ(t.ext, "trs");
    // Between 2.0 and 3.0 the gap gets a sync with the mark "＃". At 1.0 the labels touch, and the
    // one sync both ends the first and starts the second.
    std::string expected = std::string(kHead) +
                           "<Section type=\"report\" startTime=\"0\" endTime=\"4.0000\">\n"
                           "<Turn startTime=\"0.0\" endTime=\"4.0000\">\n"
                           "<Sync time=\"0.5000\"/>\nはい\n"
                           "<Sync time=\"1.0000\"/>\nええ\n"
                           "<Sync time=\"2.0000\"/>\n＃\n"
                           "<Sync time=\"3.0000\"/>\nそう\n" +
                           kTail;
    EXPECT_EQ(U(TempFolder::Read(path)), expected);
}

TEST(TrsWriter, LastSyllablesUseTheirOwnTimesAndSecondTexts) {
    TempFolder tmp;
    LabelTier t = ThreeLabels();
    // An extension that is already there is kept and also becomes the tier's ext.
    std::string path = tmp / "ls.xml";
    ASSERT_EQ(t.WriteTrsLastSyllables(path), 0);
    EXPECT_EQ(path, tmp / "ls.xml");
    EXPECT_EQ(t.ext, "xml");
    // Here a gap gets a sync with an empty line instead of the mark, as from 1.0 to 1.5. The turn
    // still ends at 4.0, the end of the last label, although its last syllable ends at 3.9.
    std::string expected = std::string(kHead) +
                           "<Section type=\"report\" startTime=\"0\" endTime=\"4.0000\">\n"
                           "<Turn startTime=\"0.0\" endTime=\"4.0000\">\n"
                           "<Sync time=\"0.8000\"/>\ni\n"
                           "<Sync time=\"1.0000\"/>\n\n"
                           "<Sync time=\"1.5000\"/>\ne\n"
                           "<Sync time=\"2.0000\"/>\n\n"
                           "<Sync time=\"3.5000\"/>\no\n" +
                           kTail;
    EXPECT_EQ(TempFolder::Read(path), expected);
}

TEST(TrsWriter, AFolderThatCannotBeWrittenGivesOne) {
    LabelTier t = ThreeLabels();
    std::string path = "/nonexistent-folder/x.trs";
    EXPECT_EQ(t.WriteTrsFile(path), 1);
}

// Runs in `folder` and returns to the previous working folder afterwards.
class InFolder {
  public:
    explicit InFolder(const std::string& folder) : saved_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Also runs when an ASSERT leaves the test early, so later tests don't start in the wrong
    // folder.
    ~InFolder() { std::filesystem::current_path(saved_); }

  private:
    std::filesystem::path saved_;
};

TEST(TrsWriter, DurationTableMapsLabelsOntoTheOutputTimeAxis) {
    TempFolder tmp;
    // Rows: flag, output offset, name, start and end on the tier's axis.
    tmp.Write("data/talk.dur", "1\t0.0\ta\t0.0\t1.5\n0\t10.0\tb\t2.5\t5.0\n");
    LabelTier t = ThreeLabels();
    t.baseName = "talk.np";
    // The output goes to the working folder and not next to the table. Being declared after tmp,
    // this object is destroyed first, so the folder is left before tmp goes away.
    InFolder in(tmp.Path());
    // The ".np" is cut from the base name, which leads to talk.dur and talk.trs. The second label
    // runs to 2.0 but row a ends at 1.5, so the gap mark comes at 1.5. The last label becomes
    // 10.5, and its end gives 12.5: 4.0 - 2.5 + 10 is 11.5, so the file's end comes from row b,
    // 5.0 - 2.5 + 10.
    ASSERT_EQ(t.WriteTrsFromDurTable(tmp / "data"), 0);
    EXPECT_EQ(t.baseName, "talk");
    // 0.5 lies in row a; 1.0 does too; 3.0 is past row a's end: row a is closed
    // (its flag is set) and the label goes on row b at 3.0 - 2.5 + 10.
    std::string expected = std::string(kHead) +
                           "<Section type=\"report\" startTime=\"0\" endTime=\"12.500\">\n"
                           "<Turn startTime=\"0.0\" endTime=\"12.5000\">\n"
                           "<Sync time=\"0.5000\"/>\nはい\n"
                           "<Sync time=\"1.0000\"/>\nええ\n"
                           "<Sync time=\"1.5000\"/>\n＃\n"
                           "<Sync time=\"10.5000\"/>\nそう\n" +
                           kTail;
    EXPECT_EQ(U(TempFolder::Read(tmp / "talk.trs")), expected);
}

TEST(TrsWriter, DurationTableOnlyForNpTiers) {
    TempFolder tmp;
    LabelTier t = ThreeLabels();
    // Without ".np" the call returns 0 although the folder holds no table, and the name stays as
    // it was. With ".np" a missing table gives 1.
    EXPECT_EQ(t.WriteTrsFromDurTable(tmp.Path()), 0);
    EXPECT_EQ(t.baseName, "talk-new");
    t.baseName = "talk.np";
    EXPECT_EQ(t.WriteTrsFromDurTable(tmp / "missing"), 1);
}

}  // namespace
}  // namespace kelvora::testing
