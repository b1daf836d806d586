// The rows of a text database ("-text.tab") and the scan that finds a label
// segment among them, shared by the text and label database tools.
//
// A table is held as its lines; a reader goes through them from where it
// stands and can be rewound to the first line (the header, whose key
// "filebase" never matches a segment). A row's key is its first blank-
// delimited token; its fields are read by position, the file base with
// ReadFilebaseField, the others with ReadTabField, times as single-precision
// seconds compared exactly:
//
//   DatabaseTable table;
//   if (!table.Read(path)) return -2;
//   table.Rewind();
//   const SegmentScan scan = FindSegment(table, key, ti, tf);
//   if (scan.code == kRowMatches) ... scan.row ...
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

struct LabelTier;

// The fields of a table row.
struct DatabaseRow {
    std::string filebase;  // ReadFilebaseField: "egg"/"headset" endings removed
    float ti = 0.0f;
    float tf = 0.0f;
    std::string text1;
    std::string text2;
    std::string sixth;  // empty in a text database
};

DatabaseRow ParseDatabaseRow(std::string_view line);

// The first token of a line delimited by blanks.
std::string RowKey(std::string_view line);

class DatabaseTable {
  public:
    // Reads every line of the file, line ends kept; false when it cannot be opened.
    bool Read(const std::string& path);
    void Rewind() { next_ = 0; }
    // The next line (with its line end), false at the end.
    bool Next(std::string_view& line);
    const std::vector<std::string>& Lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// How a segment stands against the rows of its file base.
constexpr int kRowMatches = 2;  // a row with the same start and end time
constexpr int kSameStartOtherEnd = -3;
constexpr int kOtherStartSameEnd = -2;
constexpr int kNewSegment = -1;      // a row of the file base starts later; no row matched
constexpr int kAllRowsEarlier = 1;   // the file base's rows ran out before the end of the table
constexpr int kNoRowOfFileBase = 0;  // the last row read had another key, or none was read

struct SegmentScan {
    int code = kNoRowOfFileBase;
    DatabaseRow row;       // the last row parsed (the matching one for kRowMatches)
    DatabaseRow previous;  // the row parsed before it
    bool parsed = false;   // a row was parsed
};

// Reads rows from where the table stands: rows with another key are passed
// over; a row with the key is parsed, and the scan stops at one with both
// times equal (the table then stands after it), at -3, -2 or -1 (the table is
// rewound), and goes on past a row that starts earlier. At the end of the
// table the code is that of the last row read. `scan` carries the rows parsed
// before this segment in.
void FindSegment(DatabaseTable& table, std::string_view key, float ti, float tf, SegmentScan& scan);

// The key of a label file: its base name cut to 14 characters.
std::string LabelFileKey(std::string_view baseName);

// Reads a label file as a ".ctr" table into the tier, which keeps its
// capacity; the tier's extension and base name are the file's. False when it
// cannot be opened.
bool ReadLabelTable(LabelTier& tier, const std::string& path);

}  // namespace kelvora
