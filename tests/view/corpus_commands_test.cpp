// The corpus commands of the view: the utterance search with its settings and
// boxes, the speech-act arrangement, and "Count labels" opening and closing
// its pairs of tiers.
#include "view/commands/corpus_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/label_distribution.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;
using Kind = ui::Question::Kind;

// A ".ctr" row with text1, label2 and label4.
std::string CtrRow(const std::string& base, const std::string& ti, const std::string& tf,
                   const std::string& text1, const std::string& label2 = "",
                   const std::string& label4 = "") {
    return base + "\t" + ti + "\t" + tf + "\t" + text1 + std::string(10, '\t') + label2 + "\t\t" +
           label4 + "\t\n";
}

class CorpusCommandsTest : public testing::OpenWaveTest {
  protected:
    void Command(int id) { ASSERT_TRUE(view->Commands().Dispatch(id)) << id; }

    // A pair of label files of speaker FQZ in "labels/": a function label "sp+"
    // from 1 to 5 s, and in the second tier a label starting with it, one
    // inside (0.5 s, "nd") and one without text inside (0.25 s).
    void WritePair() {
        data_.Write("labels/FQZ-f.ctr", CtrRow("FQZ-f", "1.0", "5.0", "q", "sp+"));
        data_.Write("labels/FQZ-u.ctr", CtrRow("FQZ-u", "1.0", "2.0", "a", "", "nd") +
                                            CtrRow("FQZ-u", "2.0", "2.5", "a", "", "nd") +
                                            CtrRow("FQZ-u", "3.0", "3.25", ""));
    }
    std::string CountLabels(const std::string& listText) {
        const std::string list = data_.Write("count/pairs.txt", listText);
        fs::remove(data_ / "count/distribution.txt");
        responder.AnswerFile(list);
        Command(kIdCountLabels);
        return TempFolder::Read(data_ / "count/distribution.txt");
    }
};

TEST_F(CorpusCommandsTest, CountLabelsTotalsEachPairAndClosesEveryTier) {
    WritePair();
    const std::string folder = data_ / "labels";  // no separator: one is added
    const std::string first = CountLabels(folder + "\nFQZ-f.ctr FQZ-u.ctr\n");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(responder.Questions()[0].filter, "label list (*.txt)|*.TXT;|All files(*,*)|*.*||");
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(segListCount, 0);
    // "sp+" is column 1: the label starting with the function label is left out.
    EXPECT_NE(first.find("\ttotal\t0.500\t0.000\t"), std::string::npos) << first;
    EXPECT_NE(first.find("\tnd\t0.500\t"), std::string::npos) << first;
    EXPECT_NE(first.find("\tnon-utterance\t0.250\t"), std::string::npos) << first;

    // A second run gives the same file, also when its first pair is missing.
    EXPECT_EQ(CountLabels(folder + "\nFQZ-f.ctr FQZ-u.ctr\n"), first);
    EXPECT_EQ(
        CountLabels(folder + "\nnone.ctr FQZ-u.ctr\n\nFQZ-f.ctr FQZ-u.ctr\nFQZ-f.ctr none.ctr\n"),
        first);
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_EQ(frame->StatusText(ui::kPaneMessage), "3/3");
}

TEST_F(CorpusCommandsTest, CountLabelsOfAListMatchesTheTablesOfItsTiers) {
    WritePair();
    LabelDistribution tables;
    const std::string list = data_.Write("pairs.txt", data_ / "labels/\nFQZ-f.ctr FQZ-u.ctr\n");
    fs::current_path(data_.Path());
    ASSERT_EQ(CountLabelsOfList(*view, list, tables), 0);
    EXPECT_EQ(tables.counts[0][1][1], 1);
    EXPECT_EQ(tables.counts[0][1][kNonUtterance], 1);
    EXPECT_EQ(tables.counts[0][1][0], 1);
    EXPECT_EQ(CountLabelsOfList(*view, data_ / "none.txt", tables), -1);
}

TEST_F(CorpusCommandsTest, UtteranceSearchUsesItsSettingsAndShowsItsBoxes) {
    const std::string param = data_ / "param/";
    fs::create_directories(param);
    const std::string database = data_.Write("db.txt", "u1 s 0 hai\nu2 s 0 iie\n");
    Configure("[paramdir]\n" + param + "\n[utt search database]\n" + database +
              "\n[utt search wave dir]\n/corpus/wav/\n");
    data_.Write("work/tgtuttlist.txt", "$ha\n");
    fs::current_path(data_ / "work");
    responder.AnswerButton(ui::kIdOk);
    Command(kIdSearchUtterances);
    ASSERT_EQ(responder.Questions().size(), 1u);
    EXPECT_EQ(responder.Questions()[0].text, "utterance search finito!");
    EXPECT_EQ(TempFolder::Read(param + "list-$ha.txt"),
              "/corpus/wav/\nu1 s 0 hai\nnumber of utterances: 1\n");
    EXPECT_EQ(TempFolder::Read(param + "NUV-uttlist-rest-X.txt"), "/corpus/wav/\nu2 s 0 iie\n");

    // Without the setting the database is missing.
    Configure("[paramdir]\n" + param + "\n");
    responder.AnswerButton(ui::kIdOk);
    Command(kIdSearchUtterances);
    ASSERT_EQ(responder.Questions().size(), 2u);
    EXPECT_EQ(responder.Questions()[1].text, "can't open utt database file");
}

TEST_F(CorpusCommandsTest, PerceptualSaWritesTestoutAndLeavesTheDialogPath) {
    std::string row = "u\ts\t1\tx\t2";
    for (int k = 0; k < 16; ++k) row += k == 1 || k == 4 ? "\t2" : "\t1";
    const std::string table = data_.Write("sa/table.txt", "header\n" + row + "\n");
    dlgFilePath = "/before";
    responder.AnswerFile(table);
    Command(kIdArrangePerceptualSa);
    EXPECT_EQ(responder.Questions()[0].filter,
              "SA list file (*.txt)|*.txt;*.TXT|All files(*,*)|*.*||");
    EXPECT_EQ(dlgFilePath, "/before");
    // The dialog left the table's folder as the working folder.
    EXPECT_EQ(TempFolder::Read(data_ / "sa/testout.txt"), "ag,th\n");
}

}  // namespace
}  // namespace kelvora
