// Pieces shared by the transcription-format readers (txt_file.cpp, trs_file.cpp,
// ... textgrid_file.cpp) and writers: line pieces of a reader's own length, cells
// separated by white space with Shift_JIS lead bytes taken whole, times read from
// text, and whole-file output.
//
//   LinePieces lines(tier.file, 1023);
//   std::string line;
//   while (tier.nLabels < tier.capacity && lines.Next(line)) {
//       CellScanner cells(line, " ");
//       std::string start = cells.Next(15);
//       tier.ti[tier.nLabels] = LabelTimeOf(start);
//   }
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "speechfiles/label_text.h"
#include "speechfiles/label_tier.h"

namespace kelvora {

// Lines of the tier's open file, or of a text in memory, in pieces of at most
// `maxBytes` bytes, without their line ends ("\n" or "\r\n"): a longer line goes
// on in the next piece.
class LinePieces {
  public:
    LinePieces(LabelFile& file, size_t maxBytes) : file_(&file), maxBytes_(maxBytes) {}
    LinePieces(std::string_view text, size_t maxBytes) : text_(text), maxBytes_(maxBytes) {}

    // False at the end of the file or text.
    bool Next(std::string& piece);

  private:
    bool NextLine(std::string& line);

    LabelFile* file_ = nullptr;
    std::string_view text_;  // what is left of the text in memory
    size_t maxBytes_;
    std::string rest_;  // the part of the last line not yet handed out
    bool hasRest_ = false;
};

// Splits a text into cells separated by runs of the given separator bytes.
// A Shift_JIS lead byte takes the byte after it along, so that byte never ends a
// cell. Leading separators are skipped.
class CellScanner {
  public:
    CellScanner(std::string_view text, std::string_view separators)
        : text_(text), separators_(separators) {}

    // The next cell, at most `limit` bytes kept (never splitting a double-byte
    // character; the scan still runs to the separator); empty when none is left.
    std::string Next(size_t limit = std::string::npos);
    // True when a further cell follows.
    bool HasMore();
    // The text after the separators that follow the last cell read.
    std::string_view Rest();

  private:
    void SkipSeparators();
    bool IsSeparator(char c) const { return separators_.find(c) != std::string_view::npos; }

    std::string_view text_;
    std::string_view separators_;
    size_t pos_ = 0;
};

// The leading number of `text` as a label time in seconds (0 when there is no
// number). A value that is not finite or does not fit a float is the missing
// time -1, so that no later conversion to frames meets infinity or NaN.
float LabelTimeOf(std::string_view text);

// The same in double precision (-1 when not finite).
double LabelSecondsOf(std::string_view text);

// Prepares label `nLabels` of the tier for a reader: the values a fresh tier
// holds, and `filebase` = the tier's `baseName`. Returns its index; the reader
// increments `nLabels` when it keeps the label.
int BeginLabel(LabelTier& tier);

// Appends printf-style formatted text to `out` (numbers in the C locale).
void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes `bytes` as the whole content of the file; false when it cannot be
// opened or a write or the close fails.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// The position of the first `c` in `text` from `from` that is a character of its
// own (not the second byte of a double-byte character), or npos.
size_t FindChar(std::string_view text, char c, size_t from = 0);

}  // namespace kelvora
