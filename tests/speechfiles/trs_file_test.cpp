/*
 * Checks the reader of Transcriber's ".trs" files, which takes them line by line and turns each
 * sync line with its text into a label. A label's end isn't known when it starts, so it is filled
 * in later by the next sync or by the end of the turn. The cases cover normal turns, turns without
 * a sync and damaged input.
 */
#include <gtest/gtest.h>

#include "label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "transcript_fixtures.h"

namespace kelvora::testing {
namespace {

// The second label must end at its own turn's end, 4.5, and not at the next turn's start, 5, or
// its sync, 5.5. One sync line ends in CRLF and must read the same.
const char kTranscriber[] =
    "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
    "<Trans audio_filename=\"a\">\n"
    "<Section type=\"report\" startTime=\"0\" endTime=\"9\">\n"
    "<Turn startTime=\"0\" endTime=\"4.5\">\n"
    "<Sync time=\"0.5\"/>\n"
    "<Who nb=\"1\"/>\n"
    "はい\n"
    "<Sync time=\"1.25\"/>\r\n"
    "そうです\r\n"
    "</Turn>\n"
    "<Turn startTime=\"5\" endTime=\"8\">\n"
    "<Sync time=\"5.5\"/>\n"
    "＃\n"
    "</Turn>\n"
    "</Section>\n";

TEST(TrsFile, SyncLinesStartLabelsThatEndAtTheNextSyncOrTheTurnEnd) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "talk.trs", kTranscriber), 0);
    ASSERT_EQ(Texts(tier), (TextList{"はい", "そうです", "＃"}));
    const float starts[] = {0.5f, 1.25f, 5.5f};
    const float ends[] = {1.25f, 4.5f, 8.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(tier.ti[i], starts[i]);
        EXPECT_FLOAT_EQ(tier.tf[i], ends[i]);
        EXPECT_DOUBLE_EQ(tier.orig_ti[i], starts[i]);
        EXPECT_DOUBLE_EQ(tier.orig_tf[i], ends[i]);
        EXPECT_EQ(tier.filebase[i], "talk");
        EXPECT_EQ(tier.orig_filebase[i], "talk");
        EXPECT_EQ(tier.speakerNo[i], 1);
        // The format has no times for last syllables, so the field holds -1.
        EXPECT_EQ(tier.lsti[i], -1);
    }
}

// The first two closing tags come while no label is open, so there is nothing to end. The sync
// after them has neither a later sync nor a turn end.
TEST(TrsFile, ATurnClosedBeforeAnySyncEndsNoLabel) {
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(ReadTranscript(tier, tmp, "t.TRS",
                             "</Turn>\n<Turn startTime=\"0\" endTime=\"2\">\n</Turn>\n"
                             "<Sync time=\"1\"/>\nあ\n"),
              0);
    ASSERT_EQ(Texts(tier), (TextList{"あ"}));
    EXPECT_EQ(tier.tf[0], -1);  // never ended
}

TEST(TrsFile, CorruptFilesReadSafely) {
    ExpectReadsSafely(S(kTranscriber), [](LabelTier& t) { t.ReadTrsFile(); });
}

}  // namespace
}  // namespace kelvora::testing
