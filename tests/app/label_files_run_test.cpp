// The real executable opening a recording through "Open wave" and choosing
// its label file in the label dialog that follows, driven by a UI script.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/ui_codes.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

using testing::TempFolder;

class LabelFilesRun : public testing::VowelRecordingRun {};

TEST_F(LabelFilesRun, OpenWaveOffersTheRecordingsLabelFilesAndOpensTheChosenOne) {
    const std::string rec = T / "rec/";
    ASSERT_EQ(Run("wait-idle\nanswer file " + rec + "v-c01.wav\nanswer file " + rec +
                  "v-text.ctr\ncommand " + std::to_string(kIdOpenWave) +
                  "\nwait-idle\ndump dump.txt\nclose\n"),
              0)
        << Output();
    const std::string log = ScriptLog();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    const size_t label = log.find("name=\"v*.ctr\"");
    ASSERT_NE(label, std::string::npos) << log;
    const size_t line = log.rfind('\n', label) + 1;
    const std::string question = log.substr(line, log.find('\n', label) - line);
    EXPECT_NE(question.find("asked fileopen"), std::string::npos) << question;
    EXPECT_NE(question.find("filter=\"Label(*.ctr),(*.lab)|*.ctr;*.lab|All files(*,*)|*.*||\""),
              std::string::npos)
        << question;
    EXPECT_NE(question.find("answer=\"" + rec + "v-text.ctr\""), std::string::npos) << question;
    // Open wave closed the tier the start opened: the grid shows the file chosen.
    const std::string dump = TempFolder::Read(T / "dump.txt");
    auto cell = [&](int id) {
        const size_t at = dump.find("\n" + std::to_string(id) + "\t");
        if (at == std::string::npos) return std::string("(none)");
        const size_t end = dump.find('\n', at + 1);
        return dump.substr(dump.rfind('\t', end) + 1, end - dump.rfind('\t', end) - 1);
    };
    EXPECT_EQ(cell(2000), "sil") << dump;
    EXPECT_EQ(cell(2001), "a") << dump;
}

TEST_F(LabelFilesRun, ATierEmptiedAndSavedOnClosingHoldsTheHeaderRowAlone) {
    // The whole recording selected: one deletion takes every segment.
    T.Write("tmp/v-c01-workspace.txt", "v-c01\n0\t47999\t0\t47999\n");
    const std::string ctr = T / "rec/v-text.ctr";
    ASSERT_EQ(Run("wait-idle\nanswer yes\ncommand " + std::to_string(kIdDeleteSegment) +
                  "\ndump deleted.txt\nanswer yes\nanswer file " + ctr + "\ncommand " +
                  std::to_string(kIdCloseLabel) + "\nanswer file " + ctr + "\ncommand " +
                  std::to_string(kIdOpenLabel) + "\ndump reopened.txt\nclose\n"),
              0)
        << Output();
    const std::string log = ScriptLog();
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;
    EXPECT_NE(log.find("answer=\"" + ctr + "\""), std::string::npos) << log;  // saved there
    // The file holds what the tier showed: no segment, the header row only.
    const std::string saved = TempFolder::Read(ctr);
    EXPECT_NE(saved.find("\tti\ttf\ttext1\t"), std::string::npos) << saved;
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 1) << saved;
    EXPECT_EQ(saved.find("sil"), std::string::npos) << saved;
    // Before closing and after opening the file again, the grid shows no segment.
    for (const char* dump : {"deleted.txt", "reopened.txt"}) {
        const std::string text = TempFolder::Read(T / dump);
        EXPECT_EQ(testing::DumpedText(text, 2000), "") << dump << "\n" << text;
        EXPECT_EQ(text.find("\tsil\n"), std::string::npos) << dump << "\n" << text;
    }
}

}  // namespace
}  // namespace kelvora
