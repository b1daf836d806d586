/*
 * Tests how LabelTier reads and writes its tab-separated label files, from single cells up to
 * damaged files and files in other encodings. Writer tests fill a tier, write it to a temporary
 * folder and either read it back into a second tier or split the raw bytes with FileLines and
 * SplitCells, which do not use the code under test. Reader tests go the other way, from bytes made
 * by hand to a tier. A tier holds its texts as Shift_JIS bytes, so many cases turn on two-byte
 * characters: a second byte that looks like ASCII, or a lead byte with a tab after it. Writing
 * also cleans the texts of the tier itself, so a comparison has to use the tier as it is after the
 * write.
 */
#include "speechfiles/ctr_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/sys/program_dir.h"
#include "platform/text/japanese_text.h"
#include "speechfiles/label_file_robustness.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/label_tier_checks.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::MemoryStream;
using testing::Mutate;
using testing::TempFolder;

// Lines joined with the "\r\n" the format writes.
std::string CrLfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Cuts the text at each separator and keeps empty parts: "a,b," split at "," gives "a", "b" and
// "", and an empty text gives one empty part. The separator must not be empty, since the search
// would then find it at the same place for ever.
std::vector<std::string> SplitOn(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
}

// The cells of a row, split at tabs; a lead byte takes the byte after it
// along unless that is a tab, as every reader of the format splits them.
std::vector<std::string> SplitCells(const std::string& line) {
    // Starting with one cell means that an empty line has one empty cell and that a row ending in
    // a tab has an empty cell after it. Tests that count cells rely on this.
    std::vector<std::string> cells(1);
    for (size_t pos = 0; pos < line.size(); ++pos) {
        unsigned char c = static_cast<unsigned char>(line[pos]);
        // Bytes 80 to 9F and E0 to FF open a two-byte character. A0 to DF lie between them and are
        // characters of one byte, so they must not take their neighbour along.
        bool lead = (c >= 0x80 && c <= 0x9F) || c >= 0xE0;
        if (lead && pos + 1 < line.size() && line[pos + 1] != '\t') {
            cells.back() += line.substr(pos, 2);
            ++pos;
        } else if (c == '\t') {
            cells.emplace_back();
        } else {
            cells.back() += line[pos];
        }
    }
    return cells;
}

// The lines of a written file, which must all end in "\r\n".
std::vector<std::string> FileLines(const std::string& path) {
    std::string text = TempFolder::Read(path);
    // This has to be an EXPECT: the ASSERT macros return without a value and so work only in
    // functions that return void.
    EXPECT_TRUE(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n");
    std::vector<std::string> lines = SplitOn(text, "\r\n");
    lines.pop_back();  // after the last line end
    return lines;
}

// Reads a file through the tier's open file, as the label-file entry point does.
void ReadInto(LabelTier& tier, const std::string& path, double offset) {
    // A failed ASSERT leaves only this helper, not the test that called it. The last check holds
    // the reader to closing the file itself once it is done.
    ASSERT_TRUE(tier.file.Open(path));
    tier.ReadCtrFile(offset);
    EXPECT_FALSE(tier.file.IsOpen());
}

// ---------------------------------------------------------------------------
// Cell readers

TEST(CtrCells, TabFieldReadsUpToTheSeparatorAndReturnsThePositionAfterIt) {
    // The old content shows that a read replaces the string and does not append to it. The reads
    // begin at 0, 3, 6 and 7, and the last one returns 9, the length of the line.
    std::string out = "stale";
    std::string line = "ab\tcd\t\tef";
    size_t pos = ReadTabField(line, 0, out);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(pos, 3u);
    pos = ReadTabField(line, pos, out);
    EXPECT_EQ(out, "cd");
    pos = ReadTabField(line, pos, out);
    EXPECT_EQ(out, "");
    pos = ReadTabField(line, pos, out);
    EXPECT_EQ(out, "ef");
    EXPECT_EQ(pos, line.size());
    // A start beyond the end of the line comes back unchanged with an empty cell, so a caller can
    // go on asking for the missing columns of a short row.
    EXPECT_EQ(ReadTabField(line, 20, out), 20u);
    EXPECT_EQ(out, "");
}

TEST(CtrCells, SecondByteOfADoubleByteCharacterIsNeverASeparator) {
    std::string out;
    // "表" is 95 5C: its second byte is no character of its own.
    const std::string hyou = text::Utf8ToCp932("表");
    std::string line = "a" + hyou + "\tc";
    size_t pos = ReadTabField(line, 0, out);
    EXPECT_EQ(out, "a" + hyou);
    ReadTabField(line, pos, out);
    EXPECT_EQ(out, "c");
    // A lead byte never takes a tab as its second byte: the cell ends there.
    line = "a\x82\tb\tc";
    pos = ReadTabField(line, 0, out);
    EXPECT_EQ(out, "a\x82");
    pos = ReadTabField(line, pos, out);
    EXPECT_EQ(out, "b");
    ReadTabField(line, pos, out);
    EXPECT_EQ(out, "c");
    // A lead byte that ends the line is one byte.
    ReadTabField("xy\x82", 0, out);
    EXPECT_EQ(out, "xy\x82");
    // ... and so is one that ends the given length.
    ReadShortTabField("xy\x82\tz", 0, out, 3);
    EXPECT_EQ(out, "xy\x82");
}

// A normal cell keeps at most 1535 bytes and a short one 255. The position returned still lies
// after the separator in the line, 301 for a cell of 300 bytes, because otherwise the rest of a
// long cell would be read as the next column.
TEST(CtrCells, LongCellsAreCutWhileTheScanGoesOnToTheSeparator) {
    std::string out;
    std::string line = std::string(2000, 't') + "\tnext";
    size_t pos = ReadTabField(line, 0, out);
    EXPECT_EQ(out, std::string(1535, 't'));
    ReadTabField(line, pos, out);
    EXPECT_EQ(out, "next");

    line = std::string(300, 'l') + "\tnext";
    pos = ReadShortTabField(line, 0, out, line.size());
    EXPECT_EQ(out, std::string(255, 'l'));
    EXPECT_EQ(pos, 301u);

    // A double-byte character that does not fit whole is left out.
    std::string kanji = text::Utf8ToCp932("表");
    line = std::string(254, 'a') + kanji + "\tz";
    pos = ReadShortTabField(line, 0, out, line.size());
    // 254 bytes plus a character of two would make 256, one over the limit. The whole character is
    // left out, since half of it would leave a lone lead byte at the end. The position is 254 + 2
    // + 1 = 257.
    EXPECT_EQ(out, std::string(254, 'a'));
    EXPECT_EQ(pos, 257u);
}

// The words "-egg", "-headset" and "_headset" go only from the end of the cell, and one of each
// can go in turn: "rec01-headset-egg" becomes "rec01". A cell that is nothing but such a word
// stays, so the name never becomes empty.
TEST(CtrCells, FilebaseLosesTheChannelWords) {
    struct Case {
        const char* cell;
        const char* filebase;
    };
    const Case cases[] = {
        {"rec01-egg\tx", "rec01"},         {"rec01_headset\tx", "rec01"},
        {"rec01-headset-egg\tx", "rec01"}, {"-egg\tx", "-egg"},  // not longer than 4 bytes
        {"-headset\tx", "-headset"},                             // not longer than 8 bytes
        {"eggs-egg2\tx", "eggs-egg2"},
    };
    for (const Case& c : cases) {
        std::string out;
        std::string line = c.cell;
        // The position counts the cell as it stands in the line, before anything is stripped: 10
        // for "rec01-egg", not 6.
        EXPECT_EQ(ReadFilebaseField(line, out, line.size()), line.find('\t') + 1);
        EXPECT_EQ(out, c.filebase) << c.cell;
    }
    std::string out;
    std::string line = std::string(300, 'f') + "\t1";
    EXPECT_EQ(ReadFilebaseField(line, out, line.size()), 301u);
    EXPECT_EQ(out.size(), 255u);
}

// ---------------------------------------------------------------------------
// Writing and reading back

LabelTier MakeWrittenTier() {
    // Builds three labels with the bytes that are hardest to write: a second byte of 5C, lead
    // bytes followed by a tab, and columns left unset. The times are sums of powers of two with at
    // most four decimals, so they pass through "%.4f" and back without loss and can be compared
    // with ==. The labels run from 0.5 to 1.0, 1.25 to 1.75 and 3.0 to 3.5, which gives pauses of
    // 0.25 and 1.25.
    LabelTier tier;
    tier.CreateNew("rec", "/data/labels.v2/", 0.0, 20);
    const float starts[] = {0.5f, 1.25f, 3.0f};
    for (int i = 0; i < 3; ++i)
        tier.InsertLabel(starts[i], starts[i] + 0.5f, i, "rec-" + std::to_string(i));
    std::string hyou = text::Utf8ToCp932("表");  // second byte 0x5C
    EXPECT_EQ(hyou, "\x95\x5c");
    tier.text1[0] = hyou + text::Utf8ToCp932("現です");
    tier.text2[0] = "a\x82\x09z";  // a lead byte followed by 0x09
    tier.text1[1] = "plain";
    tier.text2[1] = hyou;
    tier.text1[2] = "x\x82\x09";
    tier.orig_filebase[1] = "source";
    tier.orig_ti[1] = 100.25;
    tier.orig_tf[1] = 101.5;
    tier.lsti[2] = 3.125f;
    tier.lstf[2] = 3.375f;
    for (int i = 0; i < 3; ++i) {
        // The label columns count from 1, like the header names label1 to label5; entry 0 stays
        // empty.
        for (int k = 1; k <= 5; ++k)
            tier.labelColumns[i][k] = "L" + std::to_string(i) + std::to_string(k);
    }
    tier.labelColumns[1][3] = hyou + "\x81\x09";
    tier.speaker[0] = "A";
    tier.listener[0] = "B/C";
    return tier;
}

// Compares the columns that the reader takes from a file. `written` must already have been through
// WriteCtrFile, which removes tabs, line ends and broken characters from the tier. Speaker and
// listener are left out because the reader does not take them from the file.
void ExpectReadColumnsEqual(const LabelTier& read, const LabelTier& written) {
    // This stops the helper on a different count, so that the loop does not index labels that were
    // not read.
    ASSERT_EQ(read.nLabels, written.nLabels);
    for (int i = 0; i < written.nLabels; ++i) {
        SCOPED_TRACE("label " + std::to_string(i));
        EXPECT_EQ(read.filebase[i], written.filebase[i]);
        EXPECT_EQ(read.ti[i], written.ti[i]);
        EXPECT_EQ(read.tf[i], written.tf[i]);
        EXPECT_EQ(read.text1[i], written.text1[i]);
        EXPECT_EQ(read.orig_filebase[i], written.orig_filebase[i]);
        EXPECT_EQ(read.orig_ti[i], written.orig_ti[i]);
        EXPECT_EQ(read.orig_tf[i], written.orig_tf[i]);
        EXPECT_EQ(read.lsti[i], written.lsti[i]);
        EXPECT_EQ(read.lstf[i], written.lstf[i]);
        EXPECT_EQ(read.text2[i], written.text2[i]);
        for (int k = 1; k <= 5; ++k) EXPECT_EQ(read.labelColumns[i][k], written.labelColumns[i][k]);
    }
}

TEST(CtrFile, WrittenColumnsComeBackEqual) {
    TempFolder tmp;
    for (int features : {0, 1}) {
        // Each pass needs a new tier, because the write before it has changed the texts.
        LabelTier tier = MakeWrittenTier();
        tier.globaltime = 1615770900.5;
        // The name has no ending; WriteCtrFile adds ".ctr" to this very string, which is why the
        // read below finds the file under it.
        std::string path = tmp / ("rec" + std::to_string(features));
        ASSERT_EQ(tier.WriteCtrFile(path, features, 0), 0);
        LabelTier read;
        ASSERT_EQ(read.ReadLabelFile(path, 0, 0.0), 0);
        ExpectReadColumnsEqual(read, tier);
        EXPECT_EQ(read.globaltime, 0.0);  // "#globaltime" is not read back
        EXPECT_EQ(read.speakerNo[0], 1);
        EXPECT_TRUE(read.speaker[0].empty());
    }
}

TEST(CtrFile, ATierOfManyLabelsIsWrittenWhole) {
    // Far more rows than the writer gathers before each write.
    TempFolder tmp;
    LabelTier tier;
    tier.CreateNew("big", tmp.Path(), 0.0, 3000);
    for (int i = 0; i < 2500; ++i) {
        tier.InsertLabel(0.5f * i, 0.5f * i + 0.25f, i, "big");
        // Each text has its own letter and number, such as 100 times "b" and then "27" for row 27,
        // so a row lost, repeated or torn between two writes shows. The texts alone come to more
        // than 250,000 bytes.
        tier.text1[i] = std::string(100, static_cast<char>('a' + i % 26)) + std::to_string(i);
    }
    std::string path = tmp / "big";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    LabelTier read;
    ASSERT_EQ(read.ReadLabelFile(path, 0, 0.0), 0);
    ExpectReadColumnsEqual(read, tier);
}

TEST(CtrFile, TextWithATabIsWrittenWithoutItOneCellPerColumn) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    tier.text1[1] = "tab\there\r\n";
    tier.labelColumns[2][1] = "lab\tel";
    std::string path = tmp / "tabs.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 1, 0), 0);
    // The write has removed the tab and the line end from the tier as well, so what is in memory
    // agrees with what is in the file.
    EXPECT_EQ(tier.text1[1], "tabhere");
    EXPECT_EQ(tier.labelColumns[2][1], "label");
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(SplitCells(lines[0]).size(), 82u);  // the header ends without a tab
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> cells = SplitCells(lines[i]);
        EXPECT_EQ(cells.size(), 83u) << i;  // 82 cells, each followed by a tab
        EXPECT_EQ(cells.back(), "");
    }
    EXPECT_EQ(SplitCells(lines[2])[3], "tabhere");
    LabelTier read;
    ASSERT_EQ(read.ReadLabelFile(path, 0, 0.0), 0);
    ExpectReadColumnsEqual(read, tier);
}

// A reader of the format joins a lead byte with the byte after it, so a lone one at the end of a
// cell could pull in the separator and shift the columns behind it. The writer drops it, and the
// cells that follow the two damaged ones must still be in their places.
TEST(CtrFile, TextEndingInALoneLeadByteDoesNotMergeCells) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    tier.text1[0] = "end\x82";
    tier.filebase[1] = "base\xe0";
    std::string path = tmp / "lone.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    LabelTier read;
    ASSERT_EQ(read.ReadLabelFile(path, 0, 0.0), 0);
    ASSERT_EQ(read.nLabels, 3);
    EXPECT_EQ(read.text1[0], "end");
    EXPECT_EQ(read.filebase[1], "base");
    EXPECT_EQ(read.ti[1], tier.ti[1]);
    EXPECT_EQ(read.orig_filebase[0], tier.orig_filebase[0]);
    EXPECT_EQ(read.text2[0], tier.text2[0]);
}

TEST(CtrFile, CleanTextColumnsHoldTheLexicalText) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    tier.text1[0] = text::Utf8ToCp932("＜笑＞はい、(F えー)\t");
    tier.text2[0] = text::Utf8ToCp932("<笑>");
    std::string path = tmp / "clean.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    std::vector<std::string> cells = SplitCells(FileLines(path)[1]);
    EXPECT_EQ(text::Cp932ToUtf8(cells[3]), "＜笑＞はい、(F えー)");  // text1 without its tab
    EXPECT_EQ(text::Cp932ToUtf8(cells[19]), "はい、F えー");         // cleantext1
    EXPECT_EQ(text::Cp932ToUtf8(cells[20]), "　");                   // cleantext2: tags only
}

TEST(CtrFile, HeaderRowsAndPausesAreLaidOutAsTheFormatSays) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    std::string path = tmp / "plain.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 4u);  // no "#globaltime" with globaltime 0
    EXPECT_EQ(
        lines[0],
        "/data/labels.v2/\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\t"
        "dur\tls_dur\tlabel1\tlabel2\tlabel3\tlabel4\tlabel5\tprev_pause\tnext_pause\t"
        "cleantext1\tcleantext2\tspeaker\tlistener\t");
    // Label 1 lasts 1.75 - 1.25 = 0.5. It was given no last-syllable times, and its row shows its
    // own start and end in their place. The pauses are 1.25 - 1.0 before it and 3.0 - 1.75 after
    // it.
    EXPECT_EQ(lines[2],
              "rec-1\t1.2500\t1.7500\tplain\tsource\t100.2500\t101.5000\t1.2500\t1.7500\t\x95\x5c\t"
              // label3 was "表" + 81 09: a lead byte never takes a tab, so the tab and
              // the broken character before it are left out.
              "0.5000\t0.5000\tL11\tL12\t\x95\x5c\tL14\tL15\t0.2500\t1.2500\tplain\t\x95\x5c\t"
              "\t\t");
    // The first label has nothing before it and the last nothing after it; the missing pause is
    // written as "-1", without decimals. The last label has its own last-syllable times, and
    // ls_dur is 3.375 - 3.125.
    std::vector<std::string> first = SplitCells(lines[1]);
    std::vector<std::string> last = SplitCells(lines[3]);
    EXPECT_EQ(first[17], "-1");  // prev_pause
    EXPECT_EQ(first[18], "0.2500");
    EXPECT_EQ(first[21], "A");
    EXPECT_EQ(first[22], "B/C");
    EXPECT_EQ(last[17], "1.2500");
    EXPECT_EQ(last[18], "-1");  // next_pause
    EXPECT_EQ(last[7], "3.1250");
    EXPECT_EQ(last[11], "0.2500");  // ls_dur

    // A time other than 0 adds one line above the header, with six decimals, so the file grows
    // from four lines to five.
    tier.globaltime = 1000.5;
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    lines = FileLines(path);
    EXPECT_EQ(lines[0], "#globaltime\t1000.500000");
    EXPECT_EQ(lines.size(), 5u);
}

TEST(CtrFile, AppendingWritesRowsOnly) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    tier.globaltime = 5.0;
    std::string path = tmp / "joined.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 1), 0);
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[5], lines[2]);
}

TEST(CtrFile, CtrIsAppendedToAPathThatDoesNotEndInIt) {
    TempFolder tmp;
    struct Case {
        std::string given, written;
    };
    // The comparison with ".ctr" minds upper and lower case, so "b.CTR" gets a second ending. The
    // path is changed in place, which is how the caller learns the name of the file.
    const Case cases[] = {{tmp / "a", tmp / "a.ctr"},
                          {tmp / "b.CTR", tmp / "b.CTR.ctr"},
                          {tmp / "c.ctr", tmp / "c.ctr"}};
    for (const Case& c : cases) {
        LabelTier tier = MakeWrittenTier();
        std::string path = c.given;
        ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
        EXPECT_EQ(path, c.written);
        EXPECT_FALSE(TempFolder::Read(c.written).empty());
    }
}

// Cells of a written row by header name.
std::map<std::string, std::string> RowByName(const std::string& header, const std::string& row) {
    std::vector<std::string> names = SplitCells(header);
    std::vector<std::string> cells = SplitCells(row);
    std::map<std::string, std::string> byName;
    // Cell 0 is left out because it has no column name: the header holds the label folder there
    // and a row its filebase. A row shorter than its header simply lacks the last names.
    for (size_t k = 1; k < names.size() && k < cells.size(); ++k) byName[names[k]] = cells[k];
    return byName;
}

TEST(CtrFile, FeatureCellsAreScaledAndMissingValuesMarked) {
    TempFolder tmp;
    LabelTier tier;
    tier.CreateNew("rec", "", 0.0, 4);
    tier.InsertLabel(1, 2, 0, "rec");
    tier.InsertLabel(3, 4, 1, "rec");
    // The tables hold whole numbers and each column has its own scale: 12345 is written as 123.45,
    // 1234 as 1.234, 25 as 0.250, and counts such as 17 as they are. The moves are differences of
    // entries: f0reset is entry 1 minus entry 9, f0move1 entry 7 minus entry 1 and f0move2 entry 4
    // minus entry 7, each divided by 100.
    auto& f = tier.f0Features[0];
    auto& v = tier.vqFeatures[0];
    f[10] = 12345;
    f[1] = 500;
    f[9] = 200;
    f[7] = 800;
    f[4] = 650;
    v[5] = 1234;
    v[6] = 17;
    v[16] = 712;
    v[21] = 25;
    v[29] = -250;
    tier.stringColumns[0][kPredDur] = "long";
    tier.stringColumns[0][kPredSa] = "sa";
    // Label 1 keeps every feature missing except entry 4 of the F0 table.
    tier.f0Features[1][4] = 300;
    std::string path = tmp / "features.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 1, 0), 0);
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 3u);
    auto row = RowByName(lines[0], lines[1]);
    // A missing value has no single form. Depending on the column it is "-100.00", "-100" or
    // "-10000", so a change to one column's format must keep that column's own mark.
    const std::pair<const char*, const char*> expected[] = {
        {"f0_mean", "123.45"},      {"f0_median", "-100.00"},
        {"f0reset", "3.00"},   // (500 - 200) / 100
        {"f0move1", "3.00"},   // (800 - 500) / 100
        {"f0move2", "-1.50"},  // (650 - 800) / 100
        {"f1f3syn_mean", "1.234"},  {"f1f4syn_mean", "-100"},
        {"cnt_aspfrm", "17"},       {"cnt_vffrm", "-10000"},
        {"f1median", "712"},        {"f0_peakpos", "0.250"},
        {"f0_peakfall", "-100.00"}, {"hnr_mean[0]", "-2.50"},
        {"hnr_mean[1]", "-100"},    {"h1a3r_mean", "-100.00"},
        {"pred_sa", "sa"},          {"pred_dur", "long"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(row[name], value) << name;
    // A difference is missing as soon as one of its two entries is. Entry 4 is there on its own,
    // and working with the mark of entry 7 would give a believable but wrong number.
    auto missing = RowByName(lines[0], lines[2]);
    EXPECT_EQ(missing["f0reset"], "-100");
    EXPECT_EQ(missing["f0move1"], "-100");
    EXPECT_EQ(missing["f0move2"], "-100");  // entry 4 present, entry 7 missing
}

TEST(CtrFile, FailedSaveReturnsOneAndKeepsThePreviousFile) {
    TempFolder tmp;
    LabelTier tier = MakeWrittenTier();
    std::string missingFolder = tmp / "no/such/folder/x.ctr";
    // A folder that does not exist makes both kinds of write fail, the new file and the append.
    EXPECT_EQ(tier.WriteCtrFile(missingFolder, 0, 0), 1);
    EXPECT_EQ(tier.WriteCtrFile(missingFolder, 0, 1), 1);

    std::string path = tmp / "kept.ctr";
    ASSERT_EQ(tier.WriteCtrFile(path, 0, 0), 0);
    std::string previous = TempFolder::Read(path);
    // The new rows hold at least 4500 bytes of text, well above the limit of 2000 set below, so
    // the write has to fail partway.
    for (int i = 0; i < 3; ++i) tier.text1[i] = std::string(1500, 'x');

    // A full disk, made by a file-size limit below the new file's size.
    struct sigaction ignore {};
    struct sigaction old {};
    // Going over the limit raises SIGXFSZ, which ends the process by default. While the signal is
    // ignored, the write returns an error instead, and that is what the writer has to notice.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only the soft limit goes down. The hard limit stays as it was, so the process may raise the
    // soft one again without special rights.
    small.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is checked only after the limit and the signal handling are back, because both
    // hold for the whole process and would also hit whatever the checks themselves write.
    int result = tier.WriteCtrFile(path, 0, 0);
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_EQ(result, 1);
    EXPECT_EQ(TempFolder::Read(path), previous);
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(tmp.Path())) {
        files += entry.is_regular_file();
    }
    EXPECT_EQ(files, 1);  // no temporary file is left behind
}

// ---------------------------------------------------------------------------
// Reader edge cases

struct ReadCase {
    const char* name;
    std::vector<std::string> lines;
    double offset;
    // Expected labels as "filebase|ti|tf|text1|lsti|lstf|orig_ti" with times to 4 decimals.
    std::vector<std::string> labels;
};

// The numbers are printed in two parts because text1 stands between them. It can be up to 1535
// bytes long and is joined as a string, so the two buffers need room for numbers only.
std::string Describe(const LabelTier& tier, int i) {
    char times[160];
    std::snprintf(times, sizeof(times), "|%.4f|%.4f|", tier.ti[i], tier.tf[i]);
    char last[160];
    std::snprintf(last, sizeof(last), "|%.4f|%.4f|%.4f", tier.lsti[i], tier.lstf[i],
                  tier.orig_ti[i]);
    return tier.filebase[i] + times + tier.text1[i] + last;
}

class CtrReadCases : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CtrReadCases, GiveTheExpectedLabels) {
    const ReadCase& c = GetParam();
    TempFolder tmp;
    std::string path = tmp.Write("case.ctr", CrLfLines(c.lines));
    LabelTier tier;
    tier.Allocate(10);
    tier.nLabels = 0;
    if (c.offset != 0) {
        // This label must come through the read untouched; the expected labels are counted from
        // behind it.
        tier.InsertLabel(0.5f, 1.0f, 0, "kept");
    }
    ReadInto(tier, path, c.offset);
    int first = c.offset != 0 ? 1 : 0;
    ASSERT_EQ(tier.nLabels - first, static_cast<int>(c.labels.size()));
    for (size_t k = 0; k < c.labels.size(); ++k) EXPECT_EQ(Describe(tier, first + k), c.labels[k]);
    if (first == 1) {
        EXPECT_EQ(tier.filebase[0], "kept");
    }
}

// Longer than the 1535 bytes that a text cell keeps.
const std::string kLongText(2000, 'T');

// An end that is empty or below 0 drops the row, while an end of 0 is kept. A start must begin
// with a digit or a minus sign, so "x1" and ".5" both read as -1. Offset 10 turns a start of 1
// into 11 but leaves an end of 0 and a last syllable of 1.25 alone; an empty last syllable takes
// the shifted start. In the last case 4095 times "b" fill one piece without a tab and are no
// label, and the "c" after them begins the next.
INSTANTIATE_TEST_SUITE_P(
    CtrFile, CtrReadCases,
    ::testing::Values(
        ReadCase{"RowsWithoutEndTimeAreDropped",
                 {"a\t1\t\tempty", "b\t1\t-0.5\tnegative", "c\t1\t0\tzero"},
                 0,
                 {"c|1.0000|0.0000|zero|1.0000|0.0000|0.0000"}},
        ReadCase{
            "StartCellBeginningWithALetterIsMissing",
            {"a\tx1\t2\tt", "b\t.5\t2\tt", "c\t-3\t2\tt"},
            0,
            {"a|-1.0000|2.0000|t|-1.0000|2.0000|0.0000", "b|-1.0000|2.0000|t|-1.0000|2.0000|0.0000",
             "c|-3.0000|2.0000|t|-3.0000|2.0000|0.0000"}},
        ReadCase{
            "OffsetAppendsAndShiftsTimesButNotTheLastSyllable",
            {"a\t1\t2\tt\to\t5\t6\t1.25\t1.5\t", "b\t3\t0\tz\t", "c\t4\t5\tu\t\t\t\t\t\t"},
            10,
            {"a|11.0000|12.0000|t|1.2500|1.5000|5.0000", "b|13.0000|0.0000|z|13.0000|0.0000|0.0000",
             "c|14.0000|15.0000|u|14.0000|15.0000|0.0000"}},
        ReadCase{"HeaderAndCommentLinesAreSkipped",
                 {"#globaltime\t12.000000", "C:\\labels\\\tti\ttf\ttext1\t", "filebase\t1\t2\tt",
                  "", "r\t1\t2\tt"},
                 0,
                 {"r|1.0000|2.0000|t|1.0000|2.0000|0.0000"}},
        ReadCase{
            "ChannelWordsAreStripped",
            {"r-egg\t1\t2\tt", "r-headset\t1\t2\tt", "r-headset-egg\t1\t2\tt"},
            0,
            {"r|1.0000|2.0000|t|1.0000|2.0000|0.0000", "r|1.0000|2.0000|t|1.0000|2.0000|0.0000",
             "r|1.0000|2.0000|t|1.0000|2.0000|0.0000"}},
        ReadCase{"LongCellsAreCutAndTheNextCellReadCorrectly",
                 {std::string(300, 'f') + "\t1\t2\t" + kLongText + "\tsource\t7"},
                 0,
                 {std::string(255, 'f') + "|1.0000|2.0000|" + kLongText.substr(0, 1535) +
                  "|1.0000|2.0000|7.0000"}},
        // A start or end that is not a finite number skips its row; other
        // times that are not finite numbers are missing.
        ReadCase{"TimesThatAreNotFiniteNumbersAreMissing",
                 {"a\t-nan\t2\tt\to\tinf\t1", "b\t1e300\t2\tt", "c\t1\tnan\tt", "d\t1\t1e300\tt",
                  "e\t1\t2\tt\to\t-inf\t1\t-1e39\tinf"},
                 0,
                 {"e|1.0000|2.0000|t|-1.0000|-1.0000|-1.0000"}},
        // A dangling lead byte is one byte: it takes no tab along either.
        ReadCase{"TextsLoseCarriageReturnsAndADanglingLeadByteIsOneByte",
                 {"a\t1\t2\tx\ry\x82", "b\t3\t4\tz\x82\t"},
                 0,
                 {"a|1.0000|2.0000|xy\x82|1.0000|2.0000|0.0000",
                  "b|3.0000|4.0000|z\x82|3.0000|4.0000|0.0000"}},
        ReadCase{"LongLinesAreReadInPiecesOf4095Bytes",
                 {std::string(5000, 'a') + "\t1\t2\tt", std::string(4095, 'b') + "c\t3\t4\tu"},
                 0,
                 {std::string(255, 'a') + "|1.0000|2.0000|t|1.0000|2.0000|0.0000",
                  "c|3.0000|4.0000|u|3.0000|4.0000|0.0000"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CtrFile, ReaderTakesLabelColumnsAndBareLineFeeds) {
    TempFolder tmp;
    // Columns 10 and 11, the two 9s, hold durations and are passed over. The empty label3 must
    // keep its place, so that "l4" does not move up, and the cell after label5 is ignored. One
    // line ends in a bare line feed and the other in "\r\n".
    std::string path = tmp.Write("lf.ctr",
                                 "r\t1\t2\tt1\t\t\t\t\t\tt2\t9\t9\tl1\tl2\t\tl4\n"
                                 "s\t3\t4\tu\t\t\t\t\t\t\t\t\tm1\tm2\tm3\tm4\tm5\textra\r\n");
    LabelTier tier;
    tier.Allocate(4);
    ReadInto(tier, path, 0);
    ASSERT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.text2[0], "t2");
    const std::array<std::string, 6> first = {"", "l1", "l2", "", "l4", ""};
    const std::array<std::string, 6> second = {"", "m1", "m2", "m3", "m4", "m5"};
    EXPECT_EQ(tier.labelColumns[0], first);
    EXPECT_EQ(tier.labelColumns[1], second);
    EXPECT_EQ(tier.speakerNo[1], 1);
    // Features are not read from the file; the entry of a label just read holds the value -1.
    EXPECT_EQ(tier.vqFeatures[1][3], -1);
}

TEST(CtrFile, ReaderStopsAtCapacity) {
    TempFolder tmp;
    // Three rows for a tier with room for two: the first two stay and the third is left out
    // without harm to them.
    std::string path = tmp.Write("many.ctr", CrLfLines({"a\t1\t2\t", "b\t2\t3\t", "c\t3\t4\t"}));
    LabelTier tier;
    tier.Allocate(2);
    tier.nLabels = 0;
    ReadInto(tier, path, 0);
    EXPECT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.filebase[1], "b");
    tier.InsertLabel(0, 1, 0, "x");  // full: refused
    ReadInto(tier, path, 5.0);       // appending to a full tier reads nothing
    EXPECT_EQ(tier.nLabels, 2);
    EXPECT_EQ(tier.filebase[0], "a");
}

// ---------------------------------------------------------------------------
// Time ranges

LabelTier MakeRangeTier() {
    LabelTier tier;
    tier.CreateNew("rec", "/labels/", 0.0, 10);
    struct Label {
        float ti, tf;
        const char* text;
    };
    // The labels lie around the range from 10 to 20 that most range tests use. The first starts at
    // 9.9 and reaches into it, "long" runs out of it, one has no text, one holds only a full-width
    // number sign, and the last starts behind it.
    const Label labels[] = {{9.9f, 12.0f, "before"},    {12.5f, 14.0f, "inside"},
                            {15.0f, 25.0f, "long"},     {16.0f, 17.0f, ""},
                            {17.5f, 18.0f, "\x81\x94"}, {21.0f, 22.0f, "after"}};
    for (const Label& l : labels) {
        // The current count is the place behind the last label, so this appends. The count has
        // grown by one afterwards, hence the -1 on the next line.
        tier.InsertLabel(l.ti, l.tf, tier.nLabels, "rec");
        tier.text1[tier.nLabels - 1] = l.text;
    }
    return tier;
}

TEST(CtrRange, WritesLabelsStartingInTheRangeRelativeToItsStart) {
    TempFolder tmp;
    LabelTier tier = MakeRangeTier();
    std::string path = tmp / "range";
    ASSERT_EQ(tier.WriteCtrRange(path, 0, 10.0f, 20.0f), 0);
    EXPECT_EQ(path, tmp / "range.ctr");
    std::vector<std::string> lines = FileLines(path);
    // The start alone decides: the label from 9.9 to 12 stays out although it overlaps the range,
    // and four labels follow the header. The times are moved by the start of the range, so 12.5 is
    // written as 2.5000, while the unset -1.0000 of the source columns is not moved.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0],
              "/labels/\tti\ttf\ttext1\torig_filebase\torig_ti\torig_tf\tlsti\tlstf\ttext2\tdur\t"
              "ls_dur\tlabel1\tlabel2\tlabel3\tlabel4\tlabel5\t");
    EXPECT_EQ(lines[1],
              "rec\t2.5000\t4.0000\tinside\t\t-1.0000\t-1.0000\t2.5000\t4.0000\t\t1.5000\t1.5000\t"
              "\t\t\t\t\t");
    std::vector<std::string> clipped = SplitCells(lines[2]);
    EXPECT_EQ(clipped[3], "long");
    // The label from 15 to 25 is cut at 20 and then moved by 10, and so is its last syllable.
    EXPECT_EQ(clipped[2], "10.0000");
    EXPECT_EQ(clipped[8], "10.0000");
    // The written label is clipped in the tier too.
    EXPECT_EQ(tier.tf[2], 20.0f);
    EXPECT_EQ(tier.lstf[2], 20.0f);
    // A label outside the range keeps its times.
    EXPECT_EQ(tier.tf[0], 12.0f);
    EXPECT_EQ(SplitCells(lines[3])[3], "");
    EXPECT_EQ(SplitCells(lines[4])[3], "\x81\x94");
}

TEST(CtrRange, ModeMinusOneLeavesOutEmptyAndNumberSignTexts) {
    TempFolder tmp;
    LabelTier tier = MakeRangeTier();
    std::string path = tmp / "range.ctr";
    ASSERT_EQ(tier.WriteCtrRange(path, -1, 10.0f, 20.0f), 0);
    std::vector<std::string> lines = FileLines(path);
    // The text that is empty and the one with only the number sign are left out, so two rows
    // follow the header.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(SplitCells(lines[1])[3], "inside");
    EXPECT_EQ(SplitCells(lines[2])[3], "long");
}

TEST(CtrRange, LastSyllableStartingBeforeTheRangeIsMovedIntoIt) {
    TempFolder tmp;
    LabelTier tier = MakeRangeTier();
    // Both last syllables start at 8, before the range. Label 1 has a follower, which starts at
    // 15; label 5 is the last one and falls back on its own end. The range goes up to 22 here so
    // that label 5 is part of it.
    tier.lsti[1] = 8.0f;
    tier.lsti[5] = 8.0f;
    std::string path = tmp / "range.ctr";
    ASSERT_EQ(tier.WriteCtrRange(path, 0, 10.0f, 22.0f), 0);
    EXPECT_EQ(tier.lsti[1], 10.0f);
    EXPECT_EQ(tier.lstf[1], 15.0f);  // the start of the following label
    EXPECT_EQ(tier.lsti[5], 10.0f);
    EXPECT_EQ(tier.lstf[5], 22.0f);  // the last label ends its own syllable
}

TEST(CtrRange, FeatureRowsMatchTheirHeader) {
    TempFolder tmp;
    LabelTier tier = MakeRangeTier();
    // Entries 10 and 14 of the F0 table are written divided by 100. The voice-quality entry of
    // -10000 comes out as the missing mark "-100", which this writer prints without decimals, and
    // the count of 9 stays as it is.
    tier.f0Features[1][10] = 11111;
    tier.f0Features[1][14] = 555;
    tier.vqFeatures[1][24] = -10000;
    tier.vqFeatures[1][12] = 9;
    std::string path = tmp / "range.ctr";
    ASSERT_EQ(tier.WriteCtrRange(path, 1, 10.0f, 20.0f), 0);
    std::vector<std::string> lines = FileLines(path);
    ASSERT_EQ(lines.size(), 5u);
    std::vector<std::string> names = SplitCells(lines[0]);
    ASSERT_EQ(names.size(), 67u);  // 66 cells, the last followed by a tab
    // A header cell without its value, or a value without a name, would shift the columns behind
    // it, so each row must have as many cells as the header.
    for (size_t i = 1; i < lines.size(); ++i) EXPECT_EQ(SplitCells(lines[i]).size(), 67u);
    auto row = RowByName(lines[0], lines[1]);
    EXPECT_EQ(row["f0_mean"], "111.11");
    EXPECT_EQ(row["f0_std"], "5.55");
    EXPECT_EQ(row["h1a3r_mean"], "-100");
    EXPECT_EQ(row["cnt_perfrm"], "9");
    EXPECT_EQ(row["ls_f0reset"], "-100");
}

// ---------------------------------------------------------------------------
// Corrupt and truncated files

// The 40-row file the robustness checks start from: texts with double-byte
// characters, empty and odd cells, a header and a time line.
std::string RobustnessFixture() {
    std::string hyou = text::Utf8ToCp932("表現");
    std::string text = "#globaltime\t10.5\r\n/x\tti\ttf\ttext1\t\r\n";
    char row[256];
    // Row i runs from i * 0.5 to 0.4 later, so even row 0 has an end above 0 and the undamaged
    // file gives 40 labels. Different row counts choose the channel word, the double-byte text and
    // the second text, which puts many mixtures of neighbouring cells into one small file.
    for (int i = 0; i < 40; ++i) {
        std::snprintf(row, sizeof(row), "r%02d%s\t%.4f\t%.4f\t", i, i % 7 == 0 ? "-egg" : "",
                      i * 0.5, i * 0.5 + 0.4);
        text += row;
        text += i % 3 == 0 ? hyou : "ab";
        std::snprintf(row, sizeof(row), "\to\t%d\t\t%.2f\t\t%s\t\t\tL%d\t\tl3\r\n", i, i * 0.5,
                      i % 2 ? "\x82\xa0" : "", i);
        text += row;
    }
    return text;
}

// Shared ground for the damage tests: each input is read twice, once into a tier on its own and
// once behind three known labels. After each read the tier must keep its invariants, and the known
// labels must be as before. The program folder is set for the whole process, so TearDown puts the
// old one back.
class CtrRobustness : public ::testing::Test {
  protected:
    void SetUp() override {
        // The fresh tier is named after a channel recording, so that every row also
        // goes through the participant lookup.
        sys::SetProgramDir(tmp_.Path());
        // The entry covers 10:00 to 11:00 on the day in the base name, and 10:15 falls within it,
        // so the lookup finds participants.
        tmp_.Write("config/database-trio-wavlist.txt", "20210315 100000 110000 A B C\n");
        fresh_.Allocate(64);
        fresh_.baseName = "20210315-101500-000-x02";
        // Room for 64 labels is more than the 3 held ones and the 40 of the file, so the full file
        // fits behind them.
        held_.CreateNew("held", "", 0.0, 64);
        for (int i = 0; i < 3; ++i) {
            held_.InsertLabel(i * 1.0f, i * 1.0f + 0.5f, i, "held" + std::to_string(i));
            held_.text1[i] = "known" + std::to_string(i);
            held_.speaker[i] = "S";
            held_.f0Features[i][3] = static_cast<int16_t>(i);
        }
        // The copy is taken once the held labels are complete; later reads are measured against
        // it.
        known_ = held_;
    }
    void TearDown() override { sys::SetProgramDir(savedProgramDir_); }

    // Reads `bytes` into a fresh tier and, with an offset, onto the held labels.
    // The tiers are reused between reads: a read starts from the count alone.
    void ReadBoth(const std::string& bytes) {
        // The bytes go in through a stream in memory, so the thousands of reads need no file on
        // disk.
        fresh_.file.Adopt(MemoryStream(bytes));
        fresh_.ReadCtrFile(0.0);
        ASSERT_EQ(testing::BrokenTierInvariant(fresh_), nullptr);

        held_.nLabels = 3;
        held_.file.Adopt(MemoryStream(bytes));
        held_.ReadCtrFile(7.5);
        ASSERT_EQ(testing::BrokenTierInvariant(held_), nullptr);
        ASSERT_GE(held_.nLabels, 3);
        // Appending must not change a label that was there before, whatever the bytes hold.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(testing::SameLabel(held_, known_, i)) << i;
        reads_ += 2;
        // Counts only labels that came from the input, hence the 3 taken off.
        labels_ += fresh_.nLabels + held_.nLabels - 3;
    }

    TempFolder tmp_;
    // Set when the fixture is constructed, before SetUp changes the folder, so it holds the folder
    // to go back to.
    std::string savedProgramDir_ = sys::ProgramDir();
    LabelTier fresh_;
    LabelTier held_;
    LabelTier known_;  // the held labels as they were
    long reads_ = 0;
    long labels_ = 0;
};

TEST_F(CtrRobustness, EveryTruncationOfAFileReadsSafely) {
    std::string fixture = RobustnessFixture();
    // A copy, so that the other channel name given to it does not reach the tier that ReadBoth
    // uses.
    LabelTier whole = fresh_;
    whole.baseName = "20210315-101500-000-c02";
    whole.file.Adopt(MemoryStream(fixture));
    whole.ReadCtrFile(0.0);
    // The undamaged file is checked first. If it did not give all 40 labels with their
    // participants, the cut files would test little. Row 7 is one of those with a channel word,
    // and it has taken the name of the tier.
    ASSERT_EQ(whole.nLabels, 40);
    EXPECT_EQ(whole.filebase[7], "20210315-101500-000-c02");
    EXPECT_EQ(whole.speaker[7], "B");
    // Runs from the empty file to the whole one, so the cuts also fall inside numbers, between
    // "\r" and "\n" and in the middle of a double-byte character.
    for (size_t length = 0; length <= fixture.size(); ++length) {
        ReadBoth(fixture.substr(0, length));
        // A fatal failure in ReadBoth only returns from ReadBoth, so the loop has to ask for it;
        // the message then names the input.
        if (HasFatalFailure()) FAIL() << "truncated at " << length;
    }
}

// 20,000 mutants in four runs of 5,000, each from its own fixed seed, so that the
// runs can go side by side.
constexpr int kMutantsPerRun = 5000;

// Joins the fixture with a parameter, the seed of the run. The interface class is used because
// CtrRobustness is already a test class of its own.
class CtrMutants : public CtrRobustness, public ::testing::WithParamInterface<unsigned> {};

TEST_P(CtrMutants, MutatedFilesReadSafely) {
    const std::string fixture = RobustnessFixture();
    // The generator gives the same numbers for the same seed everywhere, so the seed and the
    // number in the failure message are enough to make a mutant again.
    std::mt19937 random(GetParam());
    std::string bytes;
    bytes.reserve(fixture.size() + 3 * 10100);
    for (int mutant = 0; mutant < kMutantsPerRun; ++mutant) {
        bytes.assign(fixture);
        // Each mutant starts from the undamaged file and gets one to three changes, so damage does
        // not pile up from one to the next.
        for (int k = 0, n = 1 + random() % 3; k < n; ++k) Mutate(bytes, random);
        ReadBoth(bytes);
        if (HasFatalFailure()) FAIL() << "mutant " << mutant;
    }
    // Two reads for each mutant make 10,000. The undamaged file would give 40 labels in each, and
    // an average above 30 is asked for, since a reader that gave up at the first damage would pass
    // the other checks without doing any work.
    EXPECT_EQ(reads_, 2 * kMutantsPerRun);
    EXPECT_GT(labels_, 2 * kMutantsPerRun * 30);  // most rows of most mutants still read
}

INSTANTIATE_TEST_SUITE_P(CtrRobustness, CtrMutants,
                         ::testing::Values(20210315u, 1u, 4242u, 777777u));

}  // namespace
}  // namespace kelvora

namespace kelvora {
namespace {

// Rows whose start and end cannot both be a label's: each is skipped and
// counted, and the rows around it are read unchanged.
TEST(CtrFile, RowsWithUnusableTimesAreSkippedAndCounted) {
    // The limit for a time is 10,000,000: 1e7 is kept and 10000001, which a float can still tell
    // apart, is not. An end before the start is refused, except for an end of 0. Equal times and a
    // start of -1 are kept too.
    struct Case {
        const char* row;
        bool kept;
    } cases[] = {
        {"r\t1\t2\tok", true},
        {"r\t2\t1\tend before start", false},
        {"r\t1\t1\tzero length", true},
        {"r\t1e30\t2e30\thuge", false},
        {"r\t1\t1e7\tat the limit", true},
        {"r\t1\t10000001\tbeyond", false},
        {"r\t-nan\t2\tnan start", false},
        {"r\t1\tinf\tinfinite end", false},
        {"r\t-1\t2\tunset start", true},
        {"r\t3\t0\tclosing row", true},
        {"r\t1\t\tno end", false},
    };
    std::vector<std::string> lines;
    int skipped = 0;
    std::vector<std::string> keptTexts;
    for (const Case& c : cases) {
        lines.push_back(c.row);
        if (c.kept) keptTexts.push_back(SplitOn(c.row, "\t")[3]);
        // A row without an end is no label, as it always was, and not damage.
        if (!c.kept && std::string(c.row).find("no end") == std::string::npos) ++skipped;
    }
    TempFolder tmp;
    LabelTier tier;
    ASSERT_EQ(tier.ReadLabelFile(tmp.Write("damaged.ctr", CrLfLines(lines)), 0, 0.0), 0);
    // Six of the rows are not kept, but the one without an end is not counted, which leaves five.
    // Rows dropped for lack of room have a counter of their own, which stays 0.
    EXPECT_EQ(tier.skippedRows, skipped);
    EXPECT_EQ(tier.droppedRows, 0);
    ASSERT_EQ(tier.nLabels, static_cast<int>(keptTexts.size()));
    for (int i = 0; i < tier.nLabels; ++i) EXPECT_EQ(tier.text1[i], keptTexts[i]) << i;
}

TEST(CtrFile, LineEndsOfEveryKindGiveTheSameLabels) {
    const std::vector<std::string> rows = {"dir\tti\ttf\ttext1\t", "a\t1\t2\tx\t", "b\t3\t4\ty\t",
                                           "c\t5\t6\tz\t"};
    // The same four lines with each kind of line end. The CR text holds no line feed at all, so
    // the carriage return alone must end a line there, while inside a text of a "\r\n" file it is
    // only removed.
    std::string lf, cr, crlf;
    for (const std::string& r : rows) {
        lf += r + "\n";
        cr += r + "\r";
        crlf += r + "\r\n";
    }
    TempFolder tmp;
    // The fourth text is the CR one without its last byte: a last line with no line end still
    // counts.
    for (const std::string& text : {lf, cr, crlf, cr.substr(0, cr.size() - 1)}) {
        LabelTier tier;
        ASSERT_EQ(tier.ReadLabelFile(tmp.Write("ends.ctr", text), 0, 0.0), 0);
        ASSERT_EQ(tier.nLabels, 3);
        EXPECT_EQ(tier.text1[0], "x");
        EXPECT_EQ(tier.text1[2], "z");
        EXPECT_FLOAT_EQ(tier.tf[2], 6.0f);
    }
}

// UTF-16 files (with their byte-order mark) are decoded into Shift_JIS.
TEST(CtrFile, Utf16FilesAreDecodedIntoShiftJis) {
    const std::string utf8 = "dir\tti\ttf\ttext1\t\r\nr\t0.5\t1.5\tはい\t\r\nr\t2\t3\tüber\t\r\n";
    std::u16string units;
    {
        std::u16string decoded;
        for (size_t i = 0; i < utf8.size();) {
            unsigned char c = static_cast<unsigned char>(utf8[i]);
            char32_t cp;
            // The first byte tells the length of the UTF-8 sequence, and the mask then removes the
            // length bits. E3 81 AF has three bytes: E3 & 0F is 3, and adding six bits from each
            // of the others gives U+306F.
            size_t n = c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
            cp = n == 1 ? c : (c & (0xFF >> (n + 1)));
            for (size_t k = 1; k < n; ++k)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
            // One unit for each code point is right only up to U+FFFF. Characters beyond that
            // would need two units, so the sample text must not hold any.
            decoded.push_back(static_cast<char16_t>(cp));
            i += n;
        }
        units = decoded;
    }
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    // The units are written in both byte orders behind the matching mark: U+306F becomes 6F 30 in
    // the first file and 30 6F in the second. Both must give the same labels.
    for (char16_t u : units) {
        le += static_cast<char>(u & 0xFF);
        le += static_cast<char>(u >> 8);
        be += static_cast<char>(u >> 8);
        be += static_cast<char>(u & 0xFF);
    }
    TempFolder tmp;
    for (const std::string& bytes : {le, be}) {
        LabelTier tier;
        ASSERT_EQ(tier.ReadLabelFile(tmp.Write("wide.ctr", bytes), 0, 0.0), 0);
        ASSERT_EQ(tier.nLabels, 2);
        EXPECT_EQ(tier.text1[0], text::Utf8ToCp932("はい"));
        EXPECT_FLOAT_EQ(tier.ti[0], 0.5f);
        // The literal is in two parts because "b" and "e" are hex digits and would otherwise be
        // taken into the escape before them.
        EXPECT_EQ(tier.text1[1],
                  "\x81\x48"
                  "ber");  // "ü" has no Shift_JIS form: "？"
        EXPECT_FLOAT_EQ(tier.tf[1], 3.0f);
    }
}

// A row of the label columns 1 to 17 with the two texts given as bytes.
std::string LabelRow(const std::string& text1, const std::string& text2) {
    // The times and labels are fixed, so the test can check them with constants; a text that
    // swallowed its tab would shift them into other columns.
    return "r\t0.5000\t1.5000\t" + text1 + "\tsrc\t10.0000\t11.0000\t0.5000\t1.5000\t" + text2 +
           "\t1.0000\t1.0000\tL1\tL2\tL3\tL4\tL5\t";
}

// Label files in the encodings users meet: every column lands in its place,
// and the file's encoding is kept with the tier.
TEST(CtrFile, LabelFilesOfEachEncodingKeepTheirColumns) {
    const std::string hai = text::Utf8ToCp932("はい");
    // "あ" in UTF-8 is E3 81 82: read as Shift_JIS its last byte is a lead
    // byte, which before a tab used to take the tab along.
    const std::string a8 = "あ";
    // Holds only if the compiler keeps the literal in UTF-8. Without the byte 82 at its end the
    // case would no longer have a lead byte before a tab.
    ASSERT_EQ(static_cast<unsigned char>(a8.back()), 0x82);
    struct Case {
        const char* name;
        std::string text1, text2;  // the bytes in the file
        LabelFileEncoding encoding;
        std::string held1, held2;  // the tier's Shift_JIS texts
    };
    // The bytes FF FE in the last case stand inside a row and not at the start of the file, so
    // they are no byte-order mark. Read as Shift_JIS they form a pair, and the lone 80 after them
    // ends the cell.
    const Case cases[] = {
        {"Shift_JIS", hai, hai + "x", LabelFileEncoding::kShiftJis, hai, hai + "x"},
        {"UTF-8 Japanese", "はい", "漢字", LabelFileEncoding::kUtf8, hai,
         text::Utf8ToCp932("漢字")},
        {"UTF-8 ending in a lead-byte-like byte before a tab", "あ", "はあ",
         LabelFileEncoding::kUtf8, text::Utf8ToCp932("あ"), text::Utf8ToCp932("はあ")},
        // Shift_JIS and UTF-8 in one file is no UTF-8: read as Shift_JIS bytes,
        // and the lone lead byte before the tab ends its cell.
        {"mixed", hai + a8, "x" + a8, LabelFileEncoding::kShiftJis, hai + a8, "x" + a8},
        {"invalid bytes", "\xff\xfe\x80", "\x82", LabelFileEncoding::kShiftJis, "\xff\xfe\x80",
         "\x82"},
    };
    TempFolder tmp;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The plain row after the odd one shows that damage does not run on into the next line.
        const std::string bytes = CrLfLines(
            {"dir\tti\ttf\ttext1\t", LabelRow(c.text1, c.text2), LabelRow("two", "second")});
        LabelTier tier;
        ASSERT_EQ(tier.ReadLabelFile(tmp.Write("enc.ctr", bytes), 0, 0.0), 0);
        EXPECT_EQ(tier.fileEncoding, c.encoding);
        ASSERT_EQ(tier.nLabels, 2);
        EXPECT_EQ(tier.text1[0], c.held1);
        EXPECT_EQ(tier.text2[0], c.held2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_FLOAT_EQ(tier.ti[i], 0.5f);
            EXPECT_FLOAT_EQ(tier.tf[i], 1.5f);
            EXPECT_EQ(tier.orig_filebase[i], "src");
            EXPECT_DOUBLE_EQ(tier.orig_ti[i], 10.0);
            for (int k = 1; k <= 5; ++k)
                EXPECT_EQ(tier.labelColumns[i][k], "L" + std::to_string(k)) << i << " " << k;
        }
        EXPECT_EQ(tier.text2[1], "second");
    }
}

// A UTF-8 file the program wrote comes back byte for byte after an open and a
// save, with or without its byte-order mark; a Shift_JIS one stays Shift_JIS.
TEST(CtrFile, Utf8FilesAreSavedBackAsTheyWere) {
    TempFolder tmp;
    LabelTier made = MakeWrittenTier();
    made.text1[2] = text::Utf8ToCp932("あ");  // a trail byte of 0x82 in UTF-8
    // The reader fills speaker and listener from its participant list, not
    // from the file: a tier without them reads back whole.
    made.speaker[0].clear();
    made.listener[0].clear();
    std::string sjisPath = tmp / "made";
    ASSERT_EQ(made.WriteCtrFile(sjisPath, 0, 0), 0);
    // Read after the write, when the path has its ending and the file holds the cleaned texts. The
    // UTF-8 bytes are made from this whole file, so the cases differ only in their encoding.
    const std::string sjis = TempFolder::Read(sjisPath);
    const std::string utf8 = text::Cp932ToUtf8(sjis);
    // If the two were equal, the text would be plain ASCII and the cases could not tell the
    // encodings apart.
    ASSERT_NE(utf8, sjis);
    ASSERT_TRUE(text::IsValidUtf8(utf8));
    struct Case {
        const char* name;
        std::string bytes;
        LabelFileEncoding encoding;
    };
    const Case cases[] = {
        {"UTF-8", utf8, LabelFileEncoding::kUtf8},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, LabelFileEncoding::kUtf8WithBom},
        {"Shift_JIS", sjis, LabelFileEncoding::kShiftJis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelTier tier;
        ASSERT_EQ(tier.ReadLabelFile(tmp.Write("opened.ctr", c.bytes), 0, 0.0), 0);
        EXPECT_EQ(tier.fileEncoding, c.encoding);
        EXPECT_EQ(tier.text1[2], made.text1[2]);
        // The folder is the first cell of the header. It is set to the one of the tier that was
        // written, since the files could not match byte for byte with another folder there.
        tier.labelFolder = made.labelFolder;
        // A new string in each pass, because the write adds the ending to it.
        std::string saved = tmp / "saved";
        ASSERT_EQ(tier.WriteCtrFile(saved, 0, 0), 0);
        EXPECT_EQ(TempFolder::Read(saved), c.bytes);
    }
}

TEST(CtrFile, RowsBeyondTheTierAreCountedAndTheFileRemembered) {
    std::vector<std::string> rows = {"dir\tti\ttf\ttext1\t"};
    // Five rows more than a read tier holds. Row i starts at i, so the start of a label tells
    // which row it came from.
    for (int i = 0; i < kReadTierCapacity + 5; ++i)
        rows.push_back("r\t" + std::to_string(i) + "\t" + std::to_string(i + 1) + "\tt\t");
    TempFolder tmp;
    const std::string path = tmp.Write("long.ctr", CrLfLines(rows));
    LabelTier tier;
    ASSERT_EQ(tier.ReadLabelFile(path, 0, 0.0), 0);
    EXPECT_EQ(tier.nLabels, kReadTierCapacity);
    EXPECT_EQ(tier.droppedRows, 5);
    EXPECT_EQ(tier.skippedRows, 0);
    EXPECT_EQ(tier.readPath, path);
    // The last label kept is the last row that fits, so the rows given up are those at the end of
    // the file.
    EXPECT_FLOAT_EQ(tier.ti[kReadTierCapacity - 1], kReadTierCapacity - 1.0f);
    // A file that fits clears the mark.
    ASSERT_EQ(tier.ReadLabelFile(tmp.Write("short.ctr", CrLfLines({"r\t1\t2\tt\t"})), 0, 0.0), 0);
    // The same tier is used again: a read starts its counts afresh and does not add to those of
    // the file before.
    EXPECT_EQ(tier.droppedRows, 0);
}

}  // namespace
}  // namespace kelvora
