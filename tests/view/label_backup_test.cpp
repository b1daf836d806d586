// The label editor's backup after each edit and its one-step undo, on tiers
// read from files the tests write, with the view's temporary folder in the
// test's own folder.
#include "view/labels/label_backup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/tracker/audio_tracker.h"
#include "paint/state/view_globals.h"
#include "platform/sys/files.h"
#include "speechfiles/label_tier.h"
#include "view/labels/label_file_commands.h"
#include "view/open_wave_fixture.h"
#include "view/window/main_config.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// Start, end and text1 of one label.
struct Label {
    float ti;
    float tf;
    std::string text;
    // Equality is exact, floats included. The times used here, such as 0.5, 1.25 and 2.75, are
    // exact in binary, so turning them into text and back brings in no rounding that would break a
    // comparison.
    friend bool operator==(const Label&, const Label&) = default;
};

// Copies the labels out, so the result is a snapshot that later edits and undos of the tier do not
// change. Only the first nLabels places are read, as the arrays may be allocated larger.
std::vector<Label> LabelsOf(const LabelTier& tier) {
    std::vector<Label> labels;
    for (int i = 0; i < tier.nLabels; ++i)
        labels.push_back({tier.ti[i], tier.tf[i], tier.text1[i]});
    return labels;
}

class LabelBackupTest : public testing::OpenWaveTest {
  protected:
    // Tier t read from a ".ctr" file `name`.ctr in the data folder holding `labels`.
    std::string ReadCtrTier(int t, const std::string& name, const std::vector<Label>& labels) {
        LabelTier source;
        // One place more than the labels need, so the size asked for is at least 1 even for an
        // empty list.
        source.Allocate(static_cast<int>(labels.size()) + 1);
        for (const Label& l : labels) {
            // Inserting at index nLabels appends. The insertion raises nLabels, so the new label
            // is at nLabels - 1 when its text is set.
            source.InsertLabel(l.ti, l.tf, source.nLabels, name);
            source.text1[source.nLabels - 1] = l.text;
        }
        source.labelFolder = data_.Path();
        std::string path = data_ / (name + ".ctr");
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function
        // returns a string.
        EXPECT_EQ(source.WriteCtrFile(path, 0, 0), 0);
        ReadTier(t, path);
        return path;
    }
    void ReadTier(int t, const std::string& path) {
        LabelTier& tier = labelTiers[t];
        // A failed ASSERT leaves only this helper, not the test that called it. The test goes on
        // with whatever the tier then holds.
        ASSERT_EQ(tier.ReadLabelFile(path, 0, 0.0), 0);
        tier.labelFolder = data_.Path();
        // The count only grows to cover place t: reading tier 1 after tier 0 makes it 2, and
        // reading tier 0 again would keep it at 2.
        nLabelTiers = std::max(nLabelTiers, t + 1);
    }
    // An edit of label 0's text1 in tier t, as the grid makes it.
    void EditText(int t, const std::string& text) {
        // The text changes before the backup call because the current copy is written from the
        // tier as it then stands. The flag has to be set for each edit, since a backup clears it
        // and does nothing while it is 0.
        labelTiers[t].text1[0] = text;
        view->backupPending = 1;
        BackupLabelTier(*view, t, 0, "text1");
    }
    static std::string Copy(const std::string& name, int t, const char* suffix) {
        return LabelCopyPath(name, t, suffix);
    }
};

TEST_F(LabelBackupTest, NothingIsWrittenWhileNoEditIsPending) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}});
    view->backupPending = 0;
    BackupLabelTier(*view, 0, 0, "text1");
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelCurrentSuffix)));
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelBackupSuffix)));
    EXPECT_EQ(labelTiers[0].modified, 0);
}

TEST_F(LabelBackupTest, FirstBackupIsTheOpenedFileByteForByteAndCurrentHoldsTheEdit) {
    // The path is kept so that the opened file's bytes can be compared with the backup.
    const std::string opened = ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}, {1.5f, 2.0f, "b"}});
    EditText(0, "edited");
    EXPECT_EQ(view->backupPending, 0);
    EXPECT_EQ(labelTiers[0].modified, 1);
    EXPECT_EQ(view->lastBackupPath, Copy("rec", 0, kLabelBackupSuffix));
    EXPECT_EQ(view->lastBackupTier, 0);
    // The tier in memory already says "edited" by now, so the state before the edit can only come
    // from the opened file.
    EXPECT_EQ(TempFolder::Read(Copy("rec", 0, kLabelBackupSuffix)), TempFolder::Read(opened));

    LabelTier current;
    // The copy is read into a separate tier and compared label by label, which tests what an undo
    // would get back and not the layout of the text.
    ASSERT_EQ(current.ReadLabelFile(Copy("rec", 0, kLabelCurrentSuffix), 0, 0.0), 0);
    EXPECT_EQ(LabelsOf(current), LabelsOf(labelTiers[0]));
}

TEST_F(LabelBackupTest, UndoRestoresTheFirstEditAndUndoAgainRedoesTheSecond) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}, {1.5f, 2.0f, "b"}});
    EditText(0, "one");
    const std::vector<Label> afterOne = LabelsOf(labelTiers[0]);
    // This makes three labels out of two, so undo has to bring back the count as well as the text.
    labelTiers[0].InsertLabel(3.0f, 4.0f, 2, "rec");  // the second edit adds a label too
    EditText(0, "two");
    const std::vector<Label> afterTwo = LabelsOf(labelTiers[0]);
    links->calls.clear();

    // Three undos in a row go to the first edit, to the second and to the first again: undo
    // exchanges two states and never goes back further than one step.
    for (const auto* expected : {&afterOne, &afterTwo, &afterOne}) {
        // Cleared each time so that the 1 expected below can only come from the undo itself.
        labelTiers[0].modified = 0;  // as after a save
        ASSERT_EQ(UndoLabelEdit(*view), 0);
        EXPECT_EQ(LabelsOf(labelTiers[0]), *expected);
        EXPECT_EQ(labelTiers[0].modified, 1);
        // The current file holds what the tier shows, the backup the other state.
        LabelTier current;
        ASSERT_EQ(current.ReadLabelFile(Copy("rec", 0, kLabelCurrentSuffix), 0, 0.0), 0);
        EXPECT_EQ(LabelsOf(current), *expected);
    }
    // The tier keeps the name of the opened file and does not take that of its copy in the
    // temporary folder, which has the tier index and run stamp in it.
    EXPECT_EQ(labelTiers[0].baseName, "rec");
    EXPECT_EQ(labelTiers[0].ext, "ctr");
    EXPECT_EQ(labelTiers[0].capacity, kReadTierCapacity);
    EXPECT_EQ(view->redrawAll, 1);
    // Each undo repaints the grid, then the panels.
    std::vector<std::string> kinds;
    // Keeps the first word of each recorded call. For a call without a space find returns npos,
    // and substr then takes the whole text.
    for (const std::string& call : links->calls) kinds.push_back(call.substr(0, call.find(' ')));
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"edit", "panels", "edit", "panels", "edit", "panels"}));
}

// Both tiers have a backup, and the one of tier 1 was made last. Undo therefore turns "second
// edited" back into "b" and leaves tier 0 with its edit.
TEST_F(LabelBackupTest, UndoActsOnTheTierBackedUpLast) {
    ReadCtrTier(0, "first", {{0.5f, 1.0f, "a"}});
    ReadCtrTier(1, "second", {{0.5f, 1.0f, "b"}});
    EditText(0, "first edited");
    EditText(1, "second edited");
    ASSERT_EQ(UndoLabelEdit(*view), 0);
    EXPECT_EQ(labelTiers[0].text1[0], "first edited");
    EXPECT_EQ(labelTiers[1].text1[0], "b");
    EXPECT_EQ(view->lastBackupTier, 1);
}

TEST_F(LabelBackupTest, ATierReadFromALabFileUndoesFromItsSecondEditOn) {
    const std::string lab = data_.Write("talk.lab", "0.5 1.25 first words\n1.5 2.75 second\n");
    ReadTier(0, lab);
    EditText(0, "edit one");
    const std::vector<Label> afterOne = LabelsOf(labelTiers[0]);
    // No ".ctr" file to copy at the first edit: nothing to undo yet.
    EXPECT_EQ(UndoLabelEdit(*view), -1);
    EXPECT_EQ(LabelsOf(labelTiers[0]), afterOne);

    // The first edit left a current copy holding "edit one", so this second edit has an earlier
    // state to go back to.
    EditText(0, "edit two");
    ASSERT_EQ(UndoLabelEdit(*view), 0);
    EXPECT_EQ(LabelsOf(labelTiers[0]), afterOne);
    // The extension stays that of the opened file, although the copies themselves end in ".ctr".
    EXPECT_EQ(labelTiers[0].ext, "lab");
    EXPECT_EQ(labelTiers[0].baseName, "talk");
}

TEST_F(LabelBackupTest, ADeletedBackupLeavesTierAndFilesAsTheyWere) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}});
    EditText(0, "one");
    EditText(0, "two");
    // Taken before the undo, to show below that a failed undo does not rewrite the current copy.
    const std::string current = TempFolder::Read(Copy("rec", 0, kLabelCurrentSuffix));
    ASSERT_TRUE(sys::DeleteFile(Copy("rec", 0, kLabelBackupSuffix)));
    links->calls.clear();
    EXPECT_EQ(UndoLabelEdit(*view), -1);
    EXPECT_EQ(labelTiers[0].text1[0], "two");
    EXPECT_EQ(TempFolder::Read(Copy("rec", 0, kLabelCurrentSuffix)), current);
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelBackupSuffix)));
    // No swap file either: the undo gives up before it starts to exchange the files, and without a
    // repaint.
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelSwapSuffix)));
    EXPECT_TRUE(links->calls.empty());
}

TEST_F(LabelBackupTest, ClosingTheTierRemovesBackupAndSwapAndKeepsTheCurrentFile) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}});
    EditText(0, "one");
    EditText(0, "two");
    // The swap file exists only after an undo, so one is needed here. The ASSERT below makes sure
    // that the later check for its removal has something to remove.
    ASSERT_EQ(UndoLabelEdit(*view), 0);
    ASSERT_TRUE(sys::FileExists(Copy("rec", 0, kLabelSwapSuffix)));
    curLabelTier = 0;
    // The undo leaves the tier modified, so closing asks whether to save. The answer must be
    // queued before the call.
    responder.AnswerButton(ui::kIdNo);  // do not save
    view->OnCloseLabel();
    EXPECT_EQ(nLabelTiers, 0);
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelBackupSuffix)));
    EXPECT_FALSE(sys::FileExists(Copy("rec", 0, kLabelSwapSuffix)));
    EXPECT_TRUE(sys::FileExists(Copy("rec", 0, kLabelCurrentSuffix)));
}

TEST_F(LabelBackupTest, ASlashInTheNameStaysInsideTheTemporaryFolder) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}});
    // Renamed only after the file is read, since "day/rec" as a file name would need a folder
    // "day" in the data folder.
    labelTiers[0].baseName = "day/rec";
    EditText(0, "one");
    // The slash turns into a single backslash, an ordinary character in a POSIX file name. The
    // copy is thus one file directly in the temporary folder, and no folder "day" is made.
    const std::string current = tempDir + "day\\rec-0-" + runStamp + ".ctr";
    EXPECT_TRUE(sys::IsRegularFile(current));
    EXPECT_EQ(view->lastBackupPath, tempDir + "day\\rec-0-" + runStamp + "-backup.ctr");
    EXPECT_FALSE(sys::FileExists(tempDir + "day"));
}

TEST_F(LabelBackupTest, TheBackupCarriesTheRecordingsGlobalTimeWhileTheTrackerHasOne) {
    ReadCtrTier(0, "rec", {{0.5f, 1.0f, "a"}});
    // A quarter of a second is exact in a double of this size, so the equality check below needs
    // no tolerance.
    globalStartTime = 1600000000.25;
    myAudioTracker->recordingStartTime = 0;
    EditText(0, "one");
    EXPECT_EQ(labelTiers[0].globaltime, 0.0);

    // A start time other than 0 switches the global time on. The value comes from globalStartTime,
    // with its fraction, and not from the tracker's whole seconds.
    myAudioTracker->recordingStartTime = 1600000000;
    EditText(0, "two");
    EXPECT_EQ(labelTiers[0].globaltime, 1600000000.25);
    EXPECT_NE(
        TempFolder::Read(Copy("rec", 0, kLabelCurrentSuffix)).find("#globaltime\t1600000000.25"),
        std::string::npos);
}

}  // namespace
}  // namespace kelvora
