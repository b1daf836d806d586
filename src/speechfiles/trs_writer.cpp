// Transcriber (".trs") files written from a tier: one turn in one section, a
// "<Sync time=.../>" line before each label's text, and a Sync with a "＃" line
// where a label ends before the next one starts.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/paths.h"
#include "speechfiles/label_tier.h"
#include "speechfiles/transcript_reader.h"

namespace kelvora {

namespace {

const char kGapText[] = "\x81\x94";  // "＃"

// The file head; `sectionFormat` prints the section's end time.
std::string TrsHead(const char* sectionFormat, double end) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
        "<!DOCTYPE Trans SYSTEM \"trans-13.dtd\">\n"
        "<Trans scribe=\"(unknown)\" audio_filename=\"filename\" version=\"5\" "
        "version_date=\"021016\">\n"
        "<Episode>\n";
    AppendFormat(out, sectionFormat, end);
    AppendFormat(out, "<Turn startTime=\"0.0\" endTime=\"%.4f\">\n", end);
    return out;
}

constexpr char kSectionFormat[] = "<Section type=\"report\" startTime=\"0\" endTime=\"%.4f\">\n";
constexpr char kTrsTail[] = "</Turn>\n</Section>\n</Episode>\n</Trans>\n";

void AppendSync(std::string& out, double time) {
    AppendFormat(out, "<Sync time=\"%.4f\"/>\n", time);
}

// `ext` takes the path's extension, or ".trs" is appended to a path without one.
void TakeTrsExtension(LabelTier& t, std::string& path) {
    sys::PathParts parts = sys::SplitPath(path);
    if (parts.ext.empty()) {
        path += ".trs";
        parts.ext = "trs";
    }
    t.ext = CutSjisCopy(parts.ext, kExtMax);
}

// Writes the labels with the given times and texts; `gapLine` is the line
// written where a label ends before the next one starts.
int WriteTrs(LabelTier& t, std::string& path, const std::vector<float>& starts,
             const std::vector<float>& ends, const std::vector<std::string>& texts,
             std::string_view gapLine) {
    TakeTrsExtension(t, path);
    int count = std::max(0, std::min(t.nLabels, t.capacity));
    double end = count > 0 ? t.tf[count - 1] : 0.0;
    std::string out = TrsHead(kSectionFormat, end);
    for (int i = 0; i < count; ++i) {
        AppendSync(out, starts[i]);
        out += texts[i] + "\n";
        if (i + 1 < count && ends[i] < starts[i + 1]) {
            AppendSync(out, ends[i]);
            out += std::string(gapLine) + "\n";
        }
    }
    out += kTrsTail;
    return WriteWholeFile(path, out) ? 0 : 1;
}

struct DurRow {
    double flag = 0;
    double offset = 0;
    double start = 0;
    double end = 0;
};

// Rows "flag offset name start end" of a duration table.
bool ReadDurTable(const std::string& path, std::vector<DurRow>& rows) {
    LabelFile table;
    if (!table.Open(path)) return false;
    LinePieces lines(table, 4095);
    std::string line;
    while (lines.Next(line)) {
        CellScanner cells(line, " \t");
        if (!cells.HasMore()) continue;
        DurRow row;
        row.flag = LabelSecondsOf(cells.Next());
        row.offset = LabelSecondsOf(cells.Next());
        cells.Next();
        row.start = LabelSecondsOf(cells.Next());
        row.end = LabelSecondsOf(cells.Next());
        rows.push_back(row);
    }
    return true;
}

}  // namespace

int LabelTier::WriteTrsFile(std::string& path) {
    return WriteTrs(*this, path, ti, tf, text1, kGapText);
}

int LabelTier::WriteTrsLastSyllables(std::string& path) {
    return WriteTrs(*this, path, lsti, lstf, text2, "");
}

int LabelTier::WriteTrsFromDurTable(const std::string& dataFolder) {
    if (!baseName.ends_with(".np")) return 0;
    baseName.resize(baseName.size() - 3);
    std::vector<DurRow> rows;
    if (!ReadDurTable(sys::JoinPath(dataFolder, baseName + ".dur"), rows)) return 1;

    double end = rows.empty() ? 0.0 : rows.back().offset + rows.back().end - rows.back().start;
    std::string out = TrsHead("<Section type=\"report\" startTime=\"0\" endTime=\"%.3f\">\n", end);
    size_t r = 0;
    int count = std::max(0, std::min(nLabels, capacity));
    for (int i = 0; i < count && r < rows.size(); ++i) {
        const DurRow* row = &rows[r];
        if (ti[i] > row->start && ti[i] < row->end) {
            AppendSync(out, ti[i] - row->start + row->offset);
            out += text1[i] + "\n";
        } else if (ti[i] >= row->end) {
            if (row->flag > 0) {
                AppendSync(out, row->end - row->start + row->offset);
                out += std::string(kGapText) + "\n";
            }
            if (++r >= rows.size()) break;
            row = &rows[r];
            AppendSync(out, ti[i] - row->start + row->offset);
            out += text1[i] + "\n";
        }
    }
    out += kTrsTail;
    return WriteWholeFile(baseName + ".trs", out) ? 0 : 2;
}

}  // namespace kelvora
