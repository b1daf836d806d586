#include "batch/label_database.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/c_file.h"
#include "base/plain_file_name.h"
#include "batch/batch_lists.h"
#include "batch/database_rows.h"
#include "platform/sys/files.h"
#include "platform/sys/line_reader.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr char kTextDatabaseKey[] = "[input text database]";
constexpr char kLabelFileListKey[] = "[input label file list]";
constexpr char kLabelDatabaseListKey[] = "[input label database list]";
constexpr char kOutputKey[] = "[output database]";
constexpr char kColumnKey[] = "[input column]";
constexpr char kMatchedLabelKey[] = "[output matched label]";  // read and ignored

constexpr char kLabelDatabaseHeader[] = "filebase\tti\ttf\tlabel\tlabeler\terrorflag\tfilename\n";
constexpr char kEmptyLabelHeader[] = "filebase\tti\ttf\ttext\n";
constexpr char kPairTopicHeader[] = "filebase\tti\ttf\ttext\t\t\t\t\t\ttopic\n";
constexpr char kPairHeader[] = "filebase\tti\ttf\ttext1\ttext2\n";

// The label columns a job can take, in the order in which the first named wins.
constexpr std::array<const char*, 7> kColumns = {"text1",  "text2",  "label1", "label2",
                                                 "label3", "label4", "label5"};

constexpr size_t kRecordLabelMax = 255;
constexpr size_t kRecordLabelerMax = 63;

// Every value of `key` in a job file, in order.
std::vector<std::string> JobValues(const std::string& path, const std::string& key) {
    std::vector<std::string> values;
    ListLineReader in;
    if (!in.Open(path)) return values;
    std::string line;
    while (in.NextPiece(line)) {
        // The second read overwrites `line` with the value, so a value that looks like a key is
        // not taken for one. A key on the last line has no value and adds nothing.
        if (line == key && in.NextPiece(line)) values.push_back(line);
    }
    return values;
}

// The index in kColumns of the first column of that order among the named ones; -1: none.
int ChosenColumn(const std::vector<std::string>& named) {
    // The columns are the outer loop, so their order decides and not the order in the job file:
    // "label2" followed by "text1" gives 0, for text1.
    for (size_t c = 0; c < kColumns.size(); ++c) {
        for (const std::string& n : named) {
            if (n == kColumns[c]) return static_cast<int>(c);
        }
    }
    return -1;
}

// `column` must be 0 to 6. The -1 of ChosenColumn would index outside the label columns, so the
// caller tests for it first.
const std::string& ColumnOf(const LabelTier& tier, int i, int column) {
    if (column == 0) return tier.text1[i];
    if (column == 1) return tier.text2[i];
    return tier.labelColumns[i][column - 1];  // label1 .. label5 are entries 1 .. 5
}

// The part of a base name after its last '-'; "" without one.
std::string LabelerOf(const std::string& baseName) {
    const size_t dash = baseName.rfind('-');
    return dash == std::string::npos ? std::string() : baseName.substr(dash + 1);
}

// Looks up with find, which adds no entry for an absent key. A key with an empty value counts as
// missing.
bool HasValue(const std::map<std::string, std::string>& values, const char* key) {
    const auto it = values.find(key);
    return it != values.end() && !it->second.empty();
}

// One row of a label database held for "Add label to database".
struct LabelRecord {
    std::string filebase;
    float ti = 0.0f;
    float tf = 0.0f;
    std::string label;
    std::string labeler;
};

LabelRecord ParseLabelRecord(std::string_view line) {
    // A label database row has the text database's layout: label and labeler
    // stand where text1 and text2 do.
    DatabaseRow row = ParseDatabaseRow(line);
    LabelRecord r{std::move(row.filebase), row.ti, row.tf, std::move(row.text1),
                  std::move(row.text2)};
    // Longer cells are cut between characters, never inside one.
    r.label = CutSjisCopy(r.label, kRecordLabelMax);
    r.labeler = CutSjisCopy(r.labeler, kRecordLabelerMax);
    return r;
}

// The records of a label database, found by file base in file order.
class LabelRecords {
  public:
    bool Read(const std::string& path) {
        DatabaseTable table;
        if (!table.Read(path)) return false;
        const std::vector<std::string>& lines = table.Lines();
        for (size_t k = 1; k < lines.size(); ++k) {
            if (IsLineEndOnly(lines[k])) continue;
            records_.push_back(ParseLabelRecord(lines[k]));
            // Positions are kept instead of pointers, because records_ may move its elements while
            // it still grows.
            byFilebase_[records_.back().filebase].push_back(records_.size() - 1);
        }
        // One flag per record, made once their number is known; Take and WriteLeftOver use the
        // same index for both vectors.
        taken_.assign(records_.size(), false);
        return true;
    }
    // The first record not yet taken of the file base whose end lies in
    // (ti, tf]; null when none. It is taken.
    const LabelRecord* Take(const std::string& filebase, float ti, float tf) {
        // Only the record's end is compared, its start plays no part. For rows 1.0-2.0 and 2.0-3.0
        // a record ending at 2.0 belongs to the first row alone, since the lower bound is excluded
        // and the upper one included. If two records end inside one row, the earlier in the file
        // is taken and the other stays for a later call or for WriteLeftOver. The pointer returned
        // stays good as long as records_ is not changed.
        const auto it = byFilebase_.find(filebase);
        if (it == byFilebase_.end()) return nullptr;
        for (size_t k : it->second) {
            if (taken_[k] || !(ti < records_[k].tf && records_[k].tf <= tf)) continue;
            taken_[k] = true;
            return &records_[k];
        }
        return nullptr;
    }
    void WriteLeftOver(std::FILE* out) const {
        // Runs through records_ and not through the map, so that the rows come out in file order.
        // Each has the five cells of a label database row, however many columns the table above it
        // has.
        for (size_t k = 0; k < records_.size(); ++k) {
            if (taken_[k]) continue;
            const LabelRecord& r = records_[k];
            std::fprintf(out, "%s\t%.03f\t%.03f\t%s\t%s\n", r.filebase.c_str(), r.ti, r.tf,
                         r.label.c_str(), r.labeler.c_str());
        }
    }
    // Table lines keep their line ends, so a blank line is one of these two strings. A line
    // holding only tabs is not blank and is treated as a row.
    static bool IsLineEndOnly(const std::string& line) { return line == "\n" || line == "\r\n"; }

  private:
    std::vector<LabelRecord> records_;
    std::vector<bool> taken_;
    std::unordered_map<std::string, std::vector<size_t>> byFilebase_;
};

// Takes the line by value, so the table's own copy keeps its line end.
std::string WithoutLineEnd(std::string line) {
    sys::StripLineEnd(line);
    return line;
}

// A table line as it stands, with a line end added when it has none.
void WriteLine(std::FILE* out, const std::string& line) {
    std::fputs(line.c_str(), out);
    // The last line of a table may lack a line end; without this the next row written would run on
    // in the same line.
    if (line.empty() || line.back() != '\n') std::fputc('\n', out);
}

// The first five cells of a row as text.
std::array<std::string, 6> RowCells(std::string_view line) {
    // Cell 0 is the file base, 1 and 2 the times, 3 and 4 the two texts, and 5 the cell after
    // them. The times stay text, so they are written back digit for digit instead of being rounded
    // to three decimals.
    std::array<std::string, 6> cells;
    size_t pos = ReadFilebaseField(line, cells[0], line.size());
    for (size_t k = 1; k < cells.size(); ++k) pos = ReadTabField(line, pos, cells[k]);
    return cells;
}

constexpr int kPairTopicFiles = 2;  // a third mode of the per-file-base writer

// A new file starts whenever the file base changes from one row to the next. The rows of a file
// base must therefore stand together: a second run of the same base opens the same name with "wb"
// and replaces what the first run wrote.
int WritePerFileBase(const std::string& folder, const std::string& tablePath, int mode) {
    DatabaseTable table;
    if (!table.Read(tablePath)) return -2;
    const std::vector<std::string>& lines = table.Lines();
    CFile out;
    std::string current;
    // Needed because `current` starts as "": a first row with an empty file base would otherwise
    // look like a continuation and reach the writing code with no file open.
    bool started = false;
    bool skipping = false;
    for (size_t k = 1; k < lines.size(); ++k) {
        const std::string& line = lines[k];
        if (LabelRecords::IsLineEndOnly(line)) continue;
        const std::array<std::string, 6> cells = RowCells(line);
        if (!started || cells[0] != current) {
            started = true;
            current = cells[0];
            out.reset();
            // A file base from the table names a file only as a plain name.
            skipping = PlainFileName(current) != current;
            if (skipping) {
                std::fprintf(stderr, "Rows of file base \"%s\" skipped: not a plain file name\n",
                             current.c_str());
                // `out` is null from here until the base changes; the `skipping` test below keeps
                // the later rows of this base away from it.
                continue;
            }
            const std::string suffix = mode == kPairTopicFiles ? "-pair-topic.ctr" : ".ctr";
            out.reset(std::fopen((folder + "/" + current + suffix).c_str(), "wb"));
            // Label files finished before this one stay on disk.
            if (!out) return 1;
            if (mode == kEmptyLabelFiles) std::fputs(kEmptyLabelHeader, out.get());
            if (mode == kPairTopicFiles) std::fputs(kPairTopicHeader, out.get());
            if (mode == kSplitLabelFiles) WriteLine(out.get(), lines[0]);
        }
        // Tested after the file is opened, so a file base whose rows all lack a text still gets a
        // file, holding just its header.
        if (skipping || cells[3].empty()) continue;
        if (mode == kEmptyLabelFiles) {
            std::fprintf(out.get(), "%s\t%s\t%s\t%s\n", cells[0].c_str(), cells[1].c_str(),
                         cells[2].c_str(), cells[3].c_str());
        } else if (mode == kPairTopicFiles) {
            // Six tabs put cell 4 into the tenth column, where kPairTopicHeader has "topic"; cell
            // 5 goes three columns further, past the last heading.
            std::fprintf(out.get(), "%s\t%s\t%s\t%s\t\t\t\t\t\t%s\t\t\t%s\n", cells[0].c_str(),
                         cells[1].c_str(), cells[2].c_str(), cells[3].c_str(), cells[4].c_str(),
                         cells[5].c_str());
        } else {
            WriteLine(out.get(), line);
        }
    }
    return 0;
}

// Each step reads the result of the step before and writes the other scratch file. With three
// databases: text table to "-1.tab", "-1.tab" to "-2.tab", "-2.tab" to "-1.tab", which is then
// renamed to the output.
int Merge(LabelTier& tier, BatchJob& job, bool skipHeaders) {
    std::map<std::string, std::string> values;
    if (!ReadJobFile(job.list,
                     {kTextDatabaseKey, kLabelDatabaseListKey, kOutputKey, kMatchedLabelKey},
                     values))
        return -1;
    std::vector<std::string> databases;
    if (!HasValue(values, kLabelDatabaseListKey) ||
        !ReadListLines(values[kLabelDatabaseListKey], databases))
        return -2;
    if (!HasValue(values, kTextDatabaseKey) || !HasValue(values, kOutputKey)) return -3;
    const std::string output = values[kOutputKey];
    const std::string steps[2] = {ListOutputPath(output, "-1.tab"),
                                  ListOutputPath(output, "-2.tab")};
    std::string current = values[kTextDatabaseKey];
    int step = 0;
    for (size_t n = 0; n < databases.size(); ++n) {
        ReportEntry(job, n + 1, databases.size());
        const std::string& database = databases[n];
        // Such a line makes no step, though ReportEntry has already counted it as an entry.
        if (skipHeaders && database.rfind("filebase", 0) == 0) continue;
        // Alternates by steps done and not by `n`. If the second of three entries is skipped, `n`
        // would choose "-1.tab" for the third while that file is also its input.
        const std::string& next = steps[step % 2];
        const int rc = AddLabelToDatabase(tier, current, database, next);
        if (rc != 0) {
            // Turns the result of AddLabelToDatabase into the file to blame: -1 the label
            // database, -2 the table read, otherwise the file to be written. Scratch files of
            // earlier steps are left in place.
            const std::string& failed = rc == -1 ? database : rc == -2 ? current : next;
            job.status = "Merging database stopped: can't open " + failed;
            return -4;
        }
        current = next;
        ++step;
    }
    // Without a step the text database is copied, so that it keeps its name.
    const bool done =
        step == 0 ? sys::CopyFile(current, output, false) : sys::RenameNoReplace(current, output);
    if (!done) {
        // Looked at only after the failure, to choose the message; it does not guard the output.
        job.status = std::filesystem::exists(output)
                         ? "Merging database stopped: " + output + " exists"
                         : "Merging database stopped: can't open " + output;
        return -4;
    }
    // `step` has moved past the last write, so this is the scratch file that does not hold the
    // result: after three steps the result was in steps[0] and steps[1] goes.
    if (step > 0) sys::DeleteFile(steps[step % 2]);
    return 0;
}

}  // namespace

int CreateLabelDatabase(LabelTier& tier, BatchJob& job) {
    std::map<std::string, std::string> values;
    if (!ReadJobFile(job.list, {kTextDatabaseKey, kLabelFileListKey, kOutputKey}, values))
        return -1;
    std::vector<std::string> files;
    if (!HasValue(values, kLabelFileListKey) ||
        !ReadListEntries(values[kLabelFileListKey], ListForm::kListRelativeNames, files))
        return -2;
    if (!HasValue(values, kTextDatabaseKey) || !HasValue(values, kOutputKey)) return -3;
    DatabaseTable table;
    if (!table.Read(values[kTextDatabaseKey])) return -4;
    tier.Allocate(kReadTierCapacity);
    CFile out(std::fopen(values[kOutputKey].c_str(), "wb"));
    if (!out) return -5;
    std::fputs(kLabelDatabaseHeader, out.get());
    // If no known column is named this is -1, the label loop runs for no file, and the output
    // holds its header alone.
    const int column = ChosenColumn(JobValues(job.list, kColumnKey));
    for (size_t n = 0; n < files.size(); ++n) {
        ReportEntry(job, n + 1, files.size());
        if (!ReadLabelTable(tier, files[n])) continue;
        const std::string labeler = LabelerOf(tier.baseName);
        const std::string key = LabelFileKey(tier.baseName);
        // The search position and `scan` carry over from label to label within one file; each new
        // file has to start again from the top of the table.
        table.Rewind();
        SegmentScan scan;
        for (int i = 0; i < tier.nLabels && column >= 0; ++i) {
            const std::string& label = ColumnOf(tier, i, column);
            if (label.empty()) continue;  // the table stays where it is
            tier.filebase[i] = key;
            FindSegment(table, key, tier.ti[i], tier.tf[i], scan);
            // A match is written with the file base and times of the text table's row, not those
            // of the label file. A negative code keeps the label's own times and adds the code and
            // the file name as sixth and seventh cells. Any other code writes nothing.
            if (scan.code == kRowMatches) {
                std::fprintf(out.get(), "%s\t%.03f\t%.03f\t%s\t%s\n", scan.row.filebase.c_str(),
                             scan.row.ti, scan.row.tf, label.c_str(), labeler.c_str());
            } else if (scan.code < 0) {
                std::fprintf(out.get(), "%s\t%.03f\t%.03f\t%s\t%s\t%d\t%s\n", key.c_str(),
                             tier.ti[i], tier.tf[i], label.c_str(), labeler.c_str(), scan.code,
                             tier.baseName.c_str());
            }
        }
    }
    return 0;
}

int AddLabelToDatabase(LabelTier& tier, const std::string& tablePath,
                       const std::string& labelDatabasePath, const std::string& outPath) {
    LabelRecords records;
    if (!records.Read(labelDatabasePath)) return -1;
    DatabaseTable table;
    if (!table.Read(tablePath)) return -2;
    CFile out(std::fopen(outPath.c_str(), "wb"));
    if (!out) return 1;
    tier.baseName = LabelTier::GetBaseName(labelDatabasePath);
    const std::vector<std::string>& lines = table.Lines();
    // The base name of the label database becomes the heading of the new column. The temporary
    // string behind c_str() lives until the end of this statement, so the pointer is good for the
    // call.
    std::fprintf(out.get(), "%s\t%s\n", lines.empty() ? "" : WithoutLineEnd(lines[0]).c_str(),
                 tier.baseName.c_str());
    for (size_t k = 1; k < lines.size(); ++k) {
        if (LabelRecords::IsLineEndOnly(lines[k])) continue;
        const DatabaseRow row = ParseDatabaseRow(lines[k]);
        // Rows choose in table order, so an earlier row has first claim on a record. A row that
        // gets none still receives an empty cell.
        const LabelRecord* taken = records.Take(row.filebase, row.ti, row.tf);
        std::fprintf(out.get(), "%s\t%s\n", WithoutLineEnd(lines[k]).c_str(),
                     taken != nullptr ? taken->label.c_str() : "");
    }
    // Has to follow the loop, since only then is it known which records no row took.
    records.WriteLeftOver(out.get());
    return 0;
}

int MergeDatabases(LabelTier& tier, BatchJob& job) {
    return Merge(tier, job, false);
}

int MergeDatabasesSkippingHeaders(LabelTier& tier, BatchJob& job) {
    return Merge(tier, job, true);
}

int WriteDatabaseLabelFiles(const std::string& folder, const std::string& tablePath, int mode) {
    return WritePerFileBase(folder, tablePath, mode);
}

int WriteDatabasePairTopicFiles(const std::string& folder, const std::string& tablePath) {
    return WritePerFileBase(folder, tablePath, kPairTopicFiles);
}

int SortDatabaseByDialoguePairs(LabelTier& tier, const std::string& tablePath,
                                const std::string& pairList) {
    std::vector<std::string> pairs;
    if (!ReadListLines(pairList, pairs)) return -1;
    DatabaseTable table;
    if (!table.Read(tablePath)) return -1;
    CFile out(std::fopen(ListOutputPath(tablePath, "pair.tab").c_str(), "wb"));
    if (!out) return 1;
    // The merge works on the table's lines; the tier is merely left empty.
    tier.nLabels = 0;
    std::fputs(kPairHeader, out.get());
    const std::vector<std::string>& lines = table.Lines();
    const size_t n = lines.size();
    // Gives `n` when no row has the key. The rows of a file base are taken to be adjacent and in
    // time order, since inA and inB below stop at the first row of another base.
    auto first = [&](const std::string& key) {
        size_t i = 0;
        while (i < n && RowKey(lines[i]) != key) ++i;
        return i;
    };
    auto write = [&](size_t i) {
        const std::array<std::string, 6> c = RowCells(lines[i]);
        // A row without text is dropped here, but the caller's index has already moved on, so the
        // merge does not stall.
        if (c[3].empty()) return;
        std::fprintf(out.get(), "%s\t%s\t%s\t%s\t%s\n", c[0].c_str(), c[1].c_str(), c[2].c_str(),
                     c[3].c_str(), c[4].c_str());
    };
    for (const std::string& pair : pairs) {
        const std::string a = FirstToken(pair);
        // The search for the second name starts right behind the first. On an empty line `a` is ""
        // and is found at 0, which keeps substr in range.
        const std::string b = FirstToken(std::string_view(pair).substr(pair.find(a) + a.size()));
        if (a.empty() || b.empty()) continue;
        const std::string keyA = LabelTier::GetBaseName(a), keyB = LabelTier::GetBaseName(b);
        size_t i = first(keyA), j = first(keyB);
        // If one speaker has no rows, the whole pair is left out, the other speaker's rows
        // included.
        if (i == n || j == n) continue;
        auto inA = [&] { return i < n && RowKey(lines[i]) == keyA; };
        auto inB = [&] { return j < n && RowKey(lines[j]) == keyB; };
        while (inA() && inB()) {
            // The first speaker's row goes first on equal start times.
            if (ParseDatabaseRow(lines[j]).ti >= ParseDatabaseRow(lines[i]).ti) {
                write(i++);
            } else {
                write(j++);
            }
        }
        while (inA()) write(i++);
        while (inB()) write(j++);
    }
    return 0;
}

}  // namespace kelvora
