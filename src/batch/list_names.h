// Names the wave and transcription list jobs make from their lists: a folder
// line, and an output named after an input by replacing its extension.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelvora {

// Line i of a list read as a folder: its text up to the first tab, with '/'
// appended when it is not empty and ends in neither separator; "" when the
// list has no such line.
std::string FolderLine(const std::vector<std::string>& lines, size_t i);

// `path` without its extension, followed by `suffix`. The extension runs from
// the last '.' of the file name (after the last '/' or '\\'), unless that dot
// is the name's first character; a name without one keeps all of it:
// "a/list.txt" gives "a/list-hist.txt", "a.b/list" gives "a.b/list-hist.txt".
std::string ReplaceExtension(std::string_view path, std::string_view suffix);

}  // namespace kelvora
