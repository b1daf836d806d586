// The real executable editing labels in the grid: clicking the text cells of
// two rows moves the selection to the second, a click on a label-list button
// writes its token into that segment, the temporary copy keeps the edit, and
// "Save Label" writes it; a label typed into a cell is stored on the key's
// release and Ctrl+Z takes it back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/ui_codes.h"
#include "speechfiles/label_tier.h"
#include "support/split_text.h"
#include "support/temp_folder.h"
#include "vowel_recording_fixture.h"

namespace kelvora {
namespace {

namespace fs = std::filesystem;
using testing::DumpedRect;
using testing::TempFolder;

// The label1 column of every row of a ".ctr" file, in order.
std::vector<std::string> Label1Column(const std::string& ctr) {
    std::vector<std::string> lines = testing::SplitText(ctr, '\n');
    std::vector<std::string> out;
    if (lines.empty()) return out;
    const std::vector<std::string> header = testing::SplitText(lines[0], '\t');
    // The header's cell count stands for "no label1 column": a row no longer than such a header
    // then gives an empty string.
    size_t column = header.size();
    for (size_t k = 0; k < header.size(); ++k) {
        if (header[k] == "label1") column = k;
    }
    for (size_t r = 1; r < lines.size(); ++r) {
        // A trailing newline can leave an empty last piece; taken as a row, it would add a label
        // and break the comparisons with the expected lists.
        if (lines[r].empty()) continue;
        std::vector<std::string> cells = testing::SplitText(lines[r], '\t');
        // A row too short to reach the column still adds an empty string, so later labels keep
        // their place in the result.
        out.push_back(column < cells.size() ? cells[column] : "");
    }
    return out;
}

// Files stay in the folder between calls of Run(), so a test can start the program once to learn
// where the cells are drawn and a second time to click them.
class LabelGridRun : public ::testing::Test {
  protected:
    void SetUp() override {
        exe = tmp / "kelvora";
        fs::copy_file(KELVORA_EXECUTABLE, exe);
        // The tempdir entry names the folder that TierCopy() searches, so the two must change
        // together. Path() already ends in a slash.
        tmp.Write("config/config-kelvora.txt", "[tempdir]\n" + tmp.Path() +
                                                   "T/tmp/\n[load parameters]\n0\n"
                                                   "[label list]\n1\n");
        // The only entry of the list: its token "ok" is what the first test expects in label1
        // after clicking the button.
        tmp.Write("config/labellist.txt", "ok\tok\tl1\n");
        fs::create_directories(tmp / "T/tmp");
        fs::create_directories(tmp / "D");
        D = tmp / "D/";
        // One second of sound, which the two labels below cover without a gap: 0 to 0.5 and 0.5 to
        // 1.0.
        const std::string cmd =
            "sox -n -r 16000 -b 16 '" + D + "x-c01.wav' synth 1 square 100 vol 0.5";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        LabelTier tier;
        tier.Allocate(10);
        tier.InsertLabel(0.0f, 0.5f, 0, "x-c01");
        tier.InsertLabel(0.5f, 1.0f, 1, "x-c01");
        // Run() passes only the wave; the tests rely on the program opening this label file with
        // it.
        std::string ctr = D + "x-text.ctr";
        ASSERT_EQ(tier.WriteCtrFile(ctr, 0, 0), 0);
    }

    int Run(const std::string& script) {
        tmp.Write("ui.txt", script);
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen KELVORA_AUDIO=null "
            "KELVORA_UI_SCRIPT='" +
            tmp.Path() + "ui.txt' '" + exe + "' '" + D + "x-c01.wav' >'" + tmp.Path() +
            "out.txt' 2>&1";
        const int raw = std::system(cmd.c_str());
        // The wait status has to be unpacked: on Linux an exit code of 3 comes back from system()
        // as 768. Whatever is no normal exit becomes -1, which also fails the tests' comparison
        // with 0.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Output() const { return TempFolder::Read(tmp / "out.txt"); }

    // The temporary copy of tier 0 that the last edit wrote.
    std::string TierCopy() const {
        for (const auto& entry : fs::directory_iterator(tmp / "T/tmp")) {
            const std::string name = entry.path().filename().string();
            // For example, "x-text-0-1.ctr" passes, while "x-text-0-1-backup.ctr" and a copy of
            // another tier do not.
            if (name.rfind("x-text-0-", 0) == 0 && name.size() > 4 &&
                name.compare(name.size() - 4, 4, ".ctr") == 0 &&
                name.find("-backup") == std::string::npos) {
                return TempFolder::Read(entry.path().string());
            }
        }
        // Without a match the text is empty and Label1Column() finds no rows in it, so the
        // comparison with two expected rows fails.
        return {};
    }

    TempFolder tmp;
    std::string exe;
    std::string D;
};

std::string ClickAtCentre(const gdi::Rect& r) {
    // Halves are rounded down: left 10 and width 21 give x = 20, still inside the cell.
    return "click " + std::to_string(r.left + r.Width() / 2) + " " +
           std::to_string(r.top + r.Height() / 2) + "\n";
}

TEST_F(LabelGridRun, AButtonClickedAfterTheSecondRowWritesItsTokenThere) {
    // This run only measures. The positions hold for the next run because it starts from the same
    // files.
    ASSERT_EQ(Run("dump dump.txt\nclose\n"), 0) << Output();
    const std::string dump = TempFolder::Read(tmp / "dump.txt");
    const gdi::Rect row0 = DumpedRect(dump, 2000);
    const gdi::Rect row1 = DumpedRect(dump, 2001);
    const gdi::Rect button = DumpedRect(dump, 6000);
    ASSERT_FALSE(row0.IsEmpty()) << dump;
    ASSERT_FALSE(row1.IsEmpty()) << dump;
    ASSERT_FALSE(button.IsEmpty()) << dump;

    // The order of the clicks is the point: if the second one did not move the selection, the
    // token would land in the first row and the result would be "ok", "". The file answer is
    // queued before the command that asks for it.
    const std::string script = "dump dump.txt\n" + ClickAtCentre(row0) + ClickAtCentre(row1) +
                               ClickAtCentre(button) + "answer file " + D + "out.ctr\ncommand " +
                               std::to_string(kIdSaveLabel) + "\nclose\n";
    ASSERT_EQ(Run(script), 0) << Output();
    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_NE(log.find("done\n"), std::string::npos) << log;
    // The save cleared the tier's mark: closing asks nothing.
    EXPECT_EQ(log.find("asked messagebox"), std::string::npos) << log;

    const std::vector<std::string> want = {"", "ok"};
    EXPECT_EQ(Label1Column(TempFolder::Read(D + "out.ctr")), want);
    EXPECT_EQ(Label1Column(TierCopy()), want);
}

TEST_F(LabelGridRun, ALabelTypedIntoACellIsSavedAndCtrlZTakesItBack) {
    ASSERT_EQ(Run("dump dump.txt\nclose\n"), 0) << Output();
    const std::string dump = TempFolder::Read(tmp / "dump.txt");
    const gdi::Rect text1 = DumpedRect(dump, 2000);
    const gdi::Rect label1 = DumpedRect(dump, 3000);
    ASSERT_FALSE(text1.IsEmpty()) << dump;
    ASSERT_FALSE(label1.IsEmpty()) << dump;

    const std::string save = std::to_string(kIdSaveLabel);
    // The tier is saved on both sides of the undo, to two names, so one run shows the typed state
    // and the undone one.
    const std::string script = "dump dump.txt\n" + ClickAtCentre(text1) + ClickAtCentre(label1) +
                               "type x\nanswer file " + D + "out1.ctr\ncommand " + save +
                               "\nkey ctrl+Z\nanswer file " + D + "out2.ctr\ncommand " + save +
                               "\nclose\n";
    ASSERT_EQ(Run(script), 0) << Output();
    const std::string log = TempFolder::Read(tmp / "ui.txt.log");
    EXPECT_NE(log.find("done\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("asked messagebox"), std::string::npos) << log;

    const std::vector<std::string> typed = {"x", ""};
    const std::vector<std::string> undone = {"", ""};
    EXPECT_EQ(Label1Column(TempFolder::Read(D + "out1.ctr")), typed);
    EXPECT_EQ(Label1Column(TempFolder::Read(D + "out2.ctr")), undone);
    // Both saves went to other names, so the file that was opened still has its empty labels.
    EXPECT_EQ(Label1Column(TempFolder::Read(D + "x-text.ctr")), undone);
}

}  // namespace
}  // namespace kelvora
