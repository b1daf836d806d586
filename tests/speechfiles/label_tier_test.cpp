/*
 * Checks that a label tier, which spreads one label over many parallel arrays, keeps those arrays
 * in step through allocation, insertion, deletion and copying, and that the path helpers split
 * names as expected. Stamp writes values derived from an id into a label and CarriesId later
 * compares them, so a column left behind by a shift shows up under its own name. Table-driven
 * cases cover the index limits, and a long random run compares the tier with a plain list of ids.
 */
#include "speechfiles/label_tier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kelvora {
namespace {

// Gives label `i` a value unique to `id` in every column.
void Stamp(LabelTier& tier, int i, int id) {
    std::string tag = "L" + std::to_string(id);
    tier.ti[i] = static_cast<float>(id);
    tier.tf[i] = static_cast<float>(id) + 0.5f;
    tier.orig_ti[i] = 1000.0 + id;
    tier.orig_tf[i] = 2000.0 + id;
    tier.lsti[i] = static_cast<float>(id) + 0.25f;
    tier.lstf[i] = static_cast<float>(id) + 0.375f;
    tier.speakerNo[i] = 100 + id;
    tier.speaker[i] = "spk" + tag;
    tier.listener[i] = "lis" + tag;
    tier.filebase[i] = "fb" + tag;
    tier.orig_filebase[i] = "ofb" + tag;
    tier.text1[i] = "t1" + tag;
    tier.text2[i] = "t2" + tag;
    for (int k = 0; k < kStringColumnCount; ++k) {
        tier.stringColumns[i][k] = "s" + std::to_string(k) + tag;
    }
    // Column 0 is not written here, but CarriesId compares it too, so in a stamped label it must
    // still equal what Allocate gives.
    for (int k = 1; k < kLabelColumnCount; ++k) {
        tier.labelColumns[i][k] = "c" + std::to_string(k) + tag;
    }
    for (int k = 0; k < kVqFeatureCount; ++k)
        tier.vqFeatures[i][k] = static_cast<int16_t>(id * 50 + k);
    for (int k = 0; k < kF0FeatureCount; ++k)
        tier.f0Features[i][k] = static_cast<int16_t>(-id * 30 - k);
}

// True when every column of label `i` carries the values of `id`. The last
// syllable is left out: insertion resets it on the preceding label.
::testing::AssertionResult CarriesId(const LabelTier& tier, int i, int id) {
    // The expected values come from Stamp itself, so a column added there is filled on both sides,
    // but it is checked only once a comparison is added below.
    LabelTier expected;
    expected.Allocate(1);
    Stamp(expected, 0, id);
    auto fail = [&](const char* what) {
        return ::testing::AssertionFailure() << "label " << i << " lost " << what << " of " << id;
    };
    // Exact comparison is sound here: small whole numbers and halves are held exactly in a float.
    if (tier.ti[i] != expected.ti[0] || tier.tf[i] != expected.tf[0]) return fail("times");
    if (tier.orig_ti[i] != expected.orig_ti[0] || tier.orig_tf[i] != expected.orig_tf[0]) {
        return fail("source times");
    }
    if (tier.speakerNo[i] != expected.speakerNo[0]) return fail("speakerNo");
    if (tier.speaker[i] != expected.speaker[0] || tier.listener[i] != expected.listener[0]) {
        return fail("participants");
    }
    if (tier.filebase[i] != expected.filebase[0] ||
        tier.orig_filebase[i] != expected.orig_filebase[0]) {
        return fail("file bases");
    }
    if (tier.text1[i] != expected.text1[0] || tier.text2[i] != expected.text2[0]) {
        return fail("texts");
    }
    if (tier.stringColumns[i] != expected.stringColumns[0]) return fail("string columns");
    if (tier.labelColumns[i] != expected.labelColumns[0]) return fail("label columns");
    if (tier.vqFeatures[i] != expected.vqFeatures[0]) return fail("vq features");
    if (tier.f0Features[i] != expected.f0Features[0]) return fail("f0 features");
    return ::testing::AssertionSuccess();
}

TEST(LabelTier, AllocateFillsEveryLabelWithUnsetValues) {
    LabelTier tier;
    tier.modified = 1;
    tier.Allocate(5);
    EXPECT_EQ(tier.capacity, 5);
    // Allocate clears the modified mark, so a caller that needs it must save it first.
    EXPECT_EQ(tier.modified, 0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(tier.ti[i], -1.0f);
        EXPECT_EQ(tier.lstf[i], -1.0f);
        EXPECT_EQ(tier.orig_tf[i], -1.0);
        EXPECT_EQ(tier.speakerNo[i], -1);
        EXPECT_EQ(tier.sortIndex[i], -1);
        EXPECT_TRUE(tier.text1[i].empty());
        EXPECT_EQ(tier.vqFeatures[i][7], -1);
        EXPECT_EQ(tier.f0Features[i][21], -1);
    }
}

TEST(LabelTier, AllocateReplacesWhatTheTierHeldAndKeepsCountWithinCapacity) {
    LabelTier tier;
    tier.Allocate(10);
    tier.nLabels = 8;
    tier.text1[3] = "old";
    tier.Allocate(4);
    EXPECT_EQ(tier.capacity, 4);
    // The count of 8 is clamped to the new capacity, not set to 0, so four labels still count
    // although their contents are unset. Index 3 fits both sizes, which shows that old text is
    // discarded even where it would fit.
    EXPECT_EQ(tier.nLabels, 4);
    EXPECT_EQ(tier.text1.size(), 4u);
    EXPECT_TRUE(tier.text1[3].empty());
}

TEST(LabelTier, FreeEmptiesTheTierButKeepsItsNames) {
    LabelTier tier;
    tier.CreateNew("rec", "/data/", 12.5, 10);
    tier.InsertLabel(1, 2, 0, "rec");
    tier.modified = 1;
    tier.Free();
    EXPECT_EQ(tier.nLabels, 0);
    EXPECT_EQ(tier.capacity, 0);
    EXPECT_TRUE(tier.ti.empty());
    EXPECT_EQ(tier.baseName, "rec-new");
    EXPECT_EQ(tier.labelFolder, "/data/");
    EXPECT_EQ(tier.globaltime, 12.5);
    // Unlike Allocate, Free leaves the modified mark as it was.
    EXPECT_EQ(tier.modified, 1);
}

TEST(LabelTier, InsertedLabelGetsItsDefaults) {
    LabelTier tier;
    tier.CreateNew("rec", "", 0.0, 10);
    tier.InsertLabel(1.5f, 2.5f, 0, std::string(300, 'f'));
    ASSERT_EQ(tier.nLabels, 1);
    EXPECT_EQ(tier.filebase[0].size(), kFileBaseMax);
    EXPECT_EQ(tier.ti[0], 1.5f);
    EXPECT_EQ(tier.tf[0], 2.5f);
    // A new label's last syllable spans the whole label until something narrows it.
    EXPECT_EQ(tier.lsti[0], 1.5f);
    EXPECT_EQ(tier.lstf[0], 2.5f);
    EXPECT_EQ(tier.speakerNo[0], 1);
    // Inserted labels hold -10000 in their features, whereas slots that Allocate has just filled
    // hold -1.
    EXPECT_EQ(tier.vqFeatures[0][0], -10000);
    EXPECT_EQ(tier.f0Features[0][21], -10000);
    EXPECT_TRUE(tier.orig_filebase[0].empty());
    // Inserting does not mark the tier as modified; that is left to the caller.
    EXPECT_EQ(tier.modified, 0);
}

struct InsertCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    const char* name;
    int capacity;
    int labelsBefore;
    int index;
    double globaltime;
    int expectedAt;  // -1: refused
    // -1.0 stands for source times left unset, as happens when globaltime is 0. Refused cases do
    // not look at it.
    double expectedOrigTi;
};

class InsertLabelCases : public ::testing::TestWithParam<InsertCase> {};

TEST_P(InsertLabelCases, PlacesOrRefusesTheLabel) {
    const InsertCase& c = GetParam();
    LabelTier tier;
    tier.CreateNew("rec", "", c.globaltime, c.capacity);
    for (int i = 0; i < c.labelsBefore; ++i) {
        // Labels are placed by hand rather than with InsertLabel, so the starting state does not
        // depend on the method under test.
        tier.nLabels = i + 1;
        Stamp(tier, i, i);
    }
    // CarriesId skips the last syllable, so this copy is needed to show that a refused insertion
    // did not reset one.
    LabelTier before = tier;
    tier.InsertLabel(2.0f, 3.0f, c.index, "new");
    if (c.expectedAt < 0) {
        EXPECT_EQ(tier.nLabels, c.labelsBefore);
        for (int i = 0; i < c.labelsBefore; ++i) {
            EXPECT_TRUE(CarriesId(tier, i, i));
            EXPECT_EQ(tier.lsti[i], before.lsti[i]);
        }
        return;
    }
    ASSERT_EQ(tier.nLabels, c.labelsBefore + 1);
    int at = c.expectedAt;
    EXPECT_EQ(tier.filebase[at], "new");
    EXPECT_EQ(tier.ti[at], 2.0f);
    EXPECT_EQ(tier.orig_ti[at], c.expectedOrigTi);
    // The new label lasts from 2 to 3, so its source end lies one second after its source start.
    EXPECT_EQ(tier.orig_tf[at], c.expectedOrigTi < 0 ? -1.0 : c.expectedOrigTi + 1.0);
    for (int i = 0; i < at; ++i) EXPECT_TRUE(CarriesId(tier, i, i));
    // Labels from the insertion point on move up by one, so slot i now holds what was stamped as i
    // - 1.
    for (int i = at + 1; i < tier.nLabels; ++i) EXPECT_TRUE(CarriesId(tier, i, i - 1));
    // With three labels and an append at 3, label 2 goes from a last syllable of 2.25 to 2.375
    // back to its own 2.0 to 2.5.
    if (at > 0) {
        // The label before the new one has its last syllable reset to itself.
        EXPECT_EQ(tier.lsti[at - 1], tier.ti[at - 1]);
        EXPECT_EQ(tier.lstf[at - 1], tier.tf[at - 1]);
    }
}

// The index is held against the capacity before it is brought down to the count: with 10 slots and
// 3 labels, 7 appends at 3, but 9 is refused although there is room. With globaltime 1000.5 a
// start of 2.0 gives a source start of 1002.5.
INSTANTIATE_TEST_SUITE_P(
    LabelTier, InsertLabelCases,
    ::testing::Values(InsertCase{"BeyondTheEndAppends", 10, 3, 7, 0.0, 3, -1.0},
                      InsertCase{"AtCapacityMinusOneIsRefused", 10, 3, 9, 0.0, -1, 0.0},
                      InsertCase{"AboveCapacityIsRefused", 10, 3, 12, 0.0, -1, 0.0},
                      InsertCase{"NegativeIndexIsRefused", 10, 3, -1, 0.0, -1, 0.0},
                      InsertCase{"IntoAFullTierIsRefused", 4, 4, 1, 0.0, -1, 0.0},
                      InsertCase{"AtOneResetsLabelZerosLastSyllable", 10, 2, 1, 0.0, 1, -1.0},
                      InsertCase{"AtZeroShiftsEveryLabel", 10, 3, 0, 0.0, 0, -1.0},
                      InsertCase{"GlobalTimeGivesSourceTimes", 10, 0, 0, 1000.5, 0, 1002.5},
                      InsertCase{"IntoEmptyTierAtZero", 10, 0, 0, 0.0, 0, -1.0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DeleteCase {
    const char* name;
    int labelsBefore;
    int index;
    // Ids of the labels left, in order; its size is also the expected count.
    std::vector<int> expectedIds;
};

class DeleteLabelCases : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(DeleteLabelCases, RemovesTheRightLabel) {
    const DeleteCase& c = GetParam();
    LabelTier tier;
    tier.Allocate(8);
    tier.nLabels = c.labelsBefore;
    for (int i = 0; i < c.labelsBefore; ++i) Stamp(tier, i, i);
    tier.DeleteLabel(c.index);
    ASSERT_EQ(tier.nLabels, static_cast<int>(c.expectedIds.size()));
    for (int i = 0; i < tier.nLabels; ++i) EXPECT_TRUE(CarriesId(tier, i, c.expectedIds[i]));
    EXPECT_EQ(tier.modified, 0);
}

// An index past the end is not refused as it is for insertion: 7 among three labels removes the
// last one. In the middle case, deleting 1 of four moves ids 2 and 3 into slots 1 and 2.
INSTANTIATE_TEST_SUITE_P(LabelTier, DeleteLabelCases,
                         ::testing::Values(DeleteCase{"OnlyLabelLeavesEmptyTier", 1, 0, {}},
                                           DeleteCase{"FromEmptyTierChangesNothing", 0, 0, {}},
                                           DeleteCase{"PastTheEndRemovesTheLast", 3, 7, {0, 1}},
                                           DeleteCase{
                                               "InTheMiddleMovesTheRestDown", 4, 1, {0, 2, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LabelTier, MixedInsertsAndDeletesKeepEveryColumnWithItsLabel) {
    LabelTier tier;
    tier.CreateNew("rec", "", 0.0, 40);
    std::vector<int> model;  // the id of each label, in order
    // A fixed seed repeats the same sequence of steps, so a failure can be reproduced.
    std::mt19937 random(1234);
    int nextId = 0;
    for (int step = 0; step < 400; ++step) {
        // Below 5 labels it inserts, from 5 to 34 it inserts about two times in three, and at 35
        // it deletes. The largest insertion index is therefore 34 + 2 = 36, under the refused 39
        // of a 40-slot tier, and a deletion finds at least five labels.
        bool insert = model.size() < 5 || (model.size() < 35 && random() % 3 != 0);
        if (insert) {
            int index = static_cast<int>(random() % (model.size() + 3));
            tier.InsertLabel(0, 0, index, "");
            // Mirrors the tier's own clamping, so that the stamp lands on the label just inserted
            // even when the index lay past the end.
            int at = std::min<int>(index, static_cast<int>(model.size()));
            Stamp(tier, at, nextId);
            model.insert(model.begin() + at, nextId++);
        } else {
            int index = static_cast<int>(random() % (model.size() + 2));
            tier.DeleteLabel(index);
            // The list needs the same clamp as DeleteLabel, as the index can be up to one past its
            // end.
            model.erase(model.begin() + std::min<int>(index, static_cast<int>(model.size()) - 1));
        }
        // Stops at the first step where the counts part, before later indexes refer to different
        // labels.
        ASSERT_EQ(tier.nLabels, static_cast<int>(model.size()));
    }
    for (int i = 0; i < tier.nLabels; ++i) EXPECT_TRUE(CarriesId(tier, i, model[i]));
}

TEST(LabelTier, CreateNewNamesAnEmptyTier) {
    LabelTier tier;
    tier.CreateNew("20210315-101500-000", "/labels/", 1615770900.0, 4000);
    EXPECT_EQ(tier.capacity, 4000);
    EXPECT_EQ(tier.nLabels, 0);
    EXPECT_EQ(tier.baseName, "20210315-101500-000-new");
    EXPECT_EQ(tier.labelFolder, "/labels/");
    EXPECT_EQ(tier.globaltime, 1615770900.0);
}

TEST(LabelTier, CopyOfATierHoldsNoOpenFile) {
    LabelTier tier;
    tier.file.Adopt(std::tmpfile());
    ASSERT_TRUE(tier.file.IsOpen());
    // The copy takes the labels but not the stream, which leaves a single owner to close it.
    LabelTier copy = tier;
    EXPECT_FALSE(copy.file.IsOpen());
    EXPECT_TRUE(tier.file.IsOpen());
}

struct ExtensionCase {
    const char* path;
    const char* extension;
};

TEST(LabelTier, GetFileExtensionTakesOnlyShortExtensionsOfTheFileName) {
    // The limit is seven characters with the dot: ".abcdef" passes, ".abcdefg" does not.
    // ".TextGrid" is too long as well, so an empty result does not prove that a name has no
    // extension. Dots in folder names are ignored for both kinds of separator.
    const ExtensionCase cases[] = {
        {"/data/v1.2/recording", ""},
        {"C:\\data.old\\recording", ""},
        {"/data/recording.", "."},
        {"/data/recording.abcdef", ".abcdef"},
        {"/data/recording.abcdefg", ""},
        {"/data/recording.TextGrid", ""},
        {"/data/recording.ctr", ".ctr"},
        {"recording.tar.gz", ".gz"},
        {"recording", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
}

TEST(LabelTier, GetBaseNameIsTheSameForThreeFormsOfAPath) {
    EXPECT_EQ(LabelTier::GetBaseName("/data/set.1/20210315-101500-000.ctr"), "20210315-101500-000");
    EXPECT_EQ(LabelTier::GetBaseName("C:\\data\\20210315-101500-000"), "20210315-101500-000");
    EXPECT_EQ(LabelTier::GetBaseName("20210315-101500-000.ctr"), "20210315-101500-000");
    EXPECT_EQ(LabelTier::GetBaseName("/d/" + std::string(600, 'a') + ".ctr").size(), kPathNameMax);
}

TEST(LabelTier, GetFolderOfPathCutsAfterTheLastSeparator) {
    std::string out;
    // The result is the index of the last separator, here 12, and the folder text keeps that
    // separator.
    EXPECT_EQ(GetFolderOfPath("/data/labels/a.ctr", out), 12);
    EXPECT_EQ(out, "/data/labels/");
    EXPECT_EQ(GetFolderOfPath("C:\\x\\a.ctr", out), 4);
    EXPECT_EQ(out, "C:\\x\\");
    EXPECT_EQ(GetFolderOfPath("a.ctr", out), 0);
    EXPECT_EQ(out, "a.ctr");
    // A separator at index 0 gives the same result as none: 0 with the whole path in out, so
    // callers cannot tell the two apart by the return value.
    EXPECT_EQ(GetFolderOfPath("/a.ctr", out), 0);
    EXPECT_EQ(out, "/a.ctr");
}

}  // namespace
}  // namespace kelvora
