// Splits a text at a separator, for tests that read the rows and cells of the
// files the program writes.
//
//   std::vector<std::string> rows = SplitText(TempFolder::Read(path), '\n');
//   std::vector<std::string> cells = SplitText(rows[0], '\t');
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace kelvora::testing {

// The pieces between separators; a separator at the end makes no empty piece.
inline std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::stringstream in(text);
    std::string piece;
    while (std::getline(in, piece, separator)) pieces.push_back(piece);
    return pieces;
}

}  // namespace kelvora::testing
