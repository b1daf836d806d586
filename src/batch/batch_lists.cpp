/*
 * Turns list files, job files and tab tables into strings, and derives output paths from entry
 * names. Text enters through ListLineReader, whose NextPiece splits long lines; ReadListLines
 * drops the empty pieces and feeds the entry and row readers, while ReadJobFile takes the pieces
 * itself because an empty line can be a value there. The readers clear their result first, so a
 * file that cannot be opened leaves it empty.
 */
#include "batch/batch_lists.h"

#include <algorithm>

#include "platform/sys/paths.h"

namespace kelvora {

namespace {

constexpr size_t kStampLength = 19;          // "YYYYMMDD-hhmmss-mmm"
constexpr size_t kShortestStampedName = 26;  // the stamp, '-', an element and more
constexpr size_t kExtensionLength = 4;       // ".ctr", ".wav": a dot and three letters

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A text of n or fewer characters gives an empty string, so the subtraction never wraps.
std::string WithoutLast(std::string_view text, size_t n) {
    return std::string(text.substr(0, text.size() > n ? text.size() - n : 0));
}

}  // namespace

bool ListLineReader::Open(const std::string& path) {
    rest_.clear();
    return in_.Open(path);
}

// The uncut remainder waits in rest_ between calls, and a new line is read only once it is used
// up. With a pieceLength_ of 4, "abcdefghij" comes out as "abcd", "efgh" and "ij".
bool ListLineReader::NextPiece(std::string& piece) {
    if (rest_.empty()) {
        if (!in_.ReadLine(rest_)) return false;
        if (rest_.empty()) {
            piece.clear();
            return true;
        }
    }
    const size_t n = std::min(rest_.size(), pieceLength_);
    piece.assign(rest_, 0, n);
    rest_.erase(0, n);
    return true;
}

bool ListLineReader::Next(std::string& piece) {
    while (NextPiece(piece)) {
        if (!piece.empty()) return true;
    }
    return false;
}

bool ReadListLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    ListLineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.Next(line)) lines.push_back(line);
    return true;
}

std::string ListFolder(std::string_view listPath) {
    const size_t last = listPath.find_last_of("/\\");
    // The separator is kept so that names can be appended directly; a bare file name gives an
    // empty folder.
    return last == std::string_view::npos ? std::string()
                                          : std::string(listPath.substr(0, last + 1));
}

std::string FirstToken(std::string_view line) {
    size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin])) ++begin;
    size_t end = begin;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    return std::string(line.substr(begin, end - begin));
}

std::string TextBeforeTab(std::string_view line) {
    return std::string(line.substr(0, line.find('\t')));
}

std::string WithFolderSeparator(std::string folder) {
    // An empty folder stays empty, since a lone '/' would turn a relative name into one at the
    // root.
    if (!folder.empty() && !sys::IsSeparator(folder.back())) folder += '/';
    return folder;
}

bool ReadListEntries(const std::string& listPath, ListForm form,
                     std::vector<std::string>& entries) {
    entries.clear();
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) return false;
    if (form == ListForm::kPathList) {
        entries = std::move(lines);
        return true;
    }
    if (form == ListForm::kListRelativeNames) {
        const std::string folder = ListFolder(listPath);
        for (const std::string& line : lines) {
            // A line of blanks alone passes ReadListLines but has no token, so it is skipped here.
            const std::string name = FirstToken(line);
            if (!name.empty()) entries.push_back(folder + name);
        }
        return true;
    }
    // The first line names the folder and is no entry itself, hence the loop from 1.
    if (lines.empty()) return true;
    const std::string head =
        form == ListForm::kFolderByToken ? FirstToken(lines[0]) : TextBeforeTab(lines[0]);
    const std::string folder = WithFolderSeparator(head);
    for (size_t i = 1; i < lines.size(); ++i) entries.push_back(folder + lines[i]);
    return true;
}

std::vector<std::string> SplitTabRow(std::string_view line) {
    std::vector<std::string> cells;
    size_t begin = 0;
    for (;;) {
        const size_t tab = line.find('\t', begin);
        // Empty cells are kept: "a\t\tb" gives "a", "" and "b". Even an empty line gives one cell,
        // which ReadFaceFrames relies on when it reads its first field.
        cells.emplace_back(line.substr(begin, tab == std::string_view::npos ? tab : tab - begin));
        if (tab == std::string_view::npos) return cells;
        begin = tab + 1;
    }
}

bool ReadTabRows(const std::string& listPath, std::vector<std::vector<std::string>>& rows) {
    rows.clear();
    std::vector<std::string> lines;
    if (!ReadListLines(listPath, lines)) return false;
    for (const std::string& line : lines) rows.push_back(SplitTabRow(line));
    return true;
}

bool ReadJobFile(const std::string& path, const std::vector<std::string>& keys,
                 std::map<std::string, std::string>& values) {
    values.clear();
    ListLineReader in;
    if (!in.Open(path)) return false;
    std::string line;
    while (in.NextPiece(line)) {
        bool isKey = false;
        for (const std::string& key : keys) isKey = isKey || line == key;
        if (!isKey) continue;
        const std::string key = line;
        // The value is the very next line, even an empty one.
        if (!in.NextPiece(line)) break;
        // A value that equals a key is not taken as a key, because it has already been consumed; a
        // repeated key keeps its last value.
        values[key] = line;
    }
    return true;
}

std::string StemOf(std::string_view name) {
    // The length test comes first, so that the index is in range.
    // "20200712-141503-250-ab-cdef.wav" is cut at the '-' after "ab", while "talk.wav" just loses
    // its last four characters.
    if (name.size() < kShortestStampedName || name[kStampLength] != '-')
        return WithoutLast(name, kExtensionLength);
    const size_t cut = name.find_first_of("-.", kStampLength + 1);
    if (cut == std::string_view::npos) return std::string(name);
    // An empty element after the stamp leaves the stamp alone.
    if (cut == kStampLength + 1) return std::string(name.substr(0, kStampLength));
    return std::string(name.substr(0, cut));
}

std::string ListOutputPath(std::string_view listPath, std::string_view suffix) {
    return WithoutLast(listPath, kExtensionLength) + std::string(suffix);
}

std::string WithCtrExtension(std::string path) {
    constexpr std::string_view kCtr = ".ctr";
    if (!std::string_view(path).ends_with(kCtr)) path += kCtr;
    return path;
}

std::string EntryOutputPath(std::string_view folder, std::string_view name,
                            std::string_view suffix) {
    return WithFolderSeparator(std::string(folder)) + StemOf(name) + std::string(suffix);
}

}  // namespace kelvora
