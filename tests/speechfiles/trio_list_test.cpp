/*
 * Checks how labels get speaker and listener names from a list of three-party conversations. A
 * label's absolute time is the stamp in the tier name plus its own times; the list line whose span
 * covers it supplies the names, and the channel number picks the speaker among them. Most tests go
 * the whole way, writing the list and a label file and reading that with ReadLabelFile; the last
 * two call the list and the name assignment directly. The list must be written before the labels
 * are read, because the names are filled in during reading.
 */
#include "speechfiles/trio_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/sys/program_dir.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::TempFolder;

// Labels read from channel recordings, with the list in a temporary program folder
// and the time zone pinned (stamps are local times).
class Participants : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both stamps, in the file name and in the list, are turned into times in the local zone;
        // tzset makes the C library take up the new value.
        setenv("TZ", "Asia/Tokyo", 1);
        tzset();
        // Makes config/ below the temporary folder the place where the list is looked up.
        sys::SetProgramDir(tmp_.Path());
    }
    void TearDown() override { sys::SetProgramDir(savedProgramDir_); }

    void WriteList(const std::string& text) {
        tmp_.Write("config/database-trio-wavlist.txt", text);
    }

    // Reads one ".ctr" file named `name` with the given rows.
    LabelTier Read(const std::string& name, const std::string& rows) {
        LabelTier tier;
        // The name matters as much as the rows: it carries the date, the start time and, in most
        // tests, the channel.
        std::string path = tmp_.Write("labels/" + name + ".ctr", rows);
        EXPECT_EQ(tier.ReadLabelFile(path, 0, 0.0), 0);
        return tier;
    }

    TempFolder tmp_;
    // Taken when the fixture is constructed, before SetUp replaces the folder, so that TearDown
    // can put it back.
    std::string savedProgramDir_ = sys::ProgramDir();
};

TEST_F(Participants, ChannelOfTheTierNameGivesSpeakerAndListeners) {
    WriteList("# date start end ch1 ch2 ch3\r\n\r\n20210315 100000 110000 A B C\r\n");
    // From 10:15:00 to the end of the conversation at 11:00:00 there are 2700 s, so the second row
    // runs over by one second and gets no names. Channel 2 makes B the speaker, and the listeners
    // go on from there, C and then A.
    LabelTier tier = Read("20210315-101500-000-c02",
                          "x\t1.0\t3.0\tshort\r\n"
                          "x\t0\t2701\tpasses eleven\r\n");
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.filebase[0], "20210315-101500-000-c02");
    EXPECT_EQ(tier.speaker[0], "B");
    EXPECT_EQ(tier.listener[0], "C/A");
    // 10:15:00 + 2701 s ends after 11:00:00.
    EXPECT_EQ(tier.speaker[1], "");
    EXPECT_EQ(tier.listener[1], "");
}

TEST_F(Participants, ListenersFollowTheChannelRound) {
    WriteList("20210315 090000 093000 P Q R\n20210315 100000 110000 A B\n");
    struct Case {
        const char* name;
        const char* speaker;
        const char* listener;
    };
    // Going round from channel 3 gives A and B as listeners even though the third name is missing.
    // The 09:15 cases must pick the first list line and the 10:15 cases the second.
    const Case cases[] = {
        {"20210315-101500-000-c01", "A", "B"},  // the third name is empty: no "/"
        {"20210315-101500-000-c03", "", "A/B"}, {"20210315-091500-000-c01", "P", "Q/R"},
        {"20210315-091500-000-c04", "", ""},  // no such channel
        {"20210315-241500-000-c01", "", ""},  // hours 24: no valid stamp
        {"20210315-081500-000-c01", "", ""},  // no conversation then
    };
    for (const Case& c : cases) {
        LabelTier tier = Read(c.name, "x\t1\t2\tt\r\n");
        ASSERT_EQ(tier.nLabels, 1) << c.name;
        EXPECT_EQ(tier.speaker[0], c.speaker) << c.name;
        EXPECT_EQ(tier.listener[0], c.listener) << c.name;
    }
}

TEST_F(Participants, FileBaseOfTheRowCanNameTheChannel) {
    WriteList("20210315 100000 110000 A B C\n");
    // The tier name has no channel here, so the first cell of the row is used. It needs two
    // digits: "c03" is channel 3, while "c3" names none.
    LabelTier tier = Read("20210315-101500-000", "rec-c03\t1\t2\tt\r\nrec-c3\t1\t2\tt\r\n");
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.speaker[0], "C");
    EXPECT_EQ(tier.listener[0], "A/B");
    EXPECT_EQ(tier.speaker[1], "");
}

TEST_F(Participants, MissingListGivesNoNames) {
    // WriteList is not called, so no list exists; reading the labels must still succeed.
    LabelTier tier = Read("20210315-101500-000-c02", "x\t1\t2\tt\r\n");
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_EQ(tier.speaker[0], "");
    EXPECT_EQ(tier.listener[0], "");
}

TEST_F(Participants, ListLinesWithoutValidStampsMatchNothing) {
    TrioList list;
    // The lines fail through a seven-digit date, a four-digit time and hour 24. They still take a
    // place in Conversations, so an index equals the line's position.
    WriteList(
        "2021031 100000 110000 A B C\n20210315 1000 110000 A B C\n"
        "20210315 100000 240000 A B C\n20210315 100000 110000 D E F\n");
    ASSERT_TRUE(list.Load(TrioListPath()));
    ASSERT_EQ(list.Conversations().size(), 4u);
    EXPECT_FALSE(list.Conversations()[0].valid);
    EXPECT_FALSE(list.Conversations()[1].valid);
    EXPECT_FALSE(list.Conversations()[2].valid);
    const TrioConversation* found = list.Find(list.Conversations()[3].start + 60, 10);
    ASSERT_NE(found, nullptr);
    // The third line has the same start but an invalid end; getting D and not A shows that it was
    // passed over.
    EXPECT_EQ(found->names[0], "D");
    EXPECT_EQ(list.Find(0.0, 1.0), nullptr);
}

TEST_F(Participants, LongNamesAreCutToTheFieldSize) {
    TrioConversation c;
    c.names = {std::string(100, 'a'), std::string(40, 'b'), std::string(40, 'c')};
    std::string speaker;
    std::string listener;
    AssignParticipants(c, 1, speaker, listener);
    EXPECT_EQ(speaker, std::string(63, 'a'));
    // The limit of 63 characters holds for the joined listeners as a whole: 40 + 1 for the slash +
    // 22.
    EXPECT_EQ(listener, std::string(40, 'b') + "/" + std::string(22, 'c'));
}

}  // namespace
}  // namespace kelvora
