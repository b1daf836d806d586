// The list files of the batch tools and the names of their outputs.
//
// A batch job reads one list file in one of five forms:
//   path list            one path per line, the line itself
//   list-relative names  the first blank-delimited token of each line, a name in
//                        the list's own folder
//   folder-headed list   the first line names a folder (its first token, or its
//                        text up to the first tab); every further line names a
//                        file there
//   tab rows             tab-separated rows, one job entry per row, the columns
//                        the job defines
//   job file             a line holding a bracketed key, then a line holding its
//                        value
// Lines are read in pieces of at most 1023 characters (a longer line goes on as
// a further entry), without their line ends; empty lines are skipped, and a
// line that yields no name is never taken for the previous entry. Names are
// used exactly as written: case, separators and blanks inside a line stay.
//
// A result that belongs to one listed file goes beside it under the name's stem
// and the job's suffix; one that belongs to the whole list goes beside the list:
//
//   std::vector<std::string> waves;
//   if (!ReadListEntries(job.list, ListForm::kListRelativeNames, waves)) return -1;
//   for (size_t i = 0; i < waves.size(); ++i) {
//       ReportEntry(job, i + 1, waves.size());
//       ... EntryOutputPath(ListFolder(job.list), name, "-ipu.ctr") ...
//   }
//   ListOutputPath("/c/corpus.txt", "-text.tab");   // "/c/corpus-text.tab"
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/line_reader.h"

namespace kelvora {

// The longest piece of a list line read at once, in characters.
constexpr size_t kListPieceLength = 1023;

// Reads the lines of a list file in pieces of at most `pieceLength`
// characters, line ends ("\n", "\r\n") removed.
class ListLineReader {
  public:
    explicit ListLineReader(size_t pieceLength = kListPieceLength) : pieceLength_(pieceLength) {}

    // False when the file cannot be opened.
    bool Open(const std::string& path);
    // The next piece that is not empty; false at the end of the list.
    bool Next(std::string& piece);
    // The next piece, empty ones included; false at the end of the list.
    bool NextPiece(std::string& piece);

  private:
    size_t pieceLength_;
    sys::LineReader in_;
    std::string rest_;  // what is left of the current line after its first pieces
};

// Every non-empty piece of a list, in order; false when it cannot be opened.
bool ReadListLines(const std::string& path, std::vector<std::string>& lines);

// The folder of a list: its path up to and including the last '/' or '\\';
// "" when it has none.
std::string ListFolder(std::string_view listPath);

// The first token of a line delimited by blanks (space, tab, line feed,
// carriage return, vertical tab, form feed); "" when there is none.
std::string FirstToken(std::string_view line);

// The text of a line up to its first tab (the whole line without one).
std::string TextBeforeTab(std::string_view line);

// `folder` with '/' appended when it is not empty and ends in neither '/'
// nor '\\'.
std::string WithFolderSeparator(std::string folder);

// The forms whose entries are paths.
enum class ListForm {
    kPathList,           // the line is the path
    kListRelativeNames,  // ListFolder(list) + FirstToken(line)
    kFolderByToken,      // folder-headed, the folder the first line's first token
    kFolderBeforeTab     // folder-headed, the folder the first line up to its first tab
};

// The paths a list names, in order; false (and no entries) when the list
// cannot be opened. A folder-headed list joins its folder, with '/' appended
// when it ends in neither separator, and each further line as written; an
// empty folder joins nothing.
bool ReadListEntries(const std::string& listPath, ListForm form, std::vector<std::string>& entries);

// The cells of a tab row, in order; an empty line has one empty cell.
std::vector<std::string> SplitTabRow(std::string_view line);

// The tab rows of a list; false when it cannot be opened.
bool ReadTabRows(const std::string& listPath, std::vector<std::vector<std::string>>& rows);

// The values of a job file: for every line that equals one of `keys`, the
// line after it; a later occurrence replaces an earlier one, and a key on the
// last line has no value. False when the file cannot be opened.
bool ReadJobFile(const std::string& path, const std::vector<std::string>& keys,
                 std::map<std::string, std::string>& values);

// The stem of a listed name. A name of more than 25 characters whose character
// 19 is '-' is a time stamp followed by further elements: it keeps the stamp
// and the next element, cut at the first '-' or '.' from character 20 on (the
// whole name when there is none); an empty element ends the stem with the
// stamp itself ("<stamp>--x.ctr" gives the stamp). Any other name loses its
// last four characters (a three-letter extension and its dot).
std::string StemOf(std::string_view name);

// The output of a whole list: the list's path without its last four
// characters, followed by `suffix`.
std::string ListOutputPath(std::string_view listPath, std::string_view suffix);

// `path` as the label writers name it: ".ctr" appended unless it ends so.
std::string WithCtrExtension(std::string path);

// The output that belongs to one listed name: in `folder` (with a separator
// added when it lacks one), the name's stem followed by `suffix`.
std::string EntryOutputPath(std::string_view folder, std::string_view name,
                            std::string_view suffix);

}  // namespace kelvora
