/*
 * Rewrites a tab-separated row list with mark counts, pauses and cleaned texts. CountMoraInList
 * holds the whole list in memory, because the pause after a row needs the line that follows it.
 * Each data row passes through ReadRow, gets its two pauses, and goes to WriteRow, which cleans
 * both texts and prints the cells. The only state carried from row to row is previousEnd, so rows
 * must be handled in list order.
 */
#include "batch/mora_count.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/c_file.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/transcript_clean.h"

namespace kelvora {

namespace {

constexpr char kHeader[] =
    "filebase\tti\ttf\ttext1\tfilebase_orig\tti_orig\ttf_orig\tlsti\tlstf\ttext2\tdur\tls_dur\t"
    "label1\tcnt_mora\tcnt_colon\tcnt_hat\tlabel5\n";

// The previous row's end before the first row: no row starts after it, so the
// first pause before is "-1".
constexpr double kNoPreviousEnd = 1000.0;

// The cells of an input row after the file base, in order.
enum Cell {
    // These values index Row::cells, which ReadRow fills from left to right, so their order must
    // stay that of the input columns and kCellCount must stay last.
    kTi,
    kTf,
    kText1,
    kFilebaseOrig,
    kTiOrig,
    kTfOrig,
    kLsti,
    kLstf,
    kText2,
    kDur,
    kLsDur,
    kLabel1,
    kLabel2,
    kLabel3,
    kLabel4,
    kLabel5,
    kPauseBefore,
    kPauseAfter,
    kCellCount
};

struct Row {
    std::string filebase;
    std::array<std::string, kCellCount> cells;
};

Row ReadRow(const std::string& line) {
    Row row;
    // Each reader returns the position where the next one starts, so the file base has to be read
    // before the cells.
    size_t pos = ReadFilebaseField(line, row.filebase, line.size());
    for (std::string& cell : row.cells) pos = ReadTabField(line, pos, cell);
    return row;
}

std::string Pause(double from, double to) {
    // An overlap gives "-1", while touching times give "0.000"; from 12.5 to 13.25 gives "0.750".
    if (to < from) return "-1";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", to - from);
    return text;
}

struct CleanText {
    std::string clean;
    int morae = 0;
    int colons = 0;
    int carets = 0;
};

CleanText Clean(std::string& text) {
    NormalizeTranscriptTags(text);
    CleanText c;
    CleanTranscriptText(text, c.morae, c.colons, c.carets, c.clean, 1);
    return c;
}

void WriteRow(std::FILE* out, Row& row, const std::string& pauseBefore,
              const std::string& pauseAfter) {
    std::array<std::string, kCellCount>& c = row.cells;
    // Both texts are cleaned before `fields` copies the cells, so that a change made to them in
    // place reaches the text columns.
    const CleanText t1 = Clean(c[kText1]);
    const CleanText t2 = Clean(c[kText2]);
    // The three counts stand where the input has label2 to label4, whose own cells are not
    // written. Morae come from text2 alone, while colons and carets take the larger count of the
    // two texts: 2 in text1 and 1 in text2 give 2.
    const std::string fields[] = {row.filebase,
                                  c[kTi],
                                  c[kTf],
                                  c[kText1],
                                  c[kFilebaseOrig],
                                  c[kTiOrig],
                                  c[kTfOrig],
                                  c[kLsti],
                                  c[kLstf],
                                  c[kText2],
                                  c[kDur],
                                  c[kLsDur],
                                  c[kLabel1],
                                  std::to_string(t2.morae),
                                  std::to_string(std::max(t1.colons, t2.colons)),
                                  std::to_string(std::max(t1.carets, t2.carets)),
                                  c[kLabel5],
                                  pauseBefore,
                                  pauseAfter,
                                  t1.clean,
                                  t2.clean};
    bool first = true;
    for (const std::string& f : fields) {
        if (!first) std::fputc('\t', out);
        std::fputs(f.c_str(), out);
        first = false;
    }
    std::fputc('\n', out);
}

}  // namespace

std::string MoraCountPath(std::string_view listPath) {
    // Without a '.', rfind gives npos and substr keeps the whole path: "list" becomes
    // "list-moracount.ctr".
    const size_t dot = listPath.rfind('.');
    return std::string(listPath.substr(0, dot)) + "-moracount.ctr";
}

int CountMoraInList(BatchJob& job) {
    std::vector<std::string> lines;
    {
        sys::LineReader in;
        if (!in.Open(job.list)) return -1;
        for (std::string line; in.ReadLine(line);) lines.push_back(line);
    }
    CFile out(std::fopen(MoraCountPath(job.list).c_str(), "w"));
    if (!out) return -2;
    std::fputs(kHeader, out.get());
    double previousEnd = kNoPreviousEnd;
    for (size_t i = 0; i < lines.size(); ++i) {
        ReportEntry(job, i + 1, lines.size());
        if (lines[i].empty() || lines[i].front() == '#') continue;
        Row row = ReadRow(lines[i]);
        if (row.cells[kTi] == "ti") continue;  // a header row
        std::string before = row.cells[kPauseBefore];
        std::string after = row.cells[kPauseAfter];
        // The pause-before cell decides for both: when it is empty, a given pause after is
        // replaced as well.
        if (before.empty()) {
            const double ti = std::atof(row.cells[kTi].c_str());
            const double tf = std::atof(row.cells[kTf].c_str());
            before = Pause(previousEnd, ti);
            // The next line's start, whatever that line holds.
            const double nextTi =
                i + 1 < lines.size() ? std::atof(ReadRow(lines[i + 1]).cells[kTi].c_str()) : 0.0;
            // After the last line nextTi is 0.0, so a row ending at 5.2 gets "-1".
            after = Pause(tf, nextTi);
            previousEnd = tf;
        }
        WriteRow(out.get(), row, before, after);
    }
    return 0;
}

}  // namespace kelvora
