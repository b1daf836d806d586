/*
 * Turns one column of a tab-separated table into a text table of counts, with a line per value
 * range and a column per class. CountRow cuts a row into cells and asks HistogramClass and
 * HistogramLine for the two indexes into Counts; WriteCounts later turns each line index back into
 * its range label. HistogramLine and WriteCounts must therefore agree on the numbering, which both
 * derive from kLowestBin.
 */
#include "batch/histogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "batch/batch_lists.h"
#include "batch/job_ledger.h"
#include "batch/list_names.h"
#include "platform/sys/files.h"
#include "speechfiles/label_text.h"

namespace kelvora {

namespace {

constexpr size_t kRowPieceLength = 2047;
constexpr size_t kColumnCount = 64;
constexpr size_t kCellMax = 255;  // bytes; a Shift_JIS character is kept whole
// Cells are indexed from 0, so each column is given as its number counted from 1, less 1.
constexpr size_t kTagColumn = 10 - 1;
constexpr size_t kValueColumn = 29 - 1;
constexpr size_t kSelectorColumn = 36 - 1;
constexpr double kNoValue = -100.0;
constexpr int kLowestBin = -13;  // values below -12
constexpr int kHighestBin = 12;  // values of 12 and more
// One line for "null" and one for each of the 26 bins from -13 to 12.
constexpr int kLines = 27;
// Counts has one column more than this so that a class indexes it directly; column 0 stays unused.
constexpr int kClasses = 8;

using Counts = std::array<std::array<int, kClasses + 1>, kLines>;

// The cells of a row: at most 64, each cut to 255 bytes, missing ones empty.
std::vector<std::string> RowCells(const std::string& line) {
    std::vector<std::string> cells = SplitTabRow(line);
    // CountRow indexes cells 9, 28 and 35 without asking how many the row had, so short rows must
    // be padded here.
    cells.resize(kColumnCount);
    for (std::string& cell : cells) cell = CutSjisCopy(cell, kCellMax);
    return cells;
}

void CountRow(const std::string& line, Counts& counts) {
    const std::vector<std::string> cells = RowCells(line);
    const std::string& selector = cells[kSelectorColumn];
    if (selector != "H" && selector != "H?") return;  // class 0
    const int category = HistogramClass(cells[kTagColumn]);
    const int at = HistogramLine(std::strtod(cells[kValueColumn].c_str(), nullptr));
    // Class 9 and line -1 mean "not counted"; the two tests also keep the indexes inside the
    // array.
    if (category <= kClasses && at >= 0) ++counts[at][category];
}

void WriteCounts(std::FILE* out, const Counts& counts) {
    for (int at = 0; at < kLines; ++at) {
        const int q = at - 1 + kLowestBin;
        if (at == 0)
            std::fputs("null", out);
        else if (q == kLowestBin)
            std::fprintf(out, "~ %.0f", static_cast<double>(kLowestBin + 1));
        else if (q == kHighestBin)
            std::fprintf(out, "%.0f ~", static_cast<double>(kHighestBin));
        else
            std::fprintf(out, "%.0f ~ %.0f", static_cast<double>(q), q + 1.0);
        for (int c = 1; c <= kClasses; ++c) std::fprintf(out, "\t%d", counts[at][c]);
        std::fputc('\n', out);
    }
}

}  // namespace

int HistogramClass(std::string_view tag) {
    if (tag == "k" || tag == "k3") return 1;
    if (tag == "g") return 2;
    if (tag == "g1") return 3;
    if (tag == "k1") return 4;
    if (tag == "f" || tag == "f0") return 5;
    if (tag == "i") return 6;
    if (tag == "g2") return 7;
    if (!tag.empty() && tag[0] == 'b') return 8;
    return 9;
}

// The value -100 is tested before the clamp, which would put it among those below -12, and NaN
// before the cast to int, which is undefined for it. The clamp also brings infinities into range.
// 3.7 has floor 3 and gives 3 + 13 + 1 = 17; -0.5 has floor -1 and gives 13.
int HistogramLine(double value) {
    if (value == kNoValue) return 0;
    if (std::isnan(value)) return -1;
    const double q = std::clamp(std::floor(value), static_cast<double>(kLowestBin),
                                static_cast<double>(kHighestBin));
    return static_cast<int>(q) - kLowestBin + 1;
}

int HistogramFromDataFile(BatchJob& job) {
    ListLineReader in(kRowPieceLength);
    if (!in.Open(job.list)) return -1;
    Counts counts{};
    std::string line;
    // NextPiece returns empty lines too, so a blank first line still counts as the header. A table
    // without data rows still gets its output, with all counts 0.
    if (in.NextPiece(line)) {  // the header
        while (in.Next(line)) CountRow(line, counts);
    }
    JobLedger ledger("histogram");
    const bool written = ledger.Write(ReplaceExtension(job.list, "-hist.txt"), job.list,
                                      [&counts](const std::string& path) {
                                          sys::ReplacingFile out;
                                          if (!out.Open(path)) return 1;
                                          WriteCounts(out.Stream(), counts);
                                          // Commit is told whether the stream has seen an error; a
                                          // non-zero result here makes the ledger count the output
                                          // as failed.
                                          return out.Commit(std::ferror(out.Stream()) == 0) ? 0 : 1;
                                      });
    ledger.Close(job);
    // -2 also covers an output the ledger refused, for instance because it is the table itself.
    return written ? 0 : -2;
}

}  // namespace kelvora
