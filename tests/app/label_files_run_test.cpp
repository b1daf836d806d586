// The real executable opening a recording through "Open wave" and choosing
// its label file in the label dialog that follows, driven by a UI script.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kelvora
