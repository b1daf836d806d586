/*
 * Loads a tab-separated table into memory as lines and looks up label segments in it by file base
 * and times. Lookups share the table's read position: a match leaves it behind the matching row,
 * so segments in table order are found in one sweep, while a mismatch that stops the scan rewinds
 * it.
 */
#include "batch/database_rows.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "batch/batch_lists.h"
#include "speechfiles/ctr_file.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

namespace {

constexpr size_t kLabelKeyLength = 14;

// Table times are narrowed to float so that they can equal the float times FindSegment is given.
float Seconds(const std::string& cell) {
    return static_cast<float>(std::atof(cell.c_str()));
}

}  // namespace

DatabaseRow ParseDatabaseRow(std::string_view line) {
    DatabaseRow row;
    std::string ti, tf;
    size_t pos = ReadFilebaseField(line, row.filebase, line.size());
    pos = ReadTabField(line, pos, ti);
    pos = ReadTabField(line, pos, tf);
    pos = ReadTabField(line, pos, row.text1);
    pos = ReadTabField(line, pos, row.text2);
    ReadTabField(line, pos, row.sixth);
    row.ti = Seconds(ti);
    row.tf = Seconds(tf);
    return row;
}

std::string RowKey(std::string_view line) {
    return FirstToken(line);
}

// A failed open leaves the earlier lines and position as they were. A last line without a line end
// is kept too: "a\nb" gives "a\n" and "b".
bool DatabaseTable::Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    lines_.clear();
    next_ = 0;
    size_t begin = 0;
    while (begin < bytes.size()) {
        const size_t end = bytes.find('\n', begin);
        const size_t stop = end == std::string::npos ? bytes.size() : end + 1;
        lines_.push_back(bytes.substr(begin, stop - begin));
        begin = stop;
    }
    return true;
}

// The view points into lines_ and is valid until the next Read().
bool DatabaseTable::Next(std::string_view& line) {
    if (next_ >= lines_.size()) return false;
    line = lines_[next_++];
    return true;
}

void FindSegment(DatabaseTable& table, std::string_view key, float ti, float tf,
                 SegmentScan& scan) {
    scan.code = kNoRowOfFileBase;
    std::string_view line;
    while (table.Next(line)) {
        if (RowKey(line) != key) {
            scan.code = kNoRowOfFileBase;
            continue;
        }
        scan.code = kAllRowsEarlier;
        scan.previous = scan.row;
        scan.row = ParseDatabaseRow(line);
        scan.parsed = true;
        const bool sameStart = scan.row.ti == ti;
        const bool sameEnd = scan.row.tf == tf;
        if (sameStart && sameEnd) {
            scan.code = kRowMatches;
            return;
        }
        // For a segment 2.0 to 3.0, a row 1.0 to 1.5 is passed over, 2.0 to 2.5 gives
        // kSameStartOtherEnd and 2.5 to 4.0 gives kNewSegment.
        if (sameStart || sameEnd || scan.row.ti > ti) {
            scan.code = sameStart ? kSameStartOtherEnd : sameEnd ? kOtherStartSameEnd : kNewSegment;
            table.Rewind();
            return;
        }
    }
}

std::string LabelFileKey(std::string_view baseName) {
    return std::string(baseName.substr(0, kLabelKeyLength));
}

bool ReadLabelTable(LabelTier& tier, const std::string& path) {
    const std::string ext = GetFileExtension(path);
    // Extension and base name are set before the open, so they change even when it fails.
    tier.ext = ext.empty() ? ext : ext.substr(1);
    tier.baseName = LabelTier::GetBaseName(path);
    if (!tier.file.Open(path)) return false;
    tier.nLabels = 0;
    tier.ReadCtrFile(0.0);
    return true;
}

}  // namespace kelvora
