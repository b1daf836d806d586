/*
 * Runs the segment analysis over the labels of a tier and checks what comes back in the tier's
 * columns. ExtractSegmentFeatures turns label times into frames, fills r->prosody and copies the
 * measures into scaled integer columns, text columns and the lsti/lstf times.
 * ProcessLastSyllableTones reads one tier and writes times and shortened texts into a second one,
 * which must already have room for the labels. The last test saves a tier and reads it both
 * through the label reader and as plain text. Texts are CP932 bytes, so literals are converted
 * first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/segment/segment_analysis.h"
#include "analysis/segment_fixtures.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_tier.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::SegmentRecord;
using testing::SetF0;
using testing::SetUnvoiced;

// 3.0 s at 10 ms per frame, so a label that ends at 3.5 s lies past the signal.
constexpr int kSegmentFrames = 300;

// The literals are UTF-8 while tier texts are CP932. Inputs and expected texts both need the
// conversion, since the cutting rules count bytes.
std::string Sjis(const char* utf8) {
    return text::Utf8ToCp932(utf8);
}

// A tier of labels at the given times (s).
void MakeTier(LabelTier& tier, const std::vector<std::pair<float, float>>& times,
              double globaltime = 0.0) {
    tier.CreateNew("rec", "/labels/", globaltime, 20);
    // Inserting at the current count appends the label, so index i in the tests is entry i of the
    // list, even where its times are negative or reversed.
    for (auto [ti, tf] : times) tier.InsertLabel(ti, tf, tier.nLabels, "rec");
}

// Frames 10..69 on a fall of 0.3 semitones per frame; from frame 39 on only
// pairs of voiced frames, so that no window of three reliable frames exists in
// the second half of the part.
void MakeFallWithBrokenEnd(FeatExtr& r) {
    for (int k = 0; k < 60; ++k) {
        // k = 29 is frame 39; it and every third frame after it, 42, 45 and so on, lose their F0.
        if (k >= 29 && k % 3 == 2) {
            SetUnvoiced(r, 10 + k);
        } else {
            SetF0(r, 10 + k, 60.0 - 0.3 * k);
        }
    }
}

// 1.234 s falls into frame 123, written back as 1.23. The end at 2.0 s is frame 200, exclusive, so
// the last frame is 199 and lstf reads 1.99. Writing the measures does not mark the tier as
// modified.
TEST(ExtractSegmentFeatures, StartTimeBecomesAFrameAtTenMilliseconds) {
    auto r = SegmentRecord(kSegmentFrames);
    LabelTier tier;
    MakeTier(tier, {{1.234f, 2.0f}});
    ExtractSegmentFeatures(*r, tier);
    EXPECT_FLOAT_EQ(tier.lsti[0], 1.23f);  // the trimmed part starts at frame 123
    EXPECT_FLOAT_EQ(tier.lstf[0], 1.99f);
    EXPECT_EQ(tier.modified, 0);
}

// The text "kept" is planted once and must survive both calls: the first has no labels, the second
// has a label but f0candState 0. The label's columns then still hold the values they were created
// with.
TEST(ExtractSegmentFeatures, EmptyTierOrNoF0CandidatesChangeNothing) {
    auto r = SegmentRecord(kSegmentFrames);
    LabelTier empty;
    MakeTier(empty, {});
    r->prosody.tone_text = "kept";
    ExtractSegmentFeatures(*r, empty);
    EXPECT_EQ(r->prosody.tone_text, "kept");

    LabelTier tier;
    MakeTier(tier, {{0.5f, 1.0f}});
    r->options.f0candState = 0;
    ExtractSegmentFeatures(*r, tier);
    EXPECT_EQ(r->prosody.tone_text, "kept");
    EXPECT_EQ(tier.f0Features[0][F0Entry::f0_mean], -10000);
    EXPECT_TRUE(tier.stringColumns[0][kToneText].empty());
    EXPECT_FLOAT_EQ(tier.lsti[0], 0.5f);
}

// This label is analysed, unlike one outside the signal: its power maximum of 60 dB is stored as
// 6000 and its text columns are filled, although no F0 is found. A missing median reads -100, not
// -10000.
TEST(ExtractSegmentFeatures, LabelWithoutVoicedFramesGetsMissingStatistics) {
    auto r = SegmentRecord(kSegmentFrames);
    LabelTier tier;
    MakeTier(tier, {{0.5f, 1.0f}});
    ExtractSegmentFeatures(*r, tier);
    const auto& f = tier.f0Features[0];
    for (int e = F0Entry::f0_mean; e <= F0Entry::f0_std; ++e) EXPECT_EQ(f[e], -10000) << e;
    EXPECT_EQ(tier.vqFeatures[0][VqEntry::f1f3syn_mean], -10000);
    EXPECT_EQ(tier.vqFeatures[0][VqEntry::f1median], -100);
    EXPECT_EQ(tier.vqFeatures[0][VqEntry::power_max], 6000);
    EXPECT_EQ(f[F0Entry::f0avg1], -10000);
    EXPECT_EQ(tier.stringColumns[0][kToneText], "0;0;0");
    EXPECT_EQ(tier.stringColumns[0][kPredDur], "VL");
    EXPECT_EQ(tier.stringColumns[0][kPredSa], Sjis("？"));
}

TEST(ExtractSegmentFeatures, LabelsOutsideTheSignalGetMissingValues) {
    auto r = SegmentRecord(kSegmentFrames);
    for (int f = 0; f < kSegmentFrames; ++f) SetF0(*r, f, 50.0 + 0.01 * f);
    LabelTier tier;
    // An analysed label first, so that nothing of it may leak into the others.
    MakeTier(tier, {{0.5f, 1.0f}, {-1.0f, 1.0f}, {2.5f, 3.5f}, {1.5f, 1.2f}});
    tier.lsti[1] = 0.7f;
    tier.lstf[1] = 0.9f;
    ExtractSegmentFeatures(*r, tier);
    // Shows that the record does yield F0 for a valid label; without it, the checks for missing
    // values could pass on an analysis that measured nothing.
    ASSERT_NE(tier.f0Features[0][F0Entry::f0_mean], -10000);
    for (int i = 1; i < 4; ++i) {
        for (int e = 1; e <= 20; ++e) EXPECT_EQ(tier.f0Features[i][e], -10000) << i << " " << e;
        const auto& v = tier.vqFeatures[i];
        for (int e : {VqEntry::a1a3_mean, VqEntry::power_max, VqEntry::f1f3syn_mean,
                      VqEntry::breathpow_mean, VqEntry::power_mean, VqEntry::f0_peakpos,
                      VqEntry::f0_peakfall, VqEntry::h1a3r_mean}) {
            EXPECT_EQ(v[e], -10000) << i << " " << e;
        }
        // A count has no missing mark and reads 0.
        EXPECT_EQ(v[VqEntry::cnt_aspfrm], 0);
        EXPECT_EQ(v[VqEntry::f4median], -100);
        // Empty texts tell these labels from an analysed one without F0, which gets "0;0;0".
        for (const std::string& s : tier.stringColumns[i]) EXPECT_TRUE(s.empty()) << i;
    }
    // Not analysed: the label's own last syllable, rounded to 10 ms.
    EXPECT_FLOAT_EQ(tier.lsti[1], 0.7f);
    EXPECT_FLOAT_EQ(tier.lstf[1], 0.9f);
}

// The search for the lowest window finds no three reliable frames in a row and keeps its start
// value of 10000 semitones. In hundredths that is 1000000, beyond 16 bits, so the column holds
// 32767 instead of a wrapped number.
TEST(ExtractSegmentFeatures, SearchThatFindsNoMinimumSaturatesInItsColumn) {
    auto r = SegmentRecord(kSegmentFrames);
    MakeFallWithBrokenEnd(*r);
    LabelTier tier;
    MakeTier(tier, {{0.1f, 0.7f}});
    ExtractSegmentFeatures(*r, tier);
    const SegmentProsody& p = r->prosody;
    EXPECT_EQ(p.f0tgt2b, 10000.0f);  // kept in memory
    EXPECT_EQ(tier.f0Features[0][F0Entry::f0tgt2b], 32767);
    EXPECT_EQ(p.tone_text, "0;1;0");
    // Position 0 checks the beginning of the text and leaves the rest open.
    EXPECT_EQ(tier.stringColumns[0][kPredTone].find("RRs"), 0u);
}

// The nonempty results are the shortest tails of whole characters with at least five bytes, where
// a closing "？" or "）" is kept but not counted. Two kana are four bytes and give nothing, three
// are six, and "いーa" is exactly 2 + 2 + 1.
TEST(LastSyllableText, KeepsTheLastThreeCharactersOrFiveBytes) {
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"あいうえ", "いうえ"},
        {"あいうえ？", "いうえ？"},
        {"あいうえ）", "いうえ）"},
        {"あいう", "あいう"},
        {"あいーa", "いーa"},  // the trail byte of "ー" lies in the single-byte range
        {"abcdefg", "cdefg"},
        {"あい", ""},
        {"あ", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LastSyllableText(Sjis(c.utf8)), Sjis(c.expected)) << c.utf8;
    }
}

// The five labels take different paths: a full analysis, an empty text1, a missing start time, an
// empty text2, and two texts that are too short. The tier starts at 100 s, so the original times
// are 100 plus the new ones.
TEST(ProcessLastSyllableTones, FillsTheTargetWithTheLastSyllables) {
    auto r = SegmentRecord(kSegmentFrames);
    LabelTier current, target;
    MakeTier(current, {{0.5f, 1.0f}, {1.2f, 1.6f}, {-1.0f, 2.0f}, {2.0f, 2.5f}, {2.6f, 2.9f}},
             100.0);
    // Set after the insertion, because label 2 starts at -1 and its result must come from these
    // times.
    current.lsti[2] = 1.234f;
    current.lstf[2] = 1.5f;
    const char* text1[] = {"かきくけ", "", "さしすせ", "たちつてと", "な"};
    const char* text2[] = {"あいうえ？", "x", "あ", "", "あ"};
    for (int i = 0; i < 5; ++i) {
        current.text1[i] = Sjis(text1[i]);
        current.text2[i] = Sjis(text2[i]);
        current.labelColumns[i][3] = "L" + std::to_string(i);
    }
    target.CreateNew("rec", "", 0.0, 5);
    // The target's labels must exist before the call, which fills them by index and does not add
    // any.
    target.nLabels = 5;
    ProcessLastSyllableTones(*r, current, target);

    // Flat power, no nucleus: the part 51..98 with its onset one frame in.
    EXPECT_FLOAT_EQ(target.ti[0], 0.52f);
    EXPECT_FLOAT_EQ(target.tf[0], 0.98f);
    EXPECT_NEAR(target.orig_ti[0], 100.52, 1e-4);
    EXPECT_NEAR(target.orig_tf[0], 100.98, 1e-4);
    EXPECT_EQ(target.text2[0], Sjis("いうえ？"));
    EXPECT_EQ(target.labelColumns[0][3], "L0");
    EXPECT_EQ(target.filebase[0], "rec");
    // No first text: copies only, times as created.
    EXPECT_EQ(target.ti[1], -1.0f);
    EXPECT_TRUE(target.text2[1].empty());
    // No start time: the label's own last syllable rounded to 10 ms; text from text1.
    EXPECT_FLOAT_EQ(target.ti[2], 1.23f);
    EXPECT_FLOAT_EQ(target.tf[2], 1.5f);
    EXPECT_EQ(target.text2[2], Sjis("しすせ"));
    EXPECT_EQ(target.text2[3], Sjis("つてと"));  // empty text2: from text1
    EXPECT_TRUE(target.text2[4].empty());        // both too short
    EXPECT_EQ(target.text1[3], Sjis("たちつてと"));
}

// Label 0 would fit into the target, yet it is not written either: the size is checked for the
// whole tier before the first copy.
TEST(ProcessLastSyllableTones, WritesNothingIntoATargetTooSmall) {
    auto r = SegmentRecord(kSegmentFrames);
    LabelTier current, target;
    MakeTier(current, {{0.5f, 1.0f}, {1.2f, 1.6f}});
    current.text1[0] = current.text1[1] = "abcdefg";
    target.CreateNew("rec", "", 0.0, 1);
    target.nLabels = 1;
    ProcessLastSyllableTones(*r, current, target);
    EXPECT_TRUE(target.text1[0].empty());
    EXPECT_EQ(target.ti[0], -1.0f);
}

TEST(ProcessLastSyllableTones, LastTierHasNoTierAfterIt) {
    // The call without arguments works on the global tiers, so the index is put back and the tier
    // freed at the end for the tests that follow.
    int saved = curLabelTier;
    LabelTier& last = labelTiers[kLabelTierCount - 1];
    MakeTier(last, {{0.5f, 1.0f}});
    // Long enough to give a last syllable, so the unchanged time is not due to a text that is too
    // short.
    last.text1[0] = "abcdefg";
    curLabelTier = kLabelTierCount - 1;
    ProcessLastSyllableTones();
    EXPECT_FLOAT_EQ(last.ti[0], 0.5f);
    curLabelTier = saved;
    last.Free();
}

// Cells of a tab-separated line (the cell after the last tab dropped).
std::vector<std::string> Cells(const std::string& line) {
    // Empty cells between tabs are kept: "a", tab, tab, "b" gives three cells. Names and values
    // are matched by position, so dropping one would shift the rest.
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream in(line);
    while (std::getline(in, cell, '\t')) cells.push_back(cell);
    return cells;
}

std::string Format(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

TEST(ExtractSegmentFeatures, SavedTierKeepsItsColumnsAndWritesTheMeasures) {
    auto r = SegmentRecord(kSegmentFrames);
    for (int f = 40; f < 110; ++f) SetF0(*r, f, 55.0 - 0.05 * (f - 40));
    // Four frames with formant bins 20, 21, 22 and 23, an even number, so that the median shows
    // which of the two middle elements is taken.
    for (int f = 60; f < 64; ++f) {
        r->formant[0][f] = static_cast<int16_t>(20 + f - 60);
        r->formant[1][f] = 50;
        r->motionAux1[f] = 1;
        r->f1f3syn[f] = 250;
    }
    LabelTier tier;
    MakeTier(tier, {{0.4f, 1.1f}});
    tier.text1[0] = Sjis("はい");
    tier.text2[0] = "hai";
    tier.labelColumns[0][1] = "yes";
    ExtractSegmentFeatures(*r, tier);
    const SegmentProsody& p = r->prosody;

    testing::TempFolder tmp;
    std::string path = tmp.Path() + "out";
    ASSERT_EQ(tier.WriteCtrFile(path, 1, 0), 0);

    LabelTier back;
    ASSERT_EQ(back.ReadLabelFile(path, 0, 0.0), 0);
    ASSERT_EQ(back.nLabels, 1);
    EXPECT_EQ(back.filebase[0], "rec");
    EXPECT_FLOAT_EQ(back.ti[0], 0.4f);
    EXPECT_FLOAT_EQ(back.tf[0], 1.1f);
    EXPECT_EQ(back.text1[0], tier.text1[0]);
    EXPECT_EQ(back.text2[0], "hai");
    EXPECT_FLOAT_EQ(back.lsti[0], tier.lsti[0]);
    EXPECT_FLOAT_EQ(back.lstf[0], tier.lstf[0]);
    EXPECT_EQ(back.labelColumns[0][1], "yes");

    std::ifstream in(path);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    for (std::string* s : {&header, &row}) {
        // getline leaves the carriage return of a CRLF line end, which would stick to the last
        // cell.
        if (!s->empty() && s->back() == '\r') s->pop_back();
    }
    std::vector<std::string> names = Cells(header), cells = Cells(row);
    std::map<std::string, std::string> cell;
    // Starts at 1, so the first column is not looked up by name, and stops at the shorter line.
    for (size_t k = 1; k < names.size() && k < cells.size(); ++k) cell[names[k]] = cells[k];
    // Rounds to hundredths before printing, as the integer column does. Printing the float
    // directly could differ in the last digit.
    auto hundredths = [](float v) { return Format("%.2f", std::lround(v * 100.0) / 100.0); };
    EXPECT_EQ(cell["f0_mean"], hundredths(p.f0_mean));
    EXPECT_EQ(cell["f0_max"], "55.00");
    EXPECT_EQ(cell["power_max"], "60.00");
    EXPECT_EQ(cell["f0avg1"], hundredths(p.f0avg1));
    EXPECT_EQ(cell["f0slp1"], hundredths(p.f0slp1));
    EXPECT_EQ(cell["f1f3syn_mean"], Format("%.3f", std::lround(p.f1f3syn_mean * 1000.0) / 1000.0));
    EXPECT_EQ(cell["f0_peakpos"], Format("%.3f", p.f0_peakpos / 100.0));
    EXPECT_EQ(cell["cnt_aspfrm"], std::to_string(p.cnt_aspfrm));
    EXPECT_EQ(cell["pred_dur"], "EL");  // 70 frames
    EXPECT_EQ(cell["tone_text"], p.tone_text);
    EXPECT_EQ(cell["pred_sa"], p.pred_sa);
    // Formant bins to Hz: element 2 of bins 23, 22, 21, 20 is 21, x 16000 / 512.
    EXPECT_EQ(cell["f1median"], "656");
    // 50 x 31.25 is 1562.5, and the half is rounded up.
    EXPECT_EQ(cell["f2median"], "1563");
    EXPECT_EQ(cell["hnr_mean[0]"], "-100");
}

}  // namespace
}  // namespace kelvora
