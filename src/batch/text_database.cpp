#include "batch/text_database.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/c_file.h"
#include "batch/batch_lists.h"
#include "batch/database_rows.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr char kTextHeader[] = "filebase\tti\ttf\ttext1\ttext2\n";
constexpr char kDifferenceHeader[] = "filebase\tti\ttf\ttext1\n";

// The codes of a segment whose times match a row, by its texts.
constexpr int kSameTexts = 5;
constexpr int kText1Cleared = 4;
constexpr int kText1Differs = -4;
constexpr int kText2Differs = -5;

int TextCode(const DatabaseRow& row, const LabelTier& tier, int i) {
    if (row.text1 != tier.text1[i]) return tier.text1[i].empty() ? kText1Cleared : kText1Differs;
    return row.text2 == tier.text2[i] || tier.text2[i].empty() ? kSameTexts : kText2Differs;
}

// A difference pair: the table row, then the segment with its label file.
void WritePair(std::FILE* out, const DatabaseRow& row, const LabelTier& tier, int i, int code) {
    std::fprintf(out, "%s\t%.03f\t%.03f\t%s\t%s\t%d\n", row.filebase.c_str(), row.ti, row.tf,
                 row.text1.c_str(), row.text2.c_str(), code);
    std::fprintf(out, "%s\t%.03f\t%.03f\t%s\t%s\t%d\t%s\n", tier.filebase[i].c_str(), tier.ti[i],
                 tier.tf[i], tier.text1[i].c_str(), tier.text2[i].c_str(), code,
                 tier.baseName.c_str());
}

// Compares the segments of the tier, whose file bases become `key`.
void CompareLabelFile(LabelTier& tier, const std::string& key, DatabaseTable& table,
                      std::FILE* out) {
    SegmentScan scan;  // no row parsed yet: empty texts, times and sixth column
    for (int i = 0; i < tier.nLabels; ++i) {
        tier.filebase[i] = key;
        FindSegment(table, key, tier.ti[i], tier.tf[i], scan);
        int code = scan.code;
        if (code == kRowMatches) code = TextCode(scan.row, tier, i);
        // A row that already carries a label file's name was written by an
        // earlier comparison or update.
        if (!scan.row.sixth.empty()) continue;
        if (code == kText1Differs || code == kText2Differs) WritePair(out, scan.row, tier, i, code);
        if (code == kNewSegment) WritePair(out, scan.previous, tier, i, code);
    }
}

// The first field and the start of a row as Update compares them.
struct RowStart {
    std::string filebase;
    float ti = 0.0f;
};
RowStart StartOf(std::string_view line) {
    const DatabaseRow row = ParseDatabaseRow(line);
    return {row.filebase, row.ti};
}

// The label line of a pair: its fields as text, its code and end time.
struct LabelLine {
    std::vector<std::string> cells;  // file base, start, end, text1, text2, code, label file
    float tf = 0.0f;
    int code = 0;
};
LabelLine ParseLabelLine(std::string_view line) {
    LabelLine l;
    l.cells.resize(7);
    size_t pos = ReadFilebaseField(line, l.cells[0], line.size());
    for (size_t k = 1; k < l.cells.size(); ++k) pos = ReadTabField(line, pos, l.cells[k]);
    l.tf = static_cast<float>(std::atof(l.cells[2].c_str()));
    l.code = std::atoi(l.cells[5].c_str());
    return l;
}

void WriteLabelLine(std::FILE* out, const LabelLine& l) {
    std::fprintf(out, "%s\t%s\t%s\t%s\t%s\t%s\n", l.cells[0].c_str(), l.cells[1].c_str(),
                 l.cells[2].c_str(), l.cells[3].c_str(), l.cells[4].c_str(), l.cells[6].c_str());
}

void CopyLine(std::FILE* out, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace

int CreateTextDatabase(LabelTier& tier, BatchJob& job) {
    std::vector<std::string> files;
    if (!ReadListEntries(job.list, ListForm::kListRelativeNames, files)) return -1;
    tier.Allocate(kReadTierCapacity);
    CFile out(std::fopen(ListOutputPath(job.list, "-text.tab").c_str(), "wb"));
    if (!out) return 1;
    std::fputs(kTextHeader, out.get());
    for (size_t n = 0; n < files.size(); ++n) {
        ReportEntry(job, n + 1, files.size());
        job.leftPath = files[n];
        if (!ReadLabelTable(tier, files[n])) continue;
        for (int i = 0; i < tier.nLabels; ++i) {
            std::fprintf(out.get(), "%s\t%.03f\t%.03f\t%s\t%s\n", tier.filebase[i].c_str(),
                         tier.ti[i], tier.tf[i], tier.text1[i].c_str(), tier.text2[i].c_str());
        }
    }
    return 0;
}

int CompareTextDatabase(LabelTier& tier, BatchJob& job) {
    std::vector<std::string> files;
    if (!ReadListEntries(job.list, ListForm::kListRelativeNames, files)) return -1;
    DatabaseTable table;
    if (!table.Read(job.second)) return -2;
    tier.Allocate(kReadTierCapacity);
    CFile out(std::fopen(ListOutputPath(job.list, "-diff.tab").c_str(), "wb"));
    if (!out) return 1;
    std::fputs(kDifferenceHeader, out.get());
    for (size_t n = 0; n < files.size(); ++n) {
        ReportEntry(job, n + 1, files.size());
        job.leftPath = files[n];
        if (!ReadLabelTable(tier, files[n])) continue;
        table.Rewind();
        CompareLabelFile(tier, LabelFileKey(tier.baseName), table, out.get());
    }
    return 0;
}

int UpdateTextDatabase(LabelTier& tier, BatchJob& job) {
    DatabaseTable differences;
    if (!differences.Read(job.list)) return -1;
    DatabaseTable table;
    if (!table.Read(job.second)) return -2;
    CFile out(std::fopen(ListOutputPath(job.second, "-m.tab").c_str(), "wb"));
    if (!out) return 1;
    tier.nLabels = 0;
    std::fputs(kTextHeader, out.get());
    std::string_view line;
    table.Next(line);        // the header
    differences.Next(line);  // the header
    std::string_view rowLine;
    bool tableLeft = true;
    while (tableLeft && differences.Next(line)) {
        const RowStart wanted = StartOf(line);
        // Rows before the one the pair names are copied unchanged.
        while ((tableLeft = table.Next(rowLine))) {
            const RowStart row = StartOf(rowLine);
            if (row.filebase == wanted.filebase && row.ti == wanted.ti) break;
            CopyLine(out.get(), rowLine);
        }
        if (!tableLeft) break;
        if (!differences.Next(line)) {  // a pair without its label line
            CopyLine(out.get(), rowLine);
            break;
        }
        const LabelLine segment = ParseLabelLine(line);
        const DatabaseRow row = ParseDatabaseRow(rowLine);
        // A row whose end a later segment end would cut stays; a new segment
        // goes after the row before it, which stays too.
        if (segment.code == kSameStartOtherEnd && segment.tf > row.tf) {
            CopyLine(out.get(), rowLine);
        } else if (segment.code == kNewSegment) {
            CopyLine(out.get(), rowLine);
            if (rowLine.empty() || rowLine.back() != '\n') std::fputc('\n', out.get());
            WriteLabelLine(out.get(), segment);
        } else {
            WriteLabelLine(out.get(), segment);
        }
    }
    while (table.Next(rowLine)) CopyLine(out.get(), rowLine);
    return 0;
}

}  // namespace kelvora
