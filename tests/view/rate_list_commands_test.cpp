/*
 * Reads lists that hold a rate, a folder and file names, and runs the two commands that apply such
 * a list to files on disk. A test writes the files and the list into a data folder, hands the list
 * to the scripted file dialog and then routes the command, so the answer must be queued before the
 * command runs. Results are checked by reading the files back: rate fields in wave headers, times
 * in label files, and unchanged bytes elsewhere.
 */
#include "view/commands/rate_list_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis/record/feat_extr.h"
#include "base/ui_codes.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/responder.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"
#include "support/wave_bytes.h"
#include "view/open_wave_fixture.h"

namespace kelvora {
namespace {

using testing::FmtChunk;
using testing::Le32;
using testing::OpenWaveTest;
using testing::TempFolder;

TEST(ReadRateList, RateFolderAndNamesWholeLines) {
    TempFolder tmp;
    // Longer than a typical fixed line buffer, to show that a name is not cut or split.
    const std::string longName(600, 'n');
    struct Case {
        std::string text;
        int rate;
        std::string folder;
        std::vector<std::string> files;
    } cases[] = {
        {"22050\nD/\nw.wav\n\nr.raw\n", 22050, "D/", {"w.wav", "r.raw"}},
        {"8000 Hz\r\nD\\\r\n\r\na b.wav\r\n", 8000, "D\\", {"a b.wav"}},
        {"rate\nD\nx", 17415, "D/", {"x"}},
        {"  -5\n\n" + longName + "\n", -5, "/", {longName}},
        {"16000\n", 16000, "", {}},
    };
    // The rate is the number that starts the first line, so "8000 Hz" gives 8000, while a line
    // without one gives 17415. A folder line gets a slash unless it ends in a slash or backslash,
    // so an empty line gives "/", but a missing one leaves the folder empty. Blank name lines are
    // skipped.
    for (const Case& c : cases) {
        RateList list;
        ASSERT_TRUE(ReadRateList(tmp.Write("list.txt", c.text), list)) << c.text;
        EXPECT_EQ(list.rate, c.rate) << c.text;
        EXPECT_EQ(list.folder, c.folder) << c.text;
        EXPECT_EQ(list.files, c.files) << c.text;
    }
    RateList list;
    EXPECT_FALSE(ReadRateList(tmp / "missing.txt", list));
}

class RateListTest : public OpenWaveTest {
  protected:
    // Runs a rate command with the list `text` written in the data folder.
    void Run(int id, const std::string& text) {
        responder.AnswerFile(data_.Write("list.txt", text));
        // A failed ASSERT leaves only this helper, so the calling test goes on to its own checks.
        ASSERT_TRUE(frame->RouteCommand(id));
    }
    // The byte positions where two files differ (their sizes must match).
    static std::vector<size_t> Differences(const std::string& a, const std::string& b) {
        // A size mismatch is reported but does not stop the comparison, which then covers the
        // shorter length.
        EXPECT_EQ(a.size(), b.size());
        std::vector<size_t> at;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) at.push_back(i);
        return at;
    }
};

TEST_F(RateListTest, WaveHeadersTakeTheRateAndNothingElseChanges) {
    const std::string w = Sox("w.wav", "synth 0.1 sine 300");
    const std::string wBefore = TempFolder::Read(w);
    std::string raw;
    // Bytes without a RIFF header: the command has to leave such a file as it is.
    for (int i = 0; i < 400; ++i) raw += static_cast<char>(i * 37 + 11);
    const std::string r = data_.Write("r.raw", raw);
    // A chunk before "fmt " that holds the text "fmt " itself.
    const std::string samples(64, '\x11');
    // The RIFF size adds up "WAVE" (4), the LIST chunk (20), the format chunk (24) and the data
    // chunk (8 + 64). A plain search for "fmt " would stop at byte 20, inside LIST, while the real
    // chunk starts at 32.
    const std::string c =
        data_.Write("c.wav", "RIFF" + Le32(4 + 20 + 24 + 8 + 64) + "WAVE" + "LIST" + Le32(12) +
                                 "fmt xxxxxxxx" + FmtChunk(2, 16000) + "data" + Le32(64) + samples);
    const std::string cBefore = TempFolder::Read(c);

    Run(kIdChangeWavSamplingFrequency,
        "22050\n" + data_.Path() + "\nw.wav\n\nr.raw\nc.wav\nmissing.wav\n");
    // The missing file in the list raises no message of its own.
    EXPECT_EQ(responder.Questions().size(), 1u);  // the list dialog alone

    const std::string wAfter = TempFolder::Read(w);
    const std::vector<size_t> changed = Differences(wBefore, wAfter);
    ASSERT_FALSE(changed.empty());
    // Bytes 24 to 31 hold the sample rate and the byte rate; for 16-bit mono the latter is 22050 *
    // 2 = 44100.
    EXPECT_GE(changed.front(), 24u);
    EXPECT_LE(changed.back(), 31u);
    EXPECT_EQ(wAfter.substr(24, 8), Le32(22050) + Le32(44100));
    EXPECT_EQ(TempFolder::Read(r), raw);

    const std::string cAfter = TempFolder::Read(c);
    const size_t fmt = 12 + 8 + 12;  // after the LIST chunk
    ASSERT_EQ(cAfter.substr(fmt, 4), "fmt ");
    for (size_t at : Differences(cBefore, cAfter)) {
        // The rate starts 12 bytes into the chunk, after its 8-byte header, the format tag and the
        // channel count; the byte rate ends at 20.
        EXPECT_GE(at, fmt + 12);
        EXPECT_LT(at, fmt + 20);
    }
    EXPECT_EQ(cAfter.substr(fmt + 12, 8), Le32(22050) + Le32(88200));  // block align 4
}

TEST_F(RateListTest, AnUnreadableListOrARateOfZeroChangesNoFile) {
    const std::string w = Sox("w.wav", "synth 0.1 sine 300");
    const std::string before = TempFolder::Read(w);
    // The list goes between the dialog and its reading.
    const std::string list = data_.Write("gone.txt", "22050\n" + data_.Path() + "\nw.wav\n");
    // The hook runs when the dialog is recorded, so the chosen list is already gone when the
    // command opens it.
    responder.SetRecordHook([&](const ui::Question& q) {
        if (q.kind == ui::Question::Kind::kFileOpen) std::filesystem::remove(list);
    });
    responder.AnswerFile(list);
    ASSERT_TRUE(frame->RouteCommand(kIdChangeWavSamplingFrequency));
    // The hook refers to a local variable of this test, so it is removed before the responder can
    // outlive it.
    responder.SetRecordHook({});
    EXPECT_EQ(responder.Questions().back().text, list);

    Run(kIdChangeWavSamplingFrequency, "0\n" + data_.Path() + "\nw.wav\n");
    EXPECT_EQ(responder.Questions().back().kind, ui::Question::Kind::kMessageBox);
    EXPECT_EQ(TempFolder::Read(w), before);
}

TEST_F(RateListTest, LabelTimesAreRescaledFromTheListsRateToRecordZeros) {
    LabelTier tier;
    tier.Allocate(4);
    tier.InsertLabel(1.0f, 1.5f, 0, "l");
    std::string ctr = data_ / "l.ctr";
    ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    SetAnalysisGeometry(myFeatExtr[0], 16000.0f);

    Run(kIdChangeLabSamplingFrequency, "8000\n" + data_.Path() + "\nl.ctr\nmissing.ctr\n");
    LabelTier back;
    ASSERT_EQ(back.ReadLabelFile(ctr, 0, 0.0), 0);
    ASSERT_EQ(back.nLabels, 1);
    // Times grow by the record's rate over the list's rate, 16000 / 8000 = 2, so 1.0 to 1.5 s
    // becomes 2.0 to 3.0 s.
    EXPECT_FLOAT_EQ(back.ti[0], 2.0f);
    EXPECT_FLOAT_EQ(back.tf[0], 3.0f);
    // The shared path ends at the last name in the list, so the command went on to the missing
    // file after l.ctr.
    EXPECT_EQ(dlgFilePath, data_ / "missing.ctr");
}

}  // namespace
}  // namespace kelvora
